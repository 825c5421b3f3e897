// The window's workspace: the start-up rescan onto the pads, the listing
// alone for an instance that holds a state, the sample-pack offer, and an
// installed pack becoming the workspace.

#include "WindowTestBridge.h"

#include "services/SamplePackSession.h"
#include "services/SamplePackTestSupport.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
using zib::velka::DrumWindow;
using velka::test::TestBridge;
using velka::test::pack::makeZip;
using velka::test::pack::PackServer;
using velka::test::pack::setVariable;

// A short decaying tone as WAV bytes, 48 kHz mono 16-bit.
juce::MemoryBlock toneWav (double hz)
{
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000.0, 1, 16, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return bytes;
        }
        juce::AudioBuffer<float> buffer (1, 4800);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::exp (-i / 900.0f)
                                        * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * i / 48000.0)));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return bytes;
}

class WorkspaceWindowTest : public velka::test::pack::PackSandbox
{
protected:
    void SetUp() override
    {
        PackSandbox::SetUp();
        velka::test::lookAndFeel();
        // The kit's desktop peer makes X errors of the window-manager-less
        // display harmless; the prompt goes on the desktop.
        juce::Component probe;
        probe.setSize (10, 10);
        velka::test::ScopedDesktopPeer peer (probe);
        workspace = sandbox.getChildFile ("pack");
        workspace.createDirectory();
        setVariable ("VELKA_PACK_DIR", workspace.getFullPathName());
    }

    void TearDown() override
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            modal->exitModalState (0);
            velka::test::pump (20);
        }
        PackSandbox::TearDown();
    }

    void addSound (const juce::String& path, double hz = 220.0)
    {
        const auto file = workspace.getChildFile (path);
        file.getParentDirectory().createDirectory();
        const auto bytes = toneWav (hz);
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }

    static juce::AlertWindow* shownAlert()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    juce::File workspace;
    TestBridge bridge;
};

TEST_F (WorkspaceWindowTest, FreshWindowLoadsTheWorkspaceOntoThePads)
{
    addSound ("zap.wav");
    addSound ("Trap Snare.wav");
    addSound ("808 Kick.wav");
    addSound ("Sub/Hat.wav");
    workspace.getChildFile ("._808 Kick.wav").replaceWithText ("fork");
    workspace.getChildFile ("Broken.wav").replaceWithText ("not audio");
    // A sample from elsewhere, on a pad the rescan must empty.
    bridge.setPadSampleName (9, "/elsewhere/old.wav");

    DrumWindow window (bridge);
    EXPECT_EQ (window.workspaceFolder, workspace);
    ASSERT_EQ (window.workspaceSounds.size(), 5);
    const char* const expected[] = { "808 Kick.wav", "Trap Snare.wav", "Broken.wav", "Sub/Hat.wav", "zap.wav" };
    for (int pad = 0; pad < 16; ++pad)
    {
        SCOPED_TRACE (pad);
        const bool loaded = pad < 5 && pad != 2;
        EXPECT_EQ (bridge.engine()->isPadLoaded (pad), loaded);
        EXPECT_EQ (bridge.padSampleName (pad), loaded ? juce::String (expected[pad]) : juce::String());
    }
    EXPECT_EQ (window.workspacePathLabel.getText(), workspace.getFullPathName());

    window.promptForSamplePack();
    EXPECT_EQ (shownAlert(), nullptr) << "a workspace with sounds is never offered the pack";
}

TEST_F (WorkspaceWindowTest, HeldStateKeepsItsPadsAndOnlyLists)
{
    addSound ("808 Kick.wav");
    bridge.setHoldsState (true);
    bridge.setPadSampleName (3, "Kept.wav");
    DrumWindow window (bridge);
    EXPECT_EQ (window.workspaceSounds.size(), 1);
    EXPECT_FALSE (bridge.engine()->isPadLoaded (0));
    EXPECT_EQ (bridge.padSampleName (3), "Kept.wav");
}

TEST_F (WorkspaceWindowTest, EmptyWorkspaceIsOfferedThePackOnRequest)
{
    DrumWindow window (bridge);
    EXPECT_TRUE (window.workspaceSounds.isEmpty());
    EXPECT_EQ (window.workspacePathLabel.getText(),
               "No drum pack workspace set - click Change to pick a folder containing WAV files");
    window.promptForSamplePack();
    ASSERT_NE (shownAlert(), nullptr);
    EXPECT_EQ (shownAlert()->getName(), "ZIB Mossbank 1");
    shownAlert()->exitModalState (zib::velka::SamplePackSession::notNow);
    velka::test::pump (50);
    EXPECT_EQ (shownAlert(), nullptr);
}

TEST_F (WorkspaceWindowTest, InstalledPackBecomesTheWorkspace)
{
    PackServer server ({ 200, makeZip ({ { "Mossbank/808 Kick.wav", toneWav (60.0) },
                                         { "Mossbank/Claps/Trap Clap.wav", toneWav (900.0) } }) });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());

    DrumWindow window (bridge);
    const auto target = sandbox.getChildFile ("chosen");
    window.installSamplePackInto (target);
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return window.workspaceFolder == target.getChildFile ("Mossbank 1"); },
                                         10000));
    EXPECT_EQ (window.workspaceSounds.size(), 2);
    EXPECT_TRUE (bridge.engine()->isPadLoaded (0));
    EXPECT_TRUE (bridge.engine()->isPadLoaded (1));
    EXPECT_EQ (bridge.padSampleName (0), "808 Kick.wav");
    EXPECT_EQ (bridge.padSampleName (1), "Claps/Trap Clap.wav");
    EXPECT_EQ (filesBelow (tmp), "");
}
} // namespace
