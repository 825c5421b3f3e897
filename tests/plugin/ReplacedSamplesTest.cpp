// A pad's sample that something replaced (a clear, an undo, a restore) is
// freed as soon as the audio side has let go of it, not at the next sample
// loaded: otherwise an undo of long takes holds them, hundreds of megabytes
// each, until whatever comes next, and a close of the Standalone that comes
// next waits while they are freed.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/PadLoadWaits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;

constexpr int kTakeFrames = 96000;
constexpr int kOtherFrames = 4000;

class ReplacedSamples : public ::testing::Test
{
public:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        pack.add ("take.wav", kTakeFrames); // the default pads: the take on pad 0
        other = pack.addOutside ("other.wav", kOtherFrames);
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // A new instance, the take on its pad 0 and no window open.
    void start()
    {
        TearDown();
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        audioBlock();
        ASSERT_EQ (engine().sampleFrames (0), kTakeFrames);
    }

    zib::velka::DrumEngine& engine() { return *processor->engine(); }
    zib::velka::DrumWindow& window() { return editor->window(); }

    void openWindow()
    {
        editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
        editor->setVisible (true);
    }

    // One block as the host's audio thread runs it: the audio side takes the
    // engine's commands in and lets go of what they replaced.
    void audioBlock()
    {
        juce::AudioBuffer<float> audio (2, kTestBlock);
        juce::MidiBuffer midi;
        audio.clear();
        processor->processBlock (audio, midi);
    }

    PackFolder pack;
    juce::File other;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
};

TEST_F (ReplacedSamples, AreFreedOnceTheAudioSideLetsGoWithoutAnotherLoad)
{
    struct Case
    {
        const char* name;
        int pad;          // the pad whose sample is replaced
        int replacedFrames; // the length of the sample replaced
        std::function<void (ReplacedSamples&)> replace;
    };
    const Case cases[] = {
        { "the pad cleared in the window", 0, kTakeFrames,
          [] (ReplacedSamples& t) {
              t.openWindow();
              t.window().clearCell (0);
          } },
        { "a sound taken back by an undo in the window", 1, kOtherFrames,
          [] (ReplacedSamples& t) {
              t.openWindow();
              velka::test::dropAndWait (t.window(), 1, t.other);
              ASSERT_TRUE (pumpUntil ([&t] { return t.window().documents->undo.canUndo(); })) << "the drop is no step";
              velka::test::undoAndWait (t.window());
          } },
        { "another sound restored on the pad without a window", 0, kTakeFrames,
          [] (ReplacedSamples& t) {
              restoreInto (*t.processor, stateText (doublesModel(), "0=" + t.other.getFullPathName().toStdString() + "\n"));
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NO_FATAL_FAILURE (start());
        ASSERT_NO_FATAL_FAILURE (c.replace (*this));
        ASSERT_NE (engine().sampleFrames (c.pad), c.replacedFrames);
        ASSERT_FALSE (engine().graveyard.empty()) << "nothing was replaced";

        // The host's audio goes on; nothing else is loaded.
        EXPECT_TRUE (velka::test::stepUntil ([this] { audioBlock(); velka::test::pump (10); }, [this] { return engine().graveyard.empty(); }))
            << "the replaced sample waits for the next load to be freed";
    }
}
} // namespace
