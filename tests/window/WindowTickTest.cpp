// The host-following steps of the window's tick: elapsed time, the host's
// position, pad flashes in their voice's colour, display cells onto ring
// steps, one publication per tick, and a host-set sample name adopted once.

#include "support/FakeDrumUiHost.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "window/WindowTick.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

using zib::velka::RingStep;
using zib::velka::WindowTick;

namespace
{
// Runs the ticker against a fake host, with targets that record each call instead of driving a
// window. The host is declared before the ticker, which is built on it.
struct WindowTickTest : ::testing::Test
{
    WindowTickTest()
    {
        targets.flashPad = [this] (int pad, juce::Colour c) { padFlashes.push_back ({ pad, c }); };
        targets.flashStep = [this] (RingStep s) { steps.push_back (s); };
        // Counts the look-ups so that a test can limit them. A pad missing from the map yields an
        // empty string, which stands for a pad without a reference.
        targets.padSampleRef = [this] (int pad) {
            ++refLookups;
            return refs[pad];
        };
        targets.padFileName = [this] (int pad) { return files[pad]; };
        // Records the call and leaves refs alone, so after an adoption the pad's reference still
        // differs from the host's name, as it does when the file is missing.
        targets.adoptSample = [this] (int pad, const juce::String& name) { adopted.push_back ({ pad, name }); };
    }

    void tick (std::int64_t ns = 0) { ticker.run (ns, host.modelValue, targets); }

    velka::test::ScopedTestTheme theme;
    velka::test::FakeDrumUiHost host { velka::test::FakeDrumUiHost::Parts::modelOnly };
    WindowTick ticker { host };
    WindowTick::Targets targets;
    std::vector<std::pair<int, juce::Colour>> padFlashes;
    std::vector<RingStep> steps;
    std::vector<std::pair<int, juce::String>> adopted;
    std::map<int, juce::String> refs, files;
    int refLookups = 0;
};

TEST_F (WindowTickTest, PadsFlashInTheirVoicesColour)
{
    // Each flash is a pad, a ring and a level. Ring -1 takes the accent colour, and rings 0 to 3
    // take their own ring's accent.
    host.padFlashes = { { 3, -1, 0.5f }, { 7, 2, 1.0f }, { 0, 0, 0.1f }, { 15, 3, 0.9f } };
    tick();
    ASSERT_EQ (padFlashes.size(), 4u);
    EXPECT_EQ (padFlashes[0].first, 3);
    EXPECT_TRUE (velka::test::sameColour (padFlashes[0].second, ZIBColors::COLOR_ACCENT));
    EXPECT_TRUE (velka::test::sameColour (padFlashes[1].second, zib::velka::ringAccent (2)));
    EXPECT_TRUE (velka::test::sameColour (padFlashes[2].second, zib::velka::ringAccent (0)));
    EXPECT_TRUE (velka::test::sameColour (padFlashes[3].second, zib::velka::ringAccent (3)));
    // Without this, the checks above would also pass if the rings all shared one colour.
    EXPECT_FALSE (velka::test::sameColour (padFlashes[1].second, padFlashes[2].second));
}

TEST_F (WindowTickTest, DrainsAtMostSixtyFourFlashesPerTick)
{
    // 70 is six more than one tick takes from either queue, and both queues are filled to show
    // that each has its own limit. Cell 0 lights exactly one step, so the number of steps equals
    // the number of cells drained.
    for (int i = 0; i < 70; ++i)
    {
        host.padFlashes.push_back ({ i % 16, 0, 1.0f });
        host.ringCells.push_back (0);
    }
    tick();
    EXPECT_EQ (padFlashes.size(), 64u);
    EXPECT_EQ (steps.size(), 64u);
    EXPECT_EQ (host.padFlashes.size(), 6u) << "the rest waits for the next tick";
    tick();
    EXPECT_EQ (padFlashes.size(), 70u);
}

TEST_F (WindowTickTest, CellsMapToTheShownSteps)
{
    // Cell 0 is the centre; rings 0 to 3 follow with 8, 12, 16 and 24 cells, starting at cells 1,
    // 9, 21 and 37, so 60 is the last cell in use.
    struct Case
    {
        const char* name;
        int ringSteps[4];
        int cell;
        std::vector<RingStep> lit;
    };
    // The expected steps fit this rule: step s lights in its ring's cell floor(s * cells / steps).
    // With 32 steps on ring 3's 24 cells, steps 0 and 1 give 0 and step 2 gives 1, so cell 37
    // lights two steps and cell 38 one. With 5 steps, step 1 gives 4, which is cell 41, and cells
    // 38 to 40 stay dark.
    const Case cases[] = {
        { "centre", { 8, 12, 16, 24 }, 0, { { -1, 0 } } },
        { "ring 0 one step per cell", { 8, 12, 16, 24 }, 4, { { 0, 3 } } },
        { "ring 0 with 16 steps: two steps a cell", { 16, 12, 16, 24 }, 2, { { 0, 2 }, { 0, 3 } } },
        { "ring 1 first cell", { 8, 12, 16, 24 }, 9, { { 1, 0 } } },
        { "ring 2 last cell", { 8, 12, 16, 24 }, 36, { { 2, 15 } } },
        { "ring 3 with 32 steps, one step", { 8, 12, 16, 32 }, 38, { { 3, 2 } } },
        { "ring 3 with 32 steps, two steps", { 8, 12, 16, 32 }, 37, { { 3, 0 }, { 3, 1 } } },
        { "ring 3 with 5 steps: cells between steps stay dark", { 8, 12, 16, 5 }, 38, {} },
        { "ring 3 with 5 steps", { 8, 12, 16, 5 }, 41, { { 3, 1 } } },
        { "cell 61", { 8, 12, 16, 24 }, 61, {} },
        { "negative cell", { 8, 12, 16, 24 }, -1, {} },
        { "ring without steps", { 8, 0, 16, 24 }, 9, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        zib::velka::Model shown;
        for (int r = 0; r < 4; ++r)
            shown.rings[r].n = c.ringSteps[r];
        // The recorder keeps adding to its list, so the steps of the previous case must go first.
        steps.clear();
        host.ringCells = { c.cell };
        ticker.run (0, shown, targets);
        EXPECT_EQ (steps, c.lit);
    }
}

TEST_F (WindowTickTest, CellsFollowTheShownModelNotTheLiveOne)
{
    // Cell 2 is step 1 on the shown ring of 8 steps; read against the live ring of 16 it would
    // light steps 2 and 3.
    zib::velka::Model shown;
    shown.rings[0].n = 8;
    host.modelValue.rings[0].n = 16;
    host.ringCells = { 2 };
    ticker.run (0, shown, targets);
    EXPECT_EQ (steps, (std::vector<RingStep> { { 0, 1 } }));
}

TEST_F (WindowTickTest, PublishesOncePerTickWhetherOrNotAnythingChanged)
{
    // Nothing in the model changes between these ticks, and the count must still rise by one each
    // time.
    for (int i = 1; i <= 5; ++i)
    {
        tick();
        EXPECT_EQ (host.publications, i);
    }
}

TEST_F (WindowTickTest, ReadsTheHostAndTheElapsedTime)
{
    host.tick = 37;
    host.tickFrac = 37.5;
    host.playing = true;
    tick (1'000'000'000);
    EXPECT_EQ (ticker.hostTickShown(), 37);
    // Four host ticks make a quarter note, and the fractional position is the one used: 37.5 / 4 =
    // 9.375.
    EXPECT_DOUBLE_EQ (ticker.hostQuarters(), 9.375);
    EXPECT_TRUE (ticker.hostPlaying());
    // The first run has no earlier time to subtract, so it reports 0 and not the whole second
    // passed in.
    EXPECT_EQ (ticker.tickSeconds(), 0.0) << "no flash decays on the first tick";
    EXPECT_EQ (ticker.shownTick(), 37);

    // The host's own tick is still 37, so the 30 expected below can come only from the heard tick,
    // which wins once it is set.
    host.heardTick = 30;
    host.playing = false;
    tick (1'016'000'000);
    EXPECT_NEAR (ticker.tickSeconds(), 0.016, 1e-12);
    EXPECT_FALSE (ticker.hostPlaying());
    EXPECT_EQ (ticker.shownTick(), 30) << "a running stutter shows the tick it replays";
}

TEST_F (WindowTickTest, HostSetSampleNameIsAdoptedOnce)
{
    host.sampleNames[4] = "Kits/Acoustic/missing_snare.wav";
    for (int i = 0; i < 10; ++i)
        tick(); // the file is missing, so the pad's reference never equals the name
    ASSERT_EQ (adopted.size(), 1u);
    EXPECT_EQ (adopted[0].first, 4);
    EXPECT_EQ (adopted[0].second, "Kits/Acoustic/missing_snare.wav");

    host.sampleNames[4] = "Kits/Acoustic/kick.wav";
    tick();
    tick();
    EXPECT_EQ (adopted.size(), 2u) << "a new name is adopted again, once";
}

TEST_F (WindowTickTest, PadReferencesAreLookedUpOnlyForChangedNames)
{
    // The reference already equals the name, so one look-up settles it, and the four later ticks
    // must see that the name has not changed.
    host.sampleNames[2] = "Kits/a.wav";
    refs[2] = "Kits/a.wav";
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ (refLookups, 1) << "a reference touches the file system: not on every tick";
    EXPECT_TRUE (adopted.empty());
}

TEST_F (WindowTickTest, NameMatchingThePadsReferenceOrFileChangesNothing)
{
    // Two ways to match: pad 0 by its reference, and pad 1 by its file name while its reference is
    // empty.
    host.sampleNames[0] = "Kits/a.wav";
    refs[0] = "Kits/a.wav";
    host.sampleNames[1] = "b.wav";
    files[1] = "b.wav";
    tick();
    EXPECT_TRUE (adopted.empty());
}

// A full path naming the pad's own file (a sample inside the workspace,
// whose reference would be relative) keeps the pad, its region and settings.
TEST_F (WindowTickTest, NameResolvingToThePadsOwnFileChangesNothing)
{
    // Both names differ from their pad's reference in the same way, so this answer alone separates
    // the two pads. The fixture leaves padHolds unset, so the other tests run without it.
    targets.padHolds = [] (int pad, const juce::String& name) { return pad == 0 && name == "/pack/kick.wav"; };
    host.sampleNames[0] = "/pack/kick.wav";
    refs[0] = "kick.wav";
    host.sampleNames[1] = "/pack/snare.wav";
    refs[1] = "snare.wav";
    tick();
    ASSERT_EQ (adopted.size(), 1u) << "only the pad whose file the name does not resolve to";
    EXPECT_EQ (adopted[0].first, 1);
}

TEST_F (WindowTickTest, ForgettingAPadLetsTheHostSetTheSameNameAgain)
{
    host.sampleNames[2] = "x/y.wav";
    tick();
    // Forgetting drops the remembered name, so the same unchanged name counts as new on the next
    // tick.
    ticker.sampleNames().forget (2);
    tick();
    EXPECT_EQ (adopted.size(), 2u);
}

TEST_F (WindowTickTest, NameTheHostSetsAgainAfterAWindowLoadIsAdoptedAgain)
{
    host.sampleNames[6] = "Kits/snare.wav";
    tick();
    ASSERT_EQ (adopted.size(), 1u);
    // Plays the part of a load that succeeded: the pad now refers to the adopted file.
    refs[6] = "Kits/snare.wav";

    // The window loads another sound: the host holds its reference.
    host.sampleNames[6] = "Kits/kick.wav";
    // Name and reference change together before the tick, so they match and nothing is adopted.
    // The tick must still remember the new name, or the return to the first one below would not
    // look like a change.
    refs[6] = "Kits/kick.wav";
    tick();
    EXPECT_EQ (adopted.size(), 1u) << "the window's own load is not adopted";

    // A host restore puts the first sound back.
    host.sampleNames[6] = "Kits/snare.wav";
    tick();
    ASSERT_EQ (adopted.size(), 2u);
    EXPECT_EQ (adopted[1].second, "Kits/snare.wav");
}

TEST (WindowTickLabels, HostSampleLabel)
{
    // The running executable is a file sure to exist, so its label must come from the file and not
    // from the reference "whatever".
    const auto existing = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    struct Case
    {
        const char* name;
        juce::String reference;
        juce::File resolved;
        juce::String label;
    };
    // For a missing file the folder is cut off first and then the last extension. Looking for the
    // dot first would go wrong on "v1.2/hat".
    const Case cases[] = {
        { "existing file: its own name", "Kits/whatever.wav", existing, existing.getFileNameWithoutExtension() },
        { "missing: last part before the dot", "Kits/Acoustic/missing_snare.wav", juce::File ("/nowhere/x.wav"), "missing_snare" },
        { "missing, no folder", "rim.aif", juce::File(), "rim" },
        { "missing, dots in the folder", "v1.2/hat", juce::File(), "hat" },
        { "missing, two dots", "Kits/clap.take2.wav", juce::File(), "clap.take2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (zib::velka::hostSampleLabel (c.reference, c.resolved), c.label);
    }
}

TEST (WindowTickPadFlags, OnlyChangedPadsAreApplied)
{
    zib::velka::Model model;
    // The caller keeps these arrays as the flags last applied; adoptPadFlags compares the model
    // with them and brings them up to date.
    std::array<bool, zib::velka::kNumPads> mute {}, solo {};
    std::vector<std::tuple<int, bool, bool>> applied;
    const auto apply = [&] (int pad, bool m, bool s) { applied.emplace_back (pad, m, s); };

    EXPECT_EQ (zib::velka::adoptPadFlags (model, mute, solo, apply), 0) << "nothing differs at first";
    model.padMute[3] = true;
    model.padSolo[3] = true;
    model.padSolo[12] = true;
    // Pad 3 changes both flags and still counts as one pad, with one call that carries both.
    EXPECT_EQ (zib::velka::adoptPadFlags (model, mute, solo, apply), 2);
    EXPECT_EQ (applied, (std::vector<std::tuple<int, bool, bool>> { { 3, true, true }, { 12, false, true } }));
    EXPECT_TRUE (mute[3] && solo[3] && solo[12]);
    EXPECT_EQ (zib::velka::adoptPadFlags (model, mute, solo, apply), 0) << "applied once";
}

TEST (WindowTickPlayhead, OutsideThePadsThereIsNone)
{
    zib::velka::DrumEngine engine;
    // 16 is one past the last pad. -1.0 is the answer for an index outside the pads and for a pad
    // that is silent.
    EXPECT_EQ (zib::velka::padPlayhead (engine, -1), -1.0);
    EXPECT_EQ (zib::velka::padPlayhead (engine, 16), -1.0);
    EXPECT_EQ (zib::velka::padPlayhead (engine, 0), -1.0) << "nothing playing";
}
} // namespace
