/*
 * Works out the MIDI side of a sequencer hit by plain calculation. The channel list comes from the
 * voice and its send bits in the model, the note from the model's pad base, the delay from the hit
 * and the sequencer's tick gap.
 */
#include "core/MidiRouting.h"

#include <algorithm>
#include <cmath>

namespace zib::velka::midi_routing
{
namespace
{
constexpr double kMaxVelocityByte = 127.0;
} // namespace

Channels channelsOf (const Model& model, int voice) noexcept
{
    Channels out;
    out.list[static_cast<std::size_t> (out.count++)] = kPadsChannel;
    std::uint32_t sends = 0;
    if (voice < 0)
    {
        out.list[static_cast<std::size_t> (out.count++)] = kCentreChannel;
        sends = model.centre.sends;
    }
    else
    {
        const int ring = std::min (voice, kNumRings - 1);
        out.list[static_cast<std::size_t> (out.count++)] = kFirstRingChannel + ring;
        sends = model.rings[ring].sends;
    }
    // Bit 6 adds channel 7. Starting there ignores lower bits, so a send never repeats channels 1
    // to 6 and the list stays within kMaxChannels.
    for (int bit = kFirstSendBit; bit <= kLastSendBit; ++bit)
        if ((sends >> bit) & 1u)
            out.list[static_cast<std::size_t> (out.count++)] = bit + 1;
    return out;
}

int noteOf (const Model& model, int pad) noexcept { return std::clamp (model.padBaseNote + pad, 0, kMaxNote); }

double hitOffsetQ (const Sequencer& sequencer, int tick, const Sequencer::PadHit& hit) noexcept
{
    double dq = hit.offsetQ;
    // With a gap of 0.25 and four sub-hits, sub 1 adds 0.0625.
    if (hit.voice < 0 && hit.subCount > 1)
        dq += sequencer.gapAfterQ (tick) * hit.sub / hit.subCount;
    return dq;
}

std::uint8_t velocityByte (float velocity) noexcept
{
    const double v = std::isnan (velocity) ? 0.0 : std::clamp (static_cast<double> (velocity), 0.0, 1.0);
    return static_cast<std::uint8_t> (std::max (1L, std::lround (v * kMaxVelocityByte)));
}
} // namespace zib::velka::midi_routing
