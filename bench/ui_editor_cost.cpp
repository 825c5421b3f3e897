// What the open editor costs, measured on the real window at design size:
//
// - Idle: the host stopped after a busy pattern, the flashes faded. Goal: no
//   repainted pixel per tick (counter px_per_tick), and the tick with its
//   paints a negligible share of a core (core_pct).
// - Busy: the host plays a pattern where all four rings fire on every step and
//   the centre four times a step. Goal: under 5 % of a core at 1x (core_pct;
//   the 2x run is reported).
// - Every card's paint, and the whole window's, at 1x and 2x: p50/p95/p99 in
//   the profiler, printed as a table. Goal: every card under 2 ms at the 95th
//   percentile at 2x (counter worst_card_p95_us).
//
// Each tick runs at the window's 60 Hz in real time (the flashes fade with the
// clock), and the window's repaint requests are painted as its desktop window
// paints them: the editor clipped to the requested region, at the scale.
// Pages with their own frame timers (the Main Out cards, the reverb views)
// run those only on a desktop and are not part of the tick figures.
// With VELKA_RENDER_DIR set, the window's pages are also written there as
// PNG at 1x and 2x, to compare builds.

#include "UiBenchKit.h"

#include "support/PlayingEditor.h"
#include "widgets/RepaintProbe.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using velka::test::PlayingEditor;

constexpr double kTickSeconds = 1.0 / 60.0;
constexpr double kCardGoalUs = 2000.0;

// The editor at design size with its repaint requests recorded, ticked and
// painted as a desktop window would be.
struct TickedEditor
{
    explicit TickedEditor (float displayScale) : scale (displayScale)
    {
        velka::bench::ensureUi();
        host.editor().setVisible (true);
        probe = std::make_unique<velka::test::RepaintProbe> (host.editor());
        image = juce::Image (juce::Image::ARGB, juce::roundToInt (host.editor().getWidth() * scale),
                             juce::roundToInt (host.editor().getHeight() * scale), true);
        next = Clock::now();
    }

    // One 60 Hz round: the audio of a tick, then on the clock the tick and the
    // paint of what it asked for. Returns the microseconds of tick and paint.
    double round (bool playing, std::int64_t& pixels)
    {
        if (playing)
            host.play (kTickSeconds);
        next += std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (kTickSeconds));
        std::this_thread::sleep_until (next);

        const auto start = Clock::now();
        host.window().tick();
        pixels = probe->pixels();
        if (! probe->region().isEmpty())
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (probe->region());
            host.editor().paintEntireComponent (g, true);
        }
        probe->reset();
        return std::chrono::duration<double, std::micro> (Clock::now() - start).count();
    }

    PlayingEditor host;
    float scale;
    std::unique_ptr<velka::test::RepaintProbe> probe;
    juce::Image image;
    Clock::time_point next;
};

void report (benchmark::State& state, std::vector<double> micros, std::int64_t pixels)
{
    const double rounds = static_cast<double> (micros.size());
    double total = 0.0;
    for (const double us : micros)
        total += us;
    std::sort (micros.begin(), micros.end());
    const auto at = [&] (double q) { return micros[std::min (micros.size() - 1, static_cast<std::size_t> (q * rounds))]; };
    state.counters["core_pct"] = 100.0 * total / (rounds * kTickSeconds * 1e6);
    state.counters["px_per_tick"] = static_cast<double> (pixels) / rounds;
    state.counters["tick_p50_us"] = at (0.5);
    state.counters["tick_p95_us"] = at (0.95);
}

// The profiler's costliest zones per tick, for finding what a busy tick spends.
void printZones (std::size_t ticks)
{
    std::printf ("\n%-44s %12s %10s\n", "zone", "us per tick", "passes");
    int shown = 0;
    for (const auto& zone : zib::ui::trace::snapshot())
        if (shown++ < 14)
            std::printf ("%-44s %12.1f %10llu\n", zone.name.c_str(), zone.totalUs / static_cast<double> (ticks),
                         static_cast<unsigned long long> (zone.count));
    std::fflush (stdout);
}

void BM_IdleEditor (benchmark::State& state)
{
    for (auto _ : state)
    {
        TickedEditor ticked (static_cast<float> (state.range (0)));
        ticked.host.makeBusy();
        std::int64_t pixels = 0;
        for (int i = 0; i < 60; ++i) // a second of playing
            ticked.round (true, pixels);
        ticked.host.stop();
        for (int i = 0; i < 90; ++i) // a second and a half for the flashes to fade
            ticked.round (false, pixels);

        std::vector<double> micros;
        std::int64_t idlePixels = 0;
        for (int i = 0; i < 120; ++i)
        {
            micros.push_back (ticked.round (false, pixels));
            idlePixels += pixels;
        }
        report (state, micros, idlePixels);
    }
}
BENCHMARK (BM_IdleEditor)->Arg (1)->Arg (2)->ArgName ("scale")->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_BusyEditor (benchmark::State& state)
{
    for (auto _ : state)
    {
        TickedEditor ticked (static_cast<float> (state.range (0)));
        ticked.host.makeBusy();
        std::int64_t pixels = 0;
        for (int i = 0; i < 30; ++i) // warm up: flashes reach their steady churn
            ticked.round (true, pixels);

        std::vector<double> micros;
        std::int64_t busyPixels = 0;
        {
            const velka::bench::ScopedProfiling profiling;
            for (int i = 0; i < 180; ++i)
            {
                micros.push_back (ticked.round (true, pixels));
                busyPixels += pixels;
            }
            printZones (micros.size());
        }
        report (state, micros, busyPixels);
    }
}
BENCHMARK (BM_BusyEditor)->Arg (1)->Arg (2)->ArgName ("scale")->Iterations (1)->Unit (benchmark::kMillisecond);

std::string className (const juce::Component& c)
{
    int status = 0;
    std::unique_ptr<char, void (*) (void*)> name (abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && name != nullptr ? name.get() : typeid (c).name();
    const auto colons = full.rfind ("::");
    return colons == std::string::npos ? full : full.substr (colons + 2);
}

bool shownIn (const juce::Component& c, const juce::Component& top)
{
    for (auto* p = &c; p != nullptr && p != &top; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

// The cards of the window (and the ring display, pad grid and mixer) that
// the current page shows, each once.
void collectCards (juce::Component& parent, const juce::Component& top, std::vector<juce::Component*>& cards)
{
    for (auto* child : parent.getChildren())
    {
        const auto name = className (*child);
        const bool card = name.ends_with ("Card") || name == "VelkaRing" || name == "DrumPadWidget" || name == "MixerWidget"
                          || name == "FxPairRack" || name == "SampleLibrary";
        if (card && shownIn (*child, top) && ! child->getBounds().isEmpty()
            && std::find (cards.begin(), cards.end(), child) == cards.end())
            cards.push_back (child);
        collectCards (*child, top, cards);
    }
}

void BM_EveryCardPaint (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    const char* renderDir = std::getenv ("VELKA_RENDER_DIR");
    for (auto _ : state)
    {
        velka::bench::ensureUi();
        PlayingEditor host;
        auto& editor = host.editor();
        editor.setVisible (true);
        auto& window = host.window();
        window.tick();

        std::vector<juce::Component*> measured;
        double worstP95 = 0.0;
        std::printf ("\n%-28s %6s %10s %10s %10s   (scale %gx, microseconds)\n", "card", "page", "p50", "p95", "p99", (double) scale);
        const auto& pages = window.tabs.options();
        for (int page = 0; page < pages.size(); ++page)
        {
            window.tabs.setSelectedIndex (page, juce::sendNotification);
            window.tick();
            if (renderDir != nullptr)
            {
                velka::bench::PaintTarget target (editor, scale);
                target.paintOnce();
                const auto file = juce::File (renderDir).getChildFile ("window_" + pages[page].removeCharacters (" ") + "_"
                                                                     + juce::String (scale, 0) + "x.png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (target.image(), out);
            }
            std::vector<juce::Component*> cards;
            collectCards (editor, editor, cards);
            for (auto* card : cards)
            {
                if (std::find (measured.begin(), measured.end(), card) != measured.end())
                    continue;
                measured.push_back (card);
                const auto cost = velka::bench::measurePaint (*card, 100, scale);
                worstP95 = std::max (worstP95, cost.p95Us);
                std::printf ("%-28s %6s %10.1f %10.1f %10.1f%s\n", className (*card).c_str(), pages[page].substring (0, 6).toRawUTF8(),
                             cost.p50Us, cost.p95Us, cost.p99Us, cost.p95Us < kCardGoalUs ? "" : "   over 2 ms");
            }
        }
        window.tabs.setSelectedIndex (1, juce::sendNotification);
        const auto whole = velka::bench::measurePaint (editor, 30, scale);
        std::printf ("%-28s %6s %10.1f %10.1f %10.1f\n", "whole window", "Sample", whole.p50Us, whole.p95Us, whole.p99Us);
        std::fflush (stdout);
        state.counters["worst_card_p95_us"] = worstP95;
        state.counters["window_p95_us"] = whole.p95Us;
    }
}
BENCHMARK (BM_EveryCardPaint)->Arg (1)->Arg (2)->ArgName ("scale")->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
