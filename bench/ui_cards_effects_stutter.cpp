// Paint costs of the filter, distortion and stutter cards.
//   Filter card: 201 magnitude evaluations per paint, nothing cached; the
//   yardstick is the same card with a graph too small to plot (frame, knobs
//   and controls only).
//   Distortion card: a paint with unchanged settings reuses its waves; the
//   paint after a drive change renders 9011 samples first. The cached paint is
//   the yardstick of the re-rendering one.
//   Stutter card, and its graph at the finest rate with full ramp (the most
//   bars and pitch labels it draws).
//   Goal for every paint: a p95 well inside a 60 Hz frame (16 ms) at 2x, and a
//   distortion paint with unchanged settings cheaper than one that re-renders.

#include "UiBenchKit.h"

#include "ui/cards/DistortionCard.h"
#include "ui/cards/FilterCard.h"
#include "ui/cards/StutterCard.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_FilterCardFrameOnly (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::FilterCard card;
    card.keyTracking.setVisible (false);
    card.setSize (400, 100); // a graph too low to plot
    velka::bench::paintLoop (state, card, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_FilterCardFrameOnly)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_FilterCardPaint (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::FilterCard card;
    card.setType (zib::dsp::FilterType::BandPass, juce::dontSendNotification);
    card.setStyle (zib::dsp::FilterStyle::Ladder, juce::dontSendNotification);
    velka::bench::paintLoop (state, card, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_FilterCardPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_DistortionCardCachedPaint (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::DistortionCard card;
    velka::bench::paintLoop (state, card, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_DistortionCardCachedPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_DistortionCardPaintAfterDriveChange (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::DistortionCard card;
    card.setStyle (zib::dsp::DistortionStyle::Overdrive, juce::dontSendNotification);
    velka::bench::PaintTarget target (card, static_cast<float> (state.range (0)));
    const velka::bench::ScopedProfiling profiling;
    double drive = 1.0;
    for (auto _ : state)
    {
        drive = drive >= 4.0 ? 1.0 : drive + 0.05;
        card.drive.setValue (drive, juce::dontSendNotification);
        target.paintOnce();
        benchmark::DoNotOptimize (target.image().getPixelData());
    }
    const auto cost = velka::bench::zoneCost ("UiBench::paint");
    state.counters["p50_us"] = cost.p50Us;
    state.counters["p95_us"] = cost.p95Us;
    state.counters["p99_us"] = cost.p99Us;
}
BENCHMARK (BM_DistortionCardPaintAfterDriveChange)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_StutterCardPaint (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::StutterCard card;
    card.setPadLight (2, zib::ui::StutterCard::PadLight::Running);
    card.setPadLight (5, zib::ui::StutterCard::PadLight::Held);
    velka::bench::paintLoop (state, card, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_StutterCardPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

void BM_StutterGraphFinestRate (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::StutterGraph graph;
    zib::dsp::stutter::Settings s;
    s.pitch = 1.0f;
    s.reverse = 1;
    s.ramp = 1.0f;
    graph.setSettings (s);
    graph.setRate (zib::dsp::stutter::Rate::SixtyFourth);
    graph.setPlayhead (0.7);
    velka::bench::paintLoop (state, graph, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_StutterGraphFinestRate)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
