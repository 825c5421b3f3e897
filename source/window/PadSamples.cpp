/*
 * Decodes files into shared frames with a wave summary, hands them to the engine's pads and keeps
 * per-pad records of file, wave, rate and settings. A sound arrives in one step through install(),
 * or in two: awaitSound() names the file and clears the pad, then land() fills it once the decode
 * is done. Both ways go through takeSound(), where the engine can still refuse. decodeForPad()
 * touches no pad record, which lets a worker run it. pushPadParams() is the way settings reach the
 * engine, so call it after changing them.
 */
#include "window/PadSamples.h"

#include "window/WaveBook.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
float finiteOr (double value, float fallback) noexcept
{
    return std::isfinite (value) ? static_cast<float> (value) : fallback;
}

// Not owned, and used throughout a decode, so a watch must outlive the decodes that began while it
// was set.
std::atomic<PadSamples::DecodeWatch*> decodeWatch { nullptr };

bool refused (juce::String* refusal, const juce::String& why)
{
    if (refusal != nullptr)
        *refusal = why;
    return false;
}

WaveBook& waveBook() { return WaveBook::ofProcess(); }
} // namespace

void PadSamples::watchDecodes (DecodeWatch* watch) noexcept { decodeWatch.store (watch, std::memory_order_release); }

bool PadSamples::loadWavIntoPad (DrumEngine& engine, int pad, const juce::File& file, juce::String* refusal)
{
    // A wrong pad number goes straight to install() for its refusal, which spares the decode.
    if (! validPad (pad))
        return install (engine, pad, file, {}, refusal);
    return install (engine, pad, file, decodeForPad (file), refusal);
}

PadSamples::PadSound PadSamples::decodeForPad (const juce::File& file, std::function<bool()> shouldStop, juce::int64 maxFrames)
{
    auto* watch = decodeWatch.load (std::memory_order_acquire);
    if (watch != nullptr)
    {
        (juce::MessageManager::existsAndIsCurrentThread() ? watch->onMessageThread : watch->elsewhere).fetch_add (1);
        if (watch->beforeDecode)
            watch->beforeDecode (file);
    }
    // The caller's stop function, shown to the watch at each look.
    const auto looking = [watch, &shouldStop] (DecodeStage stage) -> std::function<bool()> {
        // With no watch the caller's function is passed on as it is, possibly empty. The wrapper
        // below holds it by reference, so it is valid only while decodeForPad() runs.
        if (watch == nullptr || ! watch->beforeLook)
            return shouldStop;
        return [watch, stage, &shouldStop] {
            watch->beforeLook (stage);
            return shouldStop && shouldStop();
        };
    };

    zib::ui::sample_file::Request request;
    request.shouldStop = looking (DecodeStage::reading);
    request.maxFrames = maxFrames;
    PadSound sound;
    auto decoded = zib::ui::sample_file::decode (file, request);
    sound.refusal = decoded.refusal;
    sound.framesInFile = decoded.framesInFile;
    sound.longerThanKept = decoded.longerThanKept;
    // A refused file returns with its reason and the length details, but without frames or wave.
    if (! decoded.ok())
        return sound;
    // The pad plays the first channel as decoded, and the wave summarises
    // those very frames: one copy of the sound in memory, not two, also
    // while it is summarised.
    auto frames = DrumEngine::share (std::move (decoded.samples));
    sound.wave = zib::ui::SampleWave::fromShared (frames, decoded.sampleRate, looking (DecodeStage::summarising));
    // No wave counts as a stopped decode. The whole result is reset, so the caller never gets
    // frames without their wave.
    if (sound.wave == nullptr)
    {
        sound = {};
        sound.refusal = zib::ui::sample_file::kStopped;
        return sound;
    }
    sound.frames = std::move (frames);
    sound.sampleRate = decoded.sampleRate;
    return sound;
}

bool PadSamples::install (DrumEngine& engine, int pad, const juce::File& file, PadSound sound, juce::String* refusal)
{
    if (! validPad (pad))
        return refused (refusal, "no such pad");
    // Counted before takeSound(), which moves parts out of the sound.
    const int frames = sound.numFrames();
    if (! takeSound (engine, pad, sound, refusal))
        return false;
    takeFile (engine, pad, file, frames);
    awaited[static_cast<std::size_t> (pad)] = false;
    fetchedByWindow[static_cast<std::size_t> (pad)] = false;
    return true;
}

bool PadSamples::takeSound (DrumEngine& engine, int pad, PadSound& sound, juce::String* refusal)
{
    if (! sound.ok())
        return refused (refusal, sound.refusal);
    // The engine goes first because it may refuse; the records below change only after it has
    // accepted, so a refusal leaves the pad's old wave and rate in place.
    if (! engine.loadPad (pad, sound.frames, static_cast<float> (sound.sampleRate)))
        return refused (refusal, kEngineBusy);
    // Has to come before the wave is moved into waves[p], or the book would be given an empty
    // pointer.
    waveBook().remember (sound.frames, sound.wave);
    const auto p = static_cast<std::size_t> (pad);
    waves[p] = std::move (sound.wave);
    sampleRates[p] = sound.sampleRate;
    return true;
}

// Resets region, level, fades, direction and play type for a new file; pitch, choke group and
// voices carry over from the pad's earlier sound.
void PadSamples::takeFile (DrumEngine& engine, int pad, const juce::File& file, int frames)
{
    const auto p = static_cast<std::size_t> (pad);
    auto& params = settings[p].params;
    params.startFrame = 0;
    params.endFrame = std::max (frames, 0);
    params.levelDb = kLoadLevelDb;
    params.fadeInMs = 0.0;
    params.fadeOutMs = 0.0;
    params.reversed = false;
    params.playType = 0;

    pushPadParams (engine, pad, true);
    // Set after the push, which also sends a gain worked out from levelDb, so the pad ends on
    // kLoadGain itself.
    engine.setPadGain (pad, kLoadGain);
    files[p] = file;
}

void PadSamples::awaitSound (DrumEngine& engine, int pad, const juce::File& file, int frames)
{
    if (! validPad (pad) || file == juce::File())
        return;
    // Clearing wipes the file and the awaited flag, so both are set after it. The rate of 0 marks
    // it as unknown and makes pushPadParams() assume 48000 until the sound lands.
    clearPadSample (engine, pad);
    sampleRates[static_cast<std::size_t> (pad)] = 0.0;
    takeFile (engine, pad, file, frames);
    awaited[static_cast<std::size_t> (pad)] = true;
}

bool PadSamples::land (DrumEngine& engine, int pad, const juce::File& file, PadSound sound, juce::String* refusal)
{
    // The pad may have been cleared or given another file during the decode; a late sound must not
    // replace that choice.
    if (! awaits (pad) || files[static_cast<std::size_t> (pad)] != file)
        return refused (refusal, "the pad no longer waits for it");
    const auto p = static_cast<std::size_t> (pad);
    const int frames = sound.numFrames();
    if (! takeSound (engine, pad, sound, refusal))
        return false;
    awaited[p] = false;
    fetchedByWindow[p] = false;
    // Set while the length was unknown: an empty or open region is the whole sound.
    auto& params = settings[p].params;
    // With 1000 frames, a region of 200 to 600 stays, while 0 to 0 or 0 to 4000 becomes 0 to 1000.
    params.startFrame = std::clamp (params.startFrame, 0, frames);
    if (params.endFrame <= params.startFrame || params.endFrame > frames)
        params.endFrame = frames;
    // Without the gain, so a volume changed on the engine while the pad waited is kept.
    pushPadParams (engine, pad, false);
    return true;
}

std::uint32_t PadSamples::awaitedPads() const noexcept
{
    std::uint32_t pads = 0;
    for (int pad = 0; pad < kNumPads; ++pad)
        if (awaited[static_cast<std::size_t> (pad)])
            pads |= padBit (pad);
    return pads;
}

int PadSamples::padAwaiting (const juce::File& file) const noexcept
{
    if (file == juce::File())
        return -1;
    for (int pad = 0; pad < kNumPads; ++pad)
        if (awaited[static_cast<std::size_t> (pad)] && files[static_cast<std::size_t> (pad)] == file)
            return pad;
    return -1;
}

int PadSamples::regionFrames (int pad) const noexcept
{
    if (! validPad (pad))
        return 0;
    const auto p = static_cast<std::size_t> (pad);
    // A known wave gives its length. Without one, a pad that waits or has no file is of unknown
    // length, and a pad whose file is named but not awaited has 0 frames.
    if (waves[p] != nullptr)
        return waves[p]->numFrames();
    return awaited[p] || files[p] == juce::File() ? kFramesUnknown : 0;
}

int PadSamples::padPlaying (const DrumEngine& engine, const juce::File& file) const noexcept
{
    if (file == juce::File())
        return -1;
    for (int pad = 0; pad < kNumPads; ++pad)
        if (files[static_cast<std::size_t> (pad)] == file && engine.isPadLoaded (pad) && engine.sampleData (pad) != nullptr)
            return pad;
    return -1;
}

PadSamples::PadSound PadSamples::soundOf (const DrumEngine& engine, int pad) const
{
    PadSound sound;
    sound.frames = validPad (pad) ? engine.sharedFrames (pad) : nullptr;
    if (sound.frames == nullptr)
    {
        sound.refusal = "no sound";
        return sound;
    }
    const auto p = static_cast<std::size_t> (pad);
    // The engine's rate stands in when this class recorded none, as for frames that did not come
    // through takeSound().
    sound.sampleRate = sampleRates[p] > 0.0 ? sampleRates[p] : static_cast<double> (engine.rates[pad]);
    sound.framesInFile = sound.numFrames();
    sound.wave = waves[p] != nullptr ? waves[p] : waveOf (engine, pad);
    return sound;
}

std::shared_ptr<const zib::ui::SampleWave> PadSamples::waveOf (const DrumEngine& engine, int pad)
{
    const auto frames = engine.sharedFrames (pad);
    if (frames == nullptr)
        return nullptr;
    if (auto wave = waveBook().find (frames))
        return wave;
    // Frames decoded without a wave (an older state's pads): summarised
    // once, over the engine's own frames, and found from then on. Of two
    // threads that get here at once, the first remembered is the wave.
    const auto rate = static_cast<double> (engine.rates[pad]);
    return waveBook().remember (frames, zib::ui::SampleWave::fromShared (frames, rate));
}

// Settings, rate and the looping flag are kept, so the pad's pitch and choke group survive for its
// next file.
void PadSamples::clearPadSample (DrumEngine& engine, int pad)
{
    if (! validPad (pad))
        return;
    const auto p = static_cast<std::size_t> (pad);
    files[p] = juce::File();
    waves[p].reset();
    awaited[p] = false;
    fetchedByWindow[p] = false;
    engine.clearPad (pad);
}

int PadSamples::polyphonyFor (const zib::ui::SamplePadCard::Pad& s) noexcept
{
    // Four voices only for a pad that does not loop and has its voices switch on; a looping pad is
    // held to one.
    return s.params.playType == 0 && s.voices ? 4 : 1;
}

float PadSamples::levelDbForGain (float gain) noexcept
{
    // Zero, negative and non-finite gains become -60 and are then raised to the lower limit of -24
    // dB; a gain of 1 gives 0 dB.
    const float db = gain > 0.0f && std::isfinite (gain) ? 20.0f * std::log10 (gain) : -60.0f;
    return std::clamp (db, -24.0f, 6.0f);
}

void PadSamples::adoptEngineSettings (zib::ui::SamplePadCard::Pad& s, const DrumEngine::PadConfig& config, int frames) noexcept
{
    // NaN and infinity become 0, and the wide clamp keeps the cents within an int.
    const double pitch = std::isfinite (config.pitch) ? std::clamp (static_cast<double> (config.pitch), -1000.0, 1000.0) : 0.0;
    const auto cents = static_cast<int> (std::lround (pitch * 100.0));
    // Division truncates towards zero, so both parts share a sign: -3.25 is -325 cents, split into
    // -3 semitones and -25 cents. Beyond 24 semitones the rest goes into cents, up to 100, and
    // anything more is lost.
    s.semitones = cents < -2499 ? -24 : std::min (cents / 100, 24);
    s.cents = std::clamp (cents - 100 * s.semitones, -100, 100);
    s.choke = std::min<int> (config.muteGroup, 4);
    s.voices = config.polyphony > 1;
    s.params.startFrame = 0;
    s.params.endFrame = std::max (frames, 0);
}

void PadSamples::pushPadParams (DrumEngine& engine, int pad, bool withGain)
{
    if (! validPad (pad))
        return;
    const auto p = static_cast<std::size_t> (pad);
    const auto& s = settings[p];
    const double rate = sampleRates[p] > 0.0 && std::isfinite (sampleRates[p]) ? sampleRates[p] : 48000.0;
    // Milliseconds per frame: at 48000, a start frame of 24000 is sent as 500 ms. A wrong rate
    // would shift the region, which is why land() pushes again once the real rate is known.
    const double ms = 1000.0 / rate;

    engine.setPadEnvelope (pad,
                           static_cast<float> (s.params.startFrame * ms),
                           static_cast<float> (s.params.endFrame * ms),
                           std::max (finiteOr (s.params.fadeInMs, 0.0f), 0.7f),
                           std::max (finiteOr (s.params.fadeOutMs, 0.0f), 2.7f));
    engine.setPadPlayback (pad, s.params.reversed, static_cast<zib::dsp::SampleLoop> (static_cast<std::uint8_t> (s.params.playType)));
    engine.setPadPitch (pad, static_cast<float> (s.semitones) + static_cast<float> (s.cents) / 100.0f);
    // A level the card could not make sense of keeps the engine's gain.
    if (withGain && std::isfinite (s.params.levelDb))
        engine.setPadGain (pad, std::pow (10.0f, s.params.levelDb / 20.0f));
    engine.setPadMuteGroup (pad, static_cast<std::uint8_t> (s.choke));
    engine.setPadPolyphony (pad, polyphonyFor (s));

    const bool loops = s.params.playType != 0;
    // Uses the flag from the last push as well, so a pad is choked when it leaves looping too; the
    // flag may be updated only after this test.
    if (loops || looping[p])
        engine.chokePad (pad);
    looping[p] = loops;
}
} // namespace zib::velka
