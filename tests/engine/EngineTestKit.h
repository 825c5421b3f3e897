#pragma once

// Small fixtures for the engine tests: a prepared engine on the heap, a
// stereo render helper and synthesised test sounds (sineSound and the
// worst-case scene come from support/WorstCaseScene.h), and a master-effects
// record with every field set apart.

#include "core/FxPreset.h"
#include "dsp/engine/DrumEngine.h"
#include "support/WorstCaseScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace zib::test
{
// Every field away from its default and inside its range; the global distortion on.
inline zib::velka::FxPreset editedFxPreset()
{
    zib::velka::FxPreset fx;
    fx.filterType = 2;
    fx.filterStyle = 0;
    fx.filterCutoff = 5432.5f;
    fx.filterResonance = 3.25f;
    fx.filterMix = 0.25f;
    fx.filterEnabled = true;
    fx.distortionStyle = 4;
    fx.distortionDrive = 3.5f;
    fx.distortionMix = 0.5f;
    fx.distortionLevel = 0.75f;
    fx.distortionEnabled = true;
    fx.filterFirst = true;
    fx.multibandEnabled = false;
    fx.lowSplit = 200.0f;
    fx.highSplit = 4000.0f;
    fx.bandThreshold[1] = -30.0f;
    fx.bandRatio[2] = 6.0f;
    fx.bandGain[0] = -4.5f;
    fx.bandSolo[2] = true;
    fx.saturationEnabled = false;
    fx.saturationMode = 2;
    fx.saturationDrive = 12.0f;
    fx.saturationTone = 9000.0f;
    fx.saturationMix = 0.4f;
    fx.autoGain = false;
    fx.outputGain = -3.0f;
    fx.ceiling = -1.5f;
    return fx;
}

inline std::vector<float> constantSound (int frames, float level = 0.5f) { return std::vector<float> (static_cast<size_t> (frames), level); }

// Buses off: the dry path, so output samples are exactly the voices' sum.
inline void switchBusesOff (zib::velka::DrumEngine& e)
{
    zib::dsp::BusReverbSettings r;
    r.enabled = false;
    zib::dsp::BusDelaySettings d;
    d.enabled = false;
    e.setBusReverb (r);
    e.setBusDelay (d);
}

// Pads without fades so a constant sound comes out as a constant.
inline void makeHard (zib::velka::DrumEngine& e, int pad)
{
    e.setPadEnvelope (pad, 0.0f, 0.0f, 0.0f, 0.0f);
}

struct StereoBlock
{
    std::vector<float> left, right;

    void render (zib::velka::DrumEngine& e, int n)
    {
        left.assign (static_cast<size_t> (n), 0.0f);
        right.assign (static_cast<size_t> (n), 0.0f);
        float* ch[] = { left.data(), right.data() };
        e.process (ch, 2, n);
    }

    float peak() const
    {
        float p = 0.0f;
        for (float x : left)
            p = std::max (p, std::fabs (x));
        return p;
    }
};

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override { engine->prepare (48000.0f); }

    // Loads pad with a constant sound and no fades.
    void loadConstant (int pad, float level, int frames = 48000)
    {
        makeHard (*engine, pad);
        ASSERT_TRUE (engine->loadPad (pad, constantSound (frames, level), 48000.0f));
    }

    void render (int n) { block.render (*engine, n); }

    std::unique_ptr<zib::velka::DrumEngine> engine = std::make_unique<zib::velka::DrumEngine>();
    StereoBlock block;
};
} // namespace zib::test
