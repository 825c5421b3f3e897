/*
 * Renders pad samples through a fixed pool of voices into channel 0, with per-voice effects, delay
 * and reverb sends, a stutter, global effects, a panic fade, a compressor and a final clamp.
 * Setters post commands to a ring, with a spill behind it for when it is full. Each block first
 * drains those commands into the audio side's own pads, voices and effects, then renders, then
 * publishes the buffers still in use and the count of commands applied. isBufferFree reads both to
 * tell when a replaced sample can be let go.
 */
#include "dsp/engine/SampleBank.h"

#include "dsp/LaneMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace zib::dsp
{
namespace
{
constexpr float kDefaultRate = 48000.0f;
constexpr float kMaxTriggerDelaySeconds = 10.0f;
constexpr float kMaxStutterSeconds = 600.0f;
// Triggers may shift the pitch by four octaves and pads by two; triggerPadInternal adds the two,
// so a queued trigger reaches at most 72 semitones either way.
constexpr float kMaxTriggerPitch = 48.0f;
constexpr float kMaxPadPitch = 24.0f;
// A linear factor, about +12 dB.
constexpr float kMaxPadGain = 4.0f;
constexpr int kMaxPolyphony = 8;
constexpr float kMsToSeconds = 0.001f;
constexpr float kGlideSeconds = 0.008f;
constexpr float kPanicSeconds = 0.01f;
constexpr float kFxFadeStep = 1.0f / 240.0f;      // pad and global effects cross-fade over 240 samples
constexpr float kMinGainAtTrigger = 0.0001f;      // bounds the pre-fader send factor
constexpr float kReverbFadeSeconds = 0.03f;        // the reverb's enable fade
constexpr double kMaxFadeFrames = 1.0e9;           // keeps absurd kit fades finite

bool finite (float v) noexcept { return std::isfinite (v); }
bool validPad (int pad) noexcept { return pad >= 0 && pad < kNumPads; }
bool validBus (int bus) noexcept { return bus >= 0 && bus < kNumSends; }

std::uint8_t padIndex (int pad) noexcept { return static_cast<std::uint8_t> (pad); }

// Steps towards the target without passing it: from 0.998 with a step of 1/240 the result is
// exactly 1. That exact landing lets blendFxWithDry test for equality with the target.
float moveTowards (float value, float target, float step) noexcept
{
    if (value < target)
        return std::min (value + step, target);
    if (value > target)
        return std::max (value - step, target);
    return value;
}

// Clamp that maps NaN to 0 instead of passing it on.
float clampUnitSafe (float x) noexcept
{
    // Both comparisons are false for NaN, so it falls through to the last 0; an infinite sample
    // ends at 1 or -1.
    if (x >= -1.0f)
        return x <= 1.0f ? x : 1.0f;
    return x < -1.0f ? -1.0f : 0.0f;
}

// clampUnitSafe (x) * volume over a block, four samples at a time by
// selects, which keep every bit of the scalar form.
void clampAndScale (float* out, int n, float volume) noexcept
{
    using lanes::Quad;
    const Quad one = lanes::splatQuad (1.0f), minusOne = lanes::splatQuad (-1.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const Quad x = lanes::loadQuad (out + i);
        // For NaN this select picks one, but the test in clamped is false as well and takes lower,
        // where NaN has become 0.
        const Quad upper = x <= one ? x : one;
        const Quad lower = x < minusOne ? minusOne : Quad {};
        const Quad clamped = x >= minusOne ? upper : lower;
        lanes::storeQuad (out + i, clamped * volume);
    }
    // Up to three samples are left over when n is not a multiple of four.
    for (; i < n; ++i)
        out[i] = clampUnitSafe (out[i]) * volume;
}

// Effect output y mixed back against its dry signal x once the on/off
// cross-fade has settled at share: the filter mix, then the share. One sample
// or a vector of them.
template <typename T>
[[gnu::always_inline]] inline void settledFxBlend (const T& x, const T& wet, bool blend, float filterMix, float share,
                                                   T& out) noexcept
{
    // With a filter mix of 0.5 and a share of 1, a dry 0.2 and a wet 0.6 give y = 0.4 and out =
    // 0.4. The result is built in y because callers pass the same object as wet and out.
    T y = wet;
    if (blend)
        y = y * filterMix + x * (1.0f - filterMix);
    out = x + (y - x) * share;
}

// Effect output (a voice's rack or the global effects) mixed back against its
// dry signal: the filter mix, then the on/off cross-fade.
void blendFxWithDry (float& fxWet, float target, bool blend, float filterMix, const float* dry, float* wet, int c) noexcept
{
    // Exact equality is enough, since moveTowards lands on the target itself. A share of 0 then
    // leaves just the dry signal.
    if (fxWet == target)
    {
        // Settled: the same arithmetic with a constant share, free of the
        // sample-to-sample dependency so it vectorises.
        const float share = fxWet;
        for (int i = 0; i < c; ++i)
            settledFxBlend (dry[i], wet[i], blend, filterMix, share, wet[i]);
        return;
    }
    // While the share moves, each sample depends on the one before through fxWet, which is a
    // reference so that the next call goes on from there. A full fade takes 240 samples, 5 ms at
    // 48 kHz.
    for (int i = 0; i < c; ++i)
    {
        const float x = dry[i];
        float y = wet[i];
        if (blend)
            y = y * filterMix + x * (1.0f - filterMix);
        fxWet = moveTowards (fxWet, target, kFxFadeStep);
        wet[i] = x + (y - x) * fxWet;
    }
}
} // namespace

// The storage is allocated without throwing, so it can be null. The bank then plays its pads
// without delays, reverb, stutter or compressor, and the code that uses those tests for it.
SampleBank::SampleBank()
{
    ownedStorage.reset (new (std::nothrow) BusStorage());
    storage = ownedStorage.get();
    initBus();
}

// The caller keeps ownership and must keep callerStorage alive as long as the bank, which holds
// pointers into it from initBus on.
SampleBank::SampleBank (BusStorage& callerStorage)
{
    storage = &callerStorage;
    initBus();
}

SampleBank::~SampleBank() = default;

// Runs once storage has been set, since the bus pointers are taken from it and prepare uses them.
void SampleBank::initBus()
{
    for (auto& p : voiceBuffersInUse)
        p.store (nullptr, std::memory_order_relaxed);
    for (auto& p : padBuffersInUse)
        p.store (nullptr, std::memory_order_relaxed);
    for (auto& c : publishedPadVoices)
        c.store (0, std::memory_order_relaxed);
    for (auto& h : padPlayhead)
        h.store (-1.0f, std::memory_order_relaxed);
    // -1 matches no trigger, because triggerPadAudioThread raises offsets to at least 0.
    std::fill (std::begin (lastTriggerOffset), std::end (lastTriggerOffset), -1);

    if (storage != nullptr)
    {
        reverb = &storage->reverb;
        digitalDelay = &storage->digitalDelay;
        analogDelay = &storage->analogDelay;
        comp = &storage->comp;
        // Without this memory the stutter must not run, which is why starting and stopping it test
        // storage first.
        stutter.buffer = storage->stutterMemory;
    }
    stutter.reset();
    prepare (sampleRate.load (std::memory_order_relaxed));
}

// Takes on a new sample rate and hands the stored global settings to the effects again at that
// rate. A rate of zero, below zero or NaN becomes 48000. Voices are given the rate, but their
// slots are not freed here; reset does that.
void SampleBank::prepare (float newRate)
{
    const float rate = newRate > 0.0f ? newRate : kDefaultRate;
    sampleRate.store (rate, std::memory_order_relaxed);
    stutter.prepare (rate);
    if (storage != nullptr)
    {
        reverb->prepare (rate);
        // Delays and reverb run fully wet: the dry voices are already in the mix, so a dry share
        // here would add them a second time.
        reverb->setMix (1.0f);
        digitalDelay->prepare (rate);
        digitalDelay->setMix (1.0f);
        analogDelay->prepare (rate);
        analogDelay->setMix (1.0f);
        comp->prepare (rate);
    }
    filter.prepare (rate);
    // The enable switches, the chain order and the filter mix are not handed over here:
    // applyGlobalFx reads them from globalFx and the glides.
    filter.type = globalFx.filterType;
    filter.style = globalFx.filterStyle;
    filter.setCutoff (globalFx.filterCutoff);
    filter.setResonance (globalFx.filterResonance);
    distortion.prepare (rate);
    distortion.style = globalFx.distortionStyle;
    distortion.setDrive (globalFx.distortionDrive);
    distortion.setMix (globalFx.distortionMix);
    distortion.setLevel (globalFx.distortionLevel);

    // The coefficient depends on the rate, so it is worked out again to keep the glides at
    // kGlideSeconds.
    const float coef = onePoleCoef (rate, kGlideSeconds);
    for (auto& g : glides)
        g.coef = coef;
    // The effects have just been given the stored values directly, so the glides must land on the
    // same ones; otherwise the next block would sweep there from older values.
    resetFxGlides();

    for (auto& s : slots)
    {
        s.voice.setSampleRate (rate);
        s.filter.prepare (rate);
        s.distortion.prepare (rate);
    }
}

// Applies what is queued, then silences everything: triggers among the commands start voices that
// the loop below resets again, while settings and sample swaps stay in force. It consumes the
// ring, so it must not overlap process.
void SampleBank::reset()
{
    drainCommands();
    clearTails();
    panicRemaining = 0;
    if (comp != nullptr)
        comp->reset();
    // Sends ramp up from zero at the next chunk that renders them, instead of jumping to their
    // levels.
    std::memset (prevSendLevel, 0, sizeof (prevSendLevel));
    // A global chain left switched on fades in again over its first 240 samples.
    globalWet = 0.0f;
    for (auto& s : slots)
    {
        s.voice.reset();
        s.filter.reset();
        s.distortion.reset();
        s.fxWet = 0.0f;
        // kNoPad fails the s.pad < kNumPads tests, so choke groups, sends and effects pass the
        // slot by until a trigger claims it.
        s.pad = kNoPad;
        s.age = 0;
    }
    std::fill (std::begin (lastTriggerOffset), std::end (lastTriggerOffset), -1);
    // With no voice playing any more, retired buffers that no pad holds become free here, without
    // waiting for a block.
    publishBuffersInUse();
}

// Sets all three counters as if n commands had been posted, applied and published, so a run can
// start just below the 32-bit wrap that isBufferFree has to survive.
void SampleBank::setCommandCountersForTest (std::uint32_t n) noexcept
{
    pushCount = n;
    appliedCount = n;
    publishedGeneration.store (n, std::memory_order_release);
}

// ---------------------------------------------------------------- producer

bool SampleBank::queue (const SampleCommand& c) noexcept
{
    // A full ring drops the newest command, unless its owner can empty it
    // first; when the owner cannot right now, the command waits in the
    // spill, and later ones join it there until the owner can apply them all.
    const bool spilling = ! spillEmpty() && ! makeRoom();
    // The order is the ring, the ring again after the owner has made room, then the spill, which
    // is open just to banks with a roomMaker_. While older commands wait in the spill the ring is
    // skipped, because drain empties the ring first and would apply the newer command before them.
    const bool queued = (! spilling && (tryQueue (c) || (makeRoom() && tryQueue (c)))) || (roomMaker_ && trySpill (c));
    // The observer hears of accepted commands only, whichever queue took them.
    if (queued && queueObserver_)
        queueObserver_();
    return queued;
}

// Called by the producer: its own write index can be read relaxed, while the consumer's read index
// is acquired, so a slot counts as free only after its command has been read.
bool SampleBank::spillEmpty() const noexcept
{
    return spillRead.load (std::memory_order_acquire) == spillWrite.load (std::memory_order_relaxed);
}

namespace
{
// The producer's half of a ring that keeps one slot free.
template <int Slots>
bool pushOnto (SampleCommand (&slots)[Slots], std::atomic<std::uint32_t>& write, const std::atomic<std::uint32_t>& read,
               const SampleCommand& c) noexcept
{
    // The slot is filled before the release store makes it visible, so the consumer never sees a
    // half-written command. With 8 slots, write at 7 and read at 0, next is 0 and the push is
    // refused: seven commands are the most such a ring holds, since equal indices mean empty.
    const std::uint32_t w = write.load (std::memory_order_relaxed);
    const std::uint32_t next = (w + 1) % Slots;
    if (next == read.load (std::memory_order_acquire))
        return false;
    slots[w] = c;
    write.store (next, std::memory_order_release);
    return true;
}
} // namespace

bool SampleBank::trySpill (const SampleCommand& c) noexcept
{
    const bool pushed = pushOnto (spill, spillWrite, spillRead, c);
    // Counted here as in tryQueue, so pushCount is the number of commands either queue has
    // accepted, and the consumer's appliedCount reaches the same number once both are drained. A
    // refused command must not count, or a generation taken from the counter might not be reached.
    pushCount += pushed ? 1u : 0u;
    return pushed;
}

bool SampleBank::tryQueue (const SampleCommand& c) noexcept
{
    const bool pushed = pushOnto (ring, writeIndex, readIndex, c);
    pushCount += pushed ? 1u : 0u;
    return pushed;
}

// Without a roomMaker_ the answer is false, and a full ring then refuses the command.
bool SampleBank::makeRoom() { return roomMaker_ && roomMaker_(); }

bool SampleBank::pushCommand (const SampleCommand& c) { return queue (c); }

int SampleBank::freeSlots() const noexcept
{
    // Adding kRingSlots before the modulo keeps the difference right after the write index has
    // wrapped: with 8 slots, write at 1 and read at 6, (1 + 8 - 6) % 8 gives 3 used and 4 free.
    // The consumer can only raise the result while the producer looks at it.
    const std::uint32_t w = writeIndex.load (std::memory_order_relaxed);
    const std::uint32_t r = readIndex.load (std::memory_order_acquire);
    const std::uint32_t used = (w + kRingSlots - r) % kRingSlots;
    return kRingSlots - 1 - static_cast<int> (used);
}

// Rounds to the nearest sample at the bank's rate: 0.125 s at 48 kHz is 6000. NaN counts as 0, and
// the clamp bounds the product before the integer conversion, which has no defined result for a
// float too large for it.
int SampleBank::secondsToSamples (float seconds, float maxSeconds) const noexcept
{
    const float s = std::isnan (seconds) ? 0.0f : std::clamp (seconds, 0.0f, maxSeconds);
    return static_cast<std::int32_t> (s * sampleRate.load (std::memory_order_relaxed) + 0.5f);
}

// Returns whether the command was taken. On false the audio side keeps its old sample, so the
// caller must go on holding that one. A rate that is not finite is sent as 0, which the consumer
// replaces with kDefaultRate.
bool SampleBank::setPadSample (int pad, const float* data, int frames, float rate)
{
    if (! validPad (pad))
        return false;
    return post (command::PadSample { padIndex (pad), data, frames, finite (rate) ? rate : 0.0f });
}

// Checks the pad and the number here and leaves the range to the consumer, which clamps to 24
// semitones either way. Values that are not finite are dropped, because std::clamp would let NaN
// through.
void SampleBank::setPadPitch (int pad, float semitones)
{
    if (validPad (pad) && finite (semitones))
        post (command::PadPitch { padIndex (pad), semitones });
}

void SampleBank::setPadGain (int pad, float gain)
{
    if (validPad (pad) && finite (gain))
        post (command::PadGain { padIndex (pad), gain });
}

void SampleBank::setPadMuteGroup (int pad, std::uint8_t group)
{
    if (validPad (pad))
        post (command::PadMuteGroup { padIndex (pad), group });
}

void SampleBank::setPadPolyphony (int pad, int voices)
{
    if (validPad (pad))
        post (command::PadPolyphony { padIndex (pad), std::clamp (voices, 1, kMaxPolyphony) });
}

void SampleBank::setPadPan (int pad, float pan)
{
    if (validPad (pad) && finite (pan))
        post (command::PadPan { padIndex (pad), std::clamp (pan, 0.0f, 1.0f) });
}

void SampleBank::setPadMute (int pad, bool on)
{
    if (validPad (pad))
        post (command::PadMute { padIndex (pad), on });
}

void SampleBank::setPadSolo (int pad, bool on)
{
    if (validPad (pad))
        post (command::PadSolo { padIndex (pad), on });
}

// One value that is not finite drops the whole envelope, so the pad never gets a mix of old and
// new points. endMs is passed as it is, since zero or less means the end of the sample.
void SampleBank::setPadEnvelope (int pad, float startMs, float endMs, float fadeInMs, float fadeOutMs)
{
    if (! validPad (pad) || ! finite (startMs) || ! finite (endMs) || ! finite (fadeInMs) || ! finite (fadeOutMs))
        return;
    post (command::PadEnvelope { padIndex (pad), std::max (startMs, 0.0f), endMs, std::max (fadeInMs, 0.0f),
                                 std::max (fadeOutMs, 0.0f) });
}

void SampleBank::setPadPlayback (int pad, bool reverse, SampleLoop loop)
{
    if (validPad (pad))
        post (command::PadPlayback { padIndex (pad), reverse, loop });
}

// A delay of 0 makes this an immediate trigger, and a pad plays one of those per drain: several
// queued for one pad before the same block sound once.
void SampleBank::triggerPad (int pad, float velocity)
{
    if (validPad (pad) && ! std::isnan (velocity))
        post (command::Trigger { padIndex (pad), std::clamp (velocity, 0.0f, 1.0f), 0, 0.0f });
}

// Delays are clamped to 10 s. One that rounds to zero samples, such as 0.00001 s at 48 kHz,
// becomes an immediate trigger like those of triggerPad.
void SampleBank::triggerPadDelayed (int pad, float velocity, float delaySeconds, float pitch)
{
    if (! validPad (pad) || std::isnan (velocity))
        return;
    post (command::Trigger { padIndex (pad), std::clamp (velocity, 0.0f, 1.0f),
                             secondsToSamples (delaySeconds, kMaxTriggerDelaySeconds),
                             std::isnan (pitch) ? 0.0f : std::clamp (pitch, -kMaxTriggerPitch, kMaxTriggerPitch) });
}

void SampleBank::chokePad (int pad)
{
    if (validPad (pad))
        post (command::ChokePad { padIndex (pad) });
}

void SampleBank::stopAll() { post (command::StopAll {}); }

namespace
{
// A change names the fields it carries by mask bits. The consumer copies those and ignores the
// rest, so the defaults left in the other fields never reach a pad or the global chain.
command::FilterChange filterField (std::uint8_t field) noexcept
{
    command::FilterChange change;
    change.fields = field;
    return change;
}

command::DistortionChange distortionField (std::uint8_t field) noexcept
{
    command::DistortionChange change;
    change.fields = field;
    return change;
}

command::FilterChange filterTypeChange (FilterType type) noexcept
{
    auto change = filterField (kMaskFilterType);
    change.type = type;
    return change;
}

command::FilterChange filterStyleChange (FilterStyle style) noexcept
{
    auto change = filterField (kMaskFilterStyle);
    change.style = style;
    return change;
}

command::FilterChange filterCutoffChange (float hz) noexcept
{
    auto change = filterField (kMaskFilterCutoff);
    change.cutoff = hz;
    return change;
}

command::FilterChange filterResonanceChange (float q) noexcept
{
    auto change = filterField (kMaskFilterResonance);
    change.resonance = q;
    return change;
}

command::FilterChange filterMixChange (float mix) noexcept
{
    auto change = filterField (kMaskFilterMix);
    change.mix = mix;
    return change;
}

command::DistortionChange distortionStyleChange (DistortionStyle style) noexcept
{
    auto change = distortionField (kMaskDistortionStyle);
    change.style = style;
    return change;
}

command::DistortionChange distortionDriveChange (float drive) noexcept
{
    auto change = distortionField (kMaskDistortionDrive);
    change.drive = drive;
    return change;
}

command::DistortionChange distortionMixChange (float mix) noexcept
{
    auto change = distortionField (kMaskDistortionMix);
    change.mix = mix;
    return change;
}

command::DistortionChange distortionLevelChange (float level) noexcept
{
    auto change = distortionField (kMaskDistortionLevel);
    change.level = level;
    return change;
}

command::DistortionChange distortionEnabledChange (bool on) noexcept
{
    auto change = distortionField (kMaskDistortionEnabled);
    change.enabled = on;
    return change;
}
} // namespace

void SampleBank::setFilterType (FilterType type) { post (command::GlobalFilter { filterTypeChange (type) }); }

void SampleBank::setFilterStyle (FilterStyle style) { post (command::GlobalFilter { filterStyleChange (style) }); }

void SampleBank::setFilterCutoff (float hz)
{
    if (finite (hz))
        post (command::GlobalFilter { filterCutoffChange (hz) });
}

void SampleBank::setFilterResonance (float q)
{
    if (finite (q))
        post (command::GlobalFilter { filterResonanceChange (q) });
}

void SampleBank::setFilterMix (float mix)
{
    if (finite (mix))
        post (command::GlobalFilter { filterMixChange (mix) });
}

void SampleBank::setFilterEnabled (bool on) { post (command::GlobalFilterEnabled { on }); }

void SampleBank::setDistortionStyle (DistortionStyle style)
{
    post (command::GlobalDistortion { distortionStyleChange (style) });
}

void SampleBank::setDistortionDrive (float drive)
{
    if (finite (drive))
        post (command::GlobalDistortion { distortionDriveChange (drive) });
}

void SampleBank::setDistortionMix (float mix)
{
    if (finite (mix))
        post (command::GlobalDistortion { distortionMixChange (mix) });
}

void SampleBank::setDistortionLevel (float level)
{
    if (finite (level))
        post (command::GlobalDistortion { distortionLevelChange (level) });
}

void SampleBank::setDistortionEnabled (bool on) { post (command::GlobalDistortion { distortionEnabledChange (on) }); }

void SampleBank::setChainOrderFilterFirst (bool filterFirst) { post (command::GlobalChainOrder { filterFirst }); }

void SampleBank::setPadFilterType (int pad, FilterType type)
{
    if (validPad (pad))
        post (command::PadFilter { padIndex (pad), filterTypeChange (type) });
}

void SampleBank::setPadFilterStyle (int pad, FilterStyle style)
{
    if (validPad (pad))
        post (command::PadFilter { padIndex (pad), filterStyleChange (style) });
}

void SampleBank::setPadFilterCutoff (int pad, float hz)
{
    if (validPad (pad) && finite (hz))
        post (command::PadFilter { padIndex (pad), filterCutoffChange (hz) });
}

void SampleBank::setPadFilterResonance (int pad, float q)
{
    if (validPad (pad) && finite (q))
        post (command::PadFilter { padIndex (pad), filterResonanceChange (q) });
}

void SampleBank::setPadFilterMix (int pad, float mix)
{
    if (validPad (pad) && finite (mix))
        post (command::PadFilter { padIndex (pad), filterMixChange (mix) });
}

void SampleBank::setPadFilterEnabled (int pad, bool on)
{
    if (validPad (pad))
        post (command::PadFilterEnabled { padIndex (pad), on });
}

void SampleBank::setPadDistortionStyle (int pad, DistortionStyle style)
{
    if (validPad (pad))
        post (command::PadDistortion { padIndex (pad), distortionStyleChange (style) });
}

void SampleBank::setPadDistortionDrive (int pad, float drive)
{
    if (validPad (pad) && finite (drive))
        post (command::PadDistortion { padIndex (pad), distortionDriveChange (drive) });
}

void SampleBank::setPadDistortionMix (int pad, float mix)
{
    if (validPad (pad) && finite (mix))
        post (command::PadDistortion { padIndex (pad), distortionMixChange (mix) });
}

void SampleBank::setPadDistortionLevel (int pad, float level)
{
    if (validPad (pad) && finite (level))
        post (command::PadDistortion { padIndex (pad), distortionLevelChange (level) });
}

void SampleBank::setPadDistortionEnabled (int pad, bool on)
{
    if (validPad (pad))
        post (command::PadDistortion { padIndex (pad), distortionEnabledChange (on) });
}

void SampleBank::setPadChainOrderFilterFirst (int pad, bool filterFirst)
{
    if (validPad (pad))
        post (command::PadChainOrder { padIndex (pad), filterFirst });
}

void SampleBank::setPadSend (int pad, int bus, float level)
{
    if (validPad (pad) && validBus (bus) && finite (level))
        post (command::PadSend { padIndex (pad), static_cast<std::uint8_t> (bus), level });
}

void SampleBank::setPadSendPre (int pad, int bus, bool pre)
{
    if (validPad (pad) && validBus (bus))
        post (command::PadSendPre { padIndex (pad), static_cast<std::uint8_t> (bus), pre });
}

void SampleBank::setBusReverb (const BusReverbSettings& s) { post (command::BusReverb { s }); }

void SampleBank::setBusDelay (const BusDelaySettings& s)
{
    const float values[] = { s.timeSec, s.feedback, s.toneHz, s.analogTimeSec, s.analogFeedback, s.warmth, s.wobble };
    for (float v : values)
        if (! finite (v))
            return; // the delays' setters do not guard against NaN
    post (command::BusDelay { s });
}

void SampleBank::setStutter (const stutter::Settings& settings)
{
    // Clamped before queueing, so the audio thread can take the settings as they come.
    post (command::StutterSettings { stutter::clamped (settings) });
}

namespace
{
// A slice or quarter length: 0 when unusable, at most ten minutes.
float boundedLength (float seconds, float maxSeconds) noexcept
{
    if (! std::isfinite (seconds) || seconds < 0.0f)
        return 0.0f;
    return std::min (seconds, maxSeconds);
}

// -1 marks an open-ended run.
float boundedRun (float seconds, float maxSeconds) noexcept
{
    // Zero and negative lengths count as no limit, like NaN, so a caller cannot ask for a run of
    // no length by passing 0.
    if (std::isnan (seconds) || seconds <= 0.0f)
        return -1.0f;
    if (std::isinf (seconds))
        return 0.0f;
    return std::min (seconds, maxSeconds);
}
} // namespace

void SampleBank::startStutter (float sliceSeconds, float delaySeconds, float runSeconds, float quarterSeconds)
{
    // Times become frames here, at the bank's present rate, so the consumer works in samples
    // alone. The sign of run is tested before the conversion, because secondsToSamples would clamp
    // -1 to 0 and lose the open-ended mark.
    const float run = boundedRun (runSeconds, kMaxStutterSeconds);
    command::StutterStart c;
    c.sliceFrames = secondsToSamples (boundedLength (sliceSeconds, kMaxStutterSeconds), kMaxStutterSeconds);
    c.delayFrames = secondsToSamples (delaySeconds, kMaxTriggerDelaySeconds);
    c.runFrames = run < 0.0f ? -1 : secondsToSamples (run, kMaxStutterSeconds);
    c.framesPerQuarter = secondsToSamples (boundedLength (quarterSeconds, kMaxStutterSeconds), kMaxStutterSeconds);
    post (c);
}

void SampleBank::stopStutter (float delaySeconds)
{
    post (command::StutterStop { secondsToSamples (delaySeconds, kMaxTriggerDelaySeconds) });
}

void SampleBank::releaseAll() { post (command::ReleaseAll {}); }

void SampleBank::panic() { post (command::Panic {}); }

namespace
{
// One bad number refuses the whole set. Compressor and filter states feed back on themselves, so a
// NaN let through could stay in the sound until a reset.
bool allFinite (const MasterCompSettings& s) noexcept
{
    const float values[] = { s.monoFrequency, s.lowSplit, s.highSplit, s.bandThreshold[0], s.bandThreshold[1],
                             s.bandThreshold[2], s.bandRatio[0], s.bandRatio[1], s.bandRatio[2], s.bandGain[0],
                             s.bandGain[1], s.bandGain[2], s.glueThreshold, s.glueRatio, s.glueAttack,
                             s.glueRelease, s.glueMakeup, s.glueMix, s.saturationDrive, s.saturationTone,
                             s.saturationMix, s.outputGain, s.width, s.ceiling };
    return std::all_of (std::begin (values), std::end (values), [] (float v) { return std::isfinite (v); });
}
} // namespace

void SampleBank::setMasterComp (const MasterCompSettings& s)
{
    if (! allFinite (s))
        return;

    // The settings travel as five commands: the main part, three bands and the glue. A drain looks
    // at the write index once, so the parts can land in two different blocks, and each must be
    // complete without the others.
    command::CompMain main;
    main.enabled = s.enabled;
    main.bassMono = s.bassMono;
    main.multibandEnabled = s.multibandEnabled;
    main.saturationEnabled = s.saturationEnabled;
    main.autoGain = s.autoGain;
    main.saturationMode = s.saturationMode;
    main.monoFrequency = s.monoFrequency;
    main.lowSplit = s.lowSplit;
    main.highSplit = s.highSplit;
    main.saturationDrive = s.saturationDrive;
    main.saturationTone = s.saturationTone;
    main.saturationMix = s.saturationMix;
    main.outputGain = s.outputGain;
    main.width = s.width;
    main.ceiling = s.ceiling;
    post (main);

    for (int band = 0; band < 3; ++band)
        post (command::CompBand { static_cast<std::uint8_t> (band), s.bandSolo[band], s.bandThreshold[band],
                                  s.bandRatio[band], s.bandGain[band] });

    post (command::CompGlue { s.glueEnabled, s.glueThreshold, s.glueRatio, s.glueAttack, s.glueRelease, s.glueMakeup,
                              s.glueMix });
}

bool SampleBank::isBufferFree (std::uint32_t generation, const float* buffer) const noexcept
{
    // A buffer is free once the command that replaced it has been applied and neither a voice nor
    // a pad still points at it. A voice can outlive the swap, as it keeps reading the old sample
    // until it ends.
    const std::uint32_t published = publishedGeneration.load (std::memory_order_acquire);
    // The difference is taken modulo 2^32 and read as signed, so it survives the counter's wrap:
    // published 2 and generation 4294967294 differ by 4, which counts as passed.
    if (static_cast<std::int32_t> (published - generation) < 0)
        return false; // the swap away from this buffer has not been applied yet
    // With no buffer to look for, the generation alone decides; null compared below would match
    // every idle voice.
    if (buffer == nullptr)
        return true;
    // Acquire pairs with the release stores of publishBuffersInUse: an entry
    // may come from a later publication than the generation above, and the
    // voice's last reads of the buffer must be ordered before it is freed.
    for (const auto& p : voiceBuffersInUse)
        if (p.load (std::memory_order_acquire) == buffer)
            return false;
    for (const auto& p : padBuffersInUse)
        if (p.load (std::memory_order_acquire) == buffer)
            return false;
    return true;
}

// Reads what the last publishBuffersInUse stored, so it can lag behind the sound by a block.
int SampleBank::activeVoicesOnPad (int pad) const noexcept
{
    return validPad (pad) ? publishedPadVoices[pad].load (std::memory_order_relaxed) : 0;
}

bool SampleBank::isPadLoaded (int pad) const noexcept
{
    return validPad (pad) && loaded[pad].load (std::memory_order_relaxed);
}

bool SampleBank::publishedPadMute (int pad) const noexcept
{
    // Mute flags sit in the low bits by pad number and solo flags kNumPads higher: with sixteen
    // pads, pad 3 has bits 3 and 19. publishBuffersInUse packs them the same way.
    return validPad (pad) && (publishedPadFlags.load (std::memory_order_relaxed) >> pad & 1u) != 0;
}

bool SampleBank::publishedPadSolo (int pad) const noexcept
{
    return validPad (pad) && (publishedPadFlags.load (std::memory_order_relaxed) >> (pad + kNumPads) & 1u) != 0;
}

// ---------------------------------------------------------------- consumer

void SampleBank::applyCommandsWithoutAudio() noexcept
{
    // Publishing afterwards moves the generation on without a block, so samples replaced here can
    // be released. A voice that was sounding is not advanced and keeps its buffer in use.
    drain (Triggers::drop);
    publishBuffersInUse();
}

void SampleBank::drain (Triggers triggers) noexcept
{
    // Starts a new round of immediate triggers, of which each pad may play one per drain.
    std::fill (std::begin (blockTriggered), std::end (blockTriggered), false);
    // One look at the producer's index per drain: a message thread that keeps
    // queueing cannot hold the audio thread here; what it adds meanwhile waits
    // for the next drain.
    std::uint32_t r = readIndex.load (std::memory_order_relaxed);
    // Acquire pairs with the release store in pushOnto, so the commands before w are complete when
    // they are read.
    const std::uint32_t w = writeIndex.load (std::memory_order_acquire);
    while (r != w)
    {
        applyCommand (ring[r], triggers);
        ++appliedCount;
        r = (r + 1) % kRingSlots;
        readIndex.store (r, std::memory_order_release); // frees the slot at once
    }

    // The spill's commands are newer than all the ring held when they were
    // spilled, and the producer fills the ring again only once the spill is
    // empty. Read after the spill's index, a ring that is not empty holds
    // commands older than the spill's: they go first, at the next drain.
    const std::uint32_t sw = spillWrite.load (std::memory_order_acquire);
    std::uint32_t sr = spillRead.load (std::memory_order_relaxed);
    if (sr == sw || writeIndex.load (std::memory_order_acquire) != r)
        return;
    // Reached only with the ring empty, so the order of posting holds across both queues.
    while (sr != sw)
    {
        applyCommand (spill[sr], triggers);
        ++appliedCount;
        sr = (sr + 1) % kSpillSlots;
        spillRead.store (sr, std::memory_order_release);
    }
}

void SampleBank::applyCommand (const SampleCommand& c, Triggers triggers) noexcept
{
    // A dropped trigger still counts as applied: the generations of the
    // buffers retired after it are passed all the same.
    if (triggers == Triggers::drop && c.type == CommandType::Trigger)
        return;
    // dispatch hands over the command as its argument struct, and overload resolution picks the
    // apply for it, so a new kind of command needs an apply of its own.
    dispatch (c, [this] (const auto& args) noexcept { apply (args); });
}

// ---- pad settings

SampleBank::PadSlot* SampleBank::padFor (std::uint8_t pad) noexcept
{
    // Null for a pad out of range; the callers' tests then turn such a command into nothing.
    return validPad (pad) ? &pads[pad] : nullptr;
}

void SampleBank::apply (const command::PadSample& c) noexcept
{
    if (auto* pad = padFor (c.pad))
    {
        // Only the pad's record changes: voices already playing keep the buffer, length and rate
        // they were triggered with, and the old buffer stays listed in voiceBuffersInUse until
        // they end.
        pad->data = c.data;
        pad->frames = std::max (c.frames, 0);
        pad->sampleRate = c.sampleRate > 0.0f ? c.sampleRate : kDefaultRate;
        loaded[c.pad].store (pad->data != nullptr && pad->frames > 0, std::memory_order_relaxed);
    }
}

void SampleBank::apply (const command::PadPitch& c) noexcept
{
    // Pitch, gain, envelope and playback mode are read when a pad is triggered, so a change is
    // heard from the next hit on and sounding voices keep theirs.
    if (auto* pad = padFor (c.pad))
        pad->pitch = std::clamp (c.value, -kMaxPadPitch, kMaxPadPitch);
}

void SampleBank::apply (const command::PadGain& c) noexcept
{
    if (auto* pad = padFor (c.pad))
        pad->gain = std::clamp (c.value, 0.0f, kMaxPadGain);
}

void SampleBank::apply (const command::PadMuteGroup& c) noexcept
{
    if (auto* pad = padFor (c.pad))
        pad->muteGroup = c.group;
}

void SampleBank::apply (const command::PadPolyphony& c) noexcept
{
    if (auto* pad = padFor (c.pad))
        pad->polyphony = std::clamp<std::int32_t> (c.voices, 1, kMaxPolyphony);
}

void SampleBank::apply (const command::PadPan& c) noexcept
{
    if (auto* pad = padFor (c.pad))
        pad->pan = std::clamp (c.value, 0.0f, 1.0f);
}

void SampleBank::apply (const command::PadMute& c) noexcept
{
    if (auto* pad = padFor (c.pad))
    {
        pad->mute = c.on;
        // Muting also fades what is sounding. Unmuting brings nothing back; it just lets later
        // triggers through.
        if (pad->mute)
            stopVoicesOnPad (c.pad);
    }
}

void SampleBank::apply (const command::PadSolo& c) noexcept
{
    // Solo gates new triggers in triggerPadInternal and leaves voices of the other pads to ring
    // out.
    if (auto* pad = padFor (c.pad))
        pad->solo = c.on;
}

void SampleBank::apply (const command::PadEnvelope& c) noexcept
{
    if (auto* pad = padFor (c.pad))
    {
        pad->startMs = std::max (c.startMs, 0.0f);
        pad->endMs = c.endMs;
        pad->fadeInMs = std::max (c.fadeInMs, 0.0f);
        pad->fadeOutMs = std::max (c.fadeOutMs, 0.0f);
    }
}

void SampleBank::apply (const command::PadPlayback& c) noexcept
{
    if (auto* pad = padFor (c.pad))
    {
        pad->reverse = c.reverse;
        pad->loop = c.loop;
    }
}

void SampleBank::apply (const command::PadSend& c) noexcept
{
    // renderVoicesWithSends reads this for sounding voices too and ramps to it from the last
    // chunk's level, so a jump here makes no step in the sound.
    if (auto* pad = padFor (c.pad); pad != nullptr && validBus (c.bus))
        pad->send[c.bus] = std::clamp (c.level, 0.0f, 1.0f);
}

void SampleBank::apply (const command::PadSendPre& c) noexcept
{
    if (auto* pad = padFor (c.pad); pad != nullptr && validBus (c.bus))
        pad->sendPre[c.bus] = c.pre;
}

// ---- pad effects

void SampleBank::apply (const command::PadFilter& c) noexcept
{
    auto* pad = padFor (c.pad);
    if (pad == nullptr)
        return;
    const auto& change = c.change;
    if (change.fields & kMaskFilterType)
        pad->filterType = change.type;
    if (change.fields & kMaskFilterStyle)
        pad->filterStyle = change.style;
    if (change.fields & kMaskFilterCutoff)
        pad->filterCutoff = change.cutoff;
    if (change.fields & kMaskFilterResonance)
        pad->filterResonance = change.resonance;
    if (change.fields & kMaskFilterMix)
        pad->filterMix = change.mix;
    // Filter settings live twice, in the pad for later triggers and in each voice's own filter;
    // without this push a turned knob would be heard from the next hit only. The mix needs no
    // push, as the render reads it from the pad.
    pushPadFxToVoices (c.pad);
}

void SampleBank::apply (const command::PadFilterEnabled& c) noexcept
{
    // Nothing is pushed to the voices: the render reads the switch from the pad and moves each
    // voice's fxWet accordingly.
    if (auto* pad = padFor (c.pad))
        pad->filterEnabled = c.on;
}

void SampleBank::apply (const command::PadDistortion& c) noexcept
{
    auto* pad = padFor (c.pad);
    if (pad == nullptr)
        return;
    const auto& change = c.change;
    if (change.fields & kMaskDistortionStyle)
        pad->distortionStyle = change.style;
    if (change.fields & kMaskDistortionDrive)
        pad->distortionDrive = change.drive;
    if (change.fields & kMaskDistortionMix)
        pad->distortionMix = change.mix;
    if (change.fields & kMaskDistortionLevel)
        pad->distortionLevel = change.level;
    if (change.fields & kMaskDistortionEnabled)
        pad->distortionEnabled = change.enabled;
    pushPadFxToVoices (c.pad);
}

void SampleBank::apply (const command::PadChainOrder& c) noexcept
{
    if (auto* pad = padFor (c.pad))
        pad->chainOrderFilterFirst = c.on;
}

// ---- voices

void SampleBank::apply (const command::Trigger& c) noexcept
{
    // A delay under one sample marks the trigger as immediate and so subject to the once-per-drain
    // rule; longer delays are not held to it.
    if (validPad (c.pad))
        triggerPadInternal (c.pad, c.velocity, c.delay, c.delay < 1, c.pitch);
}

void SampleBank::apply (const command::ChokePad& c) noexcept
{
    if (validPad (c.pad))
        stopVoicesOnPad (c.pad);
}

void SampleBank::apply (const command::StopAll&) noexcept
{
    // Buses and effects are left alone, so delay and reverb tails go on; panic is the command that
    // clears those too.
    for (auto& s : slots)
        s.voice.fadeOut();
}

void SampleBank::apply (const command::ReleaseAll&) noexcept { releaseAllAudioThread(); }

void SampleBank::releaseAllAudioThread() noexcept
{
    for (auto& s : slots)
        s.voice.released = true;
}

void SampleBank::apply (const command::Panic&) noexcept
{
    for (auto& s : slots)
        s.voice.fadeOut();
    // Ten milliseconds in samples, 480 at 48 kHz. It is at least 1, since applyPanicFade divides
    // by the length and clears the tails when the count reaches 0.
    panicLength = std::max (1, static_cast<std::int32_t> (sampleRate.load (std::memory_order_relaxed) * kPanicSeconds));
    panicRemaining = panicLength;
}

// ---- global effects

void SampleBank::apply (const command::GlobalFilter& c) noexcept
{
    const auto& change = c.change;
    if (change.fields & kMaskFilterType)
    {
        globalFx.filterType = change.type;
        filter.type = globalFx.filterType;
        // Taken from the glide's present value, not its target, so that a cutoff still on its way
        // does not jump.
        filter.setCutoff (std::exp2 (glides[kGlideCutoff].value)); // the range depends on the type
    }
    if (change.fields & kMaskFilterStyle)
    {
        globalFx.filterStyle = change.style;
        filter.style = globalFx.filterStyle;
    }
    if (change.fields & kMaskFilterCutoff)
    {
        globalFx.filterCutoff = change.cutoff;
        // The cutoff glides in octaves, so half the distance from 100 to 10000 Hz is 1000 Hz. The
        // floor of 1 Hz keeps zero and negative values out of the logarithm.
        glides[kGlideCutoff].target = std::log2 (std::max (globalFx.filterCutoff, 1.0f));
    }
    if (change.fields & kMaskFilterResonance)
    {
        globalFx.filterResonance = change.resonance;
        glides[kGlideResonance].target = globalFx.filterResonance;
    }
    if (change.fields & kMaskFilterMix)
    {
        globalFx.filterMix = change.mix;
        glides[kGlideFilterMix].target = globalFx.filterMix;
    }
    // With the chain faded out there is nothing to smooth, and a glide left waiting would be heard
    // as a sweep once the chain is switched on.
    landFxGlidesIfSilent();
}

void SampleBank::apply (const command::GlobalFilterEnabled& c) noexcept { globalFx.filterEnabled = c.on; }

void SampleBank::apply (const command::GlobalDistortion& c) noexcept
{
    const auto& change = c.change;
    if (change.fields & kMaskDistortionStyle)
    {
        globalFx.distortionStyle = change.style;
        distortion.style = globalFx.distortionStyle;
    }
    if (change.fields & kMaskDistortionDrive)
    {
        globalFx.distortionDrive = change.drive;
        glides[kGlideDrive].target = globalFx.distortionDrive;
    }
    if (change.fields & kMaskDistortionMix)
    {
        globalFx.distortionMix = change.mix;
        glides[kGlideDistMix].target = globalFx.distortionMix;
    }
    if (change.fields & kMaskDistortionLevel)
    {
        globalFx.distortionLevel = change.level;
        glides[kGlideLevel].target = globalFx.distortionLevel;
    }
    landFxGlidesIfSilent();
    if (change.fields & kMaskDistortionEnabled)
        globalFx.distortionEnabled = change.enabled;
}

void SampleBank::apply (const command::GlobalChainOrder& c) noexcept { globalFx.chainOrderFilterFirst = c.on; }

// ---- buses and the stutter

void SampleBank::apply (const command::BusReverb& c) noexcept
{
    if (reverb == nullptr)
        return;
    const auto& s = c.settings;
    reverb->setSize (s.size);
    reverb->setDecay (s.decaySec);
    reverb->setPreDelayMs (s.preDelayMs);
    reverb->setDamping (s.dampingHz);
    reverb->setLowCut (s.lowCutHz);
    reverb->setMix (1.0f);
    reverb->setEnabled (s.enabled);
    // Only a change from on to off starts the count, so a repeated off does not extend it. At 48
    // kHz it is 1441 samples, 1440 for the 30 ms and one to spare, during which
    // renderVoicesWithSends keeps the reverb running on silence.
    if (reverbWasEnabled && ! s.enabled)
        reverbFadeRemaining = static_cast<std::int32_t> (std::ceil (kReverbFadeSeconds * sampleRate.load (std::memory_order_relaxed))) + 1;
    reverbWasEnabled = s.enabled;
}

void SampleBank::apply (const command::BusDelay& c) noexcept
{
    const auto& s = c.settings;
    // Both delays get their settings whichever is chosen; the type decides just which one is
    // enabled. On a change of type the other is switched off and runs on silence while its fade
    // lasts. A type other than 0 or 1 leaves both off.
    if (digitalDelay != nullptr)
    {
        digitalDelay->setTime (s.timeSec);
        digitalDelay->setFeedback (s.feedback);
        digitalDelay->setTone (s.toneHz);
        digitalDelay->setPingPong (s.pingPong);
        digitalDelay->setMix (1.0f);
        digitalDelay->setEnabled (s.enabled && s.type == 0);
    }
    if (analogDelay != nullptr)
    {
        analogDelay->setTime (s.analogTimeSec);
        analogDelay->setFeedback (s.analogFeedback);
        analogDelay->setWarmth (s.warmth);
        analogDelay->setWobble (s.wobble);
        analogDelay->setFreeze (s.freeze);
        analogDelay->setMix (1.0f);
        analogDelay->setEnabled (s.enabled && s.type == 1);
    }
}

void SampleBank::apply (const command::StutterSettings& c) noexcept { stutter.setSettings (c.settings); }

void SampleBank::apply (const command::StutterStart& c) noexcept
{
    // Without storage the stutter has no buffer to work in.
    if (storage != nullptr)
        stutter.start (c.sliceFrames, c.delayFrames, c.runFrames, c.framesPerQuarter);
}

void SampleBank::apply (const command::StutterStop& c) noexcept
{
    if (storage != nullptr)
        stutter.stop (c.delayFrames);
}

// ---- the master compressor

void SampleBank::apply (const command::CompMain& c) noexcept
{
    if (comp == nullptr)
        return;
    const bool wasOn = compEnabled;
    // compEnabled decides in processBlock whether the compressor runs; its settings are taken over
    // even while it is off, ready for when it is switched in.
    compEnabled = c.enabled;
    comp->setBassMono (c.bassMono);
    comp->setMonoFrequency (c.monoFrequency);
    comp->setMultibandEnabled (c.multibandEnabled);
    comp->setSplits (c.lowSplit, c.highSplit);
    comp->setSaturationEnabled (c.saturationEnabled);
    comp->setSaturationMode (static_cast<SaturationMode> (std::min (static_cast<int> (c.saturationMode), 2)));
    comp->setDrive (c.saturationDrive);
    comp->setTone (c.saturationTone);
    comp->setSaturationMix (c.saturationMix);
    comp->setAutoGain (c.autoGain);
    comp->setOutputGain (c.outputGain);
    comp->setWidth (c.width);
    comp->setCeiling (c.ceiling);
    if (! wasOn && compEnabled)
        comp->reset(); // a compressor switched in starts from clean state
}

void SampleBank::apply (const command::CompBand& c) noexcept
{
    if (comp == nullptr)
        return;
    const int band = std::min<int> (c.band, 2);
    comp->setBandThreshold (band, c.threshold);
    comp->setBandRatio (band, c.ratio);
    comp->setBandGain (band, c.gain);
    comp->setBandSolo (band, c.solo);
}

void SampleBank::apply (const command::CompGlue& c) noexcept
{
    if (comp == nullptr)
        return;
    comp->setGlueEnabled (c.enabled);
    comp->setGlueThreshold (c.threshold);
    comp->setGlueRatio (c.ratio);
    comp->setGlueAttack (c.attack);
    comp->setGlueRelease (c.release);
    comp->setGlueMakeup (c.makeup);
    comp->setGlueMix (c.mix);
}

// ---------------------------------------------------------------- voices

bool SampleBank::anyPadSoloed() const noexcept
{
    return std::any_of (std::begin (pads), std::end (pads), [] (const PadSlot& p) { return p.solo; });
}

int SampleBank::findFreeSlot() const noexcept
{
    for (int i = 0; i < kNumVoices; ++i)
        if (! slots[i].voice.isPlaying())
            return i;
    return -1;
}

int SampleBank::stealOldestOnPad (int pad) const noexcept
{
    int best = -1;
    // Ages count up with each trigger, so the smallest age marks the oldest voice. The result is
    // -1 when the pad has none playing, which callers must test before using it as an index.
    for (int i = 0; i < kNumVoices; ++i)
        if (slots[i].pad == pad && slots[i].voice.isPlaying() && (best < 0 || slots[i].age < slots[best].age))
            best = i;
    return best;
}

int SampleBank::stealOldestOverall() const noexcept
{
    int best = -1;
    for (int i = 0; i < kNumVoices; ++i)
        if (slots[i].voice.isPlaying() && (best < 0 || slots[i].age < slots[best].age))
            best = i;
    return best;
}

void SampleBank::stopVoicesInGroup (std::uint8_t group, int at) noexcept
{
    // Voices of the triggered pad itself are included when it is in the group. The pad test must
    // come first, as kNoPad would index beyond pads.
    for (auto& s : slots)
        if (s.pad < kNumPads && s.voice.isPlaying() && pads[s.pad].muteGroup == group)
            s.voice.fadeOutAt (at);
}

void SampleBank::stopVoicesOnPad (int pad) noexcept
{
    for (auto& s : slots)
        if (s.pad == pad && s.voice.isPlaying())
            s.voice.fadeOut();
}

void SampleBank::triggerPadInternal (int p, float velocity, int delay, bool immediate, float pitch) noexcept
{
    const PadSlot& pad = pads[p];
    // A refused trigger has no side effects: an empty, muted or soloed-out pad returns before it
    // chokes its group or takes a slot. As soon as one pad is soloed, pads without solo are
    // refused.
    if (pad.data == nullptr || pad.frames < 1 || pad.mute || (anyPadSoloed() && ! pad.solo))
        return;
    if (immediate)
    {
        // Tested after the refusals above, so a trigger that could not sound does not use up the
        // pad's turn in this drain.
        if (blockTriggered[p])
            return;
        blockTriggered[p] = true;
    }

    // The choked voices fade at the moment the new one starts, delay samples from now, so no gap
    // opens between them.
    if (pad.muteGroup != 0)
        stopVoicesInGroup (pad.muteGroup, delay);

    int playing = 0;
    for (const auto& s : slots)
        if (s.pad == p && s.voice.isPlaying())
            ++playing;

    int slot = -1;
    // Take a polyphony of 2 with long sounds: the first two hits get slots of their own, and the
    // third lets the pad's older voice fade out and starts in another free slot, so three sound
    // during the fade. With no free slot, the pad's oldest voice is restarted in place.
    if (playing < pad.polyphony)
    {
        slot = findFreeSlot();
        if (slot < 0)
            slot = stealOldestOverall(); // restarted at once, no fade
    }
    else
    {
        const int oldest = stealOldestOnPad (p);
        const int free = findFreeSlot();
        if (free >= 0)
        {
            if (oldest >= 0)
                slots[oldest].voice.fadeOutAt (delay);
            slot = free;
        }
        else
        {
            slot = oldest;
        }
    }
    if (slot < 0)
        return;

    // Envelope points are bounded in double before any integer conversion, so
    // absurd kit values cannot overflow.
    const double framesPerMs = static_cast<double> (pad.sampleRate) * kMsToSeconds;
    const double frames = pad.frames;
    // Points are counted at the sample's own rate, not the output's: 10 ms into a 44.1 kHz sample
    // is frame 441. A start beyond the sample is held at its end.
    const int startFrame = static_cast<int> (std::clamp (pad.startMs * framesPerMs, 0.0, frames));
    const int endFrame = pad.endMs > 0.0f ? static_cast<int> (std::clamp (pad.endMs * framesPerMs, 0.0, frames)) : pad.frames;
    const auto fadeIn = static_cast<float> (std::min (pad.fadeInMs * framesPerMs, kMaxFadeFrames));
    const auto fadeOut = static_cast<float> (std::min (pad.fadeOutMs * framesPerMs, kMaxFadeFrames));

    VoiceSlot& s = slots[slot];
    s.pad = static_cast<std::uint8_t> (p);
    // Taken once the slot has been picked, so this voice is now the newest of all and the last to
    // be stolen.
    s.age = ++ageCounter;
    s.voice.setSampleRate (sampleRate.load (std::memory_order_relaxed));
    s.voice.setSample (pad.data, pad.frames, pad.sampleRate);
    // The pad gain is part of the voice's level from here on. A pre-fader send divides it out
    // again and needs the gain of this moment, not the one the pad may have by then.
    s.gainAtTrigger = pad.gain;
    s.voice.trigger (velocity * pad.gain, pitch + pad.pitch, startFrame, endFrame, fadeIn, fadeOut, pad.reverse, pad.loop);
    s.voice.delay = std::max (delay, 0);

    // The slot's last sound may have left state in its effects; resetting them keeps that out of
    // this one.
    s.filter.reset();
    s.filter.type = pad.filterType;
    s.filter.style = pad.filterStyle;
    s.filter.setCutoff (pad.filterCutoff);
    s.filter.setResonance (pad.filterResonance);
    s.distortion.reset();
    s.distortion.style = pad.distortionStyle;
    s.distortion.setDrive (pad.distortionDrive);
    s.distortion.setMix (pad.distortionMix);
    s.distortion.setLevel (pad.distortionLevel);
    // A new voice starts with its share already at the target; the gradual steps are for switches
    // thrown while it sounds.
    s.fxWet = (pad.filterEnabled || pad.distortionEnabled) ? 1.0f : 0.0f;
}

void SampleBank::triggerPadAudioThread (int pad, float velocity, int offset, float pitch) noexcept
{
    if (! validPad (pad) || std::isnan (velocity))
        return;
    offset = std::max (offset, 0);
    if (offset == lastTriggerOffset[pad])
        return; // one pad sounds once per sample offset per block
    // The offset is noted even if the pad then refuses the trigger, and process sets it back to -1
    // after the block.
    lastTriggerOffset[pad] = offset;
    const float safePitch = std::isfinite (pitch) ? pitch : 0.0f;
    // Passing false for immediate keeps the once-per-drain rule out, so one pad can play at
    // several offsets of a block, such as 0 and 120.
    triggerPadInternal (pad, velocity, offset, false, safePitch);
}

void SampleBank::pushPadFxToVoices (int p) noexcept
{
    const PadSlot& pad = pads[p];
    for (auto& s : slots)
    {
        if (s.pad != p || ! s.voice.isPlaying())
            continue;
        // Set without a reset, so the effects' running state carries on under the sounding voice.
        s.filter.type = pad.filterType;
        s.filter.style = pad.filterStyle;
        s.filter.setCutoff (pad.filterCutoff);
        s.filter.setResonance (pad.filterResonance);
        s.distortion.style = pad.distortionStyle;
        s.distortion.setDrive (pad.distortionDrive);
        s.distortion.setMix (pad.distortionMix);
        s.distortion.setLevel (pad.distortionLevel);
    }
}

void SampleBank::startStutterAudioThread (float sliceSeconds, int offset, float runSeconds, float quarterSeconds) noexcept
{
    if (storage == nullptr)
        return;
    // Keeps the same bounds as startStutter, but the start is already an offset in samples and
    // nothing is queued: the stutter changes at once.
    const float run = boundedRun (runSeconds, kMaxStutterSeconds);
    stutter.start (secondsToSamples (boundedLength (sliceSeconds, kMaxStutterSeconds), kMaxStutterSeconds),
                   std::max (offset, 0),
                   run < 0.0f ? -1 : secondsToSamples (run, kMaxStutterSeconds),
                   secondsToSamples (boundedLength (quarterSeconds, kMaxStutterSeconds), kMaxStutterSeconds));
}

void SampleBank::stopStutterAudioThread (int offset) noexcept
{
    if (storage != nullptr)
        stutter.stop (std::max (offset, 0));
}

// ---------------------------------------------------------------- render

void SampleBank::process (float** channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || channels[0] == nullptr)
        return; // the mix is built in channel 0: without it there is nothing to do
    // Read once per block, so that one block is not split between the plain and the vector paths.
    plainEffectPaths = referencePaths();
    processBlock (channels, numChannels, std::max (numSamples, 0));
    // Triggers for the next block may use the same offsets again, so the marks are cleared when
    // this block is done.
    std::fill (std::begin (lastTriggerOffset), std::end (lastTriggerOffset), -1);
    // Runs for a muted block as well, whose commands were applied too; without it replaced samples
    // would wait until the sound came back.
    publishBuffersInUse();
}

void SampleBank::processBlock (float** channels, int numChannels, int numSamples) noexcept
{
    drainCommands();
    // Commands have been applied by now, so settings and triggers count while muted, but no voice
    // advances: sounds go on from where they stood when the mute ends.
    if (muted.load (std::memory_order_relaxed) || numSamples == 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            if (channels[ch] != nullptr)
                std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
        return;
    }

    const float vol = volume.load (std::memory_order_relaxed);
    // Decides whether voices need buffers of their own. A slot whose share is above 0 counts even
    // when each pad has its effects switched off.
    bool voiceFx = false;
    for (const auto& p : pads)
        voiceFx = voiceFx || p.filterEnabled || p.distortionEnabled;
    if (! voiceFx)
        for (const auto& s : slots)
            voiceFx = voiceFx || s.fxWet > 0.0f;

    // The mix is built in channel 0 and copied to the others at the end.
    float* out = channels[0];
    // Sends are rendered only while a delay or the reverb runs or fades; otherwise the voices go
    // straight into the mix.
    if (auxActive())
    {
        renderVoicesWithSends (out, numSamples, voiceFx);
    }
    else
    {
        std::fill (out, out + numSamples, 0.0f);
        renderVoicesDry (out, numSamples, voiceFx);
        if (stutterActive())
        {
            float* mono[] = { out };
            stutter.process (mono, 1, numSamples);
        }
    }

    // The order matters: the panic fade follows the global effects so that it covers what they
    // ring out, and the volume scales a signal already held within -1..1.
    applyGlobalFx (out, numSamples);
    applyPanicFade (out, numSamples);
    if (compEnabled && comp != nullptr)
        comp->process (out, nullptr, numSamples);

    if (plainEffectPaths)
        for (int i = 0; i < numSamples; ++i)
            out[i] = clampUnitSafe (out[i]) * vol;
    else
        clampAndScale (out, numSamples, vol);

    // Every channel carries the same mono signal, so it is copied and not rendered again.
    for (int ch = 1; ch < numChannels; ++ch)
        if (channels[ch] != nullptr)
            std::memcpy (channels[ch], out, sizeof (float) * static_cast<size_t> (numSamples));
}

int SampleBank::collectPlayingVoices (VoiceSlot** playing) noexcept
{
    int count = 0;
    // Slot order is kept because it fixes the order in which samples are summed, and float sums
    // can change with their order.
    for (auto& s : slots)
        if (s.voice.isPlaying())
            playing[count++] = &s;
    return count;
}

void SampleBank::renderVoiceBlock (VoiceSlot* const* playing, int count, int m, bool voiceFx,
                                   DryBlend* leftToMix) noexcept
{
    for (int v = 0; v < count; ++v)
    {
        // Voices add to what the buffer holds, so it is zeroed first.
        std::fill (voiceBlock[v], voiceBlock[v] + m, 0.0f);
        playing[v]->voice.render (voiceBlock[v], m);
    }
    // When leftToMix is given, every entry must be set on either way, because the caller reads
    // pending for each voice after each stretch.
    if (voiceFx)
        applyVoiceFxAll (playing, count, m, leftToMix);
    else if (leftToMix != nullptr)
        for (int v = 0; v < count; ++v)
            leftToMix[v].pending = false;
}

void SampleBank::renderVoicesDry (float* out, int n, bool voiceFx) noexcept
{
    // Without effects the voices can add to the mix directly, which saves a buffer and a second
    // pass.
    if (! voiceFx)
    {
        for (auto& s : slots)
            if (s.voice.isPlaying())
                s.voice.render (out, n);
        return;
    }
    // A voice that ends inside the block still runs its effects to the
    // block's end: the set is taken once.
    VoiceSlot* playing[kNumVoices];
    const int count = collectPlayingVoices (playing);
    for (int b = 0; b < n; b += kVoiceBlock)
    {
        const int m = std::min (kVoiceBlock, n - b);
        renderVoiceBlock (playing, count, m, true, nullptr);
        for (int v = 0; v < count; ++v)
            for (int i = 0; i < m; ++i)
                out[b + i] += voiceBlock[v][i];
    }
}

namespace
{
// One voice's share of a stretch: into the dry mix always, into each send
// when it is on, through the send's ramp across the chunk. With dry set, voice
// holds the voice's settled effects output, still to be mixed back against
// dry (settledFxBlend).
struct VoiceMix
{
    // voice and dry point at the start of the stretch, while the ramps count from the start of the
    // chunk; the mixers take a from argument to get from one to the other.
    const float* voice;
    const float* dry;
    float share, filterMix;
    bool filterBlend;
    float factorA, startA, stepA;
    float factorB, startB, stepB;
    bool onA, onB;
};

using Sixteen = float __attribute__ ((vector_size (64)));
using lanes::loadLanes;
using lanes::storeLanes;

// Every voice into kVectors vectors of V from sample i of the stretch on,
// each sample summing the voices in the given order: the same sums as one
// voice after another into zeroed buffers, while the sums stay in registers.
template <typename V, int kVectors>
[[gnu::always_inline]] inline void mixLanes (const VoiceMix* voices, int count, float* out, float* sendA, float* sendB,
                                             int from, int i) noexcept
{
    constexpr int kLanes = static_cast<int> (sizeof (V) / sizeof (float));
    V firstPositions {};
    for (int l = 0; l < kLanes; ++l)
        firstPositions[l] = static_cast<float> (l);
    // Sample positions within the chunk: small whole numbers, exact in floats.
    V at[kVectors], o[kVectors], a[kVectors], b[kVectors];
    for (int k = 0; k < kVectors; ++k)
    {
        // With from 0, i 8 and four lanes, the second vector (k = 1) holds positions 12, 13, 14
        // and 15. Adding from keeps a ramp continuous across the stretches of a chunk.
        at[k] = (V {} + static_cast<float> (from + i + k * kLanes)) + firstPositions;
        o[k] = a[k] = b[k] = V {};
    }
    for (int v = 0; v < count; ++v)
    {
        const VoiceMix& mix = voices[v];
        V x[kVectors];
        for (int k = 0; k < kVectors; ++k)
            loadLanes (mix.voice + i + k * kLanes, x[k]);
        if (mix.dry != nullptr)
            for (int k = 0; k < kVectors; ++k)
            {
                V d;
                loadLanes (mix.dry + i + k * kLanes, d);
                settledFxBlend (d, x[k], mix.filterBlend, mix.filterMix, mix.share, x[k]);
            }
        for (int k = 0; k < kVectors; ++k)
            o[k] += x[k];
        // The send level at a position is startA + stepA * position. The factor is multiplied with
        // the sample first, the same order as in the single-sample code.
        if (mix.onA)
            for (int k = 0; k < kVectors; ++k)
                a[k] += (mix.factorA * x[k]) * (mix.startA + mix.stepA * at[k]);
        if (mix.onB)
            for (int k = 0; k < kVectors; ++k)
                b[k] += (mix.factorB * x[k]) * (mix.startB + mix.stepB * at[k]);
    }
    // Stored, not added, so out and the sends need no clearing beforehand, and with no voice
    // playing they are set to zero.
    for (int k = 0; k < kVectors; ++k)
    {
        storeLanes (out + i + k * kLanes, o[k]);
        storeLanes (sendA + i + k * kLanes, a[k]);
        storeLanes (sendB + i + k * kLanes, b[k]);
    }
}

// Every voice into the mix and the sends over samples [from, from + m) of the
// chunk, which they set: two vectors of V at a time, then one, then single
// samples.
template <typename V>
[[gnu::always_inline]] inline void mixVoicesAs (const VoiceMix* voices, int count, float* out, float* sendA,
                                                float* sendB, int from, int m) noexcept
{
    constexpr int kLanes = static_cast<int> (sizeof (V) / sizeof (float));
    int i = 0;
    // With 8 lanes and m at 30, this loop takes 16 samples, the next one 8, and the last 6 go one
    // by one.
    for (; i + 2 * kLanes <= m; i += 2 * kLanes)
        mixLanes<V, 2> (voices, count, out, sendA, sendB, from, i);
    for (; i + kLanes <= m; i += kLanes)
        mixLanes<V, 1> (voices, count, out, sendA, sendB, from, i);
    for (; i < m; ++i)
    {
        const auto position = static_cast<float> (from + i);
        float o = 0.0f, a = 0.0f, b = 0.0f;
        for (int v = 0; v < count; ++v)
        {
            const VoiceMix& mix = voices[v];
            float x = mix.voice[i];
            if (mix.dry != nullptr)
                settledFxBlend (mix.dry[i], x, mix.filterBlend, mix.filterMix, mix.share, x);
            o += x;
            if (mix.onA)
                a += mix.factorA * x * (mix.startA + mix.stepA * position);
            if (mix.onB)
                b += mix.factorB * x * (mix.startB + mix.stepB * position);
        }
        out[i] = o;
        sendA[i] = a;
        sendB[i] = b;
    }
}

void mixVoicesBaseline (const VoiceMix* voices, int count, float* out, float* sendA, float* sendB, int from, int m) noexcept
{
    mixVoicesAs<lanes::Quad> (voices, count, out, sendA, sendB, from, m);
}

#if ZIB_VECTOR_DISPATCH
ZIB_TARGET_AVX2 void mixVoicesAvx2 (const VoiceMix* voices, int count, float* out, float* sendA, float* sendB, int from,
                                    int m) noexcept
{
    mixVoicesAs<lanes::Octet> (voices, count, out, sendA, sendB, from, m);
}

ZIB_TARGET_AVX512 void mixVoicesAvx512 (const VoiceMix* voices, int count, float* out, float* sendA, float* sendB,
                                        int from, int m) noexcept
{
    mixVoicesAs<Sixteen> (voices, count, out, sendA, sendB, from, m);
}
#endif

// The plain path: one voice after another, sample by sample, added to what
// out and the sends hold (zeros); its voices carry no dry blend.
void mixVoicesOneByOne (const VoiceMix* voices, int count, float* out, float* sendA, float* sendB, int from, int m) noexcept
{
    for (int v = 0; v < count; ++v)
    {
        const VoiceMix& mix = voices[v];
        for (int i = 0; i < m; ++i)
        {
            const float x = mix.voice[i];
            const auto position = static_cast<float> (from + i);
            out[i] += x;
            if (mix.onA)
                sendA[i] += mix.factorA * x * (mix.startA + mix.stepA * position);
            if (mix.onB)
                sendB[i] += mix.factorB * x * (mix.startB + mix.stepB * position);
        }
    }
}

void mixVoices (const VoiceMix* voices, int count, float* out, float* sendA, float* sendB, int from, int m) noexcept
{
#if ZIB_VECTOR_DISPATCH
    // The variants all run mixVoicesAs and differ in the vector they use. The AVX ones may be
    // called only on a processor that has those instructions, hence the choice at run time.
    switch (vectorWidth())
    {
        case VectorWidth::Avx512:
            return mixVoicesAvx512 (voices, count, out, sendA, sendB, from, m);
        case VectorWidth::Avx2:
            return mixVoicesAvx2 (voices, count, out, sendA, sendB, from, m);
        case VectorWidth::Baseline:
            break;
    }
#endif
    mixVoicesBaseline (voices, count, out, sendA, sendB, from, m);
}
} // namespace

void SampleBank::renderVoicesWithSends (float* out, int n, bool voiceFx) noexcept
{
    for (int b = 0; b < n; b += kChunk)
    {
        // Each chunk passes through all stages before the next begins: voices into mix and sends,
        // the stutter, the delays, the reverb. The send buffers therefore need to hold one chunk
        // and not a whole block.
        const int c = std::min (kChunk, n - b);
        // mixVoicesOneByOne adds to these buffers and needs them cleared, while mixVoices sets
        // them.
        if (plainEffectPaths)
        {
            std::fill (out + b, out + b + c, 0.0f);
            std::fill (sendA, sendA + c, 0.0f);
            std::fill (sendB, sendB + c, 0.0f);
        }

        // Each pad's sends ramp across the chunk from where the last one left them.
        constexpr int kRamps = kNumSends * kNumPads;
        float rampStart[kRamps], rampEnd[kRamps], rampStep[kRamps];
        for (int bus = 0; bus < kNumSends; ++bus)
            for (int p = 0; p < kNumPads; ++p)
            {
                // A level going from 0 to 0.5 over 50 samples steps by 0.01: the last sample gets
                // 0.49 and the next chunk starts at 0.5. prevSendLevel is moved on for silent pads
                // too, so a later hit does not ramp from a level long past.
                rampStart[bus * kNumPads + p] = prevSendLevel[bus][p];
                rampEnd[bus * kNumPads + p] = pads[p].send[bus];
                prevSendLevel[bus][p] = pads[p].send[bus];
            }
        // c is at least 1 inside this loop, so the division below is defined.
        const auto length = static_cast<float> (c);
        for (int r = 0; r < kRamps; ++r)
            rampStep[r] = (rampEnd[r] - rampStart[r]) / length;

        // A voice that ends inside the chunk still runs its effects to the
        // chunk's end: the set is taken once. Each sample sums the voices in
        // slot order.
        VoiceSlot* playing[kNumVoices];
        const int count = collectPlayingVoices (playing);
        VoiceMix mixes[kNumVoices];
        for (int from = 0; from < c; from += kVoiceBlock)
        {
            const int m = std::min (kVoiceBlock, c - from);
            // The settled voices' dry blends are left to the mix, which does
            // them in registers; the plain path blends each voice in place.
            DryBlend blends[kNumVoices];
            renderVoiceBlock (playing, count, m, voiceFx, plainEffectPaths ? nullptr : blends);
            for (int v = 0; v < count; ++v)
            {
                auto& mix = mixes[v];
                // Set anew for each stretch, as a voice's share may settle between one stretch and
                // the next.
                mix.dry = nullptr;
                if (! plainEffectPaths && blends[v].pending)
                {
                    mix.dry = voiceDry[v];
                    mix.share = blends[v].share;
                    mix.filterMix = blends[v].filterMix;
                    mix.filterBlend = blends[v].filterBlend;
                }
                if (from > 0)
                    continue; // the rest holds for the whole chunk
                const VoiceSlot& s = *playing[v];
                mix.voice = voiceBlock[v];
                // A slot without a pad goes into the mix but into no send; with both flags false,
                // its ramp fields are left unset and not read.
                mix.onA = mix.onB = false;
                if (s.pad >= kNumPads)
                    continue;
                const PadSlot& pad = pads[s.pad];
                mix.startA = rampStart[s.pad];
                mix.stepA = rampStep[s.pad];
                mix.startB = rampStart[kNumPads + s.pad];
                mix.stepB = rampStep[kNumPads + s.pad];
                // A send rising from 0 has no start but a step, and one falling to 0 still has its
                // start, so only a send at 0 throughout is skipped.
                mix.onA = mix.startA > 0.0f || mix.stepA != 0.0f;
                mix.onB = mix.startB > 0.0f || mix.stepB != 0.0f;
                mix.factorA = mix.factorB = 1.0f;
                if (pad.sendPre[0] || pad.sendPre[1])
                {
                    // The voice already contains the pad gain, so a pre-fader send divides it out:
                    // a gain of 0.5 gives a factor of 2. The floor holds the factor to about
                    // 10000; with a gain of 0 the voice is silent, and so is its send.
                    const float preFactor = 1.0f / std::max (s.gainAtTrigger, kMinGainAtTrigger);
                    mix.factorA = pad.sendPre[0] ? preFactor : 1.0f;
                    mix.factorB = pad.sendPre[1] ? preFactor : 1.0f;
                }
            }
            (plainEffectPaths ? mixVoicesOneByOne : mixVoices) (mixes, count, out + b + from, sendA + from,
                                                                 sendB + from, from, m);
        }

        // The stutter works on the mix and both sends together and ahead of the buses, so delays
        // and reverb are fed the stuttered signal while their own tails are not cut up.
        if (stutterActive())
        {
            float* three[] = { out + b, sendA, sendB };
            stutter.process (three, 3, c);
        }

        std::fill (auxReturn, auxReturn + c, 0.0f);
        auto runDelay = [this, c] (auto* delay) {
            if (delay == nullptr)
                return;
            // An enabled delay is fed send A. One that was switched off still runs, on silence,
            // while its fade lasts, and is skipped after that.
            if (delay->enabled)
                std::copy (sendA, sendA + c, delayScratch);
            else if (delay->fade > 0.0f)
                std::fill (delayScratch, delayScratch + c, 0.0f);
            else
                return;
            delay->process (delayScratch, nullptr, c);
            for (int i = 0; i < c; ++i)
                auxReturn[i] += delayScratch[i];
        };
        // Each delay works on its own copy of send A, so the second gets the send itself and not
        // the first one's output.
        runDelay (digitalDelay);
        runDelay (analogDelay);
        for (int i = 0; i < c; ++i)
            out[b + i] += auxReturn[i];

        if (reverb != nullptr)
        {
            const bool on = reverb->isEnabled();
            if (! on)
                std::fill (sendB, sendB + c, 0.0f);
            // When switched off, the reverb runs on with silent input until the count is used up,
            // so that its fade is not cut short. It works in place, so sendB holds the reverb's
            // output afterwards.
            if (on || reverbFadeRemaining > 0)
            {
                reverb->process (sendB, nullptr, c);
                for (int i = 0; i < c; ++i)
                    out[b + i] += sendB[i];
            }
            // Counts down in chunk lengths and stops at 0, after which the reverb no longer keeps
            // auxActive true.
            if (! on)
                reverbFadeRemaining = std::max (0, reverbFadeRemaining - c);
        }
    }
}

void SampleBank::applyVoiceFx (VoiceSlot& s, float* buffer, int n) noexcept
{
    if (s.pad >= kNumPads)
        return;
    const PadSlot& pad = pads[s.pad];
    const bool f = pad.filterEnabled;
    const bool g = pad.distortionEnabled;
    const float target = (f || g) ? 1.0f : 0.0f;
    // Each effect runs over the whole stretch in turn (their states are
    // independent), then the dry signal is mixed back sample by sample.
    float dry[kChunk];
    for (int b = 0; b < n; b += kChunk)
    {
        const int c = std::min (kChunk, n - b);
        float* wet = buffer + b;
        // Saved before the effects overwrite the buffer in place, since the blend needs the
        // untouched signal.
        std::copy (wet, wet + c, dry);
        if (pad.chainOrderFilterFirst)
        {
            if (f)
                s.filter.processBlock (wet, c);
            if (g)
                s.distortion.processBlock (wet, c);
        }
        else
        {
            if (g)
                s.distortion.processBlock (wet, c);
            if (f)
                s.filter.processBlock (wet, c);
        }
        // The filter mix is read from the pad at each call, so a change reaches sounding voices
        // without a push. It plays no part while the filter is off.
        blendFxWithDry (s.fxWet, target, f && pad.filterMix < 1.0f, pad.filterMix, dry, wet, c);
    }
}

void SampleBank::applyVoiceFxAll (VoiceSlot* const* playing, int count, int m, DryBlend* leftToMix) noexcept
{
    // The plain path blends each voice in place, so nothing is left pending for the mixer.
    if (plainEffectPaths)
    {
        for (int v = 0; v < count; ++v)
        {
            applyVoiceFx (*playing[v], voiceBlock[v], m);
            if (leftToMix != nullptr)
                leftToMix[v].pending = false;
        }
        return;
    }
    // applyVoiceFx stage by stage across the voices; each voice's own stages
    // keep their order.
    Filter** const filters = groupFilters;
    float** const filterBuffers = groupBuffers;
    int numFilters = 0;
    for (int v = 0; v < count; ++v)
    {
        VoiceSlot& s = *playing[v];
        if (s.pad >= kNumPads)
            continue;
        const PadSlot& pad = pads[s.pad];
        // Copied for every voice with a pad, effects on or off, because the blend after the second
        // loop's effects reads it for all of them.
        std::copy (voiceBlock[v], voiceBlock[v] + m, voiceDry[v]);
        // Pads that distort first do it in this loop, and those that filter first do it in the
        // next, so the distortion falls on the right side of the shared filter pass between the
        // two.
        if (! pad.chainOrderFilterFirst && pad.distortionEnabled)
            s.distortion.processBlock (voiceBlock[v], m);
        if (pad.filterEnabled)
        {
            filters[numFilters] = &s.filter;
            filterBuffers[numFilters++] = voiceBlock[v];
        }
    }
    // Runs the collected filters together. Voices with the filter off are not in the list, so
    // numFilters can be smaller than count, down to 0.
    Filter::processBlocks (filters, filterBuffers, numFilters, m);
    for (int v = 0; v < count; ++v)
    {
        VoiceSlot& s = *playing[v];
        if (s.pad >= kNumPads)
        {
            if (leftToMix != nullptr)
                leftToMix[v].pending = false;
            continue;
        }
        const PadSlot& pad = pads[s.pad];
        const bool f = pad.filterEnabled;
        const bool g = pad.distortionEnabled;
        if (pad.chainOrderFilterFirst && g)
            s.distortion.processBlock (voiceBlock[v], m);
        const float target = (f || g) ? 1.0f : 0.0f;
        const bool filterBlend = f && pad.filterMix < 1.0f;
        // A settled share is constant over the stretch, so the mixer can do the blend. A moving
        // one must be handled here, where fxWet is stepped for each sample.
        if (leftToMix != nullptr && s.fxWet == target)
        {
            leftToMix[v] = { true, filterBlend, pad.filterMix, s.fxWet };
            continue;
        }
        blendFxWithDry (s.fxWet, target, filterBlend, pad.filterMix, voiceDry[v], voiceBlock[v], m);
        if (leftToMix != nullptr)
            leftToMix[v].pending = false;
    }
}

bool SampleBank::auxActive() const noexcept
{
    // Tested first, because the bus pointers are null without storage.
    if (storage == nullptr)
        return false;
    // Fades count as active, so that a bus just switched off can finish.
    return reverb->isEnabled() || reverbFadeRemaining > 0 || digitalDelay->enabled || digitalDelay->fade > 0.0f
           || analogDelay->enabled || analogDelay->fade > 0.0f;
}

bool SampleBank::stutterActive() const noexcept { return storage != nullptr && stutter.isActive(); }

bool SampleBank::fxGliding() const noexcept
{
    return std::any_of (std::begin (glides), std::end (glides), [] (const TwoStageGlide& g) { return ! g.landed(); });
}

void SampleBank::stepFxGlides() noexcept
{
    for (auto& g : glides)
        g.step();
    // The cutoff glide holds log2 of the frequency, so it is turned back into hertz here. The
    // filter mix is stepped but not handed on: applyGlobalFx reads it from its glide.
    filter.setCutoff (std::exp2 (glides[kGlideCutoff].value));
    filter.setResonance (glides[kGlideResonance].value);
    distortion.setDrive (glides[kGlideDrive].value);
    distortion.setMix (glides[kGlideDistMix].value);
    distortion.setLevel (glides[kGlideLevel].value);
}

void SampleBank::landFxGlidesIfSilent() noexcept
{
    // A share above 0 means the chain is in the sound, and then the values have to glide.
    if (globalWet > 0.0f)
        return;
    for (auto& g : glides)
        g.land();
    // Hands the landed values to the filter and the distortion, which would otherwise keep their
    // old ones.
    stepFxGlides();
}

void SampleBank::resetFxGlides() noexcept
{
    // The cutoff target uses the same log2 and the same 1 Hz floor as the GlobalFilter command;
    // the two must agree, since stepFxGlides undoes both with exp2.
    glides[kGlideCutoff].target = std::log2 (std::max (globalFx.filterCutoff, 1.0f));
    glides[kGlideResonance].target = globalFx.filterResonance;
    glides[kGlideFilterMix].target = globalFx.filterMix;
    glides[kGlideDrive].target = globalFx.distortionDrive;
    glides[kGlideDistMix].target = globalFx.distortionMix;
    glides[kGlideLevel].target = globalFx.distortionLevel;
    for (auto& g : glides)
        g.land();
}

void SampleBank::applyGlobalFx (float* out, int n) noexcept
{
    const bool on = globalFx.filterEnabled || globalFx.distortionEnabled;
    // Skipping needs both conditions: with the switches off but the share above 0, the passes
    // below go on until the share has come down.
    if (! on && globalWet <= 0.0f)
        return;
    const float target = on ? 1.0f : 0.0f;
    // Looked at once per block: a glide that lands inside the block is still stepped per sample to
    // the block's end, and the next block can take the block path.
    const bool gliding = fxGliding();
    if (! gliding && ! plainEffectPaths)
    {
        // Nothing glides: each effect runs over the whole block in turn (their
        // states are independent) through its block path, which is exactly
        // its per-sample process, then the dry signal is mixed back.
        const float mix = glides[kGlideFilterMix].value;
        const bool blend = globalFx.filterEnabled && mix < 1.0f;
        float dry[kChunk];
        for (int b = 0; b < n; b += kChunk)
        {
            const int c = std::min (kChunk, n - b);
            float* const wet = out + b;
            std::copy (wet, wet + c, dry);
            if (globalFx.chainOrderFilterFirst)
            {
                if (globalFx.filterEnabled)
                    filter.processBlock (wet, c);
                if (globalFx.distortionEnabled)
                    distortion.processBlock (wet, c);
            }
            else
            {
                if (globalFx.distortionEnabled)
                    distortion.processBlock (wet, c);
                if (globalFx.filterEnabled)
                    filter.processBlock (wet, c);
            }
            // globalWet is passed by reference and carries over from chunk to chunk and block to
            // block, so the length of the fade does not depend on block sizes.
            blendFxWithDry (globalWet, target, blend, mix, dry, wet, c);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (gliding)
            stepFxGlides();
        // The effect order and the blend match the block path, but go sample by sample, because
        // cutoff, drive and the rest may differ at each one.
        const float x = out[i];
        float y = x;
        if (globalFx.chainOrderFilterFirst)
        {
            if (globalFx.filterEnabled)
                y = filter.process (y);
            if (globalFx.distortionEnabled)
                y = distortion.process (y);
        }
        else
        {
            if (globalFx.distortionEnabled)
                y = distortion.process (y);
            if (globalFx.filterEnabled)
                y = filter.process (y);
        }
        // Read after stepFxGlides, so the filter mix glides along with the other values.
        const float mix = glides[kGlideFilterMix].value;
        if (globalFx.filterEnabled && mix < 1.0f)
            y = y * mix + x * (1.0f - mix);
        globalWet = moveTowards (globalWet, target, kFxFadeStep);
        out[i] = x + (y - x) * globalWet;
    }
}

void SampleBank::applyPanicFade (float* out, int n) noexcept
{
    if (panicRemaining <= 0)
        return;
    int i = 0;
    for (; i < n && panicRemaining >= 1; ++i)
    {
        // Counted down before use, so a length of 480 runs from 479/480 to 0 at its last sample. A
        // block that ends sooner leaves the rest of the count to the next one. Pads triggered
        // meanwhile are faded as well, since the gain works on the whole mix.
        --panicRemaining;
        out[i] *= static_cast<float> (panicRemaining) / static_cast<float> (panicLength);
    }
    // At zero the effects can be cleared unheard. The rest of this block was rendered before that,
    // with the old tails in it, so it is silenced.
    if (panicRemaining == 0)
    {
        clearTails();
        std::fill (out + i, out + n, 0.0f);
    }
}

void SampleBank::clearTails() noexcept
{
    reverbFadeRemaining = 0; // the reverb reset below ends its fade
    // Drops what the stutter, the filters, the distortions and the buses remember; the voices
    // themselves are not stopped here.
    stutter.reset();
    filter.reset();
    distortion.reset();
    if (storage != nullptr)
    {
        reverb->reset();
        digitalDelay->reset();
        analogDelay->reset();
    }
    for (auto& s : slots)
    {
        s.filter.reset();
        s.distortion.reset();
    }
}

void SampleBank::publishBuffersInUse() noexcept
{
    int total = 0;
    int perPad[kNumPads] {};
    int newest[kNumPads];
    std::fill (std::begin (newest), std::end (newest), -1);
    // The age of each pad's newest voice so far; 0 before any, which every
    // age matches, as the first voice found must be taken.
    std::uint32_t newestAge[kNumPads] {};

    for (int i = 0; i < kNumVoices; ++i)
    {
        const VoiceSlot& s = slots[i];
        const bool playing = s.voice.isPlaying();
        // An idle slot stores null even though its voice may still hold the old pointer; otherwise
        // that buffer would not come free until the slot was used again.
        voiceBuffersInUse[i].store (playing ? s.voice.data : nullptr, std::memory_order_release);
        if (! playing)
            continue;
        ++total;
        const int p = s.pad;
        if (p < kNumPads)
        {
            ++perPad[p];
            const bool newer = s.age >= newestAge[p];
            newest[p] = newer ? i : newest[p];
            newestAge[p] = newer ? s.age : newestAge[p];
        }
    }
    std::uint32_t flags = 0;
    for (int p = 0; p < kNumPads; ++p)
    {
        flags |= (pads[p].mute ? 1u : 0u) << p;
        flags |= (pads[p].solo ? 1u : 0u) << (p + kNumPads);
        padBuffersInUse[p].store (pads[p].data, std::memory_order_release);
        // A pad's playhead follows its newest voice, so a fresh hit takes it over from one still
        // ringing; -1 tells that none is playing.
        const float head = newest[p] >= 0 ? static_cast<float> (slots[newest[p]].voice.position) : -1.0f;
        padPlayhead[p].store (head, std::memory_order_relaxed);
        publishedPadVoices[p].store (perPad[p], std::memory_order_relaxed);
    }
    publishedPadFlags.store (flags, std::memory_order_relaxed);
    publishedVoiceCount.store (total, std::memory_order_relaxed);
    // Stored last with release: whoever acquires this count also sees buffer lists at least as
    // new. Stored earlier, a new count could be seen beside lists from before those commands.
    publishedGeneration.store (appliedCount, std::memory_order_release);
}
} // namespace zib::dsp
