// The kit and project code names samples by the window's one rule: relative
// only to a workspace the processor also resolves against on restore.

#include "WindowTestBridge.h"

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using zib::velka::DrumWindow;
namespace files = zib::test::window;

// Each reference is made and then resolved again, so a change to one direction that the other does
// not follow fails here.
TEST (WindowKitReferences, FollowTheRestoreFolderRule)
{
    velka::test::lookAndFeel();
    velka::test::ScopedTestTheme theme;
    files::ScopedHome home;
    files::ScratchFolder scratch;
    const auto pack = scratch.file ("Pack");
    const auto other = scratch.file ("Other");
    const auto kick = files::writeWav (pack.getChildFile ("Drums/Kicks/kick.wav"), { 0.5f }, 480);
    const auto outside = files::writeWav (scratch.file ("Elsewhere/snare.wav"), { 0.5f }, 480);
    const auto inOther = files::writeWav (other.getChildFile ("hat.wav"), { 0.5f }, 480);
    ::setenv ("VELKA_PACK_DIR", pack.getFullPathName().toRawUTF8(), 1);
    // The pack variable is set before the window exists and removed only after it is destroyed, so
    // the window never sees it change.
    velka::test::FakeDrumUiHost bridge;
    auto window = std::make_unique<DrumWindow> (bridge);
    // Refers to an object the window owns, so it must not be used after the reset at the end.
    auto& actions = *window->kitActions;

    struct Case
    {
        const char* name;
        juce::File workspace;
        juce::File file;
        juce::String reference;
    };
    // Only the pack folder is named by the variable. A file in it shortens to
    // "Drums/Kicks/kick.wav", while hat.wav keeps its full path although it lies directly in the
    // current workspace. The "Missing" folder is never created.
    const Case cases[] = {
        { "inside the workspace", pack, kick, "Drums/Kicks/kick.wav" },
        { "outside the workspace", pack, outside, outside.getFullPathName() },
        { "no workspace", scratch.file ("Missing"), kick, kick.getFullPathName() },
        { "a workspace the processor does not restore from", other, inOther, inOther.getFullPathName() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        window->workspaceFolder = c.workspace;
        EXPECT_EQ (actions.sampleRef (c.file), c.reference);
        EXPECT_EQ (actions.sampleRef (c.file), window->sampleRef (c.file)) << "one rule for the window and its kits";
        EXPECT_EQ (actions.resolveSampleRef (c.reference), c.file);
    }

    window->workspaceFolder = pack;
    EXPECT_EQ (actions.resolveSampleRef ("kick.wav"), kick) << "a bare name is found in a sub-folder";
    EXPECT_EQ (actions.resolveSampleRef ("Gone/nothing.wav"), juce::File()) << "an unknown name is no sample";

    ASSERT_TRUE (actions.loadWavIntoPad (3, kick, nullptr));
    // The load passes the same relative reference on to the host.
    EXPECT_EQ (bridge.padSampleName (3), "Drums/Kicks/kick.wav");
    window.reset();
    ::unsetenv ("VELKA_PACK_DIR");
}
} // namespace
