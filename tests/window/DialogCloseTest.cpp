// What the window shows once a dialog, alert, notice or menu in a window of
// its own has closed, with no further event (no pointer move, no key): what
// the window itself asks to repaint covers everything the dialog covered, so
// the screen keeps no picture of it. The desktop's own request (an expose
// event) may wait in the display connection's queue until the pointer moves,
// so it is left out here. Also: where the focus goes after a click on a
// control that takes no keys, and after a dialog closes.

#include "PackWindowFixture.h"

#include "support/RealKeys.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ThemeStartup.h"
#include "widgets/RepaintProbe.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace kit = velka::test;

// The screen over the window while the dialog is up: the window's picture
// with the dialog's drawn where it stands.
juce::Image screenWithDialog (juce::Component& window, juce::Component& dialog, float scale)
{
    auto image = kit::render (window, scale);
    const auto dialogImage = kit::render (dialog, scale);
    const auto at = window.getLocalPoint (nullptr, dialog.getScreenPosition()).toFloat() * scale;
    juce::Graphics g (image);
    g.drawImageAt (dialogImage, juce::roundToInt (at.x), juce::roundToInt (at.y));
    return image;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    const auto file = kit::testOutputDir().getChildFile (name);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Component* shownDesktopDialog (juce::Component& window)
{
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* c = juce::Desktop::getInstance().getComponent (i);
            c != nullptr && c != &window && c->isVisible() && c->getScreenBounds().intersects (window.getScreenBounds())
            && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
            return c;
    return nullptr;
}

class DialogCloseTest : public kit::PackWindowTest
{
protected:
    void SetUp() override
    {
        zib::test::window::writeWav (pack.getChildFile ("01 Kick.wav"), { 0.5f }, 2400);
        zib::velka::installVelkaThemeSeams();
        openWindow();
        peer = std::make_unique<kit::ScopedDesktopPeer> (*window);
        window->setTopLeftPosition (200, 60);
        peer->grabFocus (200);
        ASSERT_TRUE (peer->focusWindow()) << "the window did not get the focus";
        closeDialogs();
    }

    void TearDown() override
    {
        closeDialogs();
        peer.reset();
        kit::PackWindowTest::TearDown();
    }

    static void closeDialogs()
    {
        kit::pump (20);
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            kit::pump (20);
        }
    }

    std::unique_ptr<kit::ScopedDesktopPeer> peer;
};

struct DesktopDialog
{
    const char* name;
    std::function<void()> open;
};

TEST_F (DialogCloseTest, AClosedDialogLeavesNoPictureOnTheIdleWindow)
{
    auto* w = window.get();
    std::unique_ptr<juce::FileChooser> plainChooser;
    const DesktopDialog dialogs[] = {
        { "alert", [w] { zib::ui::dialogs::showMessage (w, juce::MessageBoxIconType::InfoIcon, "Random Fill", "No sounds."); } },
        { "notice",
          [w] {
              zib::ui::dialogs::showNotice (
                  zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, "No Audio Device", "silent"), w, {});
          } },
        // JUCE's own chooser in a window of its own, as the Standalone's
        // Options menu opens it ("Save current state...").
        { "plain chooser",
          [&plainChooser] {
              plainChooser = std::make_unique<juce::FileChooser> ("Save current state", juce::File(), "*", false);
              plainChooser->launchAsync (juce::FileBrowserComponent::saveMode, [] (const juce::FileChooser&) {});
          } },
        { "menu",
          [w] {
              juce::PopupMenu menu;
              menu.addItem (1, "Save Project (everything)");
              menu.addItem (2, "Save Rhythm Only");
              menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
                  w->getScreenBounds().withSizeKeepingCentre (10, 10)));
          } },
    };

    for (const auto& d : dialogs)
    {
        SCOPED_TRACE (d.name);
        d.open();
        ASSERT_TRUE (kit::pumpUntil ([w] { return shownDesktopDialog (*w) != nullptr; })) << "the dialog did not show";
        kit::pump (200); // placed and painted
        auto* dialog = shownDesktopDialog (*w);
        ASSERT_NE (dialog, nullptr);
        const auto covered = w->getLocalArea (nullptr, dialog->getScreenBounds()).getIntersection (w->getLocalBounds());
        ASSERT_FALSE (covered.isEmpty());
        const auto shown1x = screenWithDialog (*w, *dialog, 1.0f);
        const auto shown2x = screenWithDialog (*w, *dialog, 2.0f);

        juce::RectangleList<int> asked;
        {
            kit::RepaintProbe probe (*w);
            juce::Component::SafePointer<juce::Component> gone (dialog);
            juce::PopupMenu::dismissAllActiveMenus();
            if (gone != nullptr && gone->isCurrentlyModal())
                gone->exitModalState (0);
            ASSERT_TRUE (kit::pumpUntil ([&] { return gone == nullptr || ! gone->isVisible(); })) << "the dialog did not close";
            kit::pump (100); // a few frames, no pointer move
            kit::pumpPosted(); // and what they posted
            asked = probe.region();
        }
        plainChooser.reset();

        for (const auto& [shown, scale] : { std::pair { shown1x, 1.0f }, std::pair { shown2x, 2.0f } })
        {
            const auto after = kit::repaintOnly (shown, *w, asked, scale);
            const auto fresh = kit::render (*w, scale);
            EXPECT_EQ (kit::differingPixels (after, fresh, 8), 0)
                << "at " << scale << "x the dialog's picture stays; repainted " << asked.getBounds().toString() << " of "
                << covered.toString();
            writePng (after, "window/dialog_closed_" + juce::String (d.name).replaceCharacter (' ', '_') + "@"
                                 + juce::String (juce::roundToInt (scale)) + "x.png");
        }
        closeDialogs();
    }
}

// A click on a control that takes no keys, and a dialog that closes, leave
// the focus with no control the arrow keys turn (JUCE handed it to the
// window's first knob, the Swing knob); a control the user gave the focus
// gets it back after a dialog.
TEST_F (DialogCloseTest, TheFocusGoesToNoKnobAndBackToTheControlThatHadIt)
{
    auto* w = window.get();
    const auto swing = model().swing;
    auto upUpChangesNothing = [&] {
        EXPECT_TRUE (kit::pressRealKeys ({ "Up", "Up" }));
        EXPECT_EQ (model().swing, swing);
    };
    // With no control focused the window's own shortcuts still hear keys:
    // "]" steps to the next theme and "[" back.
    auto shortcutsStillWork = [] {
        const std::string before (ZibDesign::activeThemeId());
        EXPECT_TRUE (kit::pressRealKey ("bracketright"));
        EXPECT_TRUE (kit::pumpUntil ([&] { return std::string (ZibDesign::activeThemeId()) != before; }))
            << "the window's shortcuts are deaf";
        EXPECT_TRUE (kit::pressRealKey ("bracketleft"));
        EXPECT_TRUE (kit::pumpUntil ([&] { return std::string (ZibDesign::activeThemeId()) == before; })) << "\"[\" steps back";
    };

    // A button that takes no keys.
    kit::clickOnScreen (w->playButton, w->playButton.getLocalBounds().getCentre().toFloat());
    kit::clickOnScreen (w->playButton, w->playButton.getLocalBounds().getCentre().toFloat());
    kit::pump (50);
    EXPECT_FALSE (w->swingKnob.hasKeyboardFocus (false));
    upUpChangesNothing();
    shortcutsStillWork();

    // A dialog of the window's own, opened by a button, closed by Escape.
    w->kitSaveButton.onClick();
    ASSERT_TRUE (kit::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "the dialog did not open";
    EXPECT_TRUE (kit::pumpUntil ([] {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && modal->hasKeyboardFocus (true);
    })) << "the dialog did not get the keys";
    EXPECT_TRUE (kit::pressRealKey ("Escape"));
    ASSERT_TRUE (kit::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; })) << "Escape did not close it";
    kit::pump (50);
    EXPECT_FALSE (w->swingKnob.hasKeyboardFocus (false));
    upUpChangesNothing();
    shortcutsStillWork();

    // The volume knob, focused by the user, has it again after an alert.
    w->volumeKnob.grabKeyboardFocus();
    ASSERT_TRUE (w->volumeKnob.hasKeyboardFocus (false));
    zib::ui::dialogs::showMessage (w, juce::MessageBoxIconType::InfoIcon, "Random Fill", "No sounds.");
    ASSERT_TRUE (kit::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; })) << "the alert did not open";
    auto* alert = juce::Component::getCurrentlyModalComponent();
    ASSERT_TRUE (kit::pumpUntil ([alert] { return alert->getPeer() != nullptr && alert->getPeer()->isFocused(); }))
        << "the alert did not get the focus";
    EXPECT_TRUE (kit::pressRealKey ("Escape"));
    ASSERT_TRUE (kit::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; })) << "Escape did not close it";
    // The desktop gives the window its focus back (no window manager here).
    ASSERT_TRUE (peer->focusWindow()) << "the window did not get the focus back";
    EXPECT_TRUE (kit::pumpUntil ([w] { return w->volumeKnob.hasKeyboardFocus (false); })) << "the volume knob did not get the focus back";
    upUpChangesNothing(); // the swing, that is: the volume knob takes them
}

// In a host the window is a child of the editor, whose component owns the
// desktop window: a key that no focused control takes stops there. After a
// click on a button that takes no keys the window's shortcuts still hear
// the keys, and the arrows turn nothing.
TEST_F (DialogCloseTest, InsideAnEditorTheShortcutsHearKeysAfterAClickOnAButton)
{
    auto* w = window.get();
    peer.reset();
    juce::Component editor;
    editor.setSize (w->getWidth(), w->getHeight());
    editor.addAndMakeVisible (*w);
    w->setTopLeftPosition (0, 0);
    {
        kit::ScopedDesktopPeer editorPeer (editor);
        editor.setTopLeftPosition (200, 60);
        editorPeer.grabFocus (200);
        ASSERT_TRUE (editorPeer.focusWindow()) << "the editor's window did not get the focus";

        kit::clickOnScreen (w->playButton, w->playButton.getLocalBounds().getCentre().toFloat());
        kit::pump (50);
        const auto swing = model().swing;
        const std::string themeBefore (ZibDesign::activeThemeId());
        EXPECT_TRUE (kit::pressRealKeys ({ "Up", "Up", "bracketright" }));
        EXPECT_TRUE (kit::pumpUntil ([&] { return std::string (ZibDesign::activeThemeId()) != themeBefore; }))
            << "the window's shortcuts are deaf";
        EXPECT_EQ (model().swing, swing);
        EXPECT_TRUE (kit::pressRealKey ("bracketleft"));
        EXPECT_TRUE (kit::pumpUntil ([&] { return std::string (ZibDesign::activeThemeId()) == themeBefore; })) << "\"[\" steps back";
    }
    editor.removeChildComponent (w);
}

// The second click of a double click on "Show in Library" lands where
// "Random Fill" stands on the Library page it opens: it must not fill.
TEST_F (DialogCloseTest, ADoubleClickThatSwitchesPagesDoesNotReachTheNewPage)
{
    auto* w = window.get();
    zib::test::window::writeWav (pack.getChildFile ("02 Snare.wav"), { 0.25f }, 2400);
    w->padGrid.onPadSelected (0);
    ASSERT_TRUE (w->showInLibraryButton.isShowing() && w->showInLibraryButton.isEnabled());
    audioBlock();
    settleUndo();
    const auto before = w->documents->snapshotText();
    const auto at = w->showInLibraryButton.getLocalBounds().getCentre().toFloat();
    const auto onScreen = w->showInLibraryButton.localPointToGlobal (at);

    kit::clickOnScreen (w->showInLibraryButton, at);
    ASSERT_TRUE (w->libraryShown) << "the first click shows the library";
    ASSERT_TRUE (w->randomFillButton.isShowing());
    ASSERT_TRUE (w->randomFillButton.getScreenBounds().contains (onScreen.toInt())) << "Random Fill stands under the pointer";
    kit::clickOnScreen (*w, w->getLocalPoint (nullptr, onScreen)); // the double click's second
    kit::pump (50);
    audioBlock();
    EXPECT_EQ (w->documents->snapshotText(), before) << "Random Fill ran";
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // A click of its own, after the double-click time, fills.
    juce::Thread::sleep (juce::MouseEvent::getDoubleClickTimeout() + 50);
    kit::clickOnScreen (*w, w->getLocalPoint (nullptr, onScreen));
    EXPECT_TRUE (kit::pumpUntil ([&] {
        audioBlock();
        return w->documents->snapshotText() != before || juce::Component::getCurrentlyModalComponent() != nullptr;
    })) << "a later click on Random Fill works";
    kit::renderToTestOutput (*w, "window/double_click_show_in_library");
}

// The theme studio, closed and opened again, stands where it was closed. A
// window manager takes a hidden window's place for its own (openbox put it
// back at the screen's corner); here the hidden window is moved as it did.
TEST_F (DialogCloseTest, TheThemeStudioOpensAgainWhereItWasClosed)
{
    auto* w = window.get();
    w->openThemeStudio();
    auto& studio = *w->themeStudioWindow;
    ASSERT_TRUE (kit::pumpUntil ([&] { return studio.isShowing(); }));
    studio.setTopLeftPosition (300, 150);
    kit::pump (50);
    const auto placed = studio.getBounds();

    studio.closeButtonPressed();
    ASSERT_FALSE (studio.isVisible());
    studio.setTopLeftPosition (0, 0); // what the window manager left
    w->openThemeStudio();
    ASSERT_TRUE (kit::pumpUntil ([&] { return studio.isShowing(); }));
    EXPECT_EQ (studio.getBounds(), placed);
    studio.setVisible (false);
}
} // namespace
