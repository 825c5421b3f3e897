/*
 * Feeds known signals through a stutter effect that records a slice of its input and then replays
 * it in place of the live sound. A rig owns the memory the effect records into and three channel
 * buffers, which are processed in place, block by block. Calls to start and stop only schedule;
 * they take hold as frames are processed, so tests run at least one frame before they look at the
 * heads. A running frame count keeps the input signal continuous from one run to the next.
 */
#include "dsp/StutterEffect.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using zib::dsp::Stutter;
namespace stutter = zib::dsp::stutter;

constexpr int kFramesPerQuarter = 24000; // 120 BPM at 48 kHz

// Comes to 144000 frames, well above the 12000-frame runs made while allocations are being
// counted.
constexpr int kReserveFrames = 6 * kFramesPerQuarter;

// A stutter with the owner's zeroed memory and three channel buffers.
struct StutterRig
{
    // The effect gets only a pointer to this memory, so the vector must not be resized while the
    // rig is in use.
    std::vector<float> memory = std::vector<float> (Stutter::kBufferSamples, 0.0f);
    Stutter fx;
    std::vector<float> channel[3];
    float* slots[3] {};

    explicit StutterRig (float rate = 48000.0f, stutter::Settings s = {})
    {
        for (auto& c : channel)
            c.reserve (size_t (kReserveFrames)); // no allocation inside real-time scopes
        fx.buffer = memory.data();
        fx.prepare (rate);
        fx.setSettings (s);
    }

    // Runs n frames of the signal sig(frame index since the rig started) on
    // every channel (negated on channel 1) and returns channel 0.
    template <typename Signal>
    const std::vector<float>& run (int n, Signal sig, int block = 64)
    {
        // Sets the size and clears the channel without allocating, as long as n stays within the
        // reserved frames.
        for (auto& c : channel)
            c.assign (size_t (n), 0.0f);
        for (int i = 0; i < n; ++i)
        {
            // Uses the frame count since the rig was built, so a second run goes on where the
            // first ended: after 6000 frames it starts at sig (6000).
            const float v = sig (frame + i);
            channel[0][size_t (i)] = v;
            // Each channel gets a different version of the signal, so a slice read from the wrong
            // channel would show.
            channel[1][size_t (i)] = -v;
            channel[2][size_t (i)] = 0.5f * v;
        }
        for (int start = 0; start < n; start += block)
        {
            for (int k = 0; k < 3; ++k)
                slots[k] = channel[k].data() + start;
            // The last block may be shorter: 100 frames in blocks of 64 give 64 and then 36.
            fx.process (slots, 3, std::min (block, n - start));
        }
        frame += n;
        // This is a reference to the rig's own buffer, which the next run overwrites. Callers that
        // need the values later must take a copy.
        return channel[0];
    }

    int frame = 0;
};

// A sawtooth from -0.5 to just under 0.5. Its period of 7919 frames is longer than the 6000-frame
// slice compared below, so within that slice a value belongs to one position. It is never exactly
// 0, which sets it apart from silence.
float ramp (int i) { return float (i % 7919) / 7919.0f - 0.5f; }
float silence (int) { return 0.0f; }
} // namespace

TEST (StutterEffect, SliceCaptureIsLimitedToItsRange)
{
    struct Case
    {
        float rate;
        int requested, captured;
    };
    // The shortest slice is 16 frames. The longest is four seconds or 191996 frames, whichever is
    // less: 4 * 44100 = 176400 fits, while 4 * 48000 = 192000 is cut to 191996.
    const Case cases[] = {
        { 48000.0f, 5, 16 },          { 48000.0f, 1000, 1000 },     { 48000.0f, 10000000, 191996 },
        { 44100.0f, 10000000, 176400 }, { 96000.0f, 10000000, 191996 }, { 192000.0f, 200000, 191996 },
        { 22050.0f, 90000, 88200 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.requested << " frames");
        StutterRig rig (c.rate);
        rig.fx.start (c.requested, 0, 0, kFramesPerQuarter);
        // One frame is enough for the scheduled begin to take hold and fix the slice length.
        rig.run (1, ramp);
        EXPECT_EQ (rig.fx.currentHead().sliceLen, c.captured);
        EXPECT_TRUE (rig.fx.currentHead().active);
    }
    // Two longest slices follow each other inside the buffer without overlap,
    // so the tail of one run survives the next capture.
    static_assert (2 * Stutter::kLongestSliceFrames <= Stutter::kBufferFrames);
}

TEST (StutterEffect, LongestSlicesAt96kHzKeepTheTailIntact)
{
    StutterRig rig (96000.0f);
    const int slice = rig.fx.maxSliceFrames();
    rig.fx.start (slice, 0, 0, 48000);
    // The extra 1000 frames carry the head past the capture into its first repeat, so the next
    // start interrupts a run that is replaying.
    rig.run (slice + 1000, [] (int) { return 0.25f; });
    ASSERT_GE (rig.fx.currentHead().repeatIndex, 1);
    rig.fx.start (slice, 0, 0, 48000);
    rig.run (slice, [] (int) { return -0.75f; });
    // The new slice is placed right behind the old one, not over it.
    EXPECT_EQ (rig.fx.currentHead().start, slice);
    // The first slice still holds the first signal, the second the new one.
    for (int n = 0; n < slice; n += 997)
    {
        ASSERT_EQ (rig.memory[size_t (n)], 0.25f) << n;
        ASSERT_EQ (rig.memory[size_t (slice + n)], -0.75f) << n;
        ASSERT_EQ (rig.memory[size_t (Stutter::kBufferFrames + slice + n)], 0.75f) << "channel 1";
    }
}

TEST (StutterEffect, RepeatLengthsFollowTheTimingFunctions)
{
    struct Case
    {
        float ramp;
        stutter::Rate rate;
    };
    const Case cases[] = {
        { 0.0f, stutter::Rate::Sixteenth },  { 1.0f, stutter::Rate::Sixteenth }, { 0.5f, stutter::Rate::Quarter },
        { 0.3f, stutter::Rate::EighthTriplet }, { 1.0f, stutter::Rate::SixtyFourth },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ramp " << c.ramp << " rate " << int (c.rate));
        stutter::Settings s;
        s.ramp = c.ramp;
        StutterRig rig (48000.0f, s);
        const double sliceQ = stutter::rateQ (c.rate);
        // Adding 0.5 before the cast rounds to the nearest frame instead of down.
        const int sliceFrames = int (sliceQ * kFramesPerQuarter + 0.5);
        rig.fx.start (sliceFrames, 0, 0, kFramesPerQuarter);

        // Frame-by-frame, note where each repeat begins.
        // The capture's first frame is processed before the first check.
        std::vector<int> starts { -1 };
        int lastIndex = 0;
        for (int n = 0; n < 4 * kFramesPerQuarter && starts.size() < 12; ++n)
        {
            // One frame at a time, because the repeat index can only be read between calls to
            // process.
            rig.run (1, silence, 1);
            const int index = rig.fx.currentHead().repeatIndex;
            if (index != lastIndex)
            {
                // The index moves on after the last frame of a repeat. For a slice of S frames the
                // first change is seen at n = S - 1, and S - 1 - (-1) = S, which is why the list
                // starts at -1.
                starts.push_back (n);
                lastIndex = index;
            }
        }
        // Four marks give the capture and at least two whole repeats to compare.
        ASSERT_GE (starts.size(), 4u);
        EXPECT_EQ (starts[1] - starts[0], sliceFrames) << "repeat 0 is the capture";
        for (size_t j = 1; j + 1 < starts.size(); ++j)
        {
            // The expected length can be a fraction of a frame while a repeat begins on a whole
            // one, hence the tolerance of one frame.
            const double expected = stutter::repeatLengthQ (s, sliceQ, int (j)) * kFramesPerQuarter;
            EXPECT_NEAR (starts[j + 1] - starts[j], expected, 1.0) << "repeat " << j;
        }
    }
}

TEST (StutterEffect, RepeatsReplayTheSliceForwardReversedAndPitched)
{
    struct Case
    {
        const char* name;
        float pitch;
        uint8_t reverse;
        // Index into the captured slice read at position p of repeat 1.
        int (*index) (int p, int slice);
    };
    // Only repeat 1 is compared. It is an odd one, so reverse settings 1 and 2 expect the same
    // backward reading. An octave up reads at double speed and wraps: position 3500 reads 7000 %
    // 6000 = 1000.
    const Case cases[] = {
        { "forward", 0.0f, 0, [] (int p, int) { return p; } },
        { "reversed", 0.0f, 2, [] (int p, int slice) { return slice - 1 - p; } },
        { "odd repeats reversed", 0.0f, 1, [] (int p, int slice) { return slice - 1 - p; } },
        { "octave up", 12.0f, 0, [] (int p, int slice) { return (2 * p) % slice; } },
    };
    constexpr int slice = 6000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        stutter::Settings s;
        s.pitch = c.pitch;
        s.reverse = c.reverse;
        StutterRig rig (48000.0f, s);
        rig.fx.start (slice, 0, 0, kFramesPerQuarter);
        const auto captured = rig.run (slice, ramp);
        EXPECT_EQ (rig.fx.currentHead().repeatIndex, 1);
        // Silent input means that what is heard comes from the slice alone. The comparison leaves
        // out 200 frames at each edge, as a 2 ms fade is 96 frames at 48 kHz.
        const auto repeat = rig.run (slice, silence);
        // Away from the 2 ms edge fades the repeat is the slice itself.
        for (int p = 200; p < slice - 200; p += 7)
            ASSERT_NEAR (repeat[size_t (p)], ramp (c.index (p, slice)), 1e-6f) << p;
        EXPECT_NEAR (rig.channel[1][3000], -repeat[3000], 1e-6f) << "channels keep their own slices";
        (void) captured;
    }
}

TEST (StutterEffect, GateDecayAndMixShapeTheRepeats)
{
    constexpr int slice = 4800;
    {
        SCOPED_TRACE ("gate 0.5: silent second half");
        stutter::Settings s;
        s.gate = 0.5f;
        StutterRig rig (48000.0f, s);
        rig.fx.start (slice, 0, 0, kFramesPerQuarter);
        rig.run (slice, ramp);
        // The input stays at 0.3 during the repeats, so exact zeros show that the closed gate does
        // not let the live signal through.
        const auto repeats = rig.run (2 * slice, [] (int) { return 0.3f; });
        for (int p = slice / 2; p < slice; ++p)
        {
            ASSERT_EQ (repeats[size_t (p)], 0.0f) << p;
            ASSERT_EQ (repeats[size_t (slice + p)], 0.0f) << p;
        }
        EXPECT_NE (repeats[size_t (slice / 4)], 0.0f);
    }
    {
        SCOPED_TRACE ("decay 1: repeat j at 0.15^j");
        stutter::Settings s;
        s.decay = 1.0f;
        StutterRig rig (48000.0f, s);
        rig.fx.start (slice, 0, 0, kFramesPerQuarter);
        rig.run (slice, [] (int) { return 0.5f; });
        const auto repeats = rig.run (2 * slice, silence);
        // Read in the middle of each repeat, away from the edge fades: 0.5 * 0.15 = 0.075, then
        // 0.01125 for the second.
        EXPECT_NEAR (repeats[size_t (slice / 2)], 0.5f * 0.15f, 1e-6f);
        EXPECT_NEAR (repeats[size_t (slice + slice / 2)], 0.5f * 0.15f * 0.15f, 1e-6f);
    }
    {
        SCOPED_TRACE ("mix 0: untouched");
        stutter::Settings s;
        s.mix = 0.0f;
        StutterRig rig (48000.0f, s);
        rig.fx.start (slice, 0, 0, kFramesPerQuarter);
        rig.run (slice, ramp);
        // The ramp goes on into its second slice length, so a replayed slice would differ from the
        // expected ramp (slice + p).
        const auto repeats = rig.run (slice, ramp);
        for (int p = 0; p < slice; ++p)
            ASSERT_EQ (repeats[size_t (p)], ramp (slice + p));
    }
}

TEST (StutterEffect, StartAndStopScheduleAndCancelEachOther)
{
    {
        StutterRig rig;
        rig.fx.start (1000, 100, 0, kFramesPerQuarter);
        rig.fx.stop (0);
        rig.run (500, ramp);
        EXPECT_FALSE (rig.fx.currentHead().active) << "stop(0) cancels the pending begin";
        EXPECT_FALSE (rig.fx.isActive());
    }
    {
        StutterRig rig;
        rig.fx.stop (20);
        rig.fx.start (1000, 50, 0, kFramesPerQuarter);
        // Covers frames 0 to 49. The begin is due on frame 50, which the next one-frame run
        // processes.
        rig.run (50, ramp);
        EXPECT_FALSE (rig.fx.currentHead().active);
        rig.run (1, ramp);
        EXPECT_TRUE (rig.fx.currentHead().active) << "begins 50 frames later";
        rig.run (5000, ramp);
        EXPECT_TRUE (rig.fx.currentHead().active) << "the earlier stop was cancelled";
    }
    {
        // A run of zero length holds until stop; then the wet level falls in
        // 5 ms and the head stops.
        StutterRig rig;
        rig.fx.start (1000, 0, 0, kFramesPerQuarter);
        rig.run (48000, ramp);
        EXPECT_TRUE (rig.fx.currentHead().active);
        EXPECT_EQ (rig.fx.wetLevel(), 1.0f);
        rig.fx.stop (10);
        // Ten frames until the stop and 240 of fall make 250, which leaves 20 to spare.
        rig.run (10 + 260, ramp); // 5 ms fall is 240 frames
        EXPECT_FALSE (rig.fx.currentHead().active);
        EXPECT_FALSE (rig.fx.isActive());
        const auto after = rig.run (100, ramp);
        // The frame count has already moved on by 100, so index 50 of this run is frame rig.frame
        // - 50.
        EXPECT_EQ (after[50], ramp (rig.frame - 50)) << "idle: audio untouched";
    }
    {
        // A run length releases by itself.
        StutterRig rig;
        rig.fx.start (1000, 0, 3000, kFramesPerQuarter);
        rig.run (3000, ramp);
        EXPECT_TRUE (rig.fx.currentHead().active);
        // The run ends at 3000 frames but stays active while its level falls; 300 more frames
        // cover that fall of 240.
        rig.run (300, ramp);
        EXPECT_FALSE (rig.fx.isActive());
    }
}

TEST (StutterEffect, NewBeginDuringRepeatsCrossfadesFromTheTail)
{
    StutterRig rig;
    rig.fx.start (2000, 0, 0, kFramesPerQuarter);
    rig.run (3000, ramp);
    // Copied before the new start, because the current head is replaced once the next frame is
    // processed.
    const auto old = rig.fx.currentHead();
    ASSERT_EQ (old.repeatIndex, 1);
    rig.fx.start (1500, 0, 0, kFramesPerQuarter);
    rig.run (1, ramp);
    EXPECT_EQ (rig.fx.currentHead().start, old.start + old.sliceLen);
    EXPECT_TRUE (rig.fx.currentHead().fadeIn);
    EXPECT_EQ (rig.fx.tailHead().start, old.start);
    // The new capture must still be under way when the crossfade is over, so the repeat index
    // stays at 0.
    rig.run (rig.fx.fadeFrames(), ramp);
    EXPECT_EQ (rig.fx.currentHead().repeatIndex, 0);
    EXPECT_TRUE (rig.fx.isActive());
}

TEST (StutterEffect, ProcessAllocatesAndLocksNothing)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    stutter::Settings s;
    s.filter = 0.7f;
    s.ramp = 0.5f;
    s.reverse = 1;
    StutterRig rig (48000.0f, s);
    // Opened after the rig has allocated its memory, but before start, so scheduling is measured
    // as well as processing.
    zib::test::RealtimeScope scope;
    rig.fx.start (3000, 10, 20000, kFramesPerQuarter);
    rig.run (12000, ramp, 480);
    // Comes 12000 frames into a run of 20000, so the crossfade from the old head to the new one is
    // measured too.
    rig.fx.start (1000, 0, 0, kFramesPerQuarter);
    rig.run (12000, ramp, 480);
    rig.fx.stop (5);
    rig.run (4800, ramp, 480);
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
}

TEST (StutterEffect, FilterSweepsAcrossTheFirstBar)
{
    // A closing low-pass over a repeated 8 kHz slice: loud at the start of
    // the run, far down once the sweep has reached 150 Hz after one bar.
    stutter::Settings s;
    s.filter = -1.0f;
    StutterRig rig (48000.0f, s);
    rig.fx.start (600, 0, 0, kFramesPerQuarter);
    // At 8 kHz a period is 6 frames, so the 600-frame slice holds 100 whole periods and its
    // repeats join without a jump.
    auto tone = [] (int i) { return float (std::sin (2.0 * 3.14159265358979 * 8000.0 * i / 48000.0)); };
    float earlyPeak = 0.0f, latePeak = 0.0f;
    // Held by reference, so it must be read before the next run replaces its contents.
    const auto& early = rig.run (600, tone);
    for (int i = 300; i < 500; ++i)
        earlyPeak = std::max (earlyPeak, std::fabs (early[size_t (i)]));
    // Five quarters take the run past the four-quarter sweep before the level is measured again.
    rig.run (5 * kFramesPerQuarter, tone, 480);
    for (float v : rig.run (4800, tone, 480))
        latePeak = std::max (latePeak, std::fabs (v));
    EXPECT_GT (earlyPeak, 0.5f);
    EXPECT_LT (latePeak, 0.05f);
}

TEST (StutterEffect, LongPitchedRunsStayFinite)
{
    // At +12 semitones per repeat the rate passes the float range after 128
    // repeats of a held run; the head must keep reading inside its slice.
    stutter::Settings s;
    s.pitch = 12.0f;
    s.filter = 0.5f;
    StutterRig rig (48000.0f, s);
    rig.fx.start (100, 0, 0, kFramesPerQuarter);
    rig.run (100, ramp);
    float peak = 0.0f;
    // Adds 40000 frames; at 100 frames each that is about 400 repeats, far beyond the 128 at which
    // the rate leaves the float range.
    for (int b = 0; b < 40; ++b)
    {
        for (float v : rig.run (1000, ramp))
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::fabs (v));
        }
    }
    EXPECT_GT (rig.fx.currentHead().repeatIndex, 200);
    // The input stays within 0.5 either way, which leaves the filter room to overshoot.
    EXPECT_LE (peak, 1.0f);
}

TEST (StutterEffect, WithoutBufferNothingIsTouched)
{
    Stutter fx;
    fx.prepare (0.0f); // falls back to 48 kHz
    // Matches the limit for 48 kHz, which shows that the fallback rate is in use.
    EXPECT_EQ (fx.maxSliceFrames(), 191996);
    fx.start (1000, 0, 0, kFramesPerQuarter);
    std::vector<float> a (256, 0.5f);
    float* slots[1] = { a.data() };
    fx.process (slots, 1, 256);
    for (float v : a)
        ASSERT_EQ (v, 0.5f);
    EXPECT_FALSE (fx.isActive()) << "the pending begin is dropped";
    // There is nothing to compare here: a null channel list passes if the call returns.
    fx.process (nullptr, 1, 256);
}
