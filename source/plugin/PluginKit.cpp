/*
 * Keeps an instance's bench of pads, its pad names and its model in step while kits are built and
 * loaded; kit_document does the reading and writing of the kit itself. A kit load first sorts the
 * wanted files into those decoded at once and those left for later, then runs the change through
 * applyWith, which brackets it with the model's ring assignments. A decoded sound enters a pad
 * through installSound, or through awaitSound followed later by landSound.
 */
#include "plugin/PluginKit.h"

#include "window/PreparedLoads.h"
#include "window/SampleReference.h"

#include <algorithm>
#include <climits>

namespace zib::velka
{
PluginKit::PluginKit (DrumEngine& engine, Model& model, PadNames& padNames, std::function<juce::File()> packFolder)
    : engine_ (engine), model_ (model), padNames_ (padNames), packFolder_ (std::move (packFolder))
{
}

juce::var PluginKit::build() const { return kit_document::build (bench(), engine_, *this); }

// Works on a copy, so bench_ itself keeps its older assignments; applyWith refreshes those before
// a change.
KitBench PluginKit::bench() const
{
    // The model holds the ring assignments while no window edits them.
    auto bench = bench_;
    bench.assignments.readFrom (model_);
    return bench;
}

KitLoadReport PluginKit::apply (const juce::var& kit, juce::int64 readNowFrames)
{
    // The files are picked against the bench as it stands before the change. The kit is then
    // applied through loads rather than this object, so that it meets the sounds prepared for it.
    return applyReading (kit_document::samplesToLoad (kit, bench_, engine_, *this), readNowFrames,
                         [this, &kit] (KitBench& bench, KitActions& loads) {
                             return kit_document::apply (kit, { .mixer = true, .rhythm = true, .mainOut = true }, bench, engine_, loads);
                         });
}

KitLoadReport PluginKit::applyWith (const std::function<KitLoadReport (KitBench& bench, KitActions& actions)>& change)
{
    // Without this read, the write after the change would put stale assignments over the model's.
    // The write runs whatever the report says.
    bench_.assignments.readFrom (model_);
    auto report = change (bench_, *this);
    bench_.assignments.writeTo (model_);
    return report;
}

KitLoadReport PluginKit::applyReading (const std::vector<PadFile>& wanted, juce::int64 readNowFrames,
                                       const std::function<KitLoadReport (KitBench& bench, KitActions& loads)>& change)
{
    // Each file once: a short one is read now, so the pads play at once; a
    // longer one is left to the instance's worker (a file that tells its
    // length is not read for this; one that does not is read up to the limit).
    std::vector<PreparedLoads::Sound> now;
    std::vector<PreparedLoads::ComingLater> later;
    // Two pads wanting one file share a single decode, whichever list the file went to.
    const auto taken = [&] (const juce::File& file) {
        return std::any_of (later.begin(), later.end(), [&file] (const PreparedLoads::ComingLater& c) { return c.file == file; })
               || std::any_of (now.begin(), now.end(), [&file] (const PreparedLoads::Sound& s) { return s.file == file; });
    };
    for (const auto& want : wanted)
    {
        if (taken (want.file) || bench_.pads.soundAtHand (engine_, want.file))
            continue;
        auto sound = PadSamples::decodeForPad (want.file, {}, readNowFrames);
        // Only a file over the limit is left for later. Any other failed decode joins the first
        // list with its failed sound, so it is not tried again for the next pad that wants it. The
        // frame count is capped because awaited lengths are held as int.
        if (! sound.ok() && sound.longerThanKept)
            later.push_back ({ want.file, static_cast<int> (std::min<juce::int64> (sound.framesInFile, INT_MAX)) });
        else
            now.push_back ({ want.file, std::move (sound) });
    }
    // Capturing by reference and moving the lists out works because applyWith runs this exactly
    // once, before it returns.
    return applyWith ([&] (KitBench& bench, KitActions& actions) {
        PreparedLoads loads (actions, std::move (now), wanted, bench.pads, engine_,
                             [this] (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal) {
                                 return installSound (pad, file, std::move (sound), refusal);
                             });
        loads.comingLater (std::move (later));
        return change (bench, loads);
    });
}

juce::String PluginKit::sampleRef (const juce::File& file) const
{
    // Asked afresh on each call, so a changed pack folder counts from the next reference on.
    const auto pack = packFolder_();
    return SampleReference (pack, pack).referenceFor (file);
}

juce::File PluginKit::resolveSampleRef (const juce::String& reference) const
{
    const auto pack = packFolder_();
    return SampleReference (pack, pack).resolve (reference);
}

bool PluginKit::loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal)
{
    // Checked before decoding, so a bad pad number costs no file read. The empty sound still goes
    // on, leaving the answer and the refusal text to the pads' install.
    if (! PadSamples::validPad (pad))
        return installSound (pad, file, {}, refusal);
    return installSound (pad, file, PadSamples::decodeForPad (file), refusal);
}

bool PluginKit::installSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal)
{
    // The name and the longest length change only after the pad has taken the sound, so a refusal
    // leaves both as they were.
    if (! bench_.pads.install (engine_, pad, file, std::move (sound), refusal))
        return false;
    padNames_[static_cast<std::size_t> (pad)] = sampleRef (file);
    soundTaken (pad);
    return true;
}

void PluginKit::awaitSound (int pad, const juce::File& file, int frames)
{
    if (! PadSamples::validPad (pad))
        return;
    bench_.pads.awaitSound (engine_, pad, file, frames);
    // Named while the sound is still on its way, which is why landSound sets no name.
    padNames_[static_cast<std::size_t> (pad)] = sampleRef (file);
}

bool PluginKit::landSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal)
{
    if (! bench_.pads.land (engine_, pad, file, std::move (sound), refusal))
        return false;
    soundTaken (pad);
    return true;
}

// Raises the longest sample length met so far, in seconds: 96000 frames at a rate of 48000 give
// 2.0. A shorter sound leaves it alone, and clearPadSample does not lower it. A pad without a rate
// is skipped, which also avoids a division by zero.
void PluginKit::soundTaken (int pad)
{
    const double rate = bench_.pads.sampleRates[static_cast<std::size_t> (pad)];
    if (rate > 0.0)
        longestSeconds_ = std::max (longestSeconds_, engine_.sampleFrames (pad) / rate);
}

// Lists files in pad order, one entry per file: pads 2 and 5 waiting for the same file give it
// once, at the place of pad 2.
std::vector<juce::File> PluginKit::awaitedFiles() const
{
    std::vector<juce::File> files;
    for (int pad = 0; pad < kNumPads; ++pad)
    {
        const auto p = static_cast<std::size_t> (pad);
        const auto& file = bench_.pads.files[p];
        // An open window fetches the sounds its own changes left pads awaiting.
        if (bench_.pads.awaits (pad) && ! bench_.pads.fetchedByWindow[p] && std::find (files.begin(), files.end(), file) == files.end())
            files.push_back (file);
    }
    return files;
}

// Takes over a sound the engine already holds, so nothing is decoded or installed and the length
// and rate are read back from the engine. The pad name and the longest length are not updated
// here.
void PluginKit::adoptLoaded (int pad, const juce::File& file)
{
    if (! PadSamples::validPad (pad))
        return;
    const auto p = static_cast<std::size_t> (pad);
    const int frames = engine_.sampleFrames (pad);
    bench_.pads.files[p] = file;
    bench_.pads.awaited[p] = false;
    bench_.pads.sampleRates[p] = engine_.rates[pad];
    // Summarised here once (its decode made no wave); a window opening on
    // the instance finds it.
    bench_.pads.waves[p] = PadSamples::waveOf (engine_, pad);
    PadSamples::adoptEngineSettings (bench_.pads.settings[p], engine_.padConfig (pad), frames);
}

void PluginKit::adopt (const KitBench& bench, DelayTempo delay)
{
    bench_ = bench;
    delayTempo_ = delay;
    // The bench arrives with its sounds already taken, so their lengths are counted here. The
    // frame counts come from engine_, which must therefore hold those sounds before this call.
    for (int pad = 0; pad < kNumPads; ++pad)
        soundTaken (pad);
}

void PluginKit::settleEmptyPads()
{
    for (int pad = 0; pad < kNumPads; ++pad)
        if (! engine_.isPadLoaded (pad))
            bench_.pads.pushPadParams (engine_, pad, false);
}

void PluginKit::clearPadSample (int pad)
{
    if (! PadSamples::validPad (pad))
        return;
    bench_.pads.clearPadSample (engine_, pad);
    padNames_[static_cast<std::size_t> (pad)] = {};
}

void PluginKit::padMuteSoloApplied (int pad, bool mute, bool solo)
{
    if (pad < 0 || pad >= kNumPads)
        return;
    // Only the model is written; neither the bench nor the engine is touched from here.
    model_.padMute[pad] = mute;
    model_.padSolo[pad] = solo;
}
} // namespace zib::velka
