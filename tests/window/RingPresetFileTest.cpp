// Ring presets: the start-up model's file, the clamps of a read file, what a
// preset leaves alone, the built-ins and the chooser's items and stepping.

#include "window/RingPresetFile.h"

#include "DocumentTestKit.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace rp = zib::velka::ring_presets;
namespace sf = zib::velka::saved_files;
using zib::velka::Model;

namespace
{
// The Doubles configuration is the common starting point for checking what a preset changes and
// what it leaves alone.
Model startUpModel()
{
    Model m;
    m.applyConfig (zib::velka::configDoubles());
    return m;
}

juce::var parse (const char* text) { return juce::JSON::parse (juce::String (text)); }
} // namespace

TEST (RingPresets, TheStartUpModelWritesOneLineExactly)
{
    velka::test::TemporaryHome home;
    const auto file = home.workspace().getChildFile ("start.zrings");
    ASSERT_TRUE (sf::writeText (file, sf::jsonLine (rp::buildState (startUpModel()))));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Key order, the space after each colon and comma, and the lack of a closing line end are all
    // part of the expected text. The ring values are those of the Doubles configuration.
    const std::string expected = "{\"config\": \"doubles\", \"anchor\": -1, \"rings\": ["
                                 "{\"n\": 4, \"k\": 1, \"rotate\": 0, \"mult\": 0}, "
                                 "{\"n\": 8, \"k\": 3, \"rotate\": 0, \"mult\": 0}, "
                                 "{\"n\": 16, \"k\": 4, \"rotate\": 0, \"mult\": 0}, "
                                 "{\"n\": 32, \"k\": 8, \"rotate\": 0, \"mult\": 0}]}";
    EXPECT_EQ (bytes.toString().toStdString(), expected);
}

TEST (RingPresets, ReadValuesAreLimitedToTheRingsRanges)
{
    // The ring text is the input; the four numbers are what the ring must hold afterwards.
    struct Case
    {
        const char* name;
        const char* ring;
        int n, k, rotate, mult;
    };
    // Each starts from a ring of 8 steps, 3 onsets, rotation 2, index 1.
    const Case cases[] = {
        { "too many steps and onsets", R"({"n": 40, "k": 50})", 32, 31, 2, 1 },
        { "one step", R"({"n": 1})", 2, 1, 1, 0 },
        { "mult beyond the choices", R"({"mult": 99})", 8, 3, 2, 6 },
        { "negative everything", R"({"n": -5, "k": -1, "rotate": -3, "mult": -2})", 2, 1, 0, 0 },
        { "zero onsets", R"({"k": 0})", 8, 1, 2, 1 },
        { "fractions truncated", R"({"n": 9.9, "k": 4.7, "rotate": 3.2})", 9, 4, 3, 1 },
        { "text numbers", R"({"n": "12 steps", "k": "5"})", 12, 5, 2, 1 },
        { "huge numbers", R"({"n": 1e300, "k": 1e300, "rotate": -1e300, "mult": 1e300})", 32, 31, 0, 30 },
        { "rotation past the new steps", R"({"n": 4, "rotate": 9})", 4, 3, 3, 1 },
        { "wrong types", R"({"n": [1], "k": {}, "rotate": true, "mult": null})", 8, 1, 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Model m;
        m.rings[0] = { .n = 8, .k = 3, .rotate = 2, .mult = 1 };
        // The case becomes the first and only ring of a document without a name or an anchor,
        // which applyState still accepts.
        const auto doc = parse ((std::string ("{\"rings\": [") + c.ring + "]}").c_str());
        ASSERT_TRUE (rp::applyState (m, doc));
        EXPECT_EQ (m.rings[0].n, c.n);
        EXPECT_EQ (m.rings[0].k, c.k);
        EXPECT_EQ (m.rings[0].rotate, c.rotate);
        EXPECT_EQ (m.rings[0].mult, c.mult);
    }
}

TEST (RingPresets, APresetChangesOnlyTheRingsItHoldsTheAnchorAndTheName)
{
    Model m = startUpModel();
    // Pads, mute and the centre rate are not part of a ring preset, so these three values have to
    // survive.
    m.rings[1].pads = 0x12;
    m.rings[1].mute = true;
    m.centre.rate = 9;
    const Model before = m;

    // Two rings for a model of four: the last two must keep their steps. The second also names no
    // rotation or multiplier.
    ASSERT_TRUE (rp::applyState (m, parse (R"({"config": "prime", "anchor": 2,
        "rings": [{"n": 7, "k": 3, "rotate": 1, "mult": 2}, {"n": 11, "k": 4}]})")));
    EXPECT_EQ (m.rings[0].n, 7);
    EXPECT_EQ (m.rings[0].mult, 2);
    EXPECT_EQ (m.rings[1].n, 11);
    EXPECT_EQ (m.rings[1].k, 4);
    EXPECT_EQ (m.rings[1].pads, 0x12u);
    EXPECT_TRUE (m.rings[1].mute);
    EXPECT_EQ (m.rings[2].n, before.rings[2].n);
    EXPECT_EQ (m.rings[3].n, before.rings[3].n);
    EXPECT_EQ (m.centre.rate, 9);
    EXPECT_EQ (m.anchor, 2);
    EXPECT_STREQ (m.config, "prime");
    EXPECT_EQ (rp::syncedId (m), 3) << "an unlisted name shows Doubles";

    // A long name is cut to 15 bytes on a character boundary; anchor huge is limited.
    ASSERT_TRUE (rp::applyState (m, parse (R"({"config": "abcdefghijklmn\u00e9xyz", "anchor": 1e300})")));
    // The 14 letters before the é take 14 bytes and the é takes two more in UTF-8. That makes 16,
    // one over the limit, so the whole character is dropped and not just its second byte.
    EXPECT_EQ (std::strlen (m.config), 14u);
    // 1e300 does not fit an int, so it has to be limited before it is converted.
    EXPECT_EQ (m.anchor, std::numeric_limits<int>::max());
}

TEST (RingPresets, FilesThatAreNoObjectChangeNothing)
{
    velka::test::TemporaryHome home;
    // Two of these are objects whose rings are unusable: a number in place of the list, and a list
    // with no ring objects in it.
    const char* bad[] = { "", "junk", "[1, 2]", "{\"rings\": 5}", "{\"rings\": [3, \"x\"]}", "\x01\x02\xff" };
    for (const auto* text : bad)
    {
        SCOPED_TRACE (text);
        const auto f = home.workspace().getChildFile ("bad.zrings");
        ASSERT_TRUE (f.replaceWithText (juce::String::fromUTF8 (text)));
        Model m = startUpModel();
        const Model before = m;
        rp::applyState (m, sf::parseSavedJson (f));
        // Comparing the raw bytes covers every field of the model, including those no check here
        // names.
        EXPECT_EQ (std::memcmp (&m, &before, sizeof (Model)), 0);
    }
}

TEST (RingPresets, BuiltInsApplyTheirConfigurations)
{
    // Built-ins are numbered from 0 and chooser ids from 1, so built-in i has id i + 1.
    const int expectedIds[] = { 1, 2, 3, 4, 5 };
    for (int i = 0; i < rp::kBuiltInCount; ++i)
    {
        Model m;
        ASSERT_TRUE (rp::applyBuiltIn (m, i));
        EXPECT_EQ (rp::syncedId (m), expectedIds[i]);
    }

    Model triple;
    // Index 3 is Triple. It has the same steps per ring as Doubles and differs in the centre rate,
    // so step counts alone cannot tell the two apart.
    rp::applyBuiltIn (triple, 3);
    const Model doubles = startUpModel();
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ (triple.rings[r].n, doubles.rings[r].n);
    EXPECT_EQ (triple.centre.rate, 5);

    Model untouched;
    // 5 is one past the last built-in and -1 one before the first; both are refused.
    EXPECT_FALSE (rp::applyBuiltIn (untouched, 5));
    EXPECT_FALSE (rp::applyBuiltIn (untouched, -1));
}

TEST (RingPresets, TheChooserListsBuiltInsThenFilesAndStepsAcrossThem)
{
    velka::test::TemporaryHome home;
    // Created out of order, so the sorting has to come from the listing. Two names differ only in
    // case, so the count of 8 below needs a file system that keeps them apart.
    for (auto name : { "b.zrings", "a.zrings", "B.zrings" })
        ASSERT_TRUE (home.workspace().getChildFile (name).replaceWithText ("{}"));

    juce::ComboBox chooser;
    int changes = 0;
    // Hooked up before filling, so a change reported while the list is built would be counted.
    chooser.onChange = [&] { ++changes; };
    Model m = startUpModel();
    rp::fillChooser (chooser, sf::listDocuments (home.workspace(), rp::kExtension), m);
    EXPECT_EQ (changes, 0);
    ASSERT_EQ (chooser.getNumItems(), 8);
    // The files follow the built-ins with capitals first, so B comes before a.
    const char* texts[] = { "All 8", "All 16", "Doubles", "Triple", "All Primes", "B", "a", "b" };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (chooser.getItemText (i), texts[i]);
        EXPECT_EQ (chooser.getItemId (i), i + 1);
    }
    EXPECT_EQ (chooser.getSelectedId(), 3);

    // Next from "All Primes" is the first file; next from the last file is "All 8".
    EXPECT_EQ (sf::stepIndex (8, 4, +1), 5);
    // These are positions from 0, not ids: 7 + 1 would be 8, past the end, and wraps to 0.
    EXPECT_EQ (sf::stepIndex (8, 7, +1), 0);
}
