// A restored state sounds and saves as it was saved, whatever state came
// before it and whether the editor was never opened, is open, was opened and
// closed before the restore, or opens after it. One table through the VST3
// test host: each row restores a state over another one and checks the next
// save against the restored document key by key, and the audio that follows
// against a fresh instance that restored the same state with no editor,
// sample for sample.

#include "plugin/ProcessorTestKit.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::Model;

constexpr int kKickFrames = 24000;
constexpr int kKickRegionEnd = 12000;
constexpr int kSnareFrames = 9000;
constexpr int kSettleBlocks = 100; // the engine's smoothed settings arrive
// Every run has played this many blocks before it settles: the buses'
// modulation runs freely from the start, so the runs compared are in phase.
constexpr int kBlocksBeforeSettling = 200;

// Written with the type the slot has (a flag, a whole number, a number, a text).
void setAt (juce::var& document, const juce::String& path, const juce::var& value)
{
    auto* at = slotAt (document, path);
    ASSERT_NE (at, nullptr) << path;
    if (at->isBool())
        *at = static_cast<bool> (value);
    else if (at->isInt() || at->isInt64())
        *at = juce::roundToInt (static_cast<double> (value));
    else
        *at = value;
}

// ---- the states of the table, each made from a fresh instance's document ----

Model withAutomaticStutter (Model m)
{
    m.stutterAuto = { .on = true, .every = 1, .length = 1.0f, .rate = 0, .chance = 100, .seed = 0 };
    return m;
}

// Every sound setting of the stutter away from its default, the automatic
// stutter on every bar so that it is heard within two bars.
Model withStutterSound (Model m)
{
    m.stutter = { .gate = 0.75f, .decay = 0.25f, .pitch = 2.0f, .ramp = 0.25f, .filter = 0.25f, .mix = 0.75f, .reverse = 1 };
    return withAutomaticStutter (m);
}

juce::var automaticStutterState (const juce::var& fresh)
{
    auto state = copyOf (fresh);
    setModel (state, withAutomaticStutter (modelOf (fresh)));
    return state;
}

juce::var stutterSoundState (const juce::var& fresh)
{
    auto state = copyOf (fresh);
    setModel (state, withStutterSound (modelOf (fresh)));
    return state;
}

// Pad 0 names the pack's kick by its full path and plays only its first half.
juce::var fullPathPadState (const juce::var& fresh, const juce::File& kick)
{
    auto state = copyOf (fresh);
    setAt (state, "pads/0/file", kick.getFullPathName());
    setAt (state, "pads/0/start", 300);
    setAt (state, "pads/0/end", kKickRegionEnd);
    setAt (state, "pads/0/attackMs", 4.0);
    return state;
}

// Every group of the document changed: pads and their effects and order,
// sends and pans, both buses, the master effects and volume, the switches,
// the ring assignments, and the rhythm with its transport and stutter.
juce::var wideState (const juce::var& fresh)
{
    auto state = copyOf (fresh);
    const std::vector<std::pair<const char*, juce::var>> values {
        { "pads/0/reverse", true },        { "pads/0/attackMs", 12.0 },    { "pads/0/releaseMs", 70.0 },
        { "pads/0/gain", 0.5 },            { "pads/0/semitones", 3 },      { "pads/0/pitch", 3.0 },
        { "pads/0/filterOn", true },       { "pads/0/filterCutoff", 2500.0 }, { "pads/0/distOn", true },
        { "pads/0/distDrive", 2.5 },       { "pads/0/filterFirst", true }, { "pads/1/start", 300 },
        { "pads/1/muteGroup", 2 },         { "sends/0/0", 0.5 },           { "sends/1/1", 0.75 },
        { "pans/0", -0.5 },                { "pans/1", 0.4 },              { "busDelay/feedback", 0.6 },
        { "busReverb/decaySec", 4.5 },     { "fx/filter/enabled", true },  { "fx/filter/cutoff", 3300.0 },
        { "fx/filterFirst", true },        { "fx/comp/output/ceiling", -1.0 }, { "fx/comp/saturation/drive", 6.0 },
        { "volume", 0.5 },                 { "playOnSelect", false },      { "ringPadMasks/0", 5 },
        { "ringPadInverts/1", 1 },         { "centrePad", 2 },
    };
    for (const auto& [path, value] : values)
        setAt (state, path, value);

    Model m = withStutterSound (modelOf (fresh));
    m.rings[0].pads = 5;
    m.rings[1].padInverts = 1;
    m.rings[1].k = 5;
    m.rings[2].rotate = 3;
    m.rings[0].mute = true;
    m.centre.pad = 1;
    m.centre.rate = 3;
    m.swing = 0.55;
    m.accentOn = ! m.accentOn;
    m.padMute[3] = true;
    setAt (state, "pads/3/muted", true); // the cells carry the engine's copy of the switch
    setModel (state, m);
    return state;
}

enum class Editor
{
    never,
    open,
    openedAndClosedBefore,
    openedAfter
};

const char* nameOf (Editor editor)
{
    switch (editor)
    {
        case Editor::never: return "editor never opened";
        case Editor::open: return "editor open";
        case Editor::openedAndClosedBefore: return "editor opened and closed before the restore";
        case Editor::openedAfter: return "editor opened after the restore";
    }
    return "";
}

class RestoredState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        kick = pack.add ("kick.wav", kKickFrames);
        pack.add ("snare.wav", kSnareFrames);
        fresh = freshDocument();
        ASSERT_TRUE (fresh.isObject());
    }

    static void load (Vst3TestHost& host)
    {
        const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        host.prepare (kTestRate, kTestBlock);
    }

    static juce::var saved (Vst3TestHost& host) { return documentOf (textOf (host.getPluginState())); }
    static void restore (Vst3TestHost& host, const juce::var& state) { host.setPluginState (blockOf (textOfDocument (state))); }

    // The window's ticks run between stopped blocks for a while.
    static void idle (Vst3TestHost& host, int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages (20);
            host.process (kTestBlock);
        }
    }

    static std::vector<float> settleAndRender (Vst3TestHost& host)
    {
        const auto played = host.samplesProcessed();
        EXPECT_LT (played, static_cast<std::int64_t> (kTestBlock) * kBlocksBeforeSettling);
        host.processInBlocks (static_cast<std::int64_t> (kTestBlock) * kBlocksBeforeSettling - played, kTestBlock);
        host.processInBlocks (kTestBlock * kSettleBlocks, kTestBlock);
        return renderTwoBars (host);
    }

    // What a fresh instance plays after restoring the state, no editor ever open.
    std::vector<float> reference (const juce::var& state)
    {
        const auto key = textOfDocument (state);
        if (const auto known = references.find (key); known != references.end())
            return known->second;
        Vst3TestHost host;
        load (host);
        restore (host, state);
        return references[key] = settleAndRender (host);
    }

    PackFolder pack;
    juce::File kick;
    juce::var fresh;
    std::map<std::string, std::vector<float>> references;
};

TEST_F (RestoredState, SoundsAndSavesAsSavedWhateverCameBeforeAndWhateverTheEditorDid)
{
    struct Row
    {
        const char* what;
        juce::var before, restored;
    };
    const std::vector<Row> rows {
        { "the default stutter over the automatic stutter", stutterSoundState (fresh), fresh },
        { "every stutter sound setting changed", fresh, stutterSoundState (fresh) },
        { "a pad by full path inside the pack, with a region", automaticStutterState (fresh), fullPathPadState (fresh, kick) },
        { "a state that changes every group", automaticStutterState (fresh), wideState (fresh) },
        { "a fresh instance's state over the wide one", wideState (fresh), fresh },
    };
    const Editor editors[] = { Editor::never, Editor::open, Editor::openedAndClosedBefore, Editor::openedAfter };

    for (const auto& row : rows)
    {
        const auto expected = reference (row.restored);
        ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.01f) << row.what;
        for (const auto editor : editors)
        {
            SCOPED_TRACE (std::string (row.what) + ", " + nameOf (editor));
            Vst3TestHost host;
            load (host);
            restore (host, row.before);
            host.processInBlocks (kTestBlock * 20, kTestBlock);

            switch (editor)
            {
                case Editor::never:
                    restore (host, row.restored);
                    break;
                case Editor::open:
                    ASSERT_NE (host.openEditor(), nullptr);
                    idle (host, 300);
                    restore (host, row.restored);
                    idle (host, 300);
                    break;
                case Editor::openedAndClosedBefore:
                    ASSERT_NE (host.openEditor(), nullptr);
                    idle (host, 300);
                    host.closeEditor();
                    restore (host, row.restored);
                    break;
                case Editor::openedAfter:
                    restore (host, row.restored);
                    ASSERT_NE (host.openEditor(), nullptr);
                    idle (host, 300);
                    break;
            }

            expectCarried (row.restored, saved (host));
            const auto played = settleAndRender (host);
            ASSERT_EQ (played.size(), expected.size());
            const auto differs = std::mismatch (played.begin(), played.end(), expected.begin(),
                                                [] (float a, float b) { return std::abs (a - b) <= 1e-6f; });
            EXPECT_EQ (differs.first, played.end())
                << "plays otherwise from sample " << (differs.first - played.begin()) << " ("
                << static_cast<double> (differs.first - played.begin()) / kTestRate << " s)";
            if (editor == Editor::open || editor == Editor::openedAfter)
                host.closeEditor();
        }
    }
}
} // namespace
