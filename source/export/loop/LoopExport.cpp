/*
 * Turns a pattern into timed events, and those into sound and notes. cycleTicks finds when the
 * pattern repeats, loopTicks picks the length of one pass from it, and collect asks a sequencer
 * for the hits of all passes. renderAudio and midiNotes both take such an event list, so audio and
 * MIDI agree in timing when given the same one. Sorting by time in collect is what lets
 * renderAudio walk the list once, block by block.
 */
#include "export/loop/LoopExport.h"

#include "core/MidiRouting.h"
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
constexpr int kMidiChannels = 16;

// Dividing first keeps the intermediate value small: 12 and 16 give 12 / 4 * 16 = 48. A 0 must not
// get in here; factor turns empty rings into 1.
std::uint64_t lcm (std::uint64_t a, std::uint64_t b) noexcept { return a / std::gcd (a, b) * b; }
std::uint64_t factor (int n) noexcept { return n < 2 ? 1u : static_cast<std::uint64_t> (n); }

double tempoOf (const Model& model) noexcept { return std::max (model.bpm, 1.0); }

std::string trackName (int channel)
{
    if (channel == midi_routing::kPadsChannel)
        return "All Voices";
    if (channel == midi_routing::kCentreChannel)
        return "Centre";
    if (channel < midi_routing::kFirstRingChannel + kNumRings)
        return "Ring " + std::to_string (channel - midi_routing::kFirstRingChannel + 1);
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
    // Away from 0.5 the swing repeats every 2 ticks, so an odd cycle doubles: 15 becomes 30. The
    // tolerance lets a tiny rounding error still count as straight.
    if (std::abs (model.swing - kStraight) > kSwingEpsilon)
        cycle = lcm (cycle, 2);
    return cycle;
}

std::uint64_t loopTicks (const Model& model, int bars) noexcept
{
    if (bars > 0)
        return static_cast<std::uint64_t> (bars) * kTicksPerBar;
    const auto cycle = cycleTicks (model);
    // A cycle of 1024 ticks is kept, one of 1040 becomes 256; such a pass ends before the pattern
    // has repeated.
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
    // Ticks run on through the passes: with passes of 16 ticks the second starts at tick 16, not
    // at 0, so a pattern longer than the pass is not restarted.
    for (std::int64_t i = 0; i < total; ++i)
    {
        const int tick = static_cast<int> (i);
        const double q = sequencer.tickQ (i);
        const int count = sequencer.collectPadHits (copy, tick, hits.data(), kHitCapacity);
        for (int h = 0; h < count; ++h)
        {
            const auto& hit = hits[static_cast<size_t> (h)];
            const double time = q + midi_routing::hitOffsetQ (sequencer, tick, hit);
            events.push_back ({ time, hit.pad, hit.voice, hit.velocity, hit.gateQ });
        }
    }
    // An offset can put a hit after one of a later tick. Equal times keep the order in which they
    // were collected.
    std::stable_sort (events.begin(), events.end(), [] (const PadEvent& a, const PadEvent& b) { return a.time < b.time; });
    return events;
}

dsp::loop_render::Result renderAudio (DrumEngine& engine, const Model& model, const std::vector<PadEvent>& events,
                                      std::int64_t ticks, double sampleRate, std::vector<std::vector<float>>& out,
                                      int loops, bool tail)
{
    dsp::loop_render::Plan plan;
    // At 48000 Hz and 120 BPM a quarter is 24000 samples, so 32 ticks make a pass of 192000.
    plan.quarterSamples = sampleRate * kSecondsPerMinute / tempoOf (model);
    plan.passSamples = static_cast<double> (ticks) / kTicksPerQuarter * plan.quarterSamples;
    plan.passes = loops;
    plan.maxTailSamples = tail ? sampleRate * kMaxTailSeconds : 0.0;
    plan.threshold = kSoundingThreshold;
    plan.fadeSamples = sampleRate * kFadeSeconds;
    plan.blockSize = kBlockSize;
    plan.channels = 2;

    // Lives outside the callback, so each block goes on where the last one stopped and no event
    // plays twice. This relies on blocks coming in rising order.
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
                // With 24000 samples per quarter, an event at 1.5 falls on sample 36000; in a
                // block starting at 35840 that is offset 160. An event due before the block's
                // start plays at offset 0.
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
    std::array<bool, kMidiChannels + 1> used {};
    for (const auto& e : events)
        for (const int c : midi_routing::channelsOf (model, e.voice))
            used[static_cast<size_t> (c)] = true;

    tracks.clear();
    std::array<int, kMidiChannels + 1> trackOf {};
    for (int c = 1; c <= kMidiChannels; ++c)
    {
        if (! used[static_cast<size_t> (c)])
            continue;
        // Tracks are numbered without gaps in channel order: if only channels 1 and 3 are used,
        // they become tracks 0 and 1.
        trackOf[static_cast<size_t> (c)] = static_cast<int> (tracks.size());
        tracks.push_back ({ trackName (c) });
    }
    if (tracks.empty())
        tracks.push_back ({ trackName (midi_routing::kPadsChannel) });

    std::vector<dsp::midi_file::Note> notes;
    for (const auto& e : events)
    {
        const int note = midi_routing::noteOf (model, e.pad);
        const int velocity = midi_routing::velocityByte (e.velocity);
        // An event whose voice goes to two channels gives two notes, equal but for track and
        // channel.
        for (const int c : midi_routing::channelsOf (model, e.voice))
            notes.push_back ({ e.time, e.gate, trackOf[static_cast<size_t> (c)], c, note, velocity });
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
