/*
 * Checks a stereo reverb from three sides: the values it derives from its settings, the impulse
 * response it renders offline, and the audio it processes in place. The tests read the derived
 * numbers through targets() and the gliding ones through current(). The order of calls matters
 * throughout: settings made before prepare() are in force at once, while those made after it are
 * approached gradually by process(). Decay is measured from rendered audio rather than read back.
 * The last test compares two ways of computing the same output, sample by sample, under one
 * scripted run of events.
 */
#include "dsp/PlateReverb.h"

#include "support/RealtimeGuard.h"
#include "support/ReferencePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using zib::dsp::Reverb;

// Decay time from the Schroeder energy-decay curve: the -5 to -35 dB slope,
// extrapolated to 60 dB.
double measureT30 (const std::vector<float>& left, const std::vector<float>& right, double sampleRate)
{
    // The extra last entry stays 0, the energy left after the final sample. It gives the backward
    // sum its start value and lets edc[n + 1] be read at the last sample.
    std::vector<double> edc (left.size() + 1, 0.0);
    for (size_t n = left.size(); n-- > 0;)
        edc[n] = edc[n + 1] + double (left[n]) * left[n] + double (right[n]) * right[n];
    const double total = edc[0];
    // These are energies, so dB divides by 10, not 20. The curve only falls and ends at 0, so
    // finite input finds a crossing. Silence gives 0 for both levels and a time of 0.
    auto crossing = [&] (double db) {
        const double level = total * std::pow (10.0, db / 10.0);
        for (size_t n = 0; n < edc.size(); ++n)
            if (edc[n] <= level)
                return double (n);
        // Reached when the comparisons fail throughout, as with a NaN total. Both crossings then
        // return the same index, the result is 0, and the caller's decay check fails.
        return double (edc.size());
    };
    // The span covers 30 dB, hence the factor 2. Crossings at samples 4000 and 52000 at 48 kHz
    // give 2 * 48000 / 48000 = 2 s.
    return 2.0 * (crossing (-35.0) - crossing (-5.0)) / sampleRate;
}

// The bank's way of using the bus: wet only, settings in its order.
void applyBusSettings (Reverb& reverb, const zib::dsp::BusReverbSettings& s)
{
    reverb.setSize (s.size);
    reverb.setDecay (s.decaySec);
    reverb.setPreDelayMs (s.preDelayMs);
    reverb.setDamping (s.dampingHz);
    reverb.setLowCut (s.lowCutHz);
    // Full mix leaves no dry signal, so whatever comes out of the bus is reverb alone.
    reverb.setMix (1.0f);
    reverb.setEnabled (s.enabled);
}

// Exact zero has its own class and does not count as subnormal, so a tail that has reached 0
// passes.
bool isSubnormal (float v) { return std::fpclassify (v) == FP_SUBNORMAL; }
} // namespace

TEST (PlateReverb, RoomScaleLoopGainAndPreDelayFollowTheRateAndSettings)
{
    struct Case
    {
        float rate, size, decay, preDelayMs;
        // A negative halfLoop or loopGain means the case gives no expected value, and the check
        // for it is skipped.
        float roomScale, halfLoop, loopGain, preDelaySamples;
    };
    // Room scale is (0.25 + 1.25 * size) * rate / 29761, up to a ceiling of 4.838547: at 192 kHz
    // and size 0.5 the formula gives about 5.645, so the ceiling applies. The gains fit 10^(-1.5 *
    // halfLoop / decay): 1.5 * 0.3173 / 2 = 0.238, and 10^-0.238 = 0.578. Pre-delay is ms * rate /
    // 1000, so 250 ms is 12000 samples at 48 kHz, but at 192 kHz the expected value stops at 24002
    // instead of 48000.
    const Case cases[] = {
        { 48000.0f, 0.5f, 2.0f, 250.0f, 0.875f * 48000.0f / 29761.0f, 0.3173f, 0.578f, 12000.0f },
        { 96000.0f, 1.0f, 2.0f, 0.0f, 4.838547f, 4.838547f * 10794.5f / 96000.0f, -1.0f, 0.0f },
        { 192000.0f, 0.5f, 2.0f, 250.0f, 4.838547f, -1.0f, -1.0f, 24002.0f },
        // Longest decay, smallest room: the loop gain stays below 1.
        { 8000.0f, 0.0f, 20.0f, 10.0f, 0.25f * 8000.0f / 29761.0f, 0.0907f, 0.9845f, 80.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " size " << c.size);
        Reverb reverb;
        reverb.setSize (c.size);
        reverb.setDecay (c.decay);
        reverb.setPreDelayMs (c.preDelayMs);
        // Prepared after the setters, so the values can be compared without running any audio.
        reverb.prepare (c.rate);
        const auto& t = reverb.targets();
        EXPECT_NEAR (t.roomScale, c.roomScale, 1e-4f);
        EXPECT_NEAR (reverb.roomScale (c.size), c.roomScale, 1e-4f);
        if (c.halfLoop > 0.0f)
        {
            EXPECT_NEAR (reverb.halfLoopSec (t.roomScale), c.halfLoop, 2e-4f);
        }
        if (c.loopGain > 0.0f)
        {
            EXPECT_NEAR (t.loopGain, c.loopGain, 1e-3f);
        }
        // Holds for every case, also those without an expected gain, since a loop gain of 1 or
        // more would not decay.
        EXPECT_LE (t.loopGain, 0.99f);
        EXPECT_FLOAT_EQ (t.preDelaySamples, c.preDelaySamples);
        EXPECT_EQ (reverb.current().roomScale, t.roomScale) << "prepare lands the smoothed values";
    }
}

TEST (PlateReverb, SettersClampAndIgnoreNonFiniteValues)
{
    Reverb reverb;
    EXPECT_FALSE (reverb.isEnabled());
    EXPECT_FLOAT_EQ (reverb.mix(), 0.25f);
    EXPECT_FLOAT_EQ (reverb.decay(), 2.5f);

    reverb.setDecay (4.0f);
    reverb.setDecay (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (reverb.decay(), 4.0f);
    reverb.setDecay (100.0f);
    EXPECT_FLOAT_EQ (reverb.decay(), Reverb::kMaxDecaySec);
    reverb.setDecay (0.0f);
    EXPECT_FLOAT_EQ (reverb.decay(), Reverb::kMinDecaySec);
    reverb.setPreDelayMs (1000.0f);
    EXPECT_FLOAT_EQ (reverb.preDelayMs(), Reverb::kMaxPreDelayMs);
    reverb.setDamping (10.0f);
    EXPECT_FLOAT_EQ (reverb.dampingHz(), Reverb::kMinDampingHz);
    reverb.setLowCut (5000.0f);
    EXPECT_FLOAT_EQ (reverb.lowCutHz(), Reverb::kMaxLowCutHz);
    // Infinity is dropped, not clamped to the largest size: the value read back is still the 0.6
    // the instance started with.
    reverb.setSize (std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (reverb.size(), 0.6f);
    reverb.setMix (-1.0f);
    EXPECT_FLOAT_EQ (reverb.mix(), 0.0f);

    // Modulation: the mix offset adds, the decay offset doubles per unit.
    reverb.prepare (48000.0f);
    reverb.setMix (0.5f);
    // Mix 0.5 plus offset 0.5 makes 1, so dry is 0 and wet reaches its full level of 0.6. The NaN
    // decay offset must not keep the mix offset from being applied.
    reverb.setModulation (0.5f, std::numeric_limits<float>::quiet_NaN());
    // Recomputes the targets without processing a block, so the next lines see the new mix.
    reverb.updateTargets();
    EXPECT_FLOAT_EQ (reverb.targets().dry, 0.0f);
    EXPECT_FLOAT_EQ (reverb.targets().wet, 0.6f);
}

TEST (PlateReverb, ImpulseDecayMatchesTheDecaySetting)
{
    struct Case
    {
        float size, decay;
    };
    const Case cases[] = { { 0.0f, 0.5f }, { 0.2f, 1.0f }, { 0.5f, 2.0f }, { 0.8f, 4.0f }, { 1.0f, 8.0f } };
    constexpr float rate = 48000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "size " << c.size << " decay " << c.decay);
        Reverb reverb;
        reverb.prepare (rate);
        reverb.setSize (c.size);
        reverb.setDecay (c.decay);
        // Damping and low cut are opened as far as they go, because their losses inside the loop
        // would shorten the measured decay.
        reverb.setDamping (Reverb::kMaxDampingHz);
        reverb.setLowCut (Reverb::kMinLowCutHz);
        reverb.setPreDelayMs (0.0f);
        // 1.6 decay times cover about 96 dB, so cutting the response off there hardly bends the
        // curve between -5 and -35 dB. For 2 s this is 153600 + 4800 = 158400 samples.
        const int count = int (rate * c.decay * 1.6f) + 4800;
        std::vector<float> left (static_cast<size_t> (count)), right (static_cast<size_t> (count));
        reverb.renderImpulse (left.data(), right.data(), count);
        const double t30 = measureT30 (left, right, rate);
        EXPECT_NEAR (t30, c.decay, 0.2 * c.decay);
    }
}

TEST (PlateReverb, ImpulseHoldsOffForThePreDelayAndRestoresTheInstance)
{
    Reverb reverb;
    reverb.prepare (48000.0f);
    reverb.setPreDelayMs (100.0f);
    reverb.setSize (0.5f);
    const int count = 12000;
    // Filled with 7 so that a sample renderImpulse leaves unwritten shows up as a non-zero value
    // in the pre-delay.
    std::vector<float> left (count, 7.0f), right (count, 7.0f);
    reverb.renderImpulse (left.data(), right.data(), count);

    // 100 ms at 48 kHz. The setting was made after prepare(), so the full 4800 silent samples also
    // show that the impulse uses the new pre-delay at once instead of gliding to it.
    const int preDelay = 4800;
    for (int n = 0; n < preDelay; ++n)
        ASSERT_EQ (left[size_t (n)] + right[size_t (n)], 0.0f) << n;
    float early = 0.0f;
    for (int n = preDelay; n < preDelay + 600; ++n)
        early = std::max (early, std::fabs (left[size_t (n)]) + std::fabs (right[size_t (n)]));
    EXPECT_GT (early, 0.0f);

    EXPECT_FALSE (reverb.isEnabled()) << "renderImpulse restores the enabled flag";
    // The second render must equal the first exactly, so any tail left over from the first one
    // would fail here.
    std::vector<float> again (count), againR (count);
    reverb.renderImpulse (again.data(), againR.data(), count);
    EXPECT_EQ (again, left) << "the tank is cleared before and after";
    reverb.renderImpulse (nullptr, againR.data(), count); // ignored
}

TEST (PlateReverb, MonoBusIsWetOnlyAndMatchesTheImpulseResponse)
{
    zib::dsp::BusReverbSettings settings;
    constexpr int count = 20000;
    Reverb reference;
    reference.prepare (44100.0f);
    applyBusSettings (reference, settings);
    std::vector<float> irL (count), irR (count);
    reference.renderImpulse (irL.data(), irR.data(), count);

    Reverb bus;
    bus.prepare (44100.0f);
    applyBusSettings (bus, settings);
    // The settings came after prepare(). The impulse has to meet a bus that already stands at
    // them, as a glide still under way would move the taps away from the reference.
    bus.reset();
    std::vector<float> mono (count, 0.0f);
    mono[0] = 1.0f;
    // A null right channel selects mono, processed in place. The mono output is expected to be the
    // mean of the two stereo responses, hence the factor 0.5 below.
    bus.process (mono.data(), nullptr, count);
    EXPECT_EQ (mono[0], 0.0f) << "no dry signal at mix 1";
    for (int n = 0; n < count; n += 37)
        ASSERT_NEAR (mono[size_t (n)], 0.5f * (irL[size_t (n)] + irR[size_t (n)]), 1e-6f) << n;
}

TEST (PlateReverb, ProcessAllocatesAndLocksNothing)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    auto reverb = std::make_unique<Reverb>();
    reverb->prepare (48000.0f);
    applyBusSettings (*reverb, {});
    std::vector<float> left (512, 0.1f), right (512, -0.05f);
    // Opened after the reverb and buffers exist, so their allocations are not counted.
    zib::test::RealtimeScope scope;
    for (int b = 0; b < 50; ++b)
    {
        reverb->process (left.data(), right.data(), 512);
        // Moves the room a little in every round, from 0.2 up to 0.69, so the sweeping path is
        // covered along with stereo and mono calls.
        reverb->setSize (0.2f + 0.01f * float (b));
        reverb->process (left.data(), nullptr, 512);
    }
    // Disabling fades out over 30 ms and then clears the tank.
    reverb->setEnabled (false);
    // Four blocks are 2048 samples, more than the 1440 of the fade, so the clearing of the tank
    // falls inside the guarded scope too.
    for (int b = 0; b < 4; ++b)
        reverb->process (left.data(), right.data(), 512);
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
}

TEST (PlateReverb, TailDecaysBelowMinus120dBAndStaysFiniteWithoutDenormals)
{
    struct Case
    {
        float size, decay;
    };
    const Case cases[] = { { 0.3f, 1.0f }, { 1.0f, 6.0f } };
    constexpr float rate = 48000.0f;
    constexpr int block = 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "size " << c.size << " decay " << c.decay);
        auto reverb = std::make_unique<Reverb>();
        reverb->prepare (rate);
        applyBusSettings (*reverb, { true, c.size, c.decay, 10.0f, 8000.0f, 120.0f });
        std::vector<float> left (block), right (block);
        // A fixed seed keeps the noise, and so the result, the same on every run with the same
        // library.
        std::minstd_rand random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

        for (int b = 0; b < 20; ++b)
        {
            for (int n = 0; n < block; ++n)
            {
                left[size_t (n)] = noise (random);
                right[size_t (n)] = noise (random);
            }
            reverb->process (left.data(), right.data(), block);
        }
        // Silence for 2.4 decay times: 60 dB per decay time puts the end far
        // below -120 dB.
        const int silentBlocks = int (2.4f * c.decay * rate) / block;
        float lastPeak = 0.0f;
        bool finite = true, subnormal = false;
        for (int b = 0; b < silentBlocks; ++b)
        {
            // process() writes its output over its input, so the buffers must be zeroed before
            // each block or the tail would be fed back in.
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            reverb->process (left.data(), right.data(), block);
            // Restarted for each block, so only the last one is held against 1e-6, which is -120
            // dB. The finite and subnormal flags gather over the whole tail.
            lastPeak = 0.0f;
            for (int n = 0; n < block; ++n)
            {
                for (float v : { left[size_t (n)], right[size_t (n)] })
                {
                    finite = finite && std::isfinite (v);
                    subnormal = subnormal || isSubnormal (v);
                    lastPeak = std::max (lastPeak, std::fabs (v));
                }
            }
        }
        EXPECT_TRUE (finite);
        EXPECT_FALSE (subnormal);
        EXPECT_LT (lastPeak, 1e-6f);
        EXPECT_FALSE (isSubnormal (reverb->current().loopGain));
    }
}

TEST (PlateReverb, DisablingFadesOutThenPassesAudioUntouched)
{
    Reverb reverb;
    reverb.prepare (48000.0f);
    reverb.setMix (0.5f);
    reverb.setEnabled (true);
    reverb.reset();
    std::vector<float> left (4800, 0.25f), right (4800, 0.1f);
    reverb.process (left.data(), right.data(), 4800);

    reverb.setEnabled (false);
    // 30 ms fade at 48 kHz is 1440 samples; the tank is cleared after it.
    std::vector<float> fadeL (2048, 0.0f), fadeR (2048, 0.0f);
    // The input is silent, so anything heard here is the fading tail and not the dry path.
    reverb.process (fadeL.data(), fadeR.data(), 2048);
    EXPECT_NE (fadeL[10], 0.0f) << "the tail fades, it does not stop";
    for (size_t n = 1441; n < fadeL.size(); ++n)
        ASSERT_EQ (fadeL[n], 0.0f) << n;

    // The mix is still 0.5, so a disabled reverb that went on applying its dry and wet gains would
    // not return exactly 0.5.
    std::vector<float> pass (256, 0.5f);
    reverb.process (pass.data(), nullptr, 256);
    for (float v : pass)
        ASSERT_EQ (v, 0.5f);

    // A non-finite input blows the tank up; the block end clears it.
    reverb.setEnabled (true);
    std::vector<float> bad (64, std::numeric_limits<float>::quiet_NaN());
    reverb.process (bad.data(), nullptr, 64);
    std::vector<float> after (256, 0.0f);
    // Only the block after the bad one is checked. NaN left in the delay lines would come round
    // again here.
    reverb.process (after.data(), nullptr, 256);
    for (float v : after)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (PlateReverb, DecayTimeAtFallsWithFrequencyUnderDamping)
{
    Reverb reverb;
    reverb.prepare (48000.0f);
    reverb.setDecay (3.0f);
    reverb.setDamping (4000.0f);
    // Half a hertz stands in for DC. The result must follow the 3 s set after prepare(), though no
    // block has been processed.
    const float low = reverb.decayTimeAt (0.5f);
    EXPECT_NEAR (low, 3.0f, 0.05f) << "the damping filter passes DC";
    EXPECT_LT (reverb.decayTimeAt (8000.0f), low);
    EXPECT_GT (reverb.decayTimeAt (8000.0f), 0.0f);
}

TEST (PlateReverb, SizeAndPreDelayChangesSweepAtBoundedSpeed)
{
    // Delay lengths must glide, not jump: at most 0.08 samples of pre-delay
    // and 0.000017965416 of room scale per sample.
    Reverb reverb;
    reverb.setSize (0.0f);
    reverb.setPreDelayMs (0.0f);
    reverb.setEnabled (true);
    // Lands on the smallest room and no pre-delay, so the changes below start a glide from known
    // values.
    reverb.prepare (48000.0f);
    reverb.setSize (1.0f);
    reverb.setPreDelayMs (250.0f);
    std::vector<float> block (1000, 0.0f);
    float scale = reverb.current().roomScale;
    float preDelay = reverb.current().preDelaySamples;
    for (int b = 0; b < 5; ++b)
    {
        reverb.process (block.data(), nullptr, 1000);
        // 1000 samples * 0.08 = 80. Five blocks cover 400 of the 12000 samples to go, so the speed
        // limit governs throughout.
        EXPECT_NEAR (reverb.current().preDelaySamples - preDelay, 80.0f, 0.05f) << "far from its target it moves at the limit";
        EXPECT_NEAR (reverb.current().roomScale - scale, 1000 * 0.000017965416f, 1e-5f);
        scale = reverb.current().roomScale;
        preDelay = reverb.current().preDelaySamples;
    }
    // The room has about 2.016 of scale to cover, some 112000 samples at this speed, so after 5000
    // it must still be on its way.
    EXPECT_LT (reverb.current().roomScale, reverb.targets().roomScale);
}

// While the room stands still the output taps are read block by block; the
// result must be the per-sample path's bit for bit, in mono and stereo, for
// any block size (also longer than one pass), across size, pre-delay and
// decay changes (the room sweeps, then settles), a switch-off and back on,
// silence into the resting tank and a non-finite input that restarts it.
TEST (PlateReverb, BlockTapsMatchThePerSampleTickBitForBit)
{
    struct Case
    {
        bool stereo;
        int block;
    };
    const Case cases[] = { { false, 1 }, { false, 32 }, { false, 100 }, { false, 512 }, { true, 7 }, { true, 1000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.stereo ? "stereo" : "mono") << ", block " << c.block);
        const auto run = [&c] (bool perSample) {
            // Selects the path for this run and has to stay in scope until the rendering is done,
            // hence the named local.
            const zib::test::ScopedReferencePaths reference (perSample);
            auto reverb = std::make_unique<Reverb>();
            applyBusSettings (*reverb, {});
            reverb->prepare (48000.0f);
            std::mt19937 rng (3);
            std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
            std::vector<float> out;
            constexpr int kFrames = 96000;
            for (int start = 0, b = 0; start < kFrames; start += c.block, ++b)
            {
                const int n = std::min (c.block, kFrames - start);
                const int at = start / 4800; // a new event every 100 ms
                // True for the first block that starts in each 4800-sample window, so an event
                // fires once for any block size used here. With 512-sample blocks, window 1 fires
                // at start 5120, where 5120 % 4800 = 320.
                if (start % 4800 < n)
                {
                    switch (at)
                    {
                        case 3: reverb->setSize (0.9f); break;
                        case 6: reverb->setPreDelayMs (40.0f); break;
                        case 8: reverb->setDecay (6.0f); break;
                        // The reverb stays off for about 4800 samples, longer than its 1440-sample
                        // fade, so it comes back on from a cleared tank.
                        case 10: reverb->setEnabled (false); break;
                        case 11: reverb->setEnabled (true); break;
                        default: break;
                    }
                }
                std::vector<float> l (static_cast<size_t> (n)), r (l);
                for (int i = 0; i < n; ++i)
                {
                    // Sound, then silence long enough to rest, then sound again.
                    const bool quiet = start + i >= 60000 && start + i < 90000;
                    l[static_cast<size_t> (i)] = quiet ? 0.0f : noise (rng);
                    // Drawn for mono as well, so the noise sequence is the same for every case,
                    // whatever the block size.
                    r[static_cast<size_t> (i)] = quiet ? 0.0f : noise (rng);
                }
                // Picks the block that holds sample 91000 and sets one infinity at its offset.
                // With 512-sample blocks that block starts at 90624, so the offset is 376.
                if (start <= 91000 && 91000 < start + n)
                    l[static_cast<size_t> (91000 - start)] = std::numeric_limits<float>::infinity();
                reverb->process (l.data(), c.stereo ? r.data() : nullptr, n);
                out.insert (out.end(), l.begin(), l.end());
                if (c.stereo)
                    out.insert (out.end(), r.begin(), r.end());
            }
            return out;
        };
        const auto blockTaps = run (false);
        const auto reference = run (true);
        ASSERT_EQ (blockTaps.size(), reference.size());
        // The size itself means no difference was found, and the loop ends at the first one.
        size_t firstDiff = blockTaps.size();
        for (size_t i = 0; i < blockTaps.size() && firstDiff == blockTaps.size(); ++i)
            if (std::memcmp (&blockTaps[i], &reference[i], sizeof (float)) != 0)
                firstDiff = i;
        EXPECT_EQ (firstDiff, blockTaps.size()) << "first differing sample";
    }
}
