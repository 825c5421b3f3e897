// One step's change made again on another state: only what the step
// changed moves, down to a pad's cell and a value inside the model's text.

#include "window/SnapshotMerge.h"

#include "support/JuceTestEnvironment.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
using zib::velka::snapshot_merge::withChange;

// The same document, whatever the writer's spacing, the model's text read as the JSON it holds.
juce::String normalised (const std::string& text)
{
    auto document = juce::JSON::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    // The model is a string with JSON inside, so its spacing would count as content. Putting the
    // parsed tree in its place removes that difference; object points into document, so the change
    // shows in the text returned below.
    if (auto* object = document.getDynamicObject(); object != nullptr && object->getProperty ("model").isString())
        object->setProperty ("model", juce::JSON::parse (object->getProperty ("model").toString()));
    return juce::JSON::toString (document, true);
}

// A project document: a model text (as the preset writer keeps it) and pads.
std::string project (const char* ringOnsets, const char* bpm, const char* pad0, const char* pad1, const char* extra = "")
{
    // The onsets and bpm go in unquoted and so become JSON numbers. The second ring is the same in
    // every project, which leaves only the first to differ.
    const auto model = juce::String (R"({"format":"zib-ring-instrument","bpm":)") + bpm + R"(,"rings":[{"k":)" + ringOnsets
                       + R"(},{"k":5}]})";
    // Writing a string as JSON quotes and escapes it, which nests the model as text. extra goes in
    // as it is and has to bring its own leading comma.
    return (juce::String (R"({"model":)") + juce::JSON::toString (model) + R"(,"pads":[{"file":")" + pad0 + R"("},{"file":")" + pad1
            + R"("}],"volume":0.5)" + extra + "}")
        .toStdString();
}

TEST (SnapshotMerge, OnlyWhatTheStepChangedMoves)
{
    struct Case
    {
        const char* name;
        std::string base, before, after, expected;
    };
    // The step is the difference from before to after, made again on base. In the bpm case 90
    // becomes 100, so the base's 120 becomes 100 while its ring keeps 3 and its pads stay. A
    // removed key goes even though the base held another value for it, 1 against 2. Arrays of
    // equal length merge cell by cell; one that grew from 2 to 3 is taken whole.
    const Case cases[] = {
        { "a pad cleared: the other pad and the model stay the base's", project ("3", "120", "kick", "snare"),
          project ("2", "90", "hat", "tom"), project ("2", "90", "hat", ""), project ("3", "120", "kick", "") },
        { "a value inside the model's text", project ("3", "120", "kick", "snare"), project ("2", "90", "hat", "tom"),
          project ("2", "100", "hat", "tom"), project ("3", "100", "kick", "snare") },
        { "a key the step added", project ("3", "120", "kick", "snare"), project ("2", "90", "hat", "tom"),
          project ("2", "90", "hat", "tom", R"(,"swing":1)"), project ("3", "120", "kick", "snare", R"(,"swing":1)") },
        { "a key the step removed", project ("3", "120", "kick", "snare", R"(,"swing":1)"),
          project ("2", "90", "hat", "tom", R"(,"swing":2)"), project ("2", "90", "hat", "tom"), project ("3", "120", "kick", "snare") },
        { "nothing changed", project ("3", "120", "kick", "snare"), project ("2", "90", "hat", "tom"), project ("2", "90", "hat", "tom"),
          project ("3", "120", "kick", "snare") },
        { "an array that changed its length is the step's", R"({"pads":[1,2],"x":1})", R"({"pads":[1,2],"x":2})",
          R"({"pads":[1,2,3],"x":2})", R"({"pads":[1,2,3],"x":1})" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (normalised (withChange (c.base, c.before, c.after)), normalised (c.expected));
    }
}

// The base has to come back character for character, so these checks compare the raw texts and do
// not normalise them.
TEST (SnapshotMerge, AnythingButObjectsLeavesTheBase)
{
    const auto base = project ("3", "120", "kick", "snare");
    // The type is spelled out on the first pair because the bare braces after it give the compiler
    // nothing to deduce the list's element type from.
    for (const auto& [before, after] : { std::pair<std::string, std::string> { "[]", "[1]" }, { "", project ("2", "90", "a", "b") },
                                         { project ("2", "90", "a", "b"), "not json" } })
        EXPECT_EQ (withChange (base, before, after), base);
    // A base that is no JSON is handed back as it came, even though the step itself is valid.
    EXPECT_EQ (withChange ("not json", project ("2", "90", "a", "b"), project ("2", "90", "a", "")), "not json");
}
} // namespace
