#pragma once

// The instrument the host drives: 41 host parameters mirrored into the rhythm
// model, the model handed from the message side to the audio thread, the
// audio callback that follows the host's transport, fires the rings through
// the pads and sends every hit as MIDI, and the plug-in state with the pads'
// sample references.
//
// Threads: the host's message thread builds the processor, edits `model`,
// publishes it, and is the window's side of the event rings. The audio
// thread runs processBlock only and never takes the state lock. prepareToPlay
// and releaseResources run while the callback is stopped.
//
// State hand-over: hosts save and restore from any thread. The message-side
// state (model, pad references, kit, the engine's samples and the buffers it
// replaced, the open window's hooks) is touched only under the state lock,
// which the message side's own paths (the queue drain, freeing replaced
// samples, parameter changes, publication, the editor opening and closing)
// hold too; an open window edits the model and the engine on the message
// thread. Every edit, from any side, is taken into a snapshot of the state
// (StateSnapshot) as it is made, a pad awaiting its sound with the file and
// settings it was given: a save on any thread writes that snapshot
// and waits for nothing: it reads which host values the snapshot may lack
// before the snapshot itself, so an edit whose call returned before the
// save began is in one or the other (see savedText). A window action that
// edits in many steps is one edit for saves (beginAction). A restore from
// another thread while a window is open waits for the message thread
// (DeferredRestore); the host's parameters take its values at once, the
// model and the audio thread keep the old state's until it runs, and it
// saves as the state restored, following what the host's parameters hold.

#include "core/HostTicks.h"
#include "core/Model.h"
#include "core/ModelHandOver.h"
#include "core/ParameterMirror.h"
#include "core/PresetDocument.h"
#include "core/Sequencer.h"
#include "core/StutterClock.h"
#include "dsp/engine/DrumEngine.h"
#include "plugin/DeferredRestore.h"
#include "host/ScopedBracket.h"
#include "plugin/EditNotice.h"
#include "plugin/EventRing.h"
#include "plugin/StateSnapshot.h"
#include "window/KitDocument.h"
#include "window/PadLoads.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zib::velka
{
// A ring tick for the ring display: cell 0 the centre, 1..60 the ring cells.
struct VisualEvent
{
    std::int32_t cell = 0;
    float velocity = 0.0f;
};

class PluginKit;

class ZibVelkaAudioProcessor : public juce::AudioProcessor,
                               public juce::AudioProcessorValueTreeState::Listener
{
public:
    // A pad hit for the pad grid; the same layout as the window's flash record.
    struct PadFlash
    {
        std::int32_t pad = 0;
        std::int32_t voice = -1; // ring 0..3, -1 the centre
        float velocity = 0.0f;
    };

    // A pad the window played by hand; it becomes MIDI in the next block.
    struct ManualTrigger
    {
        std::int32_t pad = 0;
        float velocity = 0.0f;
    };

    static constexpr int kPendingOffSlots = 512;
    static constexpr int kPendingHitSlots = 256;
    static constexpr int kMaxPadHitsPerTick = 132;
    static constexpr int kMaxReplayTicks = 16;
    static constexpr std::size_t kVisualRingSlots = 512;
    static constexpr std::size_t kManualRingSlots = 64;

    ZibVelkaAudioProcessor();
    ~ZibVelkaAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout (const Model& model);

    // ---- host-facing ----
    const juce::String getName() const override { return "ZIB Velka"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return tailSeconds_.load (std::memory_order_relaxed); }
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    // The host stopped processing: see audioStopped.
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;

    bool hasEditor() const override { return true; }
    // Builds a DrumPluginEditor (defined with the editor).
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list program names in their preset menus and the format's
    // validator rejects a nameless one.
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;
    // Whether the host has restored a state: a window opened afterwards keeps
    // it, even when it matches what a new instance starts with.
    bool stateRestored() const noexcept { return stateRestored_.load (std::memory_order_relaxed); }

    // ---- the project document (message thread) ----
    // The state is the document Save Project writes (the model's preset text
    // under "model" and the kit's keys), plus the master volume and the
    // host's parameter values. heldDocument is the one the processor holds
    // (its kit: an open window's pads as last lent): what a window opening
    // over the state, or taking a restored state in, reads.
    juce::var heldDocument();

    // What an open window lends the state: its pad record and delay tempo
    // (saves, and a restore, start from what the window plays), and the
    // restored document, which it takes in as it would when opening over it.
    struct OpenWindow
    {
        std::function<void()> lendKit;                       // calls holdWindowKit
        // The restored document and what its samples' loading met. Message thread.
        std::function<void (const juce::var&, const KitLoadReport&)> takeRestored;
        // Sounds its pads await came in: the window puts each on the pads
        // still awaiting it, and shows what it met.
        std::function<void (std::vector<PadLoads::Sound> sounds)> landSounds;
    };
    // An empty one when the window closes, after its last lendKit.
    void setOpenWindow (OpenWindow window);
    // What a save writes takes the state as it is now (unless a restore is
    // on its way, or an action): every edit calls it, on the thread that
    // makes it (engine settings, publications and pad references by
    // themselves; an open window's own values through its bridge). Out of
    // memory it leaves the last snapshot and owes one, which the drain
    // timer, the window's next frame or the next edit takes.
    void takeSnapshot() noexcept;
    // The window's pads, mixer record and delay tempo become the processor's.
    void holdWindowKit (const KitBench& bench, DelayTempo delay);
    // One user action that edits the state in many steps: until the
    // outermost one ends, saves hold the state as it was when it began (plus
    // host automation from other threads), never part of the action. Nests.
    // The thread editing the state (the message thread).
    void beginAction();
    void endAction();
    // A change that is not the user's edit (it follows the host, a restore
    // or the start-up): the host is told of every other change of what a
    // save writes, and never of these. Takes the state as it is first, so
    // edits made before are told. Nests. Message thread.
    void beginNotAnEdit();
    void endNotAnEdit();
    // Whether the host is still to hear of an edit of the user's (the notice
    // may wait out EditNotice::kMinGapMs after the one before). Any thread.
    bool hostNoticeOwed() const noexcept { return editNotice_ != nullptr && editNotice_->owed(); }

    // Held by every path that touches the message-side state (see the top).
    // Recursive; never taken by the audio thread.
    juce::CriticalSection& stateLock() noexcept { return stateLock_; }

    // Counts the processor's own edits of `model` (host parameters, restores,
    // configurations): an open window's controls follow when it moves.
    std::uint64_t modelEditsElsewhere() const noexcept { return editsElsewhere_.load (std::memory_order_acquire); }

    // Parameter listener: on the message thread the parameter's value goes
    // into `model` and is published (queued instead while a state call on
    // another thread holds the state); on any other thread it is queued for
    // the message side, which takes each queued parameter's value as it is
    // then. Never waits, never allocates.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // ---- message side: model, publication, state ----
    // The message-side model that the window edits in place.
    Model& model() noexcept { return model_; }
    // Takes queued automation into the model and publishes it to the audio thread.
    void notifyModelChanged();
    // Takes queued automation into the model without publishing (before an edit).
    void absorbQueuedParameters();
    // An open window publishes on every frame (notifyModelChanged), which takes
    // the queue in: meanwhile the processor's own drain timer stops. Message thread.
    void setWindowTakesQueue (bool windowTakes);
    bool queueTimerRunning() const noexcept;
    void syncParamsFromModel();
    juce::AudioProcessorValueTreeState& parameters() noexcept { return params_; }

    void setConfig (const std::string& name);
    void setRingMute (int ring, bool on);
    void setRingSolo (int ring, bool on);
    void setCentreMute (bool on);
    void setCentreSolo (bool on);
    std::string currentPresetText();
    PresetResult applyPresetText (const std::string& text);

    juce::File drumPackDir() const;
    bool loadPadFromFile (int pad, const juce::File& file, juce::String* refusal = nullptr);
    // A new instance's pads: what a rescan of the pack puts on them (its
    // sounds in pad order, its default kit), the instance's own whether or
    // not a window ever opens.
    void loadDefaultDrumPads();
    // A change of many pads the processor makes itself (the start-up, a
    // restored state) reads sounds up to this long at once; a pad given a
    // longer one holds its file and settings at once (saves, undo steps and
    // swaps carry it) and awaits its sound (PadSamples::awaitSound), as a
    // pad a closed window left awaiting one does. The instance's worker
    // brings those sounds in and lands each through the open window if
    // there is one, on whichever pads still await it then.
    static constexpr juce::int64 kStartUpFrames = juce::int64 (1) << 20;
    // Whether the worker's sounds are still decoding or on their way back.
    // Message thread.
    bool awaitedSoundsOnTheirWay() const noexcept { return awaitedLoads_ != nullptr && awaitedLoads_->isLoadingSet(); }
    // The pads awaiting their sounds (bit p: pad p), as the processor holds
    // them (an open window's as it last lent them). Message thread.
    std::uint32_t padsAwaitingSounds() const;
    // What the sounds pads awaited met that the user has not been told yet
    // (a window tells it when it opens); emptied by the call. Message thread.
    KitLoadReport takeStartUpReport();
    juce::String padSampleName (int pad) const;
    void setPadSampleName (int pad, const juce::String& reference);

    DrumEngine* engine() noexcept { return engine_.get(); }
    // Whether the calling thread is inside processBlock right now.
    bool insideAudioBlock() const noexcept { return blockThread_.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId(); }
    // Message thread: applies the engine's queued commands here, standing in
    // for an audio callback that does not come (no device, a stopped host):
    // the pads they play and the manual triggers waiting are dropped, as no
    // block took them, and the samples they replaced go back. The callback
    // lock keeps processBlock out meanwhile; false when a block is running
    // right now (it drains them itself).
    bool applyEngineCommandsWithoutAudio();
    // The same, waiting for a block that runs right now to end: how the
    // engine's producers find room in its ring. Inside a block (a host
    // editing from its audio callback) it would re-enter the engine: it
    // refuses there, and the engine keeps the command for the next block.
    bool applyEngineCommandsBetweenBlocks();
    // Whether prepareToPlay ever ran: the Standalone prepares the processor
    // when it opens its audio device, before it builds the editor.
    bool hasBeenPrepared() const noexcept { return prepared_.load (std::memory_order_relaxed); }
    // Whether no audio runs: before the first prepareToPlay, after
    // releaseResources, and from the host's reset (it stopped processing)
    // to its next block. Meanwhile every command the engine queues applies
    // at once on the thread that queued it (a pad it plays is dropped), the
    // window's manual triggers are dropped, and the drain timer and the
    // window's frames stand in for the blocks. Any thread.
    bool audioStopped() const noexcept { return audioStopped_.load (std::memory_order_relaxed); }

    // ---- window's side of the rings and display values (lock-free) ----
    // Pads outside 0..15 are ignored; the velocity is clamped to 0..1.
    void queueManualTrigger (int pad, float velocity) noexcept;
    int drainPadFlashes (PadFlash* out, int capacity) noexcept { return padFlashes_.popInto (out, capacity); }
    int drainVisualEvents (VisualEvent* out, int capacity) noexcept { return ringTicks_.popInto (out, capacity); }

    int hostTick() const noexcept { return hostTick_.load (std::memory_order_relaxed); }
    double hostTickFrac() const noexcept { return hostTickFrac_.load (std::memory_order_relaxed); }
    bool hostIsPlaying() const noexcept { return hostPlaying_.load (std::memory_order_relaxed); }
    // The host's tempo (bounded) while it reports one; the window's loop
    // export follows it.
    std::optional<double> hostTempo() const noexcept
    {
        const double bpm = hostTempo_.load (std::memory_order_relaxed);
        return bpm > 0.0 ? std::optional<double> (bpm) : std::nullopt;
    }
    int stutterRate() const noexcept { return stutterRate_.load (std::memory_order_relaxed); }
    double stutterSinceQ() const noexcept { return stutterSinceQ_.load (std::memory_order_relaxed); }
    int stutterHeardTick() const noexcept { return stutterHeardTick_.load (std::memory_order_relaxed); }

private:
    struct PendingNoteOff
    {
        double time = 0.0; // quarter notes
        std::int32_t channel = 1;
        std::int32_t note = 0;
    };

    struct PendingHit
    {
        double time = 0.0; // quarter notes
        std::int32_t channel = 1;
        std::int32_t note = 0;
        float velocity = 0.0f;
        double gate = 0.0;  // quarter notes
        std::int32_t pad = -1; // -1: MIDI on an extra channel only
    };

    class QueueDrainTimer;

    // The processor's own scopes of beginAction / beginNotAnEdit.
    using ActionScope = ScopedBracket<ZibVelkaAudioProcessor, &ZibVelkaAudioProcessor::beginAction, &ZibVelkaAudioProcessor::endAction>;
    using NotAnEditScope
        = ScopedBracket<ZibVelkaAudioProcessor, &ZibVelkaAudioProcessor::beginNotAnEdit, &ZibVelkaAudioProcessor::endNotAnEdit>;

    // A restore marks its start and its end on restoreMarks_ (odd while it
    // runs): the audio thread takes a model it adopts meanwhile, or first
    // after, as a new state taking over, whose hits replace what the earlier
    // one left queued. Release order: a block that adopts a model published
    // after the start sees the mark.
    class RestoreMark
    {
    public:
        explicit RestoreMark (std::atomic<std::uint32_t>& marks) noexcept : marks_ (marks)
        {
            marks_.fetch_add (1, std::memory_order_release);
        }
        ~RestoreMark() { marks_.fetch_add (1, std::memory_order_release); }
        RestoreMark (const RestoreMark&) = delete;
        RestoreMark& operator= (const RestoreMark&) = delete;

    private:
        std::atomic<std::uint32_t>& marks_;
    };

    // audio thread
    // True when the model adopted is a restored state's (see RestoreMark).
    bool refreshAudioModel() noexcept;
    // restored: a new state takes over at the block's start.
    void processHostSync (juce::MidiBuffer& midi, const HostBlock& reported, bool restored) noexcept;
    // Only the tick's hits from where playback arrived (BlockTick::from) up to
    // the end of its loop pass sound: a host loop wraps there.
    void fireStep (juce::MidiBuffer& midi, const BlockTick& tick, int numSamples, double samplesPerQuarter) noexcept;
    // The host stopped or jumped: waiting note-offs go out, late hits are
    // dropped and looping voices end with their release fade.
    void breakPlayback (juce::MidiBuffer& midi) noexcept;
    void flushPendingDue (juce::MidiBuffer& midi, double ppq, double blockEnd, double samplesPerQuarter,
                          int numSamples) noexcept;
    void flushOffsDue (juce::MidiBuffer& midi, double ppq, double blockEnd, double samplesPerQuarter,
                       int numSamples) noexcept;
    void flushAllOffs (juce::MidiBuffer& midi) noexcept;
    void stopPlayback (juce::MidiBuffer& midi) noexcept;
    void pushRingTick (int tick) noexcept;
    void drainManualTriggers (juce::MidiBuffer& midi, int numSamples) noexcept;
    void applyStutter (const StutterEvent& event, int offset, double beatsPerSecond) noexcept;
    void sendNoteOn (juce::MidiBuffer& midi, int channel, int note, float velocity, int offset, double offTime) noexcept;
    void resetStutterClock() noexcept;

    // The ring parameters that a steps change clamps, after the steps (host order).
    static constexpr int kRingOnsetsOffset = 1;
    static constexpr int kRingRotateOffset = 2;
    static constexpr int kRingMultiplyOffset = 3;

    // The host's parameter values as one step takes them in, each read
    // once: the model and hostOnly_ take the same values, whatever the host
    // sets meanwhile. Allocation-free (atomic reads).
    class HostValues
    {
    public:
        explicit HostValues (const ZibVelkaAudioProcessor& owner) noexcept : owner_ (owner) {}
        float operator() (int index) noexcept;

    private:
        const ZibVelkaAudioProcessor& owner_;
        std::array<float, kNumParameters> values_ {};
        std::uint64_t read_ = 0;
    };

    // Runs apply (which may change any ring's steps), then lets each ring
    // whose steps changed follow the host's values again (followHostValues).
    // Allocation-free: the audio thread runs it on its copy.
    template <typename Apply>
    void followingHostValues (Model& model, HostValues& host, Apply&& apply) const noexcept
    {
        RingVoice before[kNumRings];
        std::copy (std::begin (model.rings), std::end (model.rings), std::begin (before));
        apply();
        for (int r = 0; r < kNumRings; ++r)
            if (model.rings[r].n != before[r].n)
                followHostValues (model, r, before[r], host);
    }
    // The same with the host's values read as they are then.
    template <typename Apply>
    void followingHostValues (Model& model, Apply&& apply) const noexcept
    {
        HostValues host (*this);
        followingHostValues (model, host, std::forward<Apply> (apply));
    }
    void followHostValues (Model& model, int ring, const RingVoice& before, HostValues& host) const noexcept;
    // The host's value of a parameter, in its range (lock-free: an atomic read).
    float hostValue (int index) const noexcept;

    // message side
    // The state text of the snapshot (a restore's text, else the document
    // built from its parts with the host's values still queued). Any thread.
    std::string savedText() const;
    // A waiting restore's text with its model following the host's values,
    // as the restore will leave it; the text as it is when it cannot be read.
    std::string restoredTextFollowingHost (const std::string& text) const;

    // A restore's text is the state from when the host hands it over until
    // it has run (waiting: until the message thread has run it). Ending the
    // turn, also when the restore failed, makes the state the one the
    // instance has then.
    class RestoreTurn
    {
    public:
        // waiting: the restore is handed over to the message thread.
        RestoreTurn (ZibVelkaAudioProcessor& owner, const std::string& text, bool waiting);
        ~RestoreTurn();
        // A restore deferred to the message thread ends the turn there.
        void handOver() noexcept { owner_ = nullptr; }
        RestoreTurn (const RestoreTurn&) = delete;
        RestoreTurn& operator= (const RestoreTurn&) = delete;

    private:
        ZibVelkaAudioProcessor* owner_;
    };
    void endRestore() noexcept;
    // The restore a host's thread handed over, on the message thread; ends its turn.
    void runHandedOverRestore (const std::string& text) noexcept;
    // Every parameter's host value into the model, as the host's parameters
    // hold them (the ring values clamped by fewer steps following them again).
    void modelFollowsHost (Model& model) const noexcept;
    // The "hostValues" object of a save.
    juce::var hostValuesObject (const Model& model) const;
    void editedElsewhere() noexcept { editsElsewhere_.fetch_add (1, std::memory_order_acq_rel); }
    void applyStartUpSound();
    // The worker decodes the sounds the pads await, each file once: a file
    // no pad awaits any more is dropped from what it decodes, one more
    // awaited starts it afresh. On another thread it is asked of the
    // message thread, where the worker's results arrive.
    void fetchAwaitedSounds() noexcept;
    class FetchOnMessageThread;
    // The worker's sounds in: put on the pads still awaiting them.
    void awaitedSoundsArrived (std::vector<PadLoads::Sound> sounds) noexcept;
    // The tail the host hears grows to the kit's longest sample.
    void tailFollowsKit() noexcept;
    // Who sets the host's parameters for a restore. A host reads them back
    // once its restore call returns, and hears any change made later as an
    // edit of the user's: so they are set inside that call, by the restore
    // itself or, when the restore has to wait for the message thread, before
    // it waits (its model then follows the parameters).
    enum class HostParameters
    {
        fromRestore,
        setByHostCall
    };
    // A state text on the message thread: restored, then handed to an open window.
    void restoreState (const std::string& text, HostParameters parameters);
    void restoreStateText (const std::string& text, HostParameters parameters);
    void restorePadNames (const juce::var& document);
    // The document with each pad's "file" its reference.
    static juce::var withPadNames (juce::var document, const std::array<juce::String, kNumPads>& names);
    void restoreDocument (const juce::var& document, HostParameters parameters);
    // The parameters' values a state gives (those of its model, or the
    // host's saved value where it plays as the model does); nothing for a
    // state whose model is refused. Any thread: reads nothing but the text.
    std::optional<std::array<float, kNumParameters>> restoredParameterValues (const std::string& text) const;
    std::array<float, kNumParameters> restoredParameterValues (const Model& restored, const juce::var& hostValues) const;
    void setParameterValues (const std::array<float, kNumParameters>& values);
    // After a restore: the parameters take the restored model's values, or
    // the model takes the parameters' (set by the host's call).
    void settleParameters (HostParameters parameters, const juce::var& hostValues);
    std::uint64_t drainQueued();
    void publish();
    void publishDrained (std::uint64_t drainedMask);
    // The model's sound settings that the engine holds a copy of (the
    // stutter's sound, the pads' mute and solo), handed over where they differ.
    void applyModelSound();
    // The engine applies what its ring holds; the callback lock is held.
    void applyQueuedEngineCommands();
    // applyEngineCommandsWithoutAudio without the graveyard; false when the
    // callback lock is taken. Any thread but the audio thread.
    bool standInForAudio();
    // The same with the callback lock held.
    void applyWithoutAudio();
    // The callback lock is held.
    void dropManualTriggers() noexcept;
    // Frees the sample buffers the engine replaced once the audio side has let
    // go of them (with no audio running, once this thread has stood in for
    // it), on every frame of an open window or the drain timer's tick:
    // the engine itself frees them only at its next load or clear, which after
    // an undo or a clear of long takes (hundreds of megabytes each) can be the
    // close, which would then wait for them. Message thread; takes the state
    // lock, under which a host's thread restoring with no window open loads
    // and clears pads (retiring buffers, pushing to the bank's ring).
    void freeReplacedSamples();

    std::unique_ptr<DrumEngine> engine_;
    Model model_;
    Model audioModel_;
    ModelHandOver handOver_;
    ParameterQueue queuedParams_;
    Sequencer sequencer_ { audioModel_ };
    juce::AudioProcessorValueTreeState params_;
    std::array<juce::RangedAudioParameter*, kNumParameters> paramList_ {};

    double sampleRate_ = 44100.0;
    std::atomic<bool> prepared_ { false };
    // See audioStopped. Written by the host's set-up calls and the audio
    // thread; relaxed: the callback lock, not this flag, keeps a block and a
    // thread standing in for one apart. It only says who takes the engine's
    // commands and whether what they play still may sound.
    std::atomic<bool> audioStopped_ { true };
    double lastEndPpq_ = -1.0;
    HostTickWalker tickWalker_;
    std::atomic<bool> hostPlaying_ { false };
    std::atomic<bool> stateRestored_ { false }; // hosts may restore from any thread
    std::atomic<double> hostTempo_ { 0.0 }; // 0: the host reports none
    std::atomic<double> tailSeconds_ { 0.0 }; // written on the message side, read by the host anywhere
    std::array<juce::String, kNumPads> padSampleNames_;
    std::unique_ptr<PluginKit> kit_;          // pads, mixer and buses (an open window lends its own)
    OpenWindow openWindow_;
    mutable juce::CriticalSection stateLock_;
    std::unique_ptr<DeferredRestore> deferredRestore_;
    KitLoadReport restoreReport_; // what the last restore's samples met; guarded by stateLock_
    std::unique_ptr<PadLoads> awaitedLoads_;      // made for the first pad awaiting a sound; message thread
    std::vector<juce::File> fetching_;            // what it decodes; message thread
    std::vector<juce::File> delivered_;           // what it brought in that pads still await; message thread
    std::unique_ptr<juce::AsyncUpdater> fetchOnMessageThread_; // a FetchOnMessageThread
    KitLoadReport startUpReport_;                // what awaited sounds met, for the next window; guarded by stateLock_
    StateSnapshot snapshot_;
    bool restoreUnderWay_ = false; // guarded by stateLock_
    int actionDepth_ = 0;          // guarded by stateLock_
    int notAnEditDepth_ = 1;       // the construction is none; guarded by stateLock_
    // The master volume as the last snapshot saw it: a plain field of the
    // engine, which saves read as it is.
    float volumeSeen_ = 0.0f;      // guarded by stateLock_
    std::unique_ptr<EditNotice> editNotice_;
    // What the host alone made of the state since the last snapshot: its
    // model with only the host's values taken in since, as model_ takes
    // them. The user edited the model where a save of it would differ.
    Model hostOnly_;                       // guarded by stateLock_
    // The state changed beyond the host while a restore waited to run: the
    // host is told once the restore has run.
    bool editedWhileRestoreWaits_ = false; // guarded by stateLock_
    bool snapshotOwed_ = false;    // an edit's snapshot failed; guarded by stateLock_
    // A restore waits for the message thread: the host's parameters hold its
    // values already, which neither the old model nor the audio thread take.
    std::atomic<bool> restoreWaiting_ { false };
    std::atomic<juce::Thread::ThreadID> blockThread_ { nullptr }; // the thread inside processBlock, if any
    // Parameters the message thread took into the model since the last
    // snapshot (the host's, and during an action those other threads
    // queued), which saves take from the host meanwhile.
    std::atomic<std::uint64_t> unsnapshotted_ { 0 };
    std::atomic<std::uint64_t> editsElsewhere_ { 0 };
    std::optional<zib::dsp::stutter::Settings> soundStutter_; // last handed to the engine

    std::atomic<std::uint32_t> restoreMarks_ { 0 };
    std::uint32_t adoptedRestoreMarks_ = 0; // audio thread

    std::array<PendingNoteOff, kPendingOffSlots> pendingOffs_ {};
    int pendingOffCount_ = 0;
    StutterClock stutterClock_;
    std::atomic<std::int32_t> stutterRate_ { -1 };
    std::atomic<double> stutterSinceQ_ { -1.0 };
    std::atomic<std::int32_t> stutterHeardTick_ { -1 };
    std::array<Sequencer::PadHit, kMaxPadHitsPerTick> hits_ {};
    std::array<PendingHit, kPendingHitSlots> pendingHits_ {};
    int pendingHitCount_ = 0;
    EventRing<VisualEvent, kVisualRingSlots> ringTicks_;
    EventRing<PadFlash, kVisualRingSlots> padFlashes_;
    EventRing<ManualTrigger, kManualRingSlots> manualTriggers_;
    std::atomic<std::int32_t> hostTick_ { 0 };
    std::atomic<double> hostTickFrac_ { 0.0 };

    juce::Thread::ThreadID messageThread_ = nullptr; // the thread that built the processor
    std::unique_ptr<QueueDrainTimer> drainTimer_;
    bool windowTakesQueue_ = false; // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZibVelkaAudioProcessor)
};
} // namespace zib::velka
