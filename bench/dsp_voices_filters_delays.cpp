// Cost per sample of the sample voice (each mode), the filter (each style) and
// both delays, each next to the nearest juce::dsp yardstick in the same run.
// The end of the run prints the ratios (ours / JUCE) and the voice's real-time
// factor at 48 kHz. Goals: a filter stage and each delay at most 1.5x the JUCE
// counterpart per sample; one voice at least 2000x real time on one core. The
// analog delay is also compared with the same signal path built from juce::dsp
// parts, since a bare DelayLine does a fraction of its work.

#include "dsp/AnalogDelay.h"
#include "dsp/DigitalDelay.h"
#include "dsp/Filter.h"
#include "dsp/SampleVoice.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Frames handled by one iteration of each benchmark below. ReportRuns divides the time per
// iteration by this same constant, so a benchmark that processed another block length would print
// a wrong per-sample cost and ratio. For the stereo delays one left/right pair counts as one
// sample.
constexpr int kBlock = 512;
constexpr double kRate = 48000.0;
constexpr double kVoiceGoalRealtime = 2000.0;
constexpr double kRatioGoal = 1.5;

// Builds repeatable noise from a fixed seed, so two calls with the same length and level return
// identical data and a benchmark and its yardstick work on the same input.
std::vector<float> noise (std::size_t n, float level)
{
    std::vector<float> out (n);
    std::uint32_t state = 12345u;
    for (auto& v : out)
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator relies on; a
        // signed state would make the overflow undefined.
        state = state * 1664525u + 1013904223u;
        // The shift keeps the top 24 bits, which a float holds exactly. Dividing by 2^23 and
        // subtracting 1 maps them to -1 up to just below 1: 12582912 gives 1.5 - 1 = 0.5, so a
        // level of 0.3 yields 0.15.
        v = level * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

void setSamplesProcessed (benchmark::State& state)
{
    // Call this after the timing loop, when the iteration count is final. The cast comes before
    // the multiplication so the product is formed in 64 bits.
    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()) * kBlock);
}

// ---- Sample voice -------------------------------------------------------------

void BM_Voice (benchmark::State& state)
{
    const auto mode = static_cast<int> (state.range (0)); // 0 one pass, 1 loop, 2 ping-pong, 3 reverse
    // Static, so the four modes share one buffer that is built on the first call, outside the
    // timing loop. The voice is handed a raw pointer into it.
    static const auto sample = noise (480000, 0.5f);
    zib::dsp::SampleVoice voice;
    voice.setSampleRate (static_cast<float> (kRate));
    voice.setSample (sample.data(), static_cast<int> (sample.size()), 44100.0f);
    // Reverse (3) falls through to Off here, as one pass does; trigger receives the direction
    // separately as `mode == 3`.
    const auto loop = mode == 1 ? zib::dsp::SampleLoop::Loop : mode == 2 ? zib::dsp::SampleLoop::PingPong : zib::dsp::SampleLoop::Off;
    const auto trigger = [&] { voice.trigger (0.8f, 3.0f, 100, 470000, 30.0f, 120.0f, mode == 3, loop); };
    trigger();
    std::vector<float> out (kBlock, 0.0f);
    for (auto _ : state)
    {
        // A voice that doesn't loop reaches its end during a long run, and without a restart the
        // benchmark would go on to time a stopped voice. The restart is inside the timed region
        // but rare: the range 100 to 470000 is about 918 blocks at one source frame per output
        // sample.
        if (! voice.isPlaying())
            trigger();
        voice.render (out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
    }
    setSamplesProcessed (state);
}
// The argument becomes part of the reported name, such as "BM_Voice/2", and Finalize looks the
// results up by that text. After a rename or a dropped argument the table row just disappears.
BENCHMARK (BM_Voice)->Arg (0)->Arg (1)->Arg (2)->Arg (3);

// ---- Filter ---------------------------------------------------------------------

void BM_Filter (benchmark::State& state)
{
    zib::dsp::Filter filter;
    filter.prepare (static_cast<float> (kRate));
    filter.type = zib::dsp::FilterType::LowPass;
    // The argument is cast straight to the enum, so its values must stay in step with the `styles`
    // and `yardsticks` arrays in Finalize, which are indexed by the same number.
    filter.style = static_cast<zib::dsp::FilterStyle> (state.range (0));
    filter.reset();
    filter.setCutoff (1200.0f);
    filter.setResonance (0.9f);
    auto buffer = noise (kBlock, 0.3f);
    const auto input = buffer;
    for (auto _ : state)
    {
        // processBlock works in place, so without this copy each iteration would filter the
        // previous output again. The copy is part of the measured time; the JUCE filter benchmark
        // makes the same one, which keeps the comparison even.
        buffer = input;
        filter.processBlock (buffer.data(), kBlock);
        benchmark::DoNotOptimize (buffer.data());
    }
    setSamplesProcessed (state);
}
BENCHMARK (BM_Filter)->Arg (0)->Arg (1)->Arg (2)->Arg (3);

// A filter ringing out into silence for 30 s first: the tail must cost no more
// than signal does (no denormal slowdown), without flush-to-zero set.
void BM_FilterSilentTail (benchmark::State& state)
{
    zib::dsp::Filter filter;
    filter.prepare (static_cast<float> (kRate));
    filter.type = zib::dsp::FilterType::LowPass;
    filter.style = zib::dsp::FilterStyle::Ladder;
    filter.reset();
    filter.setCutoff (20.0f);
    filter.setResonance (0.707f);
    // A single impulse excites the filter, then 30 * 48000 = 1440000 zero samples let it ring out.
    // This happens before the timing loop and so isn't measured.
    filter.process (1.0f);
    for (int i = 0; i < 30 * static_cast<int> (kRate); ++i)
        filter.process (0.0f);
    std::vector<float> buffer (kBlock, 0.0f);
    for (auto _ : state)
    {
        // The buffer holds filter output after each pass; clearing it keeps the input at exact
        // silence instead of feeding the tail back in.
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        filter.processBlock (buffer.data(), kBlock);
        benchmark::DoNotOptimize (buffer.data());
    }
    setSamplesProcessed (state);
}
BENCHMARK (BM_FilterSilentTail);

// Argument: number of cascaded stages (the two-section styles run two).
void BM_JuceStateVariableTPT (benchmark::State& state)
{
    const auto stages = static_cast<int> (state.range (0));
    // Two filters are always prepared, but `stages` decides how many run. It indexes this array,
    // so the argument must not exceed 2.
    juce::dsp::StateVariableTPTFilter<float> filters[2];
    for (auto& filter : filters)
    {
        filter.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 1 });
        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.setCutoffFrequency (1200.0f);
        filter.setResonance (0.9f);
    }
    auto buffer = noise (kBlock, 0.3f);
    const auto input = buffer;
    for (auto _ : state)
    {
        buffer = input;
        // Each stage runs over the whole block in place, so the second one reads what the first
        // one wrote. Every filter keeps its own state, which makes this equal to cascading them
        // sample by sample.
        for (int s = 0; s < stages; ++s)
            for (int i = 0; i < kBlock; ++i)
                buffer[static_cast<std::size_t> (i)] = filters[s].processSample (0, buffer[static_cast<std::size_t> (i)]);
        benchmark::DoNotOptimize (buffer.data());
    }
    setSamplesProcessed (state);
}
BENCHMARK (BM_JuceStateVariableTPT)->Arg (1)->Arg (2);

// ---- Delays ---------------------------------------------------------------------

void BM_DigitalDelay (benchmark::State& state)
{
    auto delay = std::make_unique<zib::dsp::DigitalDelay>();
    // Time and feedback match BM_JuceDelayLine, which uses 0.375 s and 0.5; change them in both
    // places or the ratio compares different settings.
    delay->setTime (0.375f);
    delay->setFeedback (0.5f);
    delay->setPingPong (false);
    delay->setMix (1.0f);
    delay->setEnabled (true);
    delay->prepare (static_cast<float> (kRate));
    const auto input = noise (kBlock, 0.3f);
    auto left = input, right = input;
    for (auto _ : state)
    {
        left = input;
        right = input;
        delay->process (left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setSamplesProcessed (state);
}
BENCHMARK (BM_DigitalDelay);

void BM_AnalogDelay (benchmark::State& state)
{
    auto delay = std::make_unique<zib::dsp::AnalogDelay>();
    // BM_JuceTapeChain repeats this delay time and feedback as 0.35 and 0.45, so the two need to
    // change together.
    delay->setTime (0.35f);
    delay->setFeedback (0.45f);
    delay->setWobble (0.3f);
    delay->setMix (1.0f);
    delay->setEnabled (true);
    delay->prepare (static_cast<float> (kRate));
    const auto input = noise (kBlock, 0.3f);
    auto left = input, right = input;
    for (auto _ : state)
    {
        left = input;
        right = input;
        delay->process (left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setSamplesProcessed (state);
}
BENCHMARK (BM_AnalogDelay);

// Stereo feedback delay on JUCE's DelayLine with third-order interpolation,
// the nearest match to the delays' four-point cubic reads.
void BM_JuceDelayLine (benchmark::State& state)
{
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line (96000);
    line.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 2 });
    // 0.375 s at 48 kHz is 18000 samples, well inside the line's capacity of 96000.
    line.setDelay (0.375f * static_cast<float> (kRate));
    const auto input = noise (kBlock, 0.3f);
    auto left = input, right = input;
    // These pointers stay valid in the loop because `left = input` copies between vectors of equal
    // size and so reuses the existing storage.
    float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        left = input;
        right = input;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < kBlock; ++i)
            {
                // The read comes first because the delayed value is part of what is written back.
                // One pop and one push per channel and sample keep the read and write positions in
                // step. An impulse of 1.0 returns as 1.0 after 18000 samples and as 0.5 after
                // 36000.
                const float wet = line.popSample (ch);
                line.pushSample (ch, channels[ch][i] + 0.5f * wet);
                channels[ch][i] = wet;
            }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setSamplesProcessed (state);
}
BENCHMARK (BM_JuceDelayLine);

// The analog delay's signal path built from juce::dsp parts: one line read at
// two modulated positions, two one-pole low-passes per tap, a 90 Hz high-pass
// and three tanh saturations per sample.
void BM_JuceTapeChain (benchmark::State& state)
{
    using Filter1 = juce::dsp::FirstOrderTPTFilter<float>;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line (96622);
    // One channel is enough: the input is summed to mono before it is written, and both taps read
    // channel 0.
    line.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 1 });
    Filter1 tone[4], dc;
    for (auto& f : tone)
    {
        f.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 1 });
        f.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
        f.setCutoffFrequency (4000.0f);
    }
    dc.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 1 });
    dc.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    dc.setCutoffFrequency (90.0f);
    const auto input = noise (kBlock, 0.3f);
    auto left = input, right = input;
    const float twoPi = juce::MathConstants<float>::twoPi;
    float wow = 0.0f, flutter = 0.0f;
    // The centre of both taps, 16800 samples. With the modulation of 58 and 5.8 samples added, the
    // furthest read is about 16864, within the line's capacity.
    const float base = 0.35f * static_cast<float> (kRate);
    for (auto _ : state)
    {
        left = input;
        right = input;
        for (int i = 0; i < kBlock; ++i)
        {
            // Both phases count cycles from 0 to 1, advancing 0.55 and 6.3 cycles per second. A
            // step is far below 1, so subtracting 1 once is enough to wrap.
            wow += 0.55f / static_cast<float> (kRate);
            wow -= wow >= 1.0f ? 1.0f : 0.0f;
            flutter += 6.3f / static_cast<float> (kRate);
            flutter -= flutter >= 1.0f ? 1.0f : 0.0f;
            const float f = 5.8f * std::sin (twoPi * flutter);
            // Passing false leaves the read position alone so that the second tap starts from the
            // same place; the next call passes true and advances it. Advancing on both would move
            // the reader two steps for each sample written, and the delay would drift.
            const float readL = line.popSample (0, base + 58.0f * std::sin (twoPi * wow) + f, false);
            // Cosine puts this tap a quarter of a cycle ahead of the left one. With both phases at
            // 0, left reads at 16800 and right at 16858.
            const float readR = line.popSample (0, base + 58.0f * std::cos (twoPi * wow) + f, true);
            const float tl = tone[1].processSample (0, tone[0].processSample (0, readL));
            const float tr = tone[3].processSample (0, tone[2].processSample (0, readR));
            // Only the left tap feeds back. tanh (2.25x) / 2.25 has a slope of 1 near zero and
            // stays within about 0.444: an input of 1.0 gives about 0.435.
            const float fb = std::tanh (2.25f * dc.processSample (0, tl)) / 2.25f;
            // Must be computed before the outputs below overwrite left[i] and right[i], which
            // still hold the dry input here.
            const float in = 0.5f * (left[static_cast<std::size_t> (i)] + right[static_cast<std::size_t> (i)]);
            line.pushSample (0, 0.45f * fb + in);
            left[static_cast<std::size_t> (i)] = std::tanh (2.25f * tl) / 2.25f;
            right[static_cast<std::size_t> (i)] = std::tanh (2.25f * tr) / 2.25f;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    setSamplesProcessed (state);
}
BENCHMARK (BM_JuceTapeChain);

// ---- Ratio report -----------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Collects the results as the library delivers them, after the normal console output; Finalize
    // reads the collected map once the runs are over.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        // With repetitions the median stands for the benchmark.
        for (const auto& run : runs)
        {
            const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Repetitions share one run_name, so a later entry replaces an earlier one and the
            // median, delivered after the single runs, is what remains. The stored value is
            // nanoseconds per sample: 2.56 us per iteration is 2560 ns, or 5 ns over 512 samples.
            if (single || median)
                nsPerSample[run.run_name.str()] = run.GetAdjustedRealTime() * nsPerUnit (run.time_unit) / kBlock;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nPer-sample cost against the yardsticks (goal: ratio <= %.1f)\n", kRatioGoal);
        const char* styles[] = { "Ladder", "Dual Stage", "Precision", "Smooth" };
        // Ladder and Precision run two sections: they compare with two JUCE stages.
        const char* yardsticks[] = { "BM_JuceStateVariableTPT/2", "BM_JuceStateVariableTPT/1", "BM_JuceStateVariableTPT/2",
                                     "BM_JuceStateVariableTPT/1" };
        for (int s = 0; s < 4; ++s)
            printRatio (std::string ("filter ") + styles[s], "BM_Filter/" + std::to_string (s), yardsticks[s]);
        printRatio ("ladder silent tail", "BM_FilterSilentTail", "BM_Filter/0", "ladder with signal");
        printRatio ("digital delay", "BM_DigitalDelay", "BM_JuceDelayLine");
        printRatio ("analog delay", "BM_AnalogDelay", "BM_JuceDelayLine");
        printRatio ("analog vs chain", "BM_AnalogDelay", "BM_JuceTapeChain");
        std::printf ("\nSample voice at 48 kHz (goal: at least %.0fx real time)\n", kVoiceGoalRealtime);
        const char* modes[] = { "one pass", "loop", "ping-pong", "reverse" };
        for (int m = 0; m < 4; ++m)
        {
            const auto it = nsPerSample.find ("BM_Voice/" + std::to_string (m));
            // A benchmark left out by a command-line filter has no entry, and its row is skipped.
            if (it == nsPerSample.end())
                continue;
            // One second of audio costs ns * 48000, so 10 ns per sample gives about 2083x; the
            // goal of 2000x allows roughly 10.4 ns.
            const double realtime = 1.0e9 / (it->second * kRate);
            std::printf ("  %-12s %7.2f ns/sample  %8.0fx real time  %s\n", modes[m], it->second, realtime,
                         realtime >= kVoiceGoalRealtime ? "ok" : "BELOW GOAL");
        }
    }

private:
    static double nsPerUnit (benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kNanosecond: return 1.0;
            case benchmark::kMicrosecond: return 1.0e3;
            case benchmark::kMillisecond: return 1.0e6;
            case benchmark::kSecond: return 1.0e9;
        }
        // Reached only for a value outside the enumerators; it gives the function a result on
        // every path.
        return 1.0;
    }

    void printRatio (const std::string& label, const std::string& ours, const std::string& theirs,
                     const char* yardstick = "JUCE")
    {
        const auto a = nsPerSample.find (ours);
        const auto b = nsPerSample.find (theirs);
        // Both results are needed for a row, so a filtered run or a misspelt name prints nothing.
        // The check on the divisor also prevents a division by zero.
        if (a == nsPerSample.end() || b == nsPerSample.end() || b->second <= 0.0)
            return;
        const double ratio = a->second / b->second;
        std::printf ("  %-18s %7.2f ns  vs %s %7.2f ns  ratio %5.2f  %s\n", label.c_str(), a->second, yardstick,
                     b->second, ratio, ratio <= kRatioGoal ? "ok" : "ABOVE GOAL");
    }

    // Keyed by the full benchmark name including its argument, for example "BM_Filter/0".
    std::map<std::string, double> nsPerSample;
};
} // namespace

// A hand-written main is needed to pass in the custom reporter. A missed goal shows up only as
// text in the table; the exit code is still 0.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
