/*
 * Maps one flat range of host parameter indices onto model fields, in both directions, and carries
 * host changes between threads. The layout gives each index its id, range and default, and
 * applyParameter and parameterValueFromModel convert between host values and fields.
 * ParameterQueue holds the latest value per index and two bit masks: a push marks its index dirty,
 * a drain moves the mark to in flight while writing the value to a model, and markPublished
 * removes it once that model is out. Until then applyQueued lays the marked values over the audio
 * side's own model.
 */
#include "core/ParameterMirror.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zib::velka
{
namespace
{
// Ring parameters, in host order within a ring.
enum RingParam
{
    // The order is shared with kRingPrefixes, kRingSuffixes and kRingRanges, which are indexed by
    // these values; a new entry needs a place in all of them.
    kSteps,
    kOnsets,
    kRotate,
    kMultiply,
    kNote,
    kChannel,
    kVelocity,
    kGate
};

enum SwitchParam
{
    // These values serve directly as host indices and as positions in kSwitchIds.
    kSwing,
    kAccent,
    kMonoRings,
    kPriority
};

enum CentreParam
{
    // Offsets from kFirstCentreParam, in the order of kCentreIds, kCentreNames and kCentreRanges.
    kCentreRate,
    kCentreNote,
    kCentreChannel,
    kCentreVelocity,
    kCentreGate
};

// The ring number follows the prefix, so ring 0 has the ids n0, k0, rot0 and so on.
constexpr const char* kRingPrefixes[kParamsPerRing] { "n", "k", "rot", "mult", "note", "chan", "level", "gate" };
constexpr const char* kRingSuffixes[kParamsPerRing] { " steps", " onsets", " rotate", " multiply",
                                                      " note", " channel", " velocity", " gate %" };
constexpr const char* kSwitchIds[4] { "swing", "accent", "monoRings", "priority" };
constexpr const char* kCentreIds[5] { "cRate", "cNote", "cChan", "cLevel", "cGate" };
constexpr const char* kCentreNames[5] { "Centre rate", "Centre note", "Centre channel", "Centre velocity", "Centre gate %" };

constexpr double kSwingPercentScale = 400.0; // 100 % swing delays off-beats by a sixteenth's half
constexpr double kStraightSwing = 0.5;
constexpr double kMaxSwing = 0.75;
constexpr float kSwitchThreshold = 0.5f;
constexpr int kMaxNote = 127;
constexpr int kMinChannel = 1;
constexpr int kMaxChannel = 16;
constexpr int kMinGain = 1;
constexpr int kMaxGain = 127;
constexpr int kMinGate = 1;
constexpr int kMaxGate = 100;
constexpr int kMaxCentreRate = kNumCentreRates - 1;

// Nearest integer, halves away from zero; non-finite values read as 0 and
// huge ones saturate, so a hostile value cannot overflow the conversion.
int roundValue (double v) noexcept
{
    if (! std::isfinite (v))
        return 0;
    v = std::clamp (v, -1.0e9, 1.0e9);
    return static_cast<int> (std::lround (v));
}

// Number of multiplier choices of a ring of n steps, without building them.
int multiplierChoices (int n) noexcept { return std::max (n - 1, 1); }

// Brings the fields that depend on n back into range after n changed. Going from 16 steps to 8
// turns k 12 into 7, rotate 10 into 7 and mult 14 into 6; growing the ring again does not bring
// the old values back.
void clampRingToSteps (RingVoice& ring) noexcept
{
    ring.k = ring.k < 1 ? 1 : std::min (ring.k, ring.n - 1);
    ring.rotate = ring.rotate < 0 ? 0 : std::min (ring.rotate, ring.n - 1);
    ring.mult = std::clamp (ring.mult, 0, multiplierChoices (ring.n) - 1);
}

void applyRing (RingVoice& ring, int param, float value) noexcept
{
    const int r = roundValue (value);
    switch (param)
    {
        case kSteps:
            ring.n = std::clamp (r, kMinSteps, kMaxSteps);
            clampRingToSteps (ring);
            break;
        // The limit is the ring's present step count, not the parameter's maximum: 12 onsets on an
        // 8-step ring become 7. A larger step count must therefore be applied before the onsets
        // that need it.
        case kOnsets: ring.k = r < 1 ? 1 : std::min (r, ring.n - 1); break;
        case kRotate: ring.rotate = r < 0 ? 0 : std::min (r, ring.n - 1); break;
        case kMultiply:
        {
            // Uses the raw value, since this parameter is a 0..1 position over the choices and
            // rounding it would leave only the two ends. With n = 8 there are seven choices, so
            // 0.5 gives index 3, the multiplier 4. The finite test comes first because clamp does
            // not remove a NaN.
            const double v = std::isfinite (value) ? std::clamp (static_cast<double> (value), 0.0, 1.0) : 0.0;
            ring.mult = roundValue (v * (multiplierChoices (ring.n) - 1));
            break;
        }
        case kNote: ring.note = std::clamp (r, 0, kMaxNote); break;
        case kChannel: ring.channel = std::clamp (r, kMinChannel, kMaxChannel); break;
        case kVelocity: ring.gain = std::clamp (r, kMinGain, kMaxGain); break;
        case kGate: ring.gate = std::clamp (r, kMinGate, kMaxGate); break;
        default: break;
    }
}

void setText (char* dst, std::size_t size, const char* a, const char* b = "")
{
    // A text longer than the field is cut to fit and still ends in a zero byte.
    std::snprintf (dst, size, "%s%s", a, b);
}
} // namespace

// Builds the table anew from the given model. Defaults come from that model's present values,
// except for swing and the ring multipliers, whose default is a fixed 0.
ParameterLayout parameterLayout (const Model& model) noexcept
{
    ParameterLayout layout {};

    const auto makeSwitch = [&] (int index, const char* name, bool on) {
        auto& p = layout[static_cast<std::size_t> (index)];
        setText (p.id, sizeof (p.id), kSwitchIds[index]);
        setText (p.name, sizeof (p.name), name);
        p.kind = ParameterKind::Bool;
        p.minimum = 0.0f;
        p.maximum = 1.0f;
        p.step = 1.0f;
        p.defaultValue = on ? 1.0f : 0.0f;
    };

    auto& swing = layout[kSwing];
    setText (swing.id, sizeof (swing.id), kSwitchIds[kSwing]);
    setText (swing.name, sizeof (swing.name), "Swing");
    swing.kind = ParameterKind::Float;
    swing.minimum = 0.0f;
    swing.maximum = 100.0f;
    swing.step = 1.0f;
    swing.defaultValue = 0.0f;
    swing.label = "%";
    makeSwitch (kAccent, "Velocity Enabled", model.accentOn);
    makeSwitch (kMonoRings, "Mono rings", model.monoRings);
    // The switch is inverted against the field: on means the outermost hit wins, which the model
    // stores as 0.
    makeSwitch (kPriority, "Ring priority (outer)", model.ringPriority == 0);

    struct Range
    {
        float minimum, maximum, step;
    };
    // These are fixed limits for the host, wide enough for a 32-step ring; applyRing narrows
    // onsets and rotation to the ring's real n. The outer limits must agree with the clamps there.
    constexpr Range kRingRanges[kParamsPerRing] { { 2, 32, 1 }, { 1, 31, 1 }, { 0, 31, 1 }, { 0, 1, 0.001f },
                                                  { 0, 127, 1 }, { 1, 16, 1 }, { 1, 127, 1 }, { 1, 100, 1 } };
    for (int ring = 0; ring < kNumRings; ++ring)
    {
        char ringName[16];
        // Entry 0 of kRingPixels belongs to the centre, hence ring + 1: ring 0 is named "Ring 8"
        // and ring 3 "Ring 24".
        std::snprintf (ringName, sizeof (ringName), "Ring %d", kRingPixels[static_cast<std::size_t> (ring + 1)]);
        for (int param = 0; param < kParamsPerRing; ++param)
        {
            const int index = kFirstRingParam + ring * kParamsPerRing + param;
            auto& p = layout[static_cast<std::size_t> (index)];
            std::snprintf (p.id, sizeof (p.id), "%s%d", kRingPrefixes[param], ring);
            setText (p.name, sizeof (p.name), ringName, kRingSuffixes[param]);
            p.kind = param == kMultiply ? ParameterKind::Float : ParameterKind::Int;
            p.minimum = kRingRanges[param].minimum;
            p.maximum = kRingRanges[param].maximum;
            p.step = kRingRanges[param].step;
            p.defaultValue = param == kMultiply ? 0.0f : parameterValueFromModel (model, index);
        }
    }

    // The 10 is the last index into kCentreRates and has to follow kMaxCentreRate when a rate is
    // added.
    constexpr Range kCentreRanges[5] { { 0, 10, 1 }, { 0, 127, 1 }, { 1, 16, 1 }, { 1, 127, 1 }, { 1, 100, 1 } };
    for (int param = 0; param < 5; ++param)
    {
        const int index = kFirstCentreParam + param;
        auto& p = layout[static_cast<std::size_t> (index)];
        setText (p.id, sizeof (p.id), kCentreIds[param]);
        setText (p.name, sizeof (p.name), kCentreNames[param]);
        p.kind = ParameterKind::Int;
        p.minimum = kCentreRanges[param].minimum;
        p.maximum = kCentreRanges[param].maximum;
        p.step = kCentreRanges[param].step;
        p.defaultValue = parameterValueFromModel (model, index);
    }
    return layout;
}

int parameterIndex (std::string_view id) noexcept
{
    for (int param = 0; param < kParamsPerRing; ++param)
    {
        const std::string_view prefix (kRingPrefixes[param]);
        // The id must be longer than the prefix, so a bare "n" without a ring number is refused
        // here.
        if (id.size() <= prefix.size() || id.substr (0, prefix.size()) != prefix)
            continue;
        const auto rest = id.substr (prefix.size());
        // Separates prefixes that begin alike: "note0" also starts with "n", but "ote0" is not all
        // digits, so the search goes on to "note".
        if (! std::all_of (rest.begin(), rest.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            continue;
        // Digits only; "03" reads as 3. Long runs cannot overflow: anything
        // past a few digits is out of range anyway.
        int ring = 0;
        for (char c : rest)
        {
            ring = ring * 10 + (c - '0');
            if (ring >= kNumRings)
                break;
        }
        if (ring < kNumRings)
            return kFirstRingParam + ring * kParamsPerRing + param;
    }

    for (int i = 0; i < 4; ++i)
        if (id == kSwitchIds[i])
            return i;
    for (int i = 0; i < 5; ++i)
        if (id == kCentreIds[i])
            return kFirstCentreParam + i;
    // Reached by unknown ids and by ring ids whose number is too high, such as "n4".
    return -1;
}

void applyParameter (Model& model, int index, float value) noexcept
{
    if (index < 0 || index >= kNumParameters)
        return;

    // The ring block lies between the switches and the centre. Within it the quotient by
    // kParamsPerRing is the ring and the remainder the RingParam.
    if (index >= kFirstRingParam && index < kFirstCentreParam)
    {
        const int ring = (index - kFirstRingParam) / kParamsPerRing;
        applyRing (model.rings[ring], (index - kFirstRingParam) % kParamsPerRing, value);
        return;
    }

    // A NaN compares false, so it turns a switch off.
    const bool on = value >= kSwitchThreshold;
    const int r = roundValue (value);
    auto& centre = model.centre;
    switch (index)
    {
        case kSwing:
        {
            const double v = std::isfinite (value) ? static_cast<double> (value) : 0.0;
            // Maps 0..100 percent to 0.5..0.75: 50 percent is 50 / 400 + 0.5 = 0.625.
            model.swing = std::clamp (v / kSwingPercentScale + kStraightSwing, kStraightSwing, kMaxSwing);
            break;
        }
        case kAccent: model.accentOn = on; break;
        case kMonoRings: model.monoRings = on; break;
        case kPriority: model.ringPriority = on ? 0 : 1; break;
        case kFirstCentreParam + kCentreRate: centre.rate = std::clamp (r, 0, kMaxCentreRate); break;
        case kFirstCentreParam + kCentreNote: centre.note = std::clamp (r, 0, kMaxNote); break;
        case kFirstCentreParam + kCentreChannel: centre.channel = std::clamp (r, kMinChannel, kMaxChannel); break;
        case kFirstCentreParam + kCentreVelocity: centre.gain = std::clamp (r, kMinGain, kMaxGain); break;
        case kFirstCentreParam + kCentreGate: centre.gate = std::clamp (r, kMinGate, kMaxGate); break;
        default: break;
    }
}

// The inverse of applyParameter, in host units. An index out of range reads as 0.
float parameterValueFromModel (const Model& model, int index) noexcept
{
    if (index < 0 || index >= kNumParameters)
        return 0.0f;

    if (index >= kFirstRingParam && index < kFirstCentreParam)
    {
        const auto& ring = model.rings[(index - kFirstRingParam) / kParamsPerRing];
        switch ((index - kFirstRingParam) % kParamsPerRing)
        {
            case kSteps: return static_cast<float> (ring.n);
            case kOnsets: return static_cast<float> (ring.k);
            case kRotate: return static_cast<float> (ring.rotate);
            case kMultiply:
            {
                const int choices = multiplierChoices (ring.n);
                // A two-step ring has a single choice, and dividing would be 0 / 0. Otherwise
                // index 3 of an 8-step ring gives 3 / 6 = 0.5, which applyRing turns back into 3.
                return choices < 2 ? 0.0f : static_cast<float> (ring.mult) / static_cast<float> (choices - 1);
            }
            case kNote: return static_cast<float> (ring.note);
            case kChannel: return static_cast<float> (ring.channel);
            case kVelocity: return static_cast<float> (ring.gain);
            case kGate: return static_cast<float> (ring.gate);
            default: return 0.0f;
        }
    }

    const auto& centre = model.centre;
    switch (index)
    {
        // Rounds to whole percent, the host's step, so a swing of 0.625 reads as 50 and finer
        // differences in the model are lost.
        case kSwing: return static_cast<float> (roundValue ((model.swing - kStraightSwing) * kSwingPercentScale));
        case kAccent: return model.accentOn ? 1.0f : 0.0f;
        case kMonoRings: return model.monoRings ? 1.0f : 0.0f;
        case kPriority: return model.ringPriority == 1 ? 0.0f : 1.0f;
        case kFirstCentreParam + kCentreRate: return static_cast<float> (centre.rate);
        case kFirstCentreParam + kCentreNote: return static_cast<float> (centre.note);
        case kFirstCentreParam + kCentreChannel: return static_cast<float> (centre.channel);
        case kFirstCentreParam + kCentreVelocity: return static_cast<float> (centre.gain);
        case kFirstCentreParam + kCentreGate: return static_cast<float> (centre.gate);
        default: return 0.0f;
    }
}

ParameterQueue::ParameterQueue() noexcept
{
    // Relaxed order is enough while no other thread can have the object yet.
    for (auto& s : slots_)
        s.store (packed (0, 0.0f), std::memory_order_relaxed);
}

// Each index has one slot, so a second push before a drain replaces the first value. The order of
// pushes to different parameters is not kept either; readers apply them by index.
void ParameterQueue::push (int index, float value) noexcept
{
    // Besides guarding the slot array, this keeps the shift for the dirty bit in range.
    if (index < 0 || index >= kNumParameters)
        return;
    // Stamp and value then enter the slot in a single atomic store.
    const auto stamp = stamps_.fetch_add (1, std::memory_order_relaxed) + 1;
    // Release: a drain that reads this value also reads what the caller
    // wrote before pushing (the parameter it set).
    slots_[static_cast<std::size_t> (index)].store (packed (stamp, value), std::memory_order_release);
    // Release: whoever sees the bit also sees the value stored before it.
    dirty_.fetch_or (std::uint64_t { 1 } << index, std::memory_order_release);
}

std::uint64_t ParameterQueue::takeDirty() noexcept
{
    // Mark values in flight before taking them, so the audio side never sees
    // a queued value in neither mask before the publication that carries it.
    inFlight_.fetch_or (dirty_.load (std::memory_order_acquire), std::memory_order_acq_rel);
    // Taking and clearing in one step means a push either falls into this mask or leaves its bit
    // for the next call.
    const auto mask = dirty_.exchange (0, std::memory_order_acq_rel);
    // Adds bits that were set between the first load and the exchange.
    inFlight_.fetch_or (mask, std::memory_order_acq_rel);
    return mask;
}

std::uint64_t ParameterQueue::drainInto (Model& model) noexcept
{
    // The slot is the value: nothing to store back, so a push meanwhile keeps
    // its value and its dirty bit for the next drain.
    const auto mask = takeDirty();
    // Rising index order applies a ring's step count before its onsets, rotation and multiplier,
    // which are limited by it. The relaxed load is enough because takeDirty acquired the bit that
    // was set after the value was stored.
    for (int i = 0; i < kNumParameters; ++i)
        if ((mask >> i) & 1u)
            applyParameter (model, i, valueOf (slots_[static_cast<std::size_t> (i)].load (std::memory_order_relaxed)));
    // The caller keeps this mask for markPublished, to be passed on after the changed model is
    // published.
    return mask;
}

// Clearing the bits before the publication would take the values away from applyQueued while the
// audio side may still hold the older model.
void ParameterQueue::markPublished (std::uint64_t mask) noexcept
{
    inFlight_.fetch_and (~mask, std::memory_order_acq_rel);
}

void ParameterQueue::applyQueued (Model& audioModel) const noexcept
{
    // The union covers values not yet drained and values drained but not yet marked published.
    // Neither mask is changed, and since the values are absolute, applying them again gives the
    // same result.
    const auto mask = dirty_.load (std::memory_order_acquire) | inFlight_.load (std::memory_order_acquire);
    if (mask == 0)
        return;
    for (int i = 0; i < kNumParameters; ++i)
        if ((mask >> i) & 1u)
            applyParameter (audioModel, i, valueOf (slots_[static_cast<std::size_t> (i)].load (std::memory_order_relaxed)));
}
} // namespace zib::velka
