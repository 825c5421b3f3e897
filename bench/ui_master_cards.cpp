// Paint cost of the three compressor cards at their design sizes, each in a
// busy state (spectrum, gain reduction, scope, full histories). Goal: each
// card's own paint under 2 ms at the 95th percentile ("controls:0"); the
// runs with "controls:1" add the card's knobs and switches, for reference.
// Each run reports "p95_ms" and "p95_goal_met".

#include "ui/cards/CompMultibandCard.h"
#include "ui/cards/CompOutputCard.h"
#include "ui/cards/CompSaturationCard.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double kGoalMs = 2.0;
constexpr double kRate = 48000.0;

std::vector<float> tapSignal (int count)
{
    std::vector<float> s (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        const double t = double (i) / kRate;
        s[size_t (i)] = float (0.5 * std::sin (2.0 * std::numbers::pi * 110.0 * t) + 0.2 * std::sin (2.0 * std::numbers::pi * 2300.0 * t)
                               + 0.05 * std::sin (2.0 * std::numbers::pi * 9100.0 * t));
    }
    return s;
}

// Times paints into an image (the card alone, or with its children) and
// reports the 95th percentile.
void timePaints (benchmark::State& state, juce::Component& card)
{
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    std::vector<double> ms;
    for (auto _ : state)
    {
        juce::Graphics g (image);
        const auto start = std::chrono::steady_clock::now();
        if (state.range (1) == 0)
            card.paint (g);
        else
            card.paintEntireComponent (g, false);
        const auto end = std::chrono::steady_clock::now();
        ms.push_back (std::chrono::duration<double, std::milli> (end - start).count());
        benchmark::DoNotOptimize (image.getPixelData());
    }
    std::sort (ms.begin(), ms.end());
    const double p95 = ms.empty() ? 0.0 : ms[std::min (ms.size() - 1, size_t (0.95 * double (ms.size())))];
    state.counters["p95_ms"] = p95;
    state.counters["p95_goal_met"] = p95 < kGoalMs ? 1.0 : 0.0;
}

void BM_MultibandCardPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    zib::ui::CompMultibandCard card;
    card.setSize (900, 480);
    const auto tap = tapSignal (4096);
    for (int i = 0; i < 3; ++i)
        card.setSpectrumFromSamples (tap.data(), int (tap.size()), kRate);
    card.setGainReduction (0, 6.0f);
    card.setGainReduction (1, 3.5f);
    card.setGainReduction (2, 1.2f);
    timePaints (state, card);
}

void BM_SaturationCardPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    zib::ui::CompSaturationCard card;
    card.setSize (440, 420);
    card.modeControl.setSelectedIndex (int (state.range (0)), juce::dontSendNotification);
    card.drive.setValue (12.0, juce::dontSendNotification);
    const auto tap = tapSignal (4096);
    card.setScope (tap.data(), int (tap.size()));
    card.setInputLevel (-6.0f);
    card.advance (1.0);
    timePaints (state, card);
}

void BM_OutputCardPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    zib::ui::CompOutputCard card;
    card.setSize (440, 420);
    const auto tap = tapSignal (1024);
    card.setScope (tap.data(), int (tap.size()));
    for (int tick = 0; tick < zib::ui::CompOutputCard::kHistoryLength; ++tick)
    {
        const float wobble = float (std::sin (tick * 0.05));
        card.setLevels (-14.0f + 4.0f * wobble, -10.0f + 3.0f * wobble, -0.5f);
        card.advance (1.0 / 60.0);
    }
    timePaints (state, card);
}
} // namespace

BENCHMARK (BM_MultibandCardPaint)->ArgsProduct ({ { 0 }, { 0, 1 } })->ArgNames ({ "", "controls" })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaturationCardPaint)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "mode", "controls" })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OutputCardPaint)->ArgsProduct ({ { 0 }, { 0, 1 } })->ArgNames ({ "", "controls" })->Unit (benchmark::kMillisecond);
