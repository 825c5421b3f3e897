/*
 * Converts the library's preferences between a record and JSON text, and the preview volume from
 * decibels to gain. load hands the parsed file to read, which sets defaults first and then lays
 * the file's values over them; save writes what toJson builds. The volume passes through
 * limitVolume in both directions, so neither an edited file nor a stray field value carries it out
 * of range.
 */
#include "window/LibraryPrefs.h"

#include "ui/theme/JsonReading.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
bool isAbsolute (const juce::var& value)
{
    return value.isString() && value.toString().isNotEmpty() && juce::File::isAbsolutePath (value.toString());
}
} // namespace

juce::File LibraryPrefs::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("ZIB")
        .getChildFile ("Velka")
        .getChildFile ("library.json");
}

float LibraryPrefs::limitVolume (double db) noexcept
{
    // std::clamp would hand NaN back unchanged, as its comparisons with NaN are false.
    if (std::isnan (db))
        return kDefaultVolumeDb;
    return static_cast<float> (std::clamp (db, static_cast<double> (kMinVolumeDb), static_cast<double> (kMaxVolumeDb)));
}

float LibraryPrefs::previewGain (float db) noexcept
{
    // Negated so that NaN also ends here as silence; at -60 dB the formula below would still give
    // 0.001.
    if (! (db > kMinVolumeDb))
        return 0.0f;
    return std::pow (10.0f, std::min (db, kMaxVolumeDb) / 20.0f);
}

void LibraryPrefs::read (const juce::var& json)
{
    auto* object = json.getDynamicObject();
    folder.clear();
    favorites.clear();
    autoPlay = true;
    volumeDb = kDefaultVolumeDb;
    if (object == nullptr)
        return;

    const auto folderValue = object->getProperty ("folder");
    if (isAbsolute (folderValue))
        folder = folderValue.toString();

    if (const auto* items = object->getProperty ("favorites").getArray())
        for (const auto& item : *items)
            favorites.add (item.toString());

    const auto autoPlayValue = object->getProperty ("autoPlay");
    // A missing key reads as void, which would convert to false and override the default of true.
    if (! autoPlayValue.isVoid())
        autoPlay = static_cast<bool> (autoPlayValue);

    const auto volume = object->getProperty ("volumeDb");
    // A whole number in the file arrives as an integer, not a double; other types keep the
    // default.
    if (volume.isInt() || volume.isInt64() || volume.isDouble())
        volumeDb = limitVolume (static_cast<double> (volume));

    const auto open = object->getProperty ("openFolder");
    if (isAbsolute (open))
        openFolder = open.toString();
}

void LibraryPrefs::load (const juce::File& file)
{
    read (zib::ui::json::parseFile (file));
}

juce::String LibraryPrefs::toJson() const
{
    auto* object = new juce::DynamicObject();
    // The var takes over the raw object by reference count and frees it on return.
    juce::var json (object);
    object->setProperty ("folder", folder);
    juce::Array<juce::var> keys;
    for (const auto& key : favorites)
        keys.add (key);
    object->setProperty ("favorites", keys);
    object->setProperty ("autoPlay", autoPlay);
    object->setProperty ("volumeDb", static_cast<double> (limitVolume (volumeDb)));
    if (openFolder.isNotEmpty())
        object->setProperty ("openFolder", openFolder);
    return juce::JSON::toString (json, false, 15);
}

bool LibraryPrefs::save (const juce::File& file) const
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    return file.replaceWithText (toJson(), false, false, "\r\n");
}
} // namespace zib::velka
