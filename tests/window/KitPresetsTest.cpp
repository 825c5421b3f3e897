// The kit chooser's list and the ask-before-load flow: listing, stepping with
// nothing selected, the card over its backdrop, cancel and load. And naming
// the kit the pads hold after an undo step from the kits as last read: no
// file read for it, a kit changed on disk read again, kits added or removed
// followed once listed again.

#include "window/KitPresets.h"

#include "DocumentTestKit.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

using zib::velka::KitPresets;

namespace
{
// A workspace of four listed kits, one of them not valid JSON, with the chooser wired to the kits
// as the tests need it. The applyKit callback records what a load hands over instead of changing
// any pads.
struct Fixture
{
    velka::test::TemporaryHome home;
    juce::Component window;
    juce::ComboBox chooser;
    // Built from the chooser and the window, so it is declared after both: members are constructed
    // in this order and destroyed in reverse.
    KitPresets kits { chooser, window };
    int applied = 0;
    juce::var lastKit;
    zib::ui::KitLoadCard::Options lastOptions;

    Fixture()
    {
        window.setBounds (0, 0, 1000, 700);
        window.addAndMakeVisible (chooser);
        // Selecting in the chooser has no effect on the kits unless its change is passed on here.
        // The tests rely on this to open the card.
        chooser.onChange = [this] { kits.chooserChanged(); };
        kits.applyKit = [this] (const juce::var& kit, const zib::ui::KitLoadCard::Options& o)
        {
            ++applied;
            lastKit = kit;
            lastOptions = o;
        };
        // Written out of order on purpose, so that a sorted list cannot come from the order of
        // creation.
        for (auto name : { "b", "a", "B" })
            home.workspace().getChildFile (juce::String (name) + ".zkit").replaceWithText ("{\"centrePad\": 3}");
        home.workspace().getChildFile ("junk.zkit").replaceWithText ("junk");
        // create() makes the folder as well. The kit inside it must stay out of the list, which
        // covers the folder's own files only.
        home.workspace().getChildFile ("sub").getChildFile ("c.zkit").create();
        // The list is filled from what is on disk at this call, so the files have to be written
        // first.
        kits.refresh (home.workspace());
    }
};
} // namespace

TEST (KitPresets, TheListIsTheFoldersKitsInCodePointOrderWithNothingSelected)
{
    Fixture f;
    ASSERT_EQ (f.chooser.getNumItems(), 4);
    // Capitals come before small letters by code point: B is 66, a is 97, b is 98 and j is 106.
    EXPECT_EQ (f.chooser.getItemText (0), "B");
    EXPECT_EQ (f.chooser.getItemText (1), "a");
    EXPECT_EQ (f.chooser.getItemText (3), "junk");
    // Item ids are the list index plus one, which leaves 0 to mean that nothing is selected.
    EXPECT_EQ (f.chooser.getSelectedId(), 0);
    EXPECT_EQ (f.kits.currentKitId(), 0);
    EXPECT_EQ (f.kits.backdrop(), nullptr) << "the card is made on first use";
}

TEST (KitPresets, PreviousAndNextFromNothingPickTheEndsAndOpenTheCard)
{
    Fixture f;
    f.kits.step (-1);
    EXPECT_EQ (f.chooser.getSelectedItemIndex(), 3);
    ASSERT_NE (f.kits.backdrop(), nullptr);
    EXPECT_TRUE (f.kits.backdrop()->isVisible());
    EXPECT_EQ (f.kits.pendingKitFile().getFileName(), "junk.zkit");

    f.kits.cancel();
    EXPECT_EQ (f.chooser.getSelectedId(), 0) << "a cancel shows the kit shown before";
    // The cancel put the selection back to none, so this step again starts from nothing and picks
    // the first kit.
    f.kits.step (+1);
    EXPECT_EQ (f.chooser.getSelectedItemIndex(), 0);
    EXPECT_EQ (f.kits.backdrop()->card.kitName(), "B");
}

TEST (KitPresets, TheCardSitsCentredOverTheWindowAndEscapeOrAPressBesideItCancels)
{
    Fixture f;
    // The synchronous notification runs onChange before the call returns, so the backdrop already
    // exists on the next line.
    f.chooser.setSelectedItemIndex (1, juce::sendNotificationSync);
    auto* backdrop = f.kits.backdrop();
    ASSERT_NE (backdrop, nullptr);
    EXPECT_EQ (backdrop->getBounds(), f.window.getLocalBounds());
    // Centred in 1000x700: (1000 - 400) / 2 = 300 across and (700 - 252) / 2 = 224 down.
    EXPECT_EQ (backdrop->card.getBounds(), juce::Rectangle<int> (300, 224, 400, 252));
    EXPECT_EQ (backdrop->card.options(), (zib::ui::KitLoadCard::Options { false, true }));
    {
        velka::test::ScopedTestTheme theme;
        velka::test::renderToTestOutput (f.window, "window/kit_load_backdrop");
    }

    velka::test::pressKey (backdrop->card, juce::KeyPress::escapeKey);
    EXPECT_FALSE (backdrop->isVisible());
    EXPECT_EQ (f.chooser.getSelectedId(), 0);
    EXPECT_EQ (f.applied, 0);

    // The same item can be chosen again because the cancel cleared the selection. A combo box
    // sends no change for an item that is already selected.
    f.chooser.setSelectedItemIndex (1, juce::sendNotificationSync);
    // The point is inside the window but outside the card, which starts at 300, 224, so the press
    // lands on the backdrop.
    velka::test::click (f.window, { 20.0f, 20.0f });
    EXPECT_FALSE (backdrop->isVisible());
    EXPECT_EQ (f.applied, 0);
}

TEST (KitPresets, LoadAppliesTheParsedKitAndMakesItCurrent)
{
    Fixture f;
    f.chooser.setSelectedItemIndex (2, juce::sendNotificationSync); // "b"
    f.kits.backdrop()->card.setOptions ({ true, false });
    velka::test::pressKey (f.kits.backdrop()->card, juce::KeyPress::returnKey);
    EXPECT_EQ (f.applied, 1);
    // The value comes from the text the fixture wrote, which shows that applyKit is given the
    // parsed contents of the file.
    EXPECT_EQ (static_cast<int> (f.lastKit["centrePad"]), 3);
    EXPECT_EQ (f.lastOptions, (zib::ui::KitLoadCard::Options { true, false }));
    EXPECT_EQ (f.kits.currentKitId(), 3);
    EXPECT_EQ (f.chooser.getSelectedId(), 3);

    // A file that is no kit is ignored, yet the chooser shows it as current.
    f.chooser.setSelectedItemIndex (3, juce::sendNotificationSync);
    // Calls load directly, without the card. The kit to load is the pending one that the selection
    // just set.
    f.kits.load ({});
    EXPECT_EQ (f.applied, 1);
    EXPECT_EQ (f.kits.currentKitId(), 4);

    // A kit from outside the list is current as none.
    const auto outside = f.home.root.getChildFile ("elsewhere.zkit");
    outside.replaceWithText ("{}");
    f.kits.askKitLoad (outside);
    f.kits.load ({});
    // An empty object is valid JSON and counts as a kit, so it is applied, unlike the junk file.
    EXPECT_EQ (f.applied, 2);
    EXPECT_EQ (f.kits.currentKitId(), 0);
    EXPECT_EQ (f.chooser.getSelectedId(), 0);

    // A refill forgets the current kit.
    f.chooser.setSelectedItemIndex (0, juce::sendNotificationSync);
    f.kits.load ({});
    // The files are unchanged, yet the refill still drops the kit that was just made current.
    f.kits.refresh (f.home.workspace());
    EXPECT_EQ (f.kits.currentKitId(), 0);
    EXPECT_EQ (f.chooser.getSelectedId(), 0);
}

namespace
{
// A workspace of many kits, kit n naming itself {"id": 1000 + n}, read
// through a reader that counts.
struct ManyKits
{
    static constexpr int kKits = 60;

    velka::test::TemporaryHome home;
    juce::Component window;
    juce::ComboBox chooser;
    KitPresets kits { chooser, window };
    int reads = 0;

    ManyKits()
    {
        // Set before the first refresh, because listing already reads the kits and those reads
        // have to be counted.
        kits.readKit = [this] (const juce::File& file)
        {
            ++reads;
            return zib::velka::saved_files::parseSavedJson (file);
        };
        for (int n = 0; n < kKits; ++n)
            kitFile (n).replaceWithText (idText (1000 + n));
        kits.refresh (home.workspace());
    }

    // The padding to three digits makes code-point order the same as number order, so kit n sits
    // at list index n. Without it, "Kit 10" would come before "Kit 2".
    juce::File kitFile (int n) const { return home.workspace().getChildFile ("Kit " + juce::String (n).paddedLeft ('0', 3) + ".zkit"); }
    static juce::String idText (int id) { return "{\"id\": " + juce::String (id) + "}"; }

    // The chooser after an undo step whose pads hold the kits with these ids.
    juce::String shownHolding (const std::set<int>& ids)
    {
        // The test for a match sees the parsed kit, not its file. A kit without an id reads as 0,
        // which no test asks for.
        kits.showKitHeld ([&] (const juce::var& kit) { return ids.count (static_cast<int> (kit["id"])) > 0; });
        return chooser.getText();
    }
};
} // namespace

TEST (KitPresets, NamingTheKitHeldReadsNoFileAndNamesAsBefore)
{
    struct Case
    {
        const char* what;
        int current; // the kit applied before the step, -1 none
        std::set<int> held;
        const char* shown;
    };
    // The third case sets the two rules against each other: kits 7 and 30 are both held and 7 is
    // listed first, but 30 is current and so keeps its name.
    const Case cases[] = {
        { "pads that hold no kit (a Random Fill, a dropped sound)", -1, {}, "" },
        { "the first listed kit they hold", -1, { 1030, 1007 }, "Kit 007" },
        { "the current kit while they hold it", 30, { 1007, 1030 }, "Kit 030" },
        { "the current kit let go of: the first held", 30, { 1007, 1045 }, "Kit 007" },
        { "the current kit let go of, no other held", 30, {}, "" },
        { "the last listed kit", -1, { 1000 + ManyKits::kKits - 1 }, "Kit 059" },
    };
    // All cases share one set of kits, so the read count also shows that no earlier case caused a
    // read.
    ManyKits f;
    EXPECT_EQ (f.reads, ManyKits::kKits) << "listing reads each kit once";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Takes a list index, not an item id, and sets the state each case starts from, undoing
        // what the case before it named.
        f.kits.showApplied (c.current);
        EXPECT_EQ (f.shownHolding (c.held), c.shown);
        EXPECT_EQ (f.kits.currentKitId(), f.chooser.getSelectedId()) << "the kit named is the current kit";
        EXPECT_EQ (f.reads, ManyKits::kKits);
    }

    // Coming back to the window, or a rescan, with nothing changed reads nothing either.
    f.kits.relist (f.home.workspace());
    f.kits.refresh (f.home.workspace());
    EXPECT_EQ (f.shownHolding ({ 1012 }), "Kit 012");
    EXPECT_EQ (f.reads, ManyKits::kKits);
}

TEST (KitPresets, AKitChangedOnDiskIsReadAgainOnceAndTheChooserFollowsIt)
{
    namespace fs = std::filesystem;
    // What a stat tells changes in time, or in size alone (the time put back
    // to the nanosecond).
    struct Case
    {
        const char* what;
        juce::String text;
        std::chrono::seconds later;
    };
    // Kit 3 first holds {"id": 1003}, as long as {"id": 2000}, so only the time gives the first
    // change away. The second text is longer and gets the old time back.
    const Case cases[] = {
        { "same size, later time", ManyKits::idText (2000), std::chrono::seconds (5) },
        { "other size, same time", "{\"id\": 2000, \"gain\": 1}", std::chrono::seconds (0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ManyKits f;
        // No kit holds 2000 at first, so a match further down can only come from the new contents.
        EXPECT_EQ (f.shownHolding ({ 2000 }), "");

        const fs::path path = f.kitFile (3).getFullPathName().toStdString();
        // Taken before the write, since writing gives the file a new time.
        const auto time = fs::last_write_time (path);
        ASSERT_TRUE (f.kitFile (3).replaceWithText (c.text));
        fs::last_write_time (path, time + c.later);

        // There is no relist in between: looking for the held kit notices by itself that a listed
        // file has changed.
        EXPECT_EQ (f.shownHolding ({ 2000 }), "Kit 003");
        EXPECT_EQ (f.reads, ManyKits::kKits + 1) << "the changed kit alone is read again";
        EXPECT_EQ (f.shownHolding ({ 1003 }), "") << "its old contents are gone";
        EXPECT_EQ (f.shownHolding ({ 2000 }), "Kit 003");
        EXPECT_EQ (f.reads, ManyKits::kKits + 1) << "and read once";
    }
}

TEST (KitPresets, AKitSavedByTheWindowIsSeenAsSaved)
{
    ManyKits f;
    // As the window saves: the file written, the list refreshed, the kit named.
    ASSERT_TRUE (zib::velka::saved_files::writeText (f.kitFile (10), ManyKits::idText (3000)));
    ASSERT_TRUE (zib::velka::saved_files::writeText (f.home.workspace().getChildFile ("Saved.zkit"), ManyKits::idText (3001)));
    f.kits.refresh (f.home.workspace());
    EXPECT_EQ (f.reads, ManyKits::kKits + 2) << "the kits written alone are read";

    // The refresh forgot the current kit, so it is named again by its index in the new list.
    f.kits.showApplied (f.kits.kitFiles().indexOf (f.kitFile (10)));
    EXPECT_EQ (f.shownHolding ({ 3000, 3001 }), "Kit 010");
    // 1010 is what kit 10 held before it was saved over. If the old reading were still in use,
    // "Kit 010" would be shown here.
    EXPECT_EQ (f.shownHolding ({ 1010, 3001 }), "Saved");
    EXPECT_EQ (f.reads, ManyKits::kKits + 2);
}

TEST (KitPresets, KitsAddedOrRemovedAreFollowedOnceListedAgain)
{
    ManyKits f;
    const auto added = f.home.workspace().getChildFile ("Added.zkit");
    ASSERT_TRUE (added.replaceWithText (ManyKits::idText (5000)));
    EXPECT_EQ (f.shownHolding ({ 5000 }), "") << "not listed yet";
    EXPECT_EQ (f.reads, ManyKits::kKits);

    f.kits.relist (f.home.workspace());
    // Only the new file is read, 61 in all; the 60 readings already made are kept.
    EXPECT_EQ (f.reads, ManyKits::kKits + 1);
    EXPECT_EQ (f.shownHolding ({ 5000 }), "Added");
    EXPECT_EQ (f.chooser.getNumItems(), ManyKits::kKits + 1);

    ASSERT_TRUE (added.deleteFile());
    // The file is gone but still listed. The lookup must notice this itself, as the list is only
    // renewed on the next line.
    EXPECT_EQ (f.shownHolding ({ 5000 }), "") << "a listed kit that is gone holds nothing";
    f.kits.relist (f.home.workspace());
    EXPECT_EQ (f.shownHolding ({ 5000 }), "");
    EXPECT_EQ (f.chooser.getNumItems(), ManyKits::kKits);

    // Added back as it was: a rescan reads it again.
    ASSERT_TRUE (added.replaceWithText (ManyKits::idText (5000)));
    f.kits.refresh (f.home.workspace());
    EXPECT_EQ (f.shownHolding ({ 5000 }), "Added");
    // 60 at the start, one for the kit when first listed and one now: its earlier reading was not
    // kept past the removal, although the text is the same.
    EXPECT_EQ (f.reads, ManyKits::kKits + 2) << "a removal reads nothing";
}
