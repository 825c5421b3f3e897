// JUCE's own dialogs over the window: its file chooser (used when no desktop
// chooser is installed) opens over the window, centred, with its default
// name and folder readable in the theme's colours; alerts open over the
// window instead of at a corner of the screen.

#include "WindowTestBridge.h"

#include "support/WidgetTestKit.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/WindowStacking.h"
#include "ui/toolkit/ZibLookAndFeel.h"
#include "ui/theme/ZibDesign.h"
#include "window/DrumWindow.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

namespace
{
namespace kit = velka::test;
using zib::velka::DrumWindow;

// Pixels inside the area that stand out from the component's fill (read at
// its right end, where no text reaches) by a contrast of at least 3.
int legiblePixels (juce::Component& component, juce::Rectangle<int> area)
{
    const auto image = kit::render (component);
    const auto fill = image.getPixelAt (image.getWidth() - 4, image.getHeight() / 2);
    int legible = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            legible += ZIBColors::contrastRatio (image.getPixelAt (x, y), fill) >= 3.0f ? 1 : 0;
    return legible;
}

juce::FileChooserDialogBox* shownChooser()
{
    return dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
}

class WindowDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default theme, a light one: light text there would vanish.
        zib::velka::installVelkaThemeSeams();
        ZibDesign::setActiveTheme ("natural", &kit::lookAndFeel());
        ASSERT_EQ (ZibDesign::activeThemeId(), "natural");
        kit::lookAndFeel().applyThemeColours();
        window = std::make_unique<DrumWindow> (bridge);
        window->setSize (DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
    }
    void TearDown() override
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            kit::pump (50);
        }
        window.reset();
    }

    // The choosers and alerts here, and the pack offer the window posts over
    // its empty workspace, are windows that take the focus: no focus test
    // runs meanwhile.
    kit::ScopedDisplayLock display;
    zib::test::window::ScratchFolder scratch;
    kit::FakeDrumUiHost bridge;
    std::unique_ptr<DrumWindow> window;
};

TEST_F (WindowDialogsTest, ExportChooserOpensOverTheWindowWithItsDefaultNameReadable)
{
    const auto folder = scratch.file ("Loops");
    folder.createDirectory();
    const juce::String name = "ZIB Velka Loop - 120 BPM.wav";
    window->exportFlow.browse (folder, name, [] (const juce::File&) {});
    ASSERT_TRUE (kit::pumpUntil ([] { return shownChooser() != nullptr; }));
    auto& box = *shownChooser();

    // Over the window, centred on it, inside it.
    EXPECT_EQ (box.getParentComponent(), window.get());
    EXPECT_TRUE (window->getLocalBounds().contains (box.getBounds())) << box.getBounds().toString();
    EXPECT_LE (box.getBounds().getCentre().getDistanceFrom (window->getLocalBounds().getCentre()), 1);

    // The file-name box shows the default name in the theme's text colour on its own fill.
    auto* browser = kit::findChild<juce::FileBrowserComponent> (box);
    ASSERT_NE (browser, nullptr);
    juce::TextEditor* nameBox = nullptr;
    for (auto* child : browser->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            nameBox = editor;
    ASSERT_NE (nameBox, nullptr);
    EXPECT_EQ (nameBox->getText(), name);
    nameBox->giveAwayKeyboardFocus();
    EXPECT_GT (legiblePixels (*nameBox, nameBox->getLocalBounds().withTrimmedRight (20)), 60) << "the default name";

    // The folder box above the list and the dialog's title, the same.
    auto* pathBox = kit::findChild<juce::ComboBox> (*browser);
    ASSERT_NE (pathBox, nullptr);
    EXPECT_EQ (pathBox->getText(), folder.getFullPathName());
    EXPECT_GT (legiblePixels (*pathBox, pathBox->getLocalBounds().withWidth (pathBox->getWidth() / 2)), 60) << "the folder";
    EXPECT_GT (legiblePixels (box, box.getLocalBounds().withHeight (30).withSizeKeepingCentre (300, 30)), 60) << "the title";

    kit::renderToTestOutput (box, "window/file_chooser_export_default_name");
}

TEST_F (WindowDialogsTest, FolderChoosersOpenOverTheWindow)
{
    struct Case
    {
        const char* title;
        std::function<void()> open;
    };
    const Case cases[] = {
        { "Choose the sample library folder", [this] { window->chooseLibraryFolder(); } },
        { "Choose drum pack workspace", [this] { window->changeWorkspaceButton.onClick(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        c.open();
        ASSERT_TRUE (kit::pumpUntil ([] { return shownChooser() != nullptr; }));
        EXPECT_EQ (shownChooser()->getName(), c.title);
        EXPECT_EQ (shownChooser()->getParentComponent(), window.get());
        EXPECT_TRUE (window->getLocalBounds().contains (shownChooser()->getBounds()));
        shownChooser()->exitModalState (0);
        kit::pump (50);
    }
}

TEST_F (WindowDialogsTest, AlertsOpenCentredOverTheWindow)
{
    kit::ScopedDesktopPeer peer (*window);
    window->setTopLeftPosition (300, 120); // off the screen's centre
    // The window posted its offer as it was made; it shows on a window on screen.
    kit::pumpPosted();
    while (auto* modal = juce::Component::getCurrentlyModalComponent()) // the start-up offer of an empty workspace
    {
        modal->exitModalState (0);
        kit::pump (50);
    }
    const auto screen = window->getScreenBounds();
    auto shownAlert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };

    struct Case
    {
        const char* title;
        std::function<void()> open;
    };
    const Case cases[] = {
        // "Random Fill" with an empty library says so.
        { "Random Fill", [this] { window->randomFill(); } },
        // The sample pack's offer, a prepared alert window.
        { "ZIB Mossbank 1", [this] { window->samplePack.prompt (false, scratch.file ("Pack")); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        c.open();
        ASSERT_TRUE (kit::pumpUntil ([&] { return shownAlert() != nullptr; }));
        auto* alert = shownAlert();
        EXPECT_EQ (alert->getName(), c.title);
        EXPECT_LE (alert->getScreenBounds().getCentre().getDistanceFrom (screen.getCentre()), 2) << alert->getScreenBounds().toString();
        alert->exitModalState (0);
        kit::pump (50);
    }
}

TEST_F (WindowDialogsTest, StartUpNoticesStandInFrontOneAtATimeAndTakeTheFirstClick)
{
    kit::ScopedDesktopPeer peer (*window);
    window->setTopLeftPosition (300, 120);
    // The window posted its offer as it was made; it shows on a window on screen.
    kit::pumpPosted();
    while (auto* modal = juce::Component::getCurrentlyModalComponent()) // the window's own offer
    {
        modal->exitModalState (0);
        kit::pump (50);
    }
    auto shownAlert = [] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); };
    auto visibleAlerts = [] {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
                n += alert->isVisible() ? 1 : 0;
        return n;
    };
    auto clickButton = [] (juce::AlertWindow& alert, const juce::String& text) {
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                kit::clickOnScreen (*button, button->getLocalBounds().getCentre().toFloat());
    };

    // The two notices of a first start: the editor's and the window's offer.
    zib::ui::dialogs::showNotice (zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, DrumWindow::kNoAudioTitle, "silent"),
                                  window.get(), {});
    window->samplePack.prompt (false, scratch.file ("Pack"));
    ASSERT_TRUE (kit::pumpUntil ([&] { return shownAlert() != nullptr; }));
    auto* first = shownAlert();
    EXPECT_EQ (first->getName(), DrumWindow::kNoAudioTitle);
    kit::pump (200); // the queue of notices looks again every 100 ms
    EXPECT_EQ (visibleAlerts(), 1) << "one at a time";
    EXPECT_TRUE (zib::ui::window_stacking::isKeptInFrontOf (*first, *window)) << "the window manager keeps it in front";
    EXPECT_LE (first->getScreenBounds().getCentre().getDistanceFrom (window->getScreenBounds().getCentre()), 2);
    ASSERT_TRUE (kit::pumpUntil ([&] { return first->getPeer() != nullptr && first->getPeer()->isFocused(); })) << "it has the keys";

    // One click on its button closes it; then the next stands in front.
    juce::Component::SafePointer<juce::AlertWindow> gone (first);
    clickButton (*first, "OK");
    ASSERT_TRUE (kit::pumpUntil ([&] { return gone == nullptr && shownAlert() != nullptr; }));
    auto* offer = shownAlert();
    EXPECT_EQ (offer->getName(), "ZIB Mossbank 1");
    EXPECT_EQ (visibleAlerts(), 1);
    EXPECT_TRUE (zib::ui::window_stacking::isKeptInFrontOf (*offer, *window));
    kit::renderToTestOutput (*offer, "window/start_up_pack_offer_second");

    gone = offer;
    clickButton (*offer, "Not Now");
    EXPECT_TRUE (kit::pumpUntil ([&] { return gone == nullptr && shownAlert() == nullptr; })) << "the first click closes it";
    EXPECT_EQ (visibleAlerts(), 0);
}
} // namespace
