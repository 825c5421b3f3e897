// The workspace rescan's listing and pad order, over folders made here.

#include "services/WorkspaceRescan.h"
#include "support/HostileSamples.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
using zib::velka::WorkspaceRescan;

class WorkspaceRescanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        workspace = juce::File::createTempFile ("velka-workspace");
        ASSERT_TRUE (workspace.createDirectory().wasOk());
    }
    void TearDown() override { workspace.deleteRecursively (false); }

    void make (const juce::StringArray& paths)
    {
        for (const auto& path : paths)
        {
            const auto file = workspace.getChildFile (path);
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("RIFF");
        }
    }

    // Paths relative to the workspace, in list order, joined by " | ".
    juce::String listed() const
    {
        juce::StringArray names;
        for (const auto& file : WorkspaceRescan::listSounds (workspace))
            names.add (file.getRelativePathFrom (workspace));
        return names.joinIntoString (" | ");
    }

    juce::File workspace;
};

TEST_F (WorkspaceRescanTest, OrderingRules)
{
    struct Case
    {
        const char* what;
        juce::StringArray files;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "a kit name in a sub-folder does not count",
          { "Sub/808 Kick.wav", "Trap Snare.wav" }, { "Trap Snare.wav", "Sub/808 Kick.wav" } },
        { "kit names first in table order, then the rest sorted",
          { "Brushes.wav", "808 Kick.wav", "aaa.wav" }, { "808 Kick.wav", "Brushes.wav", "aaa.wav" } },
        { "no kit names: upper case sorts first and the first kick already leads",
          { "Snare.wav", "BigKick.wav", "kick2.wav" }, { "BigKick.wav", "Snare.wav", "kick2.wav" } },
        { "no kit names: the first kick moves to the front",
          { "Clap.wav", "Hat.wav", "Deep KICK.wav", "kick 2.wav" },
          { "Deep KICK.wav", "Clap.wav", "Hat.wav", "kick 2.wav" } },
        { "resource forks are never listed",
          { "._808 Kick.wav", "808 Kick.wav", "Sub/._Snare.wav" }, { "808 Kick.wav" } },
        { "kit names match exactly and case-sensitively",
          { "808 kick.wav", "Trap Snare 2.wav", "Hard Flam.wav" }, { "Hard Flam.wav", "808 kick.wav", "Trap Snare 2.wav" } },
        { "WAV files only, the extension in any case",
          { "a.WAV", "b.aif", "c.AIFF", "d.flac", "e.mp3", "f.ogg", "g.zkit", "h.txt", "i.wav", "j.Wav" },
          { "a.WAV", "i.wav", "j.Wav" } },
        { "equal names keep a fixed order by path",
          { "B/Tom.wav", "A/Tom.wav", "Floor Tom.wav" }, { "Floor Tom.wav", "A/Tom.wav", "B/Tom.wav" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        workspace.deleteRecursively (false);
        workspace.createDirectory();
        make (c.files);
        EXPECT_EQ (listed(), c.expected.joinIntoString (" | "));
    }
}

TEST_F (WorkspaceRescanTest, TwentySoundsFillSixteenPadsInKitOrder)
{
    juce::StringArray files;
    for (const auto* name : WorkspaceRescan::defaultKitOrder())
        files.add (juce::String (name) + ".wav");
    files.add ("Extra A.wav");
    files.add ("Extra B.wav");
    files.add ("Loops/Zed.wav");
    files.add ("Loops/Alpha.wav");
    files.add ("Loops/Beta.flac");
    // Reverse the creation order: the listing must not depend on it.
    for (int i = files.size(); --i >= 0;)
        make ({ files[i] });

    const auto sounds = WorkspaceRescan::listSounds (workspace);
    ASSERT_EQ (sounds.size(), 20);
    const auto pads = WorkspaceRescan::padFiles (sounds);
    for (int pad = 0; pad < WorkspaceRescan::kPadCount; ++pad)
    {
        SCOPED_TRACE (pad);
        EXPECT_EQ (pads[static_cast<size_t> (pad)].getFileNameWithoutExtension(),
                   WorkspaceRescan::defaultKitOrder()[static_cast<size_t> (pad)]);
    }
    // The rest follow in plain character order of their names.
    EXPECT_EQ (sounds[16].getFileName(), "Alpha.wav");
    EXPECT_EQ (sounds[17].getFileName(), "Extra A.wav");
    EXPECT_EQ (sounds[18].getFileName(), "Extra B.wav");
    EXPECT_EQ (sounds[19].getFileName(), "Zed.wav");
}

TEST_F (WorkspaceRescanTest, FiveSoundsLeaveElevenPadsEmpty)
{
    make ({ "Warm Cowbell.wav", "zap.wav", "Trap Clap.wav", "Kits/808 Kick.wav", "Bit Snare.wav", "Floor Tom.aiff" });
    const auto pads = WorkspaceRescan::padFiles (WorkspaceRescan::listSounds (workspace));
    const juce::StringArray expected { "Trap Clap.wav", "Bit Snare.wav", "Warm Cowbell.wav", "808 Kick.wav", "zap.wav" };
    for (int pad = 0; pad < WorkspaceRescan::kPadCount; ++pad)
    {
        SCOPED_TRACE (pad);
        if (pad < 5)
            EXPECT_EQ (pads[static_cast<size_t> (pad)].getFileName(), expected[pad]);
        else
            EXPECT_EQ (pads[static_cast<size_t> (pad)], juce::File());
    }
}

TEST_F (WorkspaceRescanTest, MissingFolderGivesNoSounds)
{
    EXPECT_TRUE (WorkspaceRescan::listSounds (workspace.getChildFile ("missing")).isEmpty());
    EXPECT_TRUE (WorkspaceRescan::listSounds (juce::File()).isEmpty());
}

// The user's own folder may gather sounds through links; a link back up the
// tree must neither hang the rescan nor list a sound twice.
TEST_F (WorkspaceRescanTest, LinksInTheChosenFolderAreFollowedOnce)
{
    const auto elsewhere = juce::File::createTempFile ("velka-elsewhere");
    elsewhere.createDirectory();
    elsewhere.getChildFile ("Snare.wav").replaceWithText ("RIFF");
    elsewhere.getChildFile ("Deep/Clap.wav").create();
    elsewhere.getChildFile ("Elsewhere Kick.wav").replaceWithText ("RIFF");
    ASSERT_TRUE (elsewhere.createSymbolicLink (workspace.getChildFile ("Linked"), true));
    ASSERT_TRUE (elsewhere.getChildFile ("Elsewhere Kick.wav").createSymbolicLink (workspace.getChildFile ("Kick link.wav"), true));
    make ({ "Hat.wav", "Sub/Tom.wav" });
    // Cycles: a link to the workspace itself, and one from the linked folder back to it.
    ASSERT_TRUE (workspace.createSymbolicLink (workspace.getChildFile ("Sub/Up"), true));
    ASSERT_TRUE (workspace.createSymbolicLink (elsewhere.getChildFile ("Back"), true));
    // A link that points nowhere is no sound.
    ASSERT_TRUE (workspace.getChildFile ("gone.wav").createSymbolicLink (workspace.getChildFile ("Dangling.wav"), true));

    const auto sounds = WorkspaceRescan::listSounds (workspace);
    juce::StringArray names;
    for (const auto& file : sounds)
        names.add (file.getFileName());
    // Sorted by name, then the first "kick" to the front; the linked folder's
    // own kick is listed under both of its names.
    EXPECT_EQ (names.joinIntoString (" | "),
               "Elsewhere Kick.wav | Clap.wav | Hat.wav | Kick link.wav | Snare.wav | Tom.wav");
    for (const auto& file : sounds)
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    elsewhere.deleteRecursively (false);
}

TEST_F (WorkspaceRescanTest, DefaultKitIsTheFirstOfItsName)
{
    const juce::Array<juce::File> kits { workspace.getChildFile ("Kits/Other.zkit"),
                                         workspace.getChildFile ("Kits/roduvod ozuvur.zkit"),
                                         workspace.getChildFile ("Kits/Roduvod Ozuvur.zkit"),
                                         workspace.getChildFile ("Roduvod Ozuvur.zkit") };
    EXPECT_EQ (WorkspaceRescan::defaultKitIndex (kits), 2);
    EXPECT_EQ (WorkspaceRescan::defaultKitIndex ({}), -1);
    EXPECT_EQ (WorkspaceRescan::defaultKitIndex ({ kits[0], kits[1] }), -1);
}
} // namespace

namespace
{
// The workspace lists every file of the table (each is then decoded or
// refused by the pad loader), never a directory, a FIFO or a device: a
// rescan opens what it lists, and those would block it or never end.
TEST (WorkspaceRescanHostile, ListsFilesOnly)
{
    zib::test::ScratchFolder scratch;
    velka::test::forEachHostileSample (scratch.folder(), [] (const velka::test::HostileSample& sample, const juce::File& file,
                                                             const juce::File& good) {
        const auto sounds = WorkspaceRescan::listSounds (good.getParentDirectory());
        EXPECT_TRUE (sounds.contains (good));
        EXPECT_EQ (sounds.contains (file), sample.regularFile);
    });
}
} // namespace
