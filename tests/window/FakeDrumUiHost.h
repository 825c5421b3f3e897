/*
 * Lets a window run without a processor behind it. A test writes the public fields, the overrides
 * hand them to the window, and what the window sends back lands in the same fields or in the
 * publication count, where the test can read it. Flashes go through two queues that the window
 * empties. There is no engine, so code that asks for one gets null.
 */
#pragma once

// A host bridge for window tests: a model, a position the test sets, queued
// flashes, sample names and a count of publications.

#include "plugin/DrumUiHost.h"

#include <deque>
#include <stdexcept>

namespace velka::test
{
class FakeDrumUiHost : public zib::velka::DrumUiHost
{
public:
    zib::velka::Model modelValue {};
    int tick = 0;
    double tickFrac = 0.0;
    bool playing = false;
    int runningRate = -1;
    double sinceQ = -1.0;
    int heardTick = -1;
    int publications = 0;
    juce::String sampleNames[zib::velka::kNumPads];
    std::deque<PadFlashEvent> padFlashes;
    std::deque<int> ringCells;

    zib::velka::Model& model() override { return modelValue; }
    zib::velka::DrumEngine* engine() override { return nullptr; }
    // A reference cannot be null, so an unexpected call throws and the test fails loudly.
    zib::dsp::Transport& transport() override { throw std::logic_error ("the window never drives the transport"); }
    bool ownsTransport() const override { return false; }

    int hostTick() const override { return tick; }
    double hostTickFrac() const override { return tickFrac; }
    bool hostIsPlaying() const override { return playing; }
    int stutterRate() const override { return runningRate; }
    double stutterSinceQ() const override { return sinceQ; }
    int stutterHeardTick() const override { return heardTick; }

    void modelChanged() override { ++publications; }

    juce::String padSampleName (int pad) const override { return sampleNames[pad]; }
    void setPadSampleName (int pad, const juce::String& reference) override { sampleNames[pad] = reference; }
    void triggerPadMidi (int, float) override {}

    int drainPadFlashes (PadFlashEvent* out, int capacity) override { return drain (padFlashes, out, capacity); }
    int drainRingFlashes (int* cells, int capacity) override { return drain (ringCells, cells, capacity); }

private:
    template <typename T>
    static int drain (std::deque<T>& queue, T* out, int capacity)
    {
        // Oldest first, at most capacity items; the rest wait for the next call. With 5 queued and
        // room for 3, it returns 3 and leaves 2.
        int n = 0;
        while (n < capacity && ! queue.empty())
        {
            out[n++] = queue.front();
            queue.pop_front();
        }
        return n;
    }
};
} // namespace velka::test
