// The export's file name: one typed without an extension is written with
// ".json" (the chooser's pattern), asking first when that names a file that
// exists; a name with an extension is written as typed.

#include "StudioTestSupport.h"

namespace velka::studio_test
{
namespace
{
class StudioExportTest : public StudioTest
{
};
} // namespace

TEST_F (StudioExportTest, ANameWithoutExtensionIsWrittenAsJson)
{
    auto& s = makeStudio();
    const auto folder = home.getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* typed;
        const char* written;
    };
    const Case cases[] = { { "Bright Room 12", "Bright Room 12.json" },
                           { "zib-theme.json", "zib-theme.json" },
                           { "Room.JSON", "Room.JSON" },
                           { "Bright Room 1.2", "Bright Room 1.2" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        EXPECT_EQ (ZibThemeStudio::exportTarget (folder.getChildFile (c.typed)), folder.getChildFile (c.written));
        s.exportChosen (folder.getChildFile (c.typed));
        EXPECT_EQ (s.openDialog(), nullptr);
        EXPECT_EQ (s.statusText(), juce::String ("Exported ") + c.written);
        const auto written = ZibThemeJson::loadFromFile (folder.getChildFile (c.written));
        ASSERT_TRUE (written.has_value());
        EXPECT_EQ (written->definitions.size(), 1u);
    }
    EXPECT_FALSE (folder.getChildFile ("Bright Room 12").exists());
}

TEST_F (StudioExportTest, AnExtensionAddedToAnExistingNameAsksBeforeReplacing)
{
    auto& s = makeStudio();
    const auto folder = home.getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("Mine.json");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    s.exportChosen (folder.getChildFile ("Mine"));
    auto* dialog = s.openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Replace file?");
    EXPECT_EQ (dialogButtonTexts (*dialog), (std::vector<juce::String> { "Replace", "Cancel" }));
    renderStudio (*dialog, "studio/dialog_export_replace");
    ASSERT_TRUE (answer (s, "Cancel"));
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_EQ (s.statusText(), "Export cancelled");

    s.exportChosen (folder.getChildFile ("Mine"));
    ASSERT_TRUE (answer (s, "Replace"));
    EXPECT_EQ (s.statusText(), "Exported Mine.json");
    EXPECT_TRUE (ZibThemeJson::loadFromFile (existing).has_value());
}
} // namespace velka::studio_test
