#pragma once

// Everything the main window needs of its host: the model it edits, the
// engine, a transport, the host position and stutter values, publication of
// edits, pad sample references, manual pad triggers for MIDI and the drains
// of the audio thread's pad flashes and ring ticks. The plug-in implements it
// on the processor (PluginDrumHost). Message thread only.

#include "core/Model.h"
#include "host/ScopedBracket.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>

namespace zib::dsp
{
class Transport;
}

namespace zib::velka
{
class DrumEngine;
class DrumAudioPlayer; // the stand-alone player; not part of the plug-in

class DrumUiHost
{
public:
    // A pad hit to flash: the layout of the processor's PadFlash.
    struct PadFlashEvent
    {
        std::int32_t pad = 0;
        std::int32_t voice = -1; // ring 0..3, -1 the centre and late centre sub-hits
        float velocity = 0.0f;
    };

    virtual ~DrumUiHost() = default;

    virtual Model& model() = 0;
    virtual DrumEngine* engine() = 0;
    virtual zib::dsp::Transport& transport() = 0;
    virtual juce::AudioDeviceManager* deviceManager() { return nullptr; }
    virtual DrumAudioPlayer* player() { return nullptr; }
    // Whether the host runs its own transport for the window.
    virtual bool ownsTransport() const = 0;

    virtual int hostTick() const = 0;
    virtual double hostTickFrac() const = 0;
    virtual bool hostIsPlaying() const = 0;
    virtual int stutterRate() const = 0;       // -1 when no stutter runs
    virtual double stutterSinceQ() const = 0;  // -1 when no stutter runs
    virtual int stutterHeardTick() const = 0;  // -1 when no stutter runs

    // The model was edited: hand it to the audio thread, and to the engine
    // what the model says of the sound (the stutter's settings, the pads'
    // mute and solo). Takes in the host's own edits waiting for the model
    // (automation) first.
    virtual void modelChanged() = 0;
    // Counts the edits the host made to the model itself (its parameters, a
    // restore): when it moved, the window's controls follow the model again.
    virtual std::uint64_t modelEditsElsewhere() const { return 0; }

    // The window changed a value that only its documents carry (a pad's pan,
    // a pad switch): the host takes it into the state it saves.
    virtual void stateEdited() {}

    // One user action that edits the state in many steps (a kit or project
    // applied, an undo step, Random Fill, a pad swap, a clear): a save made
    // meanwhile on any thread holds the state from before it or after it,
    // never part of it. Actions nest; the outermost one counts. Open one
    // with Action rather than by hand.
    virtual void beginAction() {}
    virtual void endAction() {}

    using Action = ScopedBracket<DrumUiHost, &DrumUiHost::beginAction, &DrumUiHost::endAction>;

    // A change the window makes that is not the user's own edit: it follows
    // the host (a restore, its tempo, its pad samples) or the instance's
    // start-up. The host is told of every user edit that changes what a save
    // writes ("the project changed"), never of these. Nests; open one with
    // NotAnEdit rather than by hand.
    virtual void beginNotAnEdit() {}
    virtual void endNotAnEdit() {}

    using NotAnEdit = ScopedBracket<DrumUiHost, &DrumUiHost::beginNotAnEdit, &DrumUiHost::endNotAnEdit>;

    // Pads whose sound the host itself is still bringing (a new instance's
    // default pads), bit p for pad p: a window opening over the state holds
    // their files and awaits those sounds, which the host then lands
    // through it on whichever pads still await them.
    virtual std::uint32_t padsLoading() const { return 0; }

    virtual juce::String padSampleName (int pad) const = 0;
    virtual void setPadSampleName (int pad, const juce::String& reference) = 0;
    // Sends the pad's MIDI note; the window starts the sound itself.
    virtual void triggerPadMidi (int pad, float velocity) = 0;

    // The engine's command ring empties only in audio blocks: when none run
    // (no audio device, a host that stopped processing), loads would be
    // refused once it is full. Applies the queued commands on this thread
    // while no block runs, dropping the pads they play (no block took them)
    // and letting go of the samples they replaced; false when that is not
    // possible now.
    virtual bool applyEngineCommandsWithoutAudio() { return false; }

    // Oldest first; each returns the number written.
    virtual int drainPadFlashes (PadFlashEvent* out, int capacity) = 0;
    virtual int drainRingFlashes (int* cells, int capacity) = 0;

    // Whether the instance already holds a state (restored by its host, left
    // by an earlier window, or the new instance's own start-up, which the
    // plug-in's processor makes itself): the window keeps it instead of
    // starting fresh. Whoever builds the bridge sets it before building the window.
    bool holdsState() const noexcept { return holdsState_; }
    void setHoldsState (bool held) noexcept { holdsState_ = held; }
    // The project document of the state held (the model and every kit part),
    // for a window that opens over it; void when the host holds none.
    virtual juce::var heldDocument() { return {}; }

private:
    bool holdsState_ = false;
};
} // namespace zib::velka
