// Every file chooser of the window and of the theme studio, driven with real
// keys on the X display: whatever was typed into it first (a letter,
// Delete, a digit, "]"), Escape closes it and nothing is saved; the pads,
// the page and the rhythm stay as they were; and the focus is back where it
// was, so Up, Up afterwards changes no control.

#include "OpenDialogs.h"

#include "support/RealKeys.h"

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

class ChooserEscapeTest : public kit::DialogWindowTest
{
protected:
    void SetUp() override
    {
        for (auto folder : { juce::File::userMusicDirectory, juce::File::userDocumentsDirectory })
            ASSERT_TRUE (juce::File::getSpecialLocation (folder).createDirectory());
        openOnDesktop ({ "01 Kick", "02 Snare", "03 Hat" });
        windowTakesKeys();
        writeKits ({ "Alpha.zkit" });
        kit::closeDialogs(); // the start-up notices, if any
        audioBlock();
        settleUndo();
    }

    // The window has the desktop's focus (it wants none of its own: no control has it).
    void windowTakesKeys()
    {
        peer->grabFocus (100);
        ASSERT_TRUE (peer->focusWindow()) << "the window did not get the focus";
    }

    WindowState state()
    {
        audioBlock();
        return { window->documents->snapshotText(), bridge.padTriggers, window->tabs.selectedIndex() };
    }

    std::set<juce::String> savedFiles() const { return kit::filesBelow (scratch.folder()); }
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
        ASSERT_TRUE (kit::pumpUntil ([w] {
            return w->themeStudioWindow->getPeer() != nullptr && w->themeStudioWindow->getPeer()->isFocused();
        })) << "the studio's window did not get the focus";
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
            ASSERT_TRUE (kit::pumpUntil ([] { return kit::shownChooser() != nullptr; })) << "the chooser opens";
            juce::Component::SafePointer<juce::Component> box (kit::shownChooser());
            // Up, with the focus inside it, as a user sees it before typing.
            EXPECT_TRUE (kit::pumpUntil ([&] { return box != nullptr && box->hasKeyboardFocus (true); })) << "the chooser has the keys";
            kit::pump (50);
            kit::pumpPosted(); // and what opening it posted has run

            if (key.isNotEmpty())
            {
                ASSERT_TRUE (kit::pressRealKey (key));
            }
            ASSERT_TRUE (kit::pressRealKey ("Escape"));
            EXPECT_TRUE (kit::pumpUntil ([&] { return box == nullptr || ! box->isShowing(); })) << "Escape closes it";
            kit::closeDialogs();
            kit::pumpUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() == focusBefore; });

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
