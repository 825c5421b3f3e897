#pragma once

// The sampler behind the drum engine: sixteen pads, thirty-two voices with
// their pad effects, two sends into the delay and reverb buses, the stutter,
// the global filter and distortion, the panic fade and the master compressor,
// mixed to mono and copied to every output channel.
//
// Threads: the message thread is the single producer of the command ring (the
// set*/trigger*/stutter/panic operations that queue) and reads the published
// buffers, playheads and counts. The audio thread is the single consumer:
// beginBlock/drainCommands, process and the *AudioThread operations. prepare
// and reset run from the host's set-up calls, never during process.

#include "dsp/AnalogDelay.h"
#include "dsp/DigitalDelay.h"
#include "dsp/Distortion.h"
#include "dsp/DspHelpers.h"
#include "dsp/Filter.h"
#include "dsp/MasterCompressor.h"
#include "dsp/PlateReverb.h"
#include "dsp/SampleVoice.h"
#include "dsp/StutterEffect.h"
#include "dsp/StutterTiming.h"
#include "dsp/engine/FxChain.h"
#include "dsp/engine/PadConfig.h"
#include "dsp/engine/SampleCommand.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zib::dsp
{
inline constexpr int kNumPads = 16;
inline constexpr int kNumVoices = 32;
inline constexpr int kRingSlots = 1024;
inline constexpr int kChunk = 512;

// The memory of the bus effects, the stutter and the compressor, made once so
// that none of them allocates later.
struct BusStorage
{
    Reverb reverb;
    DigitalDelay digitalDelay;
    AnalogDelay analogDelay;
    ZibComp comp;
    float stutterMemory[Stutter::kBufferSamples] {};
};

class alignas (64) SampleBank
{
public:
    // The bank's own copy of one pad: its sample and its settings, changed
    // only by commands.
    struct PadSlot : PadConfig
    {
        const float* data = nullptr;
        std::int32_t frames = 0;
        float sampleRate = 44100.0f;
        float pan = 0.5f; // kept, though the mix is mono
        bool sendPre[kNumSends] { false, false };
    };

    SampleBank();
    explicit SampleBank (BusStorage& callerStorage);
    ~SampleBank();

    SampleBank (const SampleBank&) = delete;
    SampleBank& operator= (const SampleBank&) = delete;

    // ---- set-up (host set-up calls) ----
    void prepare (float sampleRate);
    void reset();

    // ---- producer (message thread): each queues one command; when the ring is
    // full the room maker is asked to empty it; when it cannot (a host
    // editing from inside an audio block) the command waits in a spill of
    // kSpillSlots for the next drain; without a room maker, or with the spill
    // full too, the command is dropped ----
    bool setPadSample (int pad, const float* data, int frames, float sampleRate);
    void setPadPitch (int pad, float semitones);
    void setPadGain (int pad, float gain);
    void setPadMuteGroup (int pad, std::uint8_t group);
    void setPadPolyphony (int pad, int voices);
    void setPadPan (int pad, float pan);
    void setPadMute (int pad, bool on);
    void setPadSolo (int pad, bool on);
    void setPadEnvelope (int pad, float startMs, float endMs, float fadeInMs, float fadeOutMs);
    void setPadPlayback (int pad, bool reverse, SampleLoop loop);
    void triggerPad (int pad, float velocity);
    void triggerPadDelayed (int pad, float velocity, float delaySeconds, float pitch);
    void chokePad (int pad);
    void stopAll();
    void setFilterType (FilterType type);
    void setFilterStyle (FilterStyle style);
    void setFilterCutoff (float hz);
    void setFilterResonance (float q);
    void setFilterMix (float mix);
    void setFilterEnabled (bool on);
    void setDistortionStyle (DistortionStyle style);
    void setDistortionDrive (float drive);
    void setDistortionMix (float mix);
    void setDistortionLevel (float level);
    void setDistortionEnabled (bool on);
    void setChainOrderFilterFirst (bool filterFirst);
    void setPadFilterType (int pad, FilterType type);
    void setPadFilterStyle (int pad, FilterStyle style);
    void setPadFilterCutoff (int pad, float hz);
    void setPadFilterResonance (int pad, float q);
    void setPadFilterMix (int pad, float mix);
    void setPadFilterEnabled (int pad, bool on);
    void setPadDistortionStyle (int pad, DistortionStyle style);
    void setPadDistortionDrive (int pad, float drive);
    void setPadDistortionMix (int pad, float mix);
    void setPadDistortionLevel (int pad, float level);
    void setPadDistortionEnabled (int pad, bool on);
    void setPadChainOrderFilterFirst (int pad, bool filterFirst);
    void setPadSend (int pad, int bus, float level);
    void setPadSendPre (int pad, int bus, bool pre);
    void setBusReverb (const BusReverbSettings& s);
    void setBusDelay (const BusDelaySettings& s);
    void setStutter (const stutter::Settings& s);
    void startStutter (float sliceSeconds, float delaySeconds, float runSeconds, float quarterSeconds);
    void stopStutter (float delaySeconds);
    void releaseAll();
    void panic();
    void setMasterComp (const MasterCompSettings& s);
    bool pushCommand (const SampleCommand& c);

    // Commands that still fit in the ring right now (producer side).
    int freeSlots() const noexcept;

    // Producer side. The owner's way of emptying a full ring on the
    // producer's thread: it applies the queued commands there while no block
    // runs, as the next block would, and returns whether it did. Without
    // audio blocks (before the host starts them, or between its set-up
    // calls) nothing else empties the ring, and a setting dropped there would
    // leave the bank playing another state than the engine's record says.
    void setRoomMaker (std::function<bool()> roomMaker) { roomMaker_ = std::move (roomMaker); }
    // Asks the room maker to empty the ring; false without one or when it could not.
    bool makeRoom();
    // Commands waiting in the spill (producer side).
    bool spillEmpty() const noexcept;
    // Producer side: told after every command queued, on the producer's
    // thread (the engine's record changed, or a pad was played).
    void setQueueObserver (std::function<void()> observer) { queueObserver_ = std::move (observer); }

    // True once the audio side has published that it no longer reads buffer
    // and has applied every command up to the given generation.
    bool isBufferFree (std::uint32_t generation, const float* buffer) const noexcept;

    // ---- consumer (audio thread) ----
    void beginBlock() noexcept { drainCommands(); }
    void drainCommands() noexcept { drain (Triggers::play); }
    void process (float** channels, int numChannels, int numSamples) noexcept;
    void triggerPadAudioThread (int pad, float velocity, int offset, float pitch) noexcept;
    void startStutterAudioThread (float sliceSeconds, int offset, float runSeconds, float quarterSeconds) noexcept;
    void stopStutterAudioThread (int offset) noexcept;
    // Looping voices finish their pass and end with their release fade (the
    // host stopped or jumped); one-shots ring out.
    void releaseAllAudioThread() noexcept;
    void clearTails() noexcept;
    // Consumer side on a thread that stands in for the audio thread while no
    // block runs (its owner keeps blocks out meanwhile): applies every
    // queued command but the pad triggers, which are dropped, as no block
    // took them, and publishes as the end of a block does.
    void applyCommandsWithoutAudio() noexcept;

    // ---- diagnostics and published state (any thread) ----
    // Voice counts as published at the end of the last block.
    int activeVoiceCount() const noexcept { return publishedVoiceCount.load (std::memory_order_relaxed); }
    int activeVoicesOnPad (int pad) const noexcept;
    bool isPadLoaded (int pad) const noexcept;
    // The pads' mute and solo flags as the audio side had them at the last publication.
    bool publishedPadMute (int pad) const noexcept;
    bool publishedPadSolo (int pad) const noexcept;
    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

    // The bank's own pad records; read them only on the consumer thread or
    // while it is stopped (tests, the offline copy).
    const PadSlot& padSlot (int pad) const noexcept { return pads[pad]; }
    bool isCompEnabled() const noexcept { return compEnabled; }
    ZibComp* compressor() noexcept { return comp; }
    const ZibComp* compressor() const noexcept { return comp; }

    std::uint32_t pushCount = 0; // producer only
    std::atomic<float> sampleRate { 48000.0f };
    std::atomic<float> volume { 1.0f };
    std::atomic<bool> muted { false };
    std::atomic<float> padPlayhead[kNumPads];

    // Test hook: starts both command counters at n, as if n commands had
    // passed, so the generation check can be exercised across the 2^32 wrap.
    // Only while neither thread is using the bank.
    void setCommandCountersForTest (std::uint32_t n) noexcept;

private:
    struct VoiceSlot
    {
        SampleVoice voice;
        Filter filter;
        Distortion distortion;
        float fxWet = 0.0f;
        std::uint8_t pad = kNoPad;
        std::uint32_t age = 0;
        float gainAtTrigger = 1.0f;
    };

    static constexpr std::uint8_t kNoPad = 255;
    enum GlideIndex { kGlideCutoff, kGlideResonance, kGlideFilterMix, kGlideDrive, kGlideDistMix, kGlideLevel, kNumGlides };

    // Whether a drain plays the pad triggers it meets or drops them.
    enum class Triggers
    {
        play,
        drop
    };

    void initBus();
    void drain (Triggers triggers) noexcept;
    void applyCommand (const SampleCommand& c, Triggers triggers) noexcept;
    void publishBuffersInUse() noexcept;
    void processBlock (float** channels, int numChannels, int numSamples) noexcept;
    void triggerPadInternal (int pad, float velocity, int delay, bool immediate, float pitch) noexcept;
    bool anyPadSoloed() const noexcept;
    int findFreeSlot() const noexcept;
    int stealOldestOnPad (int pad) const noexcept;
    int stealOldestOverall() const noexcept;
    void stopVoicesInGroup (std::uint8_t group, int at) noexcept;
    void stopVoicesOnPad (int pad) noexcept;
    void pushPadFxToVoices (int pad) noexcept;
    void applyVoiceFx (VoiceSlot& slot, float* buffer, int n) noexcept;
    // A row of voiceBlock whose effects have settled: its mix back against
    // the voiceDry row (the filter mix, then share) is left to the mixer.
    struct DryBlend
    {
        bool pending;
        bool filterBlend;
        float filterMix;
        float share;
    };
    // The next m samples (at most kVoiceBlock) of the given voices into
    // voiceBlock, one row each, with their effects when voiceFx.
    int collectPlayingVoices (VoiceSlot** playing) noexcept;
    void renderVoiceBlock (VoiceSlot* const* playing, int count, int m, bool voiceFx, DryBlend* leftToMix) noexcept;
    // applyVoiceFx on each row of voiceBlock, with the filters run together;
    // with leftToMix, the settled rows' dry blends are noted there instead.
    void applyVoiceFxAll (VoiceSlot* const* playing, int count, int m, DryBlend* leftToMix) noexcept;
    // Sets out[0, n) to the voices with the buses' returns.
    void renderVoicesWithSends (float* out, int n, bool voiceFx) noexcept;
    // Adds the voices into out[0, n).
    void renderVoicesDry (float* out, int n, bool voiceFx) noexcept;
    bool auxActive() const noexcept;
    bool stutterActive() const noexcept;
    bool fxGliding() const noexcept;
    void stepFxGlides() noexcept;
    void landFxGlidesIfSilent() noexcept;
    void resetFxGlides() noexcept;
    void applyGlobalFx (float* out, int n) noexcept;
    void applyPanicFade (float* out, int n) noexcept;
    bool queue (const SampleCommand& c) noexcept;
    bool tryQueue (const SampleCommand& c) noexcept;
    bool trySpill (const SampleCommand& c) noexcept;
    template <typename Args>
    bool post (const Args& args) noexcept
    {
        return queue (SampleCommand::of (args));
    }

    // Command handlers (consumer), one per kind, by group.
    PadSlot* padFor (std::uint8_t pad) noexcept;
    void apply (const command::PadSample& c) noexcept;
    void apply (const command::PadPitch& c) noexcept;
    void apply (const command::PadGain& c) noexcept;
    void apply (const command::PadMuteGroup& c) noexcept;
    void apply (const command::PadPolyphony& c) noexcept;
    void apply (const command::PadPan& c) noexcept;
    void apply (const command::PadMute& c) noexcept;
    void apply (const command::PadSolo& c) noexcept;
    void apply (const command::PadEnvelope& c) noexcept;
    void apply (const command::PadPlayback& c) noexcept;
    void apply (const command::PadSend& c) noexcept;
    void apply (const command::PadSendPre& c) noexcept;
    void apply (const command::PadFilter& c) noexcept;
    void apply (const command::PadFilterEnabled& c) noexcept;
    void apply (const command::PadDistortion& c) noexcept;
    void apply (const command::PadChainOrder& c) noexcept;
    void apply (const command::Trigger& c) noexcept;
    void apply (const command::ChokePad& c) noexcept;
    void apply (const command::StopAll& c) noexcept;
    void apply (const command::ReleaseAll& c) noexcept;
    void apply (const command::Panic& c) noexcept;
    void apply (const command::GlobalFilter& c) noexcept;
    void apply (const command::GlobalFilterEnabled& c) noexcept;
    void apply (const command::GlobalDistortion& c) noexcept;
    void apply (const command::GlobalChainOrder& c) noexcept;
    void apply (const command::BusReverb& c) noexcept;
    void apply (const command::BusDelay& c) noexcept;
    void apply (const command::StutterSettings& c) noexcept;
    void apply (const command::StutterStart& c) noexcept;
    void apply (const command::StutterStop& c) noexcept;
    void apply (const command::CompMain& c) noexcept;
    void apply (const command::CompBand& c) noexcept;
    void apply (const command::CompGlue& c) noexcept;
    int secondsToSamples (float seconds, float maxSeconds) const noexcept;

    // Command ring: each index on its own cache line.
    SampleCommand ring[kRingSlots];
    alignas (64) std::atomic<std::uint32_t> writeIndex { 0 };
    alignas (64) std::atomic<std::uint32_t> readIndex { 0 };
    // The spill: commands that found the ring full while its owner could not
    // empty it, and every later one until they have been applied, so that
    // the order holds. A drain takes them once the ring holds nothing newer.
    static constexpr int kSpillSlots = 256;
    SampleCommand spill[kSpillSlots];
    alignas (64) std::atomic<std::uint32_t> spillWrite { 0 };
    alignas (64) std::atomic<std::uint32_t> spillRead { 0 };
    alignas (64) std::uint32_t appliedCount = 0; // consumer only
    std::function<bool()> roomMaker_;            // producer only
    std::function<void()> queueObserver_;        // producer only
    std::atomic<std::uint32_t> publishedGeneration { 0 };
    std::atomic<const float*> voiceBuffersInUse[kNumVoices];
    std::atomic<const float*> padBuffersInUse[kNumPads];
    std::atomic<int> publishedVoiceCount { 0 };
    std::atomic<int> publishedPadVoices[kNumPads];
    std::atomic<std::uint32_t> publishedPadFlags { 0 }; // bits 0..15 mute, 16..31 solo
    bool blockTriggered[kNumPads] {};

    PadSlot pads[kNumPads];
    std::atomic<bool> loaded[kNumPads] {}; // written by the audio side, read from any thread
    VoiceSlot slots[kNumVoices];
    std::uint32_t ageCounter = 0;
    std::int32_t lastTriggerOffset[kNumPads];

    // The global chain as the commands left it; it starts where the engine's
    // record does.
    FxChain globalFx = kGlobalFxChain;
    Filter filter;
    Distortion distortion;
    TwoStageGlide glides[kNumGlides];
    float globalWet = 0.0f;

    // Voices render in short blocks, all of them before any is mixed, so
    // their filters can run side by side.
    static constexpr int kVoiceBlock = 64;
    alignas (64) float voiceBlock[kNumVoices][kVoiceBlock] {};
    alignas (64) float voiceDry[kNumVoices][kVoiceBlock] {};
    // The filters applyVoiceFxAll runs together and their rows (scratch).
    Filter* groupFilters[kNumVoices] {};
    float* groupBuffers[kNumVoices] {};
    // The reference paths (taken at the start of each block): every voice's
    // effects alone through the plain per-filter path, the voices mixed one
    // after another, the global effects and the output clamp sample by sample.
    bool plainEffectPaths = false;
    float sendA[kChunk] {};
    float sendB[kChunk] {};
    float auxReturn[kChunk] {};
    float delayScratch[kChunk] {};
    float prevSendLevel[kNumSends][kNumPads] {};

    std::int32_t panicRemaining = 0;
    std::int32_t panicLength = 1;

    std::unique_ptr<BusStorage> ownedStorage;
    BusStorage* storage = nullptr;
    Reverb* reverb = nullptr;
    DigitalDelay* digitalDelay = nullptr;
    AnalogDelay* analogDelay = nullptr;
    ZibComp* comp = nullptr;
    bool compEnabled = false;
    // The reverb keeps its enable fade to itself; after a switch-off the bank
    // counts the fade's length down so the bus keeps running while it lasts.
    bool reverbWasEnabled = false;
    std::int32_t reverbFadeRemaining = 0;
    Stutter stutter;
};
} // namespace zib::dsp
