// The export's file name: one that does not end in ".json" (the chooser's
// pattern) is written with it added, asking first when that names a file
// that exists; a name ending in ".json" is written as typed.

#include "StudioTestSupport.h"

namespace velka::studio_test
{
namespace
{
class StudioExportTest : public StudioTest
{
};
} // namespace

TEST_F (StudioExportTest, ANameNotEndingInJsonIsWrittenWithIt)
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
                           // A dot in the name is no extension of a theme file.
                           { "dark.v2", "dark.v2.json" },
                           { "Bright Room 1.2", "Bright Room 1.2.json" },
                           { "notes.json.txt", "notes.json.txt.json" } };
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
    for (const auto* asTyped : { "Bright Room 12", "dark.v2", "Bright Room 1.2" })
        EXPECT_FALSE (folder.getChildFile (asTyped).exists()) << asTyped;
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
