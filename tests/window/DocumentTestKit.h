#pragma once

// What the window document tests share: a temporary HOME with a workspace
// folder, synthesised WAV files, dialogs that answer from a script and record
// what they were asked, and a stand-in for the window's pad operations over a
// real engine (decoding, references relative to the workspace, the pad record
// pushed into the engine).

#include "core/Model.h"
#include "dsp/engine/DrumEngine.h"
#include "window/KitDocument.h"
#include "window/SavedFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace velka::test
{
// HOME points at a fresh folder for the test's life; workspace() lies inside it.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velka-docs-" + juce::Uuid().toString());
        root.createDirectory();
        if (const char* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        workspace().createDirectory();
    }

    ~TemporaryHome()
    {
        if (previousHome)
            ::setenv ("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv ("HOME");
        root.setReadOnly (false, true);
        root.deleteRecursively();
    }

    juce::File workspace() const { return root.getChildFile ("Music").getChildFile ("Workspace"); }

    juce::File root;

private:
    std::optional<std::string> previousHome;
};

// A mono 16-bit WAV of a decaying sine, `frames` long; false when it could not be written.
inline bool writeSine (const juce::File& file, int frames, double hz, double rate = 48000.0)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::AudioBuffer<float> buffer (1, frames);
    for (int i = 0; i < frames; ++i)
        buffer.setSample (0, i, static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)
                                                    * std::exp (-3.0 * i / frames)));

    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (file);
    if (! stream->openedOk())
    {
        delete stream;
        return false;
    }
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 1, 16, {}, 0));
    if (writer == nullptr)
    {
        delete stream;
        return false;
    }
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

// Dialogs that answer from a script and record every question.
class ScriptedDialogs final : public zib::velka::FileDialogs
{
public:
    juce::File saveAnswer; // the chooser's answer; the empty File cancels
    juce::File openAnswer;
    bool overwriteAnswer = true;

    juce::StringArray saveTitles, savePatterns;
    juce::Array<juce::File> overwriteQuestions;
    juce::Array<juce::File> writeFailures;
    // Every load report; and of each, the references not found and those
    // not loaded (a list only where the report has some).
    std::vector<zib::velka::KitLoadReport> loadReports;
    std::vector<juce::StringArray> missingReports;
    std::vector<juce::StringArray> unloadedReports;
    struct Refusal
    {
        juce::File file;
        juce::String reason;
        int padNumber = 0;
    };
    std::vector<Refusal> refusedSamples;

    int dialogCount() const
    {
        return overwriteQuestions.size() + writeFailures.size() + static_cast<int> (loadReports.size())
               + static_cast<int> (refusedSamples.size());
    }

    void chooseSaveFile (const juce::String& title, const juce::File&, const juce::String& pattern,
                         std::function<void (juce::File)> done) override
    {
        saveTitles.add (title);
        savePatterns.add (pattern);
        done (saveAnswer);
    }
    void chooseOpenFile (const juce::String&, const juce::File&, const juce::String&, std::function<void (juce::File)> done) override
    {
        done (openAnswer);
    }
    void confirmOverwrite (const juce::File& file, std::function<void (bool)> done) override
    {
        overwriteQuestions.add (file);
        done (overwriteAnswer);
    }
    void showWriteFailed (const juce::File& file) override { writeFailures.add (file); }
    void showLoadReport (const zib::velka::KitLoadReport& report) override
    {
        loadReports.push_back (report);
        if (! report.missingSamples.isEmpty())
            missingReports.push_back (report.missingSamples.references());
        if (! report.unloadedSamples.isEmpty())
            unloadedReports.push_back (report.unloadedSamples.references());
    }
    void clearReports()
    {
        loadReports.clear();
        missingReports.clear();
        unloadedReports.clear();
    }
    void showSampleNotLoaded (const juce::File& file, const juce::String& reason, int padNumber) override
    {
        refusedSamples.push_back ({ file, reason, padNumber });
    }
};

// The one sample a report's list names: its pad, reference and reason.
inline void expectOnly (const zib::velka::SampleRefusals& refusals, int pad, const juce::String& reference,
                        const juce::String& reason = {})
{
    ASSERT_EQ (refusals.size(), 1) << refusals.references().joinIntoString (", ");
    EXPECT_EQ (refusals[0].pad, pad);
    EXPECT_EQ (refusals[0].reference, reference);
    EXPECT_EQ (refusals[0].reason, reason);
}

// The window's pad operations over a real engine, as the pads part of the
// window does them: references relative to the workspace, the bench's pad
// record decoding samples and pushing its settings into the engine.
class TestPads final : public zib::velka::KitActions
{
public:
    explicit TestPads (juce::File workspaceFolder) : workspace (std::move (workspaceFolder))
    {
        engine.prepare (48000.0f);
        bench.assignments.centrePad = model.centre.pad; // as the window adopts it from its model
    }

    zib::velka::DrumEngine engine;
    zib::velka::KitBench bench;
    zib::velka::Model model;
    juce::File workspace;
    zib::velka::DelayTempo delay;
    int kitAppliedCount = 0;

    // Runs the audio side once so the command ring never fills in a test.
    void drain()
    {
        std::vector<float> left (64), right (64);
        float* channels[] = { left.data(), right.data() };
        engine.process (channels, 2, 64);
    }

    juce::String sampleRef (const juce::File& file) const override
    {
        if (file.isAChildOf (workspace))
            return file.getRelativePathFrom (workspace).replaceCharacter ('\\', '/');
        return file.getFullPathName();
    }

    juce::File resolveSampleRef (const juce::String& reference) const override
    {
        if (juce::File::isAbsolutePath (reference))
            return juce::File (reference);
        return workspace.getChildFile (reference);
    }

    // The bench's own pad record does the decoding, as in the window.
    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override
    {
        drain();
        return bench.pads.loadWavIntoPad (engine, pad, file, refusal);
    }
    bool loadWavIntoPad (int pad, const juce::File& file) { return loadWavIntoPad (pad, file, nullptr); }

    void awaitSound (int pad, const juce::File& file, int frames) override
    {
        drain();
        bench.pads.awaitSound (engine, pad, file, frames);
    }

    bool landSound (int pad, const juce::File& file, zib::velka::PadSamples::PadSound sound, juce::String* refusal) override
    {
        drain();
        return bench.pads.land (engine, pad, file, std::move (sound), refusal);
    }

    void clearPadSample (int pad) override
    {
        drain();
        bench.pads.clearPadSample (engine, pad);
    }

    void pushPadParams (int pad)
    {
        bench.pads.pushPadParams (engine, pad, false);
        drain();
    }

    void padMuteSoloApplied (int pad, bool mute, bool solo) override
    {
        model.padMute[pad] = mute;
        model.padSolo[pad] = solo;
        drain();
    }

    double tempo() const override { return model.bpm; }
    zib::velka::DelayTempo delayTempo() const override { return delay; }
    void setDelayTempo (zib::velka::DelayTempo d) override { delay = d; }
    void kitApplied() override { ++kitAppliedCount; }

    juce::var buildKit() const { return zib::velka::kit_document::build (bench, engine, *this); }
    juce::String kitLine() const { return zib::velka::saved_files::jsonLine (buildKit()); }
};
// Sixteen synthesised samples in the workspace's "Kit" folder, loaded
// with settings that differ on every pad, and a mixer and buses set apart
// from the defaults.

inline int framesOf (int pad) { return 2000 + 150 * pad; }

inline juce::File sampleFile (const juce::File& ws, int pad)
{
    return ws.getChildFile ("Kit").getChildFile ("pad " + juce::String (pad) + ".wav");
}

// Sixteen synthesised samples with settings that differ on every pad.
inline void fillDistinct (TestPads& pads)
{
    auto& e = pads.engine;
    auto& b = pads.bench;
    for (int i = 0; i < 16; ++i)
    {
        const auto file = sampleFile (pads.workspace, i);
        ASSERT_TRUE (writeSine (file, framesOf (i), 90.0 + 40.0 * i));
        ASSERT_TRUE (pads.loadWavIntoPad (i, file));

        auto& p = b.pads.settings[static_cast<size_t> (i)];
        p.semitones = i - 8;
        p.cents = 3 * i - 20;
        p.choke = i % 5;
        p.voices = (i % 2) == 1;
        p.params.startFrame = 10 * i;
        p.params.endFrame = framesOf (i) - 5 * i;
        p.params.fadeInMs = 1.5 * i;
        p.params.fadeOutMs = 2.25 * i + 0.125;
        p.params.reversed = (i % 3) == 0;
        p.params.playType = i % 3;
        const float gain = 0.1f + 0.05f * static_cast<float> (i);
        e.setPadGain (i, gain);
        p.params.levelDb = std::clamp (20.0f * std::log10 (gain), -24.0f, 6.0f);
        pads.pushPadParams (i);

        e.setPadMute (i, i == 4);
        e.setPadSolo (i, i == 7);
        e.setPadFilterType (i, static_cast<zib::dsp::FilterType> (i % 3));
        e.setPadFilterStyle (i, static_cast<zib::dsp::FilterStyle> (i % 4));
        e.setPadFilterCutoff (i, 200.0f + 100.0f * i);
        e.setPadFilterResonance (i, 0.5f + 0.01f * i);
        e.setPadFilterMix (i, 1.0f - 0.02f * i);
        e.setPadFilterEnabled (i, (i % 2) == 0);
        e.setPadDistortionStyle (i, static_cast<zib::dsp::DistortionStyle> (i % 5));
        e.setPadDistortionDrive (i, 1.0f + 0.25f * i);
        e.setPadDistortionMix (i, 0.5f + 0.01f * i);
        e.setPadDistortionLevel (i, 0.8f + 0.01f * i);
        e.setPadDistortionEnabled (i, (i % 4) == 1);
        e.setPadChainOrderFilterFirst (i, (i % 2) == 1);

        b.padSends[static_cast<size_t> (i)] = { 0.03f * i, 0.9f - 0.04f * i };
        b.padPans[static_cast<size_t> (i)] = -1.0f + 0.125f * i;
        e.setPadSend (i, 0, b.padSends[static_cast<size_t> (i)][0]);
        e.setPadSend (i, 1, b.padSends[static_cast<size_t> (i)][1]);
        pads.model.padMute[i] = i == 4;
        pads.model.padSolo[i] = i == 7;
        pads.drain();
    }
    b.assignments.centrePad = 5;
    b.multiSource = false;
    b.multiInput = true;
    b.playOnSelect = false;
    b.assignments.onsets = { 0x0001, 0x0310, 0x8000, 0x00F0 };
    b.assignments.rests = { 0, 0x0002, 0, 0x4000 };
    pads.delay = { false, 3 };
    e.setSendPreFader (0, true);
    e.setSendPreFader (1, false);
    e.setBusReverb ({ true, 0.7f, 4.5f, 25.0f, 6000.0f, 180.0f });
    zib::dsp::BusDelaySettings dl;
    dl.enabled = true;
    dl.type = 1;
    dl.timeSec = 0.5f;
    dl.feedback = 0.6f;
    dl.analogTimeSec = 0.2f;
    dl.warmth = 0.8f;
    dl.freeze = true;
    e.setBusDelay (dl);
}

} // namespace velka::test
