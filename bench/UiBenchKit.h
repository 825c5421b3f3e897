#pragma once

// Shared set-up for the interface benchmarks (bench/ui_*.cpp): JUCE's GUI
// support, the embedded fonts and the editor's look-and-feel, and paint-cost
// measurement through the interface profiler, so a benchmark reports the
// same percentiles the profiler shows in the editor.
//
//   static void BM_KnobPaint (benchmark::State& state)
//   {
//       velka::bench::ensureUi();
//       zib::ui::RingKnob knob ("Cutoff");
//       knob.setBounds (0, 0, 72, 92);
//       velka::bench::paintLoop (state, knob);        // sets p50_us / p95_us / p99_us
//   }
//   BENCHMARK (BM_KnobPaint);
//
// Or, outside Google Benchmark's loop: measurePaint (component, 500).p95Us.
// Message thread (the benchmark's main thread) only.

#include "ui/theme/BundledFonts.h"
#include "ui/toolkit/Trace.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velka::bench
{
// Initialises JUCE's GUI support, registers the embedded fonts and installs
// the look-and-feel, once per program; they last until the program exits.
inline void ensureUi()
{
    struct Ui
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::unique_ptr<ZibLookAndFeel> lookAndFeel;

        Ui()
        {
            zib::ui::loadBundledFonts (zib::ui::embeddedFontAssets());
            lookAndFeel = std::make_unique<ZibLookAndFeel>();
        }
    };
    static Ui ui;
}

// The profiler's view of one zone over a measurement.
struct PaintCost
{
    std::uint64_t passes = 0;
    double meanUs = 0.0;
    double p50Us = 0.0;
    double p95Us = 0.0;
    double p99Us = 0.0;
    double maxUs = 0.0;
};

// Paints a component (and its children) into an image at a display scale,
// as the editor's window does on a repaint.
class PaintTarget
{
public:
    explicit PaintTarget (juce::Component& component, float scale = 1.0f)
        : component_ (component),
          image_ (juce::Image::ARGB, std::max (1, juce::roundToInt (component.getWidth() * scale)),
                  std::max (1, juce::roundToInt (component.getHeight() * scale)), true),
          scale_ (scale)
    {
    }

    // One paint, timed in the profiler zone "UiBench::paint".
    void paintOnce()
    {
        static zib::ui::trace::Site site { "UiBench::paint" };
        zib::ui::trace::Scope scope { site };
        juce::Graphics g (image_);
        g.addTransform (juce::AffineTransform::scale (scale_));
        component_.paintEntireComponent (g, true);
    }

    const juce::Image& image() const noexcept { return image_; }

private:
    juce::Component& component_;
    juce::Image image_;
    float scale_;
};

// The statistics of one zone from the profiler's snapshot (empty stats when
// the zone recorded nothing).
inline PaintCost zoneCost (const std::string& zone)
{
    for (const auto& z : zib::ui::trace::snapshot())
        if (z.name == zone)
            return { z.count, z.meanUs, z.p50Us, z.p95Us, z.p99Us, z.maxUs };
    return {};
}

// Clears the profiler's statistics and switches them on for a measurement;
// the previous state comes back at scope end.
class ScopedProfiling
{
public:
    ScopedProfiling() : wasEnabled_ (zib::ui::trace::isEnabled())
    {
        zib::ui::trace::reset();
        zib::ui::trace::setEnabled (true);
    }
    ~ScopedProfiling() { zib::ui::trace::setEnabled (wasEnabled_); }

    ScopedProfiling (const ScopedProfiling&) = delete;
    ScopedProfiling& operator= (const ScopedProfiling&) = delete;

private:
    bool wasEnabled_;
};

// Paints the component `passes` times (after a few untimed warm-up paints
// that fill caches) and returns the cost of a whole paint. The component's
// own zones (e.g. "RingKnob::paint") can be read with zoneCost afterwards,
// until the next measurement.
inline PaintCost measurePaint (juce::Component& component, int passes, float scale = 1.0f, int warmUp = 3)
{
    ensureUi();
    PaintTarget target (component, scale);
    for (int i = 0; i < warmUp; ++i)
        target.paintOnce();

    const ScopedProfiling profiling;
    for (int i = 0; i < passes; ++i)
        target.paintOnce();
    return zoneCost ("UiBench::paint");
}

// The body of a Google Benchmark paint benchmark: one paint per iteration,
// reported as the usual time per iteration plus the profiler's percentiles
// (counters p50_us, p95_us, p99_us). Pass a zone to report one of the
// component's own zones instead of the whole paint.
inline void paintLoop (benchmark::State& state, juce::Component& component, float scale = 1.0f,
                       const std::string& zone = "UiBench::paint")
{
    ensureUi();
    PaintTarget target (component, scale);
    target.paintOnce(); // warm caches

    const ScopedProfiling profiling;
    for (auto _ : state)
    {
        target.paintOnce();
        benchmark::DoNotOptimize (target.image().getPixelData());
    }

    const auto cost = zoneCost (zone);
    state.counters["p50_us"] = cost.p50Us;
    state.counters["p95_us"] = cost.p95Us;
    state.counters["p99_us"] = cost.p99Us;
}
} // namespace velka::bench
