// The processor's plug-in state (preset text, marker, pad references), the
// pack folders and the loading of pad samples from disk. Message thread.

#include "plugin/ZibVelkaAudioProcessor.h"

#include "services/PackFolders.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace zib::velka
{
namespace
{
constexpr const char* kSamplesMarker = "==ZIB-SAMPLES==";
constexpr const char* kKickWord = "kick";
constexpr const char* kHiddenPrefix = "._"; // resource forks copied from other systems

// Ten minutes at 192 kHz: anything longer is not a drum sample and would ask
// for gigabytes.
constexpr juce::int64 kMaxSampleFrames = juce::int64 { 10 } * 60 * 192000;

// Only regular files are opened: a FIFO or a device would block the reader.
bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

// The decimal number at the start of text (leading spaces and a sign allowed),
// 0 when there is none; values beyond the int range read as out of range.
long long leadingNumber (const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<long long> (value * 10 + (text[i] - '0'), LLONG_MAX / 10);
    return negative ? -value : value;
}
} // namespace

// Unlike the window's first workspace, a VELKA_PACK_DIR folder that does not
// exist falls back to the defaults, and the last default is taken unchecked.
juce::File ZibVelkaAudioProcessor::drumPackDir() const
{
    if (const auto env = packFolderFromEnvironment(); env && env->isDirectory())
        return *env;

    const auto candidates = defaultPackFolders();
    if (candidates[0].isDirectory())
        return candidates[0];
    if (candidates[1].isDirectory())
        return candidates[1];
    return candidates[2];
}

bool ZibVelkaAudioProcessor::loadPadFromFile (int pad, const juce::File& file)
{
    if (pad < 0 || pad >= kNumPads || engine_ == nullptr || ! isRegularFile (file))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (formats_.createReaderFor (file));
    if (reader == nullptr)
        return false;

    const auto length = reader->lengthInSamples;
    if (length <= 0 || length > kMaxSampleFrames || reader->numChannels < 1)
        return false;

    std::vector<float> samples (static_cast<std::size_t> (length));
    float* channels[] = { samples.data() };
    if (! reader->read (channels, 1, 0, static_cast<int> (length)))
        return false;

    const double rate = reader->sampleRate;
    // A refused load (no room in the engine's queue) is not a success.
    if (! engine_->loadPad (pad, std::move (samples), static_cast<float> (rate)))
        return false;
    if (rate > 0.0)
        tailSeconds_.store (std::max (tailSeconds_.load (std::memory_order_relaxed), static_cast<double> (length) / rate),
                            std::memory_order_relaxed);
    return true;
}

void ZibVelkaAudioProcessor::loadDefaultDrumPads()
{
    const auto pack = drumPackDir();
    if (engine_ == nullptr || ! pack.isDirectory())
        return;

    std::vector<juce::File> files;
    // noCycles: a link back up the tree must not make the walk endless.
    for (const auto& entry : juce::RangedDirectoryIterator (pack, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        if (name.endsWithIgnoreCase (".wav") && ! name.startsWith (kHiddenPrefix))
            files.push_back (file);
    }

    std::stable_sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().toStdString() < b.getFileName().toStdString();
    });

    const auto kick = std::find_if (files.begin(), files.end(), [] (const juce::File& f) {
        return f.getFileNameWithoutExtension().toLowerCase().contains (kKickWord);
    });
    if (kick != files.end())
        std::rotate (files.begin(), kick, kick + 1);

    const int count = std::min (static_cast<int> (files.size()), kNumPads);
    for (int pad = 0; pad < count; ++pad)
    {
        const auto& file = files[static_cast<std::size_t> (pad)];
        if (loadPadFromFile (pad, file))
            padSampleNames_[static_cast<std::size_t> (pad)] = file.getRelativePathFrom (pack).replaceCharacter ('\\', '/');
    }
}

PresetResult ZibVelkaAudioProcessor::applyPresetText (const std::string& text)
{
    absorbQueuedParameters();
    auto result = loadPresetText (model_, text);
    if (result.ok)
    {
        syncParamsFromModel();
        publish();
    }
    return result;
}

void ZibVelkaAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    absorbQueuedParameters();
    std::string text = savePresetText (model_);
    text += "\n";
    text += kSamplesMarker;
    text += "\n";
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const auto& reference = padSampleNames_[static_cast<std::size_t> (pad)];
        if (reference.isEmpty())
            continue;
        text += std::to_string (pad) + "=" + reference.toStdString() + "\n";
    }
    destination.replaceAll (text.data(), text.size());
}

void ZibVelkaAudioProcessor::setStateInformation (const void* data, int size)
{
    stateRestored_.store (true, std::memory_order_relaxed);
    const std::string text = data != nullptr && size > 0 ? std::string (static_cast<const char*> (data), static_cast<std::size_t> (size))
                                                         : std::string();
    const auto marker = text.find (kSamplesMarker);
    applyPresetText (marker == std::string::npos ? text : text.substr (0, marker));
    if (marker == std::string::npos)
        return;

    const auto pack = drumPackDir();
    const bool packExists = pack.isDirectory();

    // Lines after the marker line; the marker line's own rest is not a pad line.
    std::size_t start = text.find ('\n', marker);
    while (start != std::string::npos && start < text.size())
    {
        const auto lineStart = start + 1;
        const auto lineEnd = text.find ('\n', lineStart);
        const auto line = text.substr (lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        start = lineEnd;

        const auto equals = line.find ('=');
        if (equals == std::string::npos)
            continue;
        const auto pad = leadingNumber (line.substr (0, equals));
        const auto referenceText = line.substr (equals + 1);
        if (pad < 0 || pad >= kNumPads || referenceText.empty())
            continue;

        const auto reference = juce::String::fromUTF8 (referenceText.c_str(), static_cast<int> (referenceText.size()));
        padSampleNames_[static_cast<std::size_t> (pad)] = reference;

        // A full path stands on its own; a relative one needs the pack folder.
        if (juce::File::isAbsolutePath (reference))
            loadPadFromFile (static_cast<int> (pad), juce::File (reference));
        else if (packExists)
            loadPadFromFile (static_cast<int> (pad), pack.getChildFile (reference));
    }
}
} // namespace zib::velka
