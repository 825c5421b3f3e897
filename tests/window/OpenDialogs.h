#pragma once

// The window's dialogs as a test meets them: the chooser or alert that is up
// (JUCE's own dialog box: no desktop chooser is installed on the test
// machines), closing whatever a test left open, the files a dialog may have
// written, and a window on the desktop to raise them over. Message thread only.

#include "PackWindowFixture.h"

#include "support/WidgetTestKit.h"
#include "ui/theme/ThemeStartup.h"
#include "window/SavedFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <set>

namespace velka::test
{
inline juce::FileChooserDialogBox* shownChooser()
{
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

inline juce::AlertWindow* shownAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// Every open menu and modal component closed, unanswered.
inline void closeDialogs()
{
    pump (10);
    juce::PopupMenu::dismissAllActiveMenus();
    for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
    {
        juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        pump (20);
    }
}

// Every file below the folder, the application-data folder left out (the
// preferences may be written while a dialog is up).
inline std::set<juce::String> filesBelow (const juce::File& folder)
{
    std::set<juce::String> files;
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        if (! entry.getFile().isAChildOf (appData))
            files.insert (entry.getFile().getFullPathName());
    return files;
}

// The window on the desktop over a workspace of the sounds named, the
// embedded themes installed (the theme studio offers them). Whatever dialog
// a test leaves open is closed, and the studio hidden, at its end.
class DialogWindowTest : public PackWindowTest
{
protected:
    void openOnDesktop (std::initializer_list<const char*> sounds)
    {
        for (const auto* name : sounds)
            zib::test::window::writeWav (pack.getChildFile (juce::String (name) + ".wav"), { 0.5f }, 2400);
        zib::velka::installVelkaThemeSeams();
        openWindow();
        peer = std::make_unique<ScopedDesktopPeer> (*window);
    }

    // Kits of the window's own state in the workspace, listed by the kit chooser.
    void writeKits (std::initializer_list<const char*> fileNames)
    {
        const auto kitText = zib::velka::saved_files::jsonLine (window->documents->buildKitState());
        for (const auto* fileName : fileNames)
            ASSERT_TRUE (zib::velka::saved_files::writeText (pack.getChildFile (fileName), kitText));
        window->documents->workspaceScanned();
    }

    void TearDown() override
    {
        closeDialogs();
        if (window != nullptr && window->themeStudioWindow != nullptr)
            window->themeStudioWindow->setVisible (false);
        peer.reset();
        PackWindowTest::TearDown();
    }

    std::unique_ptr<ScopedDesktopPeer> peer;
};
} // namespace velka::test
