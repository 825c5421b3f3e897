// Loads while no audio callback runs (the Standalone without a sound card, a
// host that stopped processing or released its audio): the engine's command
// ring empties only in audio blocks, so the processor applies the queued
// commands itself. A sample that is there is never reported missing, the
// sounds replaced go back at once, and a pad played meanwhile never sounds
// once audio starts again.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "ProcessorTestKit.h"
#include "window/DocumentTestKit.h"
#include "window/PadLoadWaits.h"
#include "window/ProjectFiles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using zib::velka::DrumPluginEditor;
using zib::velka::ZibVelkaAudioProcessor;

constexpr int kPads = 16;

// A deep copy of a project with the pads' samples moved `by` pads along.
juce::var withSamplesRotated (const juce::var& project, int by)
{
    auto copy = juce::JSON::parse (juce::JSON::toString (project));
    auto* cells = copy.getProperty ("pads", {}).getArray();
    if (cells == nullptr || cells->size() != kPads)
        return {};
    juce::StringArray files;
    for (const auto& cell : *cells)
        files.add (cell.getProperty ("file", {}).toString());
    for (int pad = 0; pad < kPads; ++pad)
        if (auto* cell = (*cells)[pad].getDynamicObject())
            cell->setProperty ("file", files[(pad + by) % kPads]);
    return copy;
}

// A pack of sixteen sounds as the workspace, and a processor that is never
// prepared and never processes: no audio block ever runs.
class LoadsWithoutAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int pad = 0; pad < kPads; ++pad)
            ASSERT_TRUE (velka::test::writeSine (pack.getChildFile ("Sound " + juce::String (pad + 10) + ".wav"), 2400,
                                                 110.0 + 20.0 * pad));
        processor.reset (dynamic_cast<ZibVelkaAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor, nullptr);
    }

    velka::test::TemporaryHome home;
    const juce::File pack = home.workspace();
    const zib::test::ScopedEnv packDir { "VELKA_PACK_DIR", pack.getFullPathName().toStdString() };
    std::unique_ptr<ZibVelkaAudioProcessor> processor;
};

TEST_F (LoadsWithoutAudio, ThreeProjectsInARowLoadEveryPresentSample)
{
    auto editor = std::make_unique<DrumPluginEditor> (*processor);
    auto& window = editor->window();
    ASSERT_NE (window.documents, nullptr);
    auto& engine = *processor->engine();
    for (int pad = 0; pad < kPads; ++pad)
        ASSERT_TRUE (engine.isPadLoaded (pad)) << "the start-up rescan loads the pack, pad " << pad;

    auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
    auto& dialogs = *scripted;
    window.documents->setDialogs (std::move (scripted));
    const auto base = window.documents->buildState();

    for (int load = 1; load <= 3; ++load)
    {
        SCOPED_TRACE ("project " + juce::String (load));
        const auto project = withSamplesRotated (base, load);
        ASSERT_TRUE (project.isObject());
        const auto file = pack.getChildFile ("Project " + juce::String (load) + "." + zib::velka::project_files::kProjectExtension);
        ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (project)));

        dialogs.openAnswer = file;
        window.documents->loadProject();

        EXPECT_TRUE (dialogs.missingReports.empty()) << dialogs.missingReports.front().joinIntoString (", ");
        EXPECT_TRUE (dialogs.unloadedReports.empty()) << dialogs.unloadedReports.front().joinIntoString (", ");
        const auto* cells = project.getProperty ("pads", {}).getArray();
        for (int pad = 0; pad < kPads; ++pad)
        {
            SCOPED_TRACE (pad);
            EXPECT_TRUE (engine.isPadLoaded (pad));
            EXPECT_EQ (editor->host().padSampleName (pad), (*cells)[pad].getProperty ("file", {}).toString());
        }
    }
    editor.reset();
    processor.reset();
}

// A host restoring sessions while it runs no audio (a stopped engine, a
// project switched before playback): the processor's own restore loads every
// pad without a window, so it too must never find the queue full.
TEST_F (LoadsWithoutAudio, ThreeRestoredSessionsInARowLoadEveryPresentSample)
{
    auto& engine = *processor->engine();
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    const auto base = juce::JSON::parse (saved.toString());
    ASSERT_TRUE (base.isObject());

    for (int load = 1; load <= 3; ++load)
    {
        SCOPED_TRACE ("session " + juce::String (load));
        const auto session = withSamplesRotated (base, load);
        ASSERT_TRUE (session.isObject());
        const auto text = juce::JSON::toString (session, true).toStdString();
        processor->setStateInformation (text.data(), static_cast<int> (text.size()));
        // A full queue has refused some of the session's settings.
        EXPECT_GT (engine.bank.freeSlots(), 0);

        const auto* cells = session.getProperty ("pads", {}).getArray();
        for (int pad = 0; pad < kPads; ++pad)
        {
            SCOPED_TRACE (pad);
            EXPECT_TRUE (engine.isPadLoaded (pad));
            EXPECT_EQ (processor->padSampleName (pad), (*cells)[pad].getProperty ("file", {}).toString());
        }
    }
}

// Knob moves in a Standalone without a sound card: each queues an engine
// command, and the window's tick keeps room for them, so none is dropped.
TEST_F (LoadsWithoutAudio, EditsBetweenTicksNeverFillTheEngineQueue)
{
    auto editor = std::make_unique<DrumPluginEditor> (*processor);
    auto& engine = *processor->engine();

    // Three ring-fulls of edits at a drag's pace of a few per tick.
    for (int edit = 0; edit < 3 * zib::dsp::kRingSlots; ++edit)
    {
        engine.setPadGain (edit % kPads, 0.25f + 0.5f * static_cast<float> (edit % 7) / 7.0f);
        if (edit % 8 == 7)
            editor->window().tick();
        ASSERT_GT (engine.bank.freeSlots(), 0) << "edit " << edit << " found the queue full";
    }
    editor.reset();
    processor.reset();
}

// The user drops sounds on eight pads, six times over, while no audio runs;
// each landing plays its pad, as the window does. Then the audio starts and
// the user plays one pad.
TEST_F (LoadsWithoutAudio, ReplacedSoundsGoBackAndPadsPlayedMeanwhileNeverSoundLater)
{
    constexpr int kPadsDropped = 8;
    constexpr int kCycles = 6;
    constexpr int kBlock = 512;
    constexpr int kPlayedPad = 12; // none of the dropped pads
    struct Case
    {
        const char* name;
        // What the host did before the drops; audio starts again after them
        // (the note-ons it sent meanwhile).
        std::function<void (ZibVelkaAudioProcessor&)> stop;
        std::function<int (ZibVelkaAudioProcessor&)> start;
    };
    // The note-ons the blocks sent.
    const auto run = [] (ZibVelkaAudioProcessor& p, int blocks) {
        juce::AudioBuffer<float> audio (2, kBlock);
        int noteOns = 0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            p.processBlock (audio, midi);
            for (const auto event : midi)
                noteOns += event.getMessage().isNoteOn() ? 1 : 0;
        }
        return noteOns;
    };
    const auto prepare = [] (ZibVelkaAudioProcessor& p) {
        p.setRateAndBufferSizeDetails (48000.0, kBlock);
        p.prepareToPlay (48000.0, kBlock);
        return 0;
    };
    const Case cases[] = {
        { "a Standalone without an audio device", [] (ZibVelkaAudioProcessor&) {}, prepare },
        { "a host that released its audio",
          [&] (ZibVelkaAudioProcessor& p) {
              prepare (p);
              run (p, 4);
              p.releaseResources();
          },
          prepare },
        { "a host that stopped processing",
          [&] (ZibVelkaAudioProcessor& p) {
              prepare (p);
              run (p, 4);
              p.reset();
          },
          // It says nothing when it starts again: its first block does.
          [&] (ZibVelkaAudioProcessor& p) { return run (p, 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.reset (dynamic_cast<ZibVelkaAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor, nullptr);
        c.stop (*processor);
        auto editor = std::make_unique<DrumPluginEditor> (*processor);
        auto& window = editor->window();
        auto& engine = *processor->engine();
        ASSERT_EQ (engine.activeVoiceCount(), 0);

        for (int cycle = 0; cycle < kCycles; ++cycle)
        {
            SCOPED_TRACE ("cycle " + juce::String (cycle));
            for (int pad = 0; pad < kPadsDropped; ++pad)
            {
                // Sounds of the user's own, each new to the instance.
                const auto file = home.root.getChildFile (juce::String (c.name)).getChildFile (
                    "cycle " + juce::String (cycle) + " pad " + juce::String (pad) + ".wav");
                ASSERT_TRUE (velka::test::writeSine (file, 4800, 200.0 + 10.0 * cycle + pad));
                window.padGrid.onSampleDropped (pad, file);
            }
            velka::test::waitForPadLoads (window);
            for (int pad = 0; pad < kPadsDropped; ++pad)
                ASSERT_EQ (engine.sampleFrames (pad), 4800) << "pad " << pad;
            // No voice plays the sounds they replaced: none is held.
            EXPECT_TRUE (engine.graveyard.empty()) << engine.graveyard.size() << " replaced sounds held";
        }

        int noteOns = c.start (*processor);
        EXPECT_EQ (engine.activeVoiceCount(), 0);
        window.padGrid.onPadPressed (kPlayedPad);
        noteOns += run (*processor, 1);
        EXPECT_EQ (engine.activeVoiceCount(), 1) << "only the pad played since the audio started";
        EXPECT_EQ (engine.debugPadVoices (kPlayedPad), 1);
        EXPECT_EQ (noteOns, 1) << "only its note goes out";

        editor.reset();
        processor->releaseResources();
        processor.reset();
    }
}
} // namespace
