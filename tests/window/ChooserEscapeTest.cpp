// Every file chooser of the window and of the theme studio, driven with real
// keys on the X display: whatever was typed into it first (a letter,
// Delete, a digit, "]"), Escape closes it and nothing is saved; the pads,
// the page and the rhythm stay as they were; and the focus is back where it
// was, so Up, Up afterwards changes no control.

#include "PackWindowFixture.h"

#include "support/RealKeys.h"
#include "ui/theme/ThemeStartup.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{
namespace kit = velka::test;

struct WindowState
{
    std::string project; // the rhythm (swing included), the pads and their samples
    int padsPlayed = 0;
    int tab = 0;

    bool operator== (const WindowState&) const = default;
};

std::ostream& operator<< (std::ostream& os, const WindowState& s)
{
    return os << "pads played " << s.padsPlayed << ", tab " << s.tab << ", project " << s.project.substr (0, 300);
}

juce::FileChooserDialogBox* shownChooser()
{
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* child : root.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* deeper = findButton (*child, text))
            return deeper;
    }
    return nullptr;
}

// Every file below the folder, the application-data folder left out (the
// preferences may be written while a chooser is up).
std::set<juce::String> filesBelow (const juce::File& folder)
{
    std::set<juce::String> files;
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (! entry.getFile().isAChildOf (appData))
            files.insert (entry.getFile().getFullPathName());
    return files;
}

class ChooserEscapeTest : public kit::PackWindowTest
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "01 Kick", "02 Snare", "03 Hat" })
            zib::test::window::writeWav (pack.getChildFile (juce::String (name) + ".wav"), { 0.5f }, 2400);
        zib::velka::installVelkaThemeSeams();
        for (auto folder : { juce::File::userMusicDirectory, juce::File::userDocumentsDirectory })
            ASSERT_TRUE (juce::File::getSpecialLocation (folder).createDirectory());
        openWindow();
        peer = std::make_unique<kit::ScopedDesktopPeer> (*window);
        windowTakesKeys();
        const auto kitText = zib::velka::saved_files::jsonLine (window->documents->buildKitState());
        ASSERT_TRUE (zib::velka::saved_files::writeText (pack.getChildFile ("Alpha.zkit"), kitText));
        window->documents->workspaceScanned();
        closeDialogs(); // the start-up notices, if any
        audioBlock();
        settleUndo();
    }

    void TearDown() override
    {
        closeDialogs();
        if (window != nullptr && window->themeStudioWindow != nullptr)
            window->themeStudioWindow->setVisible (false);
        peer.reset();
        kit::PackWindowTest::TearDown();
    }

    // The window has the desktop's focus (it wants none of its own: no control has it).
    void windowTakesKeys()
    {
        peer->grabFocus (100);
        ASSERT_TRUE (kit::pumpUntil ([this] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }));
    }

    static void closeDialogs()
    {
        kit::pump (10);
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            kit::pump (20);
        }
    }

    WindowState state()
    {
        audioBlock();
        return { window->documents->snapshotText(), bridge.padTriggers, window->tabs.selectedIndex() };
    }

    std::set<juce::String> savedFiles() const { return filesBelow (scratch.folder()); }

    std::unique_ptr<kit::ScopedDesktopPeer> peer;
};

struct Chooser
{
    const char* name;
    std::function<void()> open;
    // Shows the window the chooser opens over, when that is not the main window.
    std::function<void()> showOwner = [] {};
};

TEST_F (ChooserEscapeTest, EscapeAfterTypingClosesEveryChooserAndTheFocusGoesBack)
{
    auto* w = window.get();
    auto showStudio = [w] {
        w->openThemeStudio();
        ASSERT_TRUE (kit::pumpUntil ([w] { return w->themeStudioWindow->getPeer() != nullptr && w->themeStudioWindow->getPeer()->isFocused(); }));
        kit::pump (50);
    };
    auto* vst3Choose = findButton (w->updatesGroup, "Choose");
    ASSERT_NE (vst3Choose, nullptr);

    const Chooser choosers[] = {
        { "Save Project", [w] { w->documents->saveProject(); } },
        { "Load Project", [w] { w->documents->loadProject(); } },
        { "Save Rhythm Only", [w] { w->documents->saveRhythm(); } },
        { "Load Rhythm", [w] { w->documents->loadRhythm(); } },
        { "Kit Save", [w] { w->kitSaveButton.onClick(); } },
        { "Kit Load", [w] { w->kitLoadButton.onClick(); } },
        { "Rings Save", [w] { w->ringsSaveButton.onClick(); } },
        { "Rings Load", [w] { w->ringsLoadButton.onClick(); } },
        { "Loop export", [w] { w->exportButton.onClick(); kit::typeKey (*w, juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "Theme Studio Export", [w] { w->themeStudio->exportButton.onClick(); }, showStudio },
        { "Workspace Change", [w] { w->changeWorkspaceButton.onClick(); } },
        { "VST3 Choose", [vst3Choose] { vst3Choose->onClick(); } },
        { "Library Change Folder", [w] { w->chooseLibraryFolder(); } },
    };
    // What is typed before Escape: nothing, and each key the window's
    // shortcuts know (rescan, clear pad, play pad, next theme).
    const juce::StringArray typed { "", "r", "Delete", "1", "bracketright" };

    for (const auto& chooser : choosers)
    {
        for (const auto& key : typed)
        {
            SCOPED_TRACE (juce::String (chooser.name) + ", typed \"" + key + "\"");
            chooser.showOwner();
            const auto before = state();
            const auto filesBefore = savedFiles();
            auto* focusBefore = juce::Component::getCurrentlyFocusedComponent();

            chooser.open();
            ASSERT_TRUE (kit::pumpUntil ([] { return shownChooser() != nullptr; }, 3000));
            juce::Component::SafePointer<juce::Component> box (shownChooser());
            // Up, with the focus inside it, as a user sees it before typing.
            EXPECT_TRUE (kit::pumpUntil ([&] { return box != nullptr && box->hasKeyboardFocus (true); }, 3000));
            kit::pump (50);

            if (key.isNotEmpty())
            {
                ASSERT_TRUE (kit::pressRealKey (key));
            }
            ASSERT_TRUE (kit::pressRealKey ("Escape"));
            EXPECT_TRUE (kit::pumpUntil ([&] { return box == nullptr || ! box->isShowing(); }, 1000)) << "Escape closes it";
            closeDialogs();
            kit::pump (100);

            EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), focusBefore) << "the focus goes back";
            ASSERT_TRUE (kit::pressRealKeys ({ "Up", "Up" }));
            EXPECT_EQ (state(), before) << "nothing changed, Up, Up included";
            EXPECT_EQ (savedFiles(), filesBefore) << "nothing saved";
            if (w->themeStudioWindow != nullptr)
                w->themeStudioWindow->setVisible (false);
            windowTakesKeys();
        }
    }
}
} // namespace
