/*
 * Drives the process-wide theme registry through whole themes, palettes and single token
 * assignments, and checks the colours that tokens resolve to. The fixture puts a plain theme in
 * place before a test body runs, so without assignments of its own a test sees the default
 * colours. Listeners registered through the fixture are remembered and removed afterwards, because
 * the registry outlives the test. Later tests compare the ring and cell colour helpers with the
 * tokens behind them, and count allocations and locks during lookups. The start-up test stays
 * outside the fixture, whose set-up would already replace the initial theme.
 */
#include "ui/theme/ThemeRegistry.h"

#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zib::ui;

namespace
{
// Alpha is included, so the text is eight upper-case digits in ARGB order, such as "8C0B0B0F".
// Comparing text makes a failure print readable colours.
std::string hex (juce::Colour c) { return c.toDisplayString (true).toStdString(); }

// The answer for unknown ids. It differs from the transparent black "00000000" that a slot outside
// the palette gives.
const juce::Colour kOpaqueBlack { 0xff000000 };

// Leaves the assignments empty, so tokens fall back to their defaults. The id lets a test tell one
// plain theme from another.
ThemeDefinition plainTheme (std::string id = "plain")
{
    ThemeDefinition definition;
    definition.id = std::move (id);
    definition.name = "Plain";
    definition.palette = defaultThemePalette();
    return definition;
}

// The registry is process-wide: each test starts from a known theme and
// removes the listeners it added.
class ThemeRegistryTest : public ::testing::Test
{
protected:
    // Replacing the whole definition also drops assignments and warnings from an earlier test. The
    // warnings test below compares the complete list and relies on that.
    void SetUp() override { registry.setTheme (plainTheme()); }

    // Test callbacks capture locals of the test body by reference. Left registered, they would run
    // on dead variables at the next theme change. Some ids here were already removed by the test
    // itself, so removing an id twice must be harmless.
    void TearDown() override
    {
        for (const int id : listenerIds)
            registry.removeListener (id);
    }

    // Tests register through this method and not directly on the registry, so that TearDown knows
    // the id. It may also be called from inside a running callback.
    int listen (std::function<void()> fn)
    {
        const int id = registry.addListener (std::move (fn));
        listenerIds.push_back (id);
        return id;
    }

    ThemeRegistry& registry = ThemeRegistry::instance();
    std::vector<int> listenerIds;
};
} // namespace

// Only meaningful in a process where nothing has set a theme yet; ctest runs
// every test in its own process.
TEST (ThemeRegistryStart, HoldsTheDefaultDefinitionBeforeAnyTheme)
{
    auto& registry = ThemeRegistry::instance();
    // The expectations below hold only for an untouched registry, so another id means skipping,
    // not failing.
    if (registry.theme().id != "default")
        GTEST_SKIP() << "another test in this process set a theme";

    EXPECT_EQ (registry.theme().name, "Default");
    EXPECT_TRUE (registry.theme().description.empty());
    EXPECT_TRUE (registry.theme().assignments.empty());
    EXPECT_TRUE (registry.theme().warnings.empty());
    EXPECT_EQ (hex (registry.resolve ("surface.window")), "FF14141C");
    EXPECT_EQ (hex (registry.resolve ("shadow")), "8C0B0B0F"); // alpha 140 of 255

    // Listener ids start at 1 and are never reused.
    const int first = registry.addListener ([] {});
    // Removed before the second listener is added: if freed ids were handed out again, the second
    // id would be 1 as well.
    registry.removeListener (first);
    const int second = registry.addListener ([] {});
    registry.removeListener (second);
    EXPECT_EQ (first, 1);
    EXPECT_EQ (second, 2);
}

TEST_F (ThemeRegistryTest, UnknownIdsResolveToOpaqueBlack)
{
    // Ids are case-sensitive. The list also has an empty id and "series.8", one past the last
    // series token.
    for (std::string_view id : { "nope", "Surface.Window", "SERIES.0", "", "series.8" })
    {
        EXPECT_EQ (registry.resolve (id), kOpaqueBlack) << "'" << id << "'";
        EXPECT_EQ (resolveToken (registry.theme(), id), kOpaqueBlack) << "'" << id << "'";
    }
}

TEST_F (ThemeRegistryTest, ThemePaletteAloneDoesNotRecolourDefaultTokens)
{
    // This definition has no assignments, only a changed palette. Its tokens therefore take both
    // the assignment and the colour from the defaults, and none of them turns into 123456.
    auto definition = plainTheme ("odd");
    for (auto& slot : definition.palette)
        slot = { "Same", juce::Colour (0xff123456), juce::Colour (0xff123456), juce::Colour (0xff123456) };
    registry.setTheme (definition);

    EXPECT_EQ (hex (registry.resolve ("surface.window")), "FF14141C");
    EXPECT_EQ (hex (registry.resolve ("accent.major")), "FFE0A830");
    EXPECT_EQ (hex (registry.resolve ("series.3")), "FF7C4DFF");
}

TEST_F (ThemeRegistryTest, ThemeAssignmentsDecideUnlessTheirSlotIsNegative)
{
    auto definition = plainTheme();
    // Only the light shade of slot 9 changes, so "playhead" gives ABCDEF only if both slot and
    // variant are honoured.
    definition.palette[9].light = juce::Colour (0xffabcdef);
    definition.assignments["playhead"] = { 9, PaletteVariant::light, 1.0f };
    // With a negative slot the variant and alpha are ignored too: the result below is the opaque
    // base shade, not a dark one at alpha 0.1.
    definition.assignments["series.0"] = { -1, PaletteVariant::dark, 0.1f };
    definition.assignments["series.1"] = { 16, PaletteVariant::base, 1.0f };
    // Uses the same shade as "playhead" at alpha 0. The result is expected as 00000000 and not
    // 00ABCDEF, so the colour channels are cleared as well.
    definition.assignments["series.2"] = { 9, PaletteVariant::light, 0.0f };
    registry.setTheme (definition);

    EXPECT_EQ (hex (registry.resolve ("playhead")), "FFABCDEF");
    EXPECT_TRUE (registry.hasCustomAssignment ("playhead"));

    // Slot -1 falls back to the default assignment.
    EXPECT_EQ (hex (registry.resolve ("series.0")), "FFE0A830");
    EXPECT_EQ (registry.assignmentFor ("series.0"), defaultAssignment ("series.0"));
    EXPECT_FALSE (registry.hasCustomAssignment ("series.0"));

    // A slot outside the palette is kept but resolves to transparent black,
    // and so does any fully transparent result.
    EXPECT_EQ (registry.assignmentFor ("series.1").slot, 16);
    EXPECT_EQ (hex (registry.resolve ("series.1")), "00000000");
    EXPECT_EQ (hex (registry.resolve ("series.2")), "00000000");
}

// An assignment is custom when it has a usable slot and differs from the default in slot, variant
// or alpha. Merely being stored in the theme is not enough.
TEST_F (ThemeRegistryTest, CustomAssignmentMeansDifferentFromTheDefault)
{
    const auto base = defaultAssignment ("knob.arc"); // {6, base, 1}
    struct Case
    {
        const char* what;
        TokenAssignment assignment;
        bool custom;
    };
    const Case cases[] {
        { "the default's own values", base, false },
        { "another alpha", { base.slot, base.variant, 0.999f }, true },
        { "another variant", { base.slot, PaletteVariant::dark, base.alpha }, true },
        { "another slot", { 7, base.variant, base.alpha }, true },
        { "no slot", { -1, PaletteVariant::light, 0.5f }, false },
    };
    for (const auto& c : cases)
    {
        registry.setAssignment ("knob.arc", c.assignment);
        EXPECT_EQ (registry.hasCustomAssignment ("knob.arc"), c.custom) << c.what;
        // The value is stored exactly as given, even when it equals the default or has slot -1.
        // Only the custom check interprets it.
        EXPECT_EQ (registry.theme().assignments.at ("knob.arc"), c.assignment) << c.what;
    }
    // Clearing erases the entry, which is more than storing the default's values would do; lookups
    // then return the default again.
    registry.clearAssignment ("knob.arc");
    EXPECT_EQ (registry.theme().assignments.count ("knob.arc"), 0u);
    EXPECT_EQ (registry.assignmentFor ("knob.arc"), base);
}

TEST_F (ThemeRegistryTest, UnknownTokenAssignmentOnlyWarns)
{
    int calls = 0;
    listen ([&] { ++calls; });
    const auto before = registry.resolve ("accent.major");

    // The capital M makes this an unknown id. The second, identical call shows that warnings are
    // appended once per call and not merged.
    registry.setAssignment ("accent.Major", { 12, PaletteVariant::base, 1.0f });
    registry.setAssignment ("accent.Major", { 12, PaletteVariant::base, 1.0f });

    EXPECT_EQ (calls, 0);
    EXPECT_EQ (registry.resolve ("accent.major"), before);
    EXPECT_EQ (registry.theme().assignments.count ("accent.Major"), 0u);
    EXPECT_EQ (registry.theme().warnings,
               (std::vector<std::string> { "setAssignment: unknown token 'accent.Major' ignored",
                                           "setAssignment: unknown token 'accent.Major' ignored" }));
}

TEST_F (ThemeRegistryTest, EveryChangeRecolorsAndNotifiesOnce)
{
    int calls = 0;
    listen ([&] { ++calls; });

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::string_view token;
        const char* colour;
    };
    // Only the base of slot 6 changes. Slot 12, which "meter" uses in the other theme, keeps its
    // colour when this palette is set.
    auto recoloured = defaultThemePalette();
    recoloured[6].base = juce::Colour (0xff00ff00);
    auto other = plainTheme ("other");
    other.assignments["meter"] = { 12, PaletteVariant::base, 1.0f };

    // The order of the cases matters, since they build on one another. "playhead" is first tied to
    // slot 6 of the theme, still E0A830; the new palette then turns it to 00FF00; clearing the
    // assignment returns it to the default palette and E0A830, although the theme's slot 6 stays
    // green. Clearing an absent id and a bare rebuild change no colour but still notify.
    const Case cases[] {
        { "setTheme", [&] { registry.setTheme (other); }, "meter", "FFE04038" },
        { "setAssignment", [&] { registry.setAssignment ("playhead", { 6, PaletteVariant::base, 1.0f }); }, "playhead", "FFE0A830" },
        { "setPalette", [&] { registry.setPalette (recoloured); }, "playhead", "FF00FF00" },
        { "clearAssignment", [&] { registry.clearAssignment ("playhead"); }, "playhead", "FFE0A830" },
        { "clearAssignment of an absent id", [&] { registry.clearAssignment ("not.there"); }, "meter", "FFE04038" },
        { "rebuild", [&] { registry.rebuild(); }, "meter", "FFE04038" },
    };
    for (const auto& c : cases)
    {
        // Reset for each case, so the check below counts one change alone and would catch a double
        // notification.
        calls = 0;
        c.change();
        EXPECT_EQ (calls, 1) << c.what;
        EXPECT_EQ (hex (registry.resolve (c.token)), c.colour) << c.what;
    }
}

TEST_F (ThemeRegistryTest, ThemeAndPaletteReferToTheLiveCopy)
{
    // Both references are taken before the changes and read after them, so the registry must
    // update its definition in place. Code that wants a snapshot has to copy.
    const auto& theme = registry.theme();
    const auto& palette = registry.palette();
    auto recoloured = defaultThemePalette();
    recoloured[3].name = "Renamed";
    registry.setPalette (recoloured);
    EXPECT_EQ (palette[3].name, "Renamed");
    EXPECT_EQ (theme.palette[3].name, "Renamed");
    registry.setTheme (plainTheme ("later"));
    EXPECT_EQ (theme.id, "later");
}

TEST_F (ThemeRegistryTest, ListenersMayChangeTheListWhileBeingNotified)
{
    std::vector<std::string> calls;
    // Filled in only after the first listener is registered; the capture by reference lets the
    // callback see the final id.
    int third = 0;
    int added = 0;
    listen ([&] {
        calls.push_back ("first");
        registry.removeListener (third);
        // Ids start at 1, so 0 means nothing was added yet. Without this test the second round
        // would register one more listener.
        if (added == 0)
            added = listen ([&] { calls.push_back ("added"); });
    });
    listen ([&] { calls.push_back ("second"); });
    third = listen ([&] { calls.push_back ("third"); });

    registry.notifyListeners();
    // The third listener was removed during the round and is not called, and the one added during
    // the round waits for the next.
    EXPECT_EQ (calls, (std::vector<std::string> { "first", "second" }));

    calls.clear();
    registry.notifyListeners();
    EXPECT_EQ (calls, (std::vector<std::string> { "first", "second", "added" }));
}

TEST_F (ThemeRegistryTest, ListenerMayRemoveItselfAndEmptyFunctionsAreSkipped)
{
    int calls = 0;
    int self = 0;
    self = listen ([&] {
        ++calls;
        // Runs while this very callback is executing, so the registry must keep the function alive
        // until it returns. The second notification then no longer reaches it.
        registry.removeListener (self);
    });
    // Calling an empty std::function throws, so notification has to skip it. It still uses up an
    // id, hence the gap of two below.
    listen (nullptr);
    const int next = listen ([] {});

    registry.notifyListeners();
    registry.notifyListeners();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (next, self + 2);
}

TEST_F (ThemeRegistryTest, RingColoursFollowTheSeriesTokens)
{
    using namespace zib::velka;
    struct Case
    {
        int ring;
        std::string_view token;
    };
    // Ring numbers are clamped to 0 to 4: -2 gives "series.0" and 7 gives "series.4". The
    // triggered colour is the same for all rings.
    for (const auto& c : { Case { -2, "series.0" }, Case { 0, "series.0" }, Case { 1, "series.1" }, Case { 2, "series.2" },
                           Case { 3, "series.3" }, Case { 4, "series.4" }, Case { 7, "series.4" } })
    {
        EXPECT_EQ (ringAccent (c.ring), registry.resolve (c.token)) << c.ring;
        EXPECT_EQ (cellBeat (c.ring), registry.resolve (c.token)) << c.ring;
        EXPECT_EQ (cellTriggered (c.ring), registry.resolve ("cell.active")) << c.ring;
    }
    EXPECT_EQ (playhead(), registry.resolve ("playhead"));
}

TEST_F (ThemeRegistryTest, EmptyCellsBlendTowardsALightWindowOnly)
{
    struct Case
    {
        juce::uint32 window;
        bool light;
    };
    // Brightness 132/255 = 0.518 is still dark, 133/255 = 0.522 is light.
    for (const auto& c : { Case { 0xff840000, false }, Case { 0xff858585, true }, Case { 0xff14141c, false }, Case { 0xfff0f0f0, true } })
    {
        auto definition = plainTheme();
        definition.palette[0].base = juce::Colour (c.window);
        // Without this assignment the window token would resolve over the default palette and the
        // colour under test would be ignored.
        definition.assignments["surface.window"] = { 0, PaletteVariant::base, 1.0f };
        registry.setTheme (definition);

        const auto ring = zib::velka::ringAccent (2);
        const auto empty = zib::velka::cellEmpty (2);
        if (c.light)
        {
            // Over a light window an empty cell lies halfway between the ring colour and the
            // window colour.
            EXPECT_EQ (hex (empty), hex (ring.interpolatedWith (juce::Colour (c.window), 0.5f))) << hex (juce::Colour (c.window));
        }
        else
        {
            // 30 % of the ring's alpha, channels kept.
            EXPECT_EQ (hex (empty.withAlpha (1.0f)), hex (ring)) << hex (juce::Colour (c.window));
            // Alpha is a whole number from 0 to 255. For an opaque ring 0.3 * 255 is 76.5, so the
            // tolerance accepts both 76 and 77.
            EXPECT_NEAR (empty.getAlpha(), 0.3 * ring.getAlpha(), 0.5) << hex (juce::Colour (c.window));
        }
    }
}

TEST_F (ThemeRegistryTest, LookupsByNameDoNotAllocate)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    // Long ids too: a std::string built from them would not fit the small buffer.
    const std::string_view ids[] { "surface.window", "textEditor.backgroundActive", "fretboard.scaleDotRoot",
                                   "no.such.token.with.a.long.name", "series.4" };
    // Set before the counted scope begins, as changing the theme may allocate; only lookups have
    // to be free of it.
    registry.setAssignment ("textEditor.backgroundActive", { 7, PaletteVariant::light, 0.5f });
    for (const auto id : ids)
        (void) registry.resolve (id); // first use builds the lookup tables

    // Collects the results so that the lookups have a visible use; the final check reads it.
    juce::uint32 sink = 0;
    zib::test::RealtimeScope scope;
    for (const auto id : ids)
    {
        sink ^= registry.resolve (id).getARGB();
        sink ^= static_cast<juce::uint32> (registry.assignmentFor (id).slot);
        sink ^= registry.hasCustomAssignment (id) ? 1u : 0u;
        sink ^= ThemeRegistry::isKnownToken (id) ? 2u : 0u;
    }
    for (int ring = 0; ring < 5; ++ring)
        sink ^= zib::velka::ringAccent (ring).getARGB() ^ zib::velka::cellEmpty (ring).getARGB();
    sink ^= zib::velka::playhead().getARGB();
    EXPECT_EQ (scope.counts().allocations, 0u);
    EXPECT_EQ (scope.counts().locks, 0u);
    EXPECT_NE (sink, 0u);
}
