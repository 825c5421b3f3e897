#pragma once

// What the theme studio's tests share: a fixture that gives every test its
// own HOME (the theme library writes ~/.config/ZIB_Velka/themes.json), the
// embedded themes, and the registry and design constants put back at the
// end; and helpers that find tree items and answer the studio's dialogs the
// way a user does (a click on a dialog button, then the message loop).

#include "support/WidgetTestKit.h"
#include "ui/studio/ZibThemeStudio.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"
#include "ui/theme/ZibThemeJson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace velka::studio_test
{
using zib::ui::PaletteVariant;
using zib::ui::ThemeRegistry;
using zib::ui::ZibThemeStudio;

inline juce::TreeViewItem* findItem (juce::TreeViewItem* item, const juce::String& uniqueName)
{
    if (item == nullptr)
        return nullptr;
    if (item->getUniqueName() == uniqueName)
        return item;
    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* found = findItem (item->getSubItem (i), uniqueName))
            return found;
    return nullptr;
}

inline juce::TreeViewItem* findItem (ZibThemeStudio& studio, const juce::String& uniqueName)
{
    return findItem (studio.tree.getRootItem(), uniqueName);
}

// The unique names of the top-level groups, in tree order.
inline std::vector<juce::String> groupNames (ZibThemeStudio& studio)
{
    std::vector<juce::String> names;
    if (auto* root = studio.tree.getRootItem())
        for (int i = 0; i < root->getNumSubItems(); ++i)
            names.push_back (root->getSubItem (i)->getUniqueName());
    return names;
}

// The token ids the tree shows, in tree order.
inline std::vector<std::string> shownTokens (ZibThemeStudio& studio)
{
    std::vector<std::string> ids;
    if (auto* root = studio.tree.getRootItem())
        for (int g = 0; g < root->getNumSubItems(); ++g)
            for (int i = 0; i < root->getSubItem (g)->getNumSubItems(); ++i)
            {
                const auto name = root->getSubItem (g)->getSubItem (i)->getUniqueName();
                if (name.startsWith ("token:"))
                    ids.push_back (name.fromFirstOccurrenceOf ("token:", false, false).toStdString());
            }
    return ids;
}

inline int tokenIndexOf (std::string_view id) { return zib::ui::tokenIndex (id); }

inline std::vector<juce::TextButton*> dialogButtons (juce::AlertWindow& dialog)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
    return buttons;
}

inline std::vector<juce::String> dialogButtonTexts (juce::AlertWindow& dialog)
{
    std::vector<juce::String> texts;
    for (auto* button : dialogButtons (dialog))
        texts.push_back (button->getButtonText());
    return texts;
}

// Clicks the dialog's button with this text and runs the message loop until
// the dialog is gone. False when the studio has no dialog or no such button.
inline bool answer (ZibThemeStudio& studio, const juce::String& buttonText)
{
    juce::Component::SafePointer<juce::AlertWindow> dialog (studio.openDialog());
    if (dialog == nullptr)
        return false;
    for (auto* button : dialogButtons (*dialog))
        if (button->getButtonText() == buttonText)
        {
            button->triggerClick();
            return velka::test::pumpUntil ([&] { return dialog == nullptr; });
        }
    return false;
}

// Types into the search box as the user does; the studio hears of it through
// the editor's asynchronous change message.
inline void search (ZibThemeStudio& studio, const juce::String& text)
{
    studio.searchBox.setText (text, true);
    velka::test::pump (30);
    velka::test::pumpPosted();
}

// The tree lays out its rows on an asynchronous update: let it run first.
inline void renderStudio (juce::Component& component, const juce::String& name)
{
    velka::test::pump (40);
    velka::test::pumpPosted();
    velka::test::renderToTestOutput (component, name);
}

inline juce::Point<float> centreOf (const juce::Component& child, const juce::Component& root)
{
    return root.getLocalArea (&child, child.getLocalBounds()).toFloat().getCentre();
}

class StudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("velka-studio-" + juce::Uuid().toString());
        ASSERT_TRUE (home.createDirectory());
        if (const char* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        zib::velka::installVelkaThemeSeams();
        testTheme = std::make_unique<velka::test::ScopedTestTheme>();
        if (useLibraryTheme)
            ZibDesign::setActiveTheme ("natural", nullptr);
    }

    void TearDown() override
    {
        peer.reset();
        studio.reset();
        velka::test::pump (20); // lets closed dialogs finish their callbacks
        testTheme.reset();
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        ZibThemeJson::setUserThemesFile ({});
        ZibDesign::reloadThemesFromDisk();
        home.deleteRecursively();
    }

    // The studio in a real window, as the main window shows it: dialogs
    // take the keyboard focus from it.
    ZibThemeStudio& makeStudio (int width = 960, int height = 720)
    {
        peer.reset();
        studio = std::make_unique<ZibThemeStudio>();
        studio->setBounds (0, 0, width, height);
        peer = std::make_unique<velka::test::ScopedDesktopPeer> (*studio);
        return *studio;
    }

    juce::File userThemesFile() const { return home.getChildFile (".config/ZIB_Velka/themes.json"); }

    // Selects a token as a click on its tree row does.
    void selectToken (const std::string& id)
    {
        auto* item = findItem (*studio, "token:" + juce::String (id));
        ASSERT_NE (item, nullptr) << id;
        item->setSelected (true, true);
    }

    void selectSlot (int slot)
    {
        auto* item = findItem (*studio, "palette:" + juce::String (slot));
        ASSERT_NE (item, nullptr) << slot;
        item->setSelected (true, true);
    }

    // Tests that look at pixels keep the kit's separated test theme.
    bool useLibraryTheme = true;
    juce::File home;
    juce::String previousHome;
    std::unique_ptr<velka::test::ScopedTestTheme> testTheme;
    std::unique_ptr<ZibThemeStudio> studio;
    std::unique_ptr<velka::test::ScopedDesktopPeer> peer;
};
} // namespace velka::studio_test
