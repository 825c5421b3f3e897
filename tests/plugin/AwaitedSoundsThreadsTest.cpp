// A host restores states from its own thread, no window open, while the
// instance's worker brings in the long sounds its pads await and the message
// thread lands them: every restore is whole, the last one is the state, and
// the sound it names lands on its pad. scripts/tsan-plugin.sh runs this under
// ThreadSanitizer, where a read of the worker's state off the message thread
// is reported.

#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace zib::test;

constexpr int kLongFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;
constexpr int kLongPad = 1;
constexpr int kRestores = 24;

// The state with another file on the long pad.
std::string withLongPadOn (const std::string& state, const juce::File& file)
{
    auto document = documentOf (state);
    auto* cell = document.getProperty ("pads", {})[kLongPad].getDynamicObject();
    EXPECT_NE (cell, nullptr);
    if (cell != nullptr)
        cell->setProperty ("file", file.getFullPathName());
    return juce::JSON::toString (document, true).toStdString();
}

TEST (AwaitedSoundsThreads, AHostThreadRestoresWhileTheAwaitedSoundsLand)
{
    PackFolder pack;
    pack.add ("00 kick.wav", 4000);
    pack.add ("01 long.wav", kLongFrames);
    const auto other = pack.addOutside ("other long.wav", kLongFrames + 480);

    auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
    ASSERT_NE (processor, nullptr);
    ASSERT_EQ (processor->padsAwaitingSounds(), 1u << kLongPad) << "the long default sound is not awaited";
    const auto first = savedStateOf (*processor);
    const auto second = withLongPadOn (first, other);

    // The host's thread restores one state after the other while the
    // message thread runs: the worker's sounds arrive and land meanwhile.
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < kRestores; ++i)
        {
            restoreInto (*processor, i % 2 == 0 ? second : first);
            std::this_thread::sleep_for (std::chrono::milliseconds (i % 3 == 0 ? 0 : 15));
        }
        done = true;
    });
    const bool restored = velka::test::pumpUntil ([&done] { return done.load(); }, 120000);
    host.join();
    ASSERT_TRUE (restored) << "the host's restores did not end";

    // The last restore (the first state) is the state, and its sound lands.
    EXPECT_TRUE (velka::test::pumpUntil ([&processor] {
        processor->applyEngineCommandsWithoutAudio();
        return processor->padsAwaitingSounds() == 0 && ! processor->awaitedSoundsOnTheirWay();
    }, 120000)) << "the awaited sound never landed";
    processor->applyEngineCommandsWithoutAudio();
    EXPECT_EQ (processor->engine()->sampleFrames (kLongPad), kLongFrames);
    EXPECT_EQ (padLinesOf (savedStateOf (*processor)), padLinesOf (first));
}
} // namespace
