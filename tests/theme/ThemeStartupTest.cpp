// Theme start-up and the interface preference store: what the start-up loads
// and applies, what a repeated start-up does again, and how "ui.json" is read
// and rewritten. HOME points at a temporary folder, so the user's
// application-data folder is the test's own.

#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/BundledFonts.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/theme/ZibThemeJson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using zib::velka::installVelkaThemeSeams;

class ThemeStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velka-home-" + juce::Uuid().toString());
        ASSERT_TRUE (home.createDirectory());
        if (const char* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        previousFont = ZIBColors::FONT_NAME_UI;
        ZIBColors::FONT_NAME_UI = kUntouchedFont;
    }

    void TearDown() override
    {
        ZibDesign::setPersistence ({});
        ZibThemeJson::setUserThemesFile ({});
        ZIBColors::FONT_NAME_UI = previousFont;
        if (previousHome)
            ::setenv ("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv ("HOME");
        home.deleteRecursively();
    }

    juce::File appData() const { return home.getChildFile (".config"); }
    juce::File uiJson() const { return appData().getChildFile ("ZIB").getChildFile ("Velka").getChildFile ("ui.json"); }
    juce::File userThemes() const { return appData().getChildFile ("ZIB_Velka").getChildFile ("themes.json"); }

    void writeUiJson (const std::string& text) const
    {
        ASSERT_TRUE (uiJson().getParentDirectory().createDirectory());
        ASSERT_TRUE (uiJson().replaceWithText (text));
    }

    static std::vector<std::string> listedIds()
    {
        std::vector<std::string> ids;
        for (const auto& t : ZibDesign::allThemes())
            ids.push_back (t.id);
        return ids;
    }

    static constexpr const char* kUntouchedFont = "Untouched Font";
    juce::File home;
    std::optional<std::string> previousHome;
    std::string previousFont;
};

TEST_F (ThemeStartupTest, LoadsThemesAndFontsAndChoosesNoTheme)
{
    const auto registryBefore = zib::ui::ThemeRegistry::instance().theme().id;
    const auto windowBefore = ZIBColors::COLOR_WINDOW;

    installVelkaThemeSeams();

    EXPECT_EQ (ZibThemeJson::userThemesFile(), userThemes());
    const auto ids = listedIds();
    ASSERT_EQ (ids.size(), 8u);
    EXPECT_EQ (ids.front(), "natural");
    EXPECT_EQ (ids[2], "subway_map");
    EXPECT_EQ (ids.back(), "juicy");

    for (const bool bold : { false, true })
    {
        EXPECT_NE (zib::ui::keptTypefaceFor (zib::ui::kMonoFamily, bold), nullptr);
        EXPECT_NE (zib::ui::keptTypefaceFor (zib::ui::kLetterFamily, bold), nullptr);
    }

    // Nothing is activated, written or created.
    EXPECT_EQ (zib::ui::ThemeRegistry::instance().theme().id, registryBefore);
    EXPECT_EQ (ZIBColors::COLOR_WINDOW, windowBefore);
    EXPECT_EQ (ZIBColors::FONT_NAME_UI, kUntouchedFont);
    EXPECT_FALSE (appData().exists());

    // The first window's activation then finds the embedded themes, also
    // under the ids older settings may hold.
    const std::pair<const char*, const char*> retired[] {
        { "fun_lab", "juicy" }, { "neon_lounge", "neon_booth" }, { "vintage_computer", "granny" },
        { "skate", "sk8" },     { "subway", "subway_map" },
    };
    for (const auto& [old, successor] : retired)
    {
        ZibDesign::setActiveTheme (old, nullptr);
        EXPECT_EQ (ZibDesign::activeThemeId(), successor) << old;
        EXPECT_EQ (ZibDesign::themeDisplayName (old), ZibDesign::themeDisplayName (successor)) << old;
    }
}

TEST_F (ThemeStartupTest, AppliesTheStoredFont)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> uiJson; // nothing: no file
        std::string font;
    };
    const Case cases[] {
        { "no file", std::nullopt, kUntouchedFont },
        { "stored font", R"({"app_font": "DejaVu Sans", "zoom": 2})", "DejaVu Sans" },
        { "empty font", R"({"app_font": ""})", kUntouchedFont },
        { "no font member", R"({"zoom": 2})", kUntouchedFont },
        // A value of another type is no font name: never "12" or "Object 0x...".
        { "number", R"({"app_font": 12})", kUntouchedFont },
        { "object", R"({"app_font": {"name": "DejaVu Sans"}})", kUntouchedFont },
        { "nested 100,000 deep", std::string (100000, '[') + std::string (100000, ']'), kUntouchedFont },
        { "array", R"(["app_font", "DejaVu Sans"])", kUntouchedFont },
        { "broken text", R"({"app_font": "DejaVu)", kUntouchedFont },
        { "empty file", "", kUntouchedFont },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        appData().deleteRecursively();
        if (c.uiJson)
            writeUiJson (*c.uiJson);
        ZIBColors::FONT_NAME_UI = kUntouchedFont;

        installVelkaThemeSeams();
        EXPECT_EQ (ZIBColors::FONT_NAME_UI, c.font);
    }
}

// The store behind ZibDesign: a chosen font is written to "ui.json" with
// CRLF line ends, keeping the file's other members; anything but an object
// is replaced.
TEST_F (ThemeStartupTest, SavingTheFontRewritesUiJson)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> before;
        std::string after; // compared as parsed JSON
    };
    const Case cases[] {
        { "no file", std::nullopt, R"({"app_font": "JetBrains Mono"})" },
        { "other members", R"({"zoom": 1.5, "app_font": "Old", "recent": ["a", "b"]})",
          R"({"zoom": 1.5, "app_font": "JetBrains Mono", "recent": ["a", "b"]})" },
        { "array", R"([1, 2, 3])", R"({"app_font": "JetBrains Mono"})" },
        { "plain value", R"("text")", R"({"app_font": "JetBrains Mono"})" },
        { "broken text", R"({"zoom": )", R"({"app_font": "JetBrains Mono"})" },
    };
    installVelkaThemeSeams();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        appData().deleteRecursively();
        if (c.before)
            writeUiJson (*c.before);

        ZibDesign::setAppFont ("JetBrains Mono");

        juce::MemoryBlock bytes;
        ASSERT_TRUE (uiJson().loadFileAsData (bytes));
        const auto text = bytes.toString().toStdString();
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (juce::String (text))),
                   juce::JSON::toString (juce::JSON::parse (juce::String (c.after))));
        EXPECT_NE (text.find ("\r\n"), std::string::npos); // multi-line
        for (std::size_t i = text.find ('\n'); i != std::string::npos; i = text.find ('\n', i + 1))
            EXPECT_TRUE (i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        EXPECT_NE (static_cast<unsigned char> (text.front()), 0xEFu); // no byte-order mark
    }

    // The stored font is what the next start-up applies.
    ZIBColors::FONT_NAME_UI = kUntouchedFont;
    installVelkaThemeSeams();
    EXPECT_EQ (ZIBColors::FONT_NAME_UI, "JetBrains Mono");
}

// The store keeps only the font: the theme id that cycling saves is dropped
// without touching the disk, and a stored theme id is never served.
TEST_F (ThemeStartupTest, TheStoreKeepsOnlyTheFont)
{
    installVelkaThemeSeams();
    ZibDesign::cycleActiveTheme (1, nullptr);
    ZibDesign::saveActiveThemeToPrefs();
    EXPECT_FALSE (appData().exists());

    writeUiJson (R"({"color_theme": "juicy", "app_font": "DejaVu Sans"})");
    ZibDesign::initFromPrefs (nullptr);
    EXPECT_EQ (ZibDesign::activeThemeId(), "natural");
    EXPECT_EQ (ZIBColors::FONT_NAME_UI, "DejaVu Sans");
}

// The start-up runs whenever an instance is created; the fonts are
// registered by the first run only, the rest happens every time.
TEST_F (ThemeStartupTest, RepeatedStartUpsRegisterFontsOnceAndReReadTheRest)
{
    installVelkaThemeSeams();
    const auto mono = zib::ui::keptTypefaceFor (zib::ui::kMonoFamily, false);
    const auto letterBold = zib::ui::keptTypefaceFor (zib::ui::kLetterFamily, true);
    ASSERT_NE (mono, nullptr);

    // Between the runs: a user theme, another stored font and another store.
    zib::ui::ThemeDefinition mine;
    mine.id = "mine";
    mine.name = "Mine";
    mine.palette = zib::ui::defaultThemePalette();
    ZibThemeJson::ThemeFile user;
    user.themes.push_back ({ "mine", "Mine", "", "" });
    user.definitions["mine"] = mine;
    ASSERT_TRUE (ZibThemeJson::saveToFile (user, userThemes()));
    writeUiJson (R"({"app_font": "Second Font"})");
    ZIBColors::FONT_NAME_UI = kUntouchedFont;
    bool otherStoreUsed = false;
    ZibDesign::setPersistence ({ {}, [&otherStoreUsed] (const std::string&, const std::string&) { otherStoreUsed = true; } });

    for (int run = 0; run < 3; ++run)
        installVelkaThemeSeams();

    EXPECT_EQ (zib::ui::keptTypefaceFor (zib::ui::kMonoFamily, false), mono);
    EXPECT_EQ (zib::ui::keptTypefaceFor (zib::ui::kLetterFamily, true), letterBold);
    EXPECT_EQ (listedIds().back(), "mine");
    EXPECT_EQ (listedIds().size(), 9u);
    EXPECT_EQ (ZIBColors::FONT_NAME_UI, "Second Font");

    ZibDesign::setAppFont ("Third Font");
    EXPECT_FALSE (otherStoreUsed);
    EXPECT_EQ (juce::JSON::parse (uiJson())["app_font"].toString(), "Third Font");
}
} // namespace
