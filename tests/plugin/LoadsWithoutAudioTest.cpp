// Loads while no audio callback runs (the Standalone without a sound card, a
// host that stopped processing): the engine's command ring empties only in
// audio blocks, so the window has the processor apply the queued commands
// itself; a sample that is there is never reported missing.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "ProcessorTestKit.h"
#include "window/DocumentTestKit.h"
#include "window/ProjectFiles.h"

#include <gtest/gtest.h>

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
} // namespace
