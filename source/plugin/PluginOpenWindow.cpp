// The processor's side of an open window: the window lends its pads' record
// and delay tempo to the kit (a save's snapshot and a restore start from
// what it plays), and a restored state, which the processor has given the
// engine, is taken into the window, so that what it shows, what plays and
// what the next save writes stay one state. Message thread.

#include "plugin/ZibVelkaAudioProcessor.h"

#include "plugin/PluginKit.h"

namespace zib::velka
{
void ZibVelkaAudioProcessor::setOpenWindow (OpenWindow window)
{
    const juce::ScopedLock hold (stateLock_);
    // The default pads still on their way stay the instance's: they land
    // through the window while it is open, and without it once it closed.
    openWindow_ = std::move (window);
    takeSnapshot();
}

void ZibVelkaAudioProcessor::holdWindowKit (const KitBench& bench, DelayTempo delay)
{
    const juce::ScopedLock hold (stateLock_);
    kit_->adopt (bench, delay);
}

void ZibVelkaAudioProcessor::restoreState (const std::string& text, HostParameters parameters)
{
    const juce::ScopedLock hold (stateLock_);
    // The window's own callbacks may close it: keep what it lent for this restore.
    const auto window = openWindow_;
    // The restore starts from what the window plays (its pads and buses), as
    // one without a window starts from what the processor holds: samples
    // already on a pad are found in place, everything else is the state's.
    if (window.lendKit)
        window.lendKit();
    restoreStateText (text, parameters);
    if (window.takeRestored)
    {
        const auto held = heldDocument();
        window.takeRestored (held, restoreReport_);
        // The window empties a pad whose sample was not found, and its name
        // with it; the state keeps that name, as it does without a window.
        restorePadNames (held);
        publish();
    }
}
} // namespace zib::velka
