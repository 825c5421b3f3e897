/*
 * Prepares fonts, themes and the stored interface font at start-up, and reads and writes the one
 * preference behind that font. The load and save functions go to the JSON file on every call and
 * keep nothing in memory, so the start-up step and the callbacks handed to ZibDesign both work
 * from what is on disk.
 */
#include "ui/theme/ThemeStartup.h"

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/BundledFonts.h"
#include "ui/theme/JsonReading.h"
#include "ui/theme/ZibDesign.h"
#include "ui/theme/ZibThemeJson.h"

#include "VelkaAssets.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

namespace zib::velka
{
namespace
{
// The one preference this store keeps; any other key is dropped.
constexpr const char* kFontKey = "app_font";
constexpr int kJsonDecimalPlaces = 15;

juce::File appDataFolder() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

juce::File uiPrefsFile() { return appDataFolder().getChildFile ("ZIB").getChildFile ("Velka").getChildFile ("ui.json"); }

std::optional<std::string> loadUiPref (const std::string& key)
{
    if (key != kFontKey)
        return std::nullopt;
    const auto text = zib::ui::json::stringOf (zib::ui::json::parseFile (uiPrefsFile()), juce::Identifier (key)).toStdString();
    if (text.empty())
        return std::nullopt;
    return text;
}

void saveUiPref (const std::string& key, const std::string& value)
{
    if (key != kFontKey)
        return;
    const auto file = uiPrefsFile();
    // Anything but an object (missing, broken, an array) starts afresh.
    auto prefs = zib::ui::json::objectOrEmpty (zib::ui::json::parseFile (file));
    // Sets one property on the object read from disk, so the file's other properties are written
    // back with it. The length passed is in bytes, as fromUTF8 expects.
    prefs.getDynamicObject()->setProperty (juce::Identifier (key), juce::String::fromUTF8 (value.data(), static_cast<int> (value.size())));

    file.getParentDirectory().createDirectory(); // a failure shows as a failed write, which is ignored too
    file.replaceWithText (juce::JSON::toString (prefs, false, kJsonDecimalPlaces), false, false, "\r\n");
}

std::size_t sizeOf (int bytes) { return static_cast<std::size_t> (bytes); }
} // namespace

void installVelkaThemeSeams()
{
    zib::ui::loadBundledFonts (zib::ui::embeddedFontAssets());

    ZibThemeJson::loadBundledThemes (VelkaAssets::themes_json, sizeOf (VelkaAssets::themes_jsonSize));
    // The themes file lies under ZIB_Velka while ui.json lies under ZIB/Velka: two separate
    // folders in the application data folder.
    ZibThemeJson::setUserThemesFile (appDataFolder().getChildFile ("ZIB_Velka").getChildFile ("themes.json"));
    ZibDesign::reloadThemesFromDisk();
    ZibDesign::setPersistence ({ loadUiPref, saveUiPref });

    // With no stored name, or an empty one, FONT_NAME_UI keeps the value it had.
    if (auto font = loadUiPref (kFontKey))
        ZIBColors::FONT_NAME_UI = *font;
}
} // namespace zib::velka
