/*
 * Passes the window's requests on to the processor, mostly one call for one call. What it adds is
 * at the edges: pad numbers and output buffers are checked before the processor sees them,
 * velocities are clamped, and the processor's event records are turned into what the window reads.
 * The tempo is pulled rather than pushed, being copied into the local transport when the transport
 * is asked for.
 */
#include "plugin/PluginDrumHost.h"

#include "plugin/ZibVelkaAudioProcessor.h"

#include <algorithm>
#include <array>

namespace zib::velka
{
// Compares sizes only: a swap of two equally large fields still builds, so keep the field order in
// step with the braces in drainPadFlashes.
static_assert (sizeof (DrumUiHost::PadFlashEvent) == sizeof (ZibVelkaAudioProcessor::PadFlash),
               "the window's flash record mirrors the processor's");

PluginDrumHost::PluginDrumHost (ZibVelkaAudioProcessor& processor) : processor_ (processor) {}

Model& PluginDrumHost::model() { return processor_.model(); }
bool PluginDrumHost::applyEngineCommandsWithoutAudio() { return processor_.applyEngineCommandsWithoutAudio(); }
juce::var PluginDrumHost::heldDocument() { return processor_.heldDocument(); }
DrumEngine* PluginDrumHost::engine() { return processor_.engine(); }

zib::dsp::Transport& PluginDrumHost::transport()
{
    using Source = zib::dsp::Transport::Source;
    if (const auto bpm = processor_.hostTempo())
    {
        transport_.bpm.store (*bpm, std::memory_order_relaxed);
        transport_.source.store (Source::Host, std::memory_order_relaxed);
    }
    else
    {
        // Only the source goes back to internal. bpm keeps the last host value, so after a host at
        // 128 stops reporting a tempo the transport still reads 128.
        transport_.source.store (Source::Internal, std::memory_order_relaxed);
    }
    return transport_;
}

int PluginDrumHost::hostTick() const { return processor_.hostTick(); }
double PluginDrumHost::hostTickFrac() const { return processor_.hostTickFrac(); }
bool PluginDrumHost::hostIsPlaying() const { return processor_.hostIsPlaying(); }
int PluginDrumHost::stutterRate() const { return processor_.stutterRate(); }
double PluginDrumHost::stutterSinceQ() const { return processor_.stutterSinceQ(); }
int PluginDrumHost::stutterHeardTick() const { return processor_.stutterHeardTick(); }

void PluginDrumHost::modelChanged() { processor_.notifyModelChanged(); }
void PluginDrumHost::stateEdited() { processor_.takeSnapshot(); }
void PluginDrumHost::beginAction() { processor_.beginAction(); }
void PluginDrumHost::endAction() { processor_.endAction(); }
void PluginDrumHost::beginNotAnEdit() { processor_.beginNotAnEdit(); }
void PluginDrumHost::endNotAnEdit() { processor_.endNotAnEdit(); }
std::uint32_t PluginDrumHost::padsLoading() const { return processor_.padsAwaitingSounds(); }
std::uint64_t PluginDrumHost::modelEditsElsewhere() const { return processor_.modelEditsElsewhere(); }

juce::String PluginDrumHost::padSampleName (int pad) const
{
    if (pad < 0 || pad >= kNumPads)
        return {};
    return processor_.padSampleName (pad);
}

void PluginDrumHost::setPadSampleName (int pad, const juce::String& reference)
{
    if (pad < 0 || pad >= kNumPads)
        return;
    processor_.setPadSampleName (pad, reference);
}

void PluginDrumHost::triggerPadMidi (int pad, float velocity)
{
    if (pad < 0 || pad >= kNumPads)
        return;
    // A velocity out of range is queued at the nearest limit, 1.3 as 1.0, whereas a pad out of
    // range is dropped above.
    processor_.queueManualTrigger (pad, std::clamp (velocity, 0.0f, 1.0f));
}

int PluginDrumHost::drainPadFlashes (PadFlashEvent* out, int capacity)
{
    // With no room to copy into, the processor is not asked at all, so no event is taken from it
    // and lost. drainRingFlashes keeps the same rule.
    if (out == nullptr || capacity < 1)
        return 0;

    std::array<ZibVelkaAudioProcessor::PadFlash, kMaxDrain> taken;
    // Bounded by both buffers: a capacity of 200 asks for 64 events and a capacity of 10 for 10,
    // so neither taken nor out is asked to hold more than it can.
    const int count = processor_.drainPadFlashes (taken.data(), std::min (capacity, kMaxDrain));
    for (int i = 0; i < count; ++i)
        out[i] = { taken[static_cast<std::size_t> (i)].pad, taken[static_cast<std::size_t> (i)].voice,
                   taken[static_cast<std::size_t> (i)].velocity };
    return count;
}

int PluginDrumHost::drainRingFlashes (int* cells, int capacity)
{
    if (cells == nullptr || capacity < 1)
        return 0;

    std::array<VisualEvent, kMaxDrain> taken;
    const int count = processor_.drainVisualEvents (taken.data(), std::min (capacity, kMaxDrain));
    for (int i = 0; i < count; ++i)
        cells[i] = taken[static_cast<std::size_t> (i)].cell;
    return count;
}
} // namespace zib::velka
