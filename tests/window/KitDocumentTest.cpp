// The kit object: a full round trip through a file into fresh pads, the
// bad-files table, what each part of a load keeps, the cells' reconciling of
// pitch, choke, voices and region, missing samples, and numbers from files
// limited before they become integers.

#include "window/KitDocument.h"

#include "DocumentTestKit.h"
#include "dsp/engine/MasterEffects.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

namespace kd = zib::velka::kit_document;
namespace sf = zib::velka::saved_files;
using velka::test::TestPads;

namespace
{
// Pads in one kit. It bounds the loops below, and the rhythm masks use one bit per pad: bit 0 is
// the first pad and 0x8000 the sixteenth.
constexpr int kPads = 16;
using velka::test::framesOf;
using velka::test::fillDistinct;

// Loads the kit text into fresh pads over the same workspace.
void loadInto (TestPads& pads, const juce::var& kit, zib::velka::KitParts parts = {})
{
    // Drained before the kit is applied, so that what is compared afterwards comes from this load.
    // The check on the report is non-fatal: a lost sample names its reference and the caller's
    // field comparisons still run. Samples that were found but not decoded stand in another list,
    // which this helper does not look at.
    pads.drain();
    const auto report = kd::apply (kit, parts, pads.bench, pads.engine, pads);
    EXPECT_TRUE (report.missingSamples.isEmpty()) << report.missingSamples.references().joinIntoString (", ");
}

juce::var parse (const juce::String& text) { return juce::JSON::parse (text); }
} // namespace

// The source pads are written as one JSON line, read back with the saved-file parser and applied
// to a second set of pads. Both sets stand over the same workspace, because the file holds
// relative references that resolve only against the folder they were written for.
TEST (KitDocument, SixteenSamplesRoundTripThroughAFileIntoFreshPads)
{
    velka::test::TemporaryHome home;
    TestPads source (home.workspace());
    fillDistinct (source);
    // A fatal assertion inside a helper ends that helper and not the test that called it, so the
    // test asks for itself and stops before comparing half-filled pads.
    if (HasFatalFailure())
        return;

    const auto file = home.workspace().getChildFile ("Mine.zkit");
    ASSERT_TRUE (sf::writeText (file, sf::jsonLine (source.buildKit())));
    const auto kit = sf::parseSavedJson (file);
    ASSERT_TRUE (sf::isObject (kit));
    EXPECT_EQ (kit["pads"][3]["file"].toString(), "Kit/pad 3.wav") << "references are relative to the workspace";

    TestPads loaded (home.workspace());
    loadInto (loaded, kit);

    for (int i = 0; i < kPads; ++i)
    {
        SCOPED_TRACE (i);
        const auto slot = static_cast<size_t> (i);
        // Compared in two places on purpose: the bench keeps the pad record (file, pitch, region),
        // while the engine has a configuration of its own. A load that updated one and not the
        // other would pass half of these checks.
        EXPECT_EQ (loaded.bench.pads.files[slot], source.bench.pads.files[slot]);
        EXPECT_TRUE (loaded.bench.pads.settings[slot] == source.bench.pads.settings[slot]);
        EXPECT_EQ (loaded.engine.sampleFrames (i), framesOf (i));
        const auto& a = loaded.engine.padConfig (i);
        const auto& b = source.engine.padConfig (i);
        EXPECT_EQ (a.gain, b.gain);
        EXPECT_EQ (a.pitch, b.pitch);
        EXPECT_EQ (a.muteGroup, b.muteGroup);
        EXPECT_EQ (a.polyphony, b.polyphony);
        EXPECT_EQ (a.mute, b.mute);
        EXPECT_EQ (a.solo, b.solo);
        EXPECT_EQ (a.filterCutoff, b.filterCutoff);
        EXPECT_EQ (a.distortionStyle, b.distortionStyle);
        EXPECT_EQ (a.chainOrderFilterFirst, b.chainOrderFilterFirst);
        EXPECT_EQ (a.send[0], b.send[0]);
        EXPECT_EQ (a.send[1], b.send[1]);
        // Of the sixteen pads just index 4 is muted in the source, so a mute that lands on the
        // wrong pad, or on all of them, shows up here.
        EXPECT_EQ (loaded.model.padMute[i], i == 4);
    }
    EXPECT_EQ (loaded.bench.assignments.onsets, source.bench.assignments.onsets);
    EXPECT_EQ (loaded.bench.assignments.rests, source.bench.assignments.rests);
    EXPECT_EQ (loaded.bench.padPans, source.bench.padPans);
    // The bench counts the centre pad from 0 and the file counts from 1: index 5 here is stored as
    // 6, just as a file's 9 is read as index 8 in the table of the next test.
    EXPECT_EQ (loaded.bench.assignments.centrePad, 5);
    EXPECT_FALSE (loaded.bench.playOnSelect);
    EXPECT_TRUE (loaded.engine.sendPreFader[0]);
    EXPECT_EQ (loaded.engine.busReverb.decaySec, 4.5f);
    EXPECT_EQ (loaded.engine.busDelay.type, 1);
    EXPECT_TRUE (loaded.engine.busDelay.freeze);
    EXPECT_TRUE (loaded.engine.getEffectsState().masterComp.enabled) << "the main out was applied";
    EXPECT_EQ (zib::velka::presetFromEffects (loaded.engine.getEffectsState()),
               zib::velka::presetFromEffects (source.engine.getEffectsState()));
    // The serialized kits are compared last. They catch a saved key that no check above names,
    // such as one added to the kit later.
    EXPECT_EQ (loaded.kitLine(), source.kitLine()) << "the whole kit state comes back";
}

// The bytes of each case go to disk unparsed and come back through the saved-file parser, so both
// the parser and the apply step meet the bad input. A case passes when its check holds on pads
// that were given four loaded samples, a gain and masks beforehand.
TEST (KitDocument, BadFilesNeverCrashOrAskAndLeaveTheStateAsTheReaderSays)
{
    velka::test::TemporaryHome home;
    const auto sample = home.workspace().getChildFile ("one.wav");
    ASSERT_TRUE (velka::test::writeSine (sample, 3000, 200.0));

    struct Case
    {
        const char* name;
        std::string bytes;
        std::function<void (TestPads&, const juce::String& before)> check;
    };
    // For input that gives no kit object: the serialized state must equal the one taken just
    // before the load, and the load must not count as an applied kit.
    auto unchanged = [] (TestPads& p, const juce::String& before)
    {
        EXPECT_EQ (p.kitLine(), before);
        EXPECT_EQ (p.kitAppliedCount, 0);
    };
    // The binary case passes its length of 5 explicitly. Its first byte is zero, and a string
    // built from the pointer alone would stop there and repeat the empty case.
    const Case cases[] = {
        { "junk", "junk junk", unchanged },
        { "an array", "[{\"centrePad\": 3}]", unchanged },
        { "empty", "", unchanged },
        { "binary", std::string ("\x00\x01\xfe\xff\x80", 5), unchanged },
        { "two objects, the last wins", "{\"centrePad\": 3}{\"centrePad\": 9}",
          [] (TestPads& p, const juce::String&) { EXPECT_EQ (p.bench.assignments.centrePad, 8); } },
        { "wrong types", R"({"centrePad": "abc", "multiSource": "no", "ringPadMasks": {"0": 1}, "ringPadInverts": 5,
                            "pads": "x", "sends": 3, "pans": "y", "sendPreFader": 1, "busReverb": [1], "busDelay": "z", "fx": 2})",
          [] (TestPads& p, const juce::String&)
          {
              // Text that is no number ends at index 0, the first pad, which is also where a
              // missing key ends.
              EXPECT_EQ (p.bench.assignments.centrePad, 0);
              EXPECT_FALSE (p.bench.multiSource);
              // Masks and inverts differ when their key is no array. The onsets keep the 0x20 set
              // before the load, but the rests are cleared: index 2 held 0x4 and must now be 0.
              EXPECT_EQ (p.bench.assignments.onsets[1], 0x0020u) << "not an array: the masks stay";
              EXPECT_EQ (p.bench.assignments.rests[2], 0u) << "not an array: no inverts";
              EXPECT_TRUE (p.engine.isPadLoaded (1)) << "no cells: the pads stay";
              EXPECT_EQ (p.bench.padPans[1], 0.0f);
              EXPECT_FALSE (p.engine.busReverb.enabled);
              EXPECT_FALSE (p.engine.busDelay.enabled);
              EXPECT_TRUE (p.engine.getEffectsState().masterComp.enabled) << "no object: the defaults";
              EXPECT_EQ (zib::velka::presetFromEffects (p.engine.getEffectsState()), zib::velka::FxPreset {});
          } },
        { "wrong types inside a cell", R"({"pads": [{"file": "one.wav", "semitones": "3", "cents": [], "start": "20", "end": {},
                                          "reverse": "true", "loop": "2", "gain": "0.25", "muted": 1, "filterCutoff": "900"}]})",
          [] (TestPads& p, const juce::String&)
          {
              // Numbers written as text are still read, so "3" gives 3 semitones and "20" a start
              // at frame 20, and a muted of 1 counts as true. Values with no number in them take
              // the default: the empty array gives 0 cents, and the empty object gives an end of
              // 3000, the frames written to one.wav above.
              const auto& pad = p.bench.pads.settings[0];
              EXPECT_EQ (pad.semitones, 3);
              EXPECT_EQ (pad.cents, 0);
              EXPECT_EQ (pad.params.startFrame, 20);
              EXPECT_EQ (pad.params.endFrame, 3000) << "an unreadable end takes the default, the length";
              EXPECT_TRUE (pad.params.reversed);
              EXPECT_EQ (pad.params.playType, 2);
              EXPECT_FLOAT_EQ (p.engine.padConfig (0).gain, 0.25f);
              EXPECT_TRUE (p.engine.padConfig (0).mute);
              EXPECT_FLOAT_EQ (p.engine.padConfig (0).filterCutoff, 900.0f);
          } },
        { "20 pads: the first 16", [] {
              // Cell i carries pitch i, so a kept cell can be told from its neighbours. The four
              // cells beyond the sixteenth must be dropped without writing past the pads.
              std::string s = "{\"pads\": [";
              for (int i = 0; i < 20; ++i)
                  s += std::string (i ? "," : "") + "{\"file\": \"one.wav\", \"pitch\": " + std::to_string (i) + "}";
              return s + "]}";
          }(),
          [] (TestPads& p, const juce::String&)
          {
              // Pitch stops at 24 semitones, but the indices here end at 15, so each pad simply
              // shows its own index.
              for (int i = 0; i < kPads; ++i)
                  EXPECT_EQ (p.bench.pads.settings[static_cast<size_t> (i)].semitones, std::min (i, 24));
          } },
        { "3 pads change only pads 1 to 3", R"({"pads": [{"file": ""}, {"file": ""}, {"file": ""}]})",
          [] (TestPads& p, const juce::String&)
          {
              // An empty file name is an order to unload the pad, while a pad with no cell is left
              // alone. Index 3 therefore keeps both its sample and the 0.3 gain given before the
              // load.
              EXPECT_FALSE (p.engine.isPadLoaded (0));
              EXPECT_FALSE (p.engine.isPadLoaded (2));
              EXPECT_TRUE (p.engine.isPadLoaded (3));
              EXPECT_FLOAT_EQ (p.engine.padConfig (3).gain, 0.3f);
          } },
        { "the older ringPads key", R"({"ringPads": [1, 5, 0, 20]})",
          [] (TestPads& p, const juce::String&)
          {
              // This key names one pad per ring, counted from 1, and becomes a mask with a single
              // bit: 5 gives 1 << 4 = 0x10. Numbers outside 1 to 16 go to the nearest end, so 0
              // gives 0x1 and 20 gives 0x8000.
              EXPECT_EQ (p.bench.assignments.onsets, (std::array<std::uint32_t, 4> { 0x1, 0x10, 0x1, 0x8000 }));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPads pads (home.workspace());
        // The checks above depend on these starting values. Pads 0 to 3 hold a sample and a gain
        // of 0.3, and the masks are not empty, so "kept" and "cleared" give different results.
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_TRUE (pads.loadWavIntoPad (i, sample));
            pads.engine.setPadGain (i, 0.3f);
        }
        pads.bench.assignments.onsets = { 0x1, 0x20, 0x400, 0x8000 };
        pads.bench.assignments.rests = { 0, 0, 0x4, 0 };
        // Taken after the whole setup; any change to the pads below this line would make the
        // unchanged cases fail.
        const auto before = pads.kitLine();

        const auto file = home.workspace().getChildFile ("bad.zkit");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto kit = sf::parseSavedJson (file);
        const auto report = kd::apply (kit, {}, pads.bench, pads.engine, pads);
        EXPECT_TRUE (report.missingSamples.isEmpty());
        c.check (pads, before);
    }
}

TEST (KitDocument, AMissingOrUnloadableSampleLeavesItsPadEmptyAndIsReportedForWhatItIs)
{
    velka::test::TemporaryHome home;
    const auto a = home.workspace().getChildFile ("a.wav");
    const auto b = home.workspace().getChildFile ("b.wav");
    ASSERT_TRUE (velka::test::writeSine (a, 1000, 100.0));
    ASSERT_TRUE (velka::test::writeSine (b, 1200, 300.0));
    const auto broken = home.workspace().getChildFile ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio"));

    // Pads 0 and 1 start with a good sample. Finding them empty later proves that the failed load
    // cleared them, not merely that nothing arrived.
    TestPads pads (home.workspace());
    ASSERT_TRUE (pads.loadWavIntoPad (0, a));
    ASSERT_TRUE (pads.loadWavIntoPad (1, a));

    const auto kit = parse (R"({"pads": [{"file": "gone/snare.wav"}, {"file": "broken.wav"}, {"file": "b.wav"}]})");
    // One reference of each kind: no such file, a file that does not decode, and a good one. A
    // failure does not end the load, since the third pad must still get b.wav.
    const auto report = kd::apply (kit, {}, pads.bench, pads.engine, pads);

    velka::test::expectOnly (report.missingSamples, 0, "gone/snare.wav");
    // It is there: not called missing, and the decode's own words say why.
    velka::test::expectOnly (report.unloadedSamples, 1, "broken.wav", "not a sound file");
    EXPECT_FALSE (pads.engine.isPadLoaded (0));
    EXPECT_FALSE (pads.engine.isPadLoaded (1));
    EXPECT_TRUE (pads.engine.isPadLoaded (2));

    // A later save cannot write pad 0's earlier sample under the missing reference.
    const auto saved = pads.buildKit();
    // The failed references are not kept for saving either: a kit saved now has empty names for
    // both pads. The indices here count from 0, while the message below counts from 1.
    EXPECT_EQ (saved["pads"][0]["file"].toString(), "");
    EXPECT_EQ (saved["pads"][1]["file"].toString(), "");
    EXPECT_EQ (saved["pads"][2]["file"].toString(), "b.wav");

    // Each pad on a line of its own, numbered as the grid numbers them, with why.
    EXPECT_EQ (sf::loadReportMessage (report), "These pads were left without a sample:\n"
                                               "Pad 1: gone/snare.wav - not found\n"
                                               "Pad 2: broken.wav - not a sound file");
}

TEST (KitDocument, EachPartOfALoadKeepsWhatItDoesNotTake)
{
    velka::test::TemporaryHome home;
    TestPads source (home.workspace());
    fillDistinct (source);
    if (HasFatalFailure())
        return;
    const auto kit = source.buildKit();

    TestPads pads (home.workspace());
    const auto other = home.workspace().getChildFile ("other.wav");
    ASSERT_TRUE (velka::test::writeSine (other, 5000, 500.0));
    for (int i = 0; i < kPads; ++i)
    {
        // Every value set in this block differs from what the source kit holds for it, so a part
        // that loads although it is switched off cannot go unnoticed.
        ASSERT_TRUE (pads.loadWavIntoPad (i, other));
        pads.engine.setPadGain (i, 0.7f);
        pads.engine.setPadMute (i, i == 2);
        pads.bench.padSends[static_cast<size_t> (i)] = { 0.5f, 0.5f };
        pads.bench.padPans[static_cast<size_t> (i)] = 0.25f;
    }
    pads.bench.assignments.onsets = { 0xF, 0xF0, 0xF00, 0xF000 };
    pads.bench.assignments.centrePad = 11;
    pads.engine.setBusReverb ({ true, 0.1f, 1.0f, 0.0f, 9000.0f, 50.0f });
    pads.drain();

    // With all three parts off, what is left to load is the sample, its settings and the pad
    // effects. Gain and mute must stay as they were although the samples beside them are replaced.
    loadInto (pads, kit, { .mixer = false, .rhythm = false, .mainOut = false });
    for (int i = 0; i < kPads; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (pads.bench.pads.files[static_cast<size_t> (i)], source.bench.pads.files[static_cast<size_t> (i)]);
        // The source spreads its pitch from -8 on the first pad to 7 on the last, so this also
        // proves that the cells went to their own pads.
        EXPECT_EQ (pads.bench.pads.settings[static_cast<size_t> (i)].semitones, i - 8);
        EXPECT_FLOAT_EQ (pads.engine.padConfig (i).gain, 0.7f);
        EXPECT_EQ (pads.engine.padConfig (i).mute, i == 2);
        EXPECT_EQ (pads.engine.padConfig (i).filterCutoff, 200.0f + 100.0f * i) << "pad effects always load";
        EXPECT_EQ (pads.bench.padPans[static_cast<size_t> (i)], 0.25f);
        EXPECT_EQ (pads.bench.padSends[static_cast<size_t> (i)][0], 0.5f);
    }
    EXPECT_EQ (pads.bench.assignments.onsets, (std::array<std::uint32_t, 4> { 0xF, 0xF0, 0xF00, 0xF000 }));
    EXPECT_EQ (pads.bench.assignments.centrePad, 11);
    EXPECT_EQ (pads.engine.busReverb.size, 0.1f);
    EXPECT_FALSE (pads.engine.getEffectsState().masterComp.enabled) << "a kit through the card never changes the master effects";
}

TEST (KitDocument, TheMainOutReplacesTheWholeMasterEffectsLimitedAndWithTheDistortionOff)
{
    velka::test::TemporaryHome home;
    TestPads pads (home.workspace());
    // These compressor values are deliberately not the defaults. The kit below leaves them all
    // out, so any that survive would show that the load merged into the old state instead of
    // replacing it.
    auto comp = pads.engine.getEffectsState().masterComp;
    comp.glueEnabled = true;
    comp.glueRatio = 8.0f;
    comp.bassMono = true;
    comp.monoFrequency = 90.0f;
    comp.width = 0.4f;
    pads.engine.setMasterComp (comp);
    // Switched on here and again in the kit, so the distortion can end up off only if the load
    // itself forces it, whatever either side says.
    pads.engine.setDistortionEnabled (true);

    loadInto (pads, parse (R"({"fx": {"filter": {"cutoff": 5, "resonance": 40, "type": 9, "enabled": true},
                                      "distortion": {"enabled": true, "drive": 9},
                                      "comp": {"output": {"ceiling": -1.5}}}})"),
              { .mixer = false, .rhythm = false, .mainOut = true });
    const auto& fx = pads.engine.getEffectsState();
    // Values outside a range move to its nearest end: cutoff 5 to 20, resonance 40 to 12, drive 9
    // to 5. Filter type 9 ends as HighPass, so no number from a file becomes an enum value that
    // does not exist.
    EXPECT_EQ (fx.filterCutoff, 20.0f);
    EXPECT_EQ (fx.filterResonance, 12.0f);
    EXPECT_EQ (fx.filterType, zib::dsp::FilterType::HighPass);
    EXPECT_TRUE (fx.filterEnabled);
    EXPECT_EQ (fx.distortionDrive, 5.0f);
    EXPECT_FALSE (fx.distortionEnabled) << "the window has no switch for the global distortion";
    EXPECT_TRUE (fx.masterComp.enabled);
    EXPECT_FALSE (fx.masterComp.glueEnabled);
    // The ratio goes from 8 to 4, the mono frequency from 90 to 120 and the width from 0.4 to 1,
    // the defaults of the record. The ceiling is the one compressor value the kit names.
    EXPECT_EQ (fx.masterComp.glueRatio, 4.0f);
    EXPECT_FALSE (fx.masterComp.bassMono);
    EXPECT_EQ (fx.masterComp.monoFrequency, 120.0f);
    EXPECT_EQ (fx.masterComp.width, 1.0f);
    EXPECT_EQ (fx.masterComp.ceiling, -1.5f);
    EXPECT_EQ (fx.masterComp.bandThreshold[1], -16.0f) << "what the kit leaves out takes the record's default";
}

TEST (KitDocument, CellsReconcileTheEnginesValuesWithThePadRecord)
{
    velka::test::TemporaryHome home;
    const auto sample = home.workspace().getChildFile ("s.wav");
    ASSERT_TRUE (velka::test::writeSine (sample, 4000, 200.0));

    struct Case
    {
        const char* name;
        const char* cell;
        // What the pad record should hold. The engine's group and polyphony follow separately
        // below, because they can differ from the record: a looped pad with voices on still plays
        // with a polyphony of 1.
        int semitones, cents, choke, start, end;
        bool voices;
        int engineGroup, enginePolyphony;
    };
    // Pitch is split toward zero, so -3.25 gives -3 semitones and -25 cents, and -40 stops at -24
    // and -100. A semitones key wins over pitch and is not limited to that range. A start past the
    // 4000 frames stops at 4000, and an end before the start becomes the full length. The lowest
    // int is written as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        { "pitch without semitones", R"({"pitch": 2.5})", 2, 50, 0, 0, 4000, false, 0, 1 },
        { "negative pitch", R"({"pitch": -3.25})", -3, -25, 0, 0, 4000, false, 0, 1 },
        { "pitch below the range", R"({"pitch": -40})", -24, -100, 0, 0, 4000, false, 0, 1 },
        { "semitones kept without limits", R"({"pitch": 1, "semitones": 30})", 30, 0, 0, 0, 4000, false, 0, 1 },
        { "mute group 7", R"({"muteGroup": 7})", 0, 0, 4, 0, 4000, false, 4, 1 },
        { "polyphony 8, one-shot", R"({"polyphony": 8, "loop": 0})", 0, 0, 0, 0, 4000, true, 0, 4 },
        { "polyphony 8, looped", R"({"polyphony": 8, "loop": 1})", 0, 0, 0, 0, 4000, true, 0, 1 },
        { "start beyond the length", R"({"start": 9000, "end": 100})", 0, 0, 0, 4000, 4000, false, 0, 1 },
        { "end before the start", R"({"start": 300, "end": 200})", 0, 0, 0, 300, 4000, false, 0, 1 },
        { "huge numbers", R"({"start": 1e300, "end": -1e300, "muteGroup": -1e300, "polyphony": 1e300,
                              "semitones": 1e300, "cents": -1e300, "pitch": 1e300, "gain": 1e300})",
          2147483647, -2147483647 - 1, 0, 4000, 4000, false, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPads pads (home.workspace());
        ASSERT_TRUE (pads.loadWavIntoPad (0, sample));
        auto cell = parse (c.cell);
        // The parsed var shares its object by reference, so setting the property through the
        // pointer changes the cell itself. The file is added here to keep the table to the keys
        // under test.
        cell.getDynamicObject()->setProperty ("file", "s.wav");
        // Allocated bare because juce::var counts references: the var made in the apply call takes
        // ownership and frees the object.
        auto* kit = new juce::DynamicObject();
        kit->setProperty ("pads", juce::Array<juce::var> { cell });
        kd::apply (juce::var (kit), {}, pads.bench, pads.engine, pads);
        const auto& p = pads.bench.pads.settings[0];
        EXPECT_EQ (p.semitones, c.semitones);
        EXPECT_EQ (p.cents, c.cents);
        EXPECT_EQ (p.choke, c.choke);
        EXPECT_EQ (p.voices, c.voices);
        EXPECT_EQ (p.params.startFrame, c.start);
        EXPECT_EQ (p.params.endFrame, c.end);
        EXPECT_EQ (pads.engine.padConfig (0).muteGroup, c.engineGroup);
        EXPECT_EQ (pads.engine.padConfig (0).polyphony, c.enginePolyphony);
        // 1e300 does not fit a float and would turn into infinity if converted before being
        // limited. The level in decibels must stay within -24 to 6 for every case, not just this
        // one.
        EXPECT_TRUE (std::isfinite (pads.engine.padConfig (0).gain));
        EXPECT_GE (p.params.levelDb, -24.0f);
        EXPECT_LE (p.params.levelDb, 6.0f);
    }
}

TEST (KitDocument, RhythmAndMixerKeysTakeTheirDefaultsAndLimits)
{
    velka::test::TemporaryHome home;
    struct Case
    {
        const char* name;
        const char* kit;
        std::function<void (TestPads&)> check;
    };
    const Case cases[] = {
        { "centre pad 0 loads as pad 1", R"({"centrePad": 0})", [] (TestPads& p) { EXPECT_EQ (p.bench.assignments.centrePad, 0); } },
        { "centre pad 17 loads as pad 16", R"({"centrePad": 17})", [] (TestPads& p) { EXPECT_EQ (p.bench.assignments.centrePad, 15); } },
        { "centre pad missing is pad 1", R"({})", [] (TestPads& p) { EXPECT_EQ (p.bench.assignments.centrePad, 0); } },
        { "centre pad far beyond", R"({"centrePad": 1e300})", [] (TestPads& p) { EXPECT_EQ (p.bench.assignments.centrePad, 15); } },
        { "no busReverb switches the reverb off", R"({})", [] (TestPads& p) { EXPECT_FALSE (p.engine.busReverb.enabled); } },
        { "reverb values limited", R"({"busReverb": {"enabled": true, "size": 3, "decaySec": 0, "lowCutHz": 1e9}})",
          [] (TestPads& p)
          {
              // The reverb values are limited one by one: size 3 becomes 1, a decay of 0 becomes
              // 0.3 s, and a low cut of 1e9 becomes 1000 Hz.
              EXPECT_TRUE (p.engine.busReverb.enabled);
              EXPECT_EQ (p.engine.busReverb.size, 1.0f);
              EXPECT_FLOAT_EQ (p.engine.busReverb.decaySec, 0.3f);
              EXPECT_EQ (p.engine.busReverb.lowCutHz, 1000.0f);
              EXPECT_EQ (p.engine.busReverb.dampingHz, 8000.0f);
          } },
        { "a synced delay takes its time from the tempo", R"({"busDelay": {"enabled": true, "sync": true, "division": 9, "timeSec": 1.9}})",
          [] (TestPads& p)
          {
              // Division 9 stops at 7, the last one. As sync is on, the stored 1.9 s is passed
              // over and the time is worked out from division 7 at the 90 BPM the loop below sets.
              EXPECT_TRUE (p.delay.sync);
              EXPECT_EQ (p.delay.division, 7);
              EXPECT_FLOAT_EQ (p.engine.busDelay.timeSec, zib::dsp::DigitalDelay::divisionSeconds (7, 90.0f));
          } },
        { "sends and pans limited", R"({"sends": [[2, -1], [0.5], "x"], "pans": [-3, 0.5]})",
          [] (TestPads& p)
          {
              // A pair must be complete to count: [0.5] leaves the second pad at the 0.2 set
              // before the load. In a full pair each value is limited to 0 to 1, and the result
              // must reach the engine as well as the bench.
              EXPECT_EQ (p.bench.padSends[0][0], 1.0f);
              EXPECT_EQ (p.bench.padSends[0][1], 0.0f);
              EXPECT_EQ (p.bench.padSends[1][0], 0.2f) << "a short pair keeps the sends";
              EXPECT_EQ (p.bench.padPans[0], -1.0f);
              EXPECT_EQ (p.bench.padPans[1], 0.5f);
              EXPECT_EQ (p.bench.padPans[2], 0.0f);
              EXPECT_EQ (p.engine.padConfig (0).send[0], 1.0f);
          } },
        { "masks keep their low 16 bits", R"({"ringPadMasks": [65537, -5, 1e300], "ringPadInverts": [3]})",
          [] (TestPads& p)
          {
              // Values are limited first and masked afterwards. 65537 is 0x10001 and keeps 0x1, -5
              // stops at 0 instead of turning into a pattern of high bits, and 1e300 stops at a
              // maximum whose low 16 bits are all set. The fourth ring has no entry and keeps its
              // 0x77.
              EXPECT_EQ (p.bench.assignments.onsets[0], 1u);
              EXPECT_EQ (p.bench.assignments.onsets[1], 0u);
              EXPECT_EQ (p.bench.assignments.onsets[2], 0xFFFFu);
              EXPECT_EQ (p.bench.assignments.onsets[3], 0x77u) << "beyond the array: kept";
              EXPECT_EQ (p.bench.assignments.rests[0], 3u);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPads pads (home.workspace());
        // The tempo must be set before the kit is applied, since the synced delay reads it during
        // the load. The reverb is switched on further down so that the case without busReverb has
        // something to switch off.
        pads.model.bpm = 90.0;
        pads.bench.padSends[1] = { 0.2f, 0.2f };
        pads.bench.assignments.onsets = { 0x11, 0x22, 0x44, 0x77 };
        pads.engine.setBusReverb ({ true, 0.5f, 2.0f, 10.0f, 8000.0f, 120.0f });
        kd::apply (parse (c.kit), {}, pads.bench, pads.engine, pads);
        c.check (pads);
    }
}

// The pads a kit replaces are those whose sample applying it changes: a
// cell that names the sample its pad holds (by any reference) leaves it.
TEST (KitDocument, ThePadsAKitReplacesAreThoseWhoseSampleItChanges)
{
    velka::test::TemporaryHome home;
    TestPads pads (home.workspace());
    fillDistinct (pads);
    if (HasFatalFailure())
        return;
    // One pad is emptied so that the table can also cover a pad with no sample: naming a lost file
    // there changes nothing, naming a real one does.
    pads.clearPadSample (9);

    struct Case
    {
        const char* name;
        std::function<void (juce::var& kit)> change;
        // Expected answer as a mask with bit n for pad index n, so 1u << 3 means that the fourth
        // pad alone loses its sample.
        std::uint32_t replaced;
    };
    // Gives a pointer into the kit itself, so the cases edit it in place. The pointer belongs to
    // the kit and must not outlive it.
    const auto cell = [] (juce::var& kit, int pad) { return kit["pads"][pad].getDynamicObject(); };
    const Case cases[] = {
        { "the kit as the pads are", [] (juce::var&) {}, 0 },
        { "settings only", [&] (juce::var& kit) { cell (kit, 2)->setProperty ("pitch", 7.0); cell (kit, 2)->setProperty ("gain", 0.1); }, 0 },
        { "another pad's sample", [&] (juce::var& kit) { cell (kit, 3)->setProperty ("file", "Kit/pad 4.wav"); }, 1u << 3 },
        { "its own sample by its full path",
          [&] (juce::var& kit) { cell (kit, 5)->setProperty ("file", velka::test::sampleFile (home.workspace(), 5).getFullPathName()); }, 0 },
        { "no sample", [&] (juce::var& kit) { cell (kit, 6)->setProperty ("file", ""); }, 1u << 6 },
        { "a sample not there", [&] (juce::var& kit) { cell (kit, 7)->setProperty ("file", "Kit/gone.wav"); }, 1u << 7 },
        { "an empty pad left empty, and one not found there",
          [&] (juce::var& kit) { cell (kit, 9)->setProperty ("file", "Kit/gone.wav"); }, 0 },
        { "an empty pad given a sample", [&] (juce::var& kit) { cell (kit, 9)->setProperty ("file", "Kit/pad 1.wav"); }, 1u << 9 },
        { "two cells, the second another sample",
          [&] (juce::var& kit) {
              // The first cell still names its own sample and the second takes the first pad's.
              // The cells from index 2 on are removed; the count of 16 is more than are left, and
              // the array cuts it to what it has. Pads without a cell keep their samples, so just
              // bit 1 is set.
              cell (kit, 1)->setProperty ("file", "Kit/pad 0.wav");
              kit["pads"].getArray()->removeRange (2, kPads);
          },
          1u << 1 },
        { "no cells", [] (juce::var& kit) { kit.getDynamicObject()->removeProperty ("pads"); }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each case, so one case's edits do not reach the next. The pads are shared
        // by all cases, which means that asking which pads would be replaced must not change them.
        auto kit = pads.buildKit();
        c.change (kit);
        EXPECT_EQ (kd::padsReplaced (kit, pads.bench, pads.engine, pads), c.replaced);
        // What applying the kit does agrees.
        TestPads applied (home.workspace());
        // A second set with the same samples and the same empty pad takes the real load. The
        // prediction is then held against which file entries actually changed, so the two cannot
        // drift apart unseen.
        fillDistinct (applied);
        applied.clearPadSample (9);
        const auto before = applied.bench.pads.files;
        kd::apply (kit, {}, applied.bench, applied.engine, applied);
        for (int pad = 0; pad < kPads; ++pad)
            EXPECT_EQ (applied.bench.pads.files[static_cast<size_t> (pad)] != before[static_cast<size_t> (pad)],
                       (c.replaced & (1u << pad)) != 0)
                << pad;
    }
    // A void value, as a failed parse gives, replaces no pad.
    EXPECT_EQ (kd::padsReplaced (juce::var(), pads.bench, pads.engine, pads), 0u);
}

