// The window's theme switch as a user makes it on a desktop (a window
// manager, real keys and clicks through the X server): after "]" the theme
// studio names the theme shown; a dialog left open through a switch (the
// studio's own, an alert, a chooser) takes the new colours as one opened
// afresh would; and a focused text field's text reads on its fill in every
// theme. Each runs in a child process on a private desktop.

#include "PackWindowFixture.h"

#include "support/PrivateDesktop.h"
#include "support/RealKeys.h"
#include "support/XDesk.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

namespace
{
namespace kit = velka::test;
using zib::velka::DrumWindow;

constexpr const char* kChildRunVariable = "VELKA_THEME_SWITCH_CHILD";
constexpr float kReadableText = 4.5f;

// The window of the pack fixture, on the desktop, drawn in the embedded
// themes (starting from "natural"), the studio not yet open.
class SwitchScene : public kit::PackWindowTest
{
public:
    using PackWindowTest::window;

    SwitchScene()
    {
        zib::test::window::writeWav (pack.getChildFile ("01 Kick.wav"), { 0.5f }, 2400);
        zib::velka::installVelkaThemeSeams();
        ZibDesign::setActiveTheme ("natural", &kit::lookAndFeel());
        openWindow();
        peer = std::make_unique<kit::ScopedDesktopPeer> (*window);
        closeDialogs(); // the start-up notices, if any
    }

    ~SwitchScene() override
    {
        closeDialogs();
        if (window != nullptr && window->themeStudioWindow != nullptr)
            window->themeStudioWindow->setVisible (false);
        peer.reset();
        TearDown();
        ZibDesign::setActiveTheme ("natural", &kit::lookAndFeel());
    }

    void TestBody() override {}

    static void closeDialogs()
    {
        kit::pump (10);
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            kit::pump (20);
        }
    }

    zib::ui::ZibThemeStudio& openStudio()
    {
        window->openThemeStudio();
        // The window manager gives it the focus as it maps it: only then can
        // the main window take the focus back for good.
        EXPECT_TRUE (kit::pumpUntil ([this] {
            auto* studioPeer = window->themeStudioWindow->getPeer();
            return studioPeer != nullptr && studioPeer->isFocused();
        })) << "the studio's window did not get the focus";
        kit::pump (100);
        return *window->themeStudio;
    }

    // The main window takes the keys, as a click on it gives them, and
    // keeps them: JUCE has also heard the other windows' focus events by then
    // (one coming late would hand the keys back to the studio's window).
    bool windowHasKeys()
    {
        auto mainHasKeys = [this] {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            return window->getPeer() != nullptr && window->getPeer()->isFocused()
                   && (focused == window.get() || window->isParentOf (focused));
        };
        const auto end = juce::Time::getMillisecondCounterHiRes() + kit::kWaitCeilingMs;
        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            peer->grabFocus (500);
            kit::pump (200);
            if (mainHasKeys())
                return true;
        }
        return false;
    }

    // Presses the key in the main window, which must have the keys; done
    // tells whether the window took it. A dialog the studio opened asks the
    // window manager for the focus again a while after it showed: on a
    // loaded machine that can come between the window taking the keys and
    // the key, which then lands in the dialog's name field. It is taken
    // back out there, and the key pressed again.
    ::testing::AssertionResult pressInWindow (const juce::String& key, const std::function<bool()>& done,
                                              juce::TextEditor* strayField = nullptr)
    {
        const auto strayText = strayField != nullptr ? strayField->getText() : juce::String();
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            if (! windowHasKeys())
                return ::testing::AssertionFailure() << "the main window did not get the keys; " << focusReport();
            if (! kit::pressRealKey (key))
                return ::testing::AssertionFailure() << "xdotool could not press " << key;
            if (kit::pumpUntil ([&] { return done() || (strayField != nullptr && strayField->getText() != strayText); }) && done())
                return ::testing::AssertionSuccess();
            if (strayField == nullptr || strayField->getText() == strayText)
                break;
            strayField->setText (strayText, juce::dontSendNotification);
        }
        return ::testing::AssertionFailure() << "the window did not take " << key << "; " << focusReport();
    }

    // Who has the keys, for a failure's message.
    juce::String focusReport() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return juce::String ("focused: ") + (focused == nullptr ? "nothing" : typeid (*focused).name())
               + ", window's peer focused: " + (window->getPeer() != nullptr && window->getPeer()->isFocused() ? "yes" : "no");
    }

    std::unique_ptr<kit::ScopedDesktopPeer> peer;
    zib::test::XDesk desk;
};

juce::String themeName (std::string_view id)
{
    for (const auto& theme : ZibDesign::allThemes())
        if (theme.id == id)
            return juce::String (theme.name);
    return {};
}

// Clicks the dialog's button with this text.
bool pressButton (juce::AlertWindow& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
        {
            button->triggerClick();
            return true;
        }
    return false;
}

// Pixels of a colour (within a small tolerance) in an area of an image rendered at 1x.
int inked (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    return kit::countPixels (image, colour, area.toFloat(), 1.0f, 6);
}

// ---------------------------------------------------------------------------

void studioNamesTheThemeAfterTheKey()
{
    SwitchScene scene;
    auto& studio = scene.openStudio();
    ASSERT_EQ (studio.themeCombo.getText(), "Natural");

    ASSERT_TRUE (scene.pressInWindow ("bracketright", [] { return ZibDesign::activeThemeId() != "natural"; }));
    const auto shown = themeName (ZibDesign::activeThemeId());
    ASSERT_TRUE (shown.isNotEmpty());

    EXPECT_EQ (studio.headerLabel.getText(), shown);
    EXPECT_EQ (studio.themeCombo.getText(), shown) << "the theme box still named the theme before";
    kit::renderToTestOutput (*scene.window->themeStudioWindow, "window/theme_switch_studio_after_key");

    // Save offers to overwrite the theme shown, and does.
    studio.saveButton.triggerClick();
    ASSERT_TRUE (kit::pumpUntil ([&] { return studio.openDialog() != nullptr; }));
    EXPECT_EQ (studio.openDialog()->getName(), "Save " + shown);
    ASSERT_TRUE (pressButton (*studio.openDialog(), "Overwrite"));
    EXPECT_TRUE (kit::pumpUntil ([&] { return studio.statusText() == "Saved theme: " + shown; })) << studio.statusText();

    // New proposes a copy of it.
    studio.newButton.triggerClick();
    ASSERT_TRUE (kit::pumpUntil ([&] { return studio.openDialog() != nullptr; }));
    EXPECT_EQ (studio.openDialog()->getTextEditorContents ("name"), shown + " Copy");
}

const bool kRegisteredStudioNames = zib::test::registerChildTest (kChildRunVariable, "ThemeSwitchChild", "StudioNamesTheThemeAfterTheKey",
                                                                  __FILE__, __LINE__, studioNamesTheThemeAfterTheKey);

TEST (ThemeSwitchWindow, AfterTheNextThemeKeyTheStudioNamesTheThemeShown)
{
    zib::test::expectChildPassesOnPrivateDesktop (kChildRunVariable, "ThemeSwitchChild.StudioNamesTheThemeAfterTheKey");
}

// ---------------------------------------------------------------------------

// What a dialog shows of the theme: its title and field label in the text
// colour, the text in its name field too, none of it in the text colour of
// the theme before (where the two differ).
void expectDialogInTheme (juce::AlertWindow& dialog, juce::Colour before, const juce::String& render)
{
    kit::pump (50);
    const auto text = ZIBColors::COLOR_TEXT;
    ASSERT_GT (ZIBColors::contrastRatio (text, before), 1.5f) << "the two themes' text colours must differ";
    EXPECT_EQ (dialog.findColour (juce::AlertWindow::textColourId), text);
    const auto image = kit::render (dialog);
    const juce::Rectangle<int> title (0, 0, dialog.getWidth(), 40);
    EXPECT_GT (inked (image, text, title), 40) << "the title in the text colour";
    EXPECT_EQ (inked (image, before, title), 0) << "the title in the text colour of the theme before";
    if (auto* field = dialog.getTextEditor ("name"))
    {
        const auto area = field->getBounds().expanded (0, 24).withTrimmedBottom (24); // the label above it, the field
        EXPECT_GT (inked (image, text, area), 40) << "the field and its label in the text colour";
        EXPECT_EQ (inked (image, before, area), 0) << "the field or its label in the text colour of the theme before";
    }
    kit::renderToTestOutput (dialog, render);
}

void dialogsLeftOpenTakeTheNewTheme()
{
    SwitchScene scene;
    auto& studio = scene.openStudio();

    // The studio's "New Theme" dialog, open; "]" in the main window.
    studio.newButton.triggerClick();
    ASSERT_TRUE (kit::pumpUntil ([&] { return studio.openDialog() != nullptr && studio.openDialog()->isShowing(); }));
    juce::Component::SafePointer<juce::AlertWindow> newTheme (studio.openDialog());
    // It takes the focus as it opens; the user turns to the main window.
    ASSERT_TRUE (kit::pumpUntil ([&] { return newTheme != nullptr && newTheme->getTextEditor ("name")->hasKeyboardFocus (false); }))
        << "the dialog's name field did not get the focus";
    auto before = ZIBColors::COLOR_TEXT;
    ASSERT_TRUE (scene.pressInWindow (
        "bracketright", [] { return ZibDesign::activeThemeId() != "natural"; }, newTheme->getTextEditor ("name")));
    ASSERT_NE (newTheme, nullptr) << "still open";
    expectDialogInTheme (*newTheme, before, "window/theme_switch_new_theme_dialog_left_open");
    scene.closeDialogs();

    // An alert of the main window, open while the studio switches themes.
    before = ZIBColors::COLOR_TEXT;
    scene.window->documents->dialogs().showWriteFailed (juce::File ("/nowhere/song.zdrums"));
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    juce::Component::SafePointer<juce::AlertWindow> leftOpen (alert);
    ASSERT_TRUE (studio.selectTheme ("juicy"));
    ASSERT_NE (leftOpen, nullptr);
    expectDialogInTheme (*leftOpen, before, "window/theme_switch_alert_left_open");
    scene.closeDialogs();

    // A chooser of the main window: its box and its title.
    before = ZIBColors::COLOR_TEXT;
    scene.window->documents->saveProject();
    ASSERT_TRUE (kit::pumpUntil (
        [] { return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
    juce::Component::SafePointer<juce::Component> chooser (juce::Component::getCurrentlyModalComponent());
    ASSERT_TRUE (studio.selectTheme ("graphite"));
    ASSERT_NE (chooser, nullptr);
    kit::pump (50);
    const auto image = kit::render (*chooser);
    // Its box, left of the file list: the dialogs' background of the theme now.
    const auto box = chooser->getLookAndFeel().findColour (juce::AlertWindow::backgroundColourId);
    EXPECT_TRUE (kit::sameColour (kit::pixelAt (image, { 8.0f, chooser->getHeight() / 2.0f }), box, 2))
        << kit::pixelAt (image, { 8.0f, chooser->getHeight() / 2.0f }).toDisplayString (false) << " for " << box.toDisplayString (false);
    const auto title = chooser->getLocalBounds().removeFromTop (40);
    EXPECT_GT (inked (image, ZIBColors::COLOR_TEXT, title), 40) << "its title in the text colour";
    EXPECT_EQ (inked (image, before, title), 0) << "its title in the text colour of the theme before";
    kit::renderToTestOutput (*chooser, "window/theme_switch_chooser_left_open");
}

const bool kRegisteredDialogs = zib::test::registerChildTest (kChildRunVariable, "ThemeSwitchChild", "DialogsLeftOpenTakeTheNewTheme",
                                                              __FILE__, __LINE__, dialogsLeftOpenTakeTheNewTheme);

TEST (ThemeSwitchWindow, DialogsLeftOpenThroughASwitchTakeTheNewTheme)
{
    zib::test::expectChildPassesOnPrivateDesktop (kChildRunVariable, "ThemeSwitchChild.DialogsLeftOpenTakeTheNewTheme");
}

// ---------------------------------------------------------------------------

void focusedSearchFieldReadsInEveryTheme()
{
    SwitchScene scene;
    auto& w = *scene.window;
    auto& desk = scene.desk;
    ASSERT_TRUE (desk.ready());
    w.tabs.setSelectedIndex (DrumWindow::libraryTab, juce::sendNotificationSync);
    kit::pump (50);
    auto& field = w.library.searchField();
    ASSERT_TRUE (field.isShowing());

    const auto themes = ZibDesign::allThemes();
    for (std::size_t i = 0; i < themes.size(); ++i)
    {
        const std::string id = themes[i].id;
        SCOPED_TRACE (id);
        w.themeCombo.setSelectedId (static_cast<int> (i) + 1, juce::sendNotificationSync);
        ASSERT_EQ (ZibDesign::activeThemeId(), id);

        // A click into the field, then a letter typed, as a user searches.
        ASSERT_TRUE (scene.windowHasKeys()) << scene.focusReport();
        // Clicked again while it waits: a click that comes before the window
        // has the keys back from the window manager gives the field none.
        const auto end = juce::Time::getMillisecondCounterHiRes() + kit::kWaitCeilingMs;
        while (! field.hasKeyboardFocus (false) && juce::Time::getMillisecondCounterHiRes() < end)
        {
            desk.click (field.getScreenBounds().getCentre());
            kit::pumpUntil ([&] { return field.hasKeyboardFocus (false); }, 2000);
        }
        ASSERT_TRUE (field.hasKeyboardFocus (false)) << "the click into the field; " << scene.focusReport();
        ASSERT_TRUE (kit::pressRealKey ("k"));
        ASSERT_TRUE (kit::pumpUntil ([&] { return field.getText() == "k"; })) << "the letter typed into the field";
        kit::pump (100);

        const auto area = field.getScreenBounds();
        const auto shot = desk.grab (area);
        // The fill right of the text, clear of the outline.
        const auto fill = shot.getPixelAt (area.getWidth() - 12, area.getHeight() / 2);
        const auto text = field.findColour (juce::TextEditor::textColourId);
        EXPECT_GE (ZIBColors::contrastRatio (text, fill), kReadableText)
            << "text " << text.toDisplayString (false) << " on " << fill.toDisplayString (false);
        desk.record (area.expanded (8), "window/focused_search_field_" + juce::String (id));

        field.setText ({}, true);
        w.grabKeyboardFocus();
    }
}

const bool kRegisteredFocused = zib::test::registerChildTest (kChildRunVariable, "ThemeSwitchChild", "FocusedSearchFieldReadsInEveryTheme",
                                                              __FILE__, __LINE__, focusedSearchFieldReadsInEveryTheme);

TEST (ThemeSwitchWindow, AFocusedSearchFieldsTextReadsOnItsFillInEveryTheme)
{
    zib::test::expectChildPassesOnPrivateDesktop (kChildRunVariable, "ThemeSwitchChild.FocusedSearchFieldReadsInEveryTheme");
}
} // namespace
