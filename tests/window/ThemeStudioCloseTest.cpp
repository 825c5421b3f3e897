// The theme studio's window closed over an edit neither saved nor reverted:
// the edit is put back as it closes (never kept untracked), the window's own
// colours follow, and nothing was added to the studio's undo history. A
// saved edit stays, one undo step as before.

#include "PackWindowFixture.h"

#include "support/JuceTestEnvironment.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ThemeTokens.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

namespace
{
namespace files = zib::test::window;
using zib::ui::ThemeRegistry;

// Every token's colour and every palette shade of the active theme, as text.
juce::String activeColours()
{
    // The alpha digits are kept (true), because an opacity edit may change nothing else: a colour
    // at alpha 0.2 starts with 33, one at full opacity with FF.
    juce::StringArray colours;
    for (const auto& token : zib::ui::tokenCatalogue())
        colours.add (ThemeRegistry::instance().resolve (token.id).toDisplayString (true));
    // Palette shades are read as well as tokens, so an edit to a slot shows here even if no token
    // resolves to it. Each shade is eight hex digits, so the three can run together without
    // ambiguity.
    for (const auto& slot : ThemeRegistry::instance().palette())
        colours.add (slot.dark.toDisplayString (true) + slot.base.toDisplayString (true) + slot.light.toDisplayString (true));
    return colours.joinIntoString (" ");
}

class ThemeStudioClose : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        files::writeWav (pack.getChildFile ("Drums/kick.wav"), { 0.5f }, 4800);
        openWindow();
    }

    // triggerClick() only posts the click, so messages are pumped before the studio is
    // dereferenced. The reference stays good through a close and reopening, which hide and show
    // the same window.
    zib::ui::ZibThemeStudio& openStudio()
    {
        window->editThemeButton.triggerClick();
        velka::test::pump (50);
        return *window->themeStudio;
    }

    // Needs openStudio() first: the studio's window is made on first use.
    void closeStudio() { window->themeStudioWindow->closeButtonPressed(); }

    velka::test::ScopedDisplayLock displayLock;
};

TEST_F (ThemeStudioClose, AnUnsavedEditIsPutBackAsTheWindowCloses)
{
    struct Case
    {
        const char* name;
        std::function<void (zib::ui::ZibThemeStudio&)> edit;
    };
    // Each edit selects its token or slot first, since the setPending calls name no target
    // themselves.
    const Case cases[] = {
        { "a token's opacity", [] (auto& s) {
             s.tokenSelected (zib::ui::tokenIndex ("surface.window"));
             s.setPendingOpacity (0.2f);
         } },
        { "a token's palette slot", [] (auto& s) {
             s.tokenSelected (zib::ui::tokenIndex ("surface.window"));
             s.setPendingSwatch (3, zib::ui::PaletteVariant::light);
         } },
        { "a palette colour", [] (auto& s) {
             s.slotSelected (0);
             s.setPendingSwatchColour (juce::Colours::magenta);
         } },
    };
    // The cases share one window, so the values to compare with are taken afresh each time, after
    // the studio opens and before the edit.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& studio = openStudio();
        const auto before = activeColours();
        const auto windowColour = ZIBColors::COLOR_WINDOW;
        const auto steps = studio.undoSnapshots().size();

        c.edit (studio);
        ASSERT_TRUE (studio.isPreviewing());
        // Without this check, an edit that changed nothing would pass the comparison after the
        // close.
        ASSERT_NE (activeColours(), before) << "the edit shows while the studio is open";

        closeStudio();
        EXPECT_FALSE (studio.isPreviewing());
        EXPECT_EQ (activeColours(), before) << "the edit outlived the studio";
        EXPECT_EQ (ZIBColors::COLOR_WINDOW, windowColour) << "the window's colours follow";
        EXPECT_EQ (studio.undoSnapshots().size(), steps) << "an unsaved edit is no step";
        EXPECT_FALSE (studio.isDirty());

        // Opened again: nothing pending, nothing unsaved.
        openStudio();
        EXPECT_FALSE (studio.isPreviewing());
        EXPECT_NE (studio.badgeLabel.getText(), "Unsaved");
        closeStudio();
    }
    velka::test::renderToTestOutput (*window, "window/window_after_studio_closed_over_edit");
}

TEST_F (ThemeStudioClose, ASavedEditStaysAndUndoesAfterReopening)
{
    auto& studio = openStudio();
    const auto before = activeColours();
    studio.tokenSelected (zib::ui::tokenIndex ("surface.window"));
    studio.setPendingOpacity (0.5f);
    // Saving ends the preview's claim to be put back, so the close below has nothing to revert.
    ASSERT_TRUE (studio.savePendingEdit());
    const auto saved = activeColours();

    closeStudio();
    EXPECT_EQ (activeColours(), saved);

    openStudio();
    ASSERT_TRUE (studio.undoButton.isEnabled());
    // A single undo must reach the colours from before the edit, so a save recorded as two steps
    // would fail here.
    EXPECT_TRUE (studio.undo());
    EXPECT_EQ (activeColours(), before);
    closeStudio();
}
} // namespace
