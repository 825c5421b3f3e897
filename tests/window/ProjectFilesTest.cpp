// Project and rhythm files: a project written and loaded into fresh pads
// gives back byte-identical text, the rhythm file is the preset text with
// CR LF and loading it leaves the kit alone, and bad project files.

#include "window/ProjectFiles.h"

#include "DocumentTestKit.h"
#include "core/PresetDocument.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>


namespace pf = zib::velka::project_files;
namespace sf = zib::velka::saved_files;
namespace kd = zib::velka::kit_document;
using velka::test::TestPads;
using zib::velka::Model;

namespace
{
// All three tests start from this model. Its edits are spread over tempo, swing, the rings, the
// centre, the pad mutes and the anchor, so a value lost on loading shows up when the texts are
// compared.
Model editedModel()
{
    Model m;
    m.applyConfig (zib::velka::configDoubles());
    m.bpm = 97.5;
    m.swing = 0.62;
    m.rings[1].rotate = 3;
    // 0x0404 sets bits 2 and 10, which is two pads counted from zero.
    m.rings[2].pads = 0x0404;
    m.rings[3].mute = true;
    m.centre.pad = 6;
    m.padMute[9] = true;
    m.stutterRate = 5;
    m.anchor = 1;
    return m;
}

// Model and kit go into one line of JSON, so comparing two such strings compares both halves of a
// project at once.
juce::String projectLine (const Model& model, const TestPads& pads)
{
    return sf::jsonLine (pf::buildState (model, pads.buildKit()));
}

// Stands in for the window's applyState: model first, then every kit part.
void applyProject (Model& model, TestPads& pads, const juce::var& doc)
{
    pf::applyModel (model, doc);
    // The pads are also passed as the last argument; the bad-files test reads their
    // kitAppliedCount afterwards.
    kd::apply (doc, {}, pads.bench, pads.engine, pads);
}
} // namespace

TEST (ProjectFiles, AProjectRoundTripsByteForByte)
{
    // Declared before the pads, which are built on its workspace, so it is destroyed after them.
    velka::test::TemporaryHome home;
    TestPads pads (home.workspace());
    for (int i = 0; i < 16; ++i)
        pads.pushPadParams (i); // as the window does for every pad at start-up
    // Pads 0, 3, 6, 9, 12 and 15 get a sample and the other ten stay empty, so the project holds
    // both kinds. Pad 3, for example, is written with 1530 and 103 Hz and gets a gain of 0.23.
    for (int i = 0; i < 16; i += 3)
    {
        const auto f = home.workspace().getChildFile ("s" + juce::String (i) + ".wav");
        ASSERT_TRUE (velka::test::writeSine (f, 1500 + 10 * i, 100.0 + i));
        ASSERT_TRUE (pads.loadWavIntoPad (i, f));
        pads.engine.setPadGain (i, 0.2f + 0.01f * i);
        // The same number went to writeSine, so this too differs from pad to pad: 1500 on pad 0,
        // 1650 on pad 15.
        pads.bench.pads.settings[static_cast<size_t> (i)].params.endFrame = 1500 + 10 * i;
    }
    const Model model = editedModel();
    const auto text = projectLine (model, pads);

    const auto file = home.workspace().getChildFile ("song.zdrums");
    ASSERT_TRUE (sf::writeText (file, text));
    // Read as raw bytes, because a text read could hide a changed line end.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), text) << "one line: nothing to convert";

    const auto doc = sf::parseSavedJson (file);
    ASSERT_TRUE (sf::isObject (doc));
    // Property order is part of the format here: the model comes first and the kit's keys follow
    // it.
    EXPECT_EQ (doc.getDynamicObject()->getProperties().getName (0).toString(), "model");
    EXPECT_EQ (doc.getDynamicObject()->getProperties().getName (1).toString(), "centrePad");

    // A fresh window's model: the preset format stores only some configuration
    // names, so the name comes from the window the project is loaded into.
    Model fresh;
    fresh.applyConfig (zib::velka::configDoubles());
    // These pads share only the workspace with the first set, so what they print has come from the
    // document and the sample files.
    TestPads loaded (home.workspace());
    applyProject (fresh, loaded, doc);
    EXPECT_EQ (projectLine (fresh, loaded), text);
    // A value missing from both saving and loading would still give equal texts, so two edited
    // values are also checked directly.
    EXPECT_EQ (fresh.bpm, 97.5);
    EXPECT_TRUE (fresh.padMute[9]);
}

TEST (ProjectFiles, TheRhythmFileIsThePresetTextWithCrLfAndLeavesTheKitAlone)
{
    velka::test::TemporaryHome home;
    const Model model = editedModel();
    const auto file = home.workspace().getChildFile ("groove.zrythm");
    ASSERT_TRUE (sf::writeText (file, pf::rhythmText (model)));

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    auto expected = zib::velka::savePresetText (model);
    // The expected bytes are built by hand: each LF becomes CR LF and every other character is
    // copied. This needs savePresetText to use bare LF, since an existing CR LF would turn into CR
    // CR LF.
    std::string crlf;
    for (char c : expected)
        crlf += c == '\n' ? std::string ("\r\n") : std::string (1, c);
    EXPECT_EQ (bytes.toString().toStdString(), crlf);
    // Matches only a line with exactly two spaces before the quote; a key nested deeper has a
    // third space there.
    EXPECT_NE (crlf.find ("\r\n  \""), std::string::npos) << "two-space indentation";

    TestPads pads (home.workspace());
    const auto wav = home.workspace().getChildFile ("k.wav");
    ASSERT_TRUE (velka::test::writeSine (wav, 800, 70.0));
    // Pad 2 gets a sample and its own gain so that the kit has something to lose when the rhythm
    // is loaded.
    ASSERT_TRUE (pads.loadWavIntoPad (2, wav));
    pads.engine.setPadGain (2, 0.33f);
    const auto kitBefore = pads.kitLine();

    Model loaded;
    loaded.applyConfig (zib::velka::configDoubles());
    ASSERT_TRUE (pf::loadRhythmFile (loaded, file));
    EXPECT_EQ (zib::velka::savePresetText (loaded), zib::velka::savePresetText (model));
    EXPECT_EQ (pads.kitLine(), kitBefore);

    // A rhythm that does not parse leaves the model as it was.
    ASSERT_TRUE (file.replaceWithText ("{ broken"));
    // The model already holds the loaded rhythm at this point, so a half-applied broken file would
    // make it differ from the saved one.
    EXPECT_FALSE (pf::loadRhythmFile (loaded, file));
    EXPECT_EQ (zib::velka::savePresetText (loaded), zib::velka::savePresetText (model));
}

TEST (ProjectFiles, BadProjectFilesChangeNothingOrOnlyWhatTheyHold)
{
    velka::test::TemporaryHome home;
    // The two flags are separate because the model and the kit are applied independently: a file
    // with an unusable model can still supply its kit.
    struct Case
    {
        const char* name;
        std::string bytes;
        bool modelChanges;
        bool kitApplies;
    };
    const Case cases[] = {
        { "junk", "junk", false, false },
        { "an array", "[{\"model\": 1}]", false, false },
        { "empty", "", false, false },
        { "binary", std::string ("\x00\x9f\x01", 3), false, false },
        { "model not a string", "{\"model\": 5, \"centrePad\": 4}", false, true },
        { "model text broken", "{\"model\": \"{ nope\", \"centrePad\": 4}", false, true },
        { "stray text, then the object", [] {
              // The tempo of 150 differs from the 97.5 of editedModel, so applying this text is
              // sure to change the model.
              Model other;
              other.bpm = 150.0;
              // The juce::var made from this pointer below takes shared ownership, so nothing here
              // deletes it.
              auto* doc = new juce::DynamicObject();
              doc->setProperty ("model", pf::rhythmText (other));
              return "xx " + sf::jsonLine (juce::var (doc)).toStdString();
          }(),
          true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = home.workspace().getChildFile ("bad.zdrums");
        // Written with an explicit size, because the binary case starts with a zero byte that
        // would end a C string.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto doc = sf::parseSavedJson (file);

        Model model = editedModel();
        const auto before = zib::velka::savePresetText (model);
        TestPads pads (home.workspace());
        // Junk, the array, the empty file and the binary one stop here. The array does hold an
        // object with a model in it, but only a top-level object counts.
        if (sf::isObject (doc))
            applyProject (model, pads, doc);
        EXPECT_EQ (zib::velka::savePresetText (model) != before, c.modelChanges);
        // With a broken model text applyProject still goes on to the kit, hence one application.
        EXPECT_EQ (pads.kitAppliedCount, c.kitApplies ? 1 : 0);
    }
}
