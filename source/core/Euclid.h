#pragma once

// Euclidean rhythm arithmetic on integer step indices: onset patterns, their
// affine maps (multiplier and rotation) and the number theory around them.
// No state, no locks. euclidInto and affineInto write into the caller's buffer
// and never allocate: those are the audio thread's; the rest allocate.

#include <string>
#include <vector>

namespace zib::velka
{
int gcd (int a, int b) noexcept;
// 0 when a or b is 0.
int lcm (int a, int b) noexcept;

// k onsets spread over n steps, ascending and distinct.
std::vector<int> euclid (int k, int n);
// euclid into out; 0 without writing on bad arguments or capacity < k.
int euclidInto (int k, int n, int* out, int capacity) noexcept;

// x -> (mult * x + offset) mod n, ascending and distinct (onsets may merge).
std::vector<int> affine (const std::vector<int>& set, int n, int mult, int offset);
// affine into out; 0 without writing on bad arguments or capacity < count.
int affineInto (const int* values, int count, int n, int mult, int offset, int* out, int capacity) noexcept;

// The units of Z_n, ascending.
std::vector<int> units (int n);
// Every multiplier 1..n-1 the ring editor offers ({1} below n = 2).
std::vector<int> multiplierChoices (int n);
std::vector<int> divisors (int n);

// Metric stratum of step a: gcd(a, n), with the downbeat stratum(0, n) = n.
int stratum (int a, int n) noexcept;

// How strong a step is among a ring's onsets: log2 of its stratum over log2
// of the strongest onset's, so 1 on the strongest onsets and 0 on those of
// stratum 1; 1 for every step when no onset is above stratum 1. A rest can
// weigh more than 1. The one weight behind the accents and the ring display.
float metricWeight (int step, int n, const int* onsets, int count) noexcept;

// Canonical text of the set up to rotation: the smallest comma-joined
// rotation, compared as bytes.
std::string canon (const std::vector<int>& set, int n);

// How many distinct patterns (up to rotation) the units reach from euclid(k, n).
int strideReach (int k, int n);
} // namespace zib::velka
