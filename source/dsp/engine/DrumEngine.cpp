/*
 * Fronts a sample bank and a preview player: it checks each setting, keeps its own copy and passes
 * the change on to the bank, which renders in process(). The kept copies let a pad's whole
 * configuration be sent again after a load and let another engine be set up for an offline render.
 * Sample frames are shared buffers: a pad's current one sits in storage, and a replaced one waits
 * in the graveyard until the bank reports that it no longer needs it. A swap must therefore be
 * queued before the old buffer is retired, and retired before the graveyard is collected.
 */
#include "dsp/engine/DrumEngine.h"

#include "dsp/BufferReleaser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zib::velka
{
namespace
{
constexpr float kDefaultRate = 48000.0f;
// One sample command plus the pad's whole configuration.
constexpr int kPadConfigCommands = 24;
// 25 slots. The 24 matches the number of bank calls in applyPadConfigToBank(), so a setter added
// there needs the constant raised too, or roomForLoad() would promise too little space.
constexpr int kLoadCommands = 1 + kPadConfigCommands;

bool validPad (int pad) noexcept { return pad >= 0 && pad < DrumEngine::kNumPads; }
bool validBus (int bus) noexcept { return bus >= 0 && bus < DrumEngine::kNumSends; }
bool finite (float v) noexcept { return std::isfinite (v); }

// A record from a kit may hold NaN or infinity: such fields keep the value
// they had, so nothing non-finite reaches the audio thread.
void keepFinite (float& value, float previous) noexcept
{
    if (! std::isfinite (value))
        value = previous;
}

// Works on a copy and falls back field by field: a record with a NaN decay keeps the old decay but
// takes the new size. Fields not listed here, such as the enabled switch, come from the new record
// unchanged.
zib::dsp::BusReverbSettings finiteReverb (zib::dsp::BusReverbSettings s, const zib::dsp::BusReverbSettings& old) noexcept
{
    keepFinite (s.size, old.size);
    keepFinite (s.decaySec, old.decaySec);
    keepFinite (s.preDelayMs, old.preDelayMs);
    keepFinite (s.dampingHz, old.dampingHz);
    keepFinite (s.lowCutHz, old.lowCutHz);
    return s;
}

zib::dsp::BusDelaySettings finiteDelay (zib::dsp::BusDelaySettings s, const zib::dsp::BusDelaySettings& old) noexcept
{
    keepFinite (s.timeSec, old.timeSec);
    keepFinite (s.feedback, old.feedback);
    keepFinite (s.toneHz, old.toneHz);
    keepFinite (s.analogTimeSec, old.analogTimeSec);
    keepFinite (s.analogFeedback, old.analogFeedback);
    keepFinite (s.warmth, old.warmth);
    keepFinite (s.wobble, old.wobble);
    return s;
}

// Gives padConfig() something to refer to for an invalid pad; it outlives every call, so the
// returned reference cannot dangle.
const DrumEngine::PadConfig kDefaultPadConfig {};
} // namespace

// Sends the engine's initial bus records, so that the bank and the copies kept here agree before
// the first setter call.
DrumEngine::DrumEngine()
{
    bank.setBusReverb (busReverb);
    bank.setBusDelay (busDelay);
}

void DrumEngine::prepare (float newRate)
{
    // The comparison is also false for NaN, so zero, negative and NaN rates all fall back to
    // 48000.
    sampleRate = newRate > 0.0f ? newRate : kDefaultRate;
    bank.prepare (sampleRate);
    preview.prepare (sampleRate);
}

void DrumEngine::reset() { bank.reset(); }

void DrumEngine::process (float** channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || channels[0] == nullptr)
        return;
    // The bank is called even for an empty block; the preview is rendered after it and only when
    // there are samples to fill.
    bank.process (channels, numChannels, numSamples);
    if (numSamples > 0)
        preview.render (channels, numChannels, numSamples);
}

// ---------------------------------------------------------------- pads and samples

DrumEngine::SharedFrames DrumEngine::share (std::vector<float>&& frames)
{
    // The vector's buffer moves into the shared one: its frames stay where they
    // are. The last holder may let go on the message thread: a long sound's
    // memory goes back to the system on the releaser's thread instead.
    if (frames.empty())
        return nullptr;
    // The deleter runs when the last holder lets go, whichever engine that is. It reports the
    // capacity, not the size, since that is what the vector really occupies: room for 1,000,000
    // floats is 4,000,000 bytes.
    return SharedFrames (new std::vector<float> (std::move (frames)), [] (const std::vector<float>* held) {
        zib::dsp::BufferReleaser::release (held, held->capacity() * sizeof (float));
    });
}

// Points the bank at new frames, or at none for a null or empty buffer, and keeps storage in step.
// Returns false with the pad unchanged if the bank does not take the command. The callers handle
// the rate, the loaded flag and the configuration.
bool DrumEngine::swapStorage (int pad, SharedFrames frames, float rate)
{
    // Until the audio side applies the swap it keeps reading the old buffer,
    // so a swap that cannot be queued must change nothing and retire nothing.
    const bool holds = frames != nullptr && ! frames->empty();
    // Taken before frames is moved into storage. Moving the shared pointer leaves the vector where
    // it is, so the address given to the bank stays valid.
    const float* data = holds ? frames->data() : nullptr;
    if (! bank.setPadSample (pad, data, holds ? static_cast<int> (frames->size()) : 0, rate))
        return false;
    SharedFrames old = std::move (storage[pad]);
    storage[pad] = holds ? std::move (frames) : nullptr;
    // Retiring comes after setPadSample(), so the push count stamped on the old buffer is read
    // once the swap has been queued.
    if (old != nullptr && ! old->empty())
        retire (std::move (old));
    return true;
}

void DrumEngine::retire (SharedFrames buffer)
{
    // The same buffer retired again (given back to a pad, or shared by two
    // pads): one entry, held until the later replacement is past. Its other
    // reference is this engine's too, so dropping it here frees nothing.
    const auto same = std::find_if (graveyard.begin(), graveyard.end(), [&buffer] (const Retired& r) { return r.buffer == buffer; });
    // If a buffer was retired at count 40 and is retired again at 90, its entry moves to 90.
    // Keeping 40 could let it go while the later swap is still waiting.
    if (same != graveyard.end())
        same->generation = bank.pushCount;
    else
        graveyard.push_back ({ std::move (buffer), bank.pushCount });
}

// The common end of every load. A refused swap leaves rate, configuration and loaded flag as they
// were. It does not check for room itself: loadPad() does so beforehand, and the offline copy
// drains the queue after each pad.
void DrumEngine::installSample (int pad, SharedFrames frames, float rate)
{
    if (! swapStorage (pad, std::move (frames), rate))
        return;
    rates[pad] = rate;
    // Sent after the sample command, so a newly loaded pad gets the settings that were made while
    // it was empty or held another sound.
    applyPadConfigToBank (pad);
    loaded[pad] = true;
    collectGraveyard();
}

// The bank is asked to make room only if fewer than 25 slots are free, and the slots are counted
// again afterwards, because success there need not mean that enough came free.
bool DrumEngine::roomForLoad()
{
    // A load whose commands cannot all be queued would leave the bank with a
    // half-applied pad while reporting success: it is refused whole instead.
    return bank.freeSlots() >= kLoadCommands || (bank.makeRoom() && bank.freeSlots() >= kLoadCommands);
}

// Takes over the caller's vector without copying the frames. The room check stands last, so an
// invalid pad or an empty vector never makes the bank clear its queue.
bool DrumEngine::loadPad (int pad, std::vector<float>&& frames, float rate)
{
    // A refused vector is left as it was: it is wrapped only once it is taken.
    if (! validPad (pad) || frames.empty() || ! roomForLoad())
        return false;
    installSample (pad, share (std::move (frames)), rate);
    return true;
}

// Shares the buffer with the caller and any other engine holding it, so the frames must not be
// changed afterwards.
bool DrumEngine::loadPad (int pad, SharedFrames frames, float rate)
{
    if (! validPad (pad) || frames == nullptr || frames->empty() || ! roomForLoad())
        return false;
    installSample (pad, std::move (frames), rate);
    return true;
}

bool DrumEngine::loadPad (int pad, const float* frames, int count, float rate)
{
    if (! validPad (pad) || frames == nullptr || count <= 0)
        return false;
    // The copy frees the caller from keeping its memory alive after the call. It is made before
    // the room check, so a load refused for lack of room has still paid for it.
    std::vector<float> copy (frames, frames + count);
    return loadPad (pad, std::move (copy), rate);
}

// Needs only the swap command, not the room of a full load. The pad's configuration stays, and the
// next load sends it again.
bool DrumEngine::clearPad (int pad)
{
    if (! validPad (pad) || ! swapStorage (pad, nullptr, kDefaultRate))
        return false;
    loaded[pad] = false;
    collectGraveyard();
    return true;
}

bool DrumEngine::isPadLoaded (int pad) const noexcept { return validPad (pad) && loaded[pad]; }

const DrumEngine::PadConfig& DrumEngine::padConfig (int pad) const noexcept
{
    return validPad (pad) ? configs[pad] : kDefaultPadConfig;
}

// The pointer is not an owner: once the pad is loaded again or cleared, the buffer may be
// released. Code that needs the frames for longer should hold sharedFrames().
const float* DrumEngine::sampleData (int pad) const noexcept
{
    return validPad (pad) && storage[pad] != nullptr ? storage[pad]->data() : nullptr;
}

int DrumEngine::sampleFrames (int pad) const noexcept
{
    return validPad (pad) && storage[pad] != nullptr ? static_cast<int> (storage[pad]->size()) : 0;
}

DrumEngine::SharedFrames DrumEngine::sharedFrames (int pad) const noexcept
{
    return validPad (pad) ? storage[pad] : nullptr;
}

// Sends every setting, changed or not, because the bank's pad must match the copy whatever it held
// before. Each call here counts towards kPadConfigCommands.
void DrumEngine::applyPadConfigToBank (int pad)
{
    if (! validPad (pad))
        return;
    const PadConfig& c = configs[pad];
    bank.setPadPitch (pad, c.pitch);
    bank.setPadGain (pad, c.gain);
    bank.setPadMuteGroup (pad, c.muteGroup);
    bank.setPadPolyphony (pad, c.polyphony);
    bank.setPadMute (pad, c.mute);
    bank.setPadSolo (pad, c.solo);
    bank.setPadEnvelope (pad, c.startMs, c.endMs, c.fadeInMs, c.fadeOutMs);
    bank.setPadPlayback (pad, c.reverse, c.loop);
    bank.setPadFilterType (pad, c.filterType);
    bank.setPadFilterStyle (pad, c.filterStyle);
    bank.setPadFilterCutoff (pad, c.filterCutoff);
    bank.setPadFilterResonance (pad, c.filterResonance);
    bank.setPadFilterMix (pad, c.filterMix);
    bank.setPadFilterEnabled (pad, c.filterEnabled);
    bank.setPadDistortionStyle (pad, c.distortionStyle);
    bank.setPadDistortionDrive (pad, c.distortionDrive);
    bank.setPadDistortionMix (pad, c.distortionMix);
    bank.setPadDistortionLevel (pad, c.distortionLevel);
    bank.setPadDistortionEnabled (pad, c.distortionEnabled);
    bank.setPadChainOrderFilterFirst (pad, c.chainOrderFilterFirst);
    bank.setPadSend (pad, 0, c.send[0]);
    // The pre-fader switch belongs to the bus and not to the pad, so it comes from the engine's
    // own array instead of the pad's configuration.
    bank.setPadSendPre (pad, 0, sendPreFader[0]);
    bank.setPadSend (pad, 1, c.send[1]);
    bank.setPadSendPre (pad, 1, sendPreFader[1]);
}

// Runs after swaps. A buffer retired a moment ago is often still in use by then; its entry simply
// stays for a later call.
void DrumEngine::collectGraveyard()
{
    // Dropping an entry frees its buffer only when no other holder is left;
    // every other holder keeps it by the same rule for its own audio side.
    std::erase_if (graveyard, [this] (const Retired& r) {
        return bank.isBufferFree (r.generation, r.buffer != nullptr ? r.buffer->data() : nullptr);
    });
}

// ---------------------------------------------------------------- pad settings

void DrumEngine::setPadGain (int pad, float gain)
{
    if (! validPad (pad) || ! finite (gain))
        return;
    configs[pad].gain = gain;
    bank.setPadGain (pad, gain);
}

void DrumEngine::setPadPitch (int pad, float semitones)
{
    if (! validPad (pad) || ! finite (semitones))
        return;
    configs[pad].pitch = semitones;
    bank.setPadPitch (pad, semitones);
}

void DrumEngine::setPadMuteGroup (int pad, std::uint8_t group)
{
    if (! validPad (pad))
        return;
    configs[pad].muteGroup = group;
    bank.setPadMuteGroup (pad, group);
}

// Stored and passed on as given; no range is applied at this level.
void DrumEngine::setPadPolyphony (int pad, int voices)
{
    if (! validPad (pad))
        return;
    configs[pad].polyphony = voices;
    bank.setPadPolyphony (pad, voices);
}

// One non-finite value refuses the whole call, so the four times always come from the same call
// and old and new ones are never mixed.
void DrumEngine::setPadEnvelope (int pad, float startMs, float endMs, float fadeInMs, float fadeOutMs)
{
    if (! validPad (pad) || ! finite (startMs) || ! finite (endMs) || ! finite (fadeInMs) || ! finite (fadeOutMs))
        return;
    auto& c = configs[pad];
    c.startMs = startMs;
    c.endMs = endMs;
    c.fadeInMs = fadeInMs;
    c.fadeOutMs = fadeOutMs;
    bank.setPadEnvelope (pad, startMs, endMs, fadeInMs, fadeOutMs);
}

// Direction and loop mode travel together in one command, so a caller that changes one must pass
// the current value of the other.
void DrumEngine::setPadPlayback (int pad, bool reverse, zib::dsp::SampleLoop loop)
{
    if (! validPad (pad))
        return;
    configs[pad].reverse = reverse;
    configs[pad].loop = loop;
    bank.setPadPlayback (pad, reverse, loop);
}

void DrumEngine::setPadMute (int pad, bool on)
{
    if (! validPad (pad))
        return;
    configs[pad].mute = on;
    bank.setPadMute (pad, on);
}

void DrumEngine::setPadSolo (int pad, bool on)
{
    if (! validPad (pad))
        return;
    configs[pad].solo = on;
    bank.setPadSolo (pad, on);
}

void DrumEngine::setPadFilterType (int pad, zib::dsp::FilterType type)
{
    if (! validPad (pad))
        return;
    configs[pad].filterType = type;
    bank.setPadFilterType (pad, type);
}

void DrumEngine::setPadFilterStyle (int pad, zib::dsp::FilterStyle style)
{
    if (! validPad (pad))
        return;
    configs[pad].filterStyle = style;
    bank.setPadFilterStyle (pad, style);
}

void DrumEngine::setPadFilterCutoff (int pad, float hz)
{
    if (! validPad (pad) || ! finite (hz))
        return;
    configs[pad].filterCutoff = hz;
    bank.setPadFilterCutoff (pad, hz);
}

void DrumEngine::setPadFilterResonance (int pad, float q)
{
    if (! validPad (pad) || ! finite (q))
        return;
    configs[pad].filterResonance = q;
    bank.setPadFilterResonance (pad, q);
}

void DrumEngine::setPadFilterMix (int pad, float mix)
{
    if (! validPad (pad) || ! finite (mix))
        return;
    configs[pad].filterMix = mix;
    bank.setPadFilterMix (pad, mix);
}

void DrumEngine::setPadFilterEnabled (int pad, bool on)
{
    if (! validPad (pad))
        return;
    configs[pad].filterEnabled = on;
    bank.setPadFilterEnabled (pad, on);
}

void DrumEngine::setPadDistortionStyle (int pad, zib::dsp::DistortionStyle style)
{
    if (! validPad (pad))
        return;
    configs[pad].distortionStyle = style;
    bank.setPadDistortionStyle (pad, style);
}

void DrumEngine::setPadDistortionDrive (int pad, float drive)
{
    if (! validPad (pad) || ! finite (drive))
        return;
    configs[pad].distortionDrive = drive;
    bank.setPadDistortionDrive (pad, drive);
}

void DrumEngine::setPadDistortionMix (int pad, float mix)
{
    if (! validPad (pad) || ! finite (mix))
        return;
    configs[pad].distortionMix = mix;
    bank.setPadDistortionMix (pad, mix);
}

void DrumEngine::setPadDistortionLevel (int pad, float level)
{
    if (! validPad (pad) || ! finite (level))
        return;
    configs[pad].distortionLevel = level;
    bank.setPadDistortionLevel (pad, level);
}

void DrumEngine::setPadDistortionEnabled (int pad, bool on)
{
    if (! validPad (pad))
        return;
    configs[pad].distortionEnabled = on;
    bank.setPadDistortionEnabled (pad, on);
}

void DrumEngine::setPadChainOrderFilterFirst (int pad, bool filterFirst)
{
    if (! validPad (pad))
        return;
    configs[pad].chainOrderFilterFirst = filterFirst;
    bank.setPadChainOrderFilterFirst (pad, filterFirst);
}

void DrumEngine::setPadSend (int pad, int bus, float level)
{
    if (! validPad (pad) || ! validBus (bus) || ! finite (level))
        return;
    // The clamped level is stored as well, so the copy equals what the bank was sent: 1.3 is kept
    // as 1.0. The finite check comes first because NaN would pass through the clamp.
    const float clamped = std::clamp (level, 0.0f, 1.0f);
    configs[pad].send[bus] = clamped;
    bank.setPadSend (pad, bus, clamped);
}

void DrumEngine::chokePad (int pad)
{
    if (validPad (pad))
        bank.chokePad (pad);
}

// ---------------------------------------------------------------- buses, globals, master

void DrumEngine::setSendPreFader (int bus, bool pre)
{
    if (! validBus (bus))
        return;
    sendPreFader[bus] = pre;
    for (int pad = 0; pad < kNumPads; ++pad)
        bank.setPadSendPre (pad, bus, pre);
}

void DrumEngine::setBusReverb (const zib::dsp::BusReverbSettings& s)
{
    // The old record is read in full before the assignment, because the helper returns a new one.
    // Bad fields keep their last good value, and the bank gets the same merged record.
    busReverb = finiteReverb (s, busReverb);
    bank.setBusReverb (busReverb);
}

void DrumEngine::setBusDelay (const zib::dsp::BusDelaySettings& s)
{
    busDelay = finiteDelay (s, busDelay);
    bank.setBusDelay (busDelay);
}

// From here on the setters act on the effects shared by all pads. They follow the same
// store-then-send order, with the effects record in place of a pad's configuration.
void DrumEngine::setFilterType (zib::dsp::FilterType type)
{
    effects.filterType = type;
    bank.setFilterType (type);
}

void DrumEngine::setFilterStyle (zib::dsp::FilterStyle style)
{
    effects.filterStyle = style;
    bank.setFilterStyle (style);
}

void DrumEngine::setFilterCutoff (float hz)
{
    if (! finite (hz))
        return;
    effects.filterCutoff = hz;
    bank.setFilterCutoff (hz);
}

void DrumEngine::setFilterResonance (float q)
{
    if (! finite (q))
        return;
    effects.filterResonance = q;
    bank.setFilterResonance (q);
}

void DrumEngine::setFilterMix (float mix)
{
    if (! finite (mix))
        return;
    effects.filterMix = mix;
    bank.setFilterMix (mix);
}

void DrumEngine::setFilterEnabled (bool on)
{
    effects.filterEnabled = on;
    bank.setFilterEnabled (on);
}

void DrumEngine::setDistortionStyle (zib::dsp::DistortionStyle style)
{
    effects.distortionStyle = style;
    bank.setDistortionStyle (style);
}

void DrumEngine::setDistortionDrive (float drive)
{
    if (! finite (drive))
        return;
    effects.distortionDrive = drive;
    bank.setDistortionDrive (drive);
}

void DrumEngine::setDistortionMix (float mix)
{
    if (! finite (mix))
        return;
    effects.distortionMix = mix;
    bank.setDistortionMix (mix);
}

void DrumEngine::setDistortionLevel (float level)
{
    if (! finite (level))
        return;
    effects.distortionLevel = level;
    bank.setDistortionLevel (level);
}

void DrumEngine::setDistortionEnabled (bool on)
{
    effects.distortionEnabled = on;
    bank.setDistortionEnabled (on);
}

void DrumEngine::setChainOrderFilterFirst (bool filterFirst)
{
    effects.chainOrderFilterFirst = filterFirst;
    bank.setChainOrderFilterFirst (filterFirst);
}

void DrumEngine::setMasterComp (const zib::dsp::MasterCompSettings& s)
{
    // Held as the compressor will hold it; a value that is no number keeps
    // the one before.
    effects.masterComp = zib::dsp::clamped (s, effects.masterComp);
    bank.setMasterComp (effects.masterComp);
}

// Goes through the single setters so that each field gets its own check: a record with a NaN drive
// leaves the old drive in place and still applies the rest.
void DrumEngine::setEffectsState (const EffectsState& s)
{
    setFilterType (s.filterType);
    setFilterStyle (s.filterStyle);
    setFilterCutoff (s.filterCutoff);
    setFilterResonance (s.filterResonance);
    setFilterMix (s.filterMix);
    setFilterEnabled (s.filterEnabled);
    setDistortionStyle (s.distortionStyle);
    setDistortionDrive (s.distortionDrive);
    setDistortionMix (s.distortionMix);
    setDistortionLevel (s.distortionLevel);
    setDistortionEnabled (s.distortionEnabled);
    setChainOrderFilterFirst (s.chainOrderFilterFirst);
    setMasterComp (s.masterComp);
}

void DrumEngine::setVolume (float newVolume)
{
    if (std::isnan (newVolume))
        return; // NaN would pass std::clamp and reach every output sample
    // The engine keeps the value as given while the bank gets it limited: 1.5 is stored as 1.5 and
    // plays as 1.0. It reaches the audio side through an atomic, not through the command queue.
    volume = newVolume;
    bank.volume.store (std::clamp (newVolume, 0.0f, 1.0f), std::memory_order_relaxed);
}

// ---------------------------------------------------------------- triggers

void DrumEngine::triggerPad (int pad, float velocity, double delaySeconds)
{
    if (! validPad (pad))
        return;
    // Zero, negative and NaN delays all fail this test and trigger at once.
    if (delaySeconds > 0.0)
        bank.triggerPadDelayed (pad, velocity, static_cast<float> (delaySeconds), 0.0f);
    else
        bank.triggerPad (pad, velocity);
}

void DrumEngine::triggerPadAudioThread (int pad, float velocity, int offset) noexcept
{
    if (validPad (pad))
        bank.triggerPadAudioThread (pad, velocity, offset, 0.0f);
}

void DrumEngine::triggerNote (int note, float velocity)
{
    // A negative result means that the note belongs to no pad, and the note is ignored.
    const int pad = PadMap::padForNote (note);
    if (pad >= 0)
        bank.triggerPad (pad, velocity);
}

void DrumEngine::stopAll() { bank.stopAll(); }

// ---------------------------------------------------------------- preview

void DrumEngine::playPreview (std::vector<float> frames, float rate) { preview.play (std::move (frames), rate); }

void DrumEngine::stopPreview() { preview.stop(); }

void DrumEngine::setPreviewVolume (float v)
{
    if (finite (v))
        preview.setVolume (v);
}

float DrumEngine::previewProgress() const noexcept
{
    // -1 tells "no sound" apart from a sound at its very start, which is at 0.
    return preview.hasSound() ? preview.currentProgress() : -1.0f;
}

bool DrumEngine::previewWaitingForAudio() const noexcept { return preview.waitingForAudio(); }

// ---------------------------------------------------------------- offline copy, diagnostics

void DrumEngine::copySettingsForOffline (const DrumEngine& source, bool includeEffects)
{
    // Must precede the loop: applyPadConfigToBank() reads these switches for every pad.
    sendPreFader[0] = source.sendPreFader[0];
    sendPreFader[1] = source.sendPreFader[1];

    for (int pad = 0; pad < kNumPads; ++pad)
    {
        configs[pad] = source.configs[pad];
        // Only this engine's copy is changed, so the source keeps its send levels.
        if (! includeEffects)
            configs[pad].send[0] = configs[pad].send[1] = 0.0f;

        if (source.loaded[pad] && source.storage[pad] != nullptr)
        {
            // Shared, not copied: the frames never change, and neither
            // engine lets go of them while its own audio side reads them.
            installSample (pad, source.storage[pad], source.rates[pad]);
        }
        else
        {
            // An empty source pad also empties this one, in case an earlier copy left a sound
            // there. The flag drops only if the swap was taken.
            if (swapStorage (pad, nullptr, kDefaultRate))
                loaded[pad] = false;
            collectGraveyard();
            applyPadConfigToBank (pad);
        }
        // Draining inside the loop keeps the queue down to one pad's commands, about 25, rather
        // than those of all pads together.
        bank.drainCommands(); // this thread is the consumer too until the render starts
    }

    EffectsState fx = source.effects;
    zib::dsp::BusReverbSettings reverb = source.busReverb;
    zib::dsp::BusDelaySettings delay = source.busDelay;
    if (! includeEffects)
    {
        // Only the switches are turned off in these local copies; the other settings still carry
        // over.
        fx.filterEnabled = false;
        fx.distortionEnabled = false;
        fx.masterComp.enabled = false;
        reverb.enabled = false;
        delay.enabled = false;
    }
    setEffectsState (fx);
    setBusReverb (reverb);
    setBusDelay (delay);

    setVolume (source.volume);
    bank.muted.store (source.bank.muted.load (std::memory_order_relaxed), std::memory_order_relaxed);

    // Applies the effect and bus commands sent since the last pad. The collection follows, so that
    // buffers replaced during the copy can be let go once the bank has taken the swaps.
    bank.drainCommands();
    collectGraveyard();
}

// This and the next two ask the bank what it reports, not the configuration kept here, so they can
// differ from padConfig() while a command is still queued.
bool DrumEngine::debugPadMuted (int pad) const noexcept { return validPad (pad) && bank.publishedPadMute (pad); }

bool DrumEngine::debugPadSoloed (int pad) const noexcept { return validPad (pad) && bank.publishedPadSolo (pad); }

int DrumEngine::debugPadVoices (int pad) const noexcept { return validPad (pad) ? bank.activeVoicesOnPad (pad) : 0; }
} // namespace zib::velka
