/*
 * Keeps one window size in a small JSON file and decides which sizes are worth writing. Reading is
 * strict: load needs both numbers to pass dimension, so one bad value discards the pair. settled
 * decides when to write, comparing with the size given to opened until the first differing size
 * arrives.
 */
#include "plugin/EditorSizeMemory.h"

#include "ui/theme/JsonReading.h"

namespace zib::velka
{
namespace
{
const juce::Identifier kWidth ("width");
const juce::Identifier kHeight ("height");
// Far beyond any screen: a larger number is no size the editor was given.
constexpr int kLargest = 100000;
constexpr juce::int64 kMaxFileBytes = 4096;

std::optional<int> dimension (const juce::var& object, const juce::Identifier& key)
{
    const auto value = object.getProperty (key, {});
    // A missing key comes back as a void var and fails here, as does a number written as text.
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return std::nullopt;
    const auto number = static_cast<double> (value);
    // Tested before rounding, so 0.6 is refused although it would round to 1.
    if (! (number >= 1.0 && number <= kLargest)) // NaN fails too
        return std::nullopt;
    return juce::roundToInt (number);
}
} // namespace

EditorSizeMemory::EditorSizeMemory (juce::File file) : file_ (std::move (file)) {}

juce::File EditorSizeMemory::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("ZIB")
        .getChildFile ("Velka")
        .getChildFile ("Standalone.json");
}

std::optional<std::pair<int, int>> EditorSizeMemory::load() const
{
    const auto document = zib::ui::json::parseFile (file_, kMaxFileBytes);
    if (! zib::ui::json::isObject (document))
        return std::nullopt;
    const auto width = dimension (document, kWidth);
    const auto height = dimension (document, kHeight);
    if (! width || ! height)
        return std::nullopt;
    return std::pair { *width, *height };
}

bool EditorSizeMemory::save (int width, int height) const
{
    auto* object = new juce::DynamicObject();
    object->setProperty (kWidth, width);
    object->setProperty (kHeight, height);
    file_.getParentDirectory().createDirectory(); // a failure shows as a failed write
    return file_.replaceWithText (juce::JSON::toString (juce::var (object), true), false, false, "\r\n");
}

void EditorSizeMemory::opened (int width, int height)
{
    opening_ = { width, height };
    chosen_ = false;
}

bool EditorSizeMemory::settled (int width, int height)
{
    // Opened at 1440 x 932, settling there writes nothing; once 1200 x 777 has settled, a return
    // to 1440 x 932 is saved too.
    if (! chosen_ && std::pair { width, height } == opening_)
        return false;
    // Set before the write, so a failed save still counts as a choice.
    chosen_ = true;
    return save (width, height);
}
} // namespace zib::velka
