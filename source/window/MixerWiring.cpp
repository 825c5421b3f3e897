/*
 * Carries mixer moves into the engine's pad settings and fills the mixer back from them. hook()
 * installs the lambdas for the outward path, and syncFromEngine() runs the other way. Gain and
 * cutoff are converted by paired static functions, so changing one curve means changing its
 * inverse too. Sends and pans are shown from the shared arrays, not from the engine's pad config,
 * which makes those arrays the record to keep current.
 */
#include "window/MixerWiring.h"

#include <algorithm>
#include <cmath>

namespace zib::velka
{
namespace
{
// 20 Hz to 20 kHz is a factor of 1000, so dividing by its natural logarithm undoes the power in
// cutoffForPosition.
constexpr float kLn1000 = 6.9077554f;
bool validPad (int pad) noexcept { return pad >= 0 && pad < MixerWiring::kNumPads; }
} // namespace

MixerWiring::MixerWiring (DrumEngine& engine, zib::ui::MixerWidget& mixer, Sends& sends, Pans& pans)
    : engine_ (engine), mixer_ (mixer), sends_ (sends), pans_ (pans)
{
}

float MixerWiring::gainForDb (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

float MixerWiring::cutoffForPosition (float position) noexcept
{
    // Negated on purpose: NaN fails the comparison and so ends here too, instead of reaching pow.
    if (! (position >= 0.0f))
        return 20.0f;
    // Equal steps of position give equal frequency ratios: 0.5 becomes 20 * 1000^0.5, about 632
    // Hz, and positionForCutoff turns that back into 0.5.
    return 20.0f * std::pow (1000.0f, std::min (position, 1.0f));
}

float MixerWiring::positionForCutoff (float hz) noexcept
{
    if (! (hz >= 20.0f))
        return 0.0f;
    return std::log (std::min (hz, 20000.0f) / 20.0f) / kLn1000;
}

float MixerWiring::volumeDbForGain (float gain) noexcept
{
    return gain > 0.0f && std::isfinite (gain) ? 20.0f * std::log10 (gain) : -60.0f;
}

// The lambdas capture this, so this object must live as long as the mixer can call them.
void MixerWiring::hook()
{
    mixer_.setChannelCount (kNumPads);
    mixer_.setSendName (0, "Aux A");
    mixer_.setSendName (1, "Aux B");

    mixer_.onVolumeChange = [this] (int ch, float db) {
        if (! validPad (ch) || ! std::isfinite (db))
            return;
        engine_.setPadGain (ch, gainForDb (db));
        if (onVolumeApplied)
            onVolumeApplied (ch, db);
    };
    mixer_.onPanChange = [this] (int ch, float pan) {
        if (! validPad (ch) || ! std::isfinite (pan))
            return;
        // Stored before the follow-up runs, because that gets only the pad number and has to look
        // the clamped pan up here.
        pans_[static_cast<std::size_t> (ch)] = std::clamp (pan, -1.0f, 1.0f);
        if (onPanApplied)
            onPanApplied (ch);
    };
    mixer_.onSendChange = [this] (int ch, int send, float level) {
        if (! validPad (ch) || send < 0 || send >= DrumEngine::kNumSends || ! std::isfinite (level))
            return;
        sends_[static_cast<std::size_t> (ch)][static_cast<std::size_t> (send)] = level;
        engine_.setPadSend (ch, send, level);
    };
    mixer_.onCutoffChange = [this] (int ch, float position) { engine_.setPadFilterCutoff (ch, cutoffForPosition (position)); };
    mixer_.onFilterToggle = [this] (int ch, bool on) {
        engine_.setPadFilterEnabled (ch, on);
        if (onFilterToggled)
            onFilterToggled (ch);
    };
    mixer_.onMuteChange = [this] (int ch, bool muted) {
        engine_.setPadMute (ch, muted);
        if (onMuteApplied)
            onMuteApplied (ch, muted);
    };
    mixer_.onSoloChange = [this] (int ch, bool soloed) {
        engine_.setPadSolo (ch, soloed);
        if (onSoloApplied)
            onSoloApplied (ch, soloed);
    };
}

void MixerWiring::syncFromEngine()
{
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const auto& config = engine_.padConfig (pad);
        const auto p = static_cast<std::size_t> (pad);
        mixer_.setVolumeDb (pad, volumeDbForGain (config.gain));
        mixer_.setSend (pad, 0, sends_[p][0]);
        mixer_.setSend (pad, 1, sends_[p][1]);
        mixer_.setCutoff (pad, positionForCutoff (config.filterCutoff));
        mixer_.setFilterEnabled (pad, config.filterEnabled);
        mixer_.setMute (pad, config.mute);
        mixer_.setSolo (pad, config.solo);
        mixer_.setPan (pad, pans_[p]);
    }
}
} // namespace zib::velka
