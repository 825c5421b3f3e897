/*
 * Turns a Model into a JSON document and back, as a tree of JsonValue or as text. Saving builds
 * the tree from small per-section writers and dumps it. Loading parses the text, checks the format
 * key, then hands each section to a reader that clamps what it finds and mostly leaves the model's
 * value where a key is missing. The stutter block and the ring multiplier are different: they fall
 * back to fixed defaults. The text functions work on copies and assign the caller's model last, so
 * a refused text changes nothing.
 */
#include "core/PresetDocument.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <optional>

namespace zib::velka
{
namespace
{
namespace stutter = dsp::stutter;

using Object = std::map<std::string, JsonValue>;

// Gain is an integer 1..127 in the model and a fraction of 127 in the document. The double type
// also makes the division in the writers a floating-point one.
constexpr double kGainScale = 127.0;
// A document gain of 0 loads as 1, since the readers clamp to this lower bound; silence is stored
// through the mute flag.
constexpr int kMinGain = 1;
constexpr int kMaxGain = 127;
constexpr int kMinChannel = 1;
constexpr int kMaxChannel = 16;
constexpr int kMinGate = 1;
constexpr int kMaxGate = 100;
constexpr int kMaxNote = 127;
constexpr int kMaxSemi = 24;
// Sixteen bits: the upper limit for the fields read as bit masks ("sends", "pads" and
// "padInverts").
constexpr int kMaxMask = 0xFFFF;
constexpr int kMaxPadBaseNote = 112;
constexpr int kMinAnchor = -1;
constexpr int kMaxAnchor = kNumRings - 1;
constexpr double kMinBpm = 40.0;
constexpr double kMaxBpm = 220.0;
constexpr double kMinSwing = 0.5;
constexpr double kMaxSwing = 0.75;

// Stutter defaults a document falls back to; also what makes "stutter" optional.
constexpr stutter::Settings kDefaultStutter {};
constexpr stutter::Auto kDefaultAuto {};
constexpr stutter::Start kDefaultStart = stutter::Start::Eighth;
// These defaults serve both directions: a model that equals them is saved without a "stutter"
// block, and a block that is present starts from them. Changing one therefore changes how
// documents already saved without that key or block are understood.
constexpr int kDefaultStutterRate = 3;
constexpr int kMaxReverse = 2;
constexpr int kMaxAutoRateMode = 2;
constexpr int kMaxChance = 100;
constexpr int kMaxEvery = 4;
constexpr double kMinAutoLength = 0.5;
constexpr double kMaxAutoLength = 2.0;

// ---- reading helpers --------------------------------------------------------

// A JSON number; any other type, and NaN, counts as absent.
std::optional<double> numberAt (const JsonValue& object, const char* key)
{
    const JsonValue& v = object.at (key);
    // NaN has to stop here: it passes through the min and max of clampTo unchanged, and converting
    // it to int afterwards would be undefined.
    if (v.type != JsonValue::kNumber || std::isnan (v.number))
        return std::nullopt;
    return v.number;
}

std::optional<bool> flagAt (const JsonValue& object, const char* key)
{
    // Strict on type: a number such as 1 or a text such as "true" is not taken as a flag, and the
    // caller's field stays as it was.
    const JsonValue& v = object.at (key);
    if (v.type != JsonValue::kBool)
        return std::nullopt;
    return v.boolean;
}

// Clamped in floating point, so huge and infinite values convert safely.
double clampTo (double x, double lo, double hi)
{
    return std::min (std::max (x, lo), hi);
}

// Rounded half away from zero, then clamped.
int roundedInt (double x, int lo, int hi)
{
    // Rounding gives 2.5 -> 3 and -2.5 -> -3. The inner max covers a computed upper bound that
    // falls below lo: the range then shrinks to lo alone instead of being inverted.
    return static_cast<int> (clampTo (std::round (x), lo, std::max (lo, hi)));
}

// Leaves field alone when the key gives no number, which is what lets a partial document merge
// into a model. The range must fit Int, because the cast after clamping is unchecked.
template <typename Int>
void readInt (const JsonValue& object, const char* key, int lo, int hi, Int& field)
{
    if (const auto x = numberAt (object, key))
        field = static_cast<Int> (roundedInt (*x, lo, hi));
}

// As readInt but without rounding; the clamp happens in double, before the value is narrowed to
// the field's type.
template <typename Float>
void readFloat (const JsonValue& object, const char* key, double lo, double hi, Float& field)
{
    if (const auto x = numberAt (object, key))
        field = static_cast<Float> (clampTo (*x, lo, hi));
}

void readFlag (const JsonValue& object, const char* key, bool& field)
{
    if (const auto b = flagAt (object, key))
        field = *b;
}

void readGain (const JsonValue& object, std::int32_t& gain)
{
    // Example: 0.5 * 127 = 63.5 rounds to 64. It is written back as 64 / 127, about 0.504, which
    // reads as 64 again, so repeated saving does not drift.
    if (const auto x = numberAt (object, "gain"))
        gain = roundedInt (*x * kGainScale, kMinGain, kMaxGain);
}

// Shared by rings and centre, which both have these four fields. Without a "midi" object all four
// keep their values; inside one, each key is optional on its own.
template <typename Voice>
void readMidi (const JsonValue& object, Voice& voice)
{
    const JsonValue& midi = object.at ("midi");
    if (midi.type != JsonValue::kObject)
        return;
    readInt (midi, "channel", kMinChannel, kMaxChannel, voice.channel);
    readInt (midi, "gate", kMinGate, kMaxGate, voice.gate);
    readInt (midi, "note", 0, kMaxNote, voice.note);
    readInt (midi, "sends", 0, kMaxMask, voice.sends);
}

void readStutter (Model& model, const JsonValue& block)
{
    // Starts from the defaults, not from the model, so a block replaces the stutter settings as a
    // whole. A block that holds just "mix" puts pitch, gate and the rest back to their defaults,
    // unlike the transport or ring readers, which keep the model's values.
    stutter::Settings settings = kDefaultStutter;
    readFloat (block, "decay", 0.0, 1.0, settings.decay);
    readFloat (block, "filter", -1.0, 1.0, settings.filter);
    readFloat (block, "gate", 0.1, 1.0, settings.gate);
    readFloat (block, "mix", 0.0, 1.0, settings.mix);
    readFloat (block, "pitch", -12.0, 12.0, settings.pitch);
    readFloat (block, "ramp", 0.0, 1.0, settings.ramp);
    readInt (block, "reverse", 0, kMaxReverse, settings.reverse);

    bool latch = false;
    readFlag (block, "latch", latch);
    int rate = kDefaultStutterRate;
    readInt (block, "rate", 0, stutter::kNumRates - 1, rate);
    // Read as an int so that readInt can clamp it to 0..kNumStarts - 1 before the cast to the enum
    // below.
    int start = static_cast<int> (kDefaultStart);
    readInt (block, "start", 0, stutter::kNumStarts - 1, start);

    stutter::Auto automatic = kDefaultAuto;
    const JsonValue& autoBlock = block.at ("auto");
    // Without an "auto" object the automatic part takes its defaults too, not the model's values.
    if (autoBlock.type == JsonValue::kObject)
    {
        readInt (autoBlock, "chance", 0, kMaxChance, automatic.chance);
        readInt (autoBlock, "every", 1, kMaxEvery, automatic.every);
        readFloat (autoBlock, "length", kMinAutoLength, kMaxAutoLength, automatic.length);
        readFlag (autoBlock, "on", automatic.on);
        readInt (autoBlock, "rate", 0, kMaxAutoRateMode, automatic.rate);
        automatic = stutter::clamped (automatic);
    }
    automatic.seed = 0; // the seed is never stored

    model.stutter = settings;
    model.stutterStart = static_cast<stutter::Start> (start);
    model.stutterAuto = automatic;
    model.stutterLatch = latch;
    model.stutterRate = rate;
}

// Each key is optional and independent; a missing one keeps the model's value.
void readTransport (Model& model, const JsonValue& transport)
{
    readFlag (transport, "accentOn", model.accentOn);
    readFloat (transport, "bpm", kMinBpm, kMaxBpm, model.bpm);
    readFloat (transport, "masterVol", 0.0, 1.0, model.masterVol);
    readFlag (transport, "monoRings", model.monoRings);
    readInt (transport, "padBaseNote", 0, kMaxPadBaseNote, model.padBaseNote);
    // The priority is stored as a word: "inner" is 1 and "outer" is 0. Other text keeps the
    // model's value, and transportToJson must go on writing the same two words.
    const std::string& priority = transport.at ("ringPriority").asString();
    if (priority == "inner")
        model.ringPriority = 1;
    else if (priority == "outer")
        model.ringPriority = 0;
    readFloat (transport, "swing", kMinSwing, kMaxSwing, model.swing);
}

// Any configuration the model can take, the window's own ("doubles", "all8",
// ...) included: a document saved on one of them must load back on it, or a
// project or an undo step would show another configuration than its rings.
// Names no configuration has leave the model's.
void readConfig (Model& model, const JsonValue& document)
{
    const auto* config = findConfig (document.at ("config").asString());
    if (config == nullptr)
        return;
    // The copy brings no terminating zero, so the array is cleared first: "all8" over "doubles"
    // would otherwise read "all8les". Copying at most size - 1 bytes keeps the last byte zero.
    // Only the name changes here; the ring values come from readRings.
    std::memset (model.config, 0, sizeof (model.config));
    std::memcpy (model.config, config->name, std::min (std::strlen (config->name), sizeof (model.config) - 1));
}

void readPadState (Model& model, const JsonValue& padState)
{
    // The entries are matched to pads by position, so an array of another length is ignored as a
    // whole, without a warning. In an array of the right length, an entry that is not an object
    // leaves just its own pad unchanged.
    if (padState.type != JsonValue::kArray || padState.array.size() != static_cast<std::size_t> (kNumPads))
        return;
    for (int p = 0; p < kNumPads; ++p)
    {
        const JsonValue& pad = padState.array[static_cast<std::size_t> (p)];
        if (pad.type != JsonValue::kObject)
            continue;
        readFlag (pad, "mute", model.padMute[p]);
        readFlag (pad, "solo", model.padSolo[p]);
    }
}

// Any multiplier 1..n-1 is a valid rhythm (the editor and the host parameters
// offer them all), so it is kept as stored; only the range is enforced.
void readMultiplier (RingVoice& ring, const JsonValue& object)
{
    // A missing "mult" means 1, not the ring's present multiplier, so this key does not merge like
    // the others.
    int m = 1;
    if (const auto x = numberAt (object, "mult"))
        m = roundedInt (*x, 1, ring.n - 1);
    // The model stores the multiplier less one, the document the multiplier itself. With n = 8,
    // "mult" 5 is stored as 4, and "mult" 20 is clamped to 7 and stored as 6. ringToJson writes
    // multiplier(), so both sides must keep to the same convention.
    ring.mult = m - 1;
}

void readRing (RingVoice& ring, const JsonValue& object)
{
    // The step count must be read first: the limits of k, rotate and the multiplier all follow
    // from the new n, not from the one the ring had before.
    readInt (object, "n", kMinSteps, kMaxSteps, ring.n);
    // With n = 8, k may be 1..7 and rotate 0..7. The max keeps the range of k from becoming empty.
    const int last = std::max (ring.n - 1, 1);
    if (const auto k = numberAt (object, "k"))
        ring.k = roundedInt (*k, 1, last);
    else
        ring.k = std::min (ring.k, last);
    if (const auto r = numberAt (object, "rotate"))
        ring.rotate = roundedInt (*r, 0, last);
    else
        ring.rotate = std::min (ring.rotate, last);
    readMultiplier (ring, object);
    readGain (object, ring.gain);
    readInt (object, "semi", -kMaxSemi, kMaxSemi, ring.semi);
    readFlag (object, "mute", ring.mute);
    readFlag (object, "solo", ring.solo);
    readInt (object, "pads", 0, kMaxMask, ring.pads);
    readInt (object, "padInverts", 0, kMaxMask, ring.padInverts);
    readMidi (object, ring);
}

void readRings (Model& model, const JsonValue& rings, PresetResult& result)
{
    // A missing or empty list counts as nothing to read and gives no warning; a list of the wrong
    // length does, because the document meant to set rings.
    if (rings.type != JsonValue::kArray || rings.array.empty())
        return;
    if (rings.array.size() != static_cast<std::size_t> (kNumRings))
    {
        result.warnings.push_back ("expected 4 rings, found " + std::to_string (rings.array.size())
                                   + " - rings unchanged");
        // Only the rings are skipped: modelFromJson goes on with the centre and still reports ok,
        // so callers have to look at the warnings to notice this.
        return;
    }
    for (int i = 0; i < kNumRings; ++i)
    {
        const JsonValue& ring = rings.array[static_cast<std::size_t> (i)];
        if (ring.type == JsonValue::kObject)
            readRing (model.rings[i], ring);
    }
}

void readCentre (CentreVoice& centre, const JsonValue& object)
{
    readGain (object, centre.gain);
    readFlag (object, "mute", centre.mute);
    // -1 is the window's "no centre pad": it must survive a save and reload.
    readInt (object, "pad", -1, kNumPads - 1, centre.pad);
    // The rate is stored as its label, not as an index, so reordering the table does not change
    // saved documents, but renaming a label does. A label not found in the table keeps the model's
    // rate.
    const JsonValue& rate = object.at ("rate");
    if (rate.type == JsonValue::kString)
        for (int i = 0; i < kNumCentreRates; ++i)
            if (rate.string == kCentreRates[static_cast<std::size_t> (i)].label)
                centre.rate = i;
    readInt (object, "semi", -kMaxSemi, kMaxSemi, centre.semi);
    readFlag (object, "solo", centre.solo);
    readMidi (object, centre);
}

// ---- writing helpers --------------------------------------------------------

JsonValue number (long long x)
{
    // Widens integer fields of whatever width to one type, so they all reach JsonValue through the
    // same constructor.
    return JsonValue (x);
}

// Counterpart of readMidi: a key added to one must be added to the other. Object is a std::map, so
// the keys are held in sorted order however they are listed.
template <typename Voice>
JsonValue midiOf (const Voice& voice)
{
    return Object { { "channel", number (voice.channel) },
                    { "gate", number (voice.gate) },
                    { "note", number (voice.note) },
                    { "sends", number (voice.sends) } };
}

// The "ring" text is a label for people reading the document: readRing does not look at it, and
// the position in the array decides which ring an entry belongs to.
JsonValue ringToJson (const RingVoice& ring, int index)
{
    return Object { { "gain", ring.gain / kGainScale },
                    { "k", number (ring.k) },
                    { "midi", midiOf (ring) },
                    { "mult", number (ring.multiplier()) },
                    { "mute", ring.mute },
                    { "n", number (ring.n) },
                    { "padInverts", number (ring.padInverts) },
                    { "pads", number (ring.pads) },
                    { "ring", std::string ("R").append (std::to_string (kRingPixels[static_cast<std::size_t> (index) + 1])) },
                    { "rotate", number (ring.rotate) },
                    { "semi", number (ring.semi) },
                    { "solo", ring.solo } };
}

JsonValue centreToJson (const CentreVoice& centre)
{
    // The index is kept in range by the model; clamping the lookup keeps a
    // damaged record from reading past the table.
    const int rate = std::clamp (static_cast<int> (centre.rate), 0, kNumCentreRates - 1);
    return Object { { "gain", centre.gain / kGainScale },
                    { "midi", midiOf (centre) },
                    { "mute", centre.mute },
                    { "pad", number (centre.pad) },
                    { "rate", kCentreRates[static_cast<std::size_t> (rate)].label },
                    { "semi", number (centre.semi) },
                    { "solo", centre.solo } };
}

// True when the "stutter" block can be left out. Each field that stutterToJson writes must be
// compared here, or a change to that field alone would be lost on saving. The exact float
// comparison is intended: any difference at all gets the block written.
bool stutterHasDefaults (const Model& m)
{
    const auto& s = m.stutter;
    const auto& a = m.stutterAuto;
    return s.gate == kDefaultStutter.gate && s.decay == kDefaultStutter.decay && s.pitch == kDefaultStutter.pitch
           && s.ramp == kDefaultStutter.ramp && s.filter == kDefaultStutter.filter && s.mix == kDefaultStutter.mix
           && s.reverse == kDefaultStutter.reverse && m.stutterStart == kDefaultStart && ! m.stutterLatch
           && m.stutterRate == kDefaultStutterRate && a.on == kDefaultAuto.on && a.every == kDefaultAuto.every
           && a.length == kDefaultAuto.length && a.rate == kDefaultAuto.rate && a.chance == kDefaultAuto.chance;
}

// Writes every key even where the value is a default, since a block that is present replaces all
// stutter settings on reading. The seed is left out, and readStutter sets it to 0.
JsonValue stutterToJson (const Model& m)
{
    const auto& s = m.stutter;
    const auto& a = m.stutterAuto;
    JsonValue automatic = Object { { "chance", number (a.chance) },
                                   { "every", number (a.every) },
                                   { "length", static_cast<double> (a.length) },
                                   { "on", a.on },
                                   { "rate", number (a.rate) } };
    return Object { { "auto", std::move (automatic) },
                    { "decay", static_cast<double> (s.decay) },
                    { "filter", static_cast<double> (s.filter) },
                    { "gate", static_cast<double> (s.gate) },
                    { "latch", m.stutterLatch },
                    { "mix", static_cast<double> (s.mix) },
                    { "pitch", static_cast<double> (s.pitch) },
                    { "ramp", static_cast<double> (s.ramp) },
                    { "rate", number (m.stutterRate) },
                    { "reverse", number (s.reverse) },
                    { "start", number (static_cast<int> (m.stutterStart)) } };
}

JsonValue transportToJson (const Model& m)
{
    return Object { { "accentOn", m.accentOn },
                    { "bpm", m.bpm },
                    { "masterVol", static_cast<double> (m.masterVol) },
                    { "monoRings", m.monoRings },
                    { "padBaseNote", number (m.padBaseNote) },
                    { "ringPriority", m.ringPriority != 0 ? "inner" : "outer" },
                    { "swing", m.swing } };
}
} // namespace

JsonValue modelToJson (const Model& model)
{
    // One entry for each pad, in pad order, because readPadState accepts no other length.
    std::vector<JsonValue> pads;
    for (int p = 0; p < kNumPads; ++p)
        pads.push_back (Object { { "mute", model.padMute[p] }, { "solo", model.padSolo[p] } });

    std::vector<JsonValue> rings;
    for (int i = 0; i < kNumRings; ++i)
        rings.push_back (ringToJson (model.rings[i], i));

    // Bounded: a name that lost its terminating zero still ends at the array.
    const auto configLength = static_cast<std::size_t> (
        std::find (model.config, model.config + kConfigNameSize, '\0') - model.config);

    Object document { { "anchor", number (model.anchor) },
                      { "centre", centreToJson (model.centre) },
                      { "config", std::string (model.config, configLength) },
                      { "format", kPresetFormat },
                      { "padState", std::move (pads) },
                      { "rings", std::move (rings) },
                      { "transport", transportToJson (model) },
                      { "version", number (kPresetVersion) } };
    // A missing block stands for the default stutter, yet modelFromJson then keeps whatever
    // stutter the target model has. A full restore therefore has to begin from a model with
    // default stutter, as restorePresetText does through start.
    if (! stutterHasDefaults (model))
        document.emplace ("stutter", stutterToJson (model));
    return document;
}

// Both refusals, a document that is not an object and a wrong format text, come before the first
// write. After them the sections are read independently, and a section that is missing or of the
// wrong type does not stop the others.
PresetResult modelFromJson (Model& model, const JsonValue& document)
{
    PresetResult result;
    if (document.type != JsonValue::kObject)
        return result;
    if (document.at ("format").asString() != kPresetFormat)
        return result;

    const JsonValue& stutterBlock = document.at ("stutter");
    if (stutterBlock.type == JsonValue::kObject)
        readStutter (model, stutterBlock);

    const JsonValue& transport = document.at ("transport");
    if (transport.type == JsonValue::kObject)
        readTransport (model, transport);

    readConfig (model, document);
    readInt (document, "anchor", kMinAnchor, kMaxAnchor, model.anchor);
    readPadState (model, document.at ("padState"));
    readRings (model, document.at ("rings"), result);

    const JsonValue& centre = document.at ("centre");
    if (centre.type == JsonValue::kObject)
        readCentre (model.centre, centre);

    result.ok = true;
    return result;
}

std::string savePresetText (const Model& model)
{
    return modelToJson (model).dump();
}

PresetResult loadPresetText (Model& model, const std::string& text)
{
    try
    {
        const JsonValue document = JsonValue::parse (text);
        // Applied to a copy so a failure part-way can never leave a half-read model.
        Model loaded = model;
        PresetResult result = modelFromJson (loaded, document);
        if (result.ok)
            model = loaded;
        // A document refused for its format comes back with ok false and no warnings, while the
        // catch below always adds one, so the two cases can be told apart.
        return result;
    }
    catch (const std::exception& e)
    {
        PresetResult failed;
        failed.warnings.push_back (std::string ("JSON error: ") + e.what());
        return failed;
    }
}

// Also the default start of restorePresetText, so a change to this configuration changes what keys
// missing from saved documents turn into.
Model newInstanceModel() noexcept
{
    Model model;
    model.applyConfig (configDoubles());
    return model;
}

PresetResult restorePresetText (Model& model, const std::string& text, const Model& start)
{
    // The text is merged into a copy of start, so nothing of the old model shows through except
    // heldRate, carried over on the next line. If model holds a changed stutter and the text has
    // no "stutter" block, the result has start's stutter. The copy is taken before model is
    // written, so start may even refer to model itself.
    Model restored = start;
    restored.heldRate = model.heldRate;
    auto result = loadPresetText (restored, text);
    if (result.ok)
        model = restored;
    return result;
}
} // namespace zib::velka
