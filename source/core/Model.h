#pragma once

// The whole rhythm of the instrument in one plain 400-byte record: four
// Euclidean rings, the centre voice, transport settings, pad mute and solo and
// the stutter settings. It holds no pointers and is copied whole between
// threads, never shared. Also the named ring configurations and centre rates.

#include "dsp/StutterTiming.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace zib::velka
{
inline constexpr int kNumRings = 4;
inline constexpr int kNumPads = 16;
inline constexpr int kMinSteps = 2;
inline constexpr int kMaxSteps = 32;
inline constexpr int kConfigNameSize = 16; // 15 characters and the terminating zero

// Display cells of the centre and of rings 0..3 on the ring display, and the
// first cell of each (the last entry is the end).
inline constexpr std::array<int, 5> kRingPixels { 1, 8, 12, 16, 24 };
inline constexpr std::array<int, 6> kRingBase { 0, 1, 9, 21, 37, 61 };

// One centre rate: the centre fires on ticks divisible by div and plays mul
// sub-hits spread over the gap to the next tick.
struct CentreRate
{
    const char* label;
    std::int32_t div;
    std::int32_t mul;
};

inline constexpr int kNumCentreRates = 11;
inline constexpr std::array<CentreRate, kNumCentreRates> kCentreRates { {
    { "÷16", 16, 1 },
    { "÷12", 12, 1 },
    { "÷8", 8, 1 },
    { "÷6", 6, 1 },
    { "÷4", 4, 1 },
    { "÷3", 3, 1 },
    { "÷2", 2, 1 },
    { "×1", 1, 1 },
    { "×2", 1, 2 },
    { "×3", 1, 3 },
    { "×4", 1, 4 },
} };

// One Euclidean ring. Owners keep 2 <= n <= 32 and 1 <= k <= n - 1.
struct RingVoice
{
    std::int32_t n = 8;
    std::int32_t k = 3;
    std::int32_t rotate = 0;
    std::int32_t mult = 0;     // index into multiplierChoices(n): multiplier mult + 1
    std::int32_t note = 39;
    std::int32_t channel = 10;
    std::int32_t gain = 127;   // 1..127, scales hit velocity by gain / 127
    std::int32_t semi = 0;     // -24..24
    std::int32_t gate = 60;    // percent of the gap to the next tick
    std::uint32_t sends = 0;   // bit c-1: also send on MIDI channel c (7..16)
    bool mute = false;
    bool solo = false;
    std::uint32_t pads = 0;       // bit p: pad p fires on each onset
    std::uint32_t padInverts = 0; // bit p: pad p fires on each rest

    // The multiplier that mult selects, with the index clamped into range.
    int multiplier() const noexcept;
    // Onset steps, ascending. Allocates: message thread.
    std::vector<int> set() const;
    // The same steps into out without allocating; capacity counts as at most 32.
    int writeSet (int* out, int capacity) const noexcept;
    int effectiveNote() const noexcept;

    bool operator== (const RingVoice&) const = default;
};

// The centre voice; pad -1 means no pad.
struct CentreVoice
{
    std::int32_t pad = 0;
    std::int32_t rate = 4; // index into kCentreRates
    std::int32_t note = 36;
    std::int32_t channel = 10;
    std::int32_t gain = 127;
    std::int32_t semi = 0;
    std::int32_t gate = 80;
    std::uint32_t sends = 0;
    bool mute = false;
    bool solo = false;

    int effectiveNote() const noexcept;

    bool operator== (const CentreVoice&) const = default;
};

// A named ring configuration: step counts, onsets, anchor and centre rate.
struct Configuration
{
    std::int32_t steps[kNumRings];
    std::int32_t onsets[kNumRings];
    std::int32_t anchor;
    std::int32_t centreRate;
    const char* name;
};

struct Model
{
    RingVoice rings[kNumRings] { RingVoice { .note = 39 }, RingVoice { .note = 46 },
                                 RingVoice { .note = 38 }, RingVoice { .note = 42 } };
    CentreVoice centre {};
    double bpm = 120.0;
    double swing = 0.5;
    float masterVol = 0.8f;
    bool accentOn = true;
    bool monoRings = false;
    std::uint8_t ringPriority = 1; // 1 the innermost audible hit wins, 0 the outermost
    std::int32_t padBaseNote = 36;
    bool padMute[kNumPads] {};
    bool padSolo[kNumPads] {};
    dsp::stutter::Settings stutter {};
    dsp::stutter::Start stutterStart = dsp::stutter::Start::Eighth;
    dsp::stutter::Auto stutterAuto {};
    bool stutterLatch = false;
    std::int32_t stutterRate = 3;
    std::int32_t heldRate = -1; // stutter pad held now; run-time only, never stored
    std::int32_t anchor = -1;
    char config[kConfigNameSize] = "native";

    // Steps, onsets, anchor, centre rate and name from c; rotation and
    // multiplier reset; everything else stays.
    void applyConfig (const Configuration& c) noexcept;
    bool anySolo() const noexcept;
    bool audible (const RingVoice& ring) const noexcept;
    bool audible (const CentreVoice& centre) const noexcept;

    bool operator== (const Model&) const = default;
};

static_assert (std::is_trivially_copyable_v<Model>, "the model is copied byte-wise between threads");
static_assert (std::is_standard_layout_v<Model>);
static_assert (sizeof (Model) == 400);

const Configuration& configNative() noexcept;
const Configuration& configPrime() noexcept;
const Configuration& configAllPrime() noexcept;
const Configuration& configAll8() noexcept;
const Configuration& configAll16() noexcept;
const Configuration& configDoubles() noexcept;
const Configuration& configTriple() noexcept;
// The configuration of that exact, case-sensitive name; nullptr for any other.
const Configuration* findConfig (const std::string& name) noexcept;
// Exact, case-sensitive match of a configuration's name; "prime" otherwise.
const Configuration& configByName (const std::string& name) noexcept;
} // namespace zib::velka
