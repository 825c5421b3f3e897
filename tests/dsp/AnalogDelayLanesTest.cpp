// The analog delay's settled stretches run on vector lanes at the
// processor's widest width. At every width they must give, bit for bit, what
// the plain per-sample path gives: every output sample, every state field and
// the whole line, through feedback up to its maximum, full wobble, warmth and
// mix changes, time slides, freeze, switching off and on, the longest delay
// reading around the line's end, a low rate whose reads reach into the pass,
// loud input deep into the curves, silence and non-finite samples.

#include "dsp/AnalogDelay.h"
#include "support/ReferencePaths.h"
#include "support/SampleCompare.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using zib::dsp::AnalogDelay;
using zib::test::sameBits;

bool sameGlide (const zib::dsp::TwoStageGlide& a, const zib::dsp::TwoStageGlide& b)
{
    return sameBits (a.target, b.target) && sameBits (a.stage1, b.stage1) && sameBits (a.value, b.value);
}

void expectSameState (const AnalogDelay& a, const AnalogDelay& b, bool withLine)
{
    EXPECT_EQ (a.position, b.position);
    EXPECT_EQ (a.noiseState, b.noiseState);
    EXPECT_TRUE (sameBits (a.delaySamples, b.delaySamples) && sameBits (a.wowPhase, b.wowPhase)
                 && sameBits (a.flutterPhase, b.flutterPhase));
    EXPECT_TRUE (sameBits (a.toneL1, b.toneL1) && sameBits (a.toneL2, b.toneL2) && sameBits (a.toneR1, b.toneR1)
                 && sameBits (a.toneR2, b.toneR2));
    EXPECT_TRUE (sameBits (a.dcOut, b.dcOut) && sameBits (a.dcPrev, b.dcPrev) && sameBits (a.feedbackSample, b.feedbackSample));
    EXPECT_TRUE (sameBits (a.fade, b.fade));
    EXPECT_TRUE (sameGlide (a.feedbackGlide, b.feedbackGlide) && sameGlide (a.toneGlide, b.toneGlide)
                 && sameGlide (a.driveGlide, b.driveGlide) && sameGlide (a.dryGlide, b.dryGlide)
                 && sameGlide (a.wetGlide, b.wetGlide) && sameGlide (a.wobbleGlide, b.wobbleGlide)
                 && sameGlide (a.inputGlide, b.inputGlide) && sameGlide (a.noiseGlide, b.noiseGlide));
    if (withLine)
    {
        EXPECT_EQ (std::memcmp (a.line, b.line, sizeof a.line), 0);
    }
}

enum class Change
{
    Time,
    Feedback,
    Warmth,
    Wobble,
    Mix,
    Freeze,
    Enabled,
};

struct Event
{
    int at;
    Change what;
    float value;
};

void apply (AnalogDelay& d, const Event& e)
{
    switch (e.what)
    {
        case Change::Time: return d.setTime (e.value);
        case Change::Feedback: return d.setFeedback (e.value);
        case Change::Warmth: return d.setWarmth (e.value);
        case Change::Wobble: return d.setWobble (e.value);
        case Change::Mix: return d.setMix (e.value);
        case Change::Freeze: return d.setFreeze (e.value != 0.0f);
        case Change::Enabled: return d.setEnabled (e.value != 0.0f);
    }
}

enum class Input
{
    Bursts,    // loud bursts deep into the curves' flat tops between quiet stretches
    Impulses,  // a few clicks, then silence: echoes ringing out over hiss
    NonFinite, // music with a NaN, an infinity and a huge sample on the way
    Silence,
};

struct Scene
{
    const char* name;
    float rate;
    bool stereo;
    float time, feedback, warmth, wobble, mix;
    Input input;
    int frames;
    std::vector<Event> events;
    float ringing = 0.0f; // the filters' states start at about this, decaying over the empty line
};

std::vector<float> inputFor (Input kind, int frames, float phaseStep)
{
    std::vector<float> x (static_cast<size_t> (frames), 0.0f);
    for (int i = 0; i < frames; ++i)
    {
        auto& s = x[static_cast<size_t> (i)];
        const float tone = std::sin (phaseStep * static_cast<float> (i));
        switch (kind)
        {
            case Input::Bursts: s = ((i / 3000) % 3 == 0 ? 6.0f : 0.02f) * tone; break;
            case Input::Impulses: s = i % 17000 == 0 && i < 60000 ? 1.0f : 0.0f; break;
            case Input::NonFinite: s = 0.4f * tone; break;
            case Input::Silence: break;
        }
    }
    if (kind == Input::NonFinite)
    {
        x[20011] = std::numeric_limits<float>::quiet_NaN();
        x[41003] = std::numeric_limits<float>::infinity();
        x[70001] = 1.0e30f;
    }
    return x;
}

const Scene kScenes[] = {
    // The engine's bus in its worst case: mono, mix 1, feedback 0.9; the line wraps.
    { "busAtFeedback09", 48000.0f, false, 0.35f, 0.9f, 0.5f, 0.3f, 1.0f, Input::Bursts, 130000, {} },
    // Loud stereo at full wobble and feedback past one, every setting moving
    // and settling again, frozen and released, switched off into its tail and on.
    { "stereoEverySetting", 48000.0f, true, 0.1f, 1.1f, 1.0f, 1.0f, 0.4f, Input::Bursts, 150000,
      { { 15000, Change::Time, 0.8f }, { 40000, Change::Warmth, 0.0f }, { 52000, Change::Mix, 0.7f },
        { 61000, Change::Wobble, 0.0f }, { 70000, Change::Feedback, 0.3f }, { 80000, Change::Freeze, 1.0f },
        { 95000, Change::Freeze, 0.0f }, { 100000, Change::Wobble, 0.6f }, { 110000, Change::Enabled, 0.0f },
        { 111000, Change::Enabled, 1.0f }, { 125000, Change::Enabled, 0.0f }, { 135000, Change::Enabled, 1.0f } } },
    // The longest delay: the taps clamp at the line's end and read just ahead of the write.
    { "longestDelay", 96000.0f, false, 1.0f, 0.8f, 0.2f, 1.0f, 0.6f, Input::Bursts, 220000, {} },
    // A low rate: the shortest delay reads back into the pass, and the time
    // slides out of the pass and back in.
    { "lowRateShortLine", 1000.0f, true, AnalogDelay::kMinTime, 1.05f, 0.7f, 0.8f, 1.0f, Input::Bursts, 40000,
      { { 12000, Change::Time, 0.1f }, { 26000, Change::Time, AnalogDelay::kMinTime } } },
    // Clicks then silence, no wobble (reads never change sample), echoes fading over the hiss.
    { "tailsStillTape", 48000.0f, false, 0.2f, 0.7f, 0.9f, 0.0f, 0.5f, Input::Impulses, 110000,
      { { 90000, Change::Enabled, 0.0f } } },
    { "nonFinite", 48000.0f, true, 0.25f, 0.9f, 0.4f, 0.5f, 1.0f, Input::NonFinite, 90000,
      { { 50000, Change::Mix, 0.2f } } },
    // Filters ringing out over the empty line, through the flush threshold.
    { "statesIntoTheFlush", 48000.0f, true, 0.5f, 0.9f, 0.5f, 0.4f, 1.0f, Input::Silence, 30000, {}, 1.0e-12f },
};

class AnalogDelayLanes : public zib::test::AtEachVectorWidth
{
};

TEST_P (AnalogDelayLanes, EveryWidthGivesThePerSamplePathsBits)
{
    constexpr int kBlocks[] = { 1, 2, 5, 8, 13, 31, 32, 33, 64, 65, 100, 512 };
    for (const auto& scene : kScenes)
    {
        SCOPED_TRACE (scene.name);
        auto lanes = std::make_unique<AnalogDelay>();
        lanes->setTime (scene.time);
        lanes->setFeedback (scene.feedback);
        lanes->setWarmth (scene.warmth);
        lanes->setWobble (scene.wobble);
        lanes->setMix (scene.mix);
        lanes->setEnabled (true);
        lanes->prepare (scene.rate);
        lanes->toneL1 = scene.ringing;
        lanes->toneL2 = -0.5f * scene.ringing;
        lanes->toneR1 = 0.7f * scene.ringing;
        lanes->toneR2 = scene.ringing;
        lanes->dcOut = 2.0f * scene.ringing;
        auto plain = std::make_unique<AnalogDelay> (*lanes);

        auto left = inputFor (scene.input, scene.frames, 0.01f);
        auto right = inputFor (scene.input, scene.frames, 0.013f);
        auto plainLeft = left, plainRight = right;
        std::mt19937 rng (1234u);
        std::uniform_int_distribution<size_t> pick (0, std::size (kBlocks) - 1);
        size_t next = 0;
        for (int start = 0; start < scene.frames;)
        {
            if (next < scene.events.size() && scene.events[next].at == start)
            {
                apply (*lanes, scene.events[next]);
                apply (*plain, scene.events[next]);
                expectSameState (*lanes, *plain, true);
                ++next;
            }
            int end = std::min (start + kBlocks[pick (rng)], scene.frames);
            if (next < scene.events.size())
                end = std::min (end, scene.events[next].at);
            const auto offset = static_cast<size_t> (start);
            lanes->process (left.data() + offset, scene.stereo ? right.data() + offset : nullptr, end - start);
            {
                // Glides and fade stepped each sample (a landed glide steps onto itself).
                const zib::test::ScopedReferencePaths reference;
                plain->process (plainLeft.data() + offset, scene.stereo ? plainRight.data() + offset : nullptr,
                                end - start);
            }
            expectSameState (*lanes, *plain, false);
            if (HasFailure())
                FAIL() << "state differs after the block ending at " << end;
            start = end;
        }
        expectSameState (*lanes, *plain, true);
        for (const auto* pair : { &left, &right })
        {
            const auto& mine = *pair;
            const auto& theirs = pair == &left ? plainLeft : plainRight;
            size_t firstDiff = mine.size();
            for (size_t i = 0; i < mine.size() && firstDiff == mine.size(); ++i)
                if (! sameBits (mine[i], theirs[i]))
                    firstDiff = i;
            EXPECT_EQ (firstDiff, mine.size()) << "first differing sample";
        }
    }
}

ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (AnalogDelayLanes);
} // namespace
