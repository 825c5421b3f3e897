// The window's cards and choosers as a user meets them on a desktop, with
// the real pointer and keyboard (XTest, xdotool) under a window manager:
// a card takes the keys however it was opened (a kit picked from the kit
// chooser's list with the mouse: Return loads it at once); one Escape closes
// a chooser whatever was typed into it, its folder-path box included; and
// coming back to the window from another lists the workspace as it is now
// (the library, the kit and ring-preset choosers). Each runs on a desktop of
// its own, where the focus stays where the test puts it.

#include "OpenDialogs.h"

#include "support/ChildRun.h"
#include "support/RealKeys.h"
#include "support/StandaloneCapture.h"
#include "support/XDesk.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace kit = velka::test;
using zib::velka::DrumWindow;

juce::Point<int> screenCentre (const juce::Component& c) { return c.getScreenBounds().getCentre(); }

// The window on the desktop over a workspace of three sounds and two kits.
class DesktopWindowTest : public kit::DialogWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (desk.ready()) << "XTest";
        for (auto folder : { juce::File::userMusicDirectory, juce::File::userDocumentsDirectory })
            ASSERT_TRUE (juce::File::getSpecialLocation (folder).createDirectory());
        openOnDesktop ({ "01 Kick", "02 Snare", "03 Hat" });
        // Asked again until the window manager, slow on a busy machine, has
        // mapped the window and given it the focus.
        ASSERT_TRUE (peer->focusWindow()) << "the window did not get the focus";
        writeKits ({ "Alpha.zkit", "Beta.zkit" });
        kit::closeDialogs(); // the start-up notices, if any
        audioBlock();
        settleUndo();
    }

    // A real click once it reaches the window JUCE has there, then the
    // events it makes handled.
    void click (juce::Point<int> screen)
    {
        ASSERT_TRUE (kit::pumpUntil ([&] { return desk.reaches (screen); })) << desk.describeWindowAt (screen);
        desk.click (screen);
        kit::pump (150);
    }

    // Back in the window: the window manager gives it the focus again.
    void windowHasTheFocus()
    {
        ASSERT_TRUE (kit::pumpUntil ([this] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }))
            << "the window did not get the focus back";
    }

    zib::test::XDesk desk;
};

// ---------------------------------------------------------------------------
// A card takes the keys however it was opened.

constexpr const char* kCardsVariable = "VELKA_DESKTOP_CARDS_CHILD_RUN";

// The item of an open pop-up menu, in the order listed.
juce::Component* menuItem (int index)
{
    auto* menu = juce::Component::getCurrentlyModalComponent();
    if (menu == nullptr || ! menu->isOnDesktop())
        return nullptr;
    int seen = 0;
    for (auto* child : menu->getChildren())
        if (child->isVisible() && child->getHeight() > 0 && seen++ == index)
            return child;
    return nullptr;
}

class DesktopCardKeys : public DesktopWindowTest
{
public:
    void TestBody() override
    {
        auto* w = window.get();
        auto& kits = w->documents->kits;
        auto kitCardUp = [&kits] { return kits.backdrop() != nullptr && kits.backdrop()->isVisible(); };

        struct Case
        {
            const char* name;
            std::function<void()> open; // with the pointer
            std::function<bool()> isUp;
            std::function<bool()> returnDone; // what Return did
            const char* render;
        };
        const Case cases[] = {
            { "a kit picked from the kit chooser's list",
              [&] {
                  click (screenCentre (w->kitCombo));
                  ASSERT_TRUE (kit::pumpUntil ([] { return menuItem (0) != nullptr; })) << "the list opens";
                  kit::pump (400); // JUCE's menu takes no click in its first quarter second
                  click (screenCentre (*menuItem (0)));
              },
              kitCardUp, [&] { return ! kitCardUp() && kits.currentKitId() == 1; }, "window/kit_card_picked_with_the_mouse" },
            { "the next kit chosen with its button", [&] { click (screenCentre (w->kitNextButton)); }, kitCardUp,
              [&] { return ! kitCardUp() && kits.currentKitId() == 2; }, "window/kit_card_stepped_with_the_mouse" },
            { "the export card opened with its button", [&] { click (screenCentre (w->exportButton)); },
              [w] { return w->exportFlow.isCardShown(); },
              [w] { return ! w->exportFlow.isCardShown() && kit::shownChooser() != nullptr; }, "window/export_card_opened_with_the_mouse" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            windowHasTheFocus();
            c.open();
            ASSERT_TRUE (kit::pumpUntil (c.isUp)) << "the card is up";
            kit::pump (300); // the user reads it
            auto* card = juce::Component::getCurrentlyModalComponent()->getChildComponent (0);
            ASSERT_NE (card, nullptr);
            kit::renderToTestOutput (*card, c.render);
            EXPECT_TRUE (kit::pumpUntil ([card] { return card->hasKeyboardFocus (true); })) << "the card has the keys";

            ASSERT_TRUE (kit::pressRealKey ("Return"));
            EXPECT_TRUE (kit::pumpUntil (c.returnDone)) << "one Return does it";
            kit::closeDialogs();
            kit::pump (100);
        }
    }
};

const bool kCardsRegistered = zib::test::registerChildFixture<DesktopCardKeys> (kCardsVariable, "DesktopCardKeys", "Run", __FILE__, __LINE__);

TEST (DesktopCards, ACardOpenedWithTheMouseTakesTheKeys)
{
    zib::test::expectChildPassesOnPrivateDesktop (kCardsVariable, "DesktopCardKeys.Run");
}

// ---------------------------------------------------------------------------
// One Escape closes a chooser after typing into its folder-path box.

constexpr const char* kPathEscapeVariable = "VELKA_DESKTOP_PATH_ESCAPE_CHILD_RUN";

// The chooser's folder-path box: the editable box above its file list.
juce::ComboBox* pathBox (juce::Component& chooser)
{
    for (auto* child : chooser.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->isTextEditable())
            return box;
        if (auto* deeper = pathBox (*child))
            return deeper;
    }
    return nullptr;
}

// The text field a component shows while it is being edited.
juce::TextEditor* openEditor (juce::Component& c)
{
    for (auto* child : c.getChildren())
    {
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->isShowing())
            return field;
        if (auto* deeper = openEditor (*child))
            return deeper;
    }
    return nullptr;
}

class DesktopPathEscape : public DesktopWindowTest
{
public:
    void TestBody() override
    {
        auto* w = window.get();
        const struct
        {
            const char* name;
            std::function<void()> open;
        } choosers[] = {
            { "Save Project", [w] { w->documents->saveProject(); } },
            { "Load Rhythm", [w] { w->documents->loadRhythm(); } },
            { "Kit Save", [w] { w->kitSaveButton.onClick(); } },
            { "Rings Load", [w] { w->ringsLoadButton.onClick(); } },
            { "Loop export", [w] { w->exportButton.onClick(); kit::typeKey (*w, juce::KeyPress (juce::KeyPress::returnKey)); } },
            { "Workspace Change", [w] { w->changeWorkspaceButton.onClick(); } },
            { "Library Change Folder", [w] { w->chooseLibraryFolder(); } },
        };
        for (const auto& chooser : choosers)
        {
            SCOPED_TRACE (chooser.name);
            windowHasTheFocus();
            const auto filesBefore = kit::filesBelow (scratch.folder());
            const auto snapshotBefore = w->documents->snapshotText();
            chooser.open();
            ASSERT_TRUE (kit::pumpUntil ([] { return kit::shownChooser() != nullptr; })) << "the chooser opens";
            juce::Component::SafePointer<juce::Component> box (kit::shownChooser());
            ASSERT_TRUE (kit::pumpUntil ([&] { return box != nullptr && box->hasKeyboardFocus (true); })) << "the chooser has the keys";
            auto* path = pathBox (*box);
            ASSERT_NE (path, nullptr);

            // Into the path box with the pointer, a folder name typed after the path.
            click (screenCentre (*path).withX (path->getScreenX() + path->getWidth() / 3));
            ASSERT_TRUE (kit::pressRealKeys ({ "End", "slash", "x" }));
            ASSERT_TRUE (kit::pumpUntil ([&] {
                auto* field = box != nullptr ? openEditor (*path) : nullptr;
                return field != nullptr && field->getText().endsWith ("/x");
            })) << "typed into the path box";
            kit::renderToTestOutput (*box, "window/chooser_path_box_typed_into");

            ASSERT_TRUE (kit::pressRealKey ("Escape"));
            EXPECT_TRUE (kit::pumpUntil ([&] { return box == nullptr || ! box->isShowing(); })) << "one Escape closes it";
            // The hand moves on: its motion brings in the key's release,
            // which a queue of X events read ahead can hold back until then.
            desk.moveTo (screenCentre (w->padGrid));
            kit::pump (100);
            kit::closeDialogs();
            EXPECT_EQ (kit::filesBelow (scratch.folder()), filesBefore) << "nothing saved";
            EXPECT_EQ (w->documents->snapshotText(), snapshotBefore) << "nothing loaded";
        }
    }
};

const bool kPathEscapeRegistered =
    zib::test::registerChildFixture<DesktopPathEscape> (kPathEscapeVariable, "DesktopPathEscape", "Run", __FILE__, __LINE__);

TEST (DesktopChoosers, OneEscapeClosesAChooserAfterTypingIntoItsPathBox)
{
    zib::test::expectChildPassesOnPrivateDesktop (kPathEscapeVariable, "DesktopPathEscape.Run");
}

// ---------------------------------------------------------------------------
// Back in the window, what it shows of the workspace is listed again.

constexpr const char* kReturnVariable = "VELKA_DESKTOP_RETURN_CHILD_RUN";

class DesktopReturn : public DesktopWindowTest
{
public:
    void TestBody() override
    {
        auto* w = window.get();
        w->tabs.setSelectedIndex (DrumWindow::libraryTab, juce::sendNotificationSync);
        w->documents->kits.showApplied (1); // Beta is the kit in use
        kit::pump (100);

        // Another application's window, where the user adds files.
        juce::Component elsewhere;
        const juce::Point<int> clear { 1500, 100 }; // beside the window, not over it
        elsewhere.setBounds (juce::Rectangle<int> (300, 200).withPosition (clear));
        kit::ScopedDesktopPeer elsewherePeer (elsewhere);
        // A window manager may map a new window where it likes (over ours, a
        // click there then lands on ours): once it is mapped, moved again
        // until the X server has it beside ours.
        const auto handle = static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (elsewhere.getPeer()->getNativeHandle()));
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        ASSERT_TRUE (kit::pumpUntil ([&] { return kit::isViewable (display, "0x" + juce::String::toHexString (static_cast<juce::int64> (handle))); }))
            << "the other window is not on screen";
        const auto besideTheWindow = [&] {
            const auto at = desk.screenPosition (handle);
            return at.has_value() && at->x >= w->getScreenBounds().getRight();
        };
        ASSERT_TRUE (kit::askUntil ([&] { elsewhere.setTopLeftPosition (clear); }, besideTheWindow))
            << "the other window is not beside the window";

        struct Case
        {
            const char* name;
            std::function<void()> whileAway;     // in the other window
            std::function<void()> backInWindow; // with the pointer
        };
        const Case cases[] = {
            { "a click on a control", [] {}, [&] { click (screenCentre (w->library.searchField())); } },
            { "a click on the window with a sound selected before",
              [&] { w->library.soundList().grabKeyboardFocus(); }, [&] { click (screenCentre (w->header).withX (w->header.getScreenX() + 40)); } },
        };
        // Clicked again while it waits: the window manager hands the focus
        // over a while after the click, and a click that comes while the
        // window still settles the focus it had gives it none.
        const auto clickUntilFocused = [] (const std::function<void()>& clickIt, juce::Component& top) {
            const auto focused = [&top] { return top.getPeer() != nullptr && top.getPeer()->isFocused(); };
            const auto end = juce::Time::getMillisecondCounterHiRes() + kit::kWaitCeilingMs;
            while (! focused() && juce::Time::getMillisecondCounterHiRes() < end)
            {
                clickIt();
                kit::pumpUntil (focused, 2000);
            }
            return focused();
        };
        int round = 0;
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            ++round;
            // The window manager may have given the other window, new on the
            // desktop, the focus: asked for again.
            ASSERT_TRUE (peer->focusWindow()) << "the window did not get the focus";
            c.whileAway();
            kit::pump (50);
            ASSERT_TRUE (clickUntilFocused ([&] { click (screenCentre (elsewhere)); }, elsewhere)) << "the other window has the focus";

            const juce::String sound = "Added " + juce::String (round);
            zib::test::window::writeWav (pack.getChildFile (sound + ".wav"), { 0.25f }, 2400);
            ASSERT_TRUE (zib::velka::saved_files::writeText (pack.getChildFile ("Added Kit " + juce::String (round) + ".zkit"), "{}"));
            ASSERT_TRUE (zib::velka::saved_files::writeText (pack.getChildFile ("Added Rings " + juce::String (round) + ".zrings"), "{}"));

            ASSERT_TRUE (clickUntilFocused (c.backInWindow, *w)) << "the window did not get the focus back";
            EXPECT_TRUE (kit::pumpUntil ([&] {
                for (const auto& e : w->library.entries())
                    if (e.displayName == sound)
                        return true;
                return false;
            })) << "the library lists the sound added";
            const auto& kitFiles = w->documents->kits.kitFiles();
            EXPECT_TRUE (kitFiles.contains (pack.getChildFile ("Added Kit " + juce::String (round) + ".zkit"))) << "the kit chooser lists the kit";
            EXPECT_EQ (w->kitCombo.getText(), "Beta") << "and still shows the kit in use";
            EXPECT_EQ (w->documents->kits.currentKitId(), kitFiles.indexOf (pack.getChildFile ("Beta.zkit")) + 1);
            EXPECT_TRUE (w->documents->rings.presetFiles().contains (pack.getChildFile ("Added Rings " + juce::String (round) + ".zrings")))
                << "the ring-preset chooser lists the preset";
            EXPECT_EQ (w->ringsCombo.getText(), "Doubles") << "and still shows the rings in use";
        }
        kit::renderToTestOutput (w->library, "window/library_after_coming_back");
    }
};

const bool kReturnRegistered = zib::test::registerChildFixture<DesktopReturn> (kReturnVariable, "DesktopReturn", "Run", __FILE__, __LINE__);

TEST (DesktopReturn, BackInTheWindowTheWorkspaceIsListedAgain)
{
    zib::test::expectChildPassesOnPrivateDesktop (kReturnVariable, "DesktopReturn.Run");
}
} // namespace
