// The table of hostile sample files through every way the window reads a
// sound: its pad record, a drop on a pad, the library's Load to Pad and
// preview, a workspace rescan, a project naming the file, and the wave of a
// sample the processor restored. Each case beside a good sound: no hang, no
// flood, the good pad loaded, the hostile file loaded as what it holds or
// refused (a document names it to the user).

#include "PackWindowFixture.h"

#include "DocumentTestKit.h"
#include "support/HostileSamples.h"
#include "window/PadSamples.h"
#include "window/WindowTick.h"

#include <gtest/gtest.h>

namespace
{
using velka::test::forEachHostileSample;
using velka::test::HostileSample;
using velka::test::kGoodSampleFrames;
using zib::velka::DrumEngine;
using zib::velka::PadSamples;

void expectGood (const DrumEngine& engine, int pad) { velka::test::expectPadHolds (engine, pad, kGoodSampleFrames); }

// The pad holds the case's sound when it loads, else still the good one.
void expectPadAfter (const DrumEngine& engine, int pad, const HostileSample& sample)
{
    velka::test::expectPadAfter (engine, pad, sample, kGoodSampleFrames);
}

TEST (HostileSamples, PadRecordLoadsWhatTheFileHoldsOrKeepsThePad)
{
    zib::test::ScratchFolder scratch;
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        DrumEngine engine;
        engine.prepare (48000.0f);
        PadSamples pads;
        ASSERT_TRUE (pads.loadWavIntoPad (engine, 0, good));
        ASSERT_TRUE (pads.loadWavIntoPad (engine, 1, good));

        const bool took = pads.loadWavIntoPad (engine, 1, file);
        EXPECT_EQ (took, sample.loads());
        EXPECT_EQ (pads.files[1], took ? file : good);
        expectPadAfter (engine, 1, sample);
        expectGood (engine, 0);
    });
}

TEST (HostileSamples, WaveOfARestoredSampleIsMadeOnlyFromWhatPlays)
{
    zib::test::ScratchFolder scratch;
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File&) {
        DrumEngine engine;
        PadSamples pads;
        EXPECT_EQ (zib::velka::cachePadWave (pads, engine, 2, file), sample.loads());
        if (sample.loads() && sample.frames > 0)
        {
            velka::test::expectFrames (pads.waves[2]->numFrames(), sample);
        }
    });
}

class HostileSampleWindow : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pack.createDirectory().wasOk());
        ASSERT_TRUE (velka::test::writeGoodSample (pack.getChildFile ("Start Kick.wav")));
        openWindow();
        auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
        dialogs = scripted.get();
        window->documents->setDialogs (std::move (scripted));
    }

    // A block of the audio side: the output stays finite.
    void expectFiniteBlock()
    {
        std::vector<float> left (512), right (512);
        float* channels[] = { left.data(), right.data() };
        engine().process (channels, 2, 512);
        for (float v : left)
            ASSERT_TRUE (std::isfinite (v));
    }

    velka::test::ScriptedDialogs* dialogs = nullptr;
};

TEST_F (HostileSampleWindow, DropsAndTheLibraryLoadOnlyWhatPlays)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        for (int pad : { 3, 4 })
            w.padGrid.onSampleDropped (pad, good);

        w.padGrid.onSampleDropped (3, file);
        expectPadAfter (engine(), 3, sample);
        EXPECT_EQ (w.kitBench.pads.files[3], sample.loads() ? file : good);

        w.padGrid.onPadSelected (4);
        w.library.onLoadToPad (file);
        expectPadAfter (engine(), 4, sample);

        w.library.onPreview (file);
        expectFiniteBlock();
        expectGood (engine(), 0);
        audioBlock();
    });
}

TEST_F (HostileSampleWindow, RescanLoadsTheGoodSoundAndWhatTheFileHolds)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        w.workspaceFolder = good.getParentDirectory();
        w.rescanPack();

        // The kick first; the case's file, when it is a sound, next.
        expectGood (engine(), 0);
        EXPECT_EQ (w.kitBench.pads.files[0], good);
        EXPECT_EQ (w.kitBench.pads.files[1] == file, sample.loads());
        if (sample.loads())
        {
            expectPadAfter (engine(), 1, sample);
        }
        for (int pad = sample.loads() ? 2 : 1; pad < DrumEngine::kNumPads; ++pad)
            EXPECT_FALSE (engine().isPadLoaded (pad)) << "pad " << pad;
        EXPECT_EQ (dialogs->dialogCount(), 0); // a rescan never tells
        expectFiniteBlock();
        audioBlock();
    });
}

TEST_F (HostileSampleWindow, ProjectNamingTheFileSaysItWasNotLoaded)
{
    forEachHostileSample (scratch.folder(), [this] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        auto& w = *window;
        w.workspaceFolder = good.getParentDirectory();
        w.rescanPack (true);
        const auto project = good.getParentDirectory().getChildFile ("Hostile.zdrums");
        juce::Array<juce::var> cells;
        for (const auto& name : { juce::String ("Good Kick.wav"), file.getFileName() })
        {
            auto* cell = new juce::DynamicObject();
            cell->setProperty ("file", name);
            cells.add (juce::var (cell));
        }
        auto* document = new juce::DynamicObject();
        document->setProperty ("pads", cells);
        ASSERT_TRUE (project.replaceWithText (juce::JSON::toString (juce::var (document))));

        dialogs->missingReports.clear();
        dialogs->unloadedReports.clear();
        dialogs->openAnswer = project;
        w.documents->loadProject();

        expectGood (engine(), 0);
        if (sample.loads())
        {
            expectPadAfter (engine(), 1, sample);
            EXPECT_EQ (dialogs->dialogCount(), 0);
        }
        else
        {
            EXPECT_FALSE (engine().isPadLoaded (1));
            // Named in the one report that fits: not loaded, or (no file at
            // all by that name) not found.
            juce::StringArray named;
            for (const auto& report : dialogs->unloadedReports)
                named.addArray (report);
            for (const auto& report : dialogs->missingReports)
                named.addArray (report);
            EXPECT_EQ (named.joinIntoString ("|"), file.getFileName());
            if (file.existsAsFile())
            {
                EXPECT_EQ (dialogs->unloadedReports.size(), 1u);
            }
        }
        expectFiniteBlock();
        audioBlock();
    });
}
} // namespace
