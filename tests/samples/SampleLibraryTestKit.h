#pragma once

// Temporary sample folders and synthesised sounds for the sample library's
// tests: sounds are written with JUCE's own writers, so every format the
// library decodes is covered without any third-party file.

#include "support/ScratchFolder.h"
#include "ui/samples/SampleLibrary.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velka::test::samples
{
// A private folder under the temporary folder, deleted with its content.
class TempFolder
{
public:
    // inMemory puts it on /dev/shm when there is one: for trees of
    // thousands of folders, which a slow disk makes and deletes slowly.
    explicit TempFolder (bool inMemory = false)
        : scratch_ ("velka-library", base (inMemory))
    {
    }

    const juce::File& root() const noexcept { return scratch_.folder(); }

    // A folder (and its parents) below the root.
    juce::File folder (const juce::String& relative) const
    {
        auto f = root().getChildFile (relative);
        f.createDirectory();
        return f;
    }

    // An empty (non-audio) file below the root.
    juce::File touch (const juce::String& relative) const
    {
        auto f = root().getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("not audio");
        return f;
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

private:
    static juce::File base (bool inMemory)
    {
        const juce::File shm ("/dev/shm");
        if (inMemory && shm.isDirectory() && shm.hasWriteAccess())
            return shm;
        return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    zib::test::ScratchFolder scratch_;
};

enum class Format
{
    wav,
    aiff,
    flac,
    ogg
};

// Channel c, frame i of the test sound: a sine whose amplitude differs per
// channel, so the mono mix tells an average from a single channel.
inline float testFrame (int channel, int frame, double rate)
{
    const float amplitude = channel == 0 ? 0.5f : 0.25f;
    return amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * frame / rate));
}

// Writes `frames` frames of the test sound (or of `fill` when given) to the
// file in the format; false when the writer refused.
inline bool writeSound (const juce::File& file, Format format, int channels, int frames, double rate = 44100.0,
                        const std::function<float (int, int)>& fill = {})
{
    std::unique_ptr<juce::AudioFormat> writerFormat;
    switch (format)
    {
        case Format::wav: writerFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case Format::aiff: writerFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        case Format::flac: writerFormat = std::make_unique<juce::FlacAudioFormat>(); break;
        case Format::ogg: writerFormat = std::make_unique<juce::OggVorbisAudioFormat>(); break;
    }
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto* stream = new juce::FileOutputStream (file);
    if (! stream->openedOk())
    {
        delete stream;
        return false;
    }
    const int quality = format == Format::ogg ? 8 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        writerFormat->createWriterFor (stream, rate, static_cast<unsigned int> (channels), 16, {}, quality));
    if (writer == nullptr)
    {
        delete stream; // not taken over when the writer fails
        return false;
    }
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, fill ? fill (c, i) : testFrame (c, i, rate));
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

inline bool writeWav (const juce::File& file, int frames = 4410, int channels = 1, double rate = 44100.0)
{
    return writeSound (file, Format::wav, channels, frames, rate);
}

// What a browser lists: its sounds by display name, its sub-folders by name.
inline std::vector<juce::String> names (const zib::ui::SampleLibrary& library)
{
    std::vector<juce::String> out;
    for (const auto& e : library.entries())
        out.push_back (e.displayName);
    return out;
}

inline std::vector<juce::String> folderNames (const zib::ui::SampleLibrary& library)
{
    std::vector<juce::String> out;
    for (const auto& f : library.subFolders())
        out.push_back (f.getFileName());
    return out;
}
} // namespace velka::test::samples
