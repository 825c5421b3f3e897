#pragma once

// The parts of the window's 60 Hz tick that follow the host: its position and
// playing state, the pad and ring flashes the audio thread reports, the model
// publication, the sample names and pad flags a host sets, the engine's rate,
// tempo and play positions. The window owns one and hands it the places to
// show things through Targets; the tick itself keeps no widget. Message
// thread only.

#include "core/Model.h"
#include "dsp/engine/DrumEngine.h"
#include "host/DrumUiHost.h"
#include "ui/cards/DigitalDelayCard.h"
#include "window/PadSamples.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace zib::velka
{
// One step of the ring display: ring 0..3, or -1 with step 0 for the centre.
struct RingStep
{
    int ring = -1;
    int step = 0;
    bool operator== (const RingStep&) const = default;
};

// The steps a display cell lights in the shown model, written to out (several
// steps of a long ring share a cell). Cells outside 0..60 and rings without
// steps light nothing. Returns the number written.
int cellSteps (int cell, const Model& shown, RingStep* out, int capacity) noexcept;

// A pad flash's colour: the ring's for ring voices, the accent for the centre.
juce::Colour padFlashColour (int voice);

// The sample names the host held for the pads on the last look. Only a name
// that changed since is worth comparing with the pad's file: a missing file's
// reference never matches its name, and such a pad must not be decoded again
// on every tick. A name the host sets again after the window loaded something
// else counts as changed.
class HostSampleNames
{
public:
    // True when the host's name for the pad differs from the last look; remembers it.
    bool changed (int pad, const juce::String& name);
    // Forget what the host last held for the pad: its name is looked at afresh.
    void forget (int pad);

private:
    std::array<juce::String, kNumPads> seen_;
};

// The pad label for a host-set sample: the file's name without extension
// when the file exists, else the name's last path part up to its last dot.
juce::String hostSampleLabel (const juce::String& name, const juce::File& resolved);

// For a sample the processor loaded itself: the pad's wave and rate from
// what the engine plays on it (a decode of its file, first channel, whole
// length), so nothing is decoded again; the Sampler's pitch, choke, voices
// and region from the engine. False, nothing changed, when the engine plays
// nothing there.
bool cachePadWave (PadSamples& pads, const DrumEngine& engine, int pad);

// Takes the model's pad mute and solo flags that differ from what the window
// last applied: apply gets each changed pad with both flags, the records
// follow. Returns the number of pads applied.
int adoptPadFlags (const Model& model, std::array<bool, kNumPads>& shownMute, std::array<bool, kNumPads>& shownSolo,
                   const std::function<void (int pad, bool muted, bool soloed)>& apply);

// The synced digital delay follows the tempo once it moved by more than
// 0.01 BPM from tempoSeen: the card's tempo and the engine's delay time.
// True when it re-timed.
bool followDelayTempo (double tempo, double& tempoSeen, zib::ui::DigitalDelayCard& card, DrumEngine& engine);
// Whether followDelayTempo would re-time the delay now.
bool delayTempoMoved (double tempo, double tempoSeen, const zib::ui::DigitalDelayCard& card);

// The engine's published play position of the pad in frames; -1 for no pad
// or nothing playing.
double padPlayhead (const DrumEngine& engine, int pad) noexcept;

class WindowTick
{
public:
    static constexpr int kDrainCapacity = 64;

    struct Targets
    {
        std::function<void (int pad, juce::Colour colour)> flashPad;
        std::function<void (RingStep step)> flashStep;
        std::function<juce::String (int pad)> padSampleRef; // empty without a file
        std::function<juce::String (int pad)> padFileName;  // empty without a file
        // Whether the name resolves to the pad's own file (a full path
        // inside the workspace): then the pad, its region and settings stay.
        std::function<bool (int pad, const juce::String& name)> padHolds;
        std::function<void (int pad, const juce::String& name)> adoptSample;
    };

    explicit WindowTick (DrumUiHost& host);

    // Reads the clock: the seconds since the last tick, 0 on the first.
    void measure (std::int64_t nowNs) noexcept;
    // Reads the host's position and playing state.
    void readHost() noexcept;
    // Drains both flash rings; ring cells map onto the shown model's steps.
    void drainFlashes (const Model& shown, const Targets& targets);
    // Hands the message-side model to the audio thread.
    void publish();
    // Adopts the sample names the host set on pads outside the window: a
    // changed name that is neither the pad's reference nor its file name,
    // nor names the pad's own file.
    void adoptHostSamples (const Targets& targets);

    // measure, readHost, drainFlashes, publish, adoptHostSamples in order.
    void run (std::int64_t nowNs, const Model& shown, const Targets& targets);

    // The engine rate the filter and compressor cards were last filled for.
    void sampleRateShown (float rate) noexcept { shownSampleRate_ = rate; }
    // True (and remembered) when the rate differs from the one last shown.
    bool sampleRateMoved (float rate) noexcept;

    int hostTickShown() const noexcept { return hostTickShown_; }
    double hostQuarters() const noexcept { return hostQuarters_; }
    bool hostPlaying() const noexcept { return hostPlaying_; }
    double tickSeconds() const noexcept { return tickSeconds_; }
    // The tick the listener hears: the one a running stutter replays, else the host's.
    int shownTick() const noexcept;

    // What the last drain took from each ring.
    int lastPadFlashCount() const noexcept { return padFlashCount_; }
    int lastRingFlashCount() const noexcept { return ringFlashCount_; }

    HostSampleNames& sampleNames() noexcept { return names_; }

private:
    DrumUiHost& host_;
    int hostTickShown_ = 0;
    double hostQuarters_ = 0.0;
    bool hostPlaying_ = false;
    double tickSeconds_ = 0.0;
    std::int64_t lastTickNs_ = 0;
    bool firstTick_ = true;
    float shownSampleRate_ = 0.0f;
    int padFlashCount_ = 0;
    int ringFlashCount_ = 0;
    HostSampleNames names_;
    std::array<DrumUiHost::PadFlashEvent, kDrainCapacity> padFlashes_ {};
    std::array<int, kDrainCapacity> cells_ {};
};
} // namespace zib::velka
