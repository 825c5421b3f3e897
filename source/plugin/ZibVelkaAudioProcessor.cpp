#include "plugin/ZibVelkaAudioProcessor.h"

#include "core/MidiRouting.h"
#include "plugin/PluginKit.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace zib::velka
{
namespace
{
constexpr double kSecondsPerMinute = 60.0;
constexpr double kSixteenthQ = 0.25;
constexpr double kTicksPerQuarter = 4.0;
constexpr double kMinBeatsPerSecond = 0.001;
constexpr double kManualNoteLengthQ = 0.25;     // manual notes while playing end a quarter after the block
constexpr double kPassEndNoiseQ = 1e-9;         // sums of the same span may differ by this much
constexpr int kMidiChannelPads = midi_routing::kPadsChannel; // every hit and manual trigger
constexpr int kDrainTimerMs = 30;
constexpr int kVersionHint = 1;

using midi_routing::velocityByte;

constexpr const char* kCentreRateId = "cRate";

// JUCE's AudioParameterInt reports itself continuous, so hosts would ramp
// through in-between values and store values between the steps.
class WholeNumberParameter final : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};

// A real-valued parameter that moves in whole units (the swing percentage).
class WholeNumberFloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    bool isDiscrete() const override { return true; }
    // JUCE's float parameter reports no steps whatever its interval.
    int getNumSteps() const override { return juce::RangedAudioParameter::getNumSteps(); }
};

// The centre rate shows and takes the rates' own names ("÷4", "×3").
juce::AudioParameterIntAttributes centreRateAttributes()
{
    const auto label = [] (int index) {
        return juce::String::fromUTF8 (kCentreRates[static_cast<std::size_t> (std::clamp (index, 0, kNumCentreRates - 1))].label);
    };
    return juce::AudioParameterIntAttributes()
        .withStringFromValueFunction ([label] (int value, int) { return label (value); })
        .withValueFromStringFunction ([label] (const juce::String& text) {
            const auto trimmed = text.trim();
            for (int i = 0; i < kNumCentreRates; ++i)
                if (trimmed == label (i))
                    return i;
            return trimmed.getIntValue();
        });
}

bool padAllowed (const Model& model, int pad) noexcept
{
    if (pad < 0 || pad >= kNumPads || model.padMute[pad])
        return false;
    const bool anySolo = std::any_of (std::begin (model.padSolo), std::end (model.padSolo), [] (bool s) { return s; });
    return ! anySolo || model.padSolo[pad];
}
} // namespace

// A host's thread that left pads awaiting sounds (a restore) asks the
// message thread, where the worker's results arrive, to bring them in.
class ZibVelkaAudioProcessor::FetchOnMessageThread final : public juce::AsyncUpdater
{
public:
    explicit FetchOnMessageThread (ZibVelkaAudioProcessor& owner) : owner_ (owner) {}
    ~FetchOnMessageThread() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { owner_.fetchAwaitedSounds(); }

private:
    ZibVelkaAudioProcessor& owner_;
};

// Moves automation queued off the message thread into the model at a steady
// pace, so it reaches the published copy and the saved state. An open window
// takes the queue in on every frame of its own, so meanwhile this one sleeps
// instead of waking the message thread for nothing.
class ZibVelkaAudioProcessor::QueueDrainTimer : public juce::Timer
{
public:
    explicit QueueDrainTimer (ZibVelkaAudioProcessor& owner) : owner_ (owner) { startTimer (kDrainTimerMs); }
    ~QueueDrainTimer() override { stopTimer(); }

    void timerCallback() override
    {
        const juce::ScopedLock hold (owner_.stateLock_);
        owner_.freeReplacedSamples();
        if (! owner_.queuedParams_.empty())
            owner_.publishDrained (owner_.drainQueued());
        else if (owner_.snapshotOwed_)
            owner_.takeSnapshot();
        if (owner_.windowTakesQueue_)
            stopTimer();
    }

private:
    ZibVelkaAudioProcessor& owner_;
};

ZibVelkaAudioProcessor::ZibVelkaAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      model_ (newInstanceModel()),
      audioModel_(),
      handOver_ (model_),
      params_ (*this, nullptr, "params", createLayout (model_))
{
    messageThread_ = juce::Thread::getCurrentThreadId();
    const auto layout = parameterLayout (model_);
    for (int i = 0; i < kNumParameters; ++i)
        paramList_[static_cast<std::size_t> (i)] = params_.getParameter (layout[static_cast<std::size_t> (i)].id);

    resetStutterClock();

    for (int i = 0; i < kFirstRingParam; ++i)
        params_.addParameterListener (layout[static_cast<std::size_t> (i)].id, this);

    engine_ = std::make_unique<DrumEngine>();
    // Whoever edits the engine (a restore, the window) finds room in its
    // ring: with no block running to empty it, the edits are applied here.
    engine_->bank.setRoomMaker ([this] { return applyEngineCommandsBetweenBlocks(); });
    kit_ = std::make_unique<PluginKit> (*engine_, model_, padSampleNames_, [this] { return drumPackDir(); });
    fetchOnMessageThread_ = std::make_unique<FetchOnMessageThread> (*this);
    // A host may build the instance on a thread of its own while the plug-in's
    // message thread runs: the default pads' long sounds land there, through
    // the engine's ring, under this lock, so only after the set-up below.
    const juce::ScopedLock hold (stateLock_);
    loadDefaultDrumPads();
    applyStartUpSound();
    applyModelSound();
    deferredRestore_ = std::make_unique<DeferredRestore> (
        stateLock_, [this] (const std::string& text) { runHandedOverRestore (text); });

    for (int i = kFirstRingParam; i < kNumParameters; ++i)
        params_.addParameterListener (layout[static_cast<std::size_t> (i)].id, this);

    drainTimer_ = std::make_unique<QueueDrainTimer> (*this);
    // Every edit of the engine's settings is taken into what a save writes,
    // whichever side makes it. With no audio running no block takes the
    // command: it applies at once, so what it replaces goes back and a pad
    // it plays never sounds later.
    engine_->bank.setQueueObserver ([this] {
        if (audioStopped())
            standInForAudio();
        takeSnapshot();
    });
    // The host hears of the user's edits from here on; the construction
    // (notAnEditDepth_ starts at 1) is none.
    editNotice_ = std::make_unique<EditNotice> ([this] {
        updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    });
    takeSnapshot();
    --notAnEditDepth_;
}

ZibVelkaAudioProcessor::~ZibVelkaAudioProcessor()
{
    editNotice_.reset();
    fetchOnMessageThread_.reset();
    awaitedLoads_.reset(); // its worker stops; nothing lands after this
    engine_->bank.setQueueObserver ({});
    deferredRestore_.reset();
    openWindow_ = {};
    drainTimer_.reset();
    const auto layout = parameterLayout (model_);
    for (const auto& p : layout)
        params_.removeParameterListener (p.id, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout ZibVelkaAudioProcessor::createLayout (const Model& model)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& p : parameterLayout (model))
    {
        const juce::ParameterID id { p.id, kVersionHint };
        switch (p.kind)
        {
            case ParameterKind::Bool:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue >= 0.5f));
                break;
            case ParameterKind::Int:
                layout.add (std::make_unique<WholeNumberParameter> (
                    id, p.name, static_cast<int> (p.minimum), static_cast<int> (p.maximum),
                    static_cast<int> (p.defaultValue),
                    std::string_view (p.id) == kCentreRateId ? centreRateAttributes() : juce::AudioParameterIntAttributes()));
                break;
            case ParameterKind::Float:
            {
                const juce::NormalisableRange<float> range (p.minimum, p.maximum, p.step);
                const auto attributes = juce::AudioParameterFloatAttributes().withLabel (p.label);
                if (p.step >= 1.0f)
                    layout.add (std::make_unique<WholeNumberFloatParameter> (id, p.name, range, p.defaultValue, attributes));
                else
                    layout.add (std::make_unique<juce::AudioParameterFloat> (id, p.name, range, p.defaultValue, attributes));
                break;
            }
        }
    }
    return layout;
}

// ---- lifecycle ----

void ZibVelkaAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Not the audio thread: the lock keeps a window's queue drain (which holds
    // it) away from the engine while it is prepared.
    const juce::ScopedLock consumer (getCallbackLock());
    sampleRate_ = sampleRate;
    prepared_.store (true, std::memory_order_relaxed);
    handOver_.requestReadoption();
    if (engine_ != nullptr)
    {
        // What was set before (a state restored, the start-up sound) is in
        // place when playback starts, not gliding in from a new engine's
        // values; what was played meanwhile no block took.
        applyWithoutAudio();
        engine_->prepare (static_cast<float> (sampleRate));
    }
    // The host's blocks follow.
    audioStopped_.store (false, std::memory_order_relaxed);
}

void ZibVelkaAudioProcessor::releaseResources()
{
    const juce::ScopedLock consumer (getCallbackLock());
    audioStopped_.store (true, std::memory_order_relaxed);
    pendingOffCount_ = 0;
    pendingHitCount_ = 0;
    lastEndPpq_ = -1.0;
    tickWalker_.forget();
    dropManualTriggers();
    if (engine_ != nullptr)
        engine_->reset();
}

void ZibVelkaAudioProcessor::reset()
{
    // The host stopped processing (a VST3 host's setProcessing (false)); it
    // says nothing when it starts again, but its next block does.
    audioStopped_.store (true, std::memory_order_relaxed);
}

bool ZibVelkaAudioProcessor::applyEngineCommandsWithoutAudio()
{
    // The graveyard's lock first, as a restore holds it when it asks for
    // room between blocks.
    const juce::ScopedLock hold (stateLock_);
    if (! standInForAudio())
        return false;
    engine_->collectGraveyard();
    return true;
}

bool ZibVelkaAudioProcessor::standInForAudio()
{
    if (insideAudioBlock())
        return false;
    // Only tried: this thread never waits on a block.
    const juce::ScopedTryLock consumer (getCallbackLock());
    if (! consumer.isLocked() || engine_ == nullptr)
        return false;
    applyWithoutAudio();
    return true;
}

void ZibVelkaAudioProcessor::applyWithoutAudio()
{
    engine_->applyCommandsWithoutAudio();
    dropManualTriggers();
}

void ZibVelkaAudioProcessor::dropManualTriggers() noexcept
{
    // The callback lock is held: this thread is the ring's consumer meanwhile.
    ManualTrigger dropped;
    while (manualTriggers_.pop (dropped))
    {
    }
}

bool ZibVelkaAudioProcessor::applyEngineCommandsBetweenBlocks()
{
    // Inside a block on this thread the (recursive) lock would let the
    // engine's commands run in the middle of its own rendering.
    jassert (! insideAudioBlock());
    if (insideAudioBlock())
        return false;
    // A block running now holds the lock for its own length at most, and it
    // never waits on this thread.
    const juce::ScopedLock consumer (getCallbackLock());
    if (engine_ == nullptr)
        return false;
    if (audioStopped())
        applyWithoutAudio();
    else
        applyQueuedEngineCommands();
    return true;
}

void ZibVelkaAudioProcessor::applyQueuedEngineCommands()
{
    float silence = 0.0f;
    float* channels[] = { &silence };
    engine_->process (channels, 1, 0); // a block of no frames: drains the ring, renders nothing
}

// ---- model hand-over ----

void ZibVelkaAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const int index = parameterIndex (parameterID.toRawUTF8());
    if (index < 0)
        return;

    // Hosts automate on the audio thread: there the value only goes into its
    // slot, and the message side takes it into the model it owns. The thread
    // is told by the id kept at construction: JUCE's own check takes a mutex.
    if (juce::Thread::getCurrentThreadId() != messageThread_)
    {
        queuedParams_.push (index, newValue);
        return;
    }
    // Only tried: a host may run its callback here too. While a state call
    // on another thread holds the state, or a restore waits to run (whose
    // values the model must not take before it), the value waits in the queue.
    const juce::ScopedTryLock hold (stateLock_);
    if (! hold.isLocked() || restoreWaiting_.load (std::memory_order_seq_cst))
    {
        queuedParams_.push (index, newValue);
        return;
    }

    // The parameter's value now, which a later change on another thread may
    // have moved on from newValue already (queued, and drained just here).
    const auto drained = drainQueued();
    HostValues host (*this);
    for (auto* model : { &model_, &hostOnly_ })
        followingHostValues (*model, host, [&] { applyParameter (*model, index, host (index)); });
    editedElsewhere();
    // Without a snapshot, which allocates, and without the engine (no
    // parameter is a sound setting of its): a host may run its audio
    // callback on this thread. Saves take these values from the host until
    // the next snapshot, before the queue lets go of the drained ones. A
    // value an action sets is part of it, and saves see it with the rest at
    // its end (a host's value it replaces goes with it).
    const auto own = std::uint64_t { 1 } << index;
    unsnapshotted_.fetch_or (actionDepth_ > 0 ? drained & ~own : drained | own, std::memory_order_acq_rel);
    handOver_.publish (model_);
    queuedParams_.markPublished (drained);
}

void ZibVelkaAudioProcessor::setWindowTakesQueue (bool windowTakes)
{
    windowTakesQueue_ = windowTakes;
    // Whatever a closing window left queued is taken in at the timer's pace again.
    if (! windowTakes && ! drainTimer_->isTimerRunning())
        drainTimer_->startTimer (kDrainTimerMs);
}

bool ZibVelkaAudioProcessor::queueTimerRunning() const noexcept { return drainTimer_->isTimerRunning(); }

void ZibVelkaAudioProcessor::absorbQueuedParameters()
{
    const juce::ScopedLock hold (stateLock_);
    if (! queuedParams_.empty())
        publishDrained (drainQueued());
}

void ZibVelkaAudioProcessor::notifyModelChanged()
{
    const juce::ScopedLock hold (stateLock_);
    freeReplacedSamples();
    publishDrained (drainQueued());
}

void ZibVelkaAudioProcessor::freeReplacedSamples()
{
    // The graveyard and the bank's producer side are the state's: a restore
    // on a host's thread changes them under this lock too.
    const juce::ScopedLock hold (stateLock_);
    if (engine_ == nullptr)
        return;
    // With no audio running, no block lets go of them: this thread stands in.
    if (audioStopped())
        standInForAudio();
    if (! engine_->graveyard.empty())
        engine_->collectGraveyard();
}

void ZibVelkaAudioProcessor::publish() { publishDrained (0); }

void ZibVelkaAudioProcessor::publishDrained (std::uint64_t drainedMask)
{
    handOver_.publish (model_);
    applyModelSound();
    // The drained values leave the queue's pending mask only once a save
    // finds them elsewhere: in unsnapshotted_ (which an action's deferred
    // snapshot keeps), and in the snapshot when one is taken here.
    unsnapshotted_.fetch_or (drainedMask, std::memory_order_acq_rel);
    takeSnapshot();
    queuedParams_.markPublished (drainedMask);
}

void ZibVelkaAudioProcessor::applyModelSound()
{
    // The engine keeps its own copy of what the model says about the sound:
    // every publication hands over what changed, so a state sounds the same
    // whether or not a window ever passed it on.
    if (engine_ == nullptr)
        return;
    const auto& stutter = model_.stutter;
    if (! soundStutter_ || ! (*soundStutter_ == stutter))
    {
        engine_->bank.setStutter (stutter);
        soundStutter_ = stutter;
    }
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const auto& config = engine_->padConfig (pad);
        if (config.mute != model_.padMute[pad])
            engine_->setPadMute (pad, model_.padMute[pad]);
        if (config.solo != model_.padSolo[pad])
            engine_->setPadSolo (pad, model_.padSolo[pad]);
    }
}

bool ZibVelkaAudioProcessor::refreshAudioModel() noexcept
{
    const bool adopted = handOver_.adopt (audioModel_);
    // Automation is heard from the next block, before the message side takes
    // it in; not while a restore waits to run, whose values the parameters
    // hold already: the old model never plays them. The flag is set before
    // those values are queued, so a block that took one sees it afterwards.
    if (! restoreWaiting_.load (std::memory_order_seq_cst) && queuedParams_.pendingMask() != 0)
    {
        const Model before = audioModel_;
        followingHostValues (audioModel_, [this] { queuedParams_.applyQueued (audioModel_); });
        if (restoreWaiting_.load (std::memory_order_seq_cst))
            audioModel_ = before;
    }
    if (! adopted)
        return false;
    const auto marks = restoreMarks_.load (std::memory_order_acquire);
    const bool restored = marks != adoptedRestoreMarks_ || (marks & 1u) != 0;
    adoptedRestoreMarks_ = marks;
    return restored;
}

std::uint64_t ZibVelkaAudioProcessor::drainQueued()
{
    // A restore waiting to run: the queue holds its values, which are not the old model's.
    if (restoreWaiting_.load (std::memory_order_seq_cst))
        return 0;
    std::uint64_t drained = 0;
    // Each value as its parameter holds it now: a restore on another thread
    // may have queued its value before a value set here that it overwrote.
    HostValues host (*this);
    followingHostValues (model_, host, [&] { drained = queuedParams_.drainInto (model_, host); });
    if (drained == 0)
        return 0;
    // What the host alone makes of the state takes the same values, as model_ took them.
    followingHostValues (hostOnly_, host, [&] {
        for (int i = 0; i < kNumParameters; ++i)
            if ((drained >> i) & 1u)
                applyParameter (hostOnly_, i, host (i));
    });
    editedElsewhere();
    return drained;
}

float ZibVelkaAudioProcessor::HostValues::operator() (int index) noexcept
{
    const auto bit = std::uint64_t { 1 } << index;
    if ((read_ & bit) == 0)
    {
        values_[static_cast<std::size_t> (index)] = owner_.hostValue (index);
        read_ |= bit;
    }
    return values_[static_cast<std::size_t> (index)];
}

float ZibVelkaAudioProcessor::hostValue (int index) const noexcept
{
    const auto* p = paramList_[static_cast<std::size_t> (index)];
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : parameterValueFromModel (model_, index);
}

void ZibVelkaAudioProcessor::followHostValues (Model& model, int ring, const RingVoice& before, HostValues& host) const noexcept
{
    // A ring's onsets, rotation and multiplier that played the host's values
    // before its steps changed play them again under the new steps: a clamp
    // forced by fewer steps is undone when the steps allow the value again.
    // A value the window set apart from the host's stays as it was (clamped).
    const int first = kFirstRingParam + ring * kParamsPerRing;
    for (const int index : { first + kRingOnsetsOffset, first + kRingRotateOffset, first + kRingMultiplyOffset })
    {
        Model old;
        old.rings[ring] = before;
        const float value = host (index);
        const float was = parameterValueFromModel (old, index);
        applyParameter (old, index, value);
        if (parameterValueFromModel (old, index) == was)
            applyParameter (model, index, value);
    }
}

void ZibVelkaAudioProcessor::syncParamsFromModel() { setParameterValues (restoredParameterValues (model_, {})); }

void ZibVelkaAudioProcessor::setConfig (const std::string& name)
{
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    model_.applyConfig (configByName (name));
    editedElsewhere();
    syncParamsFromModel();
    publish();
}

void ZibVelkaAudioProcessor::setRingMute (int ring, bool on)
{
    if (ring < 0 || ring >= kNumRings)
        return;
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    model_.rings[ring].mute = on;
    editedElsewhere();
    publish();
}

void ZibVelkaAudioProcessor::setRingSolo (int ring, bool on)
{
    if (ring < 0 || ring >= kNumRings)
        return;
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    model_.rings[ring].solo = on;
    editedElsewhere();
    publish();
}

void ZibVelkaAudioProcessor::setCentreMute (bool on)
{
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    model_.centre.mute = on;
    editedElsewhere();
    publish();
}

void ZibVelkaAudioProcessor::setCentreSolo (bool on)
{
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    model_.centre.solo = on;
    editedElsewhere();
    publish();
}

std::string ZibVelkaAudioProcessor::currentPresetText()
{
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    return savePresetText (model_);
}

// ---- the window's side of the rings ----

void ZibVelkaAudioProcessor::queueManualTrigger (int pad, float velocity) noexcept
{
    // With no audio running no block would send it now, and it must not
    // sound once blocks start again.
    if (pad < 0 || pad >= kNumPads || audioStopped())
        return;
    const float v = std::isfinite (velocity) ? std::clamp (velocity, 0.0f, 1.0f) : 0.0f;
    manualTriggers_.push ({ pad, v });
}

juce::String ZibVelkaAudioProcessor::padSampleName (int pad) const
{
    const juce::ScopedLock hold (stateLock_);
    return pad >= 0 && pad < kNumPads ? padSampleNames_[static_cast<std::size_t> (pad)] : juce::String();
}

void ZibVelkaAudioProcessor::setPadSampleName (int pad, const juce::String& reference)
{
    const juce::ScopedLock hold (stateLock_);
    if (pad < 0 || pad >= kNumPads)
        return;
    padSampleNames_[static_cast<std::size_t> (pad)] = reference;
    takeSnapshot();
}

// ---- audio callback ----

void ZibVelkaAudioProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = audio.getNumSamples();
    if (n < 1)
        return;

    audio.clear();
    // Marks this thread as inside the block until the end of this scope.
    struct InsideBlock
    {
        std::atomic<juce::Thread::ThreadID>& thread;
        ~InsideBlock() { thread.store (nullptr, std::memory_order_release); }
    } inside { blockThread_ };
    blockThread_.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    if (audioStopped_.load (std::memory_order_relaxed))
        audioStopped_.store (false, std::memory_order_relaxed);
    const bool restored = refreshAudioModel();
    if (engine_ != nullptr)
        engine_->bank.drainCommands();

    // Tempo and position are the host's: bounded before any tick arithmetic,
    // and a block that cannot be synced to counts as stopped.
    bool playing = false;
    std::optional<double> bpm;
    std::optional<double> ppq;
    std::optional<HostLoop> loop;
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            playing = position->getIsPlaying();
            if (const auto b = position->getBpm())
                bpm = *b;
            if (const auto p = position->getPpqPosition())
                ppq = *p;
            if (const auto points = position->getLoopPoints(); points && position->getIsLooping())
                loop = usableHostLoop (points->ppqStart, points->ppqEnd);
        }
    }

    hostTempo_.store (bpm ? usableHostTempo (*bpm).value_or (0.0) : 0.0, std::memory_order_relaxed);
    auto block = playing && bpm && ppq ? hostBlock (*bpm, *ppq, sampleRate_, n) : std::nullopt;
    if (block)
    {
        block->loop = loop;
        if (! hostPlaying_.load (std::memory_order_relaxed))
        {
            flushAllOffs (midi);
            pendingHitCount_ = 0;
            tickWalker_.forget();
            hostPlaying_.store (true, std::memory_order_relaxed);
        }
        processHostSync (midi, *block, restored);
    }
    else
    {
        if (hostPlaying_.load (std::memory_order_relaxed))
            stopPlayback (midi);
        if (ppq && usableHostPosition (*ppq))
        {
            hostTick_.store (hostTickOf (*ppq), std::memory_order_relaxed);
            hostTickFrac_.store (*ppq * kTicksPerQuarter, std::memory_order_relaxed);
        }
    }

    drainManualTriggers (midi, n);

    if (engine_ != nullptr)
        engine_->process (const_cast<float**> (audio.getArrayOfWritePointers()), std::min (audio.getNumChannels(), 2), n);
}

void ZibVelkaAudioProcessor::breakPlayback (juce::MidiBuffer& midi) noexcept
{
    flushAllOffs (midi);
    pendingHitCount_ = 0;
    // Nothing retriggers a looping pad now: left alone it would sound on for
    // good, with or without a window.
    if (engine_ != nullptr)
        engine_->bank.releaseAllAudioThread();
}

void ZibVelkaAudioProcessor::stopPlayback (juce::MidiBuffer& midi) noexcept
{
    breakPlayback (midi);
    resetStutterClock();
    stutterRate_.store (-1, std::memory_order_relaxed);
    stutterHeardTick_.store (-1, std::memory_order_relaxed);
    stutterSinceQ_.store (-1.0, std::memory_order_relaxed);
    if (engine_ != nullptr)
        engine_->bank.stopStutterAudioThread (0);
    hostPlaying_.store (false, std::memory_order_relaxed);
}

void ZibVelkaAudioProcessor::resetStutterClock() noexcept
{
    stutterClock_.active = false;
    stutterClock_.automatic = false;
    stutterClock_.rate = 3;
    stutterClock_.startTick = 0;
    stutterClock_.startQ = 0.0;
    stutterClock_.sliceQ = kSixteenthQ;
    stutterClock_.endQ = -1.0;
    stutterClock_.switchQ = -1.0;
    stutterClock_.switchRate = 3;
}

void ZibVelkaAudioProcessor::processHostSync (juce::MidiBuffer& midi, const HostBlock& reported, bool restored) noexcept
{
    const double s = (2.0 * audioModel_.swing - 1.0) * kSixteenthQ;
    if (tickWalker_.begin (reported, s) == BlockJoin::jump)
        breakPlayback (midi);
    if (restored)
    {
        // The earlier state's late sub-hits go; the new state's own from
        // here on come instead, as a fresh instance with it plays them.
        pendingHitCount_ = 0;
        tickWalker_.arriveAfresh();
    }

    // Everything counts from where the walk places the block (past a host's
    // rounding of its position); what is queued for later counts on the
    // walker's timeline, which runs on through a loop's wraps.
    const HostBlock& block = tickWalker_.block();
    const int n = block.numSamples;
    const double ppq = tickWalker_.timeline (block.ppq);
    const double end = tickWalker_.timeline (block.end);
    const double spq = block.samplesPerQuarter;
    const double beatsPerSecond = block.bpm / kSecondsPerMinute;

    flushOffsDue (midi, ppq, end, spq, n);
    flushPendingDue (midi, ppq, end, spq, n);

    BlockTick tick;
    while (tickWalker_.next (tick))
    {
        if (tick.whole())
            applyStutter (stutterClock_.atTick (audioModel_, tick.tick, tick.pos, tick.passEnd), tick.offset, beatsPerSecond);
        fireStep (midi, tick, n, spq);
    }
    applyStutter (stutterClock_.poll (audioModel_), 0, beatsPerSecond);

    // The window shows the rhythm that sounds: past a loop's end, the next repeat.
    const double shown = tickWalker_.rhythmPosition (block.ppq);
    const long long hostTick = hostTickOf (shown);
    if (stutterClock_.active)
    {
        stutterRate_.store (stutterClock_.rate, std::memory_order_relaxed);
        stutterSinceQ_.store (std::max (ppq - stutterClock_.startQ, 0.0), std::memory_order_relaxed);
        const auto heard = sequencer_.stutterHeardTick (audioModel_, stutterClock_, hostTick, shown);
        stutterHeardTick_.store (heard != hostTick ? static_cast<std::int32_t> (heard) : -1, std::memory_order_relaxed);
    }
    else
    {
        stutterRate_.store (-1, std::memory_order_relaxed);
        stutterSinceQ_.store (-1.0, std::memory_order_relaxed);
        stutterHeardTick_.store (-1, std::memory_order_relaxed);
    }

    lastEndPpq_ = end;
    hostTick_.store (static_cast<std::int32_t> (hostTick), std::memory_order_relaxed);
    hostTickFrac_.store (shown * kTicksPerQuarter, std::memory_order_relaxed);
}

void ZibVelkaAudioProcessor::applyStutter (const StutterEvent& event, int offset, double beatsPerSecond) noexcept
{
    if (engine_ == nullptr || event.kind == StutterEvent::kNone)
        return;
    const double quarterSeconds = 1.0 / std::max (beatsPerSecond, kMinBeatsPerSecond);
    if (event.kind == StutterEvent::kStart)
        engine_->bank.startStutterAudioThread (static_cast<float> (event.sliceQ * quarterSeconds), offset,
                                               static_cast<float> (event.lengthQ * quarterSeconds),
                                               static_cast<float> (quarterSeconds));
    else if (event.kind == StutterEvent::kStop)
        engine_->bank.stopStutterAudioThread (offset);
}

void ZibVelkaAudioProcessor::fireStep (juce::MidiBuffer& midi, const BlockTick& tick, int n, double spq) noexcept
{
    const int count = sequencer_.collectPadHits (audioModel_, tick.tick, hits_.data(), kMaxPadHitsPerTick);
    const bool hidden = sequencer_.stutterHidesHits (audioModel_, stutterClock_, tick.tick, true);
    // Hits count from the tick's own sample, also where it lies before the
    // block: each sounds at its time, none before the block's first sample.
    const long tickSample = std::lround (tick.sample);

    for (int i = 0; i < count; ++i)
    {
        const auto& hit = hits_[static_cast<std::size_t> (i)];
        const auto channels = midi_routing::channelsOf (audioModel_, hit.voice);
        const int note = midi_routing::noteOf (audioModel_, hit.pad);
        const double dq = midi_routing::hitOffsetQ (sequencer_, tick.tick, hit);
        const double hitPos = tick.pos + dq;
        if (hitPos < tick.from)
            continue; // before playback arrived here
        if (hitPos >= tick.passEnd - kPassEndNoiseQ)
            continue; // the next repeat starts there
        const auto sampleOffset = static_cast<int> (
            std::clamp (tickSample + static_cast<long> (std::trunc (spq * dq)), 0L, static_cast<long> (n)));

        if (sampleOffset < n)
        {
            for (const int channel : channels)
                sendNoteOn (midi, channel, note, hit.velocity, sampleOffset, hitPos + hit.gateQ);
            if (! hidden)
                padFlashes_.push ({ hit.pad, hit.voice, hit.velocity });
            if (engine_ != nullptr)
                engine_->triggerPadAudioThread (hit.pad, hit.velocity, sampleOffset);
            continue;
        }

        if (pendingHitCount_ >= kPendingHitSlots)
            continue;
        for (int c = 0; c < channels.count && pendingHitCount_ < kPendingHitSlots; ++c)
            pendingHits_[static_cast<std::size_t> (pendingHitCount_++)] = { hitPos, channels.list[static_cast<std::size_t> (c)],
                                                                            note, hit.velocity, hit.gateQ,
                                                                            c == 0 ? hit.pad : -1 };
    }

    if (! tick.whole())
        return; // its own step sounded before playback arrived here, or never
    if (! hidden)
        pushRingTick (tick.tick);

    long long replayed[kMaxReplayTicks];
    const int replays = sequencer_.stutterRepeatTicks (audioModel_, stutterClock_, tick.tick, replayed, kMaxReplayTicks);
    for (int r = 0; r < replays; ++r)
    {
        const auto source = static_cast<int> (replayed[r]);
        pushRingTick (source);
        const int sourceHits = sequencer_.collectPadHits (audioModel_, source, hits_.data(), kMaxPadHitsPerTick);
        for (int i = 0; i < sourceHits; ++i)
        {
            const auto& hit = hits_[static_cast<std::size_t> (i)];
            padFlashes_.push ({ hit.pad, hit.voice, hit.velocity });
        }
    }
}

void ZibVelkaAudioProcessor::sendNoteOn (juce::MidiBuffer& midi, int channel, int note, float velocity, int offset,
                                         double offTime) noexcept
{
    // A full queue ends the note due first right here, so every note-on
    // keeps a note-off and none is left hanging.
    if (pendingOffCount_ >= kPendingOffSlots)
    {
        int earliest = 0;
        for (int i = 1; i < pendingOffCount_; ++i)
            if (pendingOffs_[static_cast<std::size_t> (i)].time < pendingOffs_[static_cast<std::size_t> (earliest)].time)
                earliest = i;
        const auto evicted = pendingOffs_[static_cast<std::size_t> (earliest)];
        midi.addEvent (juce::MidiMessage::noteOff (evicted.channel, evicted.note), offset);
        pendingOffs_[static_cast<std::size_t> (earliest)] = pendingOffs_[static_cast<std::size_t> (--pendingOffCount_)];
    }

    midi.addEvent (juce::MidiMessage::noteOn (channel, note, velocityByte (velocity)), offset);
    pendingOffs_[static_cast<std::size_t> (pendingOffCount_++)] = { offTime, channel, note };
}

void ZibVelkaAudioProcessor::flushOffsDue (juce::MidiBuffer& midi, double ppq, double end, double spq, int n) noexcept
{
    int kept = 0;
    for (int i = 0; i < pendingOffCount_; ++i)
    {
        const auto off = pendingOffs_[static_cast<std::size_t> (i)];
        if (off.time <= end)
        {
            const int offset = std::clamp (static_cast<int> (std::trunc (spq * (off.time - ppq))), 0, n - 1);
            midi.addEvent (juce::MidiMessage::noteOff (off.channel, off.note), offset);
        }
        else
        {
            pendingOffs_[static_cast<std::size_t> (kept++)] = off;
        }
    }
    pendingOffCount_ = kept;
}

void ZibVelkaAudioProcessor::flushPendingDue (juce::MidiBuffer& midi, double ppq, double end, double spq, int n) noexcept
{
    int kept = 0;
    for (int i = 0; i < pendingHitCount_; ++i)
    {
        const auto hit = pendingHits_[static_cast<std::size_t> (i)];
        if (hit.time > end)
        {
            pendingHits_[static_cast<std::size_t> (kept++)] = hit;
            continue;
        }
        const int offset = std::clamp (static_cast<int> (std::trunc (spq * (hit.time - ppq))), 0, n - 1);
        sendNoteOn (midi, hit.channel, hit.note, hit.velocity, offset, hit.time + hit.gate);
        ringTicks_.push ({ 0, hit.velocity });
        if (hit.pad >= 0)
        {
            padFlashes_.push ({ hit.pad, -1, hit.velocity });
            if (engine_ != nullptr)
                engine_->triggerPadAudioThread (hit.pad, hit.velocity, offset);
        }
    }
    pendingHitCount_ = kept;
}

void ZibVelkaAudioProcessor::flushAllOffs (juce::MidiBuffer& midi) noexcept
{
    for (int i = 0; i < pendingOffCount_; ++i)
    {
        const auto& off = pendingOffs_[static_cast<std::size_t> (i)];
        midi.addEvent (juce::MidiMessage::noteOff (off.channel, off.note), 0);
    }
    pendingOffCount_ = 0;
}

void ZibVelkaAudioProcessor::pushRingTick (int tick) noexcept
{
    Hit ringHits[kNumRings];
    const int count = sequencer_.hitsInto (tick, ringHits, kNumRings);
    for (int i = 0; i < count; ++i)
        if (ringHits[i].audible)
            ringTicks_.push ({ ringHits[i].cell, ringHits[i].velocity });

    if (! audioModel_.audible (audioModel_.centre))
        return;
    constexpr int kMaxSubs = 4;
    float subs[kMaxSubs];
    if (sequencer_.centreInto (tick, subs, kMaxSubs) > 0)
        ringTicks_.push ({ 0, subs[0] });
}

void ZibVelkaAudioProcessor::drainManualTriggers (juce::MidiBuffer& midi, int n) noexcept
{
    ManualTrigger trigger;
    while (manualTriggers_.pop (trigger))
    {
        if (! padAllowed (audioModel_, trigger.pad))
            continue;
        const int note = midi_routing::noteOf (audioModel_, trigger.pad);
        if (hostPlaying_.load (std::memory_order_relaxed) && lastEndPpq_ >= 0.0)
        {
            sendNoteOn (midi, kMidiChannelPads, note, trigger.velocity, 0, lastEndPpq_ + kManualNoteLengthQ);
        }
        else
        {
            midi.addEvent (juce::MidiMessage::noteOn (kMidiChannelPads, note, velocityByte (trigger.velocity)), 0);
            midi.addEvent (juce::MidiMessage::noteOff (kMidiChannelPads, note), std::max (n - 1, 0));
        }
    }
}
} // namespace zib::velka
