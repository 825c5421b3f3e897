/*
 * Runs the window's periodic update: WindowTick::run takes the time and the host's position,
 * passes drained pad and ring flashes to the Targets callbacks, publishes the model and then takes
 * in sample names the host has changed. The free functions do the separate conversions and
 * comparisons the window needs, such as ring cells to steps or pad flags to the shown ones.
 * Several of them remember what was last seen, so that costly work runs on a change and not on
 * each tick.
 */
#include "window/WindowTick.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"

#include <cmath>

namespace zib::velka
{
int cellSteps (int cell, const Model& shown, RingStep* out, int capacity) noexcept
{
    if (cell == 0)
    {
        // The centre cell belongs to no ring and is reported as ring -1, step 0.
        if (capacity < 1)
            return 0;
        out[0] = { -1, 0 };
        return 1;
    }
    // The upper limit also ends the ring search below: a cell under the last base is found before
    // the index leaves the table.
    if (cell < 0 || cell >= kRingBase[kNumRings + 1])
        return 0;

    int ring = 0;
    while (cell >= kRingBase[static_cast<size_t> (ring + 2)])
        ++ring;
    const int base = kRingBase[static_cast<size_t> (ring + 1)];
    const int cells = kRingPixels[static_cast<size_t> (ring + 1)];
    const int n = shown.rings[ring].n;
    if (n < 1)
        return 0;

    int written = 0;
    for (int j = 0; j < n && j < kMaxSteps && written < capacity; ++j)
        if (base + (j * cells / n) % cells == cell)
            out[written++] = { ring, j };
    return written;
}

juce::Colour padFlashColour (int voice)
{
    return voice < 0 ? ZIBColors::COLOR_ACCENT : ringAccent (voice);
}

bool HostSampleNames::changed (int pad, const juce::String& name)
{
    if (pad < 0 || pad >= kNumPads)
        return false;
    auto& seen = seen_[static_cast<size_t> (pad)];
    if (name == seen)
        return false;
    // Asking also records the name, so the same name answers true only once.
    seen = name;
    return true;
}

void HostSampleNames::forget (int pad)
{
    if (pad >= 0 && pad < kNumPads)
        seen_[static_cast<size_t> (pad)].clear();
}

juce::String hostSampleLabel (const juce::String& name, const juce::File& resolved)
{
    if (resolved.existsAsFile())
        return resolved.getFileNameWithoutExtension();
    // A name without a slash is kept whole, and only the last extension goes: "kicks/low.v2.wav"
    // becomes "low.v2".
    const auto last = name.fromLastOccurrenceOf ("/", false, false);
    return last.containsChar ('.') ? last.upToLastOccurrenceOf (".", false, false) : last;
}

bool cachePadWave (PadSamples& pads, const DrumEngine& engine, int pad)
{
    if (! PadSamples::validPad (pad) || ! engine.isPadLoaded (pad))
        return false;
    const float* data = engine.sampleData (pad);
    const int count = engine.sampleFrames (pad);
    // The cached entries are still untouched here, so a refused pad keeps its previous wave and
    // settings.
    if (data == nullptr || count <= 0)
        return false;

    const auto p = static_cast<size_t> (pad);
    // The wave made with the sound where it was decoded: nothing that grows
    // with its length runs here.
    pads.waves[p] = PadSamples::waveOf (engine, pad);
    pads.sampleRates[p] = engine.rates[pad];
    PadSamples::adoptEngineSettings (pads.settings[p], engine.padConfig (pad), count);
    return true;
}

int adoptPadFlags (const Model& model, std::array<bool, kNumPads>& shownMute, std::array<bool, kNumPads>& shownSolo,
                   const std::function<void (int, bool, bool)>& apply)
{
    int applied = 0;
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const auto p = static_cast<size_t> (pad);
        const bool muted = model.padMute[pad], soloed = model.padSolo[pad];
        if (muted == shownMute[p] && soloed == shownSolo[p])
            continue;
        // Stored before apply runs, so a nested call from the callback does not find the same
        // difference again.
        shownMute[p] = muted;
        shownSolo[p] = soloed;
        ++applied;
        if (apply)
            apply (pad, muted, soloed);
    }
    return applied;
}

bool delayTempoMoved (double tempo, double tempoSeen, const zib::ui::DigitalDelayCard& card)
{
    // 0.01 BPM, with room for the binary rounding of tempos such as 120.01.
    constexpr double kTolerance = 0.01 + 1e-9;
    // The comparison is with the tempo last followed, not the last tick's, so a slow ramp of tiny
    // steps still adds up. From 120.00, 120.01 does not count and 120.02 does.
    return card.sync.getToggleState() && std::isfinite (tempo) && std::abs (tempo - tempoSeen) > kTolerance;
}

bool followDelayTempo (double tempo, double& tempoSeen, zib::ui::DigitalDelayCard& card, DrumEngine& engine)
{
    if (! delayTempoMoved (tempo, tempoSeen, card))
        return false;
    // Noted before the time is checked: if the card gives no finite time, the engine keeps its
    // delay and nothing is retried until the tempo moves again.
    tempoSeen = tempo;
    card.setTempo (tempo);
    const double seconds = card.timeSeconds();
    if (! std::isfinite (seconds))
        return false;
    // A copy of the current settings, so only the time changes.
    auto delay = engine.busDelay;
    delay.timeSec = static_cast<float> (seconds);
    engine.setBusDelay (delay);
    return true;
}

double padPlayhead (const DrumEngine& engine, int pad) noexcept
{
    if (pad < 0 || pad >= kNumPads)
        return -1.0;
    // Relaxed order is enough for a lone position value; it says nothing about other data the
    // audio side has written.
    return static_cast<double> (engine.bank.padPlayhead[pad].load (std::memory_order_relaxed));
}

WindowTick::WindowTick (DrumUiHost& host) : host_ (host) {}

void WindowTick::measure (std::int64_t nowNs) noexcept
{
    // The first tick has no predecessor and measures 0. Later ones turn nanoseconds into seconds:
    // 16,000,000 gives 0.016.
    tickSeconds_ = firstTick_ ? 0.0 : static_cast<double> (nowNs - lastTickNs_) / 1e9;
    lastTickNs_ = nowNs;
    firstTick_ = false;
}

void WindowTick::readHost() noexcept
{
    hostTickShown_ = host_.hostTick();
    // Four ticks make a quarter note: tick 6.0 is 1.5 quarters.
    hostQuarters_ = host_.hostTickFrac() * 0.25;
    hostPlaying_ = host_.hostIsPlaying();
}

void WindowTick::drainFlashes (const Model& shown, const Targets& targets)
{
    // Drained even when no flashPad is set, so old flashes do not pile up for a later tick.
    const int pads = host_.drainPadFlashes (padFlashes_.data(), kDrainCapacity);
    padFlashCount_ = pads;
    for (int i = 0; i < pads; ++i)
    {
        const auto& flash = padFlashes_[static_cast<size_t> (i)];
        if (targets.flashPad && flash.pad >= 0 && flash.pad < kNumPads)
            targets.flashPad (flash.pad, padFlashColour (flash.voice));
    }

    const int cells = host_.drainRingFlashes (cells_.data(), kDrainCapacity);
    ringFlashCount_ = cells;
    std::array<RingStep, kMaxSteps> steps {};
    for (int i = 0; i < cells; ++i)
    {
        // One cell can light several steps, or none if the shown model has no step there.
        const int lit = cellSteps (cells_[static_cast<size_t> (i)], shown, steps.data(), kMaxSteps);
        for (int s = 0; s < lit && targets.flashStep; ++s)
            targets.flashStep (steps[static_cast<size_t> (s)]);
    }
}

void WindowTick::publish()
{
    host_.modelChanged();
}

void WindowTick::adoptHostSamples (const Targets& targets)
{
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const auto name = host_.padSampleName (pad);
        // The pad's reference touches the file system: only for a changed name.
        if (! names_.changed (pad, name) || name.isEmpty())
            continue;
        const auto ref = targets.padSampleRef ? targets.padSampleRef (pad) : juce::String();
        const auto file = targets.padFileName ? targets.padFileName (pad) : juce::String();
        // The name is just the pad's own sample coming back, so loading it again is skipped. A
        // missing callback gives an empty string, which cannot match here.
        if (name == ref || name == file || (targets.padHolds && targets.padHolds (pad, name)))
            continue;
        if (targets.adoptSample)
            targets.adoptSample (pad, name);
    }
}

void WindowTick::run (std::int64_t nowNs, const Model& shown, const Targets& targets)
{
    measure (nowNs);
    readHost();
    drainFlashes (shown, targets);
    publish();
    adoptHostSamples (targets);
}

bool WindowTick::sampleRateMoved (float rate) noexcept
{
    // Compared exactly, since the rate is stored and not computed here.
    if (rate == shownSampleRate_)
        return false;
    shownSampleRate_ = rate;
    return true;
}

int WindowTick::shownTick() const noexcept
{
    const int heard = host_.stutterHeardTick();
    // A negative heard tick means there is none to show, and the position from readHost() is used.
    return heard < 0 ? hostTickShown_ : heard;
}
} // namespace zib::velka
