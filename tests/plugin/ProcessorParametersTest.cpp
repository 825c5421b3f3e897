// The 41 host parameters as a VST3 host sees them, and how automation and a
// restored state move the model and the parameters together.

#include "plugin/ProcessorTestKit.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{
using namespace zib::test;
using zib::velka::Model;

// Reads the model back out of the state the plug-in would save, so a test sees what the plug-in
// holds and not what the parameters show. A failed load is only an EXPECT, since gtest's ASSERT
// macros cannot be used in a function that returns a value; the test then goes on with whatever m
// contains.
Model modelOfState (Vst3TestHost& host)
{
    Model m;
    const auto result = zib::velka::loadPresetText (m, presetTextOf (textOf (host.getPluginState())));
    EXPECT_TRUE (result.ok);
    return m;
}

// Adds nothing to PluginFixture but the suite's name. gtest builds a new fixture object for each
// test.
class Parameters : public PluginFixture
{
};

// Builds the expected table first, four global rows, then eight per ring, then five for the
// centre, and compares it with the host's list by position. A parameter that is inserted or moved
// therefore fails from its index onwards.
TEST_F (Parameters, FortyOneInOrderWithNamesRangesAndDefaults)
{
    struct Row
    {
        // Null for the ring rows, whose names are put together at run time and kept in `names`.
        const char* name;
        const char* minText;
        const char* maxText;
        const char* defaultText;
    };
    // Ring r's eight rows follow one pattern; its defaults come from "doubles".
    std::vector<Row> rows = { { "Swing", "0", "100", "0" },
                              { "Velocity Enabled", "Off", "On", "On" },
                              { "Mono rings", "Off", "On", "Off" },
                              { "Ring priority (outer)", "Off", "On", "Off" } };
    // These four tables are indexed by ring: ring 0 is "Ring 8" with 4 steps, 1 onset and note 39.
    // The number in a ring's name is not its step count.
    const char* sizes[] = { "8", "12", "16", "24" };
    const char* steps[] = { "4", "8", "16", "32" };
    const char* onsets[] = { "1", "3", "4", "8" };
    const char* notes[] = { "39", "46", "38", "42" };
    std::vector<std::string> names;
    for (int r = 0; r < 4; ++r)
    {
        const std::string ring = std::string ("Ring ") + sizes[r];
        const std::pair<const char*, Row> ringRows[] = {
            { " steps", { nullptr, "2", "32", steps[r] } },      { " onsets", { nullptr, "1", "31", onsets[r] } },
            { " rotate", { nullptr, "0", "31", "0" } },          { " multiply", { nullptr, "0", "1", "0" } },
            { " note", { nullptr, "0", "127", notes[r] } },      { " channel", { nullptr, "1", "16", "10" } },
            { " velocity", { nullptr, "1", "127", "127" } },     { " gate %", { nullptr, "1", "100", "60" } },
        };
        for (const auto& [suffix, row] : ringRows)
        {
            // Both vectors must grow together: `names` has no entries for the four global rows, so
            // the name of row i is names[i - 4].
            names.push_back (ring + suffix);
            rows.push_back (row);
        }
    }
    for (const Row& r : std::initializer_list<Row> { { "Centre rate", "÷16", "×4", "÷4" },
                                                     { "Centre note", "0", "127", "36" },
                                                     { "Centre channel", "1", "16", "10" },
                                                     { "Centre velocity", "1", "127", "127" },
                                                     { "Centre gate %", "1", "100", "80" } })
        rows.push_back (r);

    const auto listed = host.parameters();
    // 4 + 4 × 8 + 5 = 41 rows, with the wrapper's own parameter behind them.
    ASSERT_EQ (listed.size(), 42u); // and the wrapper's Bypass
    EXPECT_EQ (listed.back().name, "Bypass");
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& p = listed[i];
        // The subtraction is evaluated only for rows without a name. These start at i = 4, so it
        // cannot wrap below zero; i = 4 gives "Ring 8 steps".
        const juce::String name = rows[i].name != nullptr ? juce::String (rows[i].name) : juce::String (names[i - 4]);
        SCOPED_TRACE (name);
        EXPECT_EQ (p.index, static_cast<int> (i));
        EXPECT_EQ (p.name, name);
        EXPECT_TRUE (p.automatable);
        EXPECT_EQ (p.value, p.defaultValue) << "a fresh instance sits on its defaults";
        // The first character of the minimum decides how a row is compared: "Off" and "÷16" go by
        // text, "0" or "2" by number. The signs ÷ and × are not ASCII, hence fromUTF8 before the
        // character is looked at.
        if (! juce::CharacterFunctions::isDigit (juce::String::fromUTF8 (rows[i].minText)[0]))
        {
            // Switches and the centre rate show names, not numbers.
            EXPECT_EQ (p.minText.toLowerCase(), juce::String::fromUTF8 (rows[i].minText).toLowerCase());
            EXPECT_EQ (p.maxText.toLowerCase(), juce::String::fromUTF8 (rows[i].maxText).toLowerCase());
            EXPECT_EQ (p.defaultText.toLowerCase(), juce::String::fromUTF8 (rows[i].defaultText).toLowerCase());
            continue;
        }
        // Compared as numbers, so that a different count of decimals in the display does not
        // matter.
        EXPECT_EQ (p.minText.getDoubleValue(), juce::String (rows[i].minText).getDoubleValue()) << p.minText;
        EXPECT_EQ (p.maxText.getDoubleValue(), juce::String (rows[i].maxText).getDoubleValue()) << p.maxText;
        EXPECT_EQ (p.defaultText.getDoubleValue(), juce::String (rows[i].defaultText).getDoubleValue()) << p.defaultText;
    }
    // Two positions worked out by hand, independent of the loops above: 4 + 8 + 2 = 14 is the
    // second ring's third row, 4 + 3 × 8 + 7 = 35 the last ring's eighth.
    EXPECT_EQ (listed[14].name, "Ring 12 rotate");
    EXPECT_EQ (listed[35].name, "Ring 24 gate %");

    // The plug-in's own ids carry the identifiers of the layout.
    const char* ids[] = { "swing", "accent", "monoRings", "priority", "n0", "k0", "rot0", "mult0", "note0",
                          "chan0", "level0", "gate0", "n1", "k1", "rot1" };
    // Compares pointers: each id must lead to the very parameter object at that index, not just to
    // one with equal values.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (host.findParameter (ids[i]), host.instance().getParameters()[i]) << ids[i];
    EXPECT_EQ (host.findParameter ("cGate"), host.instance().getParameters()[40]);
}

TEST_F (Parameters, WholeNumbersAreSteppedAndSwitchesAreToggles)
{
    // The step counts the host reads from the VST3 parameter info: one per
    // whole number of the range, two for a switch; only the multipliers are
    // continuous.
    struct Case
    {
        const char* id;
        int steps; // 0: continuous
    };
    // A range counts both its ends: steps run from 2 to 32, which makes 31, rotation from 0 to 31,
    // which makes 32.
    const Case cases[] {
        { "swing", 101 }, { "accent", 2 }, { "monoRings", 2 }, { "priority", 2 },
        { "n0", 31 },     { "k1", 31 },    { "rot2", 32 },     { "mult3", 0 },
        { "note0", 128 }, { "chan1", 16 }, { "level2", 127 },  { "gate3", 100 },
        { "cRate", 11 },  { "cNote", 128 }, { "cChan", 16 },   { "cLevel", 127 }, { "cGate", 100 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = host.findParameter (c.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->isDiscrete(), c.steps > 0);
        if (c.steps > 0)
        {
            EXPECT_EQ (p->getNumSteps(), c.steps);
        }
    }
    // JUCE's default step count marks a parameter as continuous, so counting the others gives 41 -
    // 4 = 37.
    int stepped = 0;
    for (const auto& p : host.parameters())
        if (p.name != "Bypass" && p.numSteps != juce::AudioProcessor::getDefaultNumParameterSteps())
            ++stepped;
    EXPECT_EQ (stepped, 37) << "all but the four multipliers";

    // A stored step comes back exactly, and the centre rate speaks its names.
    auto* onsets = host.findParameter ("k0");
    // Half of the range 1 to 31 is 1 + 0.5 × 30 = 16.
    onsets->setValueNotifyingHost (0.5f);
    EXPECT_EQ (onsets->getText (onsets->getValue(), 64), "16");
    auto* rate = host.findParameter ("cRate");
    // Eleven rates lie at tenths of the range: 0.9 is index 9, "×3", and "÷8" is index 2, so 0.2.
    EXPECT_EQ (rate->getText (0.9f, 64), juce::String::fromUTF8 ("×3"));
    EXPECT_NEAR (rate->getValueForText (juce::String::fromUTF8 ("÷8")), 0.2f, 1e-6f);
    host.setParameterPlain ("cRate", 9.0);
    host.process (kTestBlock);
    EXPECT_EQ (modelOfState (host).centre.rate, 9);
}

TEST_F (Parameters, OnsetsHeldBackByFewerStepsComeBackWithTheSteps)
{
    // Hosts keep each parameter's value as they set it: a value another
    // parameter holds back (onsets, rotation and multiplier beyond the steps)
    // plays clamped while it must, and as the host shows it again as soon as
    // the steps allow it, also after the session is reopened.
    const auto shown = [this] (const char* id) { return host.findParameter (id)->getText (host.parameterValue (id), 16); };
    // Processes a block after every change, so the values arrive one at a time and in the order of
    // the calls.
    const auto set = [this] (const char* id, double value) {
        host.setParameterPlain (id, value);
        host.process (kTestBlock);
    };
    set ("n0", 16.0);
    set ("k0", 12.0);
    set ("rot0", 10.0);
    set ("mult0", 0.8); // the nearest of the multiplier choices: 0.8 × (steps - 2)
    ASSERT_EQ (modelOfState (host).rings[0].k, 12);

    struct Step
    {
        double steps;
        int onsets, rotate, mult; // what plays
    };
    // Onsets and rotation are limited to steps - 1, while the multiplier scales with the steps.
    // With 8 steps, 12 and 10 both become 7 and 0.8 × 6 = 4.8 rounds to 5; with 5 steps they
    // become 4 and 0.8 × 3 = 2.4 rounds to 2. Going up again after each low count shows that the
    // limit did not overwrite the stored values.
    const Step round[] { { 8.0, 7, 7, 5 }, { 16.0, 12, 10, 11 }, { 5.0, 4, 4, 2 }, { 32.0, 12, 10, 24 } };
    for (const auto& r : round)
    {
        SCOPED_TRACE (r.steps);
        set ("n0", r.steps);
        const auto m = modelOfState (host);
        EXPECT_EQ (m.rings[0].k, r.onsets);
        EXPECT_EQ (m.rings[0].rotate, r.rotate);
        EXPECT_EQ (m.rings[0].mult, r.mult);
        EXPECT_EQ (shown ("k0"), "12") << "the host keeps its value";
        EXPECT_EQ (shown ("rot0"), "10");
    }

    // Saved while 8 steps hold the onsets back, reopened in a new instance.
    set ("n0", 8.0);
    // The model plays 7 onsets at this point, so the saved state has to carry the host's 12 as
    // well; from the model alone the parameter would come back as 7.
    const auto saved = host.getState();
    host.release();
    load();
    host.setState (saved);
    EXPECT_EQ (shown ("k0"), "12");
    EXPECT_EQ (shown ("rot0"), "10");
    EXPECT_NEAR (host.parameterValue ("mult0"), 0.8f, 1e-6f);
    EXPECT_EQ (modelOfState (host).rings[0].k, 7);
    set ("n0", 16.0);
    EXPECT_EQ (modelOfState (host).rings[0].k, 12);
    EXPECT_EQ (modelOfState (host).rings[0].rotate, 10);
}

TEST_F (Parameters, AutomationWritesTheModelTheStateCarries)
{
    struct Case
    {
        const char* id;
        double plain;
        // Lambdas without captures convert to this plain function pointer. Every field is read as
        // an int, so swing is scaled by 1000 to keep its fraction: 50 % is 0.625 and reads 625.
        int (*read) (const Model&);
        int expected;
    };
    // Some expected values differ from the plain ones. Multiplier 1.0 on 8 steps is choice 1.0 ×
    // (8 - 2) = 6, and "priority" runs against its field: switched on, for the outer ring, it
    // stores ringPriority 0.
    const Case cases[] = {
        { "n2", 8, [] (const Model& m) { return m.rings[2].n; }, 8 },
        { "k2", 12, [] (const Model& m) { return m.rings[2].k; }, 7 }, // limited to n - 1 of the new size
        { "rot1", 5, [] (const Model& m) { return m.rings[1].rotate; }, 5 },
        { "mult1", 1.0, [] (const Model& m) { return m.rings[1].mult; }, 6 }, // 8 steps: multiplier 7
        { "note3", 60, [] (const Model& m) { return m.rings[3].note; }, 60 },
        { "chan0", 3, [] (const Model& m) { return m.rings[0].channel; }, 3 },
        { "level0", 64, [] (const Model& m) { return m.rings[0].gain; }, 64 },
        { "gate3", 25, [] (const Model& m) { return m.rings[3].gate; }, 25 },
        { "swing", 50, [] (const Model& m) { return int (std::lround (m.swing * 1000)); }, 625 },
        { "accent", 0, [] (const Model& m) { return int (m.accentOn); }, 0 },
        { "monoRings", 1, [] (const Model& m) { return int (m.monoRings); }, 1 },
        { "priority", 1, [] (const Model& m) { return int (m.ringPriority); }, 0 },
        { "cRate", 9, [] (const Model& m) { return m.centre.rate; }, 9 },
        { "cChan", 7, [] (const Model& m) { return m.centre.channel; }, 7 },
        { "cGate", 40, [] (const Model& m) { return m.centre.gate; }, 40 },
    };
    // All changes go in before a single block, so "n2" and "k2" arrive together and the 12 onsets
    // must be limited by the new 8 steps, not by the 16 the ring had.
    for (const auto& c : cases)
        host.setParameterPlain (c.id, c.plain);
    host.process (kTestBlock); // the host delivers automation with a block

    const Model m = modelOfState (host);
    for (const auto& c : cases)
        EXPECT_EQ (c.read (m), c.expected) << c.id;
    // Untouched fields keep "doubles".
    EXPECT_EQ (m.rings[0].n, 4);
    EXPECT_EQ (m.rings[3].n, 32);
    EXPECT_EQ (m.rings[1].n, 8);
}

// The opposite direction to automation: the model is changed first, and the parameters have to
// follow it.
TEST_F (Parameters, ARestoredStateSetsEveryParameterFromTheModel)
{
    Model m = doublesModel();
    m.swing = 0.6;
    m.accentOn = false;
    m.ringPriority = 0;
    m.rings[1].n = 12;
    m.rings[1].k = 5;
    m.rings[1].rotate = 3;
    m.rings[1].mult = 5;
    m.rings[3].gate = 33;
    m.centre.rate = 9;
    restore (m);

    struct Case
    {
        const char* id;
        const char* text;
    };
    // The texts follow from the model values: swing 0.6 is 40 % of the way from 0.5 to 0.75, and
    // choice 5 on 12 steps is 5 / (12 - 2) = 0.5. "n0" was not changed and shows the 4 of
    // "doubles".
    const Case cases[] = { { "swing", "40" }, { "n1", "12" },     { "k1", "5" },     { "rot1", "3" },
                           { "mult1", "0.5" }, { "gate3", "33" }, { "cRate", "×3" }, { "n0", "4" } };
    for (const auto& c : cases)
    {
        auto* p = host.findParameter (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        const auto shown = p->getText (p->getValue(), 32);
        // "×3" does not start with a number, so the rate is compared as text.
        if (std::string_view (c.id) == "cRate")
            EXPECT_EQ (shown, juce::String::fromUTF8 (c.text));
        else
            EXPECT_DOUBLE_EQ (shown.getDoubleValue(), juce::String (c.text).getDoubleValue()) << c.id;
    }
    EXPECT_LT (host.parameterValue ("accent"), 0.5f);
    EXPECT_GT (host.parameterValue ("priority"), 0.5f);

    // Mirroring the parameters back changed nothing in the model.
    const Model back = modelOfState (host);
    // The multiplier parameter only has a meaning together with the step count: 0.5 gives choice 5
    // on the restored 12 steps but 3 on the former 8. This fails if the parameter is applied
    // against the old size.
    EXPECT_EQ (back.rings[1].mult, 5);
    EXPECT_EQ (back.rings[1].rotate, 3);
    EXPECT_DOUBLE_EQ (back.swing, 0.6);
    EXPECT_EQ (back.ringPriority, 0);
}
} // namespace
