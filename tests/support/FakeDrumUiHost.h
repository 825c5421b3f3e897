#pragma once

// A host bridge for tests that drive the window or its parts: its own model,
// engine and idle transport, a position and stutter values the test sets,
// queued flashes, sample names, a count of publications, the window's
// actions: how many, how deep they nested, and the engine commands queued
// outside any of them; the pads the test says the host still loads, and the
// pads the window said it replaces.

#include "core/Model.h"
#include "dsp/TransportClock.h"
#include "dsp/engine/DrumEngine.h"
#include "host/DrumUiHost.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace velka::test
{
class FakeDrumUiHost : public zib::velka::DrumUiHost
{
public:
    // modelOnly: no engine, and reaching for the transport throws, where the
    // window's part under test must leave both alone.
    enum class Parts
    {
        engineAndTransport,
        modelOnly
    };

    explicit FakeDrumUiHost (Parts parts = Parts::engineAndTransport)
    {
        if (parts == Parts::modelOnly)
        {
            engineValue.reset();
            transportForbidden = true;
        }
        else
        {
            engineValue->bank.setQueueObserver ([this] {
                if (actionDepth == 0)
                    ++commandsOutsideActions;
                else
                    ++commandsInActions;
            });
        }
    }

    zib::velka::Model modelValue {};
    std::unique_ptr<zib::velka::DrumEngine> engineValue = std::make_unique<zib::velka::DrumEngine>();
    zib::dsp::Transport transportValue;
    bool transportForbidden = false;

    int tick = 0;
    double tickFrac = 0.0;
    bool playing = false;
    int runningRate = -1;
    double sinceQ = -1.0;
    int heardTick = -1;
    int publications = 0;
    int padTriggers = 0; // pads played by the window (their MIDI notes asked for)
    std::array<juce::String, zib::velka::kNumPads> sampleNames;
    std::deque<PadFlashEvent> padFlashes;
    std::deque<int> ringCells;

    zib::velka::Model& model() override { return modelValue; }
    zib::velka::DrumEngine* engine() override { return engineValue.get(); }
    zib::dsp::Transport& transport() override
    {
        if (transportForbidden)
            throw std::logic_error ("the window never drives the transport");
        return transportValue;
    }
    bool ownsTransport() const override { return false; }

    int hostTick() const override { return tick; }
    double hostTickFrac() const override { return tickFrac; }
    bool hostIsPlaying() const override { return playing; }
    int stutterRate() const override { return runningRate; }
    double stutterSinceQ() const override { return sinceQ; }
    int stutterHeardTick() const override { return heardTick; }

    void modelChanged() override { ++publications; }

    // The window's actions that edit the state in many steps.
    int actionDepth = 0;   // open now
    int deepestAction = 0; // the most open at once
    int actions = 0;       // outermost ones begun
    int commandsInActions = 0;
    int commandsOutsideActions = 0;
    void beginAction() override
    {
        if (actionDepth++ == 0)
            ++actions;
        deepestAction = std::max (deepestAction, actionDepth);
    }
    void endAction() override { --actionDepth; }
    // Starts the counts afresh (the window's start-up is not the test's).
    void resetActionCounts()
    {
        deepestAction = actionDepth;
        actions = 0;
        commandsInActions = 0;
        commandsOutsideActions = 0;
    }

    juce::String padSampleName (int pad) const override
    {
        return validPad (pad) ? sampleNames[static_cast<std::size_t> (pad)] : juce::String();
    }
    void setPadSampleName (int pad, const juce::String& reference) override
    {
        if (validPad (pad))
            sampleNames[static_cast<std::size_t> (pad)] = reference;
    }
    void triggerPadMidi (int, float) override { ++padTriggers; }

    // No audio runs here: the engine's queued commands are applied on the
    // calling thread when the window asks for room, as the Standalone
    // without an audio device does.
    bool applyEngineCommandsWithoutAudio() override
    {
        if (engineValue == nullptr)
            return false;
        // As the plug-in does: settings and samples apply, plays no block took are dropped.
        engineValue->applyCommandsWithoutAudio();
        engineValue->collectGraveyard();
        return true;
    }

    int drainPadFlashes (PadFlashEvent* out, int capacity) override { return drain (padFlashes, out, capacity); }
    int drainRingFlashes (int* cells, int capacity) override { return drain (ringCells, cells, capacity); }

private:
    static bool validPad (int pad) { return pad >= 0 && pad < zib::velka::kNumPads; }

    template <typename T>
    static int drain (std::deque<T>& queue, T* out, int capacity)
    {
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
