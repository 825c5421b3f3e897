#include "plugin/StandaloneSettings.h"

#include "core/MarkupDepth.h"
#include "ui/samples/RegularFileStream.h"
#include "ui/theme/JsonReading.h"

#include <cstring>

namespace zib::velka::standalone_settings
{
namespace
{
// The wrapper writes XML. PropertiesFile would also take a binary file (a
// magic number, then a count of entries it loops over whatever the file
// holds), so the file must begin, past white space, with markup.
bool isSafe (const juce::File& settings)
{
    const auto bytes = zib::ui::RegularFileStream::readAll (settings, zib::ui::json::kMaxBytes);
    if (! bytes)
        return false;
    const auto* text = static_cast<const char*> (bytes->getData());
    const auto size = bytes->getSize();
    constexpr unsigned char kByteOrderMark[] = { 0xef, 0xbb, 0xbf };
    std::size_t first = size >= 3 && std::memcmp (text, kByteOrderMark, 3) == 0 ? 3 : 0;
    while (first < size && juce::CharacterFunctions::isWhitespace (text[first]))
        ++first;
    return (first == size || text[first] == '<') && markupIsSafeToParse (text, size);
}
} // namespace

juce::PropertiesFile::Options options (const juce::String& applicationName)
{
    juce::PropertiesFile::Options settings;
    settings.applicationName = applicationName;
    settings.filenameSuffix = ".settings";
    settings.osxLibrarySubFolder = "Application Support";
    settings.folderName = "~/.config";
    return settings;
}

juce::File fileFor (const juce::String& applicationName) { return options (applicationName).getDefaultFile(); }

juce::File setAsideIfUnsafe (const juce::File& settings)
{
    // Anything at the path counts, a FIFO or a folder included.
    if (settings == juce::File() || ! settings.exists() || isSafe (settings))
        return {};
    const auto aside = settings.getSiblingFile (settings.getFileName() + ".refused").getNonexistentSibling (false);
    if (! settings.moveFileTo (aside))
        return {};
    juce::Logger::writeToLog ("The settings file " + settings.getFullPathName() + " could not be read safely; it was moved to "
                              + aside.getFullPathName() + " and the defaults are used.");
    return aside;
}
} // namespace zib::velka::standalone_settings
