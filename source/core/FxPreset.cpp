#include "core/FxPreset.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace zib::velka
{
namespace
{
constexpr int kBands = 3;
constexpr float kHighSplitFactor = 1.6f; // the upper crossover stays this far above the lower
constexpr float kMaxHighSplit = 12000.0f;

using Object = std::map<std::string, JsonValue>;

JsonValue num (float v) { return JsonValue (static_cast<double> (v)); }

// The member as a usable number; NaN (only possible in a built value) counts as absent.
bool numberAt (const JsonValue& obj, const char* key, double& out)
{
    const JsonValue& v = obj.at (key);
    if (v.type != JsonValue::kNumber || std::isnan (v.number))
        return false;
    out = v.number;
    return true;
}

void readFloat (const JsonValue& obj, const char* key, float& field, double lo, double hi)
{
    double v = 0.0;
    if (numberAt (obj, key, v))
        field = static_cast<float> (std::clamp (v, lo, hi));
}

void readInt (const JsonValue& obj, const char* key, std::int32_t& field, int lo, int hi)
{
    double v = 0.0;
    if (numberAt (obj, key, v))
        field = static_cast<std::int32_t> (std::clamp (std::round (v), static_cast<double> (lo), static_cast<double> (hi)));
}

void readBool (const JsonValue& obj, const char* key, bool& field)
{
    const JsonValue& v = obj.at (key);
    if (v.type == JsonValue::kBool)
        field = v.boolean;
}

bool isObject (const JsonValue& v) { return v.type == JsonValue::kObject; }

void readMultiband (FxPreset& fx, const JsonValue& mb)
{
    readBool (mb, "enabled", fx.multibandEnabled);
    readFloat (mb, "lowSplit", fx.lowSplit, 60.0, 7500.0);

    const float lowerBound = kHighSplitFactor * fx.lowSplit;
    double v = 0.0;
    if (numberAt (mb, "highSplit", v))
        fx.highSplit = static_cast<float> (std::min (v, static_cast<double> (kMaxHighSplit)));
    if (fx.highSplit < lowerBound)
        fx.highSplit = lowerBound;

    const JsonValue& bands = mb.at ("bands");
    if (bands.type != JsonValue::kArray)
        return;
    const auto& list = bands.array;
    for (int b = 0; b < kBands && b < static_cast<int> (list.size()); ++b)
    {
        const JsonValue& band = list[static_cast<size_t> (b)];
        if (! isObject (band))
            continue;
        readFloat (band, "gain", fx.bandGain[b], -12.0, 12.0);
        readFloat (band, "ratio", fx.bandRatio[b], 1.0, 8.0);
        readBool (band, "solo", fx.bandSolo[b]);
        readFloat (band, "threshold", fx.bandThreshold[b], -40.0, 0.0);
    }
}
} // namespace

JsonValue fxToJson (const FxPreset& fx)
{
    std::vector<JsonValue> bands;
    for (int b = 0; b < kBands; ++b)
        bands.push_back (JsonValue (Object { { "gain", num (fx.bandGain[b]) },
                                             { "ratio", num (fx.bandRatio[b]) },
                                             { "solo", JsonValue (fx.bandSolo[b]) },
                                             { "threshold", num (fx.bandThreshold[b]) } }));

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

bool fxFromJson (FxPreset& fx, const JsonValue& json)
{
    if (! isObject (json))
        return false;

    if (const JsonValue& f = json.at ("filter"); isObject (f))
    {
        readInt (f, "type", fx.filterType, 0, 2);
        readInt (f, "style", fx.filterStyle, 0, 3);
        readFloat (f, "cutoff", fx.filterCutoff, 20.0, 20000.0);
        readFloat (f, "resonance", fx.filterResonance, 0.5, 12.0);
        readFloat (f, "mix", fx.filterMix, 0.0, 1.0);
        readBool (f, "enabled", fx.filterEnabled);
    }
    if (const JsonValue& d = json.at ("distortion"); isObject (d))
    {
        readInt (d, "style", fx.distortionStyle, 0, 4);
        readFloat (d, "drive", fx.distortionDrive, 0.0, 5.0);
        readFloat (d, "mix", fx.distortionMix, 0.0, 1.0);
        readFloat (d, "level", fx.distortionLevel, 0.0, 1.0);
        readBool (d, "enabled", fx.distortionEnabled);
    }
    readBool (json, "filterFirst", fx.filterFirst);

    const JsonValue& comp = json.at ("comp");
    if (! isObject (comp))
        return true;

    if (const JsonValue& mb = comp.at ("multiband"); isObject (mb))
        readMultiband (fx, mb);
    if (const JsonValue& s = comp.at ("saturation"); isObject (s))
    {
        readBool (s, "enabled", fx.saturationEnabled);
        readInt (s, "mode", fx.saturationMode, 0, 2);
        readFloat (s, "drive", fx.saturationDrive, 0.0, 18.0);
        readFloat (s, "tone", fx.saturationTone, 2000.0, 20000.0);
        readFloat (s, "mix", fx.saturationMix, 0.0, 1.0);
    }
    if (const JsonValue& o = comp.at ("output"); isObject (o))
    {
        readBool (o, "autoGain", fx.autoGain);
        readFloat (o, "gain", fx.outputGain, -12.0, 12.0);
        readFloat (o, "ceiling", fx.ceiling, -6.0, 0.0);
    }
    return true;
}
} // namespace zib::velka
