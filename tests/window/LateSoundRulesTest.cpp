// The one rule for a refused sound, on plain documents: a pad takes back
// what the change that gave it the file set and keeps what was edited since;
// every undo state goes by the same rule, by the claim of the pad it names
// the file on wherever that pad moved, and a state from before the change
// is left without the sound, never given another pad's; the history's
// current state takes the rule, not an edit still under way.

#include "window/SavedFiles.h"
#include "window/SnapshotDelta.h"
#include "window/SoundClaims.h"
#include "window/UndoHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using zib::velka::SoundClaim;
using zib::velka::textAfterRefusal;
namespace delta = zib::velka::snapshot_delta;

juce::var parsed (const std::string& text) { return zib::ui::json::parse (text.data(), text.size()); }
std::string line (const juce::var& v) { return zib::velka::saved_files::jsonLine (v).toStdString(); }

// A cell as the kit writes one, cut down to what the cases need.
juce::var cell (const char* file, double gain, int semitones = 0, bool muted = false)
{
    auto* c = new juce::DynamicObject();
    c->setProperty ("file", juce::String (file));
    c->setProperty ("gain", gain);
    c->setProperty ("semitones", semitones);
    c->setProperty ("muted", muted);
    return juce::var (c);
}

std::string doc (std::vector<juce::var> cells, int swing = 0)
{
    juce::Array<juce::var> pads;
    for (auto& c : cells)
        pads.add (c);
    auto* root = new juce::DynamicObject();
    root->setProperty ("pads", pads);
    root->setProperty ("swing", swing);
    return line (juce::var (root));
}

TEST (LateSoundRules, TakenBackUndoesOnlyWhatIsStillAsTheChangeLeftIt)
{
    struct Case
    {
        const char* name;
        const char *target, *from, *to, *expected;
    };
    const Case cases[] = {
        { "untouched since: all of it back", R"({"f":"x","g":1})", R"({"f":"a","g":2})", R"({"f":"x","g":1})", R"({"f":"a","g":2})" },
        { "edited since: the edit stays", R"({"f":"x","g":5})", R"({"f":"a","g":2})", R"({"f":"x","g":1})", R"({"f":"a","g":5})" },
        { "a key the change left alone", R"({"f":"x","p":7})", R"({"f":"a","p":0})", R"({"f":"x","p":0})", R"({"f":"a","p":7})" },
        { "nested, key by key", R"({"c":{"f":"x","m":true}})", R"({"c":{"f":"a","m":false}})", R"({"c":{"f":"x","m":false}})",
          R"({"c":{"f":"a","m":true}})" },
        { "a key the change added goes", R"({"f":"x","n":1})", R"({"f":"a"})", R"({"f":"x","n":1})", R"({"f":"a"})" },
        { "a key the change removed comes back", R"({"f":"x"})", R"({"f":"a","o":3})", R"({"f":"x"})", R"({"f":"a","o":3})" },
        { "arrays element by element", R"([1,9,3])", R"([0,2,0])", R"([1,2,3])", R"([0,9,0])" },
        { "an array of another length stays whole", R"([1,2])", R"([0,0,0])", R"([1,2,3])", R"([1,2])" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (line (delta::takenBack (parsed (c.target), parsed (c.from), parsed (c.to))), line (parsed (c.expected)));
    }
}

class RefusedStates : public ::testing::Test
{
protected:
    // Pad 1 held b.wav at -6 dB; the change gave it x.wav at -3 dB, after state 10.
    SoundClaim offer() const
    {
        SoundClaim claim;
        claim.pad = claim.padGiven = 1;
        claim.since = 10;
        claim.ifRefused = cell ("b.wav", 0.5);
        claim.given = cell ("x.wav", 0.7);
        return claim;
    }
    SoundClaim document() const
    {
        SoundClaim claim = offer();
        claim.ifRefused = cell ("", 0.7);
        return claim;
    }

    static std::string after (const std::string& text, std::uint64_t state, const std::vector<SoundClaim>& claims)
    {
        return textAfterRefusal (text, state, claims).value_or (text);
    }
};

TEST_F (RefusedStates, EachStateTakesBackOnlyTheRefusedSound)
{
    struct Case
    {
        const char* name;
        bool givesBack;
        std::string state;
        std::uint64_t id;
        std::string expected;
    };
    const auto offered = cell ("x.wav", 0.7);
    const Case cases[] = {
        { "the offer's own state: as before it", true, doc ({ cell ("a.wav", 0.5), offered }), 11, doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.5) }) },
        { "a later edit of the pad stays", true, doc ({ cell ("a.wav", 0.5), cell ("x.wav", 0.7, 7, true) }, 3), 12,
          doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.5, 7, true) }, 3) },
        { "a later fader move stays", true, doc ({ cell ("a.wav", 0.5), cell ("x.wav", 0.2) }), 12,
          doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.2) }) },
        { "swapped to pad 0: by the claim all the same", true, doc ({ offered, cell ("a.wav", 0.5) }), 13,
          doc ({ cell ("b.wav", 0.5), cell ("a.wav", 0.5) }) },
        { "a state before the change naming it elsewhere: no sample, never b.wav", true, doc ({ cell ("x.wav", 0.7), cell ("b.wav", 0.5) }), 9,
          doc ({ cell ("", 0.7), cell ("b.wav", 0.5) }) },
        { "a document's pad: without the sound, its settings kept", false, doc ({ cell ("a.wav", 0.5), cell ("x.wav", 0.7, 7) }), 12,
          doc ({ cell ("a.wav", 0.5), cell ("", 0.7, 7) }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (after (c.state, c.id, { c.givesBack ? offer() : document() }), c.expected);
    }
    // A state that names no such cell is left as it is.
    EXPECT_FALSE (textAfterRefusal (doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.5) }), 12, { offer() }).has_value());
}

// The same file offered to two pads, each as it held something else: each
// cell goes by the claim of its own pad.
TEST_F (RefusedStates, TwoPadsGivenTheFileGoByTheirOwnClaims)
{
    auto first = offer();
    auto second = offer();
    second.pad = second.padGiven = 0;
    second.ifRefused = cell ("a.wav", 0.4);
    const auto state = doc ({ cell ("x.wav", 0.7), cell ("x.wav", 0.7) });
    EXPECT_EQ (after (state, 12, { first, second }), doc ({ cell ("a.wav", 0.4), cell ("b.wav", 0.5) }));
    EXPECT_EQ (after (state, 12, { second, first }), doc ({ cell ("a.wav", 0.4), cell ("b.wav", 0.5) }));
}

// A refusal in the middle of a drag: the states take the rule, the drag's
// value stays out of the current state, and the drag is one step from the
// value it started at once it ends.
TEST (LateSoundHistory, ARefusalDuringADragKeepsTheDragOneStepFromItsStart)
{
    std::string shown = doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.5) });
    zib::velka::UndoHistory undo;
    bool held = false;
    undo.snapshotText = [&shown] { return shown; };
    undo.applySnapshot = [&shown] (const juce::var& v) { shown = line (v); };
    undo.mouseButtonHeld = [&held] { return held; };
    undo.reset (false);
    for (int i = 0; i < zib::velka::UndoHistory::kSettlePolls; ++i)
        undo.poll();

    SoundClaim claim;
    claim.pad = claim.padGiven = 1;
    claim.since = undo.history.currentState;
    claim.ifRefused = cell ("b.wav", 0.5);
    claim.given = cell ("x.wav", 0.7);
    shown = doc ({ cell ("a.wav", 0.5), claim.given });
    undo.poll(); // the offer's step

    held = true; // the fader goes from 0.7 (the offer's) to 0.3, held
    shown = doc ({ cell ("a.wav", 0.5), cell ("x.wav", 0.3) });
    undo.poll();
    const auto shownBefore = shown;
    shown = doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.3) }); // the window took the refusal
    undo.soundRefused ([claim] (const std::string& text, std::uint64_t state) { return textAfterRefusal (text, state, { claim }); },
                       shownBefore);
    EXPECT_EQ (undo.history.currentText, doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.5) })) << "the drag is not in the current state";
    EXPECT_FALSE (undo.canUndo()) << "the offer's step came to nothing";

    shown = doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.2) });
    held = false;
    undo.poll();
    ASSERT_TRUE (undo.canUndo());
    undo.undo();
    EXPECT_EQ (shown, doc ({ cell ("a.wav", 0.5), cell ("b.wav", 0.5) })) << "Undo goes back to the value before the drag";
    EXPECT_FALSE (undo.canUndo());
}
} // namespace
