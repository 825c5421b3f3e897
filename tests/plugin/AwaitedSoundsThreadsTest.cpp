// A host restores states from its own thread, no window open, while the
// instance's worker brings in the long sounds its pads await and the message
// thread lands them: every restore is whole, the last one is the state, and
// the sound it names lands on its pad. The decodes are held until the host's
// restores run back to back, so the sounds are handed over to the message
// thread in the midst of them. scripts/tsan-plugin.sh runs this under
// ThreadSanitizer, where a read of the worker's state off the message thread
// is reported; a few instances in turn give the hand-over a few chances to
// fall inside a restore.

#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace
{
using namespace zib::test;

constexpr int kLongFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;
constexpr int kLongPad = 1;
constexpr int kRestores = 12;
constexpr int kInstances = 4;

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

void restoreWhileTheSoundsComeIn (const juce::File& other)
{
    // The worker's decodes wait at the gate; the host's thread reads on.
    velka::test::DecodeGate gate;
    gate.close();
    auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
    ASSERT_NE (processor, nullptr);
    ASSERT_EQ (processor->padsAwaitingSounds(), 1u << kLongPad) << "the long default sound is not awaited";
    const auto first = savedStateOf (*processor);
    const auto second = withLongPadOn (first, other);

    // The host's thread restores back to back until told to stop: the first
    // state (its pad awaiting the sound held) until the sound has come in,
    // then one state after the other, the first last.
    std::atomic<int> restores { 0 };
    std::atomic<bool> alternate { false }, stop { false }, finished { false };
    std::thread host ([&] {
        gate.letThisThread();
        for (int i = 0; ! stop.load() || i % 2 == 1; ++i)
        {
            restoreInto (*processor, i % 2 == 0 && alternate.load() ? second : first);
            ++restores;
        }
        finished = true;
    });

    // The held sounds come in while the restores go on.
    EXPECT_TRUE (velka::test::pumpUntil ([&restores] { return restores.load() >= kRestores; }, 120000)) << "the host's restores stall";
    gate.open();
    EXPECT_TRUE (velka::test::pumpUntil ([&] {
        processor->applyEngineCommandsWithoutAudio();
        return processor->engine()->sampleFrames (kLongPad) == kLongFrames;
    }, 120000)) << "the sound never landed while the host restored";
    alternate = true;
    const int before = restores.load();
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return restores.load() >= before + kRestores; }, 120000))
        << "the host's restores stall once the sounds came in";
    stop = true;
    const bool ended = velka::test::pumpUntil ([&finished] { return finished.load(); }, 120000);
    host.join();
    ASSERT_TRUE (ended) << "the host's restores did not end";

    // The last restore (the first state) is the state, and its sound lands.
    EXPECT_TRUE (velka::test::pumpUntil ([&processor] {
        processor->applyEngineCommandsWithoutAudio();
        return processor->padsAwaitingSounds() == 0 && ! processor->awaitedSoundsOnTheirWay();
    }, 120000)) << "the awaited sound never landed";
    processor->applyEngineCommandsWithoutAudio();
    EXPECT_EQ (processor->engine()->sampleFrames (kLongPad), kLongFrames);
    EXPECT_EQ (padLinesOf (savedStateOf (*processor)), padLinesOf (first));
}

TEST (AwaitedSoundsThreads, AHostThreadRestoresWhileTheAwaitedSoundsLand)
{
    PackFolder pack;
    pack.add ("00 kick.wav", 4000);
    pack.add ("01 long.wav", kLongFrames);
    const auto other = pack.addOutside ("other long.wav", kLongFrames + 480);
    for (int instance = 0; instance < kInstances && ! ::testing::Test::HasFailure(); ++instance)
    {
        SCOPED_TRACE ("instance " + std::to_string (instance));
        restoreWhileTheSoundsComeIn (other);
    }
}
} // namespace
