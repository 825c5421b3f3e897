// Paint cost of the rings, pads and mixer widgets at their size in the main
// window, read from the interface profiler: each widget's own paint zone, 95th
// percentile, at 1x and 2x. Goal: every widget under 2 ms at 1x (counter
// p95_us), so the window's 60 Hz timer can repaint the ring display, the
// pads, the card strips and the mixer lights in one frame with room to spare.
// Each benchmark paints the widget (children included, from their caches)
// into an image of its size, in a busy state: every ring full of onsets and
// flashes, pads flashing, all mixer lights lit.
// Yardstick: filling an image of the same size with one colour, the least any
// paint does.

#include "UiBenchKit.h"

#include "ui/theme/ZibDesign.h"
#include "ui/widgets/CycleBar.h"
#include "ui/widgets/DrumPadWidget.h"
#include "ui/widgets/MixerWidget.h"
#include "ui/widgets/RingStepCard.h"
#include "ui/widgets/VelkaCircle.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{
constexpr double kGoalUs = 2000.0;

// Paints the widget on every iteration, at 1x or 2x (the benchmark's
// argument), after letting it change as under the window's timer, and
// reports its own paint zone's percentiles (p50_us, p95_us, p99_us).
void measurePaint (benchmark::State& state, juce::Component& component, const char* zone,
                   const std::function<void()>& beforeEachPaint)
{
    velka::bench::PaintTarget target (component, (float) state.range (0));
    target.paintOnce(); // warm the children's caches

    const velka::bench::ScopedProfiling profiling;
    for (auto _ : state)
    {
        beforeEachPaint();
        target.paintOnce();
        benchmark::DoNotOptimize (target.image().getPixelData());
    }
    const auto cost = velka::bench::zoneCost (zone);
    state.counters["p50_us"] = cost.p50Us;
    state.counters["p95_us"] = cost.p95Us;
    state.counters["p99_us"] = cost.p99Us;
    if (cost.p95Us >= kGoalUs)
        state.SetLabel ("p95 over the 2 ms goal");
}

zib::ui::VelkaCircle::State busyRings (int style)
{
    using zib::ui::VelkaCircle;
    VelkaCircle::State s;
    s.style = style;
    s.rings[0].levels = VelkaCircle::euclid (5, 8, 0, true);
    s.rings[1].levels = VelkaCircle::euclid (7, 12, 0, true);
    s.rings[2].levels = VelkaCircle::euclid (11, 16, 0, true);
    s.rings[3].levels = VelkaCircle::euclid (21, 32, 0, true);
    s.tick = 5;
    s.playhead = 0.37;
    s.hubText = "Am7";
    return s;
}

void BM_YardstickFill (benchmark::State& state)
{
    velka::bench::ensureUi();
    juce::Image image (juce::Image::ARGB, 1408 * (int) state.range (0), 320 * (int) state.range (0), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (ZIBColors::COLOR_SURFACE);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}
BENCHMARK (BM_YardstickFill)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);

void BM_VelkaCircle (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::VelkaCircle circle;
    circle.setSize (380, 380);
    circle.setState (busyRings ((int) state.range (1)));
    int frame = 0;
    measurePaint (state, circle, "VelkaCircle::paint", [&]
    {
        // Flashes land and fade as under the window's timer.
        circle.flash (frame % 4, frame % 8);
        circle.flashNote (3, frame % 32, "C#4", frame % 3 == 0);
        circle.flash (-1, 0);
        circle.decay (1.0 / 60.0);
        ++frame;
    });
}
BENCHMARK (BM_VelkaCircle)->ArgsProduct ({ { 1, 2 }, { 0, 1, 2, 3, 4, 5 } })->ArgNames ({ "scale", "style" })->Unit (benchmark::kMicrosecond);

void BM_CycleBar (benchmark::State& state)
{
    velka::bench::ensureUi();
    CycleBar bar;
    bar.setSize (352, 28);
    double position = 0.0;
    measurePaint (state, bar, "CycleBar::paint", [&]
    {
        position += 0.25;
        bar.setCycle (position, 96, 128.0);
    });
}
BENCHMARK (BM_CycleBar)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);

void BM_DrumPadWidget (benchmark::State& state)
{
    velka::bench::ensureUi();
    DrumPadWidget grid;
    grid.setSize (384, 384);
    for (int pad = 0; pad < DrumPadWidget::kPadCount; ++pad)
    {
        grid.setPadLoaded (pad, pad % 3 != 0);
        grid.setPadRings (pad, pad & 0xf, (pad >> 1) & 0xf);
        grid.setPadMuted (pad, pad % 5 == 0);
        grid.setPadSoloed (pad, pad % 7 == 0);
    }
    grid.setSelectedPad (6);
    int frame = 0;
    measurePaint (state, grid, "DrumPadWidget::paint", [&]
    {
        grid.flashPad (frame % DrumPadWidget::kPadCount, WidgetSeriesAccent::ringAccent (frame % 4));
        grid.timerCallback();
        ++frame;
    });
    grid.stopTimer();
}
BENCHMARK (BM_DrumPadWidget)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);

void BM_RingStepCard (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::RingStepCard card;
    // As the main window configures it.
    card.setPresets ({});
    card.setMultiplyVisible (true);
    card.setTripletVisible (false);
    card.accentSwitch().setVisible (false);
    card.setStripBeside (true);
    card.setCentreControls (true);
    card.setFillHeight (true);
    card.setRings ({ { { 32, 13, 0, 1 }, { 24, 7, 1, 1 }, { 16, 5, 0, 3 }, { 12, 5, 2, 1 } } });
    card.setSize (600, 432);
    int64_t tick = 0;
    measurePaint (state, card, "RingStepCard::paint", [&] { card.setTick (++tick); });
}
BENCHMARK (BM_RingStepCard)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);

void BM_MixerWidget (benchmark::State& state)
{
    velka::bench::ensureUi();
    zib::ui::MixerWidget mixer;
    mixer.setSize (1408, 320);
    mixer.setSendName (0, "Aux A");
    mixer.setSendName (1, "Aux B");
    mixer.setSendCaption (0, "Post Fader");
    mixer.setSendCaption (1, "Pre Fader");
    for (int ch = 0; ch < zib::ui::MixerWidget::kMaxChannels; ++ch)
    {
        mixer.setVolumeDb (ch, -6.0f - (float) ch);
        mixer.setPan (ch, (float) (ch - 8) / 8.0f);
        mixer.setMute (ch, ch % 4 == 0);
    }
    int frame = 0;
    measurePaint (state, mixer, "MixerWidget::paint", [&]
    {
        for (int ch = 0; ch < zib::ui::MixerWidget::kMaxChannels; ++ch)
            mixer.setChannelLight (ch, (float) ((frame + ch) % 10) / 10.0f, WidgetSeriesAccent::ringAccent (ch % 5));
        ++frame;
    });
}
BENCHMARK (BM_MixerWidget)->Arg (1)->Arg (2)->ArgName ("scale")->Unit (benchmark::kMicrosecond);
} // namespace
