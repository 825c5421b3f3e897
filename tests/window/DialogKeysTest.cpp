// Keys typed while a dialog of the window is up stay with the dialog: sent
// the way the desktop sends them (to the window that has them), none of
// them reaches the window's shortcuts or the pads, Escape cancels, and a
// name typed straight away is the name the file or the theme gets.

#include "PackWindowFixture.h"

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/DialogBackdrop.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;
namespace kit = velka::test;

// What a leaked key would change: the pads and their samples, the kit shown
// in the kit chooser, the model and everything else a project holds, the
// pads played, the active theme and the page shown.
struct WindowState
{
    std::string project;
    int kitShown = 0;
    int padsPlayed = 0;
    std::string theme;
    int tab = 0;

    bool operator== (const WindowState&) const = default;
};

std::ostream& operator<< (std::ostream& os, const WindowState& s)
{
    return os << "kit " << s.kitShown << ", pads played " << s.padsPlayed << ", theme " << s.theme << ", tab " << s.tab
              << ", project " << s.project.substr (0, 400);
}

const juce::KeyPress kEscape { juce::KeyPress::escapeKey };
const juce::KeyPress kReturn { juce::KeyPress::returnKey };

juce::KeyPress typed (juce::juce_wchar c)
{
    return { static_cast<int> (juce::CharacterFunctions::toUpperCase (c)), {}, c };
}

// The keys of the table: each would do something in the window.
struct NamedKey
{
    const char* name;
    juce::KeyPress key;
};
const NamedKey kLeakKeys[] = {
    { "r (rescan)", typed ('r') },
    { "R (rescan)", juce::KeyPress ('R', juce::ModifierKeys::shiftModifier, 'R') },
    { "Delete (clear pad)", juce::KeyPress (juce::KeyPress::deleteKey) },
    { "Backspace (clear pad)", juce::KeyPress (juce::KeyPress::backspaceKey) },
    { "Space", typed (' ') },
    { "1 (pad 1)", typed ('1') },
    { "5 (pad 5)", typed ('5') },
    { "8 (pad 8)", typed ('8') },
    { "] (next theme)", typed (']') },
    { "q", typed ('q') },
    { "Ctrl+Z (undo)", juce::KeyPress ('Z', juce::ModifierKeys::commandModifier, 'z') },
};

// A name with letters, an R, spaces and digits, typed with a slip that
// Backspace takes back.
const juce::String kTypedName = "Bright Room 12";

class DialogKeysTest : public kit::PackWindowTest
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "01 Kick", "02 Snare", "03 Hat", "07 Mid Tom" })
            files::writeWav (pack.getChildFile (juce::String (name) + ".wav"), { 0.5f }, 2400);
        // The embedded themes, which the theme studio offers.
        zib::velka::installVelkaThemeSeams();
        openWindow();
        peer = std::make_unique<kit::ScopedDesktopPeer> (*window);
        peer->grabFocus();
        ASSERT_TRUE (peer->focusWindow()) << "the window did not get the focus";

        // A kit of the workspace shown as current, and pad 1 cleared: a
        // rescan would load it again and show no kit.
        const auto kitText = zib::velka::saved_files::jsonLine (window->documents->buildKitState());
        for (const auto* kitName : { "Alpha.zkit", "Beta.zkit" })
            ASSERT_TRUE (zib::velka::saved_files::writeText (pack.getChildFile (kitName), kitText));
        window->documents->workspaceScanned();
        window->documents->kits.showApplied (0);
        window->padGrid.onPadSelected (0);
        window->clearCell (0);
        audioBlock();
        settleUndo();
    }

    void TearDown() override
    {
        closeDialogs();
        peer.reset();
        kit::PackWindowTest::TearDown();
    }

    void closeDialogs()
    {
        kit::pump (10);
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            kit::pump (10);
        }
    }

    WindowState state()
    {
        audioBlock();
        return { window->documents->snapshotText(), window->documents->kits.currentKitId(), bridge.padTriggers,
                 std::string (ZibDesign::activeThemeId()), window->tabs.selectedIndex() };
    }

    std::unique_ptr<kit::ScopedDesktopPeer> peer;
};

// One dialog of the table: how to raise it, whether it is up, which window
// has the keys while it is (its own when it is a window of its own), and
// what a name typed into it becomes.
struct DialogCase
{
    const char* name;
    std::function<void()> open;
    std::function<bool()> isUp;
    std::function<juce::Component*()> keysGoTo;
    // Empty: the dialog takes no name. Else the file or theme that the typed name names.
    std::function<bool (const juce::String& typedName)> named;
    bool savesKit = false;   // a saved kit refills the kit chooser, showing none
    bool makesTheme = false; // a theme made from the typed name becomes the active one
    bool overStudio = false; // raised by the theme studio, not the window
};

juce::String renderName (const char* caseName, const char* state)
{
    auto slug = juce::String (caseName).toLowerCase().retainCharacters ("abcdefghijklmnopqrstuvwxyz -").replaceCharacters (" -", "__");
    return "window/dialog_keys_" + slug + "_" + state;
}

// The dialog that is up: the modal component, or the card on a modal backdrop.
juce::Component* shownDialog()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (auto* backdrop = dynamic_cast<zib::ui::DialogBackdrop*> (modal); backdrop != nullptr && backdrop->getNumChildComponents() > 0)
        return backdrop->getChildComponent (0);
    return modal;
}

// Whether the dialog that is up has the keys where a user types into it: in
// a text field of its own when it has one (the dialog gives the keys to it
// a moment after it shows), else anywhere in it.
bool dialogHasTheKeys()
{
    auto* dialog = shownDialog();
    if (dialog == nullptr)
        return false;
    if (kit::findChild<juce::TextEditor> (*dialog) == nullptr)
        return dialog->hasKeyboardFocus (true);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return dynamic_cast<juce::TextEditor*> (focused) != nullptr && dialog->isParentOf (focused);
}

juce::FileChooserDialogBox* shownChooser()
{
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

juce::AlertWindow* shownAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

TEST_F (DialogKeysTest, KeysTypedIntoEveryDialogStayThereAndTheTypedNameIsTheFilesName)
{
    auto* w = window.get();
    // Where the export chooser starts.
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    ASSERT_TRUE (music.createDirectory());
    auto inWindow = [w]() -> juce::Component* { return w; };
    auto chooserUp = [] { return shownChooser() != nullptr; };
    auto savedAs = [this] (const char* extension) {
        return [this, extension] (const juce::String& typedName) {
            return pack.getChildFile (typedName + "." + extension).existsAsFile();
        };
    };
    // The theme studio, opened once in its window; its dialogs are windows of their own.
    auto studio = [w]() -> zib::ui::ZibThemeStudio& {
        if (w->themeStudio == nullptr)
            w->openThemeStudio();
        return *w->themeStudio;
    };
    auto studioDialog = [studio]() -> juce::Component* { return studio().openDialog(); };
    auto studioDialogUp = [studio] { return studio().openDialog() != nullptr && studio().openDialog()->isShowing(); };
    const auto documentsFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documentsFolder.createDirectory());
    auto exportCardUp = [w] { return w->exportFlow.isCardShown(); };
    auto kitCardUp = [w] { return w->documents->kits.backdrop() != nullptr && w->documents->kits.backdrop()->isVisible(); };

    const DialogCase cases[] = {
        { "Save Project", [w] { w->documents->saveProject(); }, chooserUp, inWindow, savedAs ("zdrums") },
        { "Save Rhythm Only", [w] { w->documents->saveRhythm(); }, chooserUp, inWindow, savedAs ("zrythm") },
        { "Kit Save", [w] { w->kitSaveButton.onClick(); }, chooserUp, inWindow, savedAs ("zkit"), true },
        { "Rings Save", [w] { w->ringsSaveButton.onClick(); }, chooserUp, inWindow, savedAs ("zrings") },
        { "Export chooser", [w] { w->exportButton.onClick(); kit::typeKey (*w, kReturn); }, chooserUp, inWindow,
          [music] (const juce::String& typedName) { return music.getChildFile (typedName + ".wav").existsAsFile(); } },
        { "Load Project", [w] { w->documents->loadProject(); }, chooserUp, inWindow, {} },
        { "Load Rhythm", [w] { w->documents->loadRhythm(); }, chooserUp, inWindow, {} },
        { "Kit Load", [w] { w->kitLoadButton.onClick(); }, chooserUp, inWindow, {} },
        { "Rings Load", [w] { w->ringsLoadButton.onClick(); }, chooserUp, inWindow, {} },
        { "Workspace folder", [w] { w->changeWorkspaceButton.onClick(); }, chooserUp, inWindow, {} },
        { "Library folder", [w] { w->chooseLibraryFolder(); }, chooserUp, inWindow, {} },
        { "Export card", [w] { w->exportButton.onClick(); }, exportCardUp, inWindow, {} },
        { "Kit-load card", [w] { w->kitCombo.setSelectedItemIndex (1, juce::sendNotificationSync); }, kitCardUp, inWindow, {} },
        { "Alert", [w] { w->documents->dialogs().showWriteFailed (juce::File ("/nowhere/song.zdrums")); },
          [] { return shownAlert() != nullptr; }, [] () -> juce::Component* { return shownAlert(); }, {} },

        // The theme studio's, in its own window: they have the keys while up.
        { "Save Changes First?", [studio] { studio().confirmDiscardChanges ({}); }, studioDialogUp, studioDialog, {}, false, false, true },
        { "Theme export chooser", [studio] { studio().exportButton.onClick(); }, chooserUp, [studio] () -> juce::Component* { return &studio(); },
          [documentsFolder] (const juce::String& typedName) { return documentsFolder.getChildFile (typedName + ".json").existsAsFile(); },
          false, false, true },
        { "New Theme", [studio] { studio().newButton.onClick(); }, studioDialogUp, studioDialog,
          [] (const juce::String& typedName) { return zib::ui::ThemeRegistry::instance().theme().name == typedName.toStdString(); },
          false, true, true },
        { "Save As New Theme", [studio] { studio().showSaveAsNewDialog ({}); }, studioDialogUp, studioDialog,
          [studio] (const juce::String& typedName) {
              for (const auto& entry : studio().library().entries())
                  if (entry.name == typedName.toStdString() && entry.userDefined)
                      return true;
              return false;
          },
          false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = state();

        // Raised, with the keys, as the user sees it before typing.
        auto raise = [&] {
            if (! c.isUp())
            {
                c.open();
                if (! kit::pumpUntil (c.isUp))
                    return ::testing::AssertionFailure() << "not raised";
            }
            if (! kit::pumpUntil (dialogHasTheKeys))
                return ::testing::AssertionFailure() << "raised without the keys";
            kit::pumpPosted(); // and what raising it posted has run
            return ::testing::AssertionSuccess();
        };

        // Every key of the table, one at a time; a key the dialog uses itself
        // (Space on a focused button) may close it: it is raised again.
        for (const auto& k : kLeakKeys)
        {
            SCOPED_TRACE (k.name);
            ASSERT_TRUE (raise());
            kit::typeKey (*c.keysGoTo(), k.key);
            // A dialog of its own: the window may still have the keys.
            if (c.isUp() && c.keysGoTo() != w)
                kit::typeKey (*w, k.key);
            kit::pump (5);
            EXPECT_EQ (state(), before);
        }

        // Centred over the window that raised it.
        ASSERT_TRUE (raise());
        kit::renderToTestOutput (*shownDialog(), renderName (c.name, "after_keys"));
        juce::Component& raisedBy = c.overStudio ? static_cast<juce::Component&> (studio()) : *w;
        ASSERT_NE (shownDialog(), nullptr);
        EXPECT_LE (shownDialog()->getScreenBounds().getCentre().getDistanceFrom (raisedBy.getScreenBounds().getCentre()), 2)
            << shownDialog()->getScreenBounds().toString() << " over " << raisedBy.getScreenBounds().toString();

        // Escape is Cancel.
        kit::typeKey (*c.keysGoTo(), kEscape);
        EXPECT_TRUE (kit::pumpUntil ([&] { return ! c.isUp(); })) << "Escape closes it";
        closeDialogs();
        EXPECT_EQ (state(), before);

        if (! c.named)
            continue;

        // A name typed straight in: the file gets it, the window stays as it was.
        ASSERT_TRUE (raise());
        kit::typeText (*c.keysGoTo(), kTypedName + "x");
        kit::typeKey (*c.keysGoTo(), juce::KeyPress (juce::KeyPress::backspaceKey));
        kit::typeKey (*c.keysGoTo(), juce::KeyPress (juce::KeyPress::deleteKey));
        kit::renderToTestOutput (*shownDialog(), renderName (c.name, "name_typed"));
        kit::typeKey (*c.keysGoTo(), kReturn);
        EXPECT_TRUE (kit::pumpUntil ([&] { return ! c.isUp(); })) << "Return saves";
        EXPECT_TRUE (kit::pumpUntil ([&] { return c.named (kTypedName); })) << "saved as " << kTypedName;
        kit::pump (50);
        auto after = state();
        if (c.savesKit)
            after.kitShown = before.kitShown;
        if (c.makesTheme)
            after.theme = before.theme;
        EXPECT_EQ (after, before);
        closeDialogs();
    }
}
} // namespace
