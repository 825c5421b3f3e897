// The studio after the window switched themes (Next Theme, "[" and "]", its
// theme chooser): the studio edits the theme now shown, so its theme box,
// Save ("Save <Name>" with Overwrite), Overwrite itself and New ("<Name>
// Copy") name that theme, not the one the studio had. Shown again with no
// switch, the studio keeps its own working copy and its changes.

#include "StudioTestSupport.h"

#include <functional>

namespace velka::studio_test
{
namespace
{
namespace kit = velka::test;

class StudioSwitchedThemeTest : public StudioTest
{
protected:
    // The library's name of the active theme.
    static juce::String activeName()
    {
        for (const auto& theme : ZibDesign::allThemes())
            if (theme.id == ZibDesign::activeThemeId())
                return juce::String (theme.name);
        return {};
    }
};

struct Switch
{
    const char* name;
    const char* render;
    std::function<void()> apply; // as the window does it, before it refreshes the studio
};

const Switch kSwitches[] = {
    { "Next Theme", "studio/switched_by_next_theme", [] { ZibDesign::cycleActiveTheme (1, nullptr); } },
    { "[", "studio/switched_by_previous_key", [] { ZibDesign::cycleActiveTheme (-1, nullptr); } },
    { "theme chooser", "studio/switched_by_chooser", [] { ZibDesign::setActiveTheme ("graphite", nullptr); } },
};
} // namespace

TEST_F (StudioSwitchedThemeTest, TheThemeBoxSaveOverwriteAndNewNameTheThemeShown)
{
    for (const auto& change : kSwitches)
    {
        SCOPED_TRACE (change.name);
        ZibDesign::setActiveTheme ("natural", nullptr);
        auto& s = makeStudio();
        ASSERT_EQ (s.themeCombo.getText(), "Natural");

        change.apply();
        const auto shown = activeName();
        ASSERT_NE (shown, "Natural");
        s.refreshFromRegistry();

        EXPECT_EQ (s.themeCombo.getText(), shown);
        EXPECT_EQ (s.headerLabel.getText(), shown);
        EXPECT_EQ (s.currentThemeId(), std::string (ZibDesign::activeThemeId()));
        EXPECT_FALSE (s.isDirty());
        renderStudio (s, change.render);

        s.saveButton.triggerClick();
        ASSERT_TRUE (kit::pumpUntil ([&] { return s.openDialog() != nullptr; }));
        auto* save = s.openDialog();
        ASSERT_NE (save, nullptr);
        EXPECT_EQ (save->getName(), "Save " + shown);
        EXPECT_EQ (dialogButtonTexts (*save), (std::vector<juce::String> { "Overwrite", "Save As New", "Cancel" }));
        ASSERT_TRUE (answer (s, "Overwrite"));
        EXPECT_EQ (s.statusText(), "Saved theme: " + shown);
        EXPECT_EQ (s.themeCombo.getText(), shown + " (User)");

        s.newButton.triggerClick();
        ASSERT_TRUE (kit::pumpUntil ([&] { return s.openDialog() != nullptr; }));
        auto* proposal = s.openDialog();
        ASSERT_NE (proposal, nullptr);
        ASSERT_NE (proposal->getTextEditor ("name"), nullptr);
        EXPECT_EQ (proposal->getTextEditorContents ("name"), shown + " Copy");
        ASSERT_TRUE (answer (s, "Cancel"));

        // The next case starts from no user themes.
        studio.reset();
        ASSERT_TRUE (! userThemesFile().exists() || userThemesFile().deleteFile());
        ZibDesign::reloadThemesFromDisk();
    }
}

TEST_F (StudioSwitchedThemeTest, ChangesStayWhenTheStudioIsShownAgainAndGoWithTheThemeTheWindowReplaced)
{
    auto& s = makeStudio();
    selectToken ("accent.major");
    s.setPendingSwatch (12, PaletteVariant::light);
    s.savePendingEdit();
    ASSERT_TRUE (s.isDirty());

    // The window shows the studio again: nothing switched.
    s.refreshFromRegistry();
    EXPECT_TRUE (s.isDirty());
    EXPECT_EQ (s.currentThemeId(), "natural");

    // A theme of the studio's own making, never saved, stays the working copy.
    ASSERT_TRUE (s.createTheme ("natural", "night_paper", "Night Paper"));
    s.refreshFromRegistry();
    EXPECT_TRUE (s.isDirty());
    EXPECT_TRUE (s.currentThemeId().empty());
    EXPECT_EQ (s.themeCombo.getSelectedId(), 0) << "\"Working Copy\"";
    EXPECT_EQ (s.headerLabel.getText(), "Night Paper");

    // The window switches themes: what the studio had is in the registry no more.
    ZibDesign::cycleActiveTheme (1, nullptr);
    s.refreshFromRegistry();
    EXPECT_FALSE (s.isDirty()) << "the registry holds none of its changes";
    EXPECT_EQ (s.themeCombo.getText(), activeName());
    // Switching in the studio's own box asks nothing: there is nothing to lose.
    s.themeCombo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (s.openDialog(), nullptr);
    EXPECT_EQ (s.themeCombo.getText(), "Natural");
}
} // namespace velka::studio_test
