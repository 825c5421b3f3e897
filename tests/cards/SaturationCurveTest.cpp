// The saturation card's curve: the transfer values and harmonic levels of
// each machine at known settings, worked out here from the curves' formulas.

#include "ui/cards/SaturationCurve.h"

#include <gtest/gtest.h>

#include <cmath>

using zib::dsp::SaturationMode;
using zib::ui::SaturationCurve;

namespace
{
// The decibels are of amplitude, so 20 dB is a factor of 10. The 12 dB used throughout gives about
// 3.98, and 0 dB gives exactly 1.
float gainOf (float db) { return std::pow (10.0f, db / 20.0f); }

// Tests state the drive in decibels, while the curve takes it as a linear gain. With wet left at 1
// the result is the machine alone, with no dry input mixed in.
SaturationCurve curve (SaturationMode mode, float driveDb, float wet = 1.0f)
{
    return { mode, gainOf (driveDb), wet };
}
} // namespace

TEST (SaturationCurve, TransferValuesPerMachine)
{
    // Independent values: tanh, atan and the tube's biased tanh, each scaled
    // to reach +-1 on its larger side, then by min(0.65 / sqrt(g) + 0.35, 1).
    const double g12 = std::pow (10.0, 12.0 / 20.0);
    // About 0.676, since sqrt (3.98) is 1.995 and 0.65 / 1.995 + 0.35 = 0.676. That is below 1, so
    // the min of the formula has no effect here; at 0 dB the sum is exactly 1.
    const double scale12 = 0.65 / std::sqrt (g12) + 0.35;
    // The 0.08 bias makes the positive side the larger: atan (4.70) = 1.361 against 1.329 on the
    // negative one.
    const double tapeEnd = std::max (std::abs (std::atan (1.1 * g12 + 0.08 * g12)), std::abs (std::atan (-1.1 * g12 + 0.08 * g12)));
    // For the tube the negative side is the larger. At -1 the difference is about -0.994 - 0.806 =
    // -1.80, at +1 only 0.194. Scaled by 0.676 / 1.80 these give the -0.676 and 0.073 written as
    // literals below.
    const double tubeEnd = std::abs (std::tanh (-0.72 * g12) - std::tanh (0.28 * g12));

    struct Case { const char* name; SaturationMode mode; float driveDb; float x; double expected; };
    const Case cases[] = {
        { "console 0 dB at 1", SaturationMode::Console, 0.0f, 1.0f, 1.0 },
        { "console 0 dB at 0.5", SaturationMode::Console, 0.0f, 0.5f, std::tanh (0.5) / std::tanh (1.0) }, // 0.607
        { "console 0 dB at -1", SaturationMode::Console, 0.0f, -1.0f, -1.0 },
        { "console 12 dB at 0.25", SaturationMode::Console, 12.0f, 0.25f, scale12 * std::tanh (0.25 * g12) / std::tanh (g12) },
        { "tape 12 dB at 0.5", SaturationMode::Tape, 12.0f, 0.5f, scale12 * std::atan (0.55 * g12 + 0.02 * g12) / tapeEnd },
        { "tape 12 dB at -0.5", SaturationMode::Tape, 12.0f, -0.5f, scale12 * std::atan (-0.55 * g12 + 0.02 * g12) / tapeEnd },
        { "tube 12 dB at 0", SaturationMode::Tube, 12.0f, 0.0f, 0.0 },
        { "tube 12 dB at 1", SaturationMode::Tube, 12.0f, 1.0f, 0.073 },
        { "tube 12 dB at -1", SaturationMode::Tube, 12.0f, -1.0f, -0.676 },
        { "tube 12 dB at 0.5", SaturationMode::Tube, 12.0f, 0.5f,
          scale12 * (std::tanh (0.78 * g12) - std::tanh (0.28 * g12)) / tubeEnd },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The tolerance has to cover the literals, which are rounded to three decimals.
        EXPECT_NEAR (curve (c.mode, c.driveDb) (c.x), c.expected, 2e-3);
    }
}

TEST (SaturationCurve, MixBlendsTheDryInputAndOffIsAStraightLine)
{
    for (auto mode : { SaturationMode::Console, SaturationMode::Tape, SaturationMode::Tube })
    {
        SCOPED_TRACE (int (mode));
        const auto full = curve (mode, 12.0f, 1.0f);
        const auto half = curve (mode, 12.0f, 0.5f);
        const auto off = curve (mode, 12.0f, 0.0f);
        // Both signs are tried because tape and tube bend the two sides differently.
        for (float x : { -1.0f, -0.3f, 0.2f, 0.9f })
        {
            EXPECT_NEAR (half (x), 0.5f * x + 0.5f * full (x), 1e-6f);
            EXPECT_FLOAT_EQ (off (x), x);
        }
    }
}

TEST (SaturationCurve, HarmonicLevelsPerMachine)
{
    struct Case { const char* name; SaturationMode mode; int harmonic; float expectedDb; };
    const Case cases[] = {
        { "console 3rd", SaturationMode::Console, 3, -11.3f },
        { "console 5th", SaturationMode::Console, 5, -18.9f },
        { "console 7th", SaturationMode::Console, 7, -25.8f },
        { "tube 2nd", SaturationMode::Tube, 2, -11.7f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto levels = curve (c.mode, 12.0f).harmonics (0.0f);
        EXPECT_FLOAT_EQ (levels[0], 0.0f);
        // Harmonic n sits at index n - 1, with the fundamental at index 0 as the 0 dB reference
        // for the others.
        EXPECT_NEAR (levels[size_t (c.harmonic - 1)], c.expectedDb, 0.2f);
    }

    // The symmetric console curve makes no even harmonics; tape and tube do.
    const auto console = curve (SaturationMode::Console, 12.0f).harmonics (0.0f);
    // Index 1 is the second harmonic, the first even one.
    EXPECT_LT (console[1], -80.0f);
    EXPECT_GT (curve (SaturationMode::Tape, 12.0f).harmonics (0.0f)[1], -60.0f);
}

TEST (SaturationCurve, QuietInputIsHeldAtTheMinimumAmplitude)
{
    // -60 dB is below the 0.05 floor: the same as -26 dB (0.05).
    const auto c = curve (SaturationMode::Tube, 12.0f);
    // Converts the amplitude 0.05 to the decibels that harmonics() takes, about -26.02 dB.
    const auto floorLevels = c.harmonics (20.0f * std::log10 (0.05f));
    const auto quiet = c.harmonics (-60.0f);
    for (size_t k = 0; k < quiet.size(); ++k)
        EXPECT_NEAR (quiet[k], floorLevels[k], 1e-3f);
    // A straight line has only the fundamental.
    const auto clean = curve (SaturationMode::Tube, 12.0f, 0.0f).harmonics (0.0f);
    // Starts at 1 because index 0 is the fundamental, which stays at 0 dB.
    for (size_t k = 1; k < clean.size(); ++k)
        EXPECT_LT (clean[k], -100.0f);
}
