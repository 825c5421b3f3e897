// Every place the window proposes for a file can be written: on an account
// that has no Music or Documents folder yet (a fresh install), and with a
// workspace folder that has gone, accepting what the chooser proposes
// writes the file there, the missing folder made, and no failure is shown.
// The choosers are the window's own, answered with the keys a user presses.

#include "OpenDialogs.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace kit = velka::test;
using zib::velka::LoopExportFlow;

const juce::KeyPress kReturn { juce::KeyPress::returnKey };

// A new account's home: neither a Music nor a Documents folder.
class SavePlacesTest : public kit::DialogWindowTest
{
protected:
    void SetUp() override
    {
        openOnDesktop ({ "01 Kick" });
        peer->grabFocus();
        kit::closeDialogs(); // the start-up notices, if any
    }
};

TEST_F (SavePlacesTest, WhatTheChooserProposesIsWrittenWhereItSaysAlsoIntoAFolderNotThereYet)
{
    auto* w = window.get();
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (music.isAChildOf (home.folder()) && documents.isAChildOf (home.folder())) << "a home of the test's own";
    auto studio = [w]() -> zib::ui::ZibThemeStudio& {
        if (w->themeStudio == nullptr)
            w->openThemeStudio();
        return *w->themeStudio;
    };
    const auto loopName = LoopExportFlow::defaultFileName (w->exportFlow.exportTempo (*w->model));

    struct Case
    {
        const char* name;
        std::function<void()> before; // the folder that is not there
        std::function<void()> open;
        std::function<juce::Component&()> keysGoTo;
        const char* typedName; // empty: the name proposed
        std::vector<juce::File> written;
        std::function<bool()> done = [] { return true; };
    };
    const Case cases[] = {
        { "loop export into a Music folder the account lacks", [music] { ASSERT_FALSE (music.exists()); },
          [w] {
              w->exportButton.onClick();
              kit::typeKey (*w, kReturn); // the card's options as they are
          },
          [w]() -> juce::Component& { return *w; }, "",
          { music.getChildFile (loopName), music.getChildFile (loopName).withFileExtension ("mid") },
          [w] { return ! w->exportFlow.isExporting(); } },
        { "theme export into a Documents folder the account lacks", [documents] { ASSERT_FALSE (documents.exists()); },
          [studio] { studio().exportButton.onClick(); }, [studio]() -> juce::Component& { return studio(); }, "",
          { documents.getChildFile ("zib-theme.json") } },
        { "kit saved into a workspace folder that has gone", [this] { ASSERT_TRUE (pack.deleteRecursively()); },
          [w] { w->kitSaveButton.onClick(); }, [w]() -> juce::Component& { return *w; }, "Groove",
          { pack.getChildFile ("Groove.zkit") } },
        { "project saved into a workspace folder that has gone", [this] { ASSERT_TRUE (pack.deleteRecursively()); },
          [w] { w->documents->saveProject(); }, [w]() -> juce::Component& { return *w; }, "Song",
          { pack.getChildFile ("Song.zdrums") } },
        { "ring preset saved into a workspace folder that has gone", [this] { ASSERT_TRUE (pack.deleteRecursively()); },
          [w] { w->ringsSaveButton.onClick(); }, [w]() -> juce::Component& { return *w; }, "Pulse",
          { pack.getChildFile ("Pulse.zrings") } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.before();
        c.open();
        ASSERT_TRUE (kit::pumpUntil ([] { return kit::shownChooser() != nullptr; })) << "the chooser is up";
        // Its name box has the keys a moment after it shows, before a user types.
        ASSERT_TRUE (kit::pumpUntil ([] {
            auto* chooser = kit::shownChooser();
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return chooser != nullptr && dynamic_cast<juce::TextEditor*> (focused) != nullptr && chooser->isParentOf (focused);
        })) << "the chooser's name box has the keys";
        kit::pumpPosted(); // and what opening it posted has run
        if (juce::String (c.typedName).isNotEmpty())
            kit::typeText (c.keysGoTo(), c.typedName);
        kit::renderToTestOutput (*kit::shownChooser(), "window/save_place_" + juce::String (c.name).replaceCharacter (' ', '_'));
        kit::typeKey (c.keysGoTo(), kReturn); // Save
        EXPECT_TRUE (kit::pumpUntil ([] { return kit::shownChooser() == nullptr; })) << "Return saves";
        EXPECT_TRUE (kit::pumpUntil (c.done)) << "written";
        kit::pump (50);
        for (const auto& file : c.written)
            EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (kit::shownAlert(), nullptr) << "no failure shown";
        kit::closeDialogs();
    }
}
} // namespace
