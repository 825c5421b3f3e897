// The table of hostile sample files through the loop export's second engine:
// whatever a pad took from a file, its copy renders a finite loop in which
// the good pad still sounds.

#include "ExportTestKit.h"

#include "export/loop/LoopExport.h"
#include "support/HostileSamples.h"
#include "support/ScratchFolder.h"
#include "window/PadSamples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velka::test::forEachHostileSample;
using velka::test::HostileSample;
using zib::velka::DrumEngine;

TEST (HostileSampleExport, OfflineCopyRendersAFiniteLoopWithTheGoodPad)
{
    zib::test::ScratchFolder scratch;
    forEachHostileSample (scratch.folder(), [] (const HostileSample&, const juce::File& file, const juce::File& good) {
        DrumEngine live;
        live.prepare (48000.0f);
        zib::velka::PadSamples pads;
        pads.loadWavIntoPad (live, 0, file); // refused or not, pad 1 is good
        ASSERT_TRUE (pads.loadWavIntoPad (live, 1, good));
        live.bank.drainCommands();

        DrumEngine offline;
        offline.prepare (48000.0f);
        offline.copySettingsForOffline (live, true);
        const auto model = velka::test::exporting::defaultRhythm();
        const auto ticks = static_cast<std::int64_t> (zib::velka::loop_export::loopTicks (model, 1));
        const auto events = zib::velka::loop_export::collect (model, ticks, 1);
        std::vector<std::vector<float>> out;
        zib::velka::loop_export::renderAudio (offline, model, events, ticks, 48000.0, out, 1, false);

        ASSERT_EQ (out.size(), 2u);
        int wild = 0;
        double energy = 0.0;
        for (float v : out[0])
        {
            wild += std::isfinite (v) ? 0 : 1;
            energy += std::isfinite (v) ? static_cast<double> (v) * v : 0.0;
        }
        EXPECT_EQ (wild, 0);
        EXPECT_GT (energy, 1.0);
    });
}
} // namespace
