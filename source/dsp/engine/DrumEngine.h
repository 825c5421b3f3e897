#pragma once

// The one object through which the system plays sound: sixteen pads on the
// sample bank, the preview player, the pad configurations and sample buffers.
// It is the message thread's copy of the state; every setter stores its value
// here and queues the same value to the bank, the audio thread's copy.
//
// Threads: message thread for loading, clearing, every setter, the preview,
// the stored-state reads and diagnostics (the single producer of the bank's
// ring). Audio thread: process and triggerPadAudioThread. Host set-up:
// prepare and reset, never during process; applyCommandsWithoutAudio while
// the owner keeps every block out. The window also reaches `bank` directly
// for the stutter, release, panic and the pad playheads.

#include "dsp/DigitalDelay.h"
#include "dsp/Distortion.h"
#include "dsp/Filter.h"
#include "dsp/MasterCompressor.h"
#include "dsp/PlateReverb.h"
#include "dsp/PreviewPlayer.h"
#include "dsp/SampleVoice.h"
#include "dsp/engine/FxChain.h"
#include "dsp/engine/PadConfig.h"
#include "dsp/engine/PadMap.h"
#include "dsp/engine/SampleBank.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zib::velka
{
class alignas (64) DrumEngine // aligned like the bank's ring indices
{
public:
    static constexpr int kNumPads = 16;
    static constexpr int kNumSends = zib::dsp::kNumSends;

    // The engine's record of one pad's settings, as last given to the setters.
    using PadConfig = zib::dsp::PadConfig;

    // The global effects as last set: the global chain and the master compressor.
    struct EffectsState : zib::dsp::FxChain
    {
        EffectsState() noexcept : FxChain (zib::dsp::kGlobalFxChain) {}

        zib::dsp::MasterCompSettings masterComp;

        bool operator== (const EffectsState&) const = default;
    };

    // A pad's mono frames, never changed once made, so holders share them
    // instead of copying: pads of this engine, its graveyard, an offline
    // copy, the window's loads. Each holder lets go only when its own audio
    // side is done with them; the memory goes with the last holder, a long
    // sound's on a thread of its own (BufferReleaser). The audio thread sees
    // raw pointers only and never owns, frees or allocates.
    using SharedFrames = std::shared_ptr<const std::vector<float>>;
    // Wraps frames without copying them (null for none).
    static SharedFrames share (std::vector<float>&& frames);

    // A replaced sample buffer, let go once the bank has published past
    // `generation` and no voice or pad still reads it. One entry per buffer:
    // a buffer replaced again before it was let go (a pad given it back, or
    // another pad that shared it) keeps the later generation.
    struct Retired
    {
        SharedFrames buffer;
        std::uint32_t generation = 0;
    };

    DrumEngine();
    ~DrumEngine() = default;
    DrumEngine (const DrumEngine&) = delete;
    DrumEngine& operator= (const DrumEngine&) = delete;

    // ---- set-up and render ----
    void prepare (float sampleRate);
    void reset();
    void process (float** channels, int numChannels, int numSamples) noexcept;
    float getSampleRate() const noexcept { return sampleRate; }

    // ---- pads and samples (message thread) ----
    // Refused (false, old sample kept) for a bad pad, empty frames, or when
    // the command ring has no room for the sample and its whole configuration.
    bool loadPad (int pad, std::vector<float>&& frames, float sampleRate);
    // The same without a copy: the pad shares the frames with every other
    // holder (another pad, another engine, a sound kept for an undo step).
    bool loadPad (int pad, SharedFrames frames, float sampleRate);
    bool loadPad (int pad, const float* frames, int count, float sampleRate);
    // Refused (false, sample kept) for a bad pad or when the ring is full.
    bool clearPad (int pad);
    // Whether the command ring is three-quarters full: a document's pad
    // loads (each a sample and every setting) may then not fit. Without
    // audio blocks only the owner can empty it.
    bool needsRoomForPadLoads() const noexcept { return bank.freeSlots() < zib::dsp::kRingSlots / 4; }
    bool isPadLoaded (int pad) const noexcept;
    const PadConfig& padConfig (int pad) const noexcept;
    const float* sampleData (int pad) const noexcept;
    int sampleFrames (int pad) const noexcept;
    // The pad's frames to share (null when it holds none): O(1), no copy.
    SharedFrames sharedFrames (int pad) const noexcept;
    const char* padName (int pad) const noexcept { return PadMap::padName (pad); }

    // ---- pad settings (message thread); non-finite values are ignored ----
    void setPadGain (int pad, float gain);
    void setPadPitch (int pad, float semitones);
    void setPadMuteGroup (int pad, std::uint8_t group);
    void setPadPolyphony (int pad, int voices);
    void setPadEnvelope (int pad, float startMs, float endMs, float fadeInMs, float fadeOutMs);
    void setPadPlayback (int pad, bool reverse, zib::dsp::SampleLoop loop);
    void setPadMute (int pad, bool on);
    void setPadSolo (int pad, bool on);
    void setPadFilterType (int pad, zib::dsp::FilterType type);
    void setPadFilterStyle (int pad, zib::dsp::FilterStyle style);
    void setPadFilterCutoff (int pad, float hz);
    void setPadFilterResonance (int pad, float q);
    void setPadFilterMix (int pad, float mix);
    void setPadFilterEnabled (int pad, bool on);
    void setPadDistortionStyle (int pad, zib::dsp::DistortionStyle style);
    void setPadDistortionDrive (int pad, float drive);
    void setPadDistortionMix (int pad, float mix);
    void setPadDistortionLevel (int pad, float level);
    void setPadDistortionEnabled (int pad, bool on);
    void setPadChainOrderFilterFirst (int pad, bool filterFirst);
    void setPadSend (int pad, int bus, float level);
    void chokePad (int pad);

    // ---- buses, global effects and master (message thread) ----
    void setSendPreFader (int bus, bool pre);
    void setBusReverb (const zib::dsp::BusReverbSettings& s);
    void setBusDelay (const zib::dsp::BusDelaySettings& s);
    void setFilterType (zib::dsp::FilterType type);
    void setFilterStyle (zib::dsp::FilterStyle style);
    void setFilterCutoff (float hz);
    void setFilterResonance (float q);
    void setFilterMix (float mix);
    void setFilterEnabled (bool on);
    void setDistortionStyle (zib::dsp::DistortionStyle style);
    void setDistortionDrive (float drive);
    void setDistortionMix (float mix);
    void setDistortionLevel (float level);
    void setDistortionEnabled (bool on);
    void setChainOrderFilterFirst (bool filterFirst);
    void setMasterComp (const zib::dsp::MasterCompSettings& s);
    void setEffectsState (const EffectsState& s);
    const EffectsState& getEffectsState() const noexcept { return effects; }
    void setVolume (float newVolume);
    void setMuted (bool on) noexcept { bank.muted.store (on, std::memory_order_relaxed); }
    bool isMuted() const noexcept { return bank.muted.load (std::memory_order_relaxed); }

    // ---- triggers ----
    void triggerPad (int pad, float velocity, double delaySeconds);          // message thread
    void triggerPadAudioThread (int pad, float velocity, int offset) noexcept; // audio thread
    void triggerNote (int note, float velocity);                              // message thread
    void stopAll();

    // ---- without audio ----
    // Stands in for the blocks that do not come (no audio device, a host that
    // stopped or released its audio): the queued samples and settings take
    // effect on this thread and the pad triggers among them are dropped, so
    // nothing the audio side never took sounds once blocks start again.
    // collectGraveyard then lets go of what they replaced. Only while the
    // owner keeps every block out (a host's callback lock held, or no audio
    // thread at all): this thread is the bank's consumer meanwhile.
    void applyCommandsWithoutAudio() noexcept { bank.applyCommandsWithoutAudio(); }

    // ---- preview (message thread) ----
    void playPreview (std::vector<float> frames, float sampleRate);
    void stopPreview();
    void setPreviewVolume (float v);
    float previewProgress() const noexcept;
    // The latest preview has not reached the audio thread yet.
    bool previewWaitingForAudio() const noexcept;

    // ---- offline copy and diagnostics (message thread) ----
    // Makes this engine a copy of source for offline rendering; run on the
    // message thread before this engine's render thread starts. The pads
    // share the source's frames: nothing is copied.
    void copySettingsForOffline (const DrumEngine& source, bool includeEffects);
    void collectGraveyard();
    int activeVoiceCount() const noexcept { return bank.activeVoiceCount(); }
    bool debugPadMuted (int pad) const noexcept;
    bool debugPadSoloed (int pad) const noexcept;
    int debugPadVoices (int pad) const noexcept;

    // ---- state (public so the window can read it back) ----
    zib::dsp::SampleBank bank;
    zib::dsp::SamplePreview preview;
    PadConfig configs[kNumPads];
    SharedFrames storage[kNumPads]; // null for an empty pad
    std::vector<Retired> graveyard;
    bool loaded[kNumPads] {};
    float rates[kNumPads] {};
    float volume = 1.0f;
    float sampleRate = 48000.0f;
    EffectsState effects;
    zib::dsp::BusReverbSettings busReverb;
    zib::dsp::BusDelaySettings busDelay;
    bool sendPreFader[kNumSends] { false, false };

private:
    bool roomForLoad();
    bool swapStorage (int pad, SharedFrames frames, float rate);
    void retire (SharedFrames buffer);
    void applyPadConfigToBank (int pad);
    void installSample (int pad, SharedFrames frames, float rate);
};
} // namespace zib::velka
