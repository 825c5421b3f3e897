// The kit chooser's list and the ask-before-load flow: listing, stepping with
// nothing selected, the card over its backdrop, cancel and load.

#include "window/KitPresets.h"

#include "DocumentTestKit.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

using zib::velka::KitPresets;

namespace
{
struct Fixture
{
    velka::test::TemporaryHome home;
    juce::Component window;
    juce::ComboBox chooser;
    KitPresets kits { chooser, window };
    int applied = 0;
    juce::var lastKit;
    zib::ui::KitLoadCard::Options lastOptions;

    Fixture()
    {
        window.setBounds (0, 0, 1000, 700);
        window.addAndMakeVisible (chooser);
        chooser.onChange = [this] { kits.chooserChanged(); };
        kits.applyKit = [this] (const juce::var& kit, const zib::ui::KitLoadCard::Options& o)
        {
            ++applied;
            lastKit = kit;
            lastOptions = o;
        };
        for (auto name : { "b", "a", "B" })
            home.workspace().getChildFile (juce::String (name) + ".zkit").replaceWithText ("{\"centrePad\": 3}");
        home.workspace().getChildFile ("junk.zkit").replaceWithText ("junk");
        home.workspace().getChildFile ("sub").getChildFile ("c.zkit").create();
        kits.refresh (home.workspace());
    }
};
} // namespace

TEST (KitPresets, TheListIsTheFoldersKitsInCodePointOrderWithNothingSelected)
{
    Fixture f;
    ASSERT_EQ (f.chooser.getNumItems(), 4);
    EXPECT_EQ (f.chooser.getItemText (0), "B");
    EXPECT_EQ (f.chooser.getItemText (1), "a");
    EXPECT_EQ (f.chooser.getItemText (3), "junk");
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
    f.kits.step (+1);
    EXPECT_EQ (f.chooser.getSelectedItemIndex(), 0);
    EXPECT_EQ (f.kits.backdrop()->card.kitName(), "B");
}

TEST (KitPresets, TheCardSitsCentredOverTheWindowAndEscapeOrAPressBesideItCancels)
{
    Fixture f;
    f.chooser.setSelectedItemIndex (1, juce::sendNotificationSync);
    auto* backdrop = f.kits.backdrop();
    ASSERT_NE (backdrop, nullptr);
    EXPECT_EQ (backdrop->getBounds(), f.window.getLocalBounds());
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

    f.chooser.setSelectedItemIndex (1, juce::sendNotificationSync);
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
    EXPECT_EQ (static_cast<int> (f.lastKit["centrePad"]), 3);
    EXPECT_EQ (f.lastOptions, (zib::ui::KitLoadCard::Options { true, false }));
    EXPECT_EQ (f.kits.currentKitId(), 3);
    EXPECT_EQ (f.chooser.getSelectedId(), 3);

    // A file that is no kit is ignored, yet the chooser shows it as current.
    f.chooser.setSelectedItemIndex (3, juce::sendNotificationSync);
    f.kits.load ({});
    EXPECT_EQ (f.applied, 1);
    EXPECT_EQ (f.kits.currentKitId(), 4);

    // A kit from outside the list is current as none.
    const auto outside = f.home.root.getChildFile ("elsewhere.zkit");
    outside.replaceWithText ("{}");
    f.kits.askKitLoad (outside);
    f.kits.load ({});
    EXPECT_EQ (f.applied, 2);
    EXPECT_EQ (f.kits.currentKitId(), 0);
    EXPECT_EQ (f.chooser.getSelectedId(), 0);

    // A refill forgets the current kit.
    f.chooser.setSelectedItemIndex (0, juce::sendNotificationSync);
    f.kits.load ({});
    f.kits.refresh (f.home.workspace());
    EXPECT_EQ (f.kits.currentKitId(), 0);
    EXPECT_EQ (f.chooser.getSelectedId(), 0);
}
