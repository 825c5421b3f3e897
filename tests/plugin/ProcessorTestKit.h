#pragma once

// Shared pieces of the processor tests: a private pack folder of synthesised
// WAV files (pointed to by VELKA_PACK_DIR, with HOME moved so no real Music
// folder leaks in), the plug-in loaded in the test host at 48 kHz, the MIDI
// notes it sent, and state texts built from a model.

#include "core/Model.h"
#include "core/PresetDocument.h"
#include "support/Vst3TestHost.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zib::test
{
// Sets an environment variable for the life of the object (unset: nullopt).
class ScopedEnv
{
public:
    ScopedEnv (const char* name, const std::optional<std::string>& value) : name_ (name)
    {
        if (const char* old = std::getenv (name))
            old_ = old;
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv (name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv (name_.c_str());
    }
    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A mono or stereo WAV of a decaying sine (left) and its inverse (right).
inline bool writeWav (const juce::File& file, int frames, double rate = 48000.0, int channels = 1, float hz = 220.0f)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream, rate, static_cast<unsigned> (channels), 16, {}, 0));
    if (writer == nullptr)
    {
        delete stream; // not owned when the writer could not be made
        return false;
    }
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int i = 0; i < frames; ++i)
    {
        const float s = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * hz * static_cast<float> (i / rate))
                        * std::exp (-static_cast<float> (i) / static_cast<float> (frames));
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, c == 0 ? s : -s);
    }
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

// A private home and pack folder; VELKA_PACK_DIR names the pack (or, with
// usePack false, a folder that does not exist).
class PackFolder
{
public:
    explicit PackFolder (bool usePack = true)
        : root_ (juce::File::createTempFile ("velka-pack")),
          home_ (root_.getChildFile ("home").getFullPathName().toStdString()),
          pack_ (root_.getChildFile ("pack").getFullPathName().toStdString()),
          homeEnv_ ("HOME", home_),
          packEnv_ ("VELKA_PACK_DIR", usePack ? pack_ : root_.getChildFile ("missing").getFullPathName().toStdString())
    {
        root_.getChildFile ("home").createDirectory();
        if (usePack)
            folder().createDirectory();
    }
    ~PackFolder() { root_.deleteRecursively(); }

    juce::File folder() const { return juce::File (pack_); }
    juce::File outside() const { return root_.getChildFile ("elsewhere"); }

    // A WAV inside the pack; returns its file.
    juce::File add (const juce::String& relativePath, int frames, double rate = 48000.0, int channels = 1)
    {
        return written (folder().getChildFile (relativePath), frames, rate, channels);
    }
    // A WAV outside it, as the user's other sounds are; returns its file.
    juce::File addOutside (const juce::String& relativePath, int frames)
    {
        return written (outside().getChildFile (relativePath), frames, 48000.0, 1);
    }

private:
    static juce::File written (const juce::File& file, int frames, double rate, int channels)
    {
        EXPECT_TRUE (writeWav (file, frames, rate, channels)) << file.getFullPathName();
        return file;
    }

    juce::File root_;
    std::string home_, pack_;
    ScopedEnv homeEnv_, packEnv_;
};

// One MIDI channel-voice event the plug-in sent.
struct Note
{
    std::int64_t sample = 0;
    bool on = false;
    int channel = 0;
    int note = 0;
    int velocity = 0;

    bool operator== (const Note& o) const
    {
        return sample == o.sample && on == o.on && channel == o.channel && note == o.note && velocity == o.velocity;
    }
};

inline std::ostream& operator<< (std::ostream& os, const Note& n)
{
    return os << (n.on ? "on " : "off ") << "@" << n.sample << " ch" << n.channel << " n" << n.note << " v" << n.velocity;
}

inline std::vector<Note> notesOf (const Vst3TestHost& host)
{
    std::vector<Note> notes;
    for (const auto& e : host.capturedMidi())
    {
        const auto& m = e.message;
        if (m.isNoteOn())
            notes.push_back ({ e.samplePosition, true, m.getChannel(), m.getNoteNumber(), m.getVelocity() });
        else if (m.isNoteOff())
            notes.push_back ({ e.samplePosition, false, m.getChannel(), m.getNoteNumber(), 0 });
    }
    return notes;
}

inline std::vector<Note> onsOf (const std::vector<Note>& notes)
{
    std::vector<Note> ons;
    for (const auto& n : notes)
        if (n.on)
            ons.push_back (n);
    return ons;
}

// Compares the sent notes with the expected ones: note-ons exactly;
// note-offs may come one sample early, because they are truncated from the
// host's quarter-note position, which carries rounding.
inline void expectNotes (const std::vector<Note>& actual, const std::vector<Note>& expected, int offSlack = 1)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        auto a = actual[i];
        const auto& e = expected[i];
        if (! e.on && a.sample < e.sample && a.sample >= e.sample - offSlack)
            a.sample = e.sample;
        EXPECT_EQ (a, e) << "event " << i;
    }
}

// Every note-on is ended by a note-off of the same channel and note, and
// nothing is ended twice or without a start.
inline void expectBalanced (const std::vector<Note>& notes)
{
    int open[17][128] {};
    for (const auto& n : notes)
    {
        auto& count = open[n.channel][n.note];
        if (n.on)
            ++count;
        else
        {
            EXPECT_GT (count, 0) << "note-off without a note-on: " << n;
            --count;
        }
    }
    for (int c = 1; c <= 16; ++c)
        for (int k = 0; k < 128; ++k)
            EXPECT_EQ (open[c][k], 0) << "hanging note ch" << c << " n" << k;
}

inline zib::velka::Model doublesModel()
{
    zib::velka::Model m;
    m.applyConfig (zib::velka::configDoubles());
    return m;
}

// The plug-in's state text: preset, marker, pad lines.
inline std::string stateText (const zib::velka::Model& model, const std::string& padLines = {})
{
    return zib::velka::savePresetText (model) + "\n==ZIB-SAMPLES==\n" + padLines;
}

inline juce::MemoryBlock blockOf (const std::string& text) { return juce::MemoryBlock (text.data(), text.size()); }

// The state a processor saves when its host asks for it, on the calling thread.
inline std::string savedStateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// A state restored into a processor as its host restores one, on the calling thread.
inline void restoreInto (juce::AudioProcessor& processor, const std::string& text)
{
    processor.setStateInformation (text.data(), static_cast<int> (text.size()));
}

inline std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// The plug-in's state as a project document (void when the text is not one).
inline juce::var documentOf (const std::string& state)
{
    juce::var document;
    if (juce::JSON::parse (juce::String::fromUTF8 (state.data(), static_cast<int> (state.size())), document).failed())
        return {};
    return document;
}

// The model's preset text a state carries, in either form of the state.
inline std::string presetTextOf (const std::string& state)
{
    const auto model = documentOf (state).getProperty ("model", {});
    if (model.isString())
        return model.toString().toStdString();
    return state.substr (0, state.find ("\n==ZIB-SAMPLES=="));
}

// The pad references a state carries, as "pad=reference" lines in pad order.
inline std::string padLinesOf (const std::string& state)
{
    const auto marker = state.find ("==ZIB-SAMPLES==\n");
    if (marker != std::string::npos)
        return state.substr (marker + 16);
    const auto pads = documentOf (state).getProperty ("pads", {});
    const auto* cells = pads.getArray();
    if (cells == nullptr)
        return "<no pads>";
    std::string lines;
    for (int pad = 0; pad < cells->size(); ++pad)
    {
        const auto reference = cells->getReference (pad).getProperty ("file", {}).toString();
        if (reference.isNotEmpty())
            lines += std::to_string (pad) + "=" + reference.toStdString() + "\n";
    }
    return lines;
}

inline constexpr double kTestRate = 48000.0;
inline constexpr int kTestBlock = 512;

// Two bars at 120 BPM from the start (at the test rate and block size), then
// a stopped block; the left channel of what played.
inline std::vector<float> renderTwoBars (Vst3TestHost& host)
{
    host.clearCapture();
    host.play (120.0, 0.0);
    host.processInBlocks (2 * 4 * 24000, kTestBlock);
    host.stop();
    host.process (kTestBlock);
    return { host.capturedChannel (0), host.capturedChannel (0) + host.capturedSamples() };
}

// The plug-in in the test host at 48 kHz with a private (empty) pack folder.
class PluginFixture : public ::testing::Test
{
protected:
    void SetUp() override { load(); }

    void load (double rate = kTestRate, int block = kTestBlock)
    {
        const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        host.prepare (rate, block);
    }

    void restore (const zib::velka::Model& model, const std::string& padLines = {})
    {
        host.setPluginState (blockOf (stateText (model, padLines)));
    }

    std::unique_ptr<PackFolder> pack = std::make_unique<PackFolder>();
    Vst3TestHost host;
};
// Counts what the processor tells its host of the user's edits
// (nonParameterStateChanged, which JUCE's VST3 wrapper turns into
// IComponentHandler2::setDirty (true)), and on which thread.
struct ToldCounter final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.nonParameterStateChanged)
            return;
        ++told;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
        if (hostAnswers)
            hostAnswers();
    }
    std::atomic<int> told { 0 };
    std::atomic<int> offMessageThread { 0 };
    // What the host does on a notice (a host that saves at once).
    std::function<void()> hostAnswers;
};

// ---- project documents, as the state tests copy, edit, read and compare them ----

// Editor tests need an X display (the test command runs them under xvfb-run).
inline bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

inline std::string textOfDocument (const juce::var& document)
{
    return juce::JSON::toString (document, true, 15).toStdString();
}

// Where two states differ, as "path: a | b" lines (the model's preset text
// compared as a document of its own); empty when they are the same.
inline std::string differencesOf (const juce::var& a, const juce::var& b, const juce::String& path = {})
{
    const auto asDocument = [] (const juce::var& v) {
        juce::var parsed;
        return v.isString() && v.toString().startsWith ("{") && juce::JSON::parse (v.toString(), parsed).wasOk() ? parsed : v;
    };
    const auto x = asDocument (a), y = asDocument (b);
    if (auto* ox = x.getDynamicObject(); ox != nullptr && y.getDynamicObject() != nullptr)
    {
        std::string found;
        auto keys = juce::StringArray();
        for (const auto& p : ox->getProperties())
            keys.addIfNotAlreadyThere (p.name.toString());
        for (const auto& p : y.getDynamicObject()->getProperties())
            keys.addIfNotAlreadyThere (p.name.toString());
        for (const auto& key : keys)
            found += differencesOf (x.getProperty (key, {}), y.getProperty (key, {}), path + "/" + key);
        return found;
    }
    if (x.isArray() && y.isArray() && x.size() == y.size())
    {
        std::string found;
        for (int i = 0; i < x.size(); ++i)
            found += differencesOf (x[i], y[i], path + "/" + juce::String (i));
        return found;
    }
    const auto tx = juce::JSON::toString (x, true), ty = juce::JSON::toString (y, true);
    return tx == ty ? std::string() : (path + ": " + tx + " | " + ty + "\n").toStdString();
}

inline std::string differencesOf (const std::string& a, const std::string& b) { return differencesOf (documentOf (a), documentOf (b)); }

// A deep copy (a var shares its object).
inline juce::var copyOf (const juce::var& document) { return juce::JSON::parse (juce::JSON::toString (document, true, 15)); }

// The slot at a path of object keys and array indexes ("pads/0/end", "sends/1/0").
inline juce::var* slotAt (juce::var& document, const juce::String& path)
{
    auto* at = &document;
    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
    {
        if (auto* array = at->getArray())
        {
            const int index = part.getIntValue();
            if (index < 0 || index >= array->size())
                return nullptr;
            at = &array->getReference (index);
        }
        else if (auto* object = at->getDynamicObject(); object != nullptr && object->hasProperty (part))
        {
            at = object->getProperties().getVarPointer (part);
        }
        else
        {
            return nullptr;
        }
    }
    return at;
}

// The model a project document holds under "model".
inline zib::velka::Model modelOf (const juce::var& document)
{
    zib::velka::Model model;
    EXPECT_TRUE (zib::velka::loadPresetText (model, document.getProperty ("model", {}).toString().toStdString()).ok);
    return model;
}

inline void setModel (juce::var& document, const zib::velka::Model& model)
{
    const auto text = zib::velka::savePresetText (model);
    document.getDynamicObject()->setProperty ("model", juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}

// Every key, number, flag and text of `expected` is found at the same place
// in `actual` (numbers within float precision); keys only `actual` has are
// not looked at.
inline void expectCarried (const juce::var& expected, const juce::var& actual, const juce::String& path = "")
{
    if (auto* o = expected.getDynamicObject())
    {
        ASSERT_NE (actual.getDynamicObject(), nullptr) << path;
        for (const auto& p : o->getProperties())
        {
            EXPECT_TRUE (actual.getDynamicObject()->hasProperty (p.name)) << path << "/" << p.name.toString();
            expectCarried (p.value, actual.getProperty (p.name, {}), path + "/" + p.name.toString());
        }
        return;
    }
    if (const auto* a = expected.getArray())
    {
        ASSERT_NE (actual.getArray(), nullptr) << path;
        ASSERT_EQ (actual.getArray()->size(), a->size()) << path;
        for (int i = 0; i < a->size(); ++i)
            expectCarried (a->getReference (i), actual.getArray()->getReference (i), path + "/" + juce::String (i));
        return;
    }
    if (expected.isBool())
        EXPECT_EQ (static_cast<bool> (actual), static_cast<bool> (expected)) << path;
    else if (expected.isString())
        EXPECT_EQ (actual.toString(), expected.toString()) << path;
    else
        EXPECT_NEAR (static_cast<double> (actual), static_cast<double> (expected),
                     1e-6 * std::max (1.0, std::abs (static_cast<double> (expected))))
            << path;
}

// A new instance's state as a project document, read through the test host
// (void when the bundle does not load), without the host's own values,
// which would not match a rhythm a test puts in it.
inline juce::var freshDocument()
{
    Vst3TestHost probe;
    if (! probe.load (juce::File (VELKA_VST3_BUNDLE)).wasOk())
        return {};
    probe.prepare (kTestRate, kTestBlock);
    auto document = documentOf (textOf (probe.getPluginState()));
    if (auto* root = document.getDynamicObject())
        root->removeProperty ("hostValues");
    return document;
}

// A JSON object of the members given, in that order.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        o->setProperty (key, value);
    return juce::var (o);
}

// A session document with every pad, mixer, bus and effect value away from
// what a new instance has (fresh: a new instance's document), over a pack
// holding "kick.wav" and "snare.wav" of sampleFrames each.
inline juce::var editedSession (const juce::var& fresh, int sampleFrames)
{
    zib::velka::Model m = doublesModel();
    m.rings[0].pads = 0b01;
    m.rings[1].pads = 0b10;
    m.rings[1].padInverts = 0b01;
    m.centre.pad = 1;
    m.padMute[5] = true;
    const auto preset = zib::velka::savePresetText (m);

    juce::Array<juce::var> pads, sends, pans;
    for (int i = 0; i < 16; ++i)
    {
        const bool loaded = i < 2;
        const double f = i / 16.0;
        pads.add (object ({ { "file", loaded ? juce::var (i == 0 ? "kick.wav" : "snare.wav") : juce::var ("") },
                            { "semitones", -3 + i % 5 },
                            { "cents", 25 },
                            { "pitch", -3 + i % 5 + 0.25 },
                            { "start", loaded ? 100 + i : 0 },
                            { "end", loaded ? sampleFrames - 200 : 0 },
                            { "attackMs", 3.0 + i },
                            { "releaseMs", 40.0 + i },
                            { "reverse", i % 2 == 1 },
                            { "loop", 0 },
                            { "poly", i % 3 == 0 },
                            { "gain", 0.2 + 0.03 * i },
                            { "muteGroup", i % 4 },
                            { "polyphony", i % 3 == 0 ? 4 : 1 },
                            { "muted", i == 5 },
                            { "soloed", false },
                            { "filterType", i % 3 },
                            { "filterStyle", i % 4 },
                            { "filterCutoff", 400.0 + 700.0 * i },
                            { "filterRes", 0.8 + 0.1 * i },
                            { "filterMix", 0.5 + f / 4.0 },
                            { "filterOn", i % 2 == 0 },
                            { "distStyle", i % 5 },
                            { "distDrive", 1.5 + f },
                            { "distMix", 0.4 + f / 4.0 },
                            { "distLevel", 0.9 - f / 4.0 },
                            { "distOn", i % 3 == 1 },
                            { "filterFirst", i % 2 == 1 } }));
        sends.add (juce::Array<juce::var> { 0.1 + f / 2.0, 0.6 - f / 3.0 });
        pans.add (-0.8 + 0.1 * i);
    }

    const auto band = [] (double gain, double ratio, bool solo, double threshold) {
        return object ({ { "gain", gain }, { "ratio", ratio }, { "solo", solo }, { "threshold", threshold } });
    };
    auto fx = object ({
        { "comp", object ({ { "multiband", object ({ { "bands", juce::Array<juce::var> { band (1.0, 3.5, false, -20.0),
                                                                                        band (-2.0, 1.5, true, -12.0),
                                                                                        band (0.5, 4.0, false, -9.0) } },
                                                     { "enabled", false },
                                                     { "highSplit", 3100.0 },
                                                     { "lowSplit", 180.0 } }) },
                            { "output", object ({ { "autoGain", false }, { "ceiling", -1.0 }, { "gain", -2.5 } }) },
                            { "saturation", object ({ { "drive", 6.0 }, { "enabled", false }, { "mix", 0.5 },
                                                      { "mode", 2 }, { "tone", 9000.0 } }) } }) },
        // No control switches the global distortion on, so a session never holds it on.
        { "distortion", object ({ { "drive", 2.2 }, { "enabled", false }, { "level", 0.6 }, { "mix", 0.7 }, { "style", 2 } }) },
        { "filter", object ({ { "cutoff", 3300.0 }, { "enabled", true }, { "mix", 0.8 }, { "resonance", 1.7 },
                              { "style", 1 }, { "type", 2 } }) },
        { "filterFirst", true },
    });

    auto session = object ({
        { "model", juce::String::fromUTF8 (preset.data(), static_cast<int> (preset.size())) },
        { "centrePad", 2 },
        { "multiSource", false },
        { "multiInput", false },
        { "playOnSelect", false },
        { "ringPadMasks", juce::Array<juce::var> { 1, 2, 0, 0 } },
        { "ringPadInverts", juce::Array<juce::var> { 0, 1, 0, 0 } },
        { "pads", pads },
        { "sends", sends },
        { "pans", pans },
        { "busReverb", object ({ { "enabled", true }, { "size", 0.7 }, { "decaySec", 3.5 }, { "preDelayMs", 25.0 },
                                 { "dampingHz", 6500.0 }, { "lowCutHz", 180.0 } }) },
        { "sendPreFader", juce::Array<juce::var> { true, false } },
        { "busDelay", object ({ { "enabled", true }, { "type", "analog" }, { "sync", false }, { "division", 3 },
                                { "timeSec", 0.42 }, { "feedback", 0.55 }, { "toneHz", 4200.0 },
                                { "analogTimeSec", 0.31 }, { "analogFeedback", 0.62 }, { "warmth", 0.7 },
                                { "wobble", 0.15 }, { "freeze", false } }) },
        { "fx", fx },
        { "volume", 0.42 },
    });
    // Every key a new instance writes is one the edited session sets.
    for (const auto& p : fresh.getDynamicObject()->getProperties())
        EXPECT_TRUE (session.getDynamicObject()->hasProperty (p.name) || p.name.toString() == "hostValues") << p.name.toString();
    return session;
}

} // namespace zib::test
