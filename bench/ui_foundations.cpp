// Costs of the interface foundations.
//   Profiler zones: a Scope while the profiler is off should cost about as
//   much as the empty loop (the yardstick): one flag read. On, a pass is two
//   clock reads and a few atomics; capturing adds one event store.
//   Card drawing: a sound card's frame, title, tag, badge, captions and value
//   boxes at 1x and 2x, against the yardstick of filling the same area once;
//   and the sample drag card with a 64-column peak band. Goal for both: a
//   p95 below 1 ms at 2x, well inside a 60 Hz frame.

#include "UiBenchKit.h"

#include "ui/samples/SampleLibrary.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Trace.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
namespace trace = zib::ui::trace;

void BM_ScopeYardstickEmptyLoop (benchmark::State& state)
{
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (++n);
}
BENCHMARK (BM_ScopeYardstickEmptyLoop);

void BM_ScopeProfilerOff (benchmark::State& state)
{
    static trace::Site site { "Bench::scopeOff" };
    trace::setEnabled (false);
    trace::stopCapture();
    int n = 0;
    for (auto _ : state)
    {
        trace::Scope scope { site };
        benchmark::DoNotOptimize (++n);
    }
}
BENCHMARK (BM_ScopeProfilerOff);

void BM_ScopeStatistics (benchmark::State& state)
{
    static trace::Site site { "Bench::scopeStatistics" };
    trace::setEnabled (true);
    int n = 0;
    for (auto _ : state)
    {
        trace::Scope scope { site };
        benchmark::DoNotOptimize (++n);
    }
    trace::setEnabled (false);
}
BENCHMARK (BM_ScopeStatistics);

void BM_ScopeStatisticsAndCapture (benchmark::State& state)
{
    static trace::Site site { "Bench::scopeCapture" };
    trace::setEnabled (true);
    trace::startCapture (1 << 20); // later passes are counted and dropped
    int n = 0;
    for (auto _ : state)
    {
        trace::Scope scope { site };
        benchmark::DoNotOptimize (++n);
    }
    trace::stopCapture();
    trace::setEnabled (false);
}
BENCHMARK (BM_ScopeStatisticsAndCapture);

// A filter-like card drawn with the shared helpers.
class SampleCard : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        using namespace zib::ui;
        const auto area = getLocalBounds().toFloat();
        card::drawCard (g, area.reduced (4.0f));
        const auto head = juce::Rectangle<float> (16.0f, 12.0f, area.getWidth() - 32.0f, 28.0f);
        const float title = card::drawTitle (g, "Filter", head);
        sound::drawTitleTag (g, "LP 24", head.getX() + title + 6.0f, head);
        sound::drawOrderBadge (g, { area.getRight() - 40.0f, 14.0f, 22.0f, 22.0f }, 1);
        for (int i = 0; i < 4; ++i)
        {
            const float x = 16.0f + static_cast<float> (i) * 70.0f;
            sound::drawCaption (g, "Cutoff", { x, 48.0f, 64.0f, 16.0f });
            sound::drawValueBox (g, sound::fmtHz (440.0 * (i + 1)), { x, 68.0f, 64.0f, 24.0f }, i == 1);
        }
        card::drawDetail (g, sound::fmtMs (1250.0), { 16.0f, area.getBottom() - 28.0f, 200.0f, 16.0f },
                          juce::Justification::centredLeft);
    }
};

class Fill : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (ZIBColors::COLOR_SURFACE); }
};

class DragCardView : public juce::Component
{
public:
    DragCardView()
    {
        for (int i = 0; i < 64; ++i)
            peaks_.push_back (std::abs (std::sin (static_cast<float> (i) * 0.3f)));
    }

    void paint (juce::Graphics& g) override
    {
        zib::ui::SampleLibrary::paintDragCard (g, "Snare Tight Room 03", peaks_, { 14.0f, 14.0f, 86.0f, 86.0f });
    }

private:
    std::vector<float> peaks_;
};

void BM_CardPaintYardstickFill (benchmark::State& state)
{
    Fill fill;
    fill.setBounds (0, 0, 320, 140);
    velka::bench::paintLoop (state, fill, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_CardPaintYardstickFill)->Arg (1)->Arg (2);

void BM_CardPaintHelpers (benchmark::State& state)
{
    SampleCard cardView;
    cardView.setBounds (0, 0, 320, 140);
    velka::bench::paintLoop (state, cardView, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_CardPaintHelpers)->Arg (1)->Arg (2);

void BM_DragCardPaint (benchmark::State& state)
{
    DragCardView view;
    view.setBounds (0, 0, 114, 114);
    velka::bench::paintLoop (state, view, static_cast<float> (state.range (0)));
}
BENCHMARK (BM_DragCardPaint)->Arg (1)->Arg (2);
} // namespace
