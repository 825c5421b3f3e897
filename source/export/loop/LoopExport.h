#pragma once

// The rhythm side of a loop export: how long the pattern's cycle and one pass
// of the loop are, the pad events of all passes, their offline rendering
// through a private engine, and their MIDI notes. Free functions without
// state; planning runs on the message thread, rendering and the MIDI notes on
// the export job's worker thread. Ticks are sixteenth notes, times quarter
// notes from the loop start.

#include "core/Model.h"
#include "export/loop/LoopRender.h"
#include "export/loop/MidiFile.h"

#include <cstdint>
#include <vector>

namespace zib::velka
{
class DrumEngine;
}

namespace zib::velka::loop_export
{
inline constexpr int kTicksPerBar = 16;
inline constexpr std::uint64_t kLongCycleTicks = 1024; // 64 bars
inline constexpr std::uint64_t kLongCycleLoopTicks = 256; // 16 bars

struct PadEvent
{
    double time = 0.0;          // quarter notes, swing included
    std::int32_t pad = 0;
    std::int32_t voice = 0;     // ring 0..3, -1 the centre
    float velocity = 0.0f;
    double gate = 0.0;          // quarter notes
};

// Ticks after which rings, centre and swing all repeat (at least 1).
std::uint64_t cycleTicks (const Model& model) noexcept;
// Ticks of one pass: bars x 16, or for bars <= 0 one cycle (16 bars when the
// cycle is long).
std::uint64_t loopTicks (const Model& model, int bars) noexcept;
bool isLongCycle (const Model& model) noexcept;
// The pad events of `loops` passes of `ticks` each, sorted by time; the
// model is copied, neither it nor a live sequencer is touched.
std::vector<PadEvent> collect (const Model& model, std::int64_t ticks, int loops);

// Plays the events through `engine` (prepared, settings copied) into `out`.
// Only the model's tempo is read. Throws like loop_render::render.
dsp::loop_render::Result renderAudio (DrumEngine& engine, const Model& model, const std::vector<PadEvent>& events,
                                      std::int64_t ticks, double sampleRate, std::vector<std::vector<float>>& out,
                                      int loops, bool tail);

// Notes of the events on every channel their voice is routed to; `tracks`
// becomes one named track per channel in use.
std::vector<dsp::midi_file::Note> midiNotes (const Model& model, const std::vector<PadEvent>& events,
                                             std::vector<dsp::midi_file::Track>& tracks);
dsp::midi_file::Options midiOptions (const Model& model, double lengthQ, std::vector<dsp::midi_file::Track> tracks);
} // namespace zib::velka::loop_export
