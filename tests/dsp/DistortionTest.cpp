/*
 * Checks the distortion at three levels: its static curves as plain functions, the wet signal of a
 * single style, and the full per-sample path with gain, mix, level, glides and style crossfades.
 * Controls are stored as targets; they take effect at once until the first sample has been
 * processed and glide from then on, and a reset returns to that first state. Many tests therefore
 * depend on the exact number of samples run before a change. Several read the effect's fields
 * directly, since the output alone would not show stale or tiny leftover state.
 */
#include "dsp/Distortion.h"
#include "dsp/DspHelpers.h"

#include "DspTestSignals.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using zib::dsp::Distortion;
using zib::dsp::DistortionStyle;

namespace
{
constexpr DistortionStyle kStyles[] = { DistortionStyle::SoftClip, DistortionStyle::HardClip, DistortionStyle::Overdrive,
                                        DistortionStyle::Foldback, DistortionStyle::BitCrusher };

// The final reset puts the current controls on their targets, so the first sample already runs at
// the requested drive, mix and level. The style is set while nothing is running, so it starts no
// crossfade.
Distortion makeDistortion (DistortionStyle style, float drive, float mix = 1.0f, float level = 1.0f)
{
    Distortion d;
    d.prepare (48000.0f);
    d.style = style;
    d.setDrive (drive);
    d.setMix (mix);
    d.setLevel (level);
    d.reset();
    return d;
}
} // namespace

TEST (Distortion, TransferCurvesAtKnownPoints)
{
    struct Case
    {
        DistortionStyle style;
        float x, drive, expected;
    };
    // Foldback at 0.5 and drive 1 reaches 0.5 x 5 / 1.3 = 1.923, which folds back at 1 to 0.077.
    // In the bit crusher row 6.3 x 128 = 806.4 rounds to 806, so this curve carries no dither. A
    // style outside the enum returns its input unchanged.
    const Case cases[] = {
        { DistortionStyle::SoftClip, 0.5f, 1.0f, std::tanh (2.5f) / 3.0f },
        { DistortionStyle::SoftClip, -0.2f, 0.0f, std::tanh (-0.2f) },
        { DistortionStyle::HardClip, 0.1f, 5.0f, 0.6f },  // 0.1 * 21 / 3.5
        { DistortionStyle::HardClip, 0.5f, 5.0f, 1.0f },
        { DistortionStyle::HardClip, -0.5f, 5.0f, -1.0f },
        // (tanh (u + 0.2) - tanh 0.2) / (1 + tanh 0.2) at u = 0.5 x 2.6 and -0.5 x 2.6
        { DistortionStyle::Overdrive, 0.5f, 1.0f, 0.5911037f },
        { DistortionStyle::Overdrive, -0.5f, 1.0f, -0.8333848f },
        { DistortionStyle::Overdrive, 0.0f, 3.0f, 0.0f },
        { DistortionStyle::Foldback, 0.5f, 1.0f, 2.0f - 0.5f * 5.0f / 1.3f },
        { DistortionStyle::Foldback, 0.2f, 0.0f, 0.2f },
        { DistortionStyle::BitCrusher, 0.3f, 5.0f, 806.0f / 128.0f }, // p = 6.3 on a 1/128 grid
        { DistortionStyle::BitCrusher, 0.1f, 0.0f, std::round (0.1f * 16384.0f) / 16384.0f },
        { static_cast<DistortionStyle> (9), 0.7f, 2.0f, 0.7f },
    };
    for (const auto& c : cases)
    {
        // No prepare call: the curve depends only on the style and the two arguments.
        Distortion d;
        d.style = c.style;
        EXPECT_NEAR (d.transfer (c.x, c.drive), c.expected, 1e-6f)
            << zib::dsp::distortionStyleLabel (c.style) << " x " << c.x << " drive " << c.drive;
    }
}

TEST (Distortion, BuildingBlocks)
{
    struct Fold
    {
        float in, out;
    };
    // 3.5 folds at 1 to -1.5 and then at -1 to -0.5. Folding 100 to the very end would give 0, so
    // the expected 1 means that the folding stops early and the rest is held at full scale.
    for (const auto& f : { Fold { 1.5f, 0.5f }, Fold { 3.5f, -0.5f }, Fold { 100.0f, 1.0f }, Fold { -100.0f, 1.0f }, // the first fold flips it positive
                           Fold { 0.25f, 0.25f }, Fold { -1.5f, -0.5f } })
        EXPECT_FLOAT_EQ (Distortion::foldback (f.in), f.out) << f.in;

    // The step is 2 / 2^bits: 15 bits at drive 0 give 1/16384, and 8 bits at drive 5 give 1/128.
    EXPECT_FLOAT_EQ (Distortion::crushStep (5.0f), 1.0f / 128.0f);
    EXPECT_FLOAT_EQ (Distortion::crushStep (0.0f), 1.0f / 16384.0f);
    EXPECT_FLOAT_EQ (Distortion::crushStep (2.0f), 1.0f / 2048.0f); // 15 - 3 = 12 bits
    EXPECT_FLOAT_EQ (Distortion::overdriveGain (2.0f), 7.4f);
    EXPECT_FLOAT_EQ (Distortion::overdriveCurve (0.0f), 0.0f);
    // The same two points as in the transfer table, where 0.5 x 2.6 = 1.3. Equal inputs of
    // opposite sign give different sizes because the curve is shifted by 0.2.
    EXPECT_NEAR (Distortion::overdriveCurve (1.3f), 0.5911037f, 1e-6f);
    EXPECT_NEAR (Distortion::overdriveCurve (-1.3f), -0.8333848f, 1e-6f);
    EXPECT_EQ (Distortion::hardClip (3.0f), 1.0f);
    EXPECT_EQ (zib::dsp::distortionStyleLabel (DistortionStyle::BitCrusher), std::string ("BitCrusher"));
}

TEST (Distortion, MixDriveAndBypass)
{
    // Drive 0.01: the wet share is 0.2, so out = 0.8 x + 0.2 tanh(1.04 x), times the level.
    Distortion soft = makeDistortion (DistortionStyle::SoftClip, 0.01f, 1.0f, 0.5f);
    // This style keeps no memory between samples, so one object can take the three inputs in a
    // row.
    for (const float x : { 0.3f, -0.8f, 1.2f })
        EXPECT_NEAR (soft.process (x), 0.5f * (0.8f * x + 0.2f * std::tanh (1.04f * x)), 1e-6f) << x;

    // Hard clip at drive 5 sends anything above 1/21 to full scale before the mix.
    Distortion hard = makeDistortion (DistortionStyle::HardClip, 5.0f);
    // The gain at drive 5 is 21: 0.05 becomes 1.05 and clips, while 0.02 becomes 0.42 and passes
    // unclipped.
    EXPECT_NEAR (hard.process (0.05f), 1.0f, 1e-6f);
    EXPECT_NEAR (hard.process (-0.06f), -1.0f, 1e-6f);
    EXPECT_NEAR (hard.process (0.02f), 0.42f, 1e-6f);

    // Drive 0 or mix 0 pass the input times the level, whatever the style.
    for (const auto style : kStyles)
    {
        // Each style gets fresh objects, so no crossfade from the style before it can colour the
        // result.
        Distortion a = makeDistortion (style, 0.0f, 1.0f, 0.7f);
        Distortion b = makeDistortion (style, 3.0f, 0.0f, 0.7f);
        EXPECT_FLOAT_EQ (a.process (0.9f), 0.63f);
        EXPECT_FLOAT_EQ (b.process (-0.4f), -0.28f);
    }

    // Setters clamp.
    Distortion d = makeDistortion (DistortionStyle::SoftClip, 9.0f, 3.0f, -1.0f);
    EXPECT_EQ (d.targetDrive, 5.0f);
    EXPECT_EQ (d.targetMix, 1.0f);
    EXPECT_EQ (d.targetLevel, 0.0f);
}

TEST (Distortion, ControlsGlideOnlyWhileRunning)
{
    Distortion d = makeDistortion (DistortionStyle::SoftClip, 1.0f);
    d.setDrive (3.0f); // before the first sample: jumps
    EXPECT_EQ (d.drive, 3.0f);
    d.process (0.1f);
    // A sample has been processed by now, so this sets only the target; the current drive stays at
    // 3 until the next sample.
    d.setDrive (1.0f);
    EXPECT_EQ (d.drive, 3.0f);
    d.process (0.1f);
    // Each sample covers the fraction smoothCoef of the remaining distance. The time constant is
    // 144 samples, or 3 ms, so the coefficient is about 0.0069 and the first step takes the drive
    // from 3 to about 2.986.
    EXPECT_NEAR (d.drive, 3.0f - 2.0f * d.smoothCoef, 1e-6f);
    EXPECT_NEAR (d.smoothCoef, 1.0f - std::exp (-1.0f / 144.0f), 1e-7f);
    d.reset();
    EXPECT_EQ (d.drive, 1.0f);
    EXPECT_FALSE (d.running);
}

TEST (Distortion, StyleChangesCrossfade)
{
    Distortion d = makeDistortion (DistortionStyle::HardClip, 2.0f);
    d.style = DistortionStyle::SoftClip; // not running yet: no fade
    d.process (0.2f);
    EXPECT_EQ (d.fade, 0.0f);

    d.style = DistortionStyle::Foldback;
    // At drive 2 the soft clip's gain is 9, hence tanh (0.2 x 9) below.
    const float first = d.process (0.2f);
    EXPECT_EQ (d.fadeStyle, DistortionStyle::SoftClip);
    // The first sample is still entirely the old style's wet signal.
    EXPECT_NEAR (first, std::tanh (0.2f * 9.0f), 1e-6f);
    // Starts at 1 because the sample above already used up one step of the fade. The limit of 1000
    // ends the loop if the fade never finishes.
    int samples = 1;
    while (d.fade > 0.0f && samples < 1000)
    {
        d.process (0.2f);
        ++samples;
    }
    EXPECT_NEAR (samples, 240, 1); // 5 ms

    // A change while bypassed clears the fade for good.
    Distortion b = makeDistortion (DistortionStyle::HardClip, 0.0f);
    b.process (0.1f);
    // Drive 0 bypasses the effect, so no wet signal is heard that a fade could smooth. The change
    // must be taken over at once and not be kept for when the drive comes up.
    b.style = DistortionStyle::SoftClip;
    b.process (0.1f);
    EXPECT_EQ (b.fade, 0.0f);
    b.setDrive (1.0f);
    for (int i = 0; i < 2000; ++i)
        b.process (0.1f);
    EXPECT_EQ (b.fade, 0.0f);
}

TEST (Distortion, SwitchingToOverdrivePrimesItsMemory)
{
    Distortion d = makeDistortion (DistortionStyle::SoftClip, 1.0f);
    d.process (0.1f);
    d.odPrevInput = 5.0f; // stale state from an earlier overdrive run
    d.odLowpass = 0.7f;
    // Only the switch into overdrive primes the state, so the stale values are planted just before
    // it.
    d.style = DistortionStyle::Overdrive;
    const float x = 0.3f;
    d.process (x);
    const float u = x * Distortion::overdriveGain (d.drive);
    EXPECT_FLOAT_EQ (d.odPrevInput, u);
    // With the previous input primed to u, the midpoint is u itself.
    const float shaped = Distortion::overdriveCurve (u);
    EXPECT_FLOAT_EQ (d.odPrevShaped, shaped);
    // Starting the DC tracker at the shaped value avoids a thump while it would otherwise catch
    // up.
    EXPECT_FLOAT_EQ (d.odDc, shaped);
    // One filter step from 0 gives coefficient times input. Had the old 0.7 been kept, a share of
    // it would remain in this value.
    EXPECT_FLOAT_EQ (d.odLowpass, d.odLowpassCoef * shaped);

    // Its low-pass follows the drive: 12000 - 1400 d hertz.
    const float fc = 12000.0f - 1400.0f * d.drive;
    // At drive 1 the cutoff is 10600 Hz, which makes the coefficient about 0.75.
    EXPECT_NEAR (d.odLowpassCoef, 1.0f - std::exp (-zib::dsp::kTwoPiF * fc / 48000.0f), 1e-6f);
}

TEST (Distortion, BitCrusherHoldsAndDithers)
{
    Distortion d = makeDistortion (DistortionStyle::BitCrusher, 5.0f);
    const float x = 0.02f;
    const float p = x * 21.0f;
    // Repeats the effect's noise generator from the same seed. The arithmetic relies on unsigned
    // 32-bit wrap-around, so the type must not change.
    std::uint32_t state = 0x2545F491u;
    for (int period = 0; period < 3; ++period)
    {
        // A value is held for eight calls: seven return the old one, which is 0 after a reset, and
        // the eighth takes a new one.
        for (int i = 0; i < 7; ++i)
        {
            const float expectedHeld = period == 0 ? 0.0f : d.crushHeld;
            EXPECT_EQ (d.wetFor (DistortionStyle::BitCrusher, x), expectedHeld) << period << " " << i;
        }
        // The noise advances once per new value, not once per sample. Its upper 24 bits fit a
        // float exactly and give a dither from -0.5 up to just below 0.5.
        state = state * 1664525u + 1013904223u;
        const float dither = static_cast<float> (state >> 8) / 16777216.0f - 0.5f;
        const float step = 1.0f / 128.0f;
        // Here p is 0.42, and 0.42 x 128 = 53.76 rounds to 54, so the value is 54/128 plus at most
        // half a step of dither.
        EXPECT_FLOAT_EQ (d.wetFor (DistortionStyle::BitCrusher, x), step * std::round (p / step) + step * dither)
            << period;
    }

    // reset restores the seed: the same note crushes the same way each time.
    d.reset();
    // Sixteen samples take in two new values, so the comparison covers the hold counter and the
    // noise sequence.
    float firstRun[16], secondRun[16];
    for (float& v : firstRun)
        v = d.process (0.4f);
    d.reset();
    for (float& v : secondRun)
        v = d.process (0.4f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (firstRun[i], secondRun[i]);
}

TEST (Distortion, SilenceLeavesNoDenormalStates)
{
    for (const bool flushToZero : { false, true })
    {
        zib::test::ScopedFlushToZero ftz (flushToZero);
        Distortion d = makeDistortion (DistortionStyle::Overdrive, 1.0f);
        d.process (0.9f);
        bool subnormal = false;
        // Five seconds of silence let the decaying states pass through the range of tiny values.
        // The low-pass must end at exactly 0, whether or not the processor flushes such values
        // itself.
        for (int i = 0; i < 48000 * 5 && ! subnormal; ++i)
        {
            d.process (0.0f);
            subnormal = zib::test::isSubnormal (d.odDc) || zib::test::isSubnormal (d.odLowpass);
        }
        EXPECT_FALSE (subnormal) << "ftz " << flushToZero;
        EXPECT_EQ (d.odLowpass, 0.0f);
    }
}

TEST (Distortion, ProcessesWithoutAllocatingOrLocking)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    Distortion d = makeDistortion (DistortionStyle::SoftClip, 2.0f, 0.8f, 0.9f);
    // Built before the scope opens, so that its allocation does not count.
    const auto input = zib::test::sine (300.0, 48000.0, 256, 0.8);
    float sink = 0.0f;
    zib::test::RealtimeScope scope;
    for (const auto style : kStyles)
    {
        // Changing the style on the running object starts a crossfade, so the guard covers the
        // fades as well as the styles.
        d.style = style;
        for (const float x : input)
            sink += d.process (x);
    }
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
    // Using the sum keeps the calls from being dropped as unused, and a single NaN or infinity
    // would show up in it.
    EXPECT_TRUE (std::isfinite (sink));
}
