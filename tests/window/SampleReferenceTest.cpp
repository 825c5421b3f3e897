// Sample references: relative with forward slashes only inside the workspace
// the processor also resolves against, else full paths; and the way back,
// including bare names found in the workspace's sub-folders.

#include "support/JuceTestEnvironment.h"
#include "window/SampleReference.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

using zib::velka::SampleReference;
namespace files = zib::test::window;

namespace
{
// Lays out a small sample workspace on disk and checks the text kept for a sample, in both
// directions. The first test turns files into references under different pairs of workspace and
// restore folder, then resolves each one again. The second starts from the reference text and adds
// a list of known sounds to search by name. Two of the files share the name snare.wav in different
// sub-folders, so a search by bare name has a real choice to make. SetUp runs afresh before each
// test.
class SampleReferenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        workspace = scratch.file ("Pack");
        kick = files::writeWav (workspace.getChildFile ("Drums/kick.wav"), { 0.5f }, 16);
        deepSnare = files::writeWav (workspace.getChildFile ("Drums/Kicks/snare.wav"), { 0.5f }, 16);
        laterSnare = files::writeWav (workspace.getChildFile ("Zeta/snare.wav"), { 0.5f }, 16);
        outside = files::writeWav (scratch.file ("Elsewhere/clap.wav"), { 0.5f }, 16);
        other = scratch.file ("OtherPack");
        // This folder is really made, so its case differs from the missing-folder one: both
        // folders exist and simply are not the same.
        other.createDirectory();
    }

    files::ScratchFolder scratch;
    juce::File workspace, kick, deepSnare, laterSnare, outside, other;
};

TEST_F (SampleReferenceTest, ReferencesAreRelativeOnlyWhereTheyResolveOnRestore)
{
    struct Case
    {
        const char* what;
        juce::File workspace;
        juce::File restoreFolder;
        juce::File file;
        juce::String expected;
    };
    // kick under Pack becomes "Drums/kick.wav" when Pack is also the restore folder. With
    // OtherPack as the restore folder that text would point to OtherPack/Drums/kick.wav, so the
    // full path is kept.
    const Case cases[] = {
        { "inside the workspace", workspace, workspace, kick, "Drums/kick.wav" },
        { "deeper inside", workspace, workspace, deepSnare, "Drums/Kicks/snare.wav" },
        { "outside the workspace", workspace, workspace, outside, outside.getFullPathName() },
        { "no workspace folder", scratch.file ("Missing"), scratch.file ("Missing"), kick, kick.getFullPathName() },
        { "workspace is not where a session restores from", workspace, other, kick, kick.getFullPathName() },
        { "no file", workspace, workspace, juce::File(), juce::String() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const SampleReference refs (c.workspace, c.restoreFolder);
        EXPECT_EQ (refs.referenceFor (c.file), c.expected);
        if (c.file != juce::File())
        {
            // No sound list was given to refs, so the way back has to work from the path alone,
            // without the search by name.
            EXPECT_EQ (refs.resolve (refs.referenceFor (c.file)), c.file) << "round trip";
        }
    }
}

TEST_F (SampleReferenceTest, ResolvingFollowsPathThenWorkspaceThenFirstSoundOfTheName)
{
    // The workspace's sounds in walk order, as the rescan lists them.
    const SampleReference refs (workspace, workspace, { kick, deepSnare, laterSnare });
    struct Case
    {
        const char* what;
        juce::String reference;
        juce::File expected;
    };
    // "snare.wav" is not directly in Pack, so the list decides, and deepSnare stands before
    // laterSnare. For "Old/Place/snare.wav" only the last part is searched. A missing absolute
    // path comes back as that path, not as an empty file.
    const Case cases[] = {
        { "empty", "", juce::File() },
        { "absolute, existing", outside.getFullPathName(), outside },
        { "absolute, missing", scratch.file ("gone.wav").getFullPathName(), scratch.file ("gone.wav") },
        { "relative inside", "Drums/kick.wav", kick },
        { "bare name in a sub-folder", "snare.wav", deepSnare },
        { "moved: path gone, name found", "Old/Place/snare.wav", deepSnare },
        { "unknown name", "tom.wav", juce::File() },
        { "name differs in case", "SNARE.wav", juce::File() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (refs.resolve (c.reference), c.expected);
    }
}
} // namespace
