/*
 * Turns a kit into JSON and back. Building reads the bench and a copy of the engine's settings and
 * writes one object with rhythm, pad cells, sends, pans, buses and main effects. Applying goes
 * through the same parts in order, changes bench and engine together, and collects samples that
 * could not be loaded in a report. Adopting fills the bench alone and takes pitch, gain and
 * similar values from the engine as it stands. Further functions tell beforehand which samples a
 * kit names, which need loading and which pads would change; they must follow the same rules as
 * applyCell.
 */
#include "window/KitDocument.h"

#include "core/FxPreset.h"
#include "core/JsonValue.h"
#include "dsp/engine/MasterEffects.h"
#include "window/SavedFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zib::velka
{
// Copies the pad records, effects, buses and send taps into one value, so a kit can be built from
// it later without asking the engine again.
EngineRecord EngineRecord::of (const DrumEngine& engine)
{
    EngineRecord record;
    for (int i = 0; i < DrumEngine::kNumPads; ++i)
        record.pads[static_cast<size_t> (i)] = engine.padConfig (i);
    record.effects = engine.getEffectsState();
    record.busReverb = engine.busReverb;
    record.busDelay = engine.busDelay;
    for (int s = 0; s < DrumEngine::kNumSends; ++s)
        record.sendPreFader[static_cast<size_t> (s)] = engine.sendPreFader[s];
    return record;
}
} // namespace zib::velka

namespace zib::velka::kit_document
{
namespace
{
using saved_files::readInt;
using saved_files::readNumber;

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr double kFloatLimit = 1.0e30; // keeps a stored float finite after narrowing
// The range of the pad card's level. A gain of 0 has no logarithm and is taken as -60 dB, which
// the lower limit then turns into -24.
constexpr float kMinLevelDb = -24.0f;
constexpr float kMaxLevelDb = 6.0f;
constexpr float kSilentDb = -60.0f;
// The highest choke group the pad card shows. The engine's mute group may be higher: group 9 stays
// 9 there and appears as 4 on the card.
constexpr int kMaxChoke = 4;
constexpr int kLastDivision = 7;

// Gives an empty value when the key is missing or obj is no object, so callers can ask the result
// for an array and simply get null.
juce::var get (const juce::var& obj, const char* key) { return obj.getProperty (key, juce::var()); }
// Tells a missing key from one that is present with an empty value, which get alone cannot do. The
// readers below use the fallback directly just for the missing key.
bool has (const juce::var& obj, const char* key)
{
    auto* o = obj.getDynamicObject();
    return o != nullptr && o->hasProperty (key);
}

// The fallback is limited as well when the key is missing, so a caller's default cannot leave the
// range. lo must not exceed hi, as std::clamp requires.
double number (const juce::var& obj, const char* key, double fallback, double lo = -kFloatLimit, double hi = kFloatLimit)
{
    return has (obj, key) ? readNumber (get (obj, key), fallback, lo, hi) : std::clamp (fallback, lo, hi);
}

float real (const juce::var& obj, const char* key, double fallback, double lo = -kFloatLimit, double hi = kFloatLimit)
{
    return static_cast<float> (number (obj, key, fallback, lo, hi));
}

int integer (const juce::var& obj, const char* key, int fallback, int lo = kIntMin, int hi = kIntMax)
{
    return has (obj, key) ? readInt (get (obj, key), fallback, lo, hi) : std::clamp (fallback, lo, hi);
}

// The fallback counts for a missing key alone. Text is true when it says "true" in any letter
// case, or reads as a number other than 0. A key holding null, an array or an object gives false,
// even where the fallback is true.
bool flag (const juce::var& obj, const char* key, bool fallback)
{
    if (! has (obj, key))
        return fallback;
    const auto v = get (obj, key);
    if (v.isString())
        return v.toString().trim().equalsIgnoreCase ("true") || readNumber (v, 0.0, -1.0, 1.0) != 0.0;
    if (v.isBool() || v.isInt() || v.isInt64() || v.isDouble())
        return readNumber (v, 0.0, -1.0, 1.0) != 0.0;
    return false;
}

juce::var boolArray (std::initializer_list<bool> values)
{
    juce::Array<juce::var> a;
    for (bool b : values)
        a.add (b);
    return a;
}

// Writes one pad as a cell. Pitch and voices are stored twice: "semitones", "cents" and "poly" as
// the pad card has them, "pitch" and "polyphony" as the engine has them. readCellSettings prefers
// the card's form, while applyCell gives the engine its own. A pad without a file gets an empty
// "file" text, which reads back as no sample.
juce::var cellFrom (int i, const PadSamples& pads, const DrumEngine::PadConfig& c,
                    const std::function<juce::String (const juce::File&)>& sampleRef)
{
    const auto& pad = pads.settings[static_cast<size_t> (i)];
    const auto& file = pads.files[static_cast<size_t> (i)];

    // The object belongs to nobody until the var at the end takes it, so a return added in between
    // would leak it.
    auto* cell = new juce::DynamicObject();
    cell->setProperty ("file", file == juce::File() ? juce::String() : sampleRef (file));
    cell->setProperty ("semitones", pad.semitones);
    cell->setProperty ("cents", pad.cents);
    cell->setProperty ("start", pad.params.startFrame);
    cell->setProperty ("end", pad.params.endFrame);
    cell->setProperty ("attackMs", pad.params.fadeInMs);
    cell->setProperty ("releaseMs", pad.params.fadeOutMs);
    cell->setProperty ("reverse", pad.params.reversed);
    cell->setProperty ("loop", pad.params.playType);
    cell->setProperty ("poly", pad.voices);
    cell->setProperty ("pitch", c.pitch);
    cell->setProperty ("gain", c.gain);
    cell->setProperty ("muteGroup", static_cast<int> (c.muteGroup));
    cell->setProperty ("polyphony", static_cast<int> (c.polyphony));
    cell->setProperty ("muted", c.mute);
    cell->setProperty ("soloed", c.solo);
    cell->setProperty ("filterType", static_cast<int> (c.filterType));
    cell->setProperty ("filterStyle", static_cast<int> (c.filterStyle));
    cell->setProperty ("filterCutoff", c.filterCutoff);
    cell->setProperty ("filterRes", c.filterResonance);
    cell->setProperty ("filterMix", c.filterMix);
    cell->setProperty ("filterOn", c.filterEnabled);
    cell->setProperty ("distStyle", static_cast<int> (c.distortionStyle));
    cell->setProperty ("distDrive", c.distortionDrive);
    cell->setProperty ("distMix", c.distortionMix);
    cell->setProperty ("distLevel", c.distortionLevel);
    cell->setProperty ("distOn", c.distortionEnabled);
    cell->setProperty ("filterFirst", c.chainOrderFilterFirst);
    return juce::var (cell);
}

// Pitch in semitones to whole semitones and cents as the pad card shows them.
void splitPitch (float pitch, zib::ui::SamplePadCard::Pad& pad)
{
    // Limited before the rounding so that the product, at most 100 million, fits an int.
    const double limited = std::clamp (static_cast<double> (pitch), -1.0e6, 1.0e6);
    const int c = static_cast<int> (std::lround (limited * 100.0));
    // Whole semitones are cut toward zero and cents carry the rest: 3.75 gives 375, so 3 and 75;
    // -0.5 gives 0 and -50. Beyond 24 semitones the cents fill up to 100 and stop: 24.5 gives 24
    // and 50, while 30 gives 24 and 100. From -25 down the result is -24 and -100.
    pad.semitones = c < -2499 ? -24 : std::min (c / 100, 24);
    pad.cents = std::clamp (c - 100 * pad.semitones, -100, 100);
}

// What the pad card keeps of a cell beside the engine's record of its pad:
// semitones, cents and voice mode (the engine's pitch and polyphony unless
// the cell names them), the region within the pad's frames, the fades,
// direction and play type, and the level the engine's gain gives.
void readCellSettings (const juce::var& cell, const DrumEngine::PadConfig& c, int frames, zib::ui::SamplePadCard::Pad& pad)
{
    // The engine's pitch and polyphony come first, as the values for a cell without "semitones".
    // That one key decides for all three fields: once it is there, a missing "cents" means 0 and a
    // missing "poly" means false, not the engine's values.
    splitPitch (c.pitch, pad);
    pad.choke = std::min (static_cast<int> (c.muteGroup), kMaxChoke);
    pad.voices = c.polyphony > 1;
    if (has (cell, "semitones"))
    {
        pad.semitones = integer (cell, "semitones", 0);
        pad.cents = integer (cell, "cents", 0);
        pad.voices = flag (cell, "poly", false);
    }

    // A sound still on its way has no length yet: an empty region is then
    // left empty (0), to be the whole sound once it lands.
    auto& p = pad.params;
    const int wholeSound = frames == PadSamples::kFramesUnknown ? 0 : frames;
    p.startFrame = integer (cell, "start", 0, 0, frames);
    // The start is read first because it is the lower limit of the end. With 48000 frames, start
    // 1000 and no "end", the region is 1000 to 48000. With the length unknown the same cell gets
    // 1000 as its end, which is not past the start, so the end becomes 0.
    p.endFrame = integer (cell, "end", wholeSound, p.startFrame, frames);
    if (p.endFrame <= p.startFrame)
        p.endFrame = wholeSound;
    p.fadeInMs = number (cell, "attackMs", 0.0);
    p.fadeOutMs = number (cell, "releaseMs", 0.0);
    p.reversed = flag (cell, "reverse", false);
    p.playType = integer (cell, "loop", 0, 0, 2);

    const float db = c.gain > 0.0f ? 20.0f * std::log10 (c.gain) : kSilentDb;
    p.levelDb = std::clamp (db, kMinLevelDb, kMaxLevelDb);
}

// The sends a kit names (each pair limited to 0..1; a missing pair keeps its pad's).
void readSends (const juce::var& kit, KitBench& bench)
{
    const auto* sends = get (kit, "sends").getArray();
    if (sends == nullptr)
        return;
    // Entries past the last pad are ignored, and pads past the end of the list keep the sends they
    // have.
    for (int i = 0; i < std::min (sends->size(), KitBench::kPads); ++i)
    {
        const auto* pair = sends->getReference (i).getArray();
        if (pair == nullptr || pair->size() < 2)
            continue;
        auto& s = bench.padSends[static_cast<size_t> (i)];
        s[0] = static_cast<float> (readNumber (pair->getReference (0), s[0], 0.0, 1.0));
        s[1] = static_cast<float> (readNumber (pair->getReference (1), s[1], 0.0, 1.0));
    }
}

// The pans, centred where the kit names none.
void readPans (const juce::var& kit, KitBench& bench)
{
    const auto* pans = get (kit, "pans").getArray();
    // Unlike the sends, the pans are written for each pad, so nothing of the previous kit's pans
    // remains.
    for (int i = 0; i < KitBench::kPads; ++i)
        bench.padPans[static_cast<size_t> (i)] =
            pans != nullptr && i < pans->size() ? static_cast<float> (readNumber (pans->getReference (i), 0.0, -1.0, 1.0)) : 0.0f;
}

juce::String referenceOf (const juce::var& cell) { return has (cell, "file") ? get (cell, "file").toString() : juce::String(); }

// Applying a cell does not load a sample again that its pad holds already.
// The pad plays the file already, or awaits its sound: a cell naming it
// leaves the pad's sample as it is.
bool holdsAlready (const PadSamples& pads, const DrumEngine& engine, int pad, const juce::File& file)
{
    // An empty file is ruled out first: an empty pad stores the same empty file and would
    // otherwise compare equal.
    return file != juce::File() && file == pads.files[static_cast<size_t> (pad)] && (engine.isPadLoaded (pad) || pads.awaits (pad));
}

// The digital delay's tempo sync and division a "busDelay" object names.
DelayTempo readDelayTempo (const juce::var& delay)
{
    DelayTempo tempo;
    if (saved_files::isObject (delay))
    {
        tempo.sync = flag (delay, "sync", false);
        tempo.division = integer (delay, "division", 0, 0, kLastDivision);
    }
    return tempo;
}
} // namespace

// Takes the engine's settings as a record and leaves the work to the overload below. The lambda
// refers to actions, which is enough because it is used just during this call.
juce::var build (const KitBench& bench, const DrumEngine& engine, const KitActions& actions)
{
    return build (bench, EngineRecord::of (engine), actions.delayTempo(),
                  [&actions] (const juce::File& file) { return actions.sampleRef (file); });
}

juce::var build (const KitBench& bench, const EngineRecord& engine, DelayTempo delayTempo,
                 const std::function<juce::String (const juce::File&)>& sampleRef)
{
    auto* kit = new juce::DynamicObject();
    const auto& assigned = bench.assignments;
    // Stored counting from 1, with 0 for no centre pad: index 3 is written as 4.
    kit->setProperty ("centrePad", assigned.centrePad < 0 ? 0 : assigned.centrePad + 1);
    kit->setProperty ("multiSource", bench.multiSource);
    kit->setProperty ("multiInput", bench.multiInput);
    kit->setProperty ("playOnSelect", bench.playOnSelect);

    juce::Array<juce::var> masks, inverts;
    for (int r = 0; r < KitBench::kRings; ++r)
    {
        // One bit per pad, of which the low 16 are kept, so the number fits a positive int.
        masks.add (static_cast<int> (assigned.onsets[static_cast<size_t> (r)] & 0xFFFFu));
        inverts.add (static_cast<int> (assigned.rests[static_cast<size_t> (r)] & 0xFFFFu));
    }
    kit->setProperty ("ringPadMasks", masks);
    kit->setProperty ("ringPadInverts", inverts);

    juce::Array<juce::var> pads, sends, pans;
    for (int i = 0; i < KitBench::kPads; ++i)
    {
        pads.add (cellFrom (i, bench.pads, engine.pads[static_cast<size_t> (i)], sampleRef));
        const auto& s = bench.padSends[static_cast<size_t> (i)];
        sends.add (juce::Array<juce::var> { s[0], s[1] });
        pans.add (bench.padPans[static_cast<size_t> (i)]);
    }
    kit->setProperty ("pads", pads);
    kit->setProperty ("sends", sends);
    kit->setProperty ("pans", pans);

    const auto& rv = engine.busReverb;
    auto* reverb = new juce::DynamicObject();
    reverb->setProperty ("enabled", rv.enabled);
    reverb->setProperty ("size", rv.size);
    reverb->setProperty ("decaySec", rv.decaySec);
    reverb->setProperty ("preDelayMs", rv.preDelayMs);
    reverb->setProperty ("dampingHz", rv.dampingHz);
    reverb->setProperty ("lowCutHz", rv.lowCutHz);
    kit->setProperty ("busReverb", juce::var (reverb));

    kit->setProperty ("sendPreFader", boolArray ({ engine.sendPreFader[0], engine.sendPreFader[1] }));

    const auto& dl = engine.busDelay;
    auto* delay = new juce::DynamicObject();
    delay->setProperty ("enabled", dl.enabled);
    delay->setProperty ("type", dl.type == 1 ? "analog" : "digital");
    // Sync and division come from the caller, as the engine's record gives the delay time in
    // seconds. When sync is on, applyMixer works the time out anew, and the stored "timeSec" is
    // not used.
    delay->setProperty ("sync", delayTempo.sync);
    delay->setProperty ("division", delayTempo.division);
    delay->setProperty ("timeSec", dl.timeSec);
    delay->setProperty ("feedback", dl.feedback);
    delay->setProperty ("toneHz", dl.toneHz);
    delay->setProperty ("analogTimeSec", dl.analogTimeSec);
    delay->setProperty ("analogFeedback", dl.analogFeedback);
    delay->setProperty ("warmth", dl.warmth);
    delay->setProperty ("wobble", dl.wobble);
    delay->setProperty ("freeze", dl.freeze);
    kit->setProperty ("busDelay", juce::var (delay));

    // The effects take the way of a preset: engine state to preset, preset to JSON text, and the
    // text parsed into a var. applyMainOut goes the same way back.
    const auto fxText = fxToJson (presetFromEffects (engine.effects)).dump();
    kit->setProperty ("fx", zib::ui::json::parse (fxText.data(), fxText.size()));
    return juce::var (kit);
}

// Sets the bench's rhythm fields alone; the engine is not touched. The two ring lists differ when
// missing: without onsets the bench keeps its own, without inverts the rests are cleared.
void applyRhythm (const juce::var& kit, KitBench& bench)
{
    auto& assigned = bench.assignments;
    const int centre = integer (kit, "centrePad", 1, kIntMin, kIntMax);
    // Back to counting from 0, with numbers past the last pad taken as the last one: 4 gives index
    // 3. A missing key reads as 1 and so gives the first pad.
    assigned.centrePad = centre >= 1 ? std::min (centre, KitBench::kPads) - 1 : 0;

    bench.multiSource = flag (kit, "multiSource", true);
    bench.multiInput = flag (kit, "multiInput", true);
    bench.playOnSelect = flag (kit, "playOnSelect", true);

    // Reads the number as a double wide enough for 32 bits, then keeps the low 16: 65537 gives 1.
    auto mask16 = [] (const juce::var& v)
    { return static_cast<std::uint32_t> (static_cast<long long> (readNumber (v, 0.0, 0.0, 4294967295.0))) & 0xFFFFu; };

    // The masks win when both lists are present; the older list is looked at only if there is no
    // mask array.
    if (const auto* masks = get (kit, "ringPadMasks").getArray())
    {
        for (int r = 0; r < std::min (masks->size(), KitBench::kRings); ++r)
            assigned.onsets[static_cast<size_t> (r)] = mask16 (masks->getReference (r));
    }
    else if (const auto* older = get (kit, "ringPads").getArray())
    {
        // The older kits named one pad per ring, counted from 1.
        for (int r = 0; r < std::min (older->size(), KitBench::kRings); ++r)
        {
            const int pad = readInt (older->getReference (r), 0, 1, KitBench::kPads);
            // Pad 3 sets bit 2, a mask of 4, so each ring from an older kit has a single pad.
            assigned.onsets[static_cast<size_t> (r)] = 1u << (pad - 1);
        }
    }

    if (const auto* inverts = get (kit, "ringPadInverts").getArray())
    {
        for (int r = 0; r < std::min (inverts->size(), KitBench::kRings); ++r)
            assigned.rests[static_cast<size_t> (r)] = mask16 (inverts->getReference (r));
    }
    else
    {
        assigned.rests.fill (0);
    }
}

// The same cell that build writes, for one pad. An invalid index gives an empty var.
juce::var cellOf (int pad, const PadSamples& pads, const DrumEngine& engine, const KitActions& actions)
{
    if (! PadSamples::validPad (pad))
        return {};
    return cellFrom (pad, pads, engine.padConfig (pad), [&actions] (const juce::File& file) { return actions.sampleRef (file); });
}

// Goes by position in the list. Cells past the last pad are ignored, and pads without a cell stay
// as they are.
void applyCells (const juce::var& kit, bool withLevels, KitBench& bench, DrumEngine& engine, KitActions& actions, KitLoadReport& report)
{
    const auto* cells = get (kit, "pads").getArray();
    if (cells == nullptr)
        return;
    for (int i = 0; i < std::min (cells->size(), KitBench::kPads); ++i)
        applyCell (cells->getReference (i), i, withLevels, bench.pads, engine, actions, report);
}

// Applies one cell in a fixed order: sample, pitch and voices, card settings, mute and solo, then
// filter and distortion. Missing keys mean defaults, not the pad's present values. Without
// withLevels, the pad's gain, mute and solo are put back as they were.
void applyCell (const juce::var& cell, int i, bool withLevels, PadSamples& pads, DrumEngine& engine, KitActions& actions,
                KitLoadReport& report)
{
    if (! PadSamples::validPad (i))
        return;
    const auto slot = static_cast<size_t> (i);
    auto& pad = pads.settings[slot];

    // Read before the sample is loaded or cleared, so whatever that does to the pad's record
    // cannot change the levels put back below.
    const float keptGain = engine.padConfig (i).gain;
    const bool keptMute = engine.padConfig (i).mute;
    const bool keptSolo = engine.padConfig (i).solo;

    // Sample. A reference that finds nothing leaves the pad empty, so a
    // later save cannot store the sample it held before under this cell.
    const auto ref = referenceOf (cell);
    if (ref.isNotEmpty())
    {
        const auto file = actions.resolveSampleRef (ref);
        const bool present = file.existsAsFile();
        juce::String refusal;
        // The order of the tests matters: a sample held already is not loaded again, even if its
        // file has since gone, and a load is tried only for a file that exists.
        if (! holdsAlready (pads, engine, i, file) && ! (present && actions.loadWavIntoPad (i, file, &refusal)))
        {
            // A file that is there is never reported missing.
            if (present)
                report.unloadedSamples.add (i, ref, refusal);
            else
                report.missingSamples.add (i, ref);
            if (engine.isPadLoaded (i) || pads.files[slot] != juce::File())
                actions.clearPadSample (i);
        }
    }
    else if (engine.isPadLoaded (i) || pads.files[slot] != juce::File())
    {
        actions.clearPadSample (i);
    }

    // These four setters come before readCellSettings, which takes pitch, gain, mute group and
    // polyphony from the engine's record and would otherwise show the previous sound's values.
    engine.setPadPitch (i, real (cell, "pitch", 0.0));
    engine.setPadGain (i, withLevels ? real (cell, "gain", kDefaultGain) : keptGain);
    // The limit of 255 keeps the cast to eight bits from wrapping, where 256 would become 0.
    engine.setPadMuteGroup (i, static_cast<std::uint8_t> (integer (cell, "muteGroup", 0, 0, 255)));
    engine.setPadPolyphony (i, integer (cell, "polyphony", 1, 0, 1024));

    // Runs after the sample step, because the region is limited by the frames of the sound the pad
    // has now. The finished settings are then passed to the engine.
    readCellSettings (cell, engine.padConfig (i), pads.regionFrames (i), pad);
    pads.pushPadParams (engine, i, false);

    const bool mute = withLevels ? flag (cell, "muted", false) : keptMute;
    const bool solo = withLevels ? flag (cell, "soloed", false) : keptSolo;
    engine.setPadMute (i, mute);
    engine.setPadSolo (i, solo);
    // Passes on the same two values the engine got, so whoever keeps mute and solo elsewhere stays
    // in step.
    actions.padMuteSoloApplied (i, mute, solo);

    // Each choice is limited to its own range before the cast to its enum. An enum that gains a
    // value needs the upper limit here raised too.
    engine.setPadFilterType (i, static_cast<zib::dsp::FilterType> (integer (cell, "filterType", 0, 0, 2)));
    engine.setPadFilterStyle (i, static_cast<zib::dsp::FilterStyle> (integer (cell, "filterStyle", 3, 0, 3)));
    engine.setPadFilterCutoff (i, real (cell, "filterCutoff", 20000.0));
    engine.setPadFilterResonance (i, real (cell, "filterRes", 0.7));
    engine.setPadFilterMix (i, real (cell, "filterMix", 1.0));
    engine.setPadFilterEnabled (i, flag (cell, "filterOn", false));
    engine.setPadDistortionStyle (i, static_cast<zib::dsp::DistortionStyle> (integer (cell, "distStyle", 1, 0, 4)));
    engine.setPadDistortionDrive (i, real (cell, "distDrive", 1.0));
    engine.setPadDistortionMix (i, real (cell, "distMix", 1.0));
    engine.setPadDistortionLevel (i, real (cell, "distLevel", 1.0));
    engine.setPadDistortionEnabled (i, flag (cell, "distOn", false));
    engine.setPadChainOrderFilterFirst (i, flag (cell, "filterFirst", true));
}

// Applies sends, pans, taps and both buses. Sends the kit leaves out keep the bench's values;
// pans, taps and buses go back to defaults instead. The notice to actions comes last, when the
// bench and engine are both up to date.
void applyMixer (const juce::var& kit, KitBench& bench, DrumEngine& engine, KitActions& actions)
{
    readSends (kit, bench);
    for (int i = 0; i < KitBench::kPads; ++i)
    {
        // Pushed for each pad, also those the kit did not name, so the engine matches the bench
        // afterwards.
        engine.setPadSend (i, 0, bench.padSends[static_cast<size_t> (i)][0]);
        engine.setPadSend (i, 1, bench.padSends[static_cast<size_t> (i)][1]);
    }
    readPans (kit, bench);

    const auto* taps = get (kit, "sendPreFader").getArray();
    for (int s = 0; s < 2; ++s)
    {
        bool pre = false;
        if (taps != nullptr && s < taps->size())
            pre = readNumber (taps->getReference (s), 0.0, -1.0, 1.0) != 0.0;
        engine.setSendPreFader (s, pre);
    }

    // Starts from default settings with the bus off. A kit without a reverb object therefore
    // switches it off instead of leaving the previous kit's reverb running; the delay below is
    // handled alike.
    zib::dsp::BusReverbSettings rv;
    rv.enabled = false;
    const auto reverb = get (kit, "busReverb");
    if (saved_files::isObject (reverb))
    {
        rv.enabled = flag (reverb, "enabled", false);
        rv.size = real (reverb, "size", 0.5, 0.0, 1.0);
        rv.decaySec = real (reverb, "decaySec", 2.0, 0.3, 20.0);
        rv.preDelayMs = real (reverb, "preDelayMs", 10.0, 0.0, 250.0);
        rv.dampingHz = real (reverb, "dampingHz", 8000.0, 1000.0, 20000.0);
        rv.lowCutHz = real (reverb, "lowCutHz", 120.0, 20.0, 1000.0);
    }
    engine.setBusReverb (rv);

    zib::dsp::BusDelaySettings dl;
    dl.enabled = false;
    const auto delay = get (kit, "busDelay");
    const auto tempo = readDelayTempo (delay);
    if (saved_files::isObject (delay))
    {
        dl.enabled = flag (delay, "enabled", false);
        dl.type = has (delay, "type") && get (delay, "type").toString() == "analog" ? 1 : 0;
        dl.timeSec = real (delay, "timeSec", 0.375, 0.02, 2.0);
        dl.feedback = real (delay, "feedback", 0.4, 0.0, 0.95);
        dl.toneHz = real (delay, "toneHz", 5000.0, 1200.0, 16000.0);
        dl.analogTimeSec = real (delay, "analogTimeSec", 0.35, 0.04, 1.0);
        dl.analogFeedback = real (delay, "analogFeedback", 0.45, 0.0, 1.1);
        dl.warmth = real (delay, "warmth", 0.5, 0.0, 1.0);
        dl.wobble = real (delay, "wobble", 0.3, 0.0, 1.0);
        dl.freeze = flag (delay, "freeze", false);
        // With sync on, the time follows the division and the present tempo, so a kit saved at one
        // tempo fits another. It replaces the digital time and leaves the analog time as stored.
        if (tempo.sync)
            dl.timeSec = zib::dsp::DigitalDelay::divisionSeconds (tempo.division, static_cast<float> (actions.tempo()));
    }
    engine.setBusDelay (dl);
    actions.setDelayTempo (tempo);
    actions.mixerApplied();
}

// Replaces the main effects as a whole. A kit without an "fx" object gives the preset's defaults,
// not the effects now in the engine.
void applyMainOut (const juce::var& kit, DrumEngine& engine)
{
    FxPreset fx;
    const auto json = get (kit, "fx");
    if (saved_files::isObject (json))
    {
        try
        {
            fxFromJson (fx, JsonValue::parse (juce::JSON::toString (json, false, 15).toStdString()));
        }
        catch (const std::exception&)
        {
            // The reader may have filled some fields before it threw, so the preset is started
            // afresh and no mixture of kit and defaults reaches the engine.
            fx = FxPreset {};
        }
    }
    engine.setEffectsState (effectsFromPreset (fx));
}

// Brings the bench in line with a kit while only reading the engine. No sample is loaded and no
// engine setting is sent: the cell gives region, fades and play type, the engine gives the gain
// and, unless the cell names semitones, the pitch.
void adopt (const juce::var& kit, KitBench& bench, const DrumEngine& engine, KitActions& actions)
{
    if (! saved_files::isObject (kit))
        return;
    applyRhythm (kit, bench);
    if (const auto* cells = get (kit, "pads").getArray())
    {
        for (int i = 0; i < std::min (cells->size(), KitBench::kPads); ++i)
        {
            const auto slot = static_cast<size_t> (i);
            // A pad the engine plays no sample on holds none, whatever the
            // bench had, unless its sound is on its way.
            if (! engine.isPadLoaded (i) && ! bench.pads.awaits (i))
            {
                bench.pads.files[slot] = juce::File();
                bench.pads.waves[slot] = nullptr;
            }
            auto& pad = bench.pads.settings[slot];
            readCellSettings (cells->getReference (i), engine.padConfig (i), bench.pads.regionFrames (i), pad);
            // The bench keeps looping apart from the play type, so it is derived anew here; play
            // types 1 and 2 both count as looping.
            bench.pads.looping[slot] = pad.params.playType != 0;
        }
    }
    readSends (kit, bench);
    readPans (kit, bench);
    actions.setDelayTempo (readDelayTempo (get (kit, "busDelay")));
    actions.mixerApplied();
    actions.kitApplied();
}

// Lists the samples found on disk, in pad order, with the pad and the reference as the kit wrote
// it. Empty references and files that do not exist are left out.
std::vector<PadFile> samplesNamed (const juce::var& kit, const KitActions& actions)
{
    std::vector<PadFile> named;
    const auto* cells = get (kit, "pads").getArray();
    if (cells == nullptr)
        return named;
    for (int i = 0; i < std::min (cells->size(), KitBench::kPads); ++i)
    {
        const auto ref = referenceOf (cells->getReference (i));
        if (ref.isEmpty())
            continue;
        if (const auto file = actions.resolveSampleRef (ref); file.existsAsFile())
            named.push_back ({ i, file, ref });
    }
    return named;
}

// Drops the samples their pads already hold, by the same test applyCell uses, so what remains is
// what applying the kit would try to load.
std::vector<PadFile> samplesToLoad (const juce::var& kit, const KitBench& bench, const DrumEngine& engine, const KitActions& actions)
{
    auto named = samplesNamed (kit, actions);
    named.erase (std::remove_if (named.begin(), named.end(),
                                 [&] (const PadFile& p) { return holdsAlready (bench.pads, engine, p.pad, p.file); }),
                 named.end());
    return named;
}

std::uint32_t padsReplaced (const juce::var& kit, const KitBench& bench, const DrumEngine& engine, const KitActions& actions)
{
    std::uint32_t pads = 0;
    const auto* cells = get (kit, "pads").getArray();
    if (cells == nullptr)
        return pads;
    // As applyCells goes: a sample held already stays; one that is there is
    // loaded; a pad whose cell finds none is cleared when it holds one.
    for (int i = 0; i < std::min (cells->size(), KitBench::kPads); ++i)
    {
        const auto ref = referenceOf (cells->getReference (i));
        const auto file = ref.isEmpty() ? juce::File() : actions.resolveSampleRef (ref);
        // The same condition under which applyCell clears a pad. If a cell names no file, a pad
        // holding one is marked and an empty pad is not; if it names another file that exists, the
        // pad is marked either way.
        const bool holds = engine.isPadLoaded (i) || bench.pads.files[static_cast<size_t> (i)] != juce::File();
        if (! holdsAlready (bench.pads, engine, i, file) && (file.existsAsFile() || holds))
            pads |= padBit (i);
    }
    return pads;
}

// Cells are applied whatever parts are chosen; without the mixer part they leave gain, mute and
// solo alone. A kit that is no object changes nothing, returns an empty report and sends no
// notice. Otherwise kitApplied comes once, after the last part.
KitLoadReport apply (const juce::var& kit, KitParts parts, KitBench& bench, DrumEngine& engine, KitActions& actions)
{
    KitLoadReport report;
    if (! saved_files::isObject (kit))
        return report;

    if (parts.rhythm)
        applyRhythm (kit, bench);
    applyCells (kit, parts.mixer, bench, engine, actions, report);
    if (parts.mixer)
        applyMixer (kit, bench, engine, actions);
    if (parts.mainOut)
        applyMainOut (kit, engine);
    actions.kitApplied();
    return report;
}
} // namespace zib::velka::kit_document
