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

} // namespace
