#pragma once

// The kit: the setup of the sixteen pads without the rhythm model. It is
// written as one JSON object (the ".zkit" file, and the tail of every
// project) from the window's pad state and the engine, and read back in four
// parts: the rhythm keys, the pad cells, the mixer and the main out. Reading
// never rejects a file: a missing key takes its default, every number is made
// finite and limited before it becomes an integer, and a cell whose sample
// cannot be found leaves its pad without a sample and is reported.
// Message thread only.

#include "dsp/engine/DrumEngine.h"
#include "window/KitLoadReport.h"
#include "window/PadAssignments.h"
#include "window/PadSamples.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace zib::velka
{
inline constexpr const char* kKitExtension = "zkit";

// The window's own pad state that a kit stores beside the engine's. It is the
// window's one record of its pads: the grid, the Sampler card, the mixer and
// the documents all read and write these members.
struct KitBench
{
    static constexpr int kPads = DrumEngine::kNumPads;
    static constexpr int kRings = PadAssignments::kNumRings;

    PadAssignments assignments; // ring masks on onsets and rests, the centre voice's pad (-1 none)
    bool multiSource = true;
    bool multiInput = true;
    bool playOnSelect = true;
    PadSamples pads; // files, waves, decoded rates, Sampler settings
    std::array<std::array<float, DrumEngine::kNumSends>, kPads> padSends {}; // 0 the delay bus ("Aux A"), 1 the reverb bus ("Aux B")
    std::array<float, kPads> padPans {};
};

// The digital delay's tempo-sync switch and its division (0..7), which the
// window's bus controls keep.
struct DelayTempo
{
    bool sync = false;
    int division = 0;

    bool operator== (const DelayTempo&) const = default;
};

// The engine's settings a kit stores (its message-side record), as a value
// that can be kept and read on another thread.
struct EngineRecord
{
    std::array<DrumEngine::PadConfig, DrumEngine::kNumPads> pads {};
    DrumEngine::EffectsState effects;
    zib::dsp::BusReverbSettings busReverb;
    zib::dsp::BusDelaySettings busDelay;
    std::array<bool, DrumEngine::kNumSends> sendPreFader {};

    static EngineRecord of (const DrumEngine& engine);

    bool operator== (const EngineRecord&) const = default;
};

// Which parts of a kit to apply; the cells' samples and sample settings always are.
struct KitParts
{
    bool mixer = true;   // the cells' gain, mute and solo, and every mixer key
    bool rhythm = true;  // centre pad, the three switches, the ring masks
    bool mainOut = true; // "fx"
};

// What applying a kit needs of the window.
class KitActions
{
public:
    virtual ~KitActions() = default;

    virtual juce::String sampleRef (const juce::File& file) const = 0;
    virtual juce::File resolveSampleRef (const juce::String& reference) const = 0;
    // Puts the file's sound on the pad (the bench's pad record and the
    // engine) and shows it; false, pad untouched, when it could not, and
    // refusal (when given) hears why in words for the user.
    virtual bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) = 0;
    // The pad takes the file, whose sound is still on its way (frames: its
    // length when the file tells it, else 0), and shows it loading.
    virtual void awaitSound (int pad, const juce::File& file, int frames) = 0;
    // The sound a pad awaited came in: the pad plays it and shows it; false,
    // with the reason, when it did not take it (PadSamples::land).
    virtual bool landSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal) = 0;
    virtual void clearPadSample (int pad) = 0;
    // Mute and solo have reached the engine; show them and put them in the model.
    virtual void padMuteSoloApplied (int pad, bool mute, bool solo) = 0;
    virtual double tempo() const = 0;
    virtual DelayTempo delayTempo() const = 0;
    virtual void setDelayTempo (DelayTempo delay) = 0;
    // The controls that show the buses and send taps follow the engine.
    virtual void mixerApplied() {}
    // After every part: resynchronise the benches, mixer, inspector and status.
    virtual void kitApplied() {}
};

// Actions that pass everything on to the ones they wrap: a base for actions
// that change one or two steps of what the window's own do.
class ForwardingKitActions : public KitActions
{
public:
    explicit ForwardingKitActions (KitActions& inner) : inner_ (inner) {}

    juce::String sampleRef (const juce::File& file) const override { return inner_.sampleRef (file); }
    juce::File resolveSampleRef (const juce::String& reference) const override { return inner_.resolveSampleRef (reference); }
    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal) override
    {
        return inner_.loadWavIntoPad (pad, file, refusal);
    }
    void awaitSound (int pad, const juce::File& file, int frames) override { inner_.awaitSound (pad, file, frames); }
    bool landSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal) override
    {
        return inner_.landSound (pad, file, std::move (sound), refusal);
    }
    void clearPadSample (int pad) override { inner_.clearPadSample (pad); }
    void padMuteSoloApplied (int pad, bool mute, bool solo) override { inner_.padMuteSoloApplied (pad, mute, solo); }
    double tempo() const override { return inner_.tempo(); }
    DelayTempo delayTempo() const override { return inner_.delayTempo(); }
    void setDelayTempo (DelayTempo delay) override { inner_.setDelayTempo (delay); }
    void mixerApplied() override { inner_.mixerApplied(); }
    void kitApplied() override { inner_.kitApplied(); }

protected:
    KitActions& inner_;
};

// A sample file for a pad.
struct PadFile
{
    int pad = 0;
    juce::File file;
    juce::String reference; // how a document names it (empty: not named by one)
};

namespace kit_document
{
inline constexpr float kDefaultGain = 0.5011872f; // -6 dB

// The kit object from the bench and the engine.
juce::var build (const KitBench& bench, const DrumEngine& engine, const KitActions& actions);
// The same from a record of the engine and the delay's tempo sync; each
// pad's "file" is sampleRef of its file. Pure: any thread.
juce::var build (const KitBench& bench, const EngineRecord& engine, DelayTempo delay,
                 const std::function<juce::String (const juce::File&)>& sampleRef);

// One pad's cell as the kit object holds it ("pads"[pad]).
juce::var cellOf (int pad, const PadSamples& pads, const DrumEngine& engine, const KitActions& actions);

void applyRhythm (const juce::var& kit, KitBench& bench);
void applyCells (const juce::var& kit, bool withLevels, KitBench& bench, DrumEngine& engine, KitActions& actions, KitLoadReport& report);
// One cell on its pad, as applyCells applies each: its sample (unless the
// pad holds or awaits that file already), the engine's settings of the pad
// and the Sampler's; the gain, mute and solo only withLevels.
void applyCell (const juce::var& cell, int pad, bool withLevels, PadSamples& pads, DrumEngine& engine, KitActions& actions,
                KitLoadReport& report);
void applyMixer (const juce::var& kit, KitBench& bench, DrumEngine& engine, KitActions& actions);
// "fx" (defaults when missing) becomes the engine's whole master effects.
void applyMainOut (const juce::var& kit, DrumEngine& engine);

// The samples a kit's cells name that are there to load: each cell's
// reference resolved to an existing file. samplesToLoad leaves out those
// its pad holds already, which applying the kit does not load again.
std::vector<PadFile> samplesNamed (const juce::var& kit, const KitActions& actions);
std::vector<PadFile> samplesToLoad (const juce::var& kit, const KitBench& bench, const DrumEngine& engine, const KitActions& actions);

// The pads whose sample applying the kit changes (another loaded, or the pad
// cleared), bit p for pad p: a cell naming the sample its pad holds leaves
// that pad's sample as it is.
std::uint32_t padsReplaced (const juce::var& kit, const KitBench& bench, const DrumEngine& engine, const KitActions& actions);

// The parts chosen, then kitApplied. Does nothing for a value that is not an object.
KitLoadReport apply (const juce::var& kit, KitParts parts, KitBench& bench, DrumEngine& engine, KitActions& actions);

// A kit the engine already plays (its host applied it): the bench takes what
// the document keeps beside the engine (the rhythm keys, each pad's card
// settings, sends, pans, the delay's tempo sync), the engine is only read.
// The bench's files and waves for the samples the engine plays are the
// caller's to set first; a pad the engine plays nothing on is left empty.
// Then mixerApplied and kitApplied.
void adopt (const juce::var& kit, KitBench& bench, const DrumEngine& engine, KitActions& actions);
} // namespace kit_document
} // namespace zib::velka
