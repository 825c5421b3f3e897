// Paint cost of the three compressor cards at their design sizes, each in a
// busy state (spectrum, gain reduction, scope, full histories), measured
// through the interface profiler. Goal: each card's own paint zone
// ("<Card>::paint", runs "whole:0") under 2 ms at the 95th percentile; runs
// "whole:1" report the whole card with its knobs and switches, for reference.
// Counters: p50_us, p95_us, p99_us and p95_goal_met (1 when under 2 ms).

#include "UiBenchKit.h"

#include "ui/cards/CompMultibandCard.h"
#include "ui/cards/CompOutputCard.h"
#include "ui/cards/CompSaturationCard.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr double kGoalUs = 2000.0;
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

// The card's own paint zone (the goal) or the whole paint with children.
void measure (benchmark::State& state, juce::Component& card, const std::string& cardName, bool wholeCard)
{
    velka::bench::paintLoop (state, card, 1.0f, wholeCard ? "UiBench::paint" : cardName + "::paint");
    state.counters["p95_goal_met"] = state.counters["p95_us"].value < kGoalUs ? 1.0 : 0.0;
}

void BM_MultibandCardPaint (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::CompMultibandCard card;
    card.setSize (900, 480);
    const auto tap = tapSignal (4096);
    for (int i = 0; i < 3; ++i)
        card.setSpectrumFromSamples (tap.data(), int (tap.size()), kRate);
    card.setGainReduction (0, 6.0f);
    card.setGainReduction (1, 3.5f);
    card.setGainReduction (2, 1.2f);
    measure (state, card, "CompMultibandCard", state.range (0) != 0);
}

void BM_SaturationCardPaint (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::CompSaturationCard card;
    card.setSize (440, 420);
    card.modeControl.setSelectedIndex (int (state.range (0)), juce::dontSendNotification);
    card.drive.setValue (12.0, juce::dontSendNotification);
    const auto tap = tapSignal (4096);
    card.setScope (tap.data(), int (tap.size()));
    card.setInputLevel (-6.0f);
    card.advance (1.0);
    measure (state, card, "CompSaturationCard", state.range (1) != 0);
}

void BM_OutputCardPaint (benchmark::State& state)
{
    velka::bench::ensureUi();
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
    measure (state, card, "CompOutputCard", state.range (0) != 0);
}
} // namespace

BENCHMARK (BM_MultibandCardPaint)->ArgName ("whole")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SaturationCardPaint)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })->ArgNames ({ "mode", "whole" })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OutputCardPaint)->ArgName ("whole")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
