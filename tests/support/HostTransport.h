#pragma once

// What a test host's play head reports, and how a DAW moves it on: by each
// block's length, and around a loop the way a DAW with output latency plays
// it. Plain C++: the VST3 test host reports it through JUCE's play head, the
// core tests hand it to the tick walker directly.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

namespace zib::test
{
// While `playing`, advance() moves the position on by each block's length;
// tests may set or jump it between blocks.
struct Transport
{
    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool playing = false;
    int numerator = 4;
    int denominator = 4;
    int64_t timeInSamples = 0;
    // A loop range the host reports (its cycle); it wraps only with wrapsLoop.
    bool looping = false;
    double loopStartQ = 0.0;
    double loopEndQ = 0.0;
    // With wrapsLoop the host plays the loop as a DAW with this output
    // latency does: it counts the position in samples (the loop points
    // rounded to whole samples), reports positions from loop start + latency
    // to loop end + latency, splits a block that reaches that end and goes on
    // from loop start + latency. From a position at or past that end it plays
    // on without wrapping.
    bool wrapsLoop = false;
    int latencySamples = 0;
    // A host that does not split a block at the wrap plays it whole and wraps
    // inside it, as often as the loop fits; the next block reports where
    // that left the play head.
    bool splitsAtWrap = true;
    // The step the host rounds the positions and loop points it reports to,
    // while its own clock runs exact (Ardour: its beat grid, 1/1920 quarter
    // note); 0 reports them as they are.
    double ppqGrid = 0.0;

    bool countsSamples() const { return looping && wrapsLoop; }
    double samplesPerQuarter (double sampleRate) const { return sampleRate * 60.0 / bpm; }

    // Where the play head is now, and what it reports of that.
    double exactPpq (double sampleRate) const
    {
        return countsSamples() ? static_cast<double> (timeInSamples) / samplesPerQuarter (sampleRate) : ppqPosition;
    }
    double reportedPpq (double sampleRate) const { return reported (exactPpq (sampleRate)); }
    double reported (double ppq) const { return ppqGrid > 0.0 ? std::round (ppq / ppqGrid) * ppqGrid : ppq; }

    // How many of the next numSamples play before the loop wraps: all of
    // them when it does not wrap within them.
    int samplesBeforeWrap (int numSamples, double sampleRate) const
    {
        const auto end = wrapSample (sampleRate);
        return playing && countsSamples() && splitsAtWrap && timeInSamples < end
                   ? static_cast<int> (std::min<int64_t> (numSamples, end - timeInSamples))
                   : numSamples;
    }

    // Samples from the play head to where the loop wraps next (none when it
    // does not wrap from here), and the loop's length in samples.
    int64_t samplesToWrap (double sampleRate) const { return wrapSample (sampleRate) - timeInSamples; }
    int64_t loopSamples (double sampleRate) const
    {
        return wrapSample (sampleRate) - (std::llround (loopStartQ * samplesPerQuarter (sampleRate)) + latencySamples);
    }

    // Moves the play head on by numSamples (past at most one wrap, at their
    // end, while the host splits its blocks); returns how often that reached
    // the loop's end and the play head wrapped.
    int advance (int numSamples, double sampleRate)
    {
        if (! playing)
            return 0;
        const auto end = wrapSample (sampleRate);
        const bool beforeEnd = timeInSamples < end;
        timeInSamples += numSamples;
        if (! countsSamples())
        {
            ppqPosition += numSamples / sampleRate * bpm / 60.0;
            return 0;
        }
        int wraps = 0;
        const auto length = loopSamples (sampleRate);
        for (; beforeEnd && length > 0 && timeInSamples >= end; ++wraps)
            timeInSamples -= length;
        assert (! splitsAtWrap || wraps == 0 || (wraps == 1 && timeInSamples == end - length));
        ppqPosition = exactPpq (sampleRate);
        return wraps;
    }

private:
    int64_t wrapSample (double sampleRate) const
    {
        return std::llround (loopEndQ * samplesPerQuarter (sampleRate)) + latencySamples;
    }
};
} // namespace zib::test
