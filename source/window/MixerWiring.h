#pragma once

// Wires the sixteen-channel pad mixer to the engine: volume to pad gain,
// sends, cutoff positions, filter, mute and solo. Pans are kept here only: the
// engine renders a mono mix. Values the window puts into the mixer go through
// its setters, which never call back. Message thread only.

#include "dsp/engine/DrumEngine.h"
#include "ui/widgets/MixerWidget.h"

#include <array>
#include <functional>

namespace zib::velka
{
class MixerWiring
{
public:
    static constexpr int kNumPads = DrumEngine::kNumPads;
    using Sends = std::array<std::array<float, DrumEngine::kNumSends>, kNumPads>;
    using Pans = std::array<float, kNumPads>;

    // sends and pans are the window's own per-pad records and outlive this.
    MixerWiring (DrumEngine& engine, zib::ui::MixerWidget& mixer, Sends& sends, Pans& pans);

    // Sets the seven mixer callbacks, the send names and the channel count.
    void hook();

    // Every channel from the engine and the window's sends and pans; no callback fires.
    void syncFromEngine();

    // For the window's own follow-ups, after the engine has the value.
    std::function<void (int pad, float db)> onVolumeApplied;
    std::function<void (int pad)> onFilterToggled;
    std::function<void (int pad, bool muted)> onMuteApplied;
    std::function<void (int pad, bool soloed)> onSoloApplied;
    std::function<void (int pad)> onPanApplied;

    static float gainForDb (float db) noexcept;
    // Position 0..1 to 20 Hz .. 20 kHz; 20 Hz below 0 (and for no number).
    static float cutoffForPosition (float position) noexcept;
    // The reverse, 0 below 20 Hz.
    static float positionForCutoff (float hz) noexcept;
    static float volumeDbForGain (float gain) noexcept;

private:
    DrumEngine& engine_;
    zib::ui::MixerWidget& mixer_;
    Sends& sends_;
    Pans& pans_;
};
} // namespace zib::velka
