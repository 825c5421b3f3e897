/*
 * Checks the delay effect by feeding it impulses, sines and silence, then comparing the output,
 * and in places its internal fields, with values worked out by hand. A delay is built by one
 * helper at 48 kHz, and the longer signals go through another helper that cuts them into blocks,
 * so echoes must survive block borders. Processing overwrites its buffers, which is why a signal
 * serves as both input and result. A null right channel selects mono. Glides, crossfades and fades
 * advance only as samples are processed, so the order and length of the process calls decide what
 * each check sees.
 */
#include "dsp/DigitalDelay.h"

#include "DspTestSignals.h"
#include "support/RealtimeGuard.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using zib::dsp::DigitalDelay;

namespace
{
using zib::test::energyOver;
using zib::test::peakIndex;

// The delay holds 1.5 MB of line memory: always on the heap.
std::unique_ptr<DigitalDelay> makeDelay (float seconds, float feedback, bool pingPong, float mix = 1.0f,
                                         float toneHz = 16000.0f)
{
    // The controls are set before prepare, and the tests rely on the delay starting out with these
    // values: a first echo is expected at exactly the requested time, with no glide or crossfade
    // towards it.
    auto d = std::make_unique<DigitalDelay>();
    d->setTime (seconds);
    d->setFeedback (feedback);
    d->setTone (toneHz);
    d->setPingPong (pingPong);
    d->setMix (mix);
    d->setEnabled (true);
    d->prepare (48000.0f);
    return d;
}

// Adds signed samples over [from, to), with the end limited to the signal's length. The sign
// matters: a filter with unity gain at DC spreads an impulse out but keeps its sum, so this
// measures an echo's gain where a peak would not.
double sumOver (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double s = 0.0;
    for (std::size_t i = from; i < std::min (to, x.size()); ++i)
        s += x[i];
    return s;
}

// Walks through the signal in place and shortens the last block: 12000 samples in blocks of 256
// make 46 full blocks and one of 224. When right is given it must be at least as long as left,
// because only left's size is checked.
void processInBlocks (DigitalDelay& d, std::vector<float>& left, std::vector<float>* right, int block = 256)
{
    for (std::size_t pos = 0; pos < left.size(); pos += static_cast<std::size_t> (block))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (block), left.size() - pos));
        d.process (left.data() + pos, right != nullptr ? right->data() + pos : nullptr, n);
    }
}
} // namespace

// The expected time is beats times 60 / bpm, then limited to 0.02 to 2 s. Index 1 is a third of a
// beat, so at 120 bpm it gives 0.5 / 3 = 1/6 s.
TEST (DigitalDelay, DivisionTable)
{
    struct Case
    {
        int index;
        float bpm, seconds;
    };
    const Case cases[] = {
        { 5, 120.0f, 0.5f },   // one beat
        { 7, 30.0f, 2.0f },    // 4 s, limited to 2
        { 0, 0.0f, 0.125f },   // tempo at most 1 means 120
        { 0, 1.0f, 0.125f },
        { 9, 120.0f, 1.0f },   // index above 7 reads as 7
        { -2, 120.0f, 0.125f }, // below 0 reads as 0
        { 1, 120.0f, 1.0f / 6.0f },
        { 3, 90.0f, 2.0f / 3.0f * 60.0f / 90.0f },
        { 6, 60.0f, 1.5f },
        { 0, 1000.0f, 0.02f }, // 15 ms, raised to 20
    };
    for (const auto& c : cases)
        EXPECT_NEAR (DigitalDelay::divisionSeconds (c.index, c.bpm), c.seconds, 1e-6f) << c.index << " @ " << c.bpm;
    EXPECT_FLOAT_EQ (DigitalDelay::divisionBeats (4), 0.75f);
}

TEST (DigitalDelay, EchoTimesAndFeedbackDecayFromAnImpulse)
{
    for (const float feedback : { 0.0f, 0.5f, 0.8f })
    {
        // With no right channel and ping-pong off, one impulse shows the delay's plain response.
        auto d = makeDelay (0.1f, feedback, false);
        std::vector<float> x (48000, 0.0f);
        x[0] = 1.0f;
        processInBlocks (*d, x, nullptr);

        // 0.1 s at 48 kHz. The windows below end 2000 samples after an echo, well before the next
        // one, so neighbouring echoes never mix in a sum.
        constexpr std::size_t kEcho = 4800;
        EXPECT_NEAR (x[0], 0.0f, 1e-7f); // mix 1: wet only
        for (std::size_t i = 1; i < kEcho; ++i)
            ASSERT_EQ (x[i], 0.0f) << "nothing before the first echo, sample " << i;
        for (std::size_t k = 1; k <= 4; ++k)
        {
            // At feedback 0 only the first echo exists, and a silent window has no peak to locate.
            if (feedback > 0.0f || k == 1)
            {
                EXPECT_EQ (peakIndex (x, k * kEcho - 10, k * kEcho + 100), k * kEcho) << "echo " << k;
            }
            // The tone filter has unity gain at DC, so each echo's area is the
            // previous one's times the feedback.
            const double area = sumOver (x, k * kEcho - 10, k * kEcho + 2000);
            // At feedback 0.5 the areas are 1, 0.5, 0.25 and 0.125. At feedback 0, pow (0, 0) is
            // 1, so the first echo is still expected in full and the later ones as 0.
            EXPECT_NEAR (area, std::pow (feedback, static_cast<double> (k - 1)), 1e-4) << "echo " << k << " fb " << feedback;
        }
    }
}

TEST (DigitalDelay, PingPongAlternatesBetweenChannels)
{
    auto d = makeDelay (0.05f, 0.7f, true);
    std::vector<float> left (24000, 0.0f), right (24000, 0.0f);
    // Only the left channel gets the impulse, so odd echoes must come out on the left and even
    // ones on the right.
    left[0] = 1.0f;
    processInBlocks (*d, left, &right);
    constexpr std::size_t kEcho = 2400;
    for (std::size_t k = 1; k <= 6; ++k)
    {
        const double l = energyOver (left, k * kEcho - 5, k * kEcho + 1000);
        const double r = energyOver (right, k * kEcho - 5, k * kEcho + 1000);
        const bool onLeft = (k % 2) == 1;
        // Energy goes with the square of the level, hence the exponent 2k: the floor for the first
        // echo is 0.001 x 0.49. The other channel must stay practically silent, which shows that
        // nothing leaks across.
        EXPECT_GT (onLeft ? l : r, 1e-3 * std::pow (0.7, 2.0 * static_cast<double> (k))) << "echo " << k;
        EXPECT_LT (onLeft ? r : l, 1e-12) << "echo " << k;
    }

    // A mono bus averages the two lines: each echo is half as loud as without ping-pong.
    auto on = makeDelay (0.05f, 0.5f, true);
    auto off = makeDelay (0.05f, 0.5f, false);
    std::vector<float> a (12000, 0.0f), b (12000, 0.0f);
    a[0] = b[0] = 1.0f;
    processInBlocks (*on, a, nullptr);
    processInBlocks (*off, b, nullptr);
    // At feedback 0.5 the plain delay gives areas of 1, 0.5 and 0.25, so ping-pong in mono must
    // give 0.5, 0.25 and 0.125.
    for (std::size_t k = 1; k <= 3; ++k)
        EXPECT_NEAR (sumOver (a, k * kEcho - 5, k * kEcho + 1500), 0.5 * sumOver (b, k * kEcho - 5, k * kEcho + 1500), 1e-4);
}

TEST (DigitalDelay, TimeChangesCrossfadeOneAfterAnother)
{
    // 305 Hz: the 0.1 s change is 30.5 periods, so old and new echoes are in
    // opposite phase and a hard switch would jump by twice the amplitude.
    constexpr double kHz = 305.0;
    // Runs one sine through two time changes and returns the largest jump between neighbouring
    // samples. A positive crossfadeStep replaces the delay's own step per sample, so 1 completes a
    // crossfade in a single sample. The bookkeeping checks hold only at the normal speed, where
    // the second change arrives while the first is still fading.
    const auto steepestAfterChanges = [] (float crossfadeStep, bool checkBookkeeping) {
        auto d = makeDelay (0.2f, 0.6f, false, 1.0f);
        if (crossfadeStep > 0.0f)
            d->xfadeStep = crossfadeStep;
        auto y = zib::test::sine (kHz, 48000.0, 48000, 0.5);
        d->process (y.data(), nullptr, 24000);
        d->setTime (0.3f);
        d->process (y.data() + 24000, nullptr, 480); // 10 ms into the first crossfade
        d->setTime (0.25f);
        d->process (y.data() + 24480, nullptr, 1);
        if (checkBookkeeping)
        {
            EXPECT_FLOAT_EQ (d->toSamples, 14400.0f);
            EXPECT_FLOAT_EQ (d->pendingSamples, 12000.0f); // waits for the first one
        }
        // The first crossfade began at sample 24000 and lasts 1440 samples, so it ends near 25440.
        // This call stops at 25481, which leaves the waiting change just started, with its
        // position strictly between 0 and 1.
        d->process (y.data() + 24481, nullptr, 1000); // the first finishes at 30 ms
        if (checkBookkeeping)
        {
            EXPECT_FLOAT_EQ (d->fromSamples, 14400.0f);
            EXPECT_FLOAT_EQ (d->toSamples, 12000.0f);
            // A negative value means that no change is waiting.
            EXPECT_LT (d->pendingSamples, 0.0f);
            EXPECT_GT (d->xfadePos, 0.0f);
            EXPECT_LT (d->xfadePos, 1.0f);
        }
        d->process (y.data() + 25481, nullptr, 48000 - 25481);
        if (checkBookkeeping)
        {
            EXPECT_EQ (d->xfadePos, 1.0f);
        }
        float steepest = 0.0f;
        // Starts after the echoes have set in at samples 9600 and 19200, so only the time changes
        // from 24000 on can add a jump.
        for (std::size_t i = 20000; i < y.size(); ++i)
            steepest = std::max (steepest, std::fabs (y[i] - y[i - 1]));
        return steepest;
    };

    // The echo of a sine at feedback 0.6 cannot change faster than this per sample.
    const float sineSlope = static_cast<float> (0.5 * 2.0 * zib::test::kTestPi * kHz / 48000.0);
    // Repeated echoes add up to at most 1 / (1 - 0.6) = 2.5 times one echo's slope; the factor 1.2
    // leaves room for the crossfade itself.
    const float smooth = steepestAfterChanges (0.0f, true);
    EXPECT_LT (smooth, 1.2f * sineSlope / (1.0f - 0.6f));
    EXPECT_GT (steepestAfterChanges (1.0f, false), 5.0f * smooth); // the same changes switched at once
}

TEST (DigitalDelay, EnableFadeAndClearing)
{
    // Disabled and faded out: the buffer is left untouched.
    auto d = makeDelay (0.1f, 0.5f, false, 0.5f);
    d->setEnabled (false);
    d->reset();
    std::vector<float> x (512, 0.25f);
    d->process (x.data(), nullptr, 512);
    for (float v : x)
        EXPECT_EQ (v, 0.25f);

    // Disabling fades out over 30 ms, then clears the memory.
    auto e = makeDelay (0.05f, 0.9f, false);
    std::vector<float> impulse (4000, 0.0f);
    impulse[0] = 1.0f;
    e->process (impulse.data(), nullptr, 4000);
    e->setEnabled (false);
    // 1440 samples are exactly 30 ms at 48 kHz, so the fade must reach 0 and the clearing must
    // happen within this one call.
    std::vector<float> silence (1440, 0.0f);
    e->process (silence.data(), nullptr, 1440);
    EXPECT_EQ (e->fade, 0.0f);
    EXPECT_EQ (e->toneL, 0.0f);
    EXPECT_TRUE (std::all_of (e->leftLine, e->leftLine + DigitalDelay::kLineSize, [] (float v) { return v == 0.0f; }));

    // Enabling during the fade-out keeps the remaining echoes.
    auto f = makeDelay (0.02f, 0.9f, false);
    std::vector<float> hit (2000, 0.0f);
    hit[0] = 1.0f;
    f->process (hit.data(), nullptr, 2000);
    f->setEnabled (false);
    // 200 samples are about 4 ms of the 30 ms fade, so the memory has not been cleared when the
    // delay is enabled again. Echoes come 960 samples apart, so four more fall into the 4000
    // samples that follow.
    std::vector<float> part (200, 0.0f);
    f->process (part.data(), nullptr, 200);
    f->setEnabled (true);
    std::vector<float> after (4000, 0.0f);
    f->process (after.data(), nullptr, 4000);
    EXPECT_GT (energyOver (after, 0, 4000), 1e-3);
}

TEST (DigitalDelay, ControlChangesGlideAndLand)
{
    auto d = makeDelay (0.1f, 0.2f, false, 0.5f);
    std::vector<float> x (480, 0.0f);
    d->process (x.data(), nullptr, 480);
    d->setFeedback (0.9f);
    d->setMix (0.0f);
    d->process (x.data(), nullptr, 480); // 10 ms: on its way
    EXPECT_GT (d->feedbackGlide.value, 0.2f);
    EXPECT_LT (d->feedbackGlide.value, 0.9f);
    // 100 blocks of 480 samples make one second. The comparisons below are exact, so a glide must
    // land on its target and not just come close to it.
    for (int block = 0; block < 100; ++block)
        d->process (x.data(), nullptr, 480);
    EXPECT_EQ (d->feedbackGlide.value, 0.9f);
    EXPECT_EQ (d->dryGlide.value, 1.0f);
    EXPECT_EQ (d->wetGlide.value, 0.0f);
}

TEST (DigitalDelay, RunawayFeedbackClearsAtTheEndOfTheBlock)
{
    // A constant 1 at feedback 0.95 would build up towards 1 / (1 - 0.95) = 20. Each block is as
    // long as the delay, so the level gains one more pass per block.
    auto d = makeDelay (0.02f, 0.95f, false);
    std::vector<float> loud (960, 1.0f);
    bool cleared = false;
    for (int block = 0; block < 400 && ! cleared; ++block)
    {
        // The previous call replaced the input with its output, so the buffer is filled again.
        std::fill (loud.begin(), loud.end(), 1.0f);
        d->process (loud.data(), nullptr, 960);
        // Steady positive input keeps the tone filter's state away from 0, so a zero there
        // together with a rewound write position marks a clear.
        cleared = d->toneL == 0.0f && d->leftPos == 0;
    }
    EXPECT_TRUE (cleared);
}

TEST (DigitalDelay, SettersClampAndSilenceLeavesNoDenormals)
{
    auto d = makeDelay (5.0f, 2.0f, false, 3.0f, 100.0f);
    EXPECT_EQ (d->timeSec, 2.0f);
    EXPECT_EQ (d->feedback, 0.95f);
    EXPECT_EQ (d->mix, 1.0f);
    EXPECT_EQ (d->toneHz, 1200.0f);
    d->setTime (0.0f);
    EXPECT_EQ (d->timeSec, 0.02f);

    // Runs with the processor's flush to zero off and on, since the filter states must reach 0
    // without its help.
    for (const bool flushToZero : { false, true })
    {
        zib::test::ScopedFlushToZero ftz (flushToZero);
        auto e = makeDelay (0.02f, 0.9f, true, 1.0f, 1200.0f);
        std::vector<float> x (480, 0.0f);
        x[0] = 1.0f;
        bool subnormal = false;
        // 2000 blocks last 20 s, or 1000 passes of 20 ms. A level shrinking by 0.9 per pass drops
        // below the smallest normal float after about 830, so the run goes through the critical
        // range.
        for (int block = 0; block < 2000 && ! subnormal; ++block)
        {
            e->process (x.data(), nullptr, 480);
            std::fill (x.begin(), x.end(), 0.0f);
            subnormal = zib::test::isSubnormal (e->toneL) || zib::test::isSubnormal (e->toneR);
        }
        EXPECT_FALSE (subnormal) << "ftz " << flushToZero;
        EXPECT_EQ (e->toneL, 0.0f);
    }
}

TEST (DigitalDelay, ProcessesWithoutAllocatingOrLocking)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    auto d = makeDelay (0.3f, 0.6f, true, 0.5f);
    // The signals are created before the scope opens, so their own allocations are not counted.
    auto left = zib::test::sine (220.0, 48000.0, 512, 0.5);
    auto right = left;
    zib::test::RealtimeScope scope;
    for (int block = 0; block < 20; ++block)
    {
        // A time change in mid-run brings the crossfade under the guard as well, in both stereo
        // and mono.
        if (block == 5)
            d->setTime (0.1f);
        d->process (left.data(), right.data(), 512);
        d->process (left.data(), nullptr, 512);
    }
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
}
