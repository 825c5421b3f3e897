#pragma once

// Files for the window tests: a scratch folder that is removed afterwards, a
// temporary HOME, synthesised WAV files, and kit or project text naming samples.

#include "support/RiffBytes.h"
#include "support/ScratchFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zib::test::window
{
using ScratchFolder = zib::test::ScratchFolder;

// HOME points into a scratch folder for the scope, with no XDG folder
// overriding it.
class ScopedHome
{
public:
    ScopedHome()
    {
        if (const char* old = std::getenv ("HOME"))
            saved_ = old;
        if (const char* config = std::getenv ("XDG_CONFIG_HOME"))
            savedConfig_ = config, hadConfig_ = true;
        ::unsetenv ("XDG_CONFIG_HOME");
        ::setenv ("HOME", scratch_.folder().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome()
    {
        ::setenv ("HOME", saved_.toRawUTF8(), 1);
        if (hadConfig_)
            ::setenv ("XDG_CONFIG_HOME", savedConfig_.toRawUTF8(), 1);
    }
    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

    const juce::File& folder() const noexcept { return scratch_.folder(); }

private:
    ScratchFolder scratch_;
    juce::String saved_, savedConfig_;
    bool hadConfig_ = false;
};

// A 16-bit WAV with one constant value per channel (exact in 16 bits), made
// in its folder.
inline juce::File writeWav (const juce::File& file, const std::vector<float>& channelValues, int frames, double rate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::AudioBuffer<float> buffer (static_cast<int> (channelValues.size()), frames);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), channelValues[static_cast<std::size_t> (ch)], frames);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned> (buffer.getNumChannels()), 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}
// A 16-bit mono WAV of the given frames whose samples are a hole in the
// file (zeros, sparse on disk): long to decode, quick to make.
inline juce::File writeSparseWav (const juce::File& file, juce::int64 frames, int rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (! ::velka::test::riff_bytes::writeSparseWave (file.getFullPathName().toStdString(), static_cast<std::uint32_t> (rate),
                                                      static_cast<std::uint64_t> (frames)))
        return {};
    return file;
}
// A 16-bit WAV of the given channels (all the same length).
inline juce::File writeWavChannels (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    const int frames = channels.empty() ? 0 : static_cast<int> (channels[0].size());
    juce::AudioBuffer<float> buffer (static_cast<int> (channels.size()), frames);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, channels[static_cast<std::size_t> (ch)].data(), frames);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned> (buffer.getNumChannels()), 16, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}
// A kit (or project) document whose pad cells name these samples, pad 0
// first; an empty name leaves its cell without a sample.
inline juce::String padsNaming (const juce::StringArray& names)
{
    juce::Array<juce::var> cells;
    for (const auto& name : names)
    {
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("file", name);
        cells.add (juce::var (cell));
    }
    auto* document = new juce::DynamicObject();
    document->setProperty ("pads", cells);
    return juce::JSON::toString (juce::var (document));
}
} // namespace zib::test::window
