#pragma once

// The audition player of the sample library: plays one decoded sound on top of
// the drum mix. Thread use: play, stop, setVolume, freeRetired and the reads
// (hasSound, progress) on the message thread; render on the audio thread;
// prepare during host set-up only. Buffers cross threads only by atomic
// pointer exchange: the message thread allocates and frees every buffer, the
// audio thread only moves pointers.

#include <atomic>
#include <cstdint>
#include <vector>

namespace zib::dsp
{
class SamplePreview
{
public:
    struct Buffer
    {
        std::vector<float> samples; // mono frames
        float sampleRate = 48000.0f;
        std::uint32_t serial = 0; // of the play that made it
    };

    SamplePreview();
    ~SamplePreview();
    SamplePreview (const SamplePreview&) = delete;
    SamplePreview& operator= (const SamplePreview&) = delete;

    void prepare (float rate) noexcept;

    // Message thread.
    void play (std::vector<float> samples, float rate);
    void stop();
    void setVolume (float newVolume) noexcept;
    void freeRetired();

    // True while a non-empty sound handed over by play has not ended or been
    // stopped. Relaxed read, any thread.
    bool hasSound() const noexcept;
    // Play position 0..1 of the current buffer.
    float currentProgress() const noexcept { return progress.load (std::memory_order_relaxed); }
    // True while the sound of the latest play has not been taken by the
    // audio thread yet (no audio callback has run since). Any thread.
    bool waitingForAudio() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }

    // Audio thread: adds into every channel.
    void render (float* const* channels, int numChannels, int numSamples) noexcept;

    static constexpr float kFadeSeconds = 0.004f;
    static constexpr float kVolumeSeconds = 0.008f;
    static constexpr float kMaxVolume = 2.0f;

    // Hand-over slots: changed only by exchange / acquire loads / release stores.
    std::atomic<Buffer*> pending { nullptr };
    std::atomic<Buffer*> retired { nullptr };
    // Serial of an outstanding stop request; 0 when none.
    std::atomic<std::uint32_t> stopRequested { 0 };
    // Bit 0: has sound; the bits above: serial of the latest play or stop. One
    // word, so the audio thread's "finished" report (a compare-exchange with
    // the serial it finished) can never overwrite a newer play.
    std::atomic<std::uint32_t> soundState { 0 };
    std::atomic<float> volume { 1.0f };
    std::atomic<float> progress { 0.0f };

    // Audio thread state.
    Buffer* current = nullptr;
    double position = 0.0;
    double step = 1.0;
    float sampleRate = 48000.0f;
    float fade = 0.0f;
    float fadeStep = 0.0f;
    bool fadingOut = false;
    float volumeTarget = 1.0f;
    float volumeStage1 = 1.0f;
    float volumeSmoothed = 1.0f;
    float volumeCoef = 0.0f;
    std::uint32_t handledSerial = 0; // latest play or stop the audio thread has acted on

private:
    void finishSound() noexcept;
    std::uint32_t nextSerial() noexcept;
    std::uint32_t playSerial = 0; // message thread only
};
} // namespace zib::dsp
