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
constexpr float kMaxTriggerPitch = 48.0f;
constexpr float kMaxPadPitch = 24.0f;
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

std::uint8_t flag (bool b) noexcept { return b ? 1 : 0; }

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
        const Quad upper = x <= one ? x : one;
        const Quad lower = x < minusOne ? minusOne : Quad {};
        const Quad clamped = x >= minusOne ? upper : lower;
        lanes::storeQuad (out + i, clamped * volume);
    }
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
    T y = wet;
    if (blend)
        y = y * filterMix + x * (1.0f - filterMix);
    out = x + (y - x) * share;
}

// Effect output (a voice's rack or the global effects) mixed back against its
// dry signal: the filter mix, then the on/off cross-fade.
void blendFxWithDry (float& fxWet, float target, bool blend, float filterMix, const float* dry, float* wet, int c) noexcept
{
    if (fxWet == target)
    {
        // Settled: the same arithmetic with a constant share, free of the
        // sample-to-sample dependency so it vectorises.
        const float share = fxWet;
        for (int i = 0; i < c; ++i)
            settledFxBlend (dry[i], wet[i], blend, filterMix, share, wet[i]);
        return;
    }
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

SampleBank::SampleBank()
{
    ownedStorage.reset (new (std::nothrow) BusStorage());
    storage = ownedStorage.get();
    initBus();
}

SampleBank::SampleBank (BusStorage& callerStorage)
{
    storage = &callerStorage;
    initBus();
}

SampleBank::~SampleBank() = default;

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
    std::fill (std::begin (lastTriggerOffset), std::end (lastTriggerOffset), -1);

    if (storage != nullptr)
    {
        reverb = &storage->reverb;
        digitalDelay = &storage->digitalDelay;
        analogDelay = &storage->analogDelay;
        comp = &storage->comp;
        stutter.buffer = storage->stutterMemory;
    }
    stutter.reset();
    prepare (sampleRate.load (std::memory_order_relaxed));
}

void SampleBank::prepare (float newRate)
{
    const float rate = newRate > 0.0f ? newRate : kDefaultRate;
    sampleRate.store (rate, std::memory_order_relaxed);
    stutter.prepare (rate);
    if (storage != nullptr)
    {
        reverb->prepare (rate);
        reverb->setMix (1.0f);
        digitalDelay->prepare (rate);
        digitalDelay->setMix (1.0f);
        analogDelay->prepare (rate);
        analogDelay->setMix (1.0f);
        comp->prepare (rate);
    }
    filter.prepare (rate);
    filter.type = filterType;
    filter.style = filterStyle;
    filter.setCutoff (filterCutoff);
    filter.setResonance (filterResonance);
    distortion.prepare (rate);
    distortion.style = distortionStyle;
    distortion.setDrive (distortionDrive);
    distortion.setMix (distortionMix);
    distortion.setLevel (distortionLevel);

    const float coef = onePoleCoef (rate, kGlideSeconds);
    for (auto& g : glides)
        g.coef = coef;
    resetFxGlides();

    for (auto& s : slots)
    {
        s.voice.setSampleRate (rate);
        s.filter.prepare (rate);
        s.distortion.prepare (rate);
    }
}

void SampleBank::reset()
{
    drainCommands();
    clearTails();
    panicRemaining = 0;
    if (comp != nullptr)
        comp->reset();
    std::memset (prevSendLevel, 0, sizeof (prevSendLevel));
    globalWet = 0.0f;
    for (auto& s : slots)
    {
        s.voice.reset();
        s.filter.reset();
        s.distortion.reset();
        s.fxWet = 0.0f;
        s.pad = kNoPad;
        s.age = 0;
    }
    std::fill (std::begin (lastTriggerOffset), std::end (lastTriggerOffset), -1);
    publishBuffersInUse();
}

void SampleBank::setCommandCountersForTest (std::uint32_t n) noexcept
{
    pushCount = n;
    appliedCount = n;
    publishedGeneration.store (n, std::memory_order_release);
}

// ---------------------------------------------------------------- producer

bool SampleBank::queue (const SampleCommand& c) noexcept
{
    const std::uint32_t w = writeIndex.load (std::memory_order_relaxed);
    const std::uint32_t next = (w + 1) % kRingSlots;
    if (next == readIndex.load (std::memory_order_acquire))
        return false; // full: the newest command is the one dropped
    ring[w] = c;
    ++pushCount;
    writeIndex.store (next, std::memory_order_release);
    return true;
}

bool SampleBank::pushCommand (const SampleCommand& c) { return queue (c); }

int SampleBank::freeSlots() const noexcept
{
    const std::uint32_t w = writeIndex.load (std::memory_order_relaxed);
    const std::uint32_t r = readIndex.load (std::memory_order_acquire);
    const std::uint32_t used = (w + kRingSlots - r) % kRingSlots;
    return kRingSlots - 1 - static_cast<int> (used);
}

int SampleBank::secondsToSamples (float seconds, float maxSeconds) const noexcept
{
    const float s = std::isnan (seconds) ? 0.0f : std::clamp (seconds, 0.0f, maxSeconds);
    return static_cast<std::int32_t> (s * sampleRate.load (std::memory_order_relaxed) + 0.5f);
}

bool SampleBank::setPadSample (int pad, const float* data, int frames, float rate)
{
    if (! validPad (pad))
        return false;
    auto c = SampleCommand::forPad (CommandType::PadSample, pad);
    c.sample = data;
    c.setI32 (0, frames);
    c.setF (1, finite (rate) ? rate : 0.0f);
    return queue (c);
}

namespace
{
SampleCommand padValue (CommandType t, int pad, float v) noexcept
{
    auto c = SampleCommand::forPad (t, pad);
    c.setF (0, v);
    return c;
}

SampleCommand padFlag (CommandType t, int pad, bool on) noexcept
{
    auto c = SampleCommand::forPad (t, pad);
    c.bytes[1] = flag (on);
    return c;
}
} // namespace

void SampleBank::setPadPitch (int pad, float semitones)
{
    if (validPad (pad) && finite (semitones))
        queue (padValue (CommandType::PadPitch, pad, semitones));
}

void SampleBank::setPadGain (int pad, float gain)
{
    if (validPad (pad) && finite (gain))
        queue (padValue (CommandType::PadGain, pad, gain));
}

void SampleBank::setPadMuteGroup (int pad, std::uint8_t group)
{
    if (! validPad (pad))
        return;
    auto c = SampleCommand::forPad (CommandType::PadMuteGroup, pad);
    c.bytes[1] = group;
    queue (c);
}

void SampleBank::setPadPolyphony (int pad, int voices)
{
    if (! validPad (pad))
        return;
    auto c = SampleCommand::forPad (CommandType::PadPolyphony, pad);
    c.setI32 (0, std::clamp (voices, 1, kMaxPolyphony));
    queue (c);
}

void SampleBank::setPadPan (int pad, float pan)
{
    if (validPad (pad) && finite (pan))
        queue (padValue (CommandType::PadPan, pad, std::clamp (pan, 0.0f, 1.0f)));
}

void SampleBank::setPadMute (int pad, bool on)
{
    if (validPad (pad))
        queue (padFlag (CommandType::PadMute, pad, on));
}

void SampleBank::setPadSolo (int pad, bool on)
{
    if (validPad (pad))
        queue (padFlag (CommandType::PadSolo, pad, on));
}

void SampleBank::setPadEnvelope (int pad, float startMs, float endMs, float fadeInMs, float fadeOutMs)
{
    if (! validPad (pad) || ! finite (startMs) || ! finite (endMs) || ! finite (fadeInMs) || ! finite (fadeOutMs))
        return;
    auto c = SampleCommand::forPad (CommandType::PadEnvelope, pad);
    c.setF (0, std::max (startMs, 0.0f));
    c.setF (1, endMs);
    c.setF (2, std::max (fadeInMs, 0.0f));
    c.setF (3, std::max (fadeOutMs, 0.0f));
    queue (c);
}

void SampleBank::setPadPlayback (int pad, bool reverse, SampleLoop loop)
{
    if (! validPad (pad))
        return;
    auto c = SampleCommand::forPad (CommandType::PadPlayback, pad);
    c.bytes[1] = flag (reverse);
    c.bytes[2] = static_cast<std::uint8_t> (loop);
    queue (c);
}

void SampleBank::triggerPad (int pad, float velocity)
{
    if (! validPad (pad) || std::isnan (velocity))
        return;
    auto c = SampleCommand::forPad (CommandType::Trigger, pad);
    c.setF (0, std::clamp (velocity, 0.0f, 1.0f));
    c.setI32 (1, 0);
    c.setF (2, 0.0f);
    queue (c);
}

void SampleBank::triggerPadDelayed (int pad, float velocity, float delaySeconds, float pitch)
{
    if (! validPad (pad) || std::isnan (velocity))
        return;
    auto c = SampleCommand::forPad (CommandType::Trigger, pad);
    c.setF (0, std::clamp (velocity, 0.0f, 1.0f));
    c.setI32 (1, secondsToSamples (delaySeconds, kMaxTriggerDelaySeconds));
    c.setF (2, std::isnan (pitch) ? 0.0f : std::clamp (pitch, -kMaxTriggerPitch, kMaxTriggerPitch));
    queue (c);
}

void SampleBank::chokePad (int pad)
{
    if (validPad (pad))
        queue (SampleCommand::forPad (CommandType::ChokePad, pad));
}

void SampleBank::stopAll() { queue (SampleCommand::make (CommandType::StopAll)); }

namespace
{
SampleCommand globalFilter (std::uint8_t mask) noexcept
{
    auto c = SampleCommand::make (CommandType::GlobalFilter);
    c.mask = mask;
    return c;
}

SampleCommand globalDistortion (std::uint8_t mask) noexcept
{
    auto c = SampleCommand::make (CommandType::GlobalDistortion);
    c.mask = mask;
    return c;
}
} // namespace

void SampleBank::setFilterType (FilterType type)
{
    auto c = globalFilter (kMaskFilterType);
    c.bytes[1] = static_cast<std::uint8_t> (type);
    queue (c);
}

void SampleBank::setFilterStyle (FilterStyle style)
{
    auto c = globalFilter (kMaskFilterStyle);
    c.bytes[2] = static_cast<std::uint8_t> (style);
    queue (c);
}

void SampleBank::setFilterCutoff (float hz)
{
    if (! finite (hz))
        return;
    auto c = globalFilter (kMaskFilterCutoff);
    c.setF (0, hz);
    queue (c);
}

void SampleBank::setFilterResonance (float q)
{
    if (! finite (q))
        return;
    auto c = globalFilter (kMaskFilterResonance);
    c.setF (1, q);
    queue (c);
}

void SampleBank::setFilterMix (float mix)
{
    if (! finite (mix))
        return;
    auto c = globalFilter (kMaskFilterMix);
    c.setF (2, mix);
    queue (c);
}

void SampleBank::setFilterEnabled (bool on)
{
    auto c = SampleCommand::make (CommandType::GlobalFilterEnabled);
    c.bytes[1] = flag (on);
    queue (c);
}

void SampleBank::setDistortionStyle (DistortionStyle style)
{
    auto c = globalDistortion (kMaskDistortionStyle);
    c.bytes[1] = static_cast<std::uint8_t> (style);
    queue (c);
}

void SampleBank::setDistortionDrive (float drive)
{
    if (! finite (drive))
        return;
    auto c = globalDistortion (kMaskDistortionDrive);
    c.setF (0, drive);
    queue (c);
}

void SampleBank::setDistortionMix (float mix)
{
    if (! finite (mix))
        return;
    auto c = globalDistortion (kMaskDistortionMix);
    c.setF (1, mix);
    queue (c);
}

void SampleBank::setDistortionLevel (float level)
{
    if (! finite (level))
        return;
    auto c = globalDistortion (kMaskDistortionLevel);
    c.setF (2, level);
    queue (c);
}

void SampleBank::setDistortionEnabled (bool on)
{
    queue (globalDistortion (static_cast<std::uint8_t> (kMaskDistortionEnabled | (on ? kMaskDistortionOn : 0))));
}

void SampleBank::setChainOrderFilterFirst (bool filterFirst)
{
    auto c = SampleCommand::make (CommandType::GlobalChainOrder);
    c.bytes[1] = flag (filterFirst);
    queue (c);
}

namespace
{
SampleCommand padFilter (int pad, std::uint8_t mask) noexcept
{
    auto c = SampleCommand::forPad (CommandType::PadFilter, pad);
    c.mask = mask;
    return c;
}

SampleCommand padDistortion (int pad, std::uint8_t mask) noexcept
{
    auto c = SampleCommand::forPad (CommandType::PadDistortion, pad);
    c.mask = mask;
    return c;
}
} // namespace

void SampleBank::setPadFilterType (int pad, FilterType type)
{
    if (! validPad (pad))
        return;
    auto c = padFilter (pad, kMaskFilterType);
    c.bytes[1] = static_cast<std::uint8_t> (type);
    queue (c);
}

void SampleBank::setPadFilterStyle (int pad, FilterStyle style)
{
    if (! validPad (pad))
        return;
    auto c = padFilter (pad, kMaskFilterStyle);
    c.bytes[2] = static_cast<std::uint8_t> (style);
    queue (c);
}

void SampleBank::setPadFilterCutoff (int pad, float hz)
{
    if (! validPad (pad) || ! finite (hz))
        return;
    auto c = padFilter (pad, kMaskFilterCutoff);
    c.setF (0, hz);
    queue (c);
}

void SampleBank::setPadFilterResonance (int pad, float q)
{
    if (! validPad (pad) || ! finite (q))
        return;
    auto c = padFilter (pad, kMaskFilterResonance);
    c.setF (1, q);
    queue (c);
}

void SampleBank::setPadFilterMix (int pad, float mix)
{
    if (! validPad (pad) || ! finite (mix))
        return;
    auto c = padFilter (pad, kMaskFilterMix);
    c.setF (2, mix);
    queue (c);
}

void SampleBank::setPadFilterEnabled (int pad, bool on)
{
    if (validPad (pad))
        queue (padFlag (CommandType::PadFilterEnabled, pad, on));
}

void SampleBank::setPadDistortionStyle (int pad, DistortionStyle style)
{
    if (! validPad (pad))
        return;
    auto c = padDistortion (pad, kMaskDistortionStyle);
    c.bytes[1] = static_cast<std::uint8_t> (style);
    queue (c);
}

void SampleBank::setPadDistortionDrive (int pad, float drive)
{
    if (! validPad (pad) || ! finite (drive))
        return;
    auto c = padDistortion (pad, kMaskDistortionDrive);
    c.setF (0, drive);
    queue (c);
}

void SampleBank::setPadDistortionMix (int pad, float mix)
{
    if (! validPad (pad) || ! finite (mix))
        return;
    auto c = padDistortion (pad, kMaskDistortionMix);
    c.setF (1, mix);
    queue (c);
}

void SampleBank::setPadDistortionLevel (int pad, float level)
{
    if (! validPad (pad) || ! finite (level))
        return;
    auto c = padDistortion (pad, kMaskDistortionLevel);
    c.setF (2, level);
    queue (c);
}

void SampleBank::setPadDistortionEnabled (int pad, bool on)
{
    if (validPad (pad))
        queue (padDistortion (pad, static_cast<std::uint8_t> (kMaskDistortionEnabled | (on ? kMaskDistortionOn : 0))));
}

void SampleBank::setPadChainOrderFilterFirst (int pad, bool filterFirst)
{
    if (validPad (pad))
        queue (padFlag (CommandType::PadChainOrder, pad, filterFirst));
}

void SampleBank::setPadSend (int pad, int bus, float level)
{
    if (! validPad (pad) || ! validBus (bus) || ! finite (level))
        return;
    auto c = SampleCommand::forPad (CommandType::PadSend, pad);
    c.bytes[1] = static_cast<std::uint8_t> (bus);
    c.setF (0, level);
    queue (c);
}

void SampleBank::setPadSendPre (int pad, int bus, bool pre)
{
    if (! validPad (pad) || ! validBus (bus))
        return;
    auto c = SampleCommand::forPad (CommandType::PadSendPre, pad);
    c.bytes[1] = static_cast<std::uint8_t> (bus);
    c.bytes[2] = flag (pre);
    queue (c);
}

void SampleBank::setBusReverb (const BusReverbSettings& s)
{
    auto c = SampleCommand::make (CommandType::BusReverb);
    c.bytes[0] = flag (s.enabled);
    c.setF (0, s.size);
    c.setF (1, s.decaySec);
    c.setF (2, s.preDelayMs);
    c.setF (3, s.dampingHz);
    c.setF (4, s.lowCutHz);
    queue (c);
}

void SampleBank::setBusDelay (const BusDelaySettings& s)
{
    const float values[] = { s.timeSec, s.feedback, s.toneHz, s.analogTimeSec, s.analogFeedback, s.warmth, s.wobble };
    for (float v : values)
        if (! finite (v))
            return; // the delays' setters do not guard against NaN
    auto c = SampleCommand::make (CommandType::BusDelay);
    c.bytes[0] = flag (s.enabled);
    c.bytes[1] = s.type;
    c.bytes[2] = flag (s.pingPong);
    c.bytes[3] = flag (s.freeze);
    for (int i = 0; i < 7; ++i)
        c.setF (i, values[i]);
    queue (c);
}

void SampleBank::setStutter (const stutter::Settings& settings)
{
    const auto s = stutter::clamped (settings);
    auto c = SampleCommand::make (CommandType::StutterSettings);
    c.setF (0, s.gate);
    c.setF (1, s.decay);
    c.setF (2, s.pitch);
    c.setF (3, s.ramp);
    c.setF (4, s.filter);
    c.setF (5, s.mix);
    c.bytes[1] = s.reverse;
    queue (c);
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
    if (std::isnan (seconds) || seconds <= 0.0f)
        return -1.0f;
    if (std::isinf (seconds))
        return 0.0f;
    return std::min (seconds, maxSeconds);
}
} // namespace

void SampleBank::startStutter (float sliceSeconds, float delaySeconds, float runSeconds, float quarterSeconds)
{
    auto c = SampleCommand::make (CommandType::StutterStart);
    const float run = boundedRun (runSeconds, kMaxStutterSeconds);
    c.setI32 (0, secondsToSamples (boundedLength (sliceSeconds, kMaxStutterSeconds), kMaxStutterSeconds));
    c.setI32 (1, secondsToSamples (delaySeconds, kMaxTriggerDelaySeconds));
    c.setI32 (2, run < 0.0f ? -1 : secondsToSamples (run, kMaxStutterSeconds));
    c.setI32 (3, secondsToSamples (boundedLength (quarterSeconds, kMaxStutterSeconds), kMaxStutterSeconds));
    queue (c);
}

void SampleBank::stopStutter (float delaySeconds)
{
    auto c = SampleCommand::make (CommandType::StutterStop);
    c.setI32 (0, secondsToSamples (delaySeconds, kMaxTriggerDelaySeconds));
    queue (c);
}

void SampleBank::releaseAll() { queue (SampleCommand::make (CommandType::ReleaseAll)); }

void SampleBank::panic() { queue (SampleCommand::make (CommandType::Panic)); }

namespace
{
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

    auto main = SampleCommand::make (CommandType::CompMain);
    main.bytes[1] = static_cast<std::uint8_t> ((s.enabled ? 1 : 0) | (s.bassMono ? 2 : 0) | (s.multibandEnabled ? 4 : 0)
                                               | (s.saturationEnabled ? 8 : 0) | (s.autoGain ? 16 : 0));
    main.bytes[2] = static_cast<std::uint8_t> (s.saturationMode);
    const float mainValues[] = { s.monoFrequency, s.lowSplit,  s.highSplit,  s.saturationDrive, s.saturationTone,
                                 s.saturationMix, s.outputGain, s.width, s.ceiling };
    for (int i = 0; i < SampleCommand::kWords; ++i)
        main.setF (i, mainValues[i]);
    queue (main);

    for (int band = 0; band < 3; ++band)
    {
        auto c = SampleCommand::make (CommandType::CompBand);
        c.bytes[1] = static_cast<std::uint8_t> (band);
        c.bytes[2] = flag (s.bandSolo[band]);
        c.setF (0, s.bandThreshold[band]);
        c.setF (1, s.bandRatio[band]);
        c.setF (2, s.bandGain[band]);
        queue (c);
    }

    auto glue = SampleCommand::make (CommandType::CompGlue);
    glue.bytes[1] = flag (s.glueEnabled);
    const float glueValues[] = { s.glueThreshold, s.glueRatio, s.glueAttack, s.glueRelease, s.glueMakeup, s.glueMix };
    for (int i = 0; i < 6; ++i)
        glue.setF (i, glueValues[i]);
    queue (glue);
}

bool SampleBank::isBufferFree (std::uint32_t generation, const float* buffer) const noexcept
{
    const std::uint32_t published = publishedGeneration.load (std::memory_order_acquire);
    if (static_cast<std::int32_t> (published - generation) < 0)
        return false; // the swap away from this buffer has not been applied yet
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
    return validPad (pad) && (publishedPadFlags.load (std::memory_order_relaxed) >> pad & 1u) != 0;
}

bool SampleBank::publishedPadSolo (int pad) const noexcept
{
    return validPad (pad) && (publishedPadFlags.load (std::memory_order_relaxed) >> (pad + kNumPads) & 1u) != 0;
}

// ---------------------------------------------------------------- consumer

void SampleBank::drainCommands() noexcept
{
    std::fill (std::begin (blockTriggered), std::end (blockTriggered), false);
    // One look at the producer's index per drain: a message thread that keeps
    // queueing cannot hold the audio thread here; what it adds meanwhile waits
    // for the next drain.
    std::uint32_t r = readIndex.load (std::memory_order_relaxed);
    const std::uint32_t w = writeIndex.load (std::memory_order_acquire);
    while (r != w)
    {
        applyCommand (ring[r]);
        ++appliedCount;
        r = (r + 1) % kRingSlots;
        readIndex.store (r, std::memory_order_release); // frees the slot at once
    }
}

void SampleBank::applyCommand (const SampleCommand& c) noexcept
{
    const int p = c.pad();
    const bool padOk = validPad (p);
    PadSlot* pad = padOk ? &pads[p] : nullptr;

    switch (static_cast<CommandType> (c.type))
    {
        case CommandType::PadSample:
            if (! padOk)
                return;
            pad->data = c.sample;
            pad->frames = std::max (c.i32 (0), 0);
            pad->sampleRate = c.f (1) > 0.0f ? c.f (1) : kDefaultRate;
            loaded[p].store (pad->data != nullptr && pad->frames > 0, std::memory_order_relaxed);
            return;
        case CommandType::PadPitch:
            if (padOk)
                pad->pitch = std::clamp (c.f (0), -kMaxPadPitch, kMaxPadPitch);
            return;
        case CommandType::PadGain:
            if (padOk)
                pad->gain = std::clamp (c.f (0), 0.0f, kMaxPadGain);
            return;
        case CommandType::PadMuteGroup:
            if (padOk)
                pad->muteGroup = c.bytes[1];
            return;
        case CommandType::PadPolyphony:
            if (padOk)
                pad->polyphony = static_cast<std::uint8_t> (std::clamp (c.i32 (0), 1, kMaxPolyphony));
            return;
        case CommandType::PadPan:
            if (padOk)
                pad->pan = std::clamp (c.f (0), 0.0f, 1.0f);
            return;
        case CommandType::PadMute:
            if (! padOk)
                return;
            pad->mute = c.bytes[1] != 0;
            if (pad->mute)
                stopVoicesOnPad (p);
            return;
        case CommandType::PadSolo:
            if (padOk)
                pad->solo = c.bytes[1] != 0;
            return;
        case CommandType::PadEnvelope:
            if (! padOk)
                return;
            pad->startMs = std::max (c.f (0), 0.0f);
            pad->endMs = c.f (1);
            pad->fadeInMs = std::max (c.f (2), 0.0f);
            pad->fadeOutMs = std::max (c.f (3), 0.0f);
            return;
        case CommandType::PadPlayback:
            if (! padOk)
                return;
            pad->reverse = c.bytes[1] != 0;
            pad->loop = static_cast<SampleLoop> (c.bytes[2]);
            return;
        case CommandType::Trigger:
        {
            if (! padOk)
                return;
            const int delay = c.i32 (1);
            triggerPadInternal (p, c.f (0), delay, delay < 1, c.f (2));
            return;
        }
        case CommandType::ChokePad:
            if (padOk)
                stopVoicesOnPad (p);
            return;
        case CommandType::StopAll:
            for (auto& s : slots)
                s.voice.fadeOut();
            return;
        case CommandType::GlobalFilter:
            applyGlobalFilterCommand (c);
            return;
        case CommandType::GlobalFilterEnabled:
            filterEnabled = c.bytes[1] != 0;
            return;
        case CommandType::GlobalDistortion:
            applyGlobalDistortionCommand (c);
            return;
        case CommandType::GlobalChainOrder:
            chainOrderFilterFirst = c.bytes[1] != 0;
            return;
        case CommandType::PadFilter:
            if (! padOk)
                return;
            if (c.mask & kMaskFilterType)
                pad->filterType = static_cast<FilterType> (c.bytes[1]);
            if (c.mask & kMaskFilterStyle)
                pad->filterStyle = static_cast<FilterStyle> (c.bytes[2]);
            if (c.mask & kMaskFilterCutoff)
                pad->filterCutoff = c.f (0);
            if (c.mask & kMaskFilterResonance)
                pad->filterResonance = c.f (1);
            if (c.mask & kMaskFilterMix)
                pad->filterMix = c.f (2);
            pushPadFxToVoices (p);
            return;
        case CommandType::PadFilterEnabled:
            if (padOk)
                pad->filterEnabled = c.bytes[1] != 0;
            return;
        case CommandType::PadDistortion:
            if (! padOk)
                return;
            if (c.mask & kMaskDistortionStyle)
                pad->distortionStyle = static_cast<DistortionStyle> (c.bytes[1]);
            if (c.mask & kMaskDistortionDrive)
                pad->distortionDrive = c.f (0);
            if (c.mask & kMaskDistortionMix)
                pad->distortionMix = c.f (1);
            if (c.mask & kMaskDistortionLevel)
                pad->distortionLevel = c.f (2);
            if (c.mask & kMaskDistortionEnabled)
                pad->distortionEnabled = (c.mask & kMaskDistortionOn) != 0;
            pushPadFxToVoices (p);
            return;
        case CommandType::PadChainOrder:
            if (padOk)
                pad->chainOrderFilterFirst = c.bytes[1] != 0;
            return;
        case CommandType::PadSend:
            if (padOk && validBus (c.bytes[1]))
                pad->send[c.bytes[1]] = std::clamp (c.f (0), 0.0f, 1.0f);
            return;
        case CommandType::PadSendPre:
            if (padOk && validBus (c.bytes[1]))
                pad->sendPre[c.bytes[1]] = c.bytes[2] != 0;
            return;
        case CommandType::BusReverb:
        {
            if (reverb == nullptr)
                return;
            const bool on = c.bytes[0] != 0;
            reverb->setSize (c.f (0));
            reverb->setDecay (c.f (1));
            reverb->setPreDelayMs (c.f (2));
            reverb->setDamping (c.f (3));
            reverb->setLowCut (c.f (4));
            reverb->setMix (1.0f);
            reverb->setEnabled (on);
            if (reverbWasEnabled && ! on)
                reverbFadeRemaining = static_cast<std::int32_t> (std::ceil (kReverbFadeSeconds * sampleRate.load (std::memory_order_relaxed))) + 1;
            reverbWasEnabled = on;
            return;
        }
        case CommandType::BusDelay:
            applyBusDelayCommand (c);
            return;
        case CommandType::StutterSettings:
        {
            stutter::Settings s;
            s.gate = c.f (0);
            s.decay = c.f (1);
            s.pitch = c.f (2);
            s.ramp = c.f (3);
            s.filter = c.f (4);
            s.mix = c.f (5);
            s.reverse = c.bytes[1];
            stutter.setSettings (s);
            return;
        }
        case CommandType::StutterStart:
            if (storage != nullptr)
                stutter.start (c.i32 (0), c.i32 (1), c.i32 (2), c.i32 (3));
            return;
        case CommandType::StutterStop:
            if (storage != nullptr)
                stutter.stop (c.i32 (0));
            return;
        case CommandType::ReleaseAll:
            for (auto& s : slots)
                s.voice.released = true;
            return;
        case CommandType::Panic:
            for (auto& s : slots)
                s.voice.fadeOut();
            panicLength = std::max (1, static_cast<std::int32_t> (sampleRate.load (std::memory_order_relaxed) * kPanicSeconds));
            panicRemaining = panicLength;
            return;
        case CommandType::CompMain:
            applyCompMainCommand (c);
            return;
        case CommandType::CompBand:
        {
            if (comp == nullptr)
                return;
            const int band = std::min<int> (c.bytes[1], 2);
            comp->setBandThreshold (band, c.f (0));
            comp->setBandRatio (band, c.f (1));
            comp->setBandGain (band, c.f (2));
            comp->setBandSolo (band, c.bytes[2] != 0);
            return;
        }
        case CommandType::CompGlue:
            if (comp == nullptr)
                return;
            comp->setGlueEnabled (c.bytes[1] != 0);
            comp->setGlueThreshold (c.f (0));
            comp->setGlueRatio (c.f (1));
            comp->setGlueAttack (c.f (2));
            comp->setGlueRelease (c.f (3));
            comp->setGlueMakeup (c.f (4));
            comp->setGlueMix (c.f (5));
            return;
    }
}

void SampleBank::applyGlobalFilterCommand (const SampleCommand& c) noexcept
{
    if (c.mask & kMaskFilterType)
    {
        filterType = static_cast<FilterType> (c.bytes[1]);
        filter.type = filterType;
        filter.setCutoff (std::exp2 (glides[kGlideCutoff].value)); // the range depends on the type
    }
    if (c.mask & kMaskFilterStyle)
    {
        filterStyle = static_cast<FilterStyle> (c.bytes[2]);
        filter.style = filterStyle;
    }
    if (c.mask & kMaskFilterCutoff)
    {
        filterCutoff = c.f (0);
        glides[kGlideCutoff].target = std::log2 (std::max (filterCutoff, 1.0f));
    }
    if (c.mask & kMaskFilterResonance)
    {
        filterResonance = c.f (1);
        glides[kGlideResonance].target = filterResonance;
    }
    if (c.mask & kMaskFilterMix)
    {
        filterMix = c.f (2);
        glides[kGlideFilterMix].target = filterMix;
    }
    landFxGlidesIfSilent();
}

void SampleBank::applyGlobalDistortionCommand (const SampleCommand& c) noexcept
{
    if (c.mask & kMaskDistortionStyle)
    {
        distortionStyle = static_cast<DistortionStyle> (c.bytes[1]);
        distortion.style = distortionStyle;
    }
    if (c.mask & kMaskDistortionDrive)
    {
        distortionDrive = c.f (0);
        glides[kGlideDrive].target = distortionDrive;
    }
    if (c.mask & kMaskDistortionMix)
    {
        distortionMix = c.f (1);
        glides[kGlideDistMix].target = distortionMix;
    }
    if (c.mask & kMaskDistortionLevel)
    {
        distortionLevel = c.f (2);
        glides[kGlideLevel].target = distortionLevel;
    }
    landFxGlidesIfSilent();
    if (c.mask & kMaskDistortionEnabled)
        distortionEnabled = (c.mask & kMaskDistortionOn) != 0;
}

void SampleBank::applyBusDelayCommand (const SampleCommand& c) noexcept
{
    const bool on = c.bytes[0] != 0;
    const std::uint8_t type = c.bytes[1];
    if (digitalDelay != nullptr)
    {
        digitalDelay->setTime (c.f (0));
        digitalDelay->setFeedback (c.f (1));
        digitalDelay->setTone (c.f (2));
        digitalDelay->setPingPong (c.bytes[2] != 0);
        digitalDelay->setMix (1.0f);
        digitalDelay->setEnabled (on && type == 0);
    }
    if (analogDelay != nullptr)
    {
        analogDelay->setTime (c.f (3));
        analogDelay->setFeedback (c.f (4));
        analogDelay->setWarmth (c.f (5));
        analogDelay->setWobble (c.f (6));
        analogDelay->setFreeze (c.bytes[3] != 0);
        analogDelay->setMix (1.0f);
        analogDelay->setEnabled (on && type == 1);
    }
}

void SampleBank::applyCompMainCommand (const SampleCommand& c) noexcept
{
    if (comp == nullptr)
        return;
    const std::uint8_t flags = c.bytes[1];
    const bool wasOn = compEnabled;
    compEnabled = (flags & 1) != 0;
    comp->setBassMono ((flags & 2) != 0);
    comp->setMonoFrequency (c.f (0));
    comp->setMultibandEnabled ((flags & 4) != 0);
    comp->setSplits (c.f (1), c.f (2));
    comp->setSaturationEnabled ((flags & 8) != 0);
    comp->setSaturationMode (static_cast<SaturationMode> (std::min<int> (c.bytes[2], 2)));
    comp->setDrive (c.f (3));
    comp->setTone (c.f (4));
    comp->setSaturationMix (c.f (5));
    comp->setAutoGain ((flags & 16) != 0);
    comp->setOutputGain (c.f (6));
    comp->setWidth (c.f (7));
    comp->setCeiling (c.f (8));
    if (! wasOn && compEnabled)
        comp->reset(); // a compressor switched in starts from clean state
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
    if (pad.data == nullptr || pad.frames < 1 || pad.mute || (anyPadSoloed() && ! pad.solo))
        return;
    if (immediate)
    {
        if (blockTriggered[p])
            return;
        blockTriggered[p] = true;
    }

    if (pad.muteGroup != 0)
        stopVoicesInGroup (pad.muteGroup, delay);

    int playing = 0;
    for (const auto& s : slots)
        if (s.pad == p && s.voice.isPlaying())
            ++playing;

    int slot = -1;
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
    const int startFrame = static_cast<int> (std::clamp (pad.startMs * framesPerMs, 0.0, frames));
    const int endFrame = pad.endMs > 0.0f ? static_cast<int> (std::clamp (pad.endMs * framesPerMs, 0.0, frames)) : pad.frames;
    const auto fadeIn = static_cast<float> (std::min (pad.fadeInMs * framesPerMs, kMaxFadeFrames));
    const auto fadeOut = static_cast<float> (std::min (pad.fadeOutMs * framesPerMs, kMaxFadeFrames));

    VoiceSlot& s = slots[slot];
    s.pad = static_cast<std::uint8_t> (p);
    s.age = ++ageCounter;
    s.voice.setSampleRate (sampleRate.load (std::memory_order_relaxed));
    s.voice.setSample (pad.data, pad.frames, pad.sampleRate);
    s.gainAtTrigger = pad.gain;
    s.voice.trigger (velocity * pad.gain, pitch + pad.pitch, startFrame, endFrame, fadeIn, fadeOut, pad.reverse, pad.loop);
    s.voice.delay = std::max (delay, 0);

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
    s.fxWet = (pad.filterEnabled || pad.distortionEnabled) ? 1.0f : 0.0f;
}

void SampleBank::triggerPadAudioThread (int pad, float velocity, int offset, float pitch) noexcept
{
    if (! validPad (pad) || std::isnan (velocity))
        return;
    offset = std::max (offset, 0);
    if (offset == lastTriggerOffset[pad])
        return; // one pad sounds once per sample offset per block
    lastTriggerOffset[pad] = offset;
    const float safePitch = std::isfinite (pitch) ? pitch : 0.0f;
    triggerPadInternal (pad, velocity, offset, false, safePitch);
}

void SampleBank::pushPadFxToVoices (int p) noexcept
{
    const PadSlot& pad = pads[p];
    for (auto& s : slots)
    {
        if (s.pad != p || ! s.voice.isPlaying())
            continue;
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
    processBlock (channels, numChannels, std::max (numSamples, 0));
    std::fill (std::begin (lastTriggerOffset), std::end (lastTriggerOffset), -1);
    publishBuffersInUse();
}

void SampleBank::processBlock (float** channels, int numChannels, int numSamples) noexcept
{
    drainCommands();
    if (muted.load (std::memory_order_relaxed) || numSamples == 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            if (channels[ch] != nullptr)
                std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
        return;
    }

    const float vol = volume.load (std::memory_order_relaxed);
    bool voiceFx = false;
    for (const auto& p : pads)
        voiceFx = voiceFx || p.filterEnabled || p.distortionEnabled;
    if (! voiceFx)
        for (const auto& s : slots)
            voiceFx = voiceFx || s.fxWet > 0.0f;

    // The mix is built in channel 0 and copied to the others at the end.
    float* out = channels[0];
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

    applyGlobalFx (out, numSamples);
    applyPanicFade (out, numSamples);
    if (compEnabled && comp != nullptr)
        comp->process (out, nullptr, numSamples);

    if (plainEffectPaths)
        for (int i = 0; i < numSamples; ++i)
            out[i] = clampUnitSafe (out[i]) * vol;
    else
        clampAndScale (out, numSamples, vol);

    for (int ch = 1; ch < numChannels; ++ch)
        if (channels[ch] != nullptr)
            std::memcpy (channels[ch], out, sizeof (float) * static_cast<size_t> (numSamples));
}

int SampleBank::collectPlayingVoices (VoiceSlot** playing) noexcept
{
    int count = 0;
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
        std::fill (voiceBlock[v], voiceBlock[v] + m, 0.0f);
        playing[v]->voice.render (voiceBlock[v], m);
    }
    if (voiceFx)
        applyVoiceFxAll (playing, count, m, leftToMix);
    else if (leftToMix != nullptr)
        for (int v = 0; v < count; ++v)
            leftToMix[v].pending = false;
}

void SampleBank::renderVoicesDry (float* out, int n, bool voiceFx) noexcept
{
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
        if (mix.onA)
            for (int k = 0; k < kVectors; ++k)
                a[k] += (mix.factorA * x[k]) * (mix.startA + mix.stepA * at[k]);
        if (mix.onB)
            for (int k = 0; k < kVectors; ++k)
                b[k] += (mix.factorB * x[k]) * (mix.startB + mix.stepB * at[k]);
    }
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
        const int c = std::min (kChunk, n - b);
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
                rampStart[bus * kNumPads + p] = prevSendLevel[bus][p];
                rampEnd[bus * kNumPads + p] = pads[p].send[bus];
                prevSendLevel[bus][p] = pads[p].send[bus];
            }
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
                mix.onA = mix.onB = false;
                if (s.pad >= kNumPads)
                    continue;
                const PadSlot& pad = pads[s.pad];
                mix.startA = rampStart[s.pad];
                mix.stepA = rampStep[s.pad];
                mix.startB = rampStart[kNumPads + s.pad];
                mix.stepB = rampStep[kNumPads + s.pad];
                mix.onA = mix.startA > 0.0f || mix.stepA != 0.0f;
                mix.onB = mix.startB > 0.0f || mix.stepB != 0.0f;
                mix.factorA = mix.factorB = 1.0f;
                if (pad.sendPre[0] || pad.sendPre[1])
                {
                    const float preFactor = 1.0f / std::max (s.gainAtTrigger, kMinGainAtTrigger);
                    mix.factorA = pad.sendPre[0] ? preFactor : 1.0f;
                    mix.factorB = pad.sendPre[1] ? preFactor : 1.0f;
                }
            }
            (plainEffectPaths ? mixVoicesOneByOne : mixVoices) (mixes, count, out + b + from, sendA + from,
                                                                 sendB + from, from, m);
        }

        if (stutterActive())
        {
            float* three[] = { out + b, sendA, sendB };
            stutter.process (three, 3, c);
        }

        std::fill (auxReturn, auxReturn + c, 0.0f);
        auto runDelay = [this, c] (auto* delay) {
            if (delay == nullptr)
                return;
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
        runDelay (digitalDelay);
        runDelay (analogDelay);
        for (int i = 0; i < c; ++i)
            out[b + i] += auxReturn[i];

        if (reverb != nullptr)
        {
            const bool on = reverb->isEnabled();
            if (! on)
                std::fill (sendB, sendB + c, 0.0f);
            if (on || reverbFadeRemaining > 0)
            {
                reverb->process (sendB, nullptr, c);
                for (int i = 0; i < c; ++i)
                    out[b + i] += sendB[i];
            }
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
        blendFxWithDry (s.fxWet, target, f && pad.filterMix < 1.0f, pad.filterMix, dry, wet, c);
    }
}

void SampleBank::applyVoiceFxAll (VoiceSlot* const* playing, int count, int m, DryBlend* leftToMix) noexcept
{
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
        std::copy (voiceBlock[v], voiceBlock[v] + m, voiceDry[v]);
        if (! pad.chainOrderFilterFirst && pad.distortionEnabled)
            s.distortion.processBlock (voiceBlock[v], m);
        if (pad.filterEnabled)
        {
            filters[numFilters] = &s.filter;
            filterBuffers[numFilters++] = voiceBlock[v];
        }
    }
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
    if (storage == nullptr)
        return false;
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
    filter.setCutoff (std::exp2 (glides[kGlideCutoff].value));
    filter.setResonance (glides[kGlideResonance].value);
    distortion.setDrive (glides[kGlideDrive].value);
    distortion.setMix (glides[kGlideDistMix].value);
    distortion.setLevel (glides[kGlideLevel].value);
}

void SampleBank::landFxGlidesIfSilent() noexcept
{
    if (globalWet > 0.0f)
        return;
    for (auto& g : glides)
        g.land();
    stepFxGlides();
}

void SampleBank::resetFxGlides() noexcept
{
    glides[kGlideCutoff].target = std::log2 (std::max (filterCutoff, 1.0f));
    glides[kGlideResonance].target = filterResonance;
    glides[kGlideFilterMix].target = filterMix;
    glides[kGlideDrive].target = distortionDrive;
    glides[kGlideDistMix].target = distortionMix;
    glides[kGlideLevel].target = distortionLevel;
    for (auto& g : glides)
        g.land();
}

void SampleBank::applyGlobalFx (float* out, int n) noexcept
{
    const bool on = filterEnabled || distortionEnabled;
    if (! on && globalWet <= 0.0f)
        return;
    const float target = on ? 1.0f : 0.0f;
    const bool gliding = fxGliding();
    if (! gliding && ! plainEffectPaths)
    {
        // Nothing glides: each effect runs over the whole block in turn (their
        // states are independent) through its block path, which is exactly
        // its per-sample process, then the dry signal is mixed back.
        const float mix = glides[kGlideFilterMix].value;
        const bool blend = filterEnabled && mix < 1.0f;
        float dry[kChunk];
        for (int b = 0; b < n; b += kChunk)
        {
            const int c = std::min (kChunk, n - b);
            float* const wet = out + b;
            std::copy (wet, wet + c, dry);
            if (chainOrderFilterFirst)
            {
                if (filterEnabled)
                    filter.processBlock (wet, c);
                if (distortionEnabled)
                    distortion.processBlock (wet, c);
            }
            else
            {
                if (distortionEnabled)
                    distortion.processBlock (wet, c);
                if (filterEnabled)
                    filter.processBlock (wet, c);
            }
            blendFxWithDry (globalWet, target, blend, mix, dry, wet, c);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        if (gliding)
            stepFxGlides();
        const float x = out[i];
        float y = x;
        if (chainOrderFilterFirst)
        {
            if (filterEnabled)
                y = filter.process (y);
            if (distortionEnabled)
                y = distortion.process (y);
        }
        else
        {
            if (distortionEnabled)
                y = distortion.process (y);
            if (filterEnabled)
                y = filter.process (y);
        }
        const float mix = glides[kGlideFilterMix].value;
        if (filterEnabled && mix < 1.0f)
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
        --panicRemaining;
        out[i] *= static_cast<float> (panicRemaining) / static_cast<float> (panicLength);
    }
    if (panicRemaining == 0)
    {
        clearTails();
        std::fill (out + i, out + n, 0.0f);
    }
}

void SampleBank::clearTails() noexcept
{
    reverbFadeRemaining = 0; // the reverb reset below ends its fade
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
        const float head = newest[p] >= 0 ? static_cast<float> (slots[newest[p]].voice.position) : -1.0f;
        padPlayhead[p].store (head, std::memory_order_relaxed);
        publishedPadVoices[p].store (perPad[p], std::memory_order_relaxed);
    }
    publishedPadFlags.store (flags, std::memory_order_relaxed);
    publishedVoiceCount.store (total, std::memory_order_relaxed);
    publishedGeneration.store (appliedCount, std::memory_order_release);
}
} // namespace zib::dsp
