// The plug-in state as a host stores and restores it, and the pads a new
// instance loads from the pack folder: the exact text, round trips into fresh
// instances, malformed pad lines, hostile files and links, and a few hundred
// damaged blobs.

#include "plugin/ProcessorTestKit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <random>

namespace
{
using namespace zib::test;
using zib::velka::Model;

constexpr int kShortFrames = 4800; // 0.1 s at 48 kHz

class State : public PluginFixture
{
protected:
    std::string state() { return textOf (host.getPluginState()); }

    // Fresh instance in the same pack folder.
    void reload()
    {
        host.release();
        load();
    }

    // Output peak of one bar with ring 0 firing the given pads every quarter.
    float peakPlaying (std::uint32_t pads)
    {
        Model m = doublesModel();
        m.centre.mute = true;
        m.rings[0].pads = pads;
        const auto lines = padLinesOf (state());
        restore (m, lines);
        host.clearCapture();
        host.play (120.0, 0.0);
        host.processInBlocks (24000, kTestBlock);
        const float peak = host.capturedPeak();
        // The master effects' tails die away before the next measurement.
        host.stop();
        host.processInBlocks (48000, kTestBlock);
        return peak;
    }
};

TEST_F (State, AFreshInstanceSavesItsModelAndItsDefaultPads)
{
    pack->add ("Snares/Snare 1.wav", kShortFrames);
    pack->add ("Kick 1.wav", kShortFrames, 44100.0, 2);
    reload();

    EXPECT_EQ (presetTextOf (state()), zib::velka::savePresetText (doublesModel()));
    EXPECT_EQ (padLinesOf (state()), "0=Kick 1.wav\n1=Snares/Snare 1.wav\n");
}

TEST_F (State, DefaultPadsPutTheKickFirstThenSortByNameAndSkipResourceForks)
{
    // 20 files in the folder and below it; "Tight Kick" sorts late but plays first.
    const char* names[] = { "a.wav", "B.wav", "c.wav", "d.wav", "e.WAV", "f.wav", "g.wav", "h.wav", "i.wav", "j.wav",
                            "sub/k.wav", "sub/l.wav", "sub/deeper/m.wav", "n.wav", "o.wav", "p.wav", "q.wav",
                            "r.wav", "s.wav", "Tight Kick.wav" };
    for (const char* n : names)
        pack->add (n, 480);
    pack->add ("._a.wav", 480);
    pack->add ("sub/._kick.wav", 480);
    ASSERT_TRUE (pack->folder().getChildFile ("notes.txt").replaceWithText ("not audio"));
    reload();

    // Code-point order: upper case first ("B", "Tight Kick"), then lower case.
    const std::string expected = "0=Tight Kick.wav\n1=B.wav\n2=a.wav\n3=c.wav\n4=d.wav\n5=e.WAV\n6=f.wav\n7=g.wav\n"
                                 "8=h.wav\n9=i.wav\n10=j.wav\n11=sub/k.wav\n12=sub/l.wav\n13=sub/deeper/m.wav\n"
                                 "14=n.wav\n15=o.wav\n";
    EXPECT_EQ (padLinesOf (state()), expected);
}

TEST_F (State, FolderSearchesSurviveLinkCyclesAndTheTailFollowsTheLongestSample)
{
    pack->add ("one.wav", 48000);
    pack->add ("inner/two.wav", 24000, 48000.0, 2);
    ASSERT_EQ (::symlink (pack->folder().getFullPathName().toRawUTF8(),
                          pack->folder().getChildFile ("inner/loop").getFullPathName().toRawUTF8()),
               0);
    reload();

    const auto lines = padLinesOf (state());
    EXPECT_EQ (lines, "0=one.wav\n1=inner/two.wav\n") << "each file once, none through the link";
    EXPECT_NEAR (host.instance().getTailLengthSeconds(), 1.0, 1e-3);

    // A shorter sample never lowers the tail.
    pack->add ("short.wav", 480);
    restore (doublesModel(), "1=short.wav\n");
    EXPECT_NEAR (host.instance().getTailLengthSeconds(), 1.0, 1e-3);
}

TEST_F (State, RestoreIntoAFreshInstanceGivesTheSameParametersAndMidi)
{
    pack->add ("kick.wav", kShortFrames);
    pack->add ("hat.wav", kShortFrames);
    Model m = doublesModel();
    m.swing = 0.58;
    m.accentOn = true;
    m.rings[0].pads = 1u;
    m.rings[1].n = 12;
    m.rings[1].k = 5;
    m.rings[1].rotate = 2;
    m.rings[1].mult = 4;
    m.rings[1].pads = 1u << 1;
    m.rings[1].sends = 1u << 9;
    m.rings[3].padInverts = 1u << 4;
    m.centre.rate = 8;
    restore (m, "0=kick.wav\n1=hat.wav\n");
    const auto saved = host.getState();

    const auto playEightBars = [this] {
        host.clearCapture();
        host.play (120.0, 0.0);
        host.processInBlocks (8 * 4 * 24000, kTestBlock);
        host.stop();
        host.process (kTestBlock);
        return notesOf (host);
    };
    const auto firstNotes = playEightBars();
    const auto firstParams = host.parameters();
    ASSERT_GT (firstNotes.size(), 100u);

    reload();
    host.setState (saved);
    const auto secondParams = host.parameters();
    ASSERT_EQ (secondParams.size(), firstParams.size());
    for (size_t i = 0; i < firstParams.size(); ++i)
        EXPECT_EQ (secondParams[i].value, firstParams[i].value) << firstParams[i].name;
    EXPECT_EQ (playEightBars(), firstNotes);
    EXPECT_EQ (host.getState(), saved);
}

TEST_F (State, SavedRestoredAndSavedAgainIsByteIdentical)
{
    pack->add ("x/y z.wav", kShortFrames);
    Model m = doublesModel();
    m.rings[2].pads = 0xF0F0;
    m.stutterLatch = true;
    restore (m, "3=x/y z.wav\n9=/not/here/at all.wav\n");
    const auto first = host.getPluginState();
    host.setPluginState (first);
    EXPECT_EQ (host.getPluginState(), first);
    EXPECT_EQ (padLinesOf (textOf (first)), "3=x/y z.wav\n9=/not/here/at all.wav\n");
}

TEST_F (State, MalformedPadLinesChangeNothing)
{
    pack->add ("kick.wav", kShortFrames);
    restore (doublesModel(), "2=kick.wav\n");
    const auto before = state();

    const char* sections[] = {
        "16=kick.wav\n",
        "-1=kick.wav\n",
        "2=\n",
        "no equals sign\n",
        "99999999999999999999999=kick.wav\n",
        // Twenty digits that a 64-bit product past its limit wraps to 8.
        "93246521989593793088=kick.wav\n",
        "-93246521989593793088=kick.wav\n",
        "",
        "\n\n\n",
    };
    for (const char* s : sections)
    {
        SCOPED_TRACE (s);
        restore (doublesModel(), s);
        EXPECT_EQ (state(), before);
    }

    // A state without the marker restores the model only.
    Model other = doublesModel();
    other.rings[0].n = 7;
    host.setPluginState (blockOf (zib::velka::savePresetText (other)));
    EXPECT_EQ (padLinesOf (state()), "2=kick.wav\n");
    EXPECT_EQ (host.findParameter ("n0")->getText (host.parameterValue ("n0"), 8), "7");

    // Leading spaces and a sign are read; a later line for a pad wins.
    restore (doublesModel(), " +5=a.wav\n5=kick.wav\nx=b.wav\n");
    EXPECT_EQ (padLinesOf (state()), "0=b.wav\n2=kick.wav\n5=kick.wav\n");
}

TEST_F (State, ReferencesLoadRegularFilesOnlyAndFullPathsWithoutAPack)
{
    const auto outside = pack->outside().getChildFile ("loud.wav");
    ASSERT_TRUE (writeWav (outside, 24000));
    ASSERT_EQ (::mkfifo (pack->folder().getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO or a device would block the reader; they are not opened.
    restore (doublesModel(), "0=fifo.wav\n1=/dev/zero\n");
    EXPECT_EQ (padLinesOf (state()), "0=fifo.wav\n1=/dev/zero\n");
    EXPECT_EQ (peakPlaying (0b11), 0.0f);

    // A full path sounds even when there is no pack folder at all.
    host.release();
    pack.reset(); // its environment goes back before the next one is set
    pack = std::make_unique<PackFolder> (false);
    load();
    const auto outsideB = pack->outside().getChildFile ("loud.wav");
    ASSERT_TRUE (writeWav (outsideB, 24000));
    restore (doublesModel(), "0=" + outsideB.getFullPathName().toStdString() + "\n1=rel.wav\n");
    EXPECT_EQ (padLinesOf (state()), "0=" + outsideB.getFullPathName().toStdString() + "\n1=rel.wav\n");
    EXPECT_GT (peakPlaying (0b01), 0.01f);
    EXPECT_EQ (peakPlaying (0b10), 0.0f) << "a relative reference needs the pack folder";
    EXPECT_NEAR (host.instance().getTailLengthSeconds(), 0.5, 1e-3);
}

TEST_F (State, AStereoFileLoadsItsLeftChannel)
{
    // The fixture writes the right channel as the inverse of the left one.
    ASSERT_TRUE (writeWav (pack->folder().getChildFile ("stereo.wav"), 12000, 48000.0, 2));
    ASSERT_TRUE (writeWav (pack->folder().getChildFile ("mono.wav"), 12000, 48000.0, 1));

    std::vector<std::vector<float>> outputs;
    for (const char* file : { "stereo.wav", "mono.wav" })
    {
        reload();
        Model m = doublesModel();
        m.centre.mute = true;
        m.rings[0].pads = 1u;
        restore (m, std::string ("0=") + file + "\n");
        host.play (120.0, 0.0);
        host.processInBlocks (12000, kTestBlock);
        outputs.emplace_back (host.capturedChannel (0), host.capturedChannel (0) + host.capturedSamples());
    }
    ASSERT_EQ (outputs[0].size(), outputs[1].size());
    EXPECT_GT (*std::max_element (outputs[1].begin(), outputs[1].end()), 0.01f);
    for (size_t i = 0; i < outputs[0].size(); ++i)
        ASSERT_NEAR (outputs[0][i], outputs[1][i], 1e-6f) << "sample " << i;
}

TEST_F (State, ASampleClaimingHoursLoadsOnlyWhatTheFileHolds)
{
    // A WAV header announcing a data chunk of 2 GB followed by 64 frames.
    juce::MemoryOutputStream wav;
    const juce::uint32 dataBytes = 0x7FFFFFF0u;
    wav.write ("RIFF", 4);
    wav.writeInt (static_cast<int> (dataBytes + 36));
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);     // PCM
    wav.writeShort (1);     // mono
    wav.writeInt (48000);
    wav.writeInt (96000);
    wav.writeShort (2);
    wav.writeShort (16);
    wav.write ("data", 4);
    wav.writeInt (static_cast<int> (dataBytes));
    for (int i = 0; i < 64; ++i)
        wav.writeShort (static_cast<short> (i * 100));
    ASSERT_TRUE (pack->folder().getChildFile ("huge.wav").replaceWithData (wav.getData(), wav.getDataSize()));

    restore (doublesModel(), "0=huge.wav\n");
    EXPECT_DOUBLE_EQ (host.instance().getTailLengthSeconds(), 64.0 / 48000.0);
    EXPECT_EQ (padLinesOf (state()), "0=huge.wav\n");
}

TEST_F (State, DamagedBlobsRestoreWithoutHarmAndLeaveAPlayableInstance)
{
    pack->add ("kick.wav", 480);
    Model m = doublesModel();
    m.rings[1].pads = 0b11;
    m.rings[1].sends = 0xFFC0;
    const auto good = stateText (m, "0=kick.wav\n1=kick.wav\n");

    std::mt19937 rng (20240611u);
    const auto pick = [&rng] (std::size_t n) { return std::uniform_int_distribution<std::size_t> (0, n - 1) (rng); };
    const std::string alphabet = "{}[]\":,0123456789-+.eE \n=\\/abcnullfalsetrue==ZIB-SAMPLES==\xff\xc3";
    host.play (120.0, 0.0);
    for (int i = 0; i < 300; ++i)
    {
        std::string blob;
        switch (i % 3)
        {
            case 0: // random bytes, sometimes from the document's own alphabet
                for (std::size_t n = pick (400); n > 0; --n)
                    blob += i % 2 ? alphabet[pick (alphabet.size())] : static_cast<char> (pick (256));
                break;
            case 1: // truncated
                blob = good.substr (0, pick (good.size() + 1));
                break;
            default: // mutated in a few places
                blob = good;
                for (std::size_t n = 1 + pick (8); n > 0; --n)
                    blob[pick (blob.size())] = static_cast<char> (pick (256));
                break;
        }
        SCOPED_TRACE (i);
        host.setPluginState (blockOf (blob));
        host.process (kTestBlock);
    }

    // Still an instrument: a good state plays again and saves as it came.
    host.stop();
    host.process (kTestBlock);
    restore (m, "0=kick.wav\n1=kick.wav\n");
    EXPECT_EQ (presetTextOf (state()), zib::velka::savePresetText (m));
    EXPECT_TRUE (juce::String (padLinesOf (state())).startsWith ("0=kick.wav\n1=kick.wav\n"));
    host.clearCapture();
    host.play (120.0, 0.0);
    host.processInBlocks (4 * 24000, kTestBlock);
    host.stop();
    host.process (kTestBlock);
    const auto notes = notesOf (host);
    EXPECT_GT (onsOf (notes).size(), 10u);
    expectBalanced (notes);
}
} // namespace
