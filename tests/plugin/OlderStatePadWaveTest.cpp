// A pad restored from an older state (preset text, marker, pad lines) is
// decoded by the processor itself, without a wave: its wave, made for the
// processor's record and found by a window opening later, summarises the
// engine's own frames, so the sound is in memory once.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/RealtimeGuard.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace zib::test;

constexpr int kTakeFrames = 4 * 1024 * 1024; // about 87 seconds at 48 kHz
constexpr long long kTakeBytes = kTakeFrames * static_cast<long long> (sizeof (float));

TEST (OlderStatePadWave, TheRestoredPadsWaveIsTheEnginesFramesHeldOnce)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    velka::test::ScopedDisplayLock display;
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";

    PackFolder pack;
    pack.add ("kick.wav", 4800);
    const auto take = pack.addOutside ("take.wav", kTakeFrames);
    SetPlayHead playHead;
    auto processor = preparedProcessor (&playHead, kTestRate, kTestBlock);
    ASSERT_NE (processor, nullptr);

    const auto text = stateText (doublesModel(), "0=" + take.getFullPathName().toStdString() + "\n");
    {
        const HeapWatch heap;
        restoreInto (*processor, text);
        EXPECT_LT (heap.heldBytes(), kTakeBytes + kTakeBytes / 4) << "the restore holds the take twice";
    }
    ASSERT_EQ (processor->engine()->sampleFrames (0), kTakeFrames);
    const float* played = processor->engine()->sampleData (0);

    // A window opening on the instance finds the wave the processor made.
    auto editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
    pumpMessages (100);
    EXPECT_EQ (processor->engine()->sampleData (0), played) << "the pad's sound was loaded again";
    const auto& wave = editor->window().kitBench.pads.waves[0];
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (wave->frames().data(), played) << "the wave is a copy of the engine's frames";
    EXPECT_EQ (wave->numFrames(), kTakeFrames);
}
} // namespace
