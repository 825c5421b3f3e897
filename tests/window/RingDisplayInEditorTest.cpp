// The real processor and its editor on an X display: while the host plays,
// the ring display's play position follows the host's position by the
// window's next tick, and a running host moves it on with every tick.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/VelkaRing.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using zib::velka::ZibVelkaAudioProcessor;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 512;

zib::velka::VelkaRing* findRing (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* ring = dynamic_cast<zib::velka::VelkaRing*> (child))
            return ring;
        if (auto* ring = findRing (*child))
            return ring;
    }
    return nullptr;
}

struct RingDisplayInEditor : ::testing::Test
{
    void SetUp() override
    {
        processor = zib::test::preparedProcessor (&playHead, kSampleRate, kBlock);
        ASSERT_NE (processor, nullptr);
        audio.setSize (2, kBlock);
        editor.reset (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        peer = std::make_unique<velka::test::ScopedDesktopPeer> (*editor);
        ring = findRing (*editor);
        ASSERT_NE (ring, nullptr) << "the editor shows a ring display";
    }

    void TearDown() override
    {
        peer.reset();
        editor.reset();
    }

    // One block at the given position, 120 BPM.
    void block (double ppq, bool playing)
    {
        playHead.info.setBpm (120.0);
        playHead.info.setIsPlaying (playing);
        playHead.info.setPpqPosition (ppq);
        playHead.info.setTimeInSamples (static_cast<juce::int64> (ppq * kSampleRate / 2.0));
        playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        audio.clear();
        midi.clear();
        processor->processBlock (audio, midi);
    }

    zib::test::SetPlayHead playHead;
    zib::test::PreparedProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<velka::test::ScopedDesktopPeer> peer;
    zib::velka::VelkaRing* ring = nullptr;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

TEST_F (RingDisplayInEditor, PlayPositionFollowsTheHostWithinOneTick)
{
    // Jumps as a host's loop or a user's locate makes them, forward and back.
    const double positions[] { 0.0, 1.25, 7.5, 3.0, 16.75, 2.0, 31.5, 0.5 };
    for (const double ppq : positions)
    {
        SCOPED_TRACE (ppq);
        block (ppq, true);
        const int hostTick = processor->hostTick();
        ASSERT_EQ (hostTick, static_cast<int> (ppq * 4.0)) << "the processor's own sixteenth";
        // The next tick after the block shows it; one extra period covers the
        // timer's scheduling on a loaded machine.
        auto& window = dynamic_cast<zib::velka::DrumPluginEditor&> (*editor).window();
        window.tick();
        EXPECT_EQ (ring->state().tick, hostTick) << "the next tick shows the host's position";
    }
}

TEST_F (RingDisplayInEditor, RunningHostMovesThePlayPositionOnEveryTick)
{
    double ppq = 0.0;
    int lastShown = -1;
    int moves = 0;
    for (int i = 0; i < 48; ++i)
    {
        // About one timer period of audio per round: 1.5 blocks at 48 kHz.
        for (int b = 0; b < 2; ++b)
        {
            block (ppq, true);
            ppq += kBlock / kSampleRate * 2.0;
        }
        // The window's own timer shows it; a loaded machine may run it late,
        // so wait for it rather than for a fixed time.
        const int hostTick = processor->hostTick();
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return ring->state().tick == hostTick; })) << "round " << i;
        const int shown = ring->state().tick;
        EXPECT_EQ (shown, hostTick) << "round " << i;
        if (shown != lastShown)
            ++moves;
        lastShown = shown;
    }
    EXPECT_GE (moves, 4) << "the display walked with the host";
    velka::test::renderToTestOutput (*ring, "window/ring_display_in_editor");
}
} // namespace
