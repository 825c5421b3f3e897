#include "export/loop/LoopExport.h"

#include "core/Sequencer.h"
#include "dsp/engine/DrumEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <string>

namespace zib::velka::loop_export
{
namespace
{
constexpr double kStraight = 0.5;
constexpr double kSwingEpsilon = 1e-9;
constexpr int kHitCapacity = 132;
constexpr double kTicksPerQuarter = 4.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kMaxTailSeconds = 20.0;
constexpr double kFadeSeconds = 0.01;
constexpr float kSoundingThreshold = 0.001f;
constexpr int kBlockSize = 512;
constexpr int kFirstSendBit = 6;  // sends bits 6..15: MIDI channels 7..16
constexpr int kLastSendBit = 15;
constexpr int kCentreChannel = 2;
constexpr int kFirstRingChannel = 3;

std::uint64_t lcm (std::uint64_t a, std::uint64_t b) noexcept { return a / std::gcd (a, b) * b; }
std::uint64_t factor (int n) noexcept { return n < 2 ? 1u : static_cast<std::uint64_t> (n); }

double tempoOf (const Model& model) noexcept { return std::max (model.bpm, 1.0); }

// Channels of one event, in the order the live MIDI output sends them.
int channelsOf (const Model& model, int voice, std::array<int, 12>& out) noexcept
{
    int count = 0;
    out[static_cast<size_t> (count++)] = 1;
    std::uint32_t sends = 0;
    if (voice < 0)
    {
        out[static_cast<size_t> (count++)] = kCentreChannel;
        sends = model.centre.sends;
    }
    else
    {
        const int ring = std::clamp (voice, 0, kNumRings - 1);
        out[static_cast<size_t> (count++)] = kFirstRingChannel + ring;
        sends = model.rings[ring].sends;
    }
    for (int bit = kFirstSendBit; bit <= kLastSendBit; ++bit)
        if ((sends >> bit) & 1u)
            out[static_cast<size_t> (count++)] = bit + 1;
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t> (i)] = std::clamp (out[static_cast<size_t> (i)], 1, 16);
    return count;
}

std::string trackName (int channel)
{
    if (channel == 1)
        return "All Voices";
    if (channel == kCentreChannel)
        return "Centre";
    if (channel < kFirstRingChannel + kNumRings)
        return "Ring " + std::to_string (channel - 2);
    return "Channel " + std::to_string (channel);
}
} // namespace

std::uint64_t cycleTicks (const Model& model) noexcept
{
    std::uint64_t cycle = factor (model.rings[0].n);
    for (int r = 1; r < kNumRings; ++r)
        cycle = lcm (cycle, factor (model.rings[r].n));
    const int rate = std::clamp (model.centre.rate, 0, kNumCentreRates - 1);
    cycle = lcm (cycle, factor (kCentreRates[static_cast<size_t> (rate)].div));
    if (std::abs (model.swing - kStraight) > kSwingEpsilon)
        cycle = lcm (cycle, 2);
    return cycle;
}

std::uint64_t loopTicks (const Model& model, int bars) noexcept
{
    if (bars > 0)
        return static_cast<std::uint64_t> (bars) * kTicksPerBar;
    const auto cycle = cycleTicks (model);
    return cycle <= kLongCycleTicks ? cycle : kLongCycleLoopTicks;
}

bool isLongCycle (const Model& model) noexcept { return cycleTicks (model) > kLongCycleTicks; }

std::vector<PadEvent> collect (const Model& model, std::int64_t ticks, int loops)
{
    Model copy = model;
    copy.heldRate = -1;
    const Sequencer sequencer (copy);

    const std::int64_t total = std::max<std::int64_t> (ticks, 0) * std::max (loops, 0);
    std::vector<PadEvent> events;
    std::array<Sequencer::PadHit, kHitCapacity> hits {};
    for (std::int64_t i = 0; i < total; ++i)
    {
        const int tick = static_cast<int> (i);
        const double q = sequencer.tickQ (i);
        const int count = sequencer.collectPadHits (copy, tick, hits.data(), kHitCapacity);
        for (int h = 0; h < count; ++h)
        {
            const auto& hit = hits[static_cast<size_t> (h)];
            double time = q;
            if (hit.voice < 0 && hit.subCount >= 2)
                time += sequencer.gapAfterQ (tick) * hit.sub / hit.subCount;
            events.push_back ({ time, hit.pad, hit.voice, hit.velocity, hit.gateQ });
        }
    }
    std::stable_sort (events.begin(), events.end(), [] (const PadEvent& a, const PadEvent& b) { return a.time < b.time; });
    return events;
}

dsp::loop_render::Result renderAudio (DrumEngine& engine, const Model& model, const std::vector<PadEvent>& events,
                                      std::int64_t ticks, double sampleRate, std::vector<std::vector<float>>& out,
                                      int loops, bool tail)
{
    dsp::loop_render::Plan plan;
    plan.quarterSamples = sampleRate * kSecondsPerMinute / tempoOf (model);
    plan.passSamples = static_cast<double> (ticks) / kTicksPerQuarter * plan.quarterSamples;
    plan.passes = loops;
    plan.maxTailSamples = tail ? sampleRate * kMaxTailSeconds : 0.0;
    plan.threshold = kSoundingThreshold;
    plan.fadeSamples = sampleRate * kFadeSeconds;
    plan.blockSize = kBlockSize;
    plan.channels = 2;

    size_t next = 0;
    const auto block = [&] (float* const* channels, int n, std::int64_t start, bool body) {
        if (body)
        {
            const std::int64_t end = start + n;
            for (; next < events.size(); ++next)
            {
                const auto& e = events[next];
                const auto at = std::llround (e.time * plan.quarterSamples);
                if (at >= end)
                    break;
                engine.triggerPadAudioThread (e.pad, e.velocity, static_cast<int> (std::max<std::int64_t> (at - start, 0)));
            }
        }
        engine.process (const_cast<float**> (channels), 2, n);
    };
    return dsp::loop_render::render (plan, out, block);
}

std::vector<dsp::midi_file::Note> midiNotes (const Model& model, const std::vector<PadEvent>& events,
                                             std::vector<dsp::midi_file::Track>& tracks)
{
    std::array<int, 12> channels {};
    std::array<bool, 17> used {};
    for (const auto& e : events)
    {
        const int count = channelsOf (model, e.voice, channels);
        for (int i = 0; i < count; ++i)
            used[static_cast<size_t> (channels[static_cast<size_t> (i)])] = true;
    }

    tracks.clear();
    std::array<int, 17> trackOf {};
    for (int c = 1; c <= 16; ++c)
    {
        if (! used[static_cast<size_t> (c)])
            continue;
        trackOf[static_cast<size_t> (c)] = static_cast<int> (tracks.size());
        tracks.push_back ({ trackName (c) });
    }
    if (tracks.empty())
        tracks.push_back ({ trackName (1) });

    std::vector<dsp::midi_file::Note> notes;
    for (const auto& e : events)
    {
        const int count = channelsOf (model, e.voice, channels);
        const int note = std::clamp (model.padBaseNote + e.pad, 0, 127);
        const float v = std::clamp (e.velocity, 0.0f, 1.0f);
        const int velocity = std::max (1, static_cast<int> (std::lround (static_cast<double> (v) * 127.0)));
        for (int i = 0; i < count; ++i)
        {
            const int c = channels[static_cast<size_t> (i)];
            notes.push_back ({ e.time, e.gate, trackOf[static_cast<size_t> (c)], c, note, velocity });
        }
    }
    return notes;
}

dsp::midi_file::Options midiOptions (const Model& model, double lengthQ, std::vector<dsp::midi_file::Track> tracks)
{
    dsp::midi_file::Options options;
    options.bpm = model.bpm;
    options.lengthQ = lengthQ;
    options.title = "ZIB Velka";
    options.tracks = std::move (tracks);
    return options;
}
} // namespace zib::velka::loop_export
