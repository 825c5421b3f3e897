// The documents' shared file handling: reading the last JSON value of a file,
// CR LF writing through a temporary file, the save flow with the extension
// and the overwrite question, failed writes reported, listing and stepping,
// and numbers made finite and limited before they become integers.

#include "window/SavedFiles.h"

#include "DocumentTestKit.h"

#include <gtest/gtest.h>

#include <limits>

namespace sf = zib::velka::saved_files;

// Checks the file handling the document types share, from bytes on disk to the dialogs around a
// save. Reading and writing are tested directly against files in a temporary home. The save flow
// runs with scripted dialogs: a chosen name gets its extension, an existing target raises a
// question, the text is made and written, and the outcome reaches a callback or a failure report.
// The remaining tests cover listing a folder, stepping through a list and reading integers out of
// loose JSON values.
TEST (SavedFiles, ParseSavedJsonTakesTheLastCompleteValueAndRejectsTheRest)
{
    velka::test::TemporaryHome home;
    struct Case
    {
        const char* name;
        std::string bytes;
        bool isObject;
        juce::String key; // a property the object must hold, when isObject
    };
    // With two objects the later one wins, so the key looked for is "c". An array is valid JSON
    // and still no document. The binary case passes its length of 6 because the first byte is
    // zero, and a string built from the bare literal would end there and be empty.
    const Case cases[] = {
        { "plain", "{\"a\": 1}", true, "a" },
        { "stray text before", "garbage oops\r\n{\"b\": 2}", true, "b" },
        { "two objects", "{\"a\": 1}{\"c\": 3}", true, "c" },
        { "trailing noise", "{\"d\": 4}\r\n\r\nxx", true, "d" },
        { "array", "[{\"a\": 1}]", false, {} },
        { "empty", "", false, {} },
        { "blank", " \r\n\t", false, {} },
        { "junk", "this is not json", false, {} },
        { "number", "42", false, {} },
        { "binary", std::string ("\x00\xff\xfe{\x01\x02", 6), false, {} },
        { "unterminated", "{\"a\": ", false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = home.workspace().getChildFile ("doc.zdrums");
        ASSERT_TRUE (f.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto v = sf::parseSavedJson (f);
        EXPECT_EQ (sf::isObject (v), c.isObject);
        if (c.isObject)
        {
            EXPECT_TRUE (v.hasProperty (c.key));
        }
    }

    // A path that cannot be read gives a void value, which callers can tell from a parsed value of
    // the wrong kind.
    EXPECT_TRUE (sf::parseSavedJson (home.workspace().getChildFile ("missing.zkit")).isVoid());
    EXPECT_TRUE (sf::parseSavedJson (home.workspace()).isVoid()) << "a folder is no document";
}

TEST (SavedFiles, WriteTextUsesCrLfAndAFailedWriteKeepsTheEarlierFile)
{
    velka::test::TemporaryHome home;
    const auto f = home.workspace().getChildFile ("a.zrythm");
    ASSERT_TRUE (sf::writeText (f, "{\n  \"x\": 1\n}"));
    juce::MemoryBlock bytes;
    // Read as raw bytes, so the line ends are compared exactly as they lie on disk: both LFs of
    // the input have become CR LF.
    f.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), juce::String ("{\r\n  \"x\": 1\r\n}"));

    // A name so long that the temporary file beside it cannot be made: the
    // write fails before the target is touched (read-only folders do not
    // stop a test run as root).
    const auto target = home.workspace().getChildFile (juce::String::repeatedString ("k", 240) + ".zkit");
    ASSERT_TRUE (target.appendText ("earlier")); // written in place, without a temporary file
    EXPECT_FALSE (sf::writeText (target, "new"));
    EXPECT_EQ (target.loadFileAsString(), "earlier");
}

TEST (SavedFiles, TheSaveFlowGivesTheNameItsExtensionAndAsksBeforeReplacingThatFile)
{
    velka::test::TemporaryHome home;
    const auto ws = home.workspace();

    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // Whatever follows the last dot counts as an extension and is replaced, so "my.song" loses
    // ".song" and becomes "my.zdrums". A name that already ends in ".zdrums" does not get it
    // twice.
    const Case cases[] = { { "song", "song.zdrums" }, { "song.txt", "song.zdrums" }, { "my.song", "my.zdrums" },
                           { "ready.zdrums", "ready.zdrums" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen);
        velka::test::ScriptedDialogs dialogs;
        dialogs.saveAnswer = ws.getChildFile (c.chosen);
        juce::File reported;
        sf::saveDocument (dialogs, "Save project", "zdrums", ws, [] { return juce::String ("{}"); },
                          [&] (const juce::File& f, bool ok)
                          {
                              reported = f;
                              EXPECT_TRUE (ok);
                          });
        // A callback that never ran would leave reported as an empty file and fail here. Reading
        // it straight after the call relies on the scripted dialogs answering before saveDocument
        // returns.
        EXPECT_EQ (reported, ws.getChildFile (c.written));
        EXPECT_TRUE (ws.getChildFile (c.written).existsAsFile());
        EXPECT_EQ (dialogs.savePatterns[0], "*.zdrums");
        EXPECT_EQ (dialogs.dialogCount(), 0) << "no question for a new file";
        // "song" and "song.txt" both end up as song.zdrums. Left in place, the first file would
        // make the second case ask about overwriting, and the expected count of 0 questions would
        // not hold.
        ws.getChildFile (c.written).deleteFile();
    }

    // "song" typed while song.zdrums exists: the chooser asked about "song" only.
    const auto existing = ws.getChildFile ("song.zdrums");
    ASSERT_TRUE (existing.replaceWithText ("earlier"));
    {
        velka::test::ScriptedDialogs dialogs;
        dialogs.saveAnswer = ws.getChildFile ("song");
        dialogs.overwriteAnswer = false;
        bool finished = false;
        sf::saveDocument (dialogs, "Save project", "zdrums", ws, [] { return juce::String ("new"); },
                          [&] (const juce::File&, bool) { finished = true; });
        ASSERT_EQ (dialogs.overwriteQuestions.size(), 1);
        EXPECT_EQ (dialogs.overwriteQuestions[0], existing);
        // Declining ends the flow without the callback: it is not called with false, which is kept
        // for a write that failed.
        EXPECT_FALSE (finished);
        EXPECT_EQ (existing.loadFileAsString(), "earlier");
    }
    {
        velka::test::ScriptedDialogs dialogs;
        dialogs.saveAnswer = ws.getChildFile ("song");
        // overwriteAnswer stays at its default here, which lets the write go ahead. The callback
        // is left out too, as it is optional.
        sf::saveDocument (dialogs, "Save project", "zdrums", ws, [] { return juce::String ("new"); });
        EXPECT_EQ (dialogs.overwriteQuestions.size(), 1);
        EXPECT_EQ (existing.loadFileAsString(), "new");
    }

    // A cancelled chooser does nothing.
    velka::test::ScriptedDialogs cancelled;
    bool called = false;
    // No saveAnswer is set, which stands for a cancelled chooser. The text is made on demand, so a
    // cancelled save never builds the document.
    sf::saveDocument (cancelled, "Save kit", "zkit", ws, [&] { called = true; return juce::String(); });
    EXPECT_FALSE (called);
    EXPECT_EQ (cancelled.dialogCount(), 0);
}

TEST (SavedFiles, AFailedWriteIsReportedAndSaysSo)
{
    velka::test::TemporaryHome home;
    velka::test::ScriptedDialogs dialogs;
    // The target's folder does not exist and cannot be made: a file stands in its way.
    const auto blocker = home.workspace().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    dialogs.saveAnswer = blocker.getChildFile ("kit");
    // Starts as true, so the check below also fails if the callback is never called.
    bool ok = true;
    sf::saveDocument (dialogs, "Save kit", "zkit", home.workspace(), [] { return juce::String ("{}"); },
                      [&] (const juce::File&, bool written) { ok = written; });
    EXPECT_FALSE (ok);
    ASSERT_EQ (dialogs.writeFailures.size(), 1);
    // The report names the file with its extension added, kit.zkit, and not the bare "kit" that
    // was chosen.
    EXPECT_EQ (dialogs.writeFailures[0], blocker.getChildFile ("kit.zkit"));
    EXPECT_TRUE (sf::writeFailedMessage (dialogs.writeFailures[0]).contains (blocker.getChildFile ("kit.zkit").getFullPathName()));
}

TEST (SavedFiles, DocumentsAreListedFromTheFolderItselfInCodePointOrder)
{
    velka::test::TemporaryHome home;
    const auto ws = home.workspace();
    for (auto name : { "b.zkit", "a.zkit", "B.zkit", "_x.zkit", "c.zrings", "d.ZKIT" })
        ASSERT_TRUE (ws.getChildFile (name).replaceWithText ("{}"));
    // "0" sorts before every letter used here, so this file would head the list if sub-folders
    // were walked.
    ASSERT_TRUE (ws.getChildFile ("sub").getChildFile ("0.zkit").create().wasOk());

    juce::StringArray names;
    for (const auto& f : sf::listDocuments (ws, "zkit"))
        names.add (f.getFileName());
    // Code points put B (0x42) before _ (0x5F) before a (0x61). d.ZKIT is absent because the
    // extension is matched with its case.
    EXPECT_EQ (names.joinIntoString (","), "B.zkit,_x.zkit,a.zkit,b.zkit");
    EXPECT_TRUE (sf::listDocuments (ws.getChildFile ("none"), "zkit").isEmpty());
}

TEST (SavedFiles, PreviousAndNextWrapAndStartFromTheEnds)
{
    struct Case
    {
        int n, index, delta, expected;
    };
    // An index of -1 means nothing is selected: next gives 0 and previous gives the last, 6 of 7.
    // An empty list gives -1. Index 9 of 3 is treated as no selection, so next gives 0, where
    // plain wrapping of 9 + 1 would give 1.
    const Case cases[] = { { 7, -1, -1, 6 }, { 7, -1, +1, 0 }, { 7, 0, -1, 6 }, { 7, 6, +1, 0 }, { 7, 4, +1, 5 },
                           { 7, 4, -1, 3 }, { 0, -1, +1, -1 }, { 1, 0, +1, 0 }, { 3, 9, +1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.n << " " << c.index << " " << c.delta);
        EXPECT_EQ (sf::stepIndex (c.n, c.index, c.delta), c.expected);
    }
}

TEST (SavedFiles, NumbersAreFiniteAndLimitedBeforeTheyBecomeIntegers)
{
    struct Case
    {
        const char* name;
        juce::var value;
        int expected;
    };
    const auto inf = std::numeric_limits<double>::infinity();
    // Numbers outside the range go to its nearer end, infinity and the text "1e999" included. NaN,
    // an object and a void value give the fallback. The limiting has to come before the
    // conversion, because turning a double that does not fit into an int is undefined in C++.
    const Case cases[] = {
        { "inside", 7, 7 },
        { "fraction truncated", 7.9, 7 },
        { "negative fraction", -2.7, -2 },
        { "huge", 1.0e300, 100 },
        { "huge negative", -1.0e300, -100 },
        { "infinite", inf, 100 },
        { "text with a leading number", "12abc", 12 },
        { "text overflowing", "1e999", 100 },
        { "junk text", "abc", 0 },
        { "true", true, 1 },
        { "object", juce::var (new juce::DynamicObject()), 5 },
        { "void", juce::var(), 5 },
        { "nan", std::numeric_limits<double>::quiet_NaN(), 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fallback 5 differs from 0, so junk text, which reads as 0, can be told from a value
        // that holds no usable number.
        EXPECT_EQ (sf::readInt (c.value, 5, -100, 100), c.expected);
    }
}
