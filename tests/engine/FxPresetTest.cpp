/*
 * Pins how the effects record is written to JSON and read back. The reader edits a record in
 * place: a member of the right type is rounded or limited and stored, and one that is missing or
 * of another type leaves the old value. A root that is not an object is refused as a whole.
 * Several tests therefore start from a record with changed fields, so that a reset to defaults
 * shows up as well as a wrong value.
 */
#include "core/FxPreset.h"

#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <string>
#include <vector>

using zib::velka::FxPreset;
using zib::velka::fxFromJson;
using zib::velka::fxToJson;
using zib::velka::JsonValue;

namespace
{
// Reads text over a copy of start, so callers can reuse the same start record for several reads.
// The text must have an object at its root, or the expectation inside fails.
FxPreset read (const std::string& text, FxPreset start = {})
{
    EXPECT_TRUE (fxFromJson (start, JsonValue::parse (text))) << text;
    return start;
}

std::vector<std::string> keysOf (const JsonValue& v)
{
    std::vector<std::string> keys;
    for (const auto& [k, _] : v.object)
        keys.push_back (k);
    return keys;
}
} // namespace

TEST (FxPreset, NonObjectsAreRefusedAndLeaveTheRecord)
{
    for (const char* text : { "[1, 2]", "42", "\"fx\"", "null", "true" })
    {
        FxPreset fx;
        // A value away from the default 1000 tells an untouched record from one that was reset.
        fx.filterCutoff = 333.0f;
        EXPECT_FALSE (fxFromJson (fx, JsonValue::parse (text))) << text;
        FxPreset expected;
        expected.filterCutoff = 333.0f;
        EXPECT_EQ (fx, expected) << text;
    }
    EXPECT_EQ (read ("{}"), FxPreset {});
}

TEST (FxPreset, DefaultRoundTripsThroughText)
{
    const JsonValue written = fxToJson (FxPreset {});
    const JsonValue reparsed = JsonValue::parse (written.dump());
    // The default is the float -0.3f, which widened to double is about -0.30000001. Equality with
    // the double -0.3 therefore requires the writer to store the short decimal, not the widened
    // float.
    EXPECT_EQ (reparsed.at ("comp").at ("output").at ("ceiling").number, -0.3);
    EXPECT_EQ (reparsed.at ("filter").at ("cutoff").number, 1000.0);

    FxPreset back;
    ASSERT_TRUE (fxFromJson (back, reparsed));
    EXPECT_EQ (back, FxPreset {});
}

TEST (FxPreset, NonDefaultRecordRoundTrips)
{
    // A field that the writer or the reader skips comes back at its default, which a default
    // record cannot reveal.
    const FxPreset fx = zib::test::editedFxPreset();

    FxPreset back;
    ASSERT_TRUE (fxFromJson (back, JsonValue::parse (fxToJson (fx).dump())));
    EXPECT_EQ (back, fx);
}

TEST (FxPreset, WriterUsesTheStoredKeyOrder)
{
    const JsonValue j = fxToJson (FxPreset {});
    using Keys = std::vector<std::string>;
    EXPECT_EQ (keysOf (j), (Keys { "comp", "distortion", "filter", "filterFirst" }));
    EXPECT_EQ (keysOf (j.at ("comp")), (Keys { "multiband", "output", "saturation" }));
    EXPECT_EQ (keysOf (j.at ("comp").at ("multiband")), (Keys { "bands", "enabled", "highSplit", "lowSplit" }));
    // This check stops the test on failure, because the next line indexes the first band.
    ASSERT_EQ (j.at ("comp").at ("multiband").at ("bands").array.size(), 3u);
    EXPECT_EQ (keysOf (j.at ("comp").at ("multiband").at ("bands").array[0]), (Keys { "gain", "ratio", "solo", "threshold" }));
    const std::string text = j.dump();
    EXPECT_LT (text.find ("\"comp\""), text.find ("\"distortion\""));
    EXPECT_LT (text.find ("\"distortion\""), text.find ("\"filter\""));
}

TEST (FxPreset, ValuesAreRoundedAndClamped)
{
    // One limit check: exactly one of the two member pointers is set, and the other is null. The
    // expected values are exact in a float, so widening the result to double adds no error.
    struct Case
    {
        const char* json;
        float FxPreset::*floatField;
        std::int32_t FxPreset::*intField;
        double expected;
    };
    // Whole-number fields are rounded and limited, so 1.5 gives 2 and 5 also gives 2. The high
    // split is kept at 1.6 times the limited low split or more: a low split of 8000 becomes 7500,
    // which lifts a high split of 2000 to 12000. A low split of 2000 lifts the default 2500 to
    // 3200, while 1000 needs only 1600 and leaves it.
    const Case cases[] = {
        { R"({"filter": {"type": 5}})", nullptr, &FxPreset::filterType, 2 },
        { R"({"filter": {"type": 1.5}})", nullptr, &FxPreset::filterType, 2 },
        { R"({"filter": {"type": -0.5}})", nullptr, &FxPreset::filterType, 0 },
        { R"({"filter": {"style": -1}})", nullptr, &FxPreset::filterStyle, 0 },
        { R"({"filter": {"cutoff": 10}})", &FxPreset::filterCutoff, nullptr, 20 },
        { R"({"filter": {"cutoff": 30000}})", &FxPreset::filterCutoff, nullptr, 20000 },
        { R"({"filter": {"resonance": 20}})", &FxPreset::filterResonance, nullptr, 12 },
        { R"({"filter": {"resonance": 0.1}})", &FxPreset::filterResonance, nullptr, 0.5 },
        { R"({"filter": {"mix": 1.5}})", &FxPreset::filterMix, nullptr, 1 },
        { R"({"distortion": {"style": 7}})", nullptr, &FxPreset::distortionStyle, 4 },
        { R"({"distortion": {"drive": 9}})", &FxPreset::distortionDrive, nullptr, 5 },
        { R"({"distortion": {"level": -1}})", &FxPreset::distortionLevel, nullptr, 0 },
        { R"({"comp": {"multiband": {"lowSplit": 30}}})", &FxPreset::lowSplit, nullptr, 60 },
        { R"({"comp": {"multiband": {"lowSplit": 8000}}})", &FxPreset::lowSplit, nullptr, 7500 },
        { R"({"comp": {"multiband": {"lowSplit": 8000, "highSplit": 2000}}})", &FxPreset::highSplit, nullptr, 12000 },
        { R"({"comp": {"multiband": {"highSplit": 50000}}})", &FxPreset::highSplit, nullptr, 12000 },
        { R"({"comp": {"multiband": {"lowSplit": 2000}}})", &FxPreset::highSplit, nullptr, 3200 },
        { R"({"comp": {"multiband": {"lowSplit": 1000}}})", &FxPreset::highSplit, nullptr, 2500 },
        { R"({"comp": {"saturation": {"tone": 100}}})", &FxPreset::saturationTone, nullptr, 2000 },
        { R"({"comp": {"saturation": {"mode": 3}}})", nullptr, &FxPreset::saturationMode, 2 },
        { R"({"comp": {"saturation": {"drive": 40}}})", &FxPreset::saturationDrive, nullptr, 18 },
        { R"({"comp": {"output": {"ceiling": 1}}})", &FxPreset::ceiling, nullptr, 0 },
        { R"({"comp": {"output": {"ceiling": -10}}})", &FxPreset::ceiling, nullptr, -6 },
        { R"({"comp": {"output": {"gain": -20}}})", &FxPreset::outputGain, nullptr, -12 },
    };
    for (const auto& c : cases)
    {
        const FxPreset fx = read (c.json);
        const double got = c.floatField != nullptr ? static_cast<double> (fx.*c.floatField)
                                                   : static_cast<double> (fx.*c.intField);
        EXPECT_DOUBLE_EQ (got, c.expected) << c.json;
    }
}

TEST (FxPreset, MembersOfTheWrongTypeAreIgnored)
{
    FxPreset start;
    start.filterEnabled = true;
    start.saturationDrive = 7.0f;
    start.ceiling = -2.0f;

    EXPECT_TRUE (read (R"({"filter": {"enabled": 1}})", start).filterEnabled);
    // A numeric string is not converted, so the cutoff stays at its default 1000.
    EXPECT_EQ (read (R"({"filter": {"cutoff": "500"}})", start).filterCutoff, 1000.0f);
    EXPECT_EQ (read (R"({"filter": 3, "distortion": [1]})", start), start);

    // A string "saturation" keeps its fields; "output" beside it is still read.
    const FxPreset fx = read (R"({"comp": {"saturation": "hot", "output": {"ceiling": -1}}})", start);
    EXPECT_EQ (fx.saturationDrive, 7.0f);
    EXPECT_EQ (fx.ceiling, -1.0f);

    // Without "comp" (or with a non-object) every compressor field stays.
    EXPECT_EQ (read (R"({"filterFirst": true, "comp": 5})", start).ceiling, -2.0f);
    EXPECT_TRUE (read (R"({"filterFirst": true})", start).filterFirst);
}

TEST (FxPreset, BandsReadOnlyFromAnArrayOfObjects)
{
    FxPreset start;
    const auto bandsJson = [] (const std::string& bands) {
        // The three closing braces end multiband, comp and the root.
        return R"({"comp": {"multiband": {"bands": )" + bands + "}}}";
    };

    // Five entries for three bands: the surplus is dropped, not written past the arrays.
    const FxPreset five = read (bandsJson (R"([{"gain": 1}, {"gain": 2}, {"gain": 3}, {"gain": 4}, {"gain": 5}])"), start);
    EXPECT_EQ (five.bandGain[0], 1.0f);
    EXPECT_EQ (five.bandGain[1], 2.0f);
    EXPECT_EQ (five.bandGain[2], 3.0f);

    const FxPreset two = read (bandsJson (R"([{"threshold": -20}, {"threshold": -22}])"), start);
    EXPECT_EQ (two.bandThreshold[1], -22.0f);
    EXPECT_EQ (two.bandThreshold[2], start.bandThreshold[2]);

    EXPECT_EQ (read (bandsJson (R"({"0": {"gain": 6}})"), start), start);

    // An entry that is no object still takes up its place, so the ratio of 10 lands in band 1,
    // limited to 8, and not in band 0.
    const FxPreset withNull = read (bandsJson (R"([null, {"ratio": 10}, {"solo": true}])"), start);
    EXPECT_EQ (withNull.bandRatio[0], start.bandRatio[0]);
    EXPECT_EQ (withNull.bandRatio[1], 8.0f);
    EXPECT_TRUE (withNull.bandSolo[2]);

    const FxPreset clamped = read (bandsJson (R"([{"threshold": 5, "ratio": 0.5, "gain": 20}, {"threshold": -50}])"), start);
    EXPECT_EQ (clamped.bandThreshold[0], 0.0f);
    EXPECT_EQ (clamped.bandRatio[0], 1.0f);
    EXPECT_EQ (clamped.bandGain[0], 12.0f);
    EXPECT_EQ (clamped.bandThreshold[1], -40.0f);
}

TEST (FxPreset, NaNInABuiltValueCountsAsAbsent)
{
    // JSON text has no NaN, so the tree is built by hand. The type field is the sharper case,
    // since converting NaN to an integer is undefined in C++.
    JsonValue filter (std::map<std::string, JsonValue> { { "type", JsonValue (std::nan ("")) },
                                                         { "cutoff", JsonValue (std::nan ("")) } });
    JsonValue root (std::map<std::string, JsonValue> { { "filter", filter } });
    FxPreset fx;
    ASSERT_TRUE (fxFromJson (fx, root));
    EXPECT_EQ (fx, FxPreset {});
}
