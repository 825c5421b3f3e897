// The theme studio's own window, opened from the Settings page: a real
// top-level window on the test display, hidden (not destroyed) by its close
// button and shown again, the same window, on the next click.

#include "PackWindowFixture.h"

#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
namespace files = zib::test::window;

class ThemeStudioWindowTest : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        // A sound in the workspace: no pack offer joins the windows.
        files::writeWav (pack.getChildFile ("Drums/kick.wav"), { 0.5f }, 4800);
        openWindow();
    }

    velka::test::ScopedDisplayLock displayLock;
};

TEST_F (ThemeStudioWindowTest, OpensOnTheDesktopHidesOnCloseAndComesBack)
{
    ASSERT_EQ (window->themeStudioWindow, nullptr) << "made on first use";
    window->editThemeButton.triggerClick();
    velka::test::pump (50);

    auto* studioWindow = window->themeStudioWindow.get();
    ASSERT_NE (studioWindow, nullptr);
    EXPECT_TRUE (studioWindow->isOnDesktop());
    EXPECT_TRUE (studioWindow->isShowing());
    EXPECT_EQ (studioWindow->getContentComponent(), &studioWindow->frame);
    EXPECT_EQ (window->themeStudio->getParentComponent(), &studioWindow->frame);
    EXPECT_FALSE (window->themeStudio->getBounds().isEmpty());
    velka::test::renderToTestOutput (*studioWindow, "window/theme_studio_window");

    studioWindow->closeButtonPressed();
    EXPECT_FALSE (studioWindow->isVisible());
    EXPECT_TRUE (studioWindow->isOnDesktop()) << "hidden, kept for the next opening";

    window->editThemeButton.triggerClick();
    velka::test::pump (50);
    EXPECT_EQ (window->themeStudioWindow.get(), studioWindow);
    EXPECT_TRUE (studioWindow->isShowing());
}
} // namespace
