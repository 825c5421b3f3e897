// The host parameters as plain data: identifiers, the mapping of values into
// the model and back, and the queue for values set off the message thread.

#include "core/Model.h"
#include "core/ParameterMirror.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace zib::velka
{
namespace
{
Model doubles()
{
    Model m;
    m.applyConfig (configDoubles());
    return m;
}

int ringParam (int ring, int param) { return kFirstRingParam + ring * kParamsPerRing + param; }

TEST (ParameterMirror, IdentifiersResolveByPrefixAndDigitsOnly)
{
    struct Case
    {
        const char* id;
        int index;
    };
    const Case cases[] = {
        { "swing", 0 },  { "accent", 1 },  { "monoRings", 2 }, { "priority", 3 },
        { "n0", 4 },     { "k0", 5 },      { "rot0", 6 },      { "mult0", 7 },
        { "note0", 8 },  { "chan0", 9 },   { "level0", 10 },   { "gate0", 11 },
        { "rot1", 14 },  { "note2", 24 },  { "gate3", 35 },    { "n3", 28 },
        { "cRate", 36 }, { "cNote", 37 },  { "cChan", 38 },    { "cLevel", 39 }, { "cGate", 40 },
        { "n03", 28 },   // leading zero still reads 3
        // A ring index of 4 or 10, a bare prefix, a digit and a letter, other case.
        { "n4", -1 },    { "gate10", -1 }, { "rot", -1 },      { "k1a", -1 },
        { "note", -1 },  { "Swing", -1 },  { "", -1 },         { "n-1", -1 },
        { "n99999999999999999999", -1 },   { "cGate ", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parameterIndex (c.id), c.index) << '"' << c.id << '"';
}

TEST (ParameterMirror, LayoutNamesRangesAndDefaultsFollowTheModel)
{
    const auto layout = parameterLayout (doubles());
    struct Case
    {
        int index;
        const char* id;
        const char* name;
        ParameterKind kind;
        float minimum, maximum, step, defaultValue;
    };
    const Case cases[] = {
        { 0, "swing", "Swing", ParameterKind::Float, 0, 100, 1, 0 },
        { 1, "accent", "Velocity Enabled", ParameterKind::Bool, 0, 1, 1, 1 },
        { 2, "monoRings", "Mono rings", ParameterKind::Bool, 0, 1, 1, 0 },
        { 3, "priority", "Ring priority (outer)", ParameterKind::Bool, 0, 1, 1, 0 },
        { 4, "n0", "Ring 8 steps", ParameterKind::Int, 2, 32, 1, 4 },
        { 5, "k0", "Ring 8 onsets", ParameterKind::Int, 1, 31, 1, 1 },
        { 7, "mult0", "Ring 8 multiply", ParameterKind::Float, 0, 1, 0.001f, 0 },
        { 12, "n1", "Ring 12 steps", ParameterKind::Int, 2, 32, 1, 8 },
        { 14, "rot1", "Ring 12 rotate", ParameterKind::Int, 0, 31, 1, 0 },
        { 21, "k2", "Ring 16 onsets", ParameterKind::Int, 1, 31, 1, 4 },
        { 24, "note2", "Ring 16 note", ParameterKind::Int, 0, 127, 1, 38 },
        { 28, "n3", "Ring 24 steps", ParameterKind::Int, 2, 32, 1, 32 },
        { 29, "k3", "Ring 24 onsets", ParameterKind::Int, 1, 31, 1, 8 },
        { 33, "chan3", "Ring 24 channel", ParameterKind::Int, 1, 16, 1, 10 },
        { 34, "level3", "Ring 24 velocity", ParameterKind::Int, 1, 127, 1, 127 },
        { 35, "gate3", "Ring 24 gate %", ParameterKind::Int, 1, 100, 1, 60 },
        { 36, "cRate", "Centre rate", ParameterKind::Int, 0, 10, 1, 4 },
        { 37, "cNote", "Centre note", ParameterKind::Int, 0, 127, 1, 36 },
        { 40, "cGate", "Centre gate %", ParameterKind::Int, 1, 100, 1, 80 },
    };
    for (const auto& c : cases)
    {
        const auto& p = layout[static_cast<std::size_t> (c.index)];
        SCOPED_TRACE (c.name);
        EXPECT_STREQ (p.id, c.id);
        EXPECT_STREQ (p.name, c.name);
        EXPECT_EQ (p.kind, c.kind);
        EXPECT_FLOAT_EQ (p.minimum, c.minimum);
        EXPECT_FLOAT_EQ (p.maximum, c.maximum);
        EXPECT_FLOAT_EQ (p.step, c.step);
        EXPECT_FLOAT_EQ (p.defaultValue, c.defaultValue);
        EXPECT_EQ (parameterIndex (p.id), c.index);
    }
    EXPECT_STREQ (layout[0].label, "%");

    // Every identifier maps back to its own position.
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_EQ (parameterIndex (layout[static_cast<std::size_t> (i)].id), i) << layout[static_cast<std::size_t> (i)].id;

    // The switches take their defaults from the model, priority inverted.
    Model outer = doubles();
    outer.ringPriority = 0;
    outer.accentOn = false;
    outer.monoRings = true;
    const auto switched = parameterLayout (outer);
    EXPECT_EQ (switched[1].defaultValue, 0.0f);
    EXPECT_EQ (switched[2].defaultValue, 1.0f);
    EXPECT_EQ (switched[3].defaultValue, 1.0f);
}

TEST (ParameterMirror, ValuesWriteTheirFieldsWithClamps)
{
    struct Case
    {
        const char* id;
        float value;
        int (*read) (const Model&);
        int expected;
    };
    const Case cases[] = {
        { "n1", 1.0f, [] (const Model& m) { return m.rings[1].n; }, 2 },
        { "n1", 40.0f, [] (const Model& m) { return m.rings[1].n; }, 32 },
        { "n1", 11.5f, [] (const Model& m) { return m.rings[1].n; }, 12 }, // halves away from zero
        { "k1", 0.0f, [] (const Model& m) { return m.rings[1].k; }, 1 },
        { "k1", 31.0f, [] (const Model& m) { return m.rings[1].k; }, 7 }, // at most n - 1
        { "rot1", -3.0f, [] (const Model& m) { return m.rings[1].rotate; }, 0 },
        { "rot1", 31.0f, [] (const Model& m) { return m.rings[1].rotate; }, 7 },
        { "note2", 200.0f, [] (const Model& m) { return m.rings[2].note; }, 127 },
        { "chan3", 0.0f, [] (const Model& m) { return m.rings[3].channel; }, 1 },
        { "chan3", 17.0f, [] (const Model& m) { return m.rings[3].channel; }, 16 },
        { "level0", 0.0f, [] (const Model& m) { return m.rings[0].gain; }, 1 },
        { "gate0", 101.0f, [] (const Model& m) { return m.rings[0].gate; }, 100 },
        { "accent", 0.49f, [] (const Model& m) { return int (m.accentOn); }, 0 },
        { "monoRings", 0.5f, [] (const Model& m) { return int (m.monoRings); }, 1 },
        { "priority", 1.0f, [] (const Model& m) { return int (m.ringPriority); }, 0 }, // on: outer
        { "priority", 0.0f, [] (const Model& m) { return int (m.ringPriority); }, 1 },
        { "cRate", 12.0f, [] (const Model& m) { return m.centre.rate; }, 10 },
        { "cNote", -5.0f, [] (const Model& m) { return m.centre.note; }, 0 },
        { "cChan", 3.0f, [] (const Model& m) { return m.centre.channel; }, 3 },
        { "cLevel", 500.0f, [] (const Model& m) { return m.centre.gain; }, 127 },
        { "cGate", 0.0f, [] (const Model& m) { return m.centre.gate; }, 1 },
        { "cGate", NAN, [] (const Model& m) { return m.centre.gate; }, 1 },
        { "n0", INFINITY, [] (const Model& m) { return m.rings[0].n; }, 2 },
    };
    for (const auto& c : cases)
    {
        Model m = doubles();
        applyParameter (m, parameterIndex (c.id), c.value);
        EXPECT_EQ (c.read (m), c.expected) << c.id << " = " << c.value;
    }
}

TEST (ParameterMirror, StepsCarryOnsetsRotationAndMultiplierIntoRange)
{
    Model m = doubles();
    auto& ring = m.rings[2];
    ring.n = 16;
    ring.k = 12;
    ring.rotate = 10;
    ring.mult = 12;
    const Model before = m;

    applyParameter (m, ringParam (2, 0), 8.0f);
    EXPECT_EQ (ring.n, 8);
    EXPECT_EQ (ring.k, 7);
    EXPECT_EQ (ring.rotate, 7);
    EXPECT_EQ (ring.mult, 6);
    EXPECT_EQ (ring.multiplier(), 7);

    // Nothing else moved.
    Model expected = before;
    expected.rings[2] = ring;
    EXPECT_EQ (std::memcmp (&expected, &m, sizeof (Model)), 0);
}

TEST (ParameterMirror, MultiplyAndSwingScale)
{
    struct Case
    {
        float value;
        int steps;
        int mult;
    };
    const Case mults[] = { { 1.0f, 12, 10 }, { 0.5f, 12, 5 }, { 0.0f, 12, 0 }, { 1.0f, 2, 0 }, { 7.0f, 8, 6 }, { -1.0f, 8, 0 } };
    for (const auto& c : mults)
    {
        Model m = doubles();
        m.rings[1].n = c.steps;
        applyParameter (m, parameterIndex ("mult1"), c.value);
        EXPECT_EQ (m.rings[1].mult, c.mult) << c.value << " on " << c.steps << " steps";
    }

    struct SwingCase
    {
        float percent;
        double swing;
    };
    const SwingCase swings[] = { { 0.0f, 0.5 }, { 50.0f, 0.625 }, { 100.0f, 0.75 }, { 150.0f, 0.75 }, { -20.0f, 0.5 } };
    for (const auto& c : swings)
    {
        Model m = doubles();
        applyParameter (m, 0, c.percent);
        EXPECT_DOUBLE_EQ (m.swing, c.swing) << c.percent;
    }
}

TEST (ParameterMirror, ModelValuesReadBackAndWriteBackUnchanged)
{
    Model m = doubles();
    m.swing = 0.6;
    m.accentOn = false;
    m.monoRings = true;
    m.ringPriority = 0;
    m.rings[1].n = 12;
    m.rings[1].k = 5;
    m.rings[1].rotate = 3;
    m.rings[1].mult = 4;
    m.rings[3].gate = 33;
    m.centre.rate = 9;
    m.centre.channel = 4;

    EXPECT_FLOAT_EQ (parameterValueFromModel (m, 0), 40.0f);
    EXPECT_FLOAT_EQ (parameterValueFromModel (m, parameterIndex ("mult1")), 0.4f);
    EXPECT_FLOAT_EQ (parameterValueFromModel (m, 3), 1.0f);
    EXPECT_FLOAT_EQ (parameterValueFromModel (m, parameterIndex ("cRate")), 9.0f);

    // Writing every value back leaves the model as it was.
    Model copy = m;
    for (int i = 0; i < kNumParameters; ++i)
        applyParameter (copy, i, parameterValueFromModel (m, i));
    EXPECT_EQ (std::memcmp (&copy, &m, sizeof (Model)), 0);

    // Every multiplier of every ring size survives the round trip.
    for (int n = kMinSteps; n <= kMaxSteps; ++n)
        for (int mult = 0; mult <= n - 2; ++mult)
        {
            Model r = doubles();
            r.rings[0].n = n;
            r.rings[0].mult = mult;
            const float v = parameterValueFromModel (r, parameterIndex ("mult0"));
            r.rings[0].mult = -1;
            applyParameter (r, parameterIndex ("mult0"), v);
            ASSERT_EQ (r.rings[0].mult, mult) << "n " << n;
        }
}

TEST (ParameterQueue, QueuedValuesReachTheModelOnceAndOverrideTheAudioCopyUntilPublished)
{
    ParameterQueue queue;
    EXPECT_TRUE (queue.empty());

    queue.push (parameterIndex ("n0"), 10.0f);
    queue.push (parameterIndex ("n0"), 12.0f); // the latest value wins
    queue.push (parameterIndex ("cGate"), 50.0f);
    queue.push (-1, 1.0f);
    queue.push (kNumParameters, 1.0f);
    EXPECT_FALSE (queue.empty());

    // The audio side hears the values at once, before any publication.
    Model audio = doubles();
    queue.applyQueued (audio);
    EXPECT_EQ (audio.rings[0].n, 12);
    EXPECT_EQ (audio.centre.gate, 50);

    Model message = doubles();
    message.rings[2].k = 9; // a window edit that must survive
    const auto mask = queue.drainInto (message);
    EXPECT_EQ (mask, (std::uint64_t { 1 } << parameterIndex ("n0")) | (std::uint64_t { 1 } << parameterIndex ("cGate")));
    EXPECT_EQ (message.rings[0].n, 12);
    EXPECT_EQ (message.centre.gate, 50);
    EXPECT_EQ (message.rings[2].k, 9);
    EXPECT_TRUE (queue.empty());
    EXPECT_EQ (queue.drainInto (message), 0u);

    // Until the publication is confirmed an adopted (older) copy is corrected.
    Model stale = doubles();
    queue.applyQueued (stale);
    EXPECT_EQ (stale.rings[0].n, 12);

    queue.markPublished (mask);
    Model later = doubles();
    queue.applyQueued (later);
    EXPECT_EQ (later.rings[0].n, 4);
}

// Two threads set one parameter and queue their values in the other order:
// drained with the parameter's own value, the model follows the parameter,
// and the audio side hears the same until the publication.
TEST (ParameterQueue, ADrainTakesEachParameterAsItIsNow)
{
    ParameterQueue queue;
    const int gate = parameterIndex ("cGate");
    queue.push (gate, 21.0f); // queued last, but set first
    const float parameterNow = 77.0f;

    Model message = doubles();
    const auto mask = queue.drainInto (message, [&] (int index) { return index == gate ? parameterNow : -1.0f; });
    EXPECT_EQ (mask, std::uint64_t { 1 } << gate);
    EXPECT_EQ (message.centre.gate, 77);
    EXPECT_EQ (queue.pendingMask(), mask) << "in flight until published";

    Model audio = doubles();
    queue.applyQueued (audio);
    EXPECT_EQ (audio.centre.gate, 77);
    queue.markPublished (mask);
    EXPECT_EQ (queue.pendingMask(), 0u);
}

// A host sets the parameter and pushes its value while a drain is between
// reading the parameter and keeping what it read. The push is newer than
// what the drain took: the audio side hears it at once, and the next drain
// takes it into the model.
TEST (ParameterQueue, APushDuringADrainIsHeardAndTakenByTheNextDrain)
{
    struct Case
    {
        const char* what;
        float queued;      // in the slot before the drain
        float parameter;   // what the drain reads
        float pushedDuring;
    };
    const Case cases[] = {
        { "a newer value", 20.0f, 20.0f, 55.0f },
        // Set on a thread whose push is still to come, then set back: the
        // push during the drain holds the slot's own value again.
        { "the value the slot held before", 30.0f, 40.0f, 30.0f },
    };
    const int gate = parameterIndex ("cGate");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ParameterQueue queue;
        float parameter = c.parameter;
        queue.push (gate, c.queued);

        Model message = doubles();
        const auto first = queue.drainInto (message, [&] (int) {
            const float read = parameter;
            parameter = c.pushedDuring;
            queue.push (gate, c.pushedDuring);
            return read;
        });
        EXPECT_EQ (first, std::uint64_t { 1 } << gate);
        EXPECT_EQ (message.centre.gate, static_cast<int> (c.parameter));
        queue.markPublished (first);

        // The published copy has the older value; the queue still corrects it.
        EXPECT_EQ (queue.pendingMask(), std::uint64_t { 1 } << gate);
        Model audio = message;
        queue.applyQueued (audio);
        EXPECT_EQ (audio.centre.gate, static_cast<int> (c.pushedDuring));

        const auto second = queue.drainInto (message, [&] (int) { return parameter; });
        EXPECT_EQ (second, std::uint64_t { 1 } << gate);
        EXPECT_EQ (message.centre.gate, static_cast<int> (c.pushedDuring));
        queue.markPublished (second);
        EXPECT_EQ (queue.pendingMask(), 0u);
    }
}
} // namespace
} // namespace zib::velka
