/*
 * Derives playable values from the stored rhythm settings. A ring's onsets come from a Euclidean
 * pattern that an affine step then multiplies and rotates, either into a new vector or into a
 * caller's buffer. Configurations are constant records found by name and written over part of a
 * model, and audibility weighs each voice's mute against the solos of all rings and the centre.
 */
#include "core/Model.h"

#include "core/Euclid.h"

#include <algorithm>
#include <cstring>

namespace zib::velka
{
namespace
{
constexpr int kMaxCentreRate = kNumCentreRates - 1;
constexpr int kMaxNote = 127;

// The multiplier for index mult in a ring of n steps: the index is clamped
// into multiplierChoices(n), whose entry i is i + 1.
int multiplierFor (int mult, int n) noexcept
{
    if (mult < 0)
        return 1;
    // With n = 8 the last index is 6, so mult 9 gives 6 + 1 = 7. The inner max keeps the result at
    // 1 when n is below 2.
    return std::min (mult, std::max (n - 2, 0)) + 1;
}

constexpr Configuration kNative { { 8, 12, 16, 24 }, { 3, 5, 5, 7 }, -1, 4, "native" };
constexpr Configuration kPrime { { 7, 11, 16, 23 }, { 3, 4, 5, 9 }, 2, 4, "prime" };
constexpr Configuration kAllPrime { { 7, 11, 13, 23 }, { 3, 4, 5, 9 }, -1, 4, "allprime" };
constexpr Configuration kAll8 { { 8, 8, 8, 8 }, { 2, 2, 2, 2 }, -1, 4, "all8" };
constexpr Configuration kAll16 { { 16, 16, 16, 16 }, { 4, 4, 4, 4 }, -1, 4, "all16" };
constexpr Configuration kDoubles { { 4, 8, 16, 32 }, { 1, 3, 4, 8 }, -1, 4, "doubles" };
// Same rings as kDoubles; only the centre rate differs, index 5 (÷3) instead of 4 (÷4).
constexpr Configuration kTriple { { 4, 8, 16, 32 }, { 1, 3, 4, 8 }, -1, 5, "triple" };

constexpr const Configuration* kAllConfigs[] { &kNative, &kPrime, &kAllPrime, &kAll8, &kAll16, &kDoubles, &kTriple };
} // namespace

int RingVoice::multiplier() const noexcept
{
    // Same value as indexing multiplierChoices(n), without allocating.
    return n < kMinSteps ? 1 : multiplierFor (mult, n);
}

std::vector<int> RingVoice::set() const
{
    return affine (euclid (k, n), n, multiplier(), rotate);
}

int RingVoice::writeSet (int* out, int capacity) const noexcept
{
    if (out == nullptr || capacity <= 0)
        return 0;

    // Both stages get this capped size, because scratch holds only kMaxSteps entries however much
    // room the caller offers.
    capacity = std::min (capacity, kMaxSteps);
    int scratch[kMaxSteps];
    const int count = euclidInto (k, n, scratch, capacity);
    return affineInto (scratch, count, n, multiplierFor (mult, n), rotate, out, capacity);
}

int RingVoice::effectiveNote() const noexcept
{
    // Transposing may leave the MIDI range: note 120 with semi 24 is 144 and becomes 127.
    return std::clamp (note + semi, 0, kMaxNote);
}

int CentreVoice::effectiveNote() const noexcept
{
    return std::clamp (note + semi, 0, kMaxNote);
}

void Model::applyConfig (const Configuration& c) noexcept
{
    for (int i = 0; i < kNumRings; ++i)
    {
        auto& ring = rings[i];
        ring.n = c.steps[i];
        // Reads the step count set just above, so the order matters. The cap of n - 1 leaves at
        // least one rest in the ring.
        ring.k = c.onsets[i] < 1 ? 1 : std::min (c.onsets[i], ring.n - 1);
        ring.rotate = 0;
        ring.mult = 0;
    }
    anchor = c.anchor;
    centre.rate = std::clamp (c.centreRate, 0, kMaxCentreRate);

    // The zero fill supplies the terminator, as the copy takes at most 15 characters, and leaves
    // the name empty when c.name is null.
    std::memset (config, 0, sizeof (config));
    if (c.name != nullptr)
        std::strncpy (config, c.name, sizeof (config) - 1);
}

bool Model::anySolo() const noexcept
{
    return centre.solo || std::any_of (std::begin (rings), std::end (rings), [] (const RingVoice& r) { return r.solo; });
}

bool Model::audible (const RingVoice& ring) const noexcept
{
    // Mute wins over the voice's own solo. A voice with both set is silent, yet its solo still
    // counts in anySolo and silences the voices without one.
    if (ring.mute)
        return false;
    return anySolo() ? ring.solo : true;
}

bool Model::audible (const CentreVoice& voice) const noexcept
{
    if (voice.mute)
        return false;
    return anySolo() ? voice.solo : true;
}

const Configuration& configNative() noexcept { return kNative; }
const Configuration& configPrime() noexcept { return kPrime; }
const Configuration& configAllPrime() noexcept { return kAllPrime; }
const Configuration& configAll8() noexcept { return kAll8; }
const Configuration& configAll16() noexcept { return kAll16; }
const Configuration& configDoubles() noexcept { return kDoubles; }
const Configuration& configTriple() noexcept { return kTriple; }

const Configuration* findConfig (const std::string& name) noexcept
{
    for (const auto* c : kAllConfigs)
        if (name == c->name)
            return c;
    return nullptr;
}

const Configuration& configByName (const std::string& name) noexcept
{
    const auto* c = findConfig (name);
    return c != nullptr ? *c : kPrime;
}
} // namespace zib::velka
