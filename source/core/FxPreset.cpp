/*
 * Converts the master effect settings to a JSON object tree and back. Writing copies each field
 * into nested objects; reading walks the same tree and passes each member through small typed
 * readers that change a field only when the member has the right type. The two directions share
 * nothing but their key strings, so a key changed on one side must change on the other, or the
 * setting silently stops loading. Nothing is kept between calls.
 */
#include "core/FxPreset.h"
#include "dsp/MasterCompressor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zib::velka
{
namespace
{
// Must match the length of the three-element band arrays in FxPreset, which both directions index
// up to this count.
constexpr int kBands = 3;
namespace comp_range = dsp::comp_range;

using Object = std::map<std::string, JsonValue>;

// Widening a float to double is exact, so narrowing it again on reading gives back the same float.
JsonValue num (float v) { return JsonValue (static_cast<double> (v)); }

// The member as a usable number; NaN (only possible in a built value) counts as absent.
bool numberAt (const JsonValue& obj, const char* key, double& out)
{
    const JsonValue& v = obj.at (key);
    // NaN has to stop here: std::clamp would hand it on unchanged, and casting it to an integer is
    // undefined. Infinities pass and end up at a range limit.
    if (v.type != JsonValue::kNumber || std::isnan (v.number))
        return false;
    out = v.number;
    return true;
}

// Clamped in double, so a huge number cannot overflow the float first.
void readFloat (const JsonValue& obj, const char* key, float& field, dsp::SettingRange range)
{
    double v = 0.0;
    if (numberAt (obj, key, v))
        field = static_cast<float> (std::clamp (v, static_cast<double> (range.low), static_cast<double> (range.high)));
}

// An enumeration stored as its number, 0..last.
void readInt (const JsonValue& obj, const char* key, std::int32_t& field, std::int32_t last)
{
    double v = 0.0;
    // Rounds first, then clamps while still a double, because casting an out-of-range double to an
    // integer is undefined. With last = 2, 1.6 gives 2, 7 gives 2 and -3 gives 0.
    if (numberAt (obj, key, v))
        field = static_cast<std::int32_t> (std::clamp (std::round (v), 0.0, static_cast<double> (last)));
}

void readBool (const JsonValue& obj, const char* key, bool& field)
{
    const JsonValue& v = obj.at (key);
    // Strict about the type: a number 0 or 1 is not taken as a boolean and leaves the field alone.
    if (v.type == JsonValue::kBool)
        field = v.boolean;
}

bool isObject (const JsonValue& v) { return v.type == JsonValue::kObject; }

void readMultiband (FxPreset& fx, const JsonValue& mb)
{
    readBool (mb, "enabled", fx.multibandEnabled);
    readFloat (mb, "lowSplit", fx.lowSplit, comp_range::lowSplit);

    // Depends on lowSplit, so it has to come after that was read; when the member is absent, the
    // bound follows from the value fx already held.
    const float lowerBound = comp_range::highSplitAbove (fx.lowSplit).low;
    double v = 0.0;
    if (numberAt (mb, "highSplit", v))
        fx.highSplit = static_cast<float> (std::min (v, static_cast<double> (comp_range::kMaxHighSplit)));
    // Outside the branch above on purpose: a record that moves only lowSplit can leave the old
    // highSplit below the new bound.
    if (fx.highSplit < lowerBound)
        fx.highSplit = lowerBound;

    const JsonValue& bands = mb.at ("bands");
    // The switch and both splits read above stay applied even without a band list.
    if (bands.type != JsonValue::kArray)
        return;
    const auto& list = bands.array;
    // Bands match by position. A list of one entry changes band 0 and leaves 1 and 2 as they were;
    // entries past the third are ignored.
    for (int b = 0; b < kBands && b < static_cast<int> (list.size()); ++b)
    {
        const JsonValue& band = list[static_cast<size_t> (b)];
        // A skipped entry still uses up its position, so the next one does not slide into its
        // band.
        if (! isObject (band))
            continue;
        readFloat (band, "gain", fx.bandGain[b], comp_range::bandGain);
        readFloat (band, "ratio", fx.bandRatio[b], comp_range::bandRatio);
        readBool (band, "solo", fx.bandSolo[b]);
        readFloat (band, "threshold", fx.bandThreshold[b], comp_range::bandThreshold);
    }
}
} // namespace

// Builds the tree from the inside out. Because nothing is clamped here, an out-of-range value does
// not survive a round trip: a filterCutoff of 30000 is written as such and read back as 20000.
JsonValue fxToJson (const FxPreset& fx)
{
    std::vector<JsonValue> bands;
    for (int b = 0; b < kBands; ++b)
        bands.push_back (JsonValue (Object { { "gain", num (fx.bandGain[b]) },
                                             { "ratio", num (fx.bandRatio[b]) },
                                             { "solo", JsonValue (fx.bandSolo[b]) },
                                             { "threshold", num (fx.bandThreshold[b]) } }));

    // The finished parts are moved into their parent, here and below, so the local objects must
    // not be used afterwards.
    Object multiband { { "bands", JsonValue (std::move (bands)) },
                       { "enabled", JsonValue (fx.multibandEnabled) },
                       { "highSplit", num (fx.highSplit) },
                       { "lowSplit", num (fx.lowSplit) } };
    Object output { { "autoGain", JsonValue (fx.autoGain) }, { "ceiling", num (fx.ceiling) }, { "gain", num (fx.outputGain) } };
    Object saturation { { "drive", num (fx.saturationDrive) },
                        { "enabled", JsonValue (fx.saturationEnabled) },
                        { "mix", num (fx.saturationMix) },
                        { "mode", JsonValue (fx.saturationMode) },
                        { "tone", num (fx.saturationTone) } };
    Object comp { { "multiband", JsonValue (std::move (multiband)) },
                  { "output", JsonValue (std::move (output)) },
                  { "saturation", JsonValue (std::move (saturation)) } };
    Object distortion { { "drive", num (fx.distortionDrive) },
                        { "enabled", JsonValue (fx.distortionEnabled) },
                        { "level", num (fx.distortionLevel) },
                        { "mix", num (fx.distortionMix) },
                        { "style", JsonValue (fx.distortionStyle) } };
    Object filter { { "cutoff", num (fx.filterCutoff) },
                    { "enabled", JsonValue (fx.filterEnabled) },
                    { "mix", num (fx.filterMix) },
                    { "resonance", num (fx.filterResonance) },
                    { "style", JsonValue (fx.filterStyle) },
                    { "type", JsonValue (fx.filterType) } };
    return JsonValue (Object { { "comp", JsonValue (std::move (comp)) },
                               { "distortion", JsonValue (std::move (distortion)) },
                               { "filter", JsonValue (std::move (filter)) },
                               { "filterFirst", JsonValue (fx.filterFirst) } });
}

// Updates fx in place, and true says only that the root was an object: an empty one succeeds and
// changes nothing. To load a record independently of earlier settings, pass a default-constructed
// FxPreset.
bool fxFromJson (FxPreset& fx, const JsonValue& json)
{
    if (! isObject (json))
        return false;

    if (const JsonValue& f = json.at ("filter"); isObject (f))
    {
        readInt (f, "type", fx.filterType, fx_range::kLastFilterType);
        readInt (f, "style", fx.filterStyle, fx_range::kLastFilterStyle);
        readFloat (f, "cutoff", fx.filterCutoff, fx_range::filterCutoff);
        readFloat (f, "resonance", fx.filterResonance, fx_range::filterResonance);
        readFloat (f, "mix", fx.filterMix, fx_range::unit);
        readBool (f, "enabled", fx.filterEnabled);
    }
    if (const JsonValue& d = json.at ("distortion"); isObject (d))
    {
        readInt (d, "style", fx.distortionStyle, fx_range::kLastDistortionStyle);
        readFloat (d, "drive", fx.distortionDrive, fx_range::distortionDrive);
        readFloat (d, "mix", fx.distortionMix, fx_range::unit);
        readFloat (d, "level", fx.distortionLevel, fx_range::unit);
        readBool (d, "enabled", fx.distortionEnabled);
    }
    readBool (json, "filterFirst", fx.filterFirst);

    const JsonValue& comp = json.at ("comp");
    // Still a success, as the filter and distortion are already taken over. Members outside comp
    // must be read above this return, or a record without comp would skip them.
    if (! isObject (comp))
        return true;

    if (const JsonValue& mb = comp.at ("multiband"); isObject (mb))
        readMultiband (fx, mb);
    if (const JsonValue& s = comp.at ("saturation"); isObject (s))
    {
        readBool (s, "enabled", fx.saturationEnabled);
        readInt (s, "mode", fx.saturationMode, static_cast<std::int32_t> (comp_range::kLastSaturationMode));
        readFloat (s, "drive", fx.saturationDrive, comp_range::saturationDrive);
        readFloat (s, "tone", fx.saturationTone, comp_range::saturationTone);
        readFloat (s, "mix", fx.saturationMix, comp_range::saturationMix);
    }
    if (const JsonValue& o = comp.at ("output"); isObject (o))
    {
        readBool (o, "autoGain", fx.autoGain);
        readFloat (o, "gain", fx.outputGain, comp_range::outputGain);
        readFloat (o, "ceiling", fx.ceiling, comp_range::ceiling);
    }
    return true;
}
} // namespace zib::velka
