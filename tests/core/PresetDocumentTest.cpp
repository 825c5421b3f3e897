/*
 * Checks the JSON preset text from both ends: what saving a Model writes, and what loading,
 * restoring or reading a value tree does to a model that already holds other values. Tests start
 * from a default, a random or the deliberately non-default base model, run one write or read, and
 * compare with an expected model field by field. Merging reads keep what a document omits, except
 * that a present stutter block or a ring object without a usable multiplier falls back to
 * defaults; restoring starts from the new-instance model instead. No state is shared between
 * tests, so they can run in any order.
 */
#include "core/PresetDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace zib::velka;
namespace stutter = zib::dsp::stutter;

namespace
{
// Field-by-field comparison naming the first difference; heldRate is run-time
// state and never stored, so it takes no part.
testing::AssertionResult sameModel (const Model& a, const Model& b)
{
    // Differences collect here as text, and an empty string at the end means equal. A mismatch
    // therefore reports each differing field at once rather than stopping at the first.
    std::ostringstream diff;
// The unary plus promotes small integers and bools to int; without it a std::uint8_t such as
// ringPriority would print as a character. The macro ends in its own semicolon, which is why the
// uses below follow one another without any.
#define VELKA_CHECK(field)                                                                     \
    if (! (a.field == b.field))                                                                \
        diff << #field << ": " << +a.field << " vs " << +b.field << "\n";
    for (int i = 0; i < kNumRings; ++i)
    {
        VELKA_CHECK (rings[i].n) VELKA_CHECK (rings[i].k) VELKA_CHECK (rings[i].rotate)
        VELKA_CHECK (rings[i].mult) VELKA_CHECK (rings[i].note) VELKA_CHECK (rings[i].channel)
        VELKA_CHECK (rings[i].gain) VELKA_CHECK (rings[i].semi) VELKA_CHECK (rings[i].gate)
        VELKA_CHECK (rings[i].sends) VELKA_CHECK (rings[i].mute) VELKA_CHECK (rings[i].solo)
        VELKA_CHECK (rings[i].pads) VELKA_CHECK (rings[i].padInverts)
    }
    VELKA_CHECK (centre.pad) VELKA_CHECK (centre.rate) VELKA_CHECK (centre.note) VELKA_CHECK (centre.channel)
    VELKA_CHECK (centre.gain) VELKA_CHECK (centre.semi) VELKA_CHECK (centre.gate) VELKA_CHECK (centre.sends)
    VELKA_CHECK (centre.mute) VELKA_CHECK (centre.solo)
    VELKA_CHECK (bpm) VELKA_CHECK (swing) VELKA_CHECK (masterVol) VELKA_CHECK (accentOn) VELKA_CHECK (monoRings)
    VELKA_CHECK (ringPriority) VELKA_CHECK (padBaseNote)
    for (int p = 0; p < kNumPads; ++p)
    {
        VELKA_CHECK (padMute[p]) VELKA_CHECK (padSolo[p])
    }
    // The seed is compared although presets do not store it. An expected model must therefore set
    // it to what the read leaves: unchanged when the text has no stutter block, 0 when it has one.
    VELKA_CHECK (stutter.gate) VELKA_CHECK (stutter.decay) VELKA_CHECK (stutter.pitch) VELKA_CHECK (stutter.ramp)
    VELKA_CHECK (stutter.filter) VELKA_CHECK (stutter.mix) VELKA_CHECK (stutter.reverse)
    VELKA_CHECK (stutterAuto.on) VELKA_CHECK (stutterAuto.every) VELKA_CHECK (stutterAuto.length)
    VELKA_CHECK (stutterAuto.rate) VELKA_CHECK (stutterAuto.chance) VELKA_CHECK (stutterAuto.seed)
    VELKA_CHECK (stutterLatch) VELKA_CHECK (stutterRate) VELKA_CHECK (anchor)
#undef VELKA_CHECK
    if (a.stutterStart != b.stutterStart)
        diff << "stutterStart differs\n";
    // Compares up to the terminator or the size of the array, so leftover bytes behind a shorter
    // name do not count as a difference.
    if (std::strncmp (a.config, b.config, kConfigNameSize) != 0)
        diff << "config: " << a.config << " vs " << b.config << "\n";
    if (diff.str().empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << diff.str();
}

// A model away from the defaults, so that "kept" and "reset" differ visibly.
Model baseModel()
{
    Model m;
    // The configuration goes first because it sets up the rings and the name; the edits below are
    // made on top of it.
    m.applyConfig (configNative());
    m.rings[0].mult = 2; // multiplier 3
    m.rings[1].rotate = 4;
    m.rings[2].gain = 90;
    m.centre.gain = 100;
    m.centre.rate = 6;
    m.ringPriority = 0;
    m.bpm = 133.0;
    m.padMute[3] = true;
    m.padSolo[3] = true;
    m.stutter.gate = 0.5f;
    m.stutter.pitch = 3.0f;
    // Not the default, so a read that rebuilds the stutter block shows up as a change from 123 to
    // 0, while a read without such a block leaves 123 in place.
    m.stutterAuto.seed = 123;
    m.stutterAuto.every = 4;
    m.stutterRate = 5;
    m.stutterLatch = true;
    return m;
}

// Wraps raw JSON members, given without outer braces, into a document the reader accepts. Empty
// members give just the format key, without the comma that would make the text invalid JSON.
std::string document (const std::string& members)
{
    return "{\"format\":\"zib-ring-instrument\"" + (members.empty() ? "" : "," + members) + "}";
}

// "rings" whose element 0 is ring0 and whose other elements leave their rings alone.
std::string ring0 (const std::string& ring0Members)
{
    // Four elements are needed because an array of another length leaves the rings unchanged; a
    // null element is not an object, so its ring is skipped.
    return "\"rings\":[{" + ring0Members + "},null,null,null]";
}

// Draws a model whose values already lie within what the reader accepts, so that no clamp or
// rounding to a permitted choice alters them and a round trip can be compared exactly.
Model randomModel (std::mt19937& rng)
{
    // Both ends are included. The sequence repeats for a given seed with one standard library, but
    // another library may draw different numbers from the same seed.
    auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    auto flag = [&] { return pick (0, 1) == 1; };
    const char* configs[] = { "native", "prime", "allprime", "all8", "all16", "doubles", "triple" };

    Model m;
    for (auto& r : m.rings)
    {
        r.n = pick (kMinSteps, kMaxSteps);
        // Onsets, rotation and multiplier depend on n, so n has to be drawn first. With n = 2 the
        // ranges shrink to k = 1, rotate 0 or 1, and mult = 0.
        r.k = pick (1, r.n - 1);
        r.rotate = pick (0, r.n - 1);
        // The field holds the multiplier less one, so 0..n-2 stands for multipliers 1..n-1.
        r.mult = pick (0, r.n - 2); // any multiplier, units or not
        r.note = pick (0, 127);
        r.channel = pick (1, 16);
        // Gains are written as a proportion with six significant digits, and the integer must
        // survive that: 64 / 127 is written as 0.503937, and 0.503937 * 127 = 63.999999 rounds
        // back to 64.
        r.gain = pick (1, 127);
        r.semi = pick (-24, 24);
        r.gate = pick (1, 100);
        r.sends = static_cast<std::uint32_t> (pick (0, 0xFFFF));
        r.mute = flag();
        r.solo = flag();
        r.pads = static_cast<std::uint32_t> (pick (0, 0xFFFF));
        r.padInverts = static_cast<std::uint32_t> (pick (0, 0xFFFF));
    }
    // Filled by position in the order pad, rate, note, channel, gain, semi, gate, sends, mute,
    // solo; reordering the struct would silently give these ranges to other fields. A pad of -1 is
    // a legal value and has to survive as well.
    m.centre = { pick (-1, 15), pick (0, 10), pick (0, 127), pick (1, 16), pick (1, 127), pick (-24, 24),
                 pick (1, 100), static_cast<std::uint32_t> (pick (0, 0xFFFF)), flag(), flag() };
    // Decimal values of at most six significant digits come back exactly.
    m.bpm = pick (400, 2200) / 10.0;
    m.swing = pick (500, 750) / 1000.0;
    m.masterVol = static_cast<float> (pick (0, 100) / 100.0);
    m.accentOn = flag();
    m.monoRings = flag();
    m.ringPriority = static_cast<std::uint8_t> (pick (0, 1));
    // 112 is the highest value the reader keeps; a larger one would come back clamped and break
    // the comparison.
    m.padBaseNote = pick (0, 112);
    for (int p = 0; p < kNumPads; ++p)
    {
        m.padMute[p] = flag();
        m.padSolo[p] = flag();
    }
    if (flag()) // half the models keep the default stutter, which is left out of the text
    {
        // Also filled by position: gate, decay, pitch, ramp, filter, mix, reverse. The gate starts
        // at 0.1 and the pitch stays within -12..12 because the reader clamps to those limits.
        m.stutter = { static_cast<float> (pick (10, 100) / 100.0), static_cast<float> (pick (0, 100) / 100.0),
                      static_cast<float> (pick (-24, 24) / 2.0), static_cast<float> (pick (0, 100) / 100.0),
                      static_cast<float> (pick (-100, 100) / 100.0), static_cast<float> (pick (0, 100) / 100.0),
                      static_cast<std::uint8_t> (pick (0, 2)) };
        m.stutterStart = static_cast<stutter::Start> (pick (0, 3));
        // Only these steps come back unchanged: the reader turns an every of 3 into 2 and a length
        // of 1.5 into 1, so values in between would fail the round trip.
        const int everyChoices[] = { 1, 2, 4 };
        const float lengthChoices[] = { 0.5f, 1.0f, 2.0f };
        // The last value is the seed. It stays 0 because it is not stored, and a fresh model has
        // to match after loading.
        m.stutterAuto = { flag(), everyChoices[pick (0, 2)], lengthChoices[pick (0, 2)],
                          static_cast<std::uint8_t> (pick (0, 2)), pick (0, 100), 0 };
        m.stutterLatch = flag();
        m.stutterRate = pick (0, 7);
    }
    m.anchor = pick (-1, 3);
    // Changes the name alone and leaves the random rings as they are. That is a valid document,
    // since the reader takes the name and the rings independently.
    std::strcpy (m.config, configs[pick (0, 6)]);
    return m;
}

// A "padState" array of count copies of element.
std::string padStates (int count, const std::string& element)
{
    // The count is free so that tests can build arrays of 15 or 17 elements, which the reader
    // ignores, next to the 16 it reads.
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i > 0 ? "," : "") + element;
    return out + "]";
}

// Keys of the top-level object in the order the text holds them.
std::vector<std::string> topLevelKeys (const std::string& text)
{
    // Relies on the writer's indentation of two spaces per level: a top-level key has its quote in
    // the third column, while a nested line has a space there. For a line starting with "rings"
    // the closing quote is at index 8, so 8 - 3 = 5 characters are taken.
    std::vector<std::string> keys;
    std::istringstream lines (text);
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("  \"", 0) == 0)
            keys.push_back (line.substr (3, line.find ('"', 3) - 3));
    return keys;
}
} // namespace

// Pins the text form itself, including key order, indentation, number format and line ends. A
// round trip would not notice a change here, because the reader would accept the new layout too.
TEST (PresetWrite, DefaultModelDocument)
{
    const std::string text = savePresetText (Model {});

    EXPECT_EQ (topLevelKeys (text), (std::vector<std::string> { "anchor", "centre", "config", "format", "padState",
                                                                 "rings", "transport", "version" }));
    EXPECT_EQ (text.front(), '{');
    EXPECT_EQ (text.back(), '}');
    // Line feeds only, so the same model gives the same bytes on each platform.
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_NE (text.find ("\n    \"bpm\": 120,\n"), std::string::npos);
    EXPECT_NE (text.find ("\n    \"masterVol\": 0.8,\n"), std::string::npos);
    EXPECT_NE (text.find ("\n    \"ringPriority\": \"inner\",\n"), std::string::npos);
    EXPECT_NE (text.find ("\n  \"format\": \"zib-ring-instrument\",\n"), std::string::npos);
    // With the keys in alphabetical order and no stutter block, version comes last and has no
    // comma after it.
    EXPECT_NE (text.find ("\n  \"version\": 1\n}"), std::string::npos);
    // The gain of 1 is the full 127 written as a proportion. In the rate the literal is split
    // before the 4 because a hex escape takes in every hex digit that follows, so joined up it
    // would swallow the 4.
    EXPECT_NE (text.find ("  \"centre\": {\n"
                          "    \"gain\": 1,\n"
                          "    \"midi\": {\n"
                          "      \"channel\": 10,\n"
                          "      \"gate\": 80,\n"
                          "      \"note\": 36,\n"
                          "      \"sends\": 0\n"
                          "    },\n"
                          "    \"mute\": false,\n"
                          "    \"pad\": 0,\n"
                          "    \"rate\": \"\xC3\xB7" "4\",\n"
                          "    \"semi\": 0,\n"
                          "    \"solo\": false\n"
                          "  },\n"),
               std::string::npos)
        << text;

    const auto json = modelToJson (Model {});
    const char* names[] = { "R8", "R12", "R16", "R24" };
    for (int i = 0; i < kNumRings; ++i)
        EXPECT_EQ (json.at ("rings").asArray()[static_cast<std::size_t> (i)].at ("ring").asString(), names[i]);
}

TEST (PresetWrite, RingWritesMultiplierAndGainProportion)
{
    Model m;
    m.rings[1].n = 12;
    m.rings[1].mult = 4;  // multiplier 5
    m.rings[1].gain = 64; // written as a proportion
    m.rings[2].mult = 40; // past the end: the last multiplier, n - 1
    // Held by value on purpose: the tree returned by modelToJson is a temporary that is gone after
    // this statement, and a reference into it would dangle.
    const auto rings = modelToJson (m).at ("rings").asArray();
    EXPECT_EQ (rings[1].at ("mult").asNumber (0), 5.0);
    EXPECT_EQ (rings[1].at ("gain").dump(), "0.503937");
    // A stored 40 would mean multiplier 41, which is limited to n - 1. The default ring has 8
    // steps here, so 7 is written.
    EXPECT_EQ (rings[2].at ("mult").asNumber (0), 7.0);
}

TEST (PresetWrite, StutterWrittenOnlyWhenAnyFieldDiffers)
{
    using Edit = std::function<void (Model&)>;
    // Each edit changes one field from its default, so a field left out of the writer's comparison
    // makes its own row fail. Such a field would otherwise be lost on saving whenever it is the
    // only one changed.
    const Edit edits[] = {
        [] (Model& m) { m.stutter.gate = 0.9f; },    [] (Model& m) { m.stutter.reverse = 1; },
        [] (Model& m) { m.stutterStart = stutter::Start::Bar; },
        [] (Model& m) { m.stutterLatch = true; },    [] (Model& m) { m.stutterRate = 0; },
        [] (Model& m) { m.stutterAuto.on = true; },  [] (Model& m) { m.stutterAuto.length = 2.0f; },
        [] (Model& m) { m.stutterAuto.chance = 59; },
    };
    for (std::size_t i = 0; i < std::size (edits); ++i)
    {
        Model m;
        edits[i] (m);
        const std::string text = savePresetText (m);
        EXPECT_EQ (topLevelKeys (text), (std::vector<std::string> { "anchor", "centre", "config", "format", "padState",
                                                                     "rings", "stutter", "transport", "version" }))
            << "edit " << i;
    }

    // Neither value is written, so on their own they must not bring in a block that would reset
    // the reader's stutter.
    Model untracked; // the seed and the held rate take no part
    untracked.stutterAuto.seed = 77;
    untracked.heldRate = 2;
    EXPECT_FALSE (modelToJson (untracked).has ("stutter"));
}

TEST (PresetRoundTrip, RandomModelsComeBackEqual)
{
    std::mt19937 rng (20261214);
    for (int i = 0; i < 300; ++i)
    {
        const Model original = randomModel (rng);
        // A new model for each pass: about half the texts have no stutter block, and a reused
        // model would keep the stutter of the pass before.
        Model loaded;
        const auto result = loadPresetText (loaded, savePresetText (original));
        ASSERT_TRUE (result.ok) << "model " << i;
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        ASSERT_TRUE (result.warnings.empty()) << "model " << i << ": " << result.warnings.front();
        ASSERT_TRUE (sameModel (loaded, original)) << "model " << i;
    }
}

// These multipliers share a factor with the step count: 4 and 8 share 4, 6 and 12 share 6, 22 and
// 24 share 2. A reader that accepted only coprime multipliers would replace them, so the resulting
// step set is compared as well as the number.
TEST (PresetRoundTrip, NonUnitMultipliersSurvive)
{
    Model m;
    m.applyConfig (configNative());
    m.rings[0].mult = 3;  // 4 on 8 steps
    m.rings[1].mult = 5;  // 6 on 12 steps
    m.rings[3].mult = 21; // 22 on 24 steps
    const auto stepsBefore = m.rings[0].set();

    Model loaded;
    const auto result = loadPresetText (loaded, savePresetText (m));
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.warnings.empty());
    EXPECT_EQ (loaded.rings[0].multiplier(), 4);
    EXPECT_EQ (loaded.rings[1].multiplier(), 6);
    EXPECT_EQ (loaded.rings[3].multiplier(), 22);
    EXPECT_EQ (loaded.rings[0].set(), stepsBefore);
    EXPECT_TRUE (sameModel (loaded, m));
}

// There are two kinds of refusal. Text that is not valid JSON gives exactly one warning with the
// offset; valid JSON that is not an object with the exact format string gives none, as it may
// simply be some other document.
TEST (PresetRead, RefusedDocumentsLeaveTheModelUntouched)
{
    struct Case
    {
        std::string text;
        std::string warningPrefix; // empty: refused without a warning
    };
    const std::string valid = savePresetText (Model {});
    // Offsets count from 0. In "not json" the n opens null and the o at offset 1 breaks it. Of the
    // 100000 brackets, those at offsets 0 to 511 open 512 levels, and the next one, at 512, is
    // refused before the nesting can exhaust the stack.
    const Case cases[] = {
        { "garbage", "JSON error: unexpected character 'g' at offset 0" },
        { "not json", "JSON error: expected 'null' at offset 1" },
        { "", "JSON error: unexpected end of input at offset 0" },
        { valid.substr (0, valid.size() / 2), "JSON error: " },
        { valid + " trailing", "JSON error: trailing content at offset " },
        { std::string (100000, '['), "JSON error: nesting deeper than 512 levels at offset 512" },
        { "[1,2]", "" },
        { "\"zib-ring-instrument\"", "" },
        { "{\"rings\":[]}", "" },
        { "{\"format\":\"zib-ring-instrument \"}", "" },
        { "{\"format\":\"ZIB-RING-INSTRUMENT\"}", "" },
        { "{\"format\":1,\"transport\":{\"bpm\":60}}", "" },
    };
    for (const auto& c : cases)
    {
        Model m = baseModel();
        const auto result = loadPresetText (m, c.text);
        // Messages show at most 80 characters, because one of the inputs is 100000 long.
        EXPECT_FALSE (result.ok) << c.text.substr (0, 80);
        if (c.warningPrefix.empty())
        {
            EXPECT_TRUE (result.warnings.empty()) << c.text.substr (0, 80);
        }
        else
        {
            // Must stop the test on failure, since the next line indexes the list.
            ASSERT_EQ (result.warnings.size(), 1u) << c.text.substr (0, 80);
            EXPECT_EQ (result.warnings[0].rfind (c.warningPrefix, 0), 0u) << result.warnings[0];
        }
        EXPECT_TRUE (sameModel (m, baseModel())) << c.text.substr (0, 80);
    }
}

// Every configuration the model can be on is read back by its name, so a
// project or an undo step saved on one of the window's configurations does
// not come back showing the configuration the reading model was on.
TEST (PresetRead, ConfigurationNamesLoadExactlyWhenAConfigurationHasThem)
{
    struct Case
    {
        const char* stored;
        const char* startingOn;
        const char* expected;
    };
    // The starting name differs from the stored one in each row, so a name that is simply left
    // alone cannot pass for one that was read. Matching is exact: other case, a missing letter, a
    // trailing space or an empty name keeps the old one. The row with the escaped zero character
    // checks that the whole string is compared; a comparison ending at the zero would take it for
    // all8.
    const Case cases[] = {
        { "native", "doubles", "native" },   { "prime", "all8", "prime" },       { "allprime", "native", "allprime" },
        { "all8", "doubles", "all8" },       { "all16", "triple", "all16" },     { "doubles", "all8", "doubles" },
        { "triple", "prime", "triple" },     { "Doubles", "all8", "all8" },      { "double", "all16", "all16" },
        { "doubles ", "native", "native" },  { "", "triple", "triple" },         { "all8\\u0000x", "prime", "prime" },
        { "a-name-much-longer-than-fifteen", "doubles", "doubles" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        Model m = baseModel();
        m.applyConfig (configByName (c.startingOn));
        const auto result = loadPresetText (m, std::string ("{\"format\":\"zib-ring-instrument\",\"config\":\"") + c.stored + "\"}");
        EXPECT_TRUE (result.ok);
        EXPECT_STREQ (m.config, c.expected);
    }

    // A model saved on each configuration reads back on it from any other.
    for (const char* name : { "native", "prime", "allprime", "all8", "all16", "doubles", "triple" })
    {
        SCOPED_TRACE (name);
        Model saved;
        saved.applyConfig (configByName (name));
        Model loaded;
        // Starts from another configuration than the one saved, so the name has to come from the
        // text.
        loaded.applyConfig (configByName (std::string (name) == "all8" ? "doubles" : "all8"));
        ASSERT_TRUE (loadPresetText (loaded, savePresetText (saved)).ok);
        EXPECT_STREQ (loaded.config, name);
        // Equal text also shows that the rings and the other stored values came back, not just the
        // name.
        EXPECT_EQ (savePresetText (loaded), savePresetText (saved));
    }
}

TEST (PresetRead, AcceptedDocumentsClampAndKeep)
{
    // One row is a fragment of a document and the edits that turn the base model into the expected
    // result. A row with no edits states that the fragment changes nothing.
    struct Case
    {
        std::string members;                // besides "format"
        std::function<void (Model&)> expect; // applied to the base model
        std::vector<std::string> warnings = {};
    };
    // A ring object without a usable mult gets multiplier 1, unlike its other fields, which keep
    // their value. That is why rows for ring 0 that test something else carry "mult":3, the base
    // model's own multiplier.
    const Case cases[] = {
        { "", [] (Model&) {} },
        { "\"version\":99,\"future\":{\"x\":1}", [] (Model&) {} },
        // rings: only exactly four are read
        { "\"rings\":[{},{},{}]", [] (Model&) {}, { "expected 4 rings, found 3 - rings unchanged" } },
        { "\"rings\":[{},{},{},{},{\"n\":5}]", [] (Model&) {}, { "expected 4 rings, found 5 - rings unchanged" } },
        { "\"rings\":[]", [] (Model&) {} },
        { "\"rings\":{\"n\":5}", [] (Model&) {} },
        { "\"rings\":[1,\"x\",null,[]]", [] (Model&) {} },
        // steps, onsets and rotation
        { ring0 ("\"n\":40,\"mult\":3"), [] (Model& m) { m.rings[0].n = 32; } },
        { ring0 ("\"n\":1"), [] (Model& m) { m.rings[0] = { .n = 2, .k = 1, .mult = 0, .note = 39, .channel = 10 }; } },
        { ring0 ("\"n\":8.5,\"mult\":3"), [] (Model& m) { m.rings[0].n = 9; } },
        { ring0 ("\"n\":-7.5"), [] (Model& m) { m.rings[0] = { .n = 2, .k = 1, .mult = 0, .note = 39, .channel = 10 }; } },
        { ring0 ("\"n\":8,\"k\":0,\"mult\":3"), [] (Model& m) { m.rings[0].k = 1; } },
        { ring0 ("\"n\":8,\"k\":12,\"mult\":3"), [] (Model& m) { m.rings[0].k = 7; } },
        { ring0 ("\"n\":8,\"k\":1e999,\"rotate\":-1e999,\"mult\":3"), [] (Model& m) { m.rings[0].k = 7; } },
        { "\"rings\":[null,null,{\"n\":4},null]",
          [] (Model& m) { m.rings[2] = { .n = 4, .k = 3, .rotate = 0, .mult = 0, .note = 38, .channel = 10, .gain = 90 }; } },
        { "\"rings\":[null,{\"n\":3,\"mult\":2},null,null]", [] (Model& m) {
             // Three steps allow at most two onsets and a rotation of 2. The base rotation of 4 is
             // clamped to 2, not wrapped to 4 % 3 = 1, and multiplier 2 is stored as 1.
             m.rings[1].n = 3;
             m.rings[1].k = 2;
             m.rings[1].rotate = 2;
             m.rings[1].mult = 1;
         } },
        // multipliers: any value in 1..n-1 is kept, units or not
        { ring0 ("\"n\":8,\"mult\":3"), [] (Model&) {} },
        { ring0 ("\"n\":8,\"mult\":4"), [] (Model& m) { m.rings[0].mult = 3; } },
        { ring0 ("\"n\":8,\"mult\":20"), [] (Model& m) { m.rings[0].mult = 6; } },
        { ring0 ("\"n\":8,\"mult\":-3"), [] (Model& m) { m.rings[0].mult = 0; } },
        { ring0 ("\"n\":8"), [] (Model& m) { m.rings[0].mult = 0; } },
        { ring0 ("\"n\":8,\"mult\":\"3\""), [] (Model& m) { m.rings[0].mult = 0; } },
        { "\"rings\":[null,{\"n\":15,\"mult\":5},null,null]", [] (Model& m) {
             m.rings[1].n = 15;
             m.rings[1].mult = 4;
         } },
        // gains, MIDI and flags
        { ring0 ("\"mult\":3,\"gain\":0.5"), [] (Model& m) { m.rings[0].gain = 64; } },
        { ring0 ("\"mult\":3,\"gain\":0"), [] (Model& m) { m.rings[0].gain = 1; } },
        { ring0 ("\"mult\":3,\"gain\":2"), [] (Model& m) { m.rings[0].gain = 127; } },
        { ring0 ("\"mult\":3,\"gain\":-1e999"), [] (Model& m) { m.rings[0].gain = 1; } },
        { "\"centre\":{\"gain\":true}", [] (Model&) {} },
        { ring0 ("\"mult\":3,\"mute\":1,\"solo\":true,\"semi\":-30.5,\"pads\":70000,\"padInverts\":-2"),
          [] (Model& m) {
              // A mute of 1 is a number, not a boolean, and is ignored. Masks are clamped, not cut
              // to 16 bits: 70000 becomes 65535 where masking would give 4464, and -2 becomes 0
              // instead of wrapping to a large unsigned value.
              m.rings[0].solo = true;
              m.rings[0].semi = -24;
              m.rings[0].pads = 0xFFFF;
              m.rings[0].padInverts = 0;
          } },
        { "\"centre\":{\"midi\":{\"channel\":0,\"gate\":100.5,\"note\":-3,\"sends\":1e300}}", [] (Model& m) {
             // Each number is out of range and lands on the nearer limit. 1e300 fits no integer
             // type, so the clamp has to come before the conversion, which would otherwise be
             // undefined.
             m.centre.channel = 1;
             m.centre.gate = 100;
             m.centre.note = 0;
             m.centre.sends = 0xFFFF;
         } },
        { "\"centre\":{\"midi\":{\"channel\":\"5\",\"gate\":true,\"note\":null}}", [] (Model&) {} },
        { "\"centre\":{\"midi\":7,\"pad\":15.5,\"semi\":2.5}", [] (Model& m) {
             // The midi value is not an object and is passed over without stopping the fields
             // after it. Halves round up, 2.5 to 3, and 15.5 would be 16 but for the limit of 15.
             m.centre.pad = 15;
             m.centre.semi = 3;
         } },
        { "\"centre\":{\"rate\":\"\xC3\x97" "2\"}", [] (Model& m) { m.centre.rate = 8; } },
        { "\"centre\":{\"pad\":-1}", [] (Model& m) { m.centre.pad = -1; } },
        { "\"centre\":{\"pad\":-7.5}", [] (Model& m) { m.centre.pad = -1; } },
        { "\"centre\":{\"rate\":\"\xC3\xB7" "16\"}", [] (Model& m) { m.centre.rate = 0; } },
        { "\"centre\":{\"rate\":\"x2\"}", [] (Model&) {} },
        { "\"centre\":{\"rate\":8}", [] (Model&) {} },
        { "\"centre\":\"loud\"", [] (Model&) {} },
        // configuration and anchor
        { "\"config\":\"doubles\"", [] (Model& m) { std::strcpy (m.config, "doubles"); } },
        { "\"config\":\"allprime\"", [] (Model& m) { std::strcpy (m.config, "allprime"); } },
        { "\"config\":\"Prime\"", [] (Model&) {} },
        { "\"anchor\":-5", [] (Model& m) { m.anchor = -1; } },
        { "\"anchor\":3.4", [] (Model& m) { m.anchor = 3; } },
        { "\"anchor\":2.5", [] (Model& m) { m.anchor = 3; } },
        { "\"anchor\":1e999", [] (Model& m) { m.anchor = 3; } },
        // transport
        { "\"transport\":{\"bpm\":\"120\"}", [] (Model&) {} },
        { "\"transport\":{\"bpm\":300,\"swing\":0.9,\"padBaseNote\":120}", [] (Model& m) {
             m.bpm = 220;
             m.swing = 0.75;
             m.padBaseNote = 112;
         } },
        { "\"transport\":{\"bpm\":1e999,\"masterVol\":-1e999,\"padBaseNote\":-1e999}", [] (Model& m) {
             // 1e999 is too large for a double and acts as infinity: it is clamped to the end of
             // the range like other large numbers, not dropped as unusable.
             m.bpm = 220;
             m.masterVol = 0;
             m.padBaseNote = 0;
         } },
        { "\"transport\":{\"bpm\":97.25,\"swing\":0.4}", [] (Model& m) {
             // The tempo keeps its fraction, whereas the integer fields are rounded.
             m.bpm = 97.25;
             m.swing = 0.5;
         } },
        { "\"transport\":{\"ringPriority\":\"INNER\"}", [] (Model&) {} },
        { "\"transport\":{\"ringPriority\":\"inner\",\"accentOn\":false,\"monoRings\":1}", [] (Model& m) {
             // The base model has priority 0, so the change to 1 is visible. monoRings is given as
             // a number and stays as it was.
             m.ringPriority = 1;
             m.accentOn = false;
         } },
        { "\"transport\":[]", [] (Model&) {} },
        // pad state
        { "\"padState\":" + padStates (15, "{\"mute\":true}"), [] (Model&) {} },
        { "\"padState\":" + padStates (17, "{\"mute\":true}"), [] (Model&) {} },
        { "\"padState\":" + padStates (16, "{\"solo\":true}"), [] (Model& m) {
             // Solo is set on all 16 pads, while the mute of pad 3 stays because the elements do
             // not mention it.
             for (bool& solo : m.padSolo)
                 solo = true;
         } },
        { "\"padState\":[{},{},{},null,{},{},{},{},{},{},{},{},{},{},{},{\"mute\":true,\"solo\":0}]",
          [] (Model& m) { m.padMute[15] = true; } },
        { "\"padState\":[{},{},{},{\"mute\":false},{},{},{},{},{},{},{},{},{},{},{},{}]",
          [] (Model& m) { m.padMute[3] = false; } },
        // stutter: a present block starts from the defaults
        { "\"stutter\":{}", [] (Model& m) {
             // Even an empty block replaces the whole stutter state, including the latch, the rate
             // and the seed of the base model.
             m.stutter = {};
             m.stutterStart = stutter::Start::Eighth;
             m.stutterAuto = {};
             m.stutterLatch = false;
             m.stutterRate = 3;
         } },
        { "\"stutter\":7", [] (Model&) {} },
        { "\"stutter\":{\"latch\":true,\"rate\":5,\"gate\":0.5,\"pitch\":3,"
          "\"auto\":{\"every\":3,\"length\":1.5,\"chance\":150,\"on\":true,\"rate\":2.5}}",
          [] (Model& m) {
              // The latch, rate, gate and pitch in the text repeat the base values, so only the
              // auto part differs. An every of 3 lies between the choices 2 and 4 and is read as
              // 2; a length of 1.5 between 1 and 2 is read as 1; chance and rate are clamped to
              // 100 and 2.
              m.stutterAuto = { .on = true, .every = 2, .length = 1.0f, .rate = 2, .chance = 100, .seed = 0 };
          } },
        { "\"stutter\":{\"gate\":0,\"reverse\":true,\"start\":2.5,\"latch\":true,\"rate\":5,\"pitch\":30,"
          "\"auto\":{\"every\":4}}",
          [] (Model& m) {
              // A start of 2.5 rounds to 3, which is Bar. The boolean given for reverse is no
              // number and leaves the default.
              m.stutter.gate = 0.1f;
              m.stutter.pitch = 12.0f;
              m.stutterStart = stutter::Start::Bar;
              m.stutterAuto.seed = 0;
          } },
        { "\"stutter\":{\"gate\":-1e999,\"decay\":1e999,\"filter\":-2,\"mix\":0.25,\"ramp\":0.5,\"reverse\":2,"
          "\"rate\":-4,\"start\":99,\"auto\":{\"length\":1e999,\"every\":-1e999}}",
          [] (Model& m) {
              // The text has no pitch, so it is the default 0 and not the base model's 3; the
              // latch below falls back to false for the same reason.
              m.stutter = { .gate = 0.1f, .decay = 1.0f, .pitch = 0.0f, .ramp = 0.5f, .filter = -1.0f, .mix = 0.25f,
                            .reverse = 2 };
              m.stutterStart = stutter::Start::Bar;
              m.stutterAuto = { .every = 1, .length = 2.0f };
              m.stutterLatch = false;
              m.stutterRate = 0;
          } },
    };

    for (const auto& c : cases)
    {
        Model loaded = baseModel();
        const auto result = loadPresetText (loaded, document (c.members));
        Model expected = baseModel();
        c.expect (expected);
        EXPECT_TRUE (result.ok) << c.members;
        // The whole list is compared, so the many rows without a warning also state that clamped
        // and ignored values pass silently.
        EXPECT_EQ (result.warnings, c.warnings) << c.members;
        EXPECT_TRUE (sameModel (loaded, expected)) << c.members;
    }
}

TEST (PresetRead, StutterAbsentKeepsTheModelsStutter)
{
    Model target;
    target.stutter.gate = 0.5f;
    const std::string text = savePresetText (Model {});
    // Guards the premise: if the default text held a stutter block, the test would no longer
    // exercise a missing one.
    ASSERT_EQ (text.find ("\"stutter\""), std::string::npos);
    const auto result = loadPresetText (target, text);
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (target.stutter.gate, 0.5f);
}

// A whole saved model read over any earlier one gives the saved model: the
// keys a document leaves out (the default stutter, or anything a partial
// document omits) take the start model's values, not the earlier model's.
TEST (PresetRestore, WhatTheTextLeavesOutStartsFromTheNewInstance)
{
    // Differs from the defaults throughout the stutter state, so anything that survives the
    // restore is seen.
    Model stuttering = baseModel();
    stuttering.stutter = { .gate = 0.75f, .decay = 0.25f, .pitch = 2.0f, .ramp = 0.25f, .filter = 0.25f, .mix = 0.75f,
                           .reverse = 1 };
    stuttering.stutterAuto = { .on = true, .every = 1, .length = 1.0f, .rate = 0, .chance = 100, .seed = 9 };
    stuttering.stutterLatch = true;
    stuttering.heldRate = 4;

    struct Case
    {
        const char* what;
        std::string text;
        Model expected;
    };
    const Model fresh = newInstanceModel();
    Model plainNative = baseModel();
    // The seed has to go back to its default along with the rest: restoring does not bring back an
    // unsaved seed, and the comparison includes it.
    plainNative.stutter = {}; // the stutter at its defaults: the text has no "stutter" key
    plainNative.stutterStart = Model {}.stutterStart;
    plainNative.stutterAuto = {};
    plainNative.stutterLatch = false;
    plainNative.stutterRate = Model {}.stutterRate;
    // Takes only the rings from the native configuration. The name stays that of the fresh model,
    // because the text in this row has no config key.
    Model onlyRings = fresh;
    Model native;
    native.applyConfig (configNative());
    std::copy (std::begin (native.rings), std::end (native.rings), std::begin (onlyRings.rings));
    const std::vector<Case> cases {
        { "a plain saved model", savePresetText (plainNative), plainNative },
        { "a fresh instance's model", savePresetText (fresh), fresh },
        { "only rings", "{\"format\":\"zib-ring-instrument\",\"rings\":" + modelToJson (onlyRings).asObject().at ("rings").dump() + "}",
          onlyRings },
        { "only the format", "{\"format\":\"zib-ring-instrument\"}", fresh },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Model model = stuttering;
        const auto result = restorePresetText (model, c.text);
        ASSERT_TRUE (result.ok);
        EXPECT_TRUE (sameModel (model, c.expected));
        EXPECT_EQ (model.heldRate, 4) << "a held stutter pad is no part of a document";
        // The merging reader keeps the earlier stutter for the same text.
        Model merged = stuttering;
        ASSERT_TRUE (loadPresetText (merged, c.text).ok);
        EXPECT_TRUE (merged.stutterAuto.on);
    }
}

// Restoring replaces what the text omits with start values, so the text must be accepted before
// the model is touched. The three texts fail at different stages: parsing, not being an object,
// and a wrong format.
TEST (PresetRestore, ARefusedTextLeavesTheModelUntouched)
{
    const Model before = baseModel();
    for (const std::string text : { "{ not json", "[]", "{\"format\":\"other\"}" })
    {
        SCOPED_TRACE (text);
        Model model = before;
        EXPECT_FALSE (restorePresetText (model, text).ok);
        EXPECT_TRUE (sameModel (model, before));
    }
}

TEST (PresetRead, NonObjectsAndNaNFromBuiltValues)
{
    Model m = baseModel();
    EXPECT_FALSE (modelFromJson (m, JsonValue (3)).ok);
    EXPECT_FALSE (modelFromJson (m, JsonValue()).ok);

    // A value tree built in code can hold NaN, which no text can: it counts as absent.
    const double nan = std::nan ("");
    // The references below point into this tree, so the assignments change the document that is
    // read further down, not the model.
    JsonValue doc = modelToJson (m);
    auto& transport = doc.asObject()["transport"].asObject();
    // NaN compares false with both limits and so can slip through an ordinary clamp, and
    // converting it to an integer is undefined. It has to be caught before either step.
    transport["bpm"] = nan;
    transport["swing"] = nan;
    transport["padBaseNote"] = nan;
    auto& ring = doc.asObject()["rings"].asArray()[0].asObject();
    ring["n"] = nan;
    ring["k"] = nan;
    ring["mult"] = nan;
    ring["gain"] = nan;
    doc.asObject()["anchor"] = nan;

    // Copied before the read changes m; the remaining fields are expected to keep exactly these
    // values.
    Model expected = m;
    expected.rings[0].mult = 0; // an unusable multiplier means 1
    // The base stutter is not the default, so the document has a stutter block, and reading it
    // starts the seed afresh.
    expected.stutterAuto.seed = 0; // never stored
    const auto result = modelFromJson (m, doc);
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (sameModel (m, expected));
}
