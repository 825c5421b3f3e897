// A new instance's pads from the pack are the instance's own: drum hits load
// while it is built, so it plays at once; a longer sound decodes on a worker,
// once, and lands when it is in, through the window when one is open and
// without it when none is, so the state is the same whether a window opened,
// closed early, opened again or never opened. A restore that restores
// something replaces them; one that restores nothing leaves them coming. The
// user's own change of a waiting pad wins over its default sound. The long
// decodes are held at a gate while the test looks.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/FlacBytes.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <thread>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;
using zib::velka::DrumPluginEditor;
using zib::velka::DrumWindow;

constexpr int kKickFrames = 4000;
constexpr int kSnareFrames = 3000;
constexpr int kLongWavFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;
constexpr std::uint64_t kLongFlacFrames = 3 * 48000 * 60; // three minutes, its length untold

// The pads waiting for the long sounds, in pack order: the kick first, then
// the long WAV, the long FLAC (named like a WAV, as packs name them) and the snare.
constexpr int kLongWavPad = 1;
constexpr int kLongFlacPad = 2;
constexpr int kSnarePad = 3;

class DefaultPads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        pack.add ("00 kick.wav", kKickFrames);
        pack.add ("01 long.wav", kLongWavFrames);
        const auto flac = velka::test::flac_bytes::silence (48000, kLongFlacFrames, 0);
        ASSERT_TRUE (pack.folder().getChildFile ("02 long flac.wav").replaceWithData (flac.data(), flac.size()));
        pack.add ("03 snare.wav", kSnareFrames);
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        gate.close();
        processor = makeProcessor();
        ASSERT_NE (processor, nullptr);
        processor->addListener (&told);
    }

    void TearDown() override
    {
        gate.open();
        editor.reset();
        if (processor != nullptr)
            processor->removeListener (&told);
        processor.reset();
    }

    // A new instance built with the long decodes held at the gate. The one it
    // replaces goes first, the gate open: its worker, asked to stop, must
    // not be held at the gate while the old instance waits for it.
    void freshProcessorHeldAtTheGate()
    {
        editor.reset();
        if (processor != nullptr)
            processor->removeListener (&told);
        gate.open();
        processor.reset();
        gate.close();
        processor = makeProcessor();
        ASSERT_NE (processor, nullptr);
        processor->addListener (&told);
        told.told = 0;
    }

    static PreparedProcessor makeProcessor()
    {
        auto made = preparedProcessor (nullptr, kTestRate, kTestBlock);
        if (made != nullptr)
            made->applyEngineCommandsWithoutAudio();
        return made;
    }

    static bool longPadsLoaded (zib::velka::ZibVelkaAudioProcessor& p)
    {
        p.applyEngineCommandsWithoutAudio();
        auto& engine = *p.engine();
        return engine.sampleFrames (kLongWavPad) == kLongWavFrames && engine.sampleFrames (kLongFlacPad) == static_cast<int> (kLongFlacFrames);
    }

    // Every default sound has come in and been dealt with (landed, or turned away).
    static bool settled (zib::velka::ZibVelkaAudioProcessor& p) { return p.padsAwaitingSounds() == 0 && ! p.awaitedSoundsOnTheirWay(); }

    // Built with both long decodes held: the drum hits play, the long pads wait.
    void expectBuiltWithoutWaiting()
    {
        auto& engine = *processor->engine();
        EXPECT_EQ (engine.sampleFrames (0), kKickFrames) << "the drum hit loads while the instance is built";
        EXPECT_EQ (engine.sampleFrames (kSnarePad), kSnareFrames);
        EXPECT_FALSE (engine.isPadLoaded (kLongWavPad));
        EXPECT_FALSE (engine.isPadLoaded (kLongFlacPad));
        EXPECT_EQ (processor->padsAwaitingSounds(), (1u << kLongWavPad) | (1u << kLongFlacPad));
        EXPECT_TRUE (pumpUntil ([this] { return gate.held() == 1; })) << "the long sounds decode on a worker";
    }

    // What a new instance with no window ever open saves once its pads are in.
    std::string savedWithoutAWindow()
    {
        auto reference = makeProcessor();
        EXPECT_TRUE (pumpUntil ([&reference] { return settled (*reference); }));
        return savedStateOf (*reference);
    }

    void openWindow()
    {
        editor = std::make_unique<DrumPluginEditor> (*processor);
        editor->setVisible (true);
    }

    std::string save() { return savedStateOf (*processor); }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    velka::test::DecodeGate gate;
    PreparedProcessor processor;
    ToldCounter told;
    std::unique_ptr<DrumPluginEditor> editor;
};

TEST_F (DefaultPads, LongSoundsLandFromAWorkerDecodedOnce)
{
    expectBuiltWithoutWaiting();
    EXPECT_NE (padLinesOf (save()).find ("1=01 long.wav"), std::string::npos) << "a save meanwhile names the sounds on their way";

    gate.open();
    ASSERT_TRUE (pumpUntil ([this] { return longPadsLoaded (*processor) && settled (*processor); }));
    EXPECT_EQ (gate.decodedNames().joinIntoString (", "), "01 long.wav, 02 long flac.wav") << "each decoded once, off the message thread";
    const auto lines = padLinesOf (save());
    EXPECT_NE (lines.find ("1=01 long.wav"), std::string::npos) << lines;
    EXPECT_NE (lines.find ("2=02 long flac.wav"), std::string::npos) << lines;
    EXPECT_GE (processor->getTailLengthSeconds(), static_cast<double> (kLongFlacFrames) / 48000.0 - 1e-6);
    EXPECT_EQ (told.told, 0) << "the start-up is no edit of the user's";
}

TEST_F (DefaultPads, AnOpenWindowShowsThemLoadingAndTheyLandThroughIt)
{
    expectBuiltWithoutWaiting();
    openWindow();
    auto& window = editor->window();
    EXPECT_TRUE (pumpUntil ([&window] { return window.padGrid.padState (kLongWavPad).label == DrumWindow::kLoadingLabel; }))
        << "the long pads say they are loading";
    EXPECT_EQ (window.padGrid.padState (kLongFlacPad).label, DrumWindow::kLoadingLabel);
    EXPECT_EQ (window.padGrid.padState (0).label, "00 kick");
    velka::test::renderToTestOutput (*editor, "plugin/editor_while_default_pads_decode");
    // Past the polls that only settle: a landing that changed what undo
    // records without saying so would be the next poll's step.
    auto& undo = window.documents->undo;
    while (undo.settlePollsLeft() > 0)
        undo.poll();

    gate.open();
    ASSERT_TRUE (pumpUntil ([this, &window] { return longPadsLoaded (*processor) && settled (*processor) && ! window.padLoadsPending(); }));
    EXPECT_EQ (window.kitBench.pads.files[kLongWavPad].getFileName(), "01 long.wav");
    EXPECT_EQ (window.kitBench.pads.files[kLongFlacPad].getFileName(), "02 long flac.wav");
    EXPECT_EQ (window.padGrid.padState (kLongFlacPad).label, "02 long flac");
    undo.poll();
    EXPECT_FALSE (undo.canUndo()) << "what landed is not a step to undo";
    const auto lines = padLinesOf (save());
    EXPECT_NE (lines.find ("2=02 long flac.wav"), std::string::npos) << lines;
    // A notice is posted as the edit is taken: one the landing posted is handled before this.
    ASSERT_TRUE (velka::test::pumpPosted());
    EXPECT_EQ (told.told, 0) << "the start-up landing in the window is no edit of the user's";
    velka::test::renderToTestOutput (*editor, "plugin/editor_after_default_pads_landed");
}

// The window opened and closed at moments before the sounds are in, opened
// again or not: once they are in, the instance saves what one whose window
// never opened saves.
TEST_F (DefaultPads, WhateverBecomesOfTheWindowTheStateIsTheSame)
{
    gate.open();
    const auto reference = savedWithoutAWindow();
    ASSERT_NE (padLinesOf (reference).find ("2=02 long flac.wav"), std::string::npos) << reference;
    gate.reset();

    struct Case
    {
        const char* name;
        std::function<void()> beforeTheyLand; // the gate held
        std::function<void()> afterTheyLand;
    };
    const auto close = [this] { editor.reset(); };
    const auto openAndShow = [this] {
        openWindow();
        pumpMessages (100); // a few of its frames
    };
    const Case cases[] = {
        { "opened and closed at once", [&] { openWindow(); close(); }, {} },
        { "opened, shown, closed", [&] { openAndShow(); close(); }, {} },
        { "closed early, opened again after", [&] { openAndShow(); close(); }, [&] { openAndShow(); } },
        { "closed early, opened again before", [&] { openAndShow(); close(); openAndShow(); }, {} },
        { "several windows in turn", [&] { for (int i = 0; i < 3; ++i) { openAndShow(); close(); } }, {} },
        { "open throughout", [&] { openAndShow(); }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshProcessorHeldAtTheGate();
        ASSERT_TRUE (pumpUntil ([this] { return gate.held() == 1; }));
        c.beforeTheyLand();
        EXPECT_NE (processor->padsAwaitingSounds(), 0u) << "still on their way";
        gate.open();
        ASSERT_TRUE (pumpUntil ([this] { return settled (*processor) && longPadsLoaded (*processor); })) << "they landed";
        if (c.afterTheyLand)
            c.afterTheyLand();
        editor.reset();
        EXPECT_EQ (differencesOf (save(), reference), "");
        EXPECT_EQ (told.told, 0) << "nothing of this is the user's edit";
    }
}

// A save made while they decode names them on their pads: restored into a
// new instance, it plays the same pads once they are in, whatever the
// window did before the save.
TEST_F (DefaultPads, ASaveBeforeTheyLandRestoresTheSamePads)
{
    gate.open();
    const auto reference = savedWithoutAWindow();
    struct Case
    {
        const char* name;
        std::function<void()> beforeTheSave; // the gate held
    };
    const Case cases[] = {
        { "no window", [] {} },
        { "the window open", [this] { openWindow(); pumpMessages (100); } },
        { "the window opened and closed", [this] { openWindow(); pumpMessages (100); editor.reset(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshProcessorHeldAtTheGate();
        ASSERT_TRUE (pumpUntil ([this] { return gate.held() == 1; }));
        c.beforeTheSave();
        const auto early = save();
        ASSERT_NE (processor->padsAwaitingSounds(), 0u) << "they landed before the save";
        EXPECT_NE (padLinesOf (early).find ("1=01 long.wav"), std::string::npos) << padLinesOf (early);
        EXPECT_NE (padLinesOf (early).find ("2=02 long flac.wav"), std::string::npos);

        auto restored = makeProcessor(); // its own long sounds held at the gate too
        ASSERT_NE (restored, nullptr);
        restoreInto (*restored, early);
        gate.open();
        ASSERT_TRUE (pumpUntil ([&] { return settled (*restored) && longPadsLoaded (*restored) && settled (*processor); }));
        EXPECT_EQ (differencesOf (savedStateOf (*restored), reference), "");
        editor.reset();
        EXPECT_EQ (differencesOf (save(), reference), "");
        restored.reset();
        gate.close();
    }
}

// A restore that restores something, on the message thread or a host's
// thread, with the window open or closed, keeps its own pads; the sounds
// still on their way land on no pad it gave something else.
TEST_F (DefaultPads, ARestoreBeforeTheyLandKeepsItsOwnPads)
{
    expectBuiltWithoutWaiting();
    auto document = documentOf (save());
    document.getDynamicObject()->removeProperty ("hostValues");
    // The drum hits alone: the long pads' cells hold no sample.
    for (const int pad : { kLongWavPad, kLongFlacPad })
        *slotAt (document, "pads/" + juce::String (pad) + "/file") = juce::String();
    const auto state = textOfDocument (document);

    struct Case
    {
        const char* name;
        bool onHostThread;
        bool windowOpen;
    };
    for (const auto& c : { Case { "message thread", false, false }, Case { "host thread", true, false },
                           Case { "host thread, window open", true, true }, Case { "message thread, window open", false, true } })
    {
        SCOPED_TRACE (c.name);
        freshProcessorHeldAtTheGate();
        ASSERT_TRUE (pumpUntil ([this] { return gate.held() == 1; }));
        if (c.windowOpen)
            openWindow();
        if (c.onHostThread)
            std::thread ([this, &state] { restoreInto (*processor, state); }).join();
        else
            restoreInto (*processor, state);

        gate.open();
        ASSERT_TRUE (pumpUntil ([this] { return settled (*processor) && gate.held() == 0; })) << "the sounds came back and were turned away";
        processor->applyEngineCommandsWithoutAudio();
        auto& engine = *processor->engine();
        EXPECT_FALSE (engine.isPadLoaded (kLongWavPad)) << "a default pad landed over the restored state";
        EXPECT_FALSE (engine.isPadLoaded (kLongFlacPad));
        EXPECT_EQ (engine.sampleFrames (0), kKickFrames);
        EXPECT_EQ (padLinesOf (save()).find ("long"), std::string::npos);
    }
}

// Empty, refused and unreadable states restore nothing: the default pads
// still come, and the instance ends as one never restored.
TEST_F (DefaultPads, ARestoreThatRestoresNothingLeavesThemComing)
{
    gate.open();
    const auto reference = savedWithoutAWindow();
    struct Case
    {
        const char* name;
        std::string state;
        bool onHostThread;
    };
    const Case cases[] = {
        { "empty, message thread", "", false },
        { "empty, host thread", "", true },
        { "not a state", "\x01\x02 garbage", true },
        { "a model of another format, no pads", "{\"format\":\"another-instrument\"}", false },
        { "a truncated model, the marker and no pad lines", "{\"format\":\"zib-ring-instrument\",\"rings\":[\n==ZIB-SAMPLES==\n", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshProcessorHeldAtTheGate();
        ASSERT_TRUE (pumpUntil ([this] { return gate.held() == 1; }));
        if (c.onHostThread)
            std::thread ([this, &c] { restoreInto (*processor, c.state); }).join();
        else
            restoreInto (*processor, c.state);
        EXPECT_NE (processor->padsAwaitingSounds(), 0u);
        gate.open();
        ASSERT_TRUE (pumpUntil ([this] { return settled (*processor) && longPadsLoaded (*processor); }));
        EXPECT_EQ (differencesOf (save(), reference), "");
    }
}

// A waiting pad the user gives a sound of their own keeps it; the other
// waiting pad still takes its default sound.
TEST_F (DefaultPads, TheUsersSoundOnAWaitingPadWins)
{
    expectBuiltWithoutWaiting();
    openWindow();
    auto& window = editor->window();
    const auto own = pack.add ("elsewhere/own.wav", 2500);
    window.loadSampleOntoPad (kLongWavPad, own);

    // Whichever lands first, the user's sound ends on its pad.
    gate.open();
    ASSERT_TRUE (pumpUntil ([this, &window] {
        return settled (*processor) && ! window.padLoadsPending()
               && processor->engine()->sampleFrames (kLongFlacPad) == static_cast<int> (kLongFlacFrames);
    }));
    EXPECT_EQ (processor->engine()->sampleFrames (kLongWavPad), 2500) << "the default sound landed over the user's";
    EXPECT_EQ (window.kitBench.pads.files[kLongWavPad], own);
    const auto lines = padLinesOf (save());
    EXPECT_NE (lines.find ("1=elsewhere/own.wav"), std::string::npos) << lines;
    EXPECT_NE (lines.find ("2=02 long flac.wav"), std::string::npos) << lines;
}

// Memory running out while they land leaves no action open: later edits
// still reach a save made on a host's thread.
TEST_F (DefaultPads, RunningOutOfMemoryWhileTheyLandLeavesSavesWorking)
{
    expectBuiltWithoutWaiting();
    // Stands in for a window whose landing runs out of memory part way.
    processor->setOpenWindow (
        { .lendKit = {}, .takeRestored = {}, .landSounds = [] (auto) { throw std::bad_alloc(); } });
    gate.open();
    ASSERT_TRUE (pumpUntil ([this] { return ! processor->awaitedSoundsOnTheirWay(); })) << "the sounds came back";
    processor->setOpenWindow ({});

    processor->engine()->setPadGain (kSnarePad, 0.25f);
    std::string saved;
    std::thread ([this, &saved] { saved = save(); }).join();
    const auto gain = documentOf (saved).getProperty ("pads", {})[kSnarePad].getProperty ("gain", {});
    EXPECT_NEAR (static_cast<double> (gain), 0.25, 1e-6) << "an action left open holds every later snapshot back";
}
} // namespace
