// A host restores from its own thread while the editor is open: the state
// waits for the message thread, and the host's parameters hold its values
// at once. Until it runs, the old state plays as it was (neither the
// message side nor the audio thread takes the waiting state's values into
// the old model), and a save holds the state restored with whatever the
// host changed since it arrived.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/Watchdog.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::Model;

constexpr double kBpm = 120.0;
constexpr int kBlocks = 48; // a bar and a half at 48 kHz

class WaitingRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        pack.add ("kick.wav", 6000);
        pack.add ("snare.wav", 5000);
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        playing = makeProcessor();
        idle = makeProcessor();
        ASSERT_NE (playing, nullptr);
        ASSERT_NE (idle, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        playing.reset();
        idle.reset();
    }

    PreparedProcessor makeProcessor()
    {
        auto made = preparedProcessor (&head, kTestRate, kTestBlock);
        head.info.setIsPlaying (true);
        head.info.setBpm (kBpm);
        head.info.setPpqPosition (0.0);
        return made;
    }

    static std::string save (zib::velka::ZibVelkaAudioProcessor& processor) { return savedStateOf (processor); }

    static void setHostValue (zib::velka::ZibVelkaAudioProcessor& processor, const char* id, float plain)
    {
        auto* p = processor.parameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    static float hostPlain (zib::velka::ZibVelkaAudioProcessor& processor, const char* id)
    {
        auto* p = processor.parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    // The note-ons of the next blocks, with the play head moving on.
    std::vector<Note> render (zib::velka::ZibVelkaAudioProcessor& processor, double& ppq)
    {
        std::vector<Note> notes;
        juce::AudioBuffer<float> audio (2, kTestBlock);
        for (int b = 0; b < kBlocks; ++b)
        {
            head.info.setPpqPosition (ppq);
            juce::MidiBuffer midi;
            processor.processBlock (audio, midi);
            for (const auto event : midi)
                if (event.getMessage().isNoteOn())
                    notes.push_back ({ event.samplePosition + static_cast<std::int64_t> (b) * kTestBlock, true,
                                       event.getMessage().getChannel(), event.getMessage().getNoteNumber(),
                                       event.getMessage().getVelocity() });
            ppq += kTestBlock / kTestRate * kBpm / 60.0;
        }
        return notes;
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    SetPlayHead head;
    PreparedProcessor playing, idle;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
};

TEST_F (WaitingRestore, TheOldStatePlaysUntilItRunsAndSavesHoldTheRestoredStateWithTheHostsLaterEdits)
{
    velka::test::Watchdog watchdog ("a waiting restore", std::chrono::minutes (2), 1LL << 30);

    // Both instances start from one state whose rings fire pads 1 and 2.
    auto document = documentOf (save (*playing));
    document.getDynamicObject()->removeProperty ("hostValues");
    document.getDynamicObject()->setProperty ("ringPadMasks", juce::Array<juce::var> { 1, 2, 1, 2 });
    Model before = modelOf (document);
    for (int ring = 0; ring < zib::velka::kNumRings; ++ring)
        before.rings[ring].pads = ring % 2 == 0 ? 1u : 2u;
    setModel (document, before);
    const auto start = textOfDocument (document);
    for (auto* processor : { playing.get(), idle.get() })
        restoreInto (*processor, start);

    editor = std::make_unique<zib::velka::DrumPluginEditor> (*playing);
    editor->setVisible (true);
    // The window has taken the state in: its pads have landed and what it
    // posted as it opened has run.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! editor->window().padLoadsPending(); }));
    ASSERT_TRUE (velka::test::pumpPosted());

    // The state the host restores: other rhythms on every ring, and swing.
    Model restored = before;
    for (int ring = 0; ring < zib::velka::kNumRings; ++ring)
    {
        restored.rings[ring].k = std::max (1, restored.rings[ring].n / 2 + 1);
        restored.rings[ring].rotate = 1;
    }
    restored.swing = 0.55;
    setModel (document, restored);
    const auto state = textOfDocument (document);

    std::thread ([&] { restoreInto (*playing, state); }).join();
    EXPECT_NEAR (hostPlain (*playing, "k0"), static_cast<float> (restored.rings[0].k), 1e-4) << "the host reads the restored values back at once";

    // Until the message thread runs it: the audio thread plays on, the
    // window's frame takes in what is queued, the audio thread plays on.
    double ppqPlaying = 0.0, ppqIdle = 0.0;
    auto heard = render (*playing, ppqPlaying);
    auto expected = render (*idle, ppqIdle);
    EXPECT_EQ (heard, expected) << "the audio thread played the waiting state's values";
    const auto firstBars = expected;
    playing->notifyModelChanged();
    EXPECT_EQ (playing->model().rings[0].k, before.rings[0].k) << "the old model took the waiting state's onsets";
    EXPECT_EQ (playing->model().swing, before.swing);
    heard = render (*playing, ppqPlaying);
    expected = render (*idle, ppqIdle);
    EXPECT_EQ (heard, expected) << "the old state played the waiting state's rhythm";
    // The waiting state's rhythm sounds otherwise.
    auto other = makeProcessor();
    restoreInto (*other, state);
    double ppqOther = 0.0;
    EXPECT_NE (render (*other, ppqOther), firstBars);

    std::thread ([&] { setHostValue (*playing, "swing", 32.0f); }).join();
    std::string saved;
    std::thread ([&] { saved = save (*playing); }).join();
    Model savedModel = modelOf (documentOf (saved));
    EXPECT_EQ (savedModel.rings[0].k, restored.rings[0].k) << "a save holds the state restored";
    EXPECT_EQ (savedModel.rings[3].rotate, 1);
    EXPECT_NEAR (savedModel.swing, 0.5 + 32.0 / 400.0, 1e-9) << "and the host's edit made after it arrived";
    EXPECT_NEAR (static_cast<double> (documentOf (saved).getProperty ("hostValues", {}).getProperty ("swing", {})), 32.0, 1e-6);

    // Once it has run (on the message thread, in one step) the state is
    // the same, and it plays.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return playing->model().rings[0].k == restored.rings[0].k; }))
        << "the waiting restore never ran";
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! editor->window().padLoadsPending(); }));
    EXPECT_NEAR (playing->model().swing, 0.5 + 32.0 / 400.0, 1e-9);
    EXPECT_EQ (presetTextOf (save (*playing)), presetTextOf (saved));
    velka::test::renderToTestOutput (*editor, "plugin/editor_after_a_waiting_restore_ran");
}
} // namespace
