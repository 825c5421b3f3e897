// A state sounds the same whenever the host restores it (before
// prepareToPlay, after it and before the first block, or while playing) and
// whatever the window does meanwhile (never opens, opens after the restore,
// is open throughout, or opens and closes): one table through the VST3 test
// host, every render sample for sample against the one with no window. The
// host prepares as a host starting playback does, each state is restored
// over another one, and the host's message loop runs throughout.

#include "plugin/ProcessorTestKit.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::Model;

constexpr int kKickFrames = 12000;
constexpr int kSnareFrames = 9000;
constexpr int kRenderBlocks = 375;            // 4 s of blocks at 48 kHz
constexpr int kBlocksBeforeRestore = 94;      // the mid-play restore after 1 s
constexpr int kBlocksBeforeWindow = 47;       // and the window 0.5 s later
constexpr int kWindowMs = 300;                // the window's ticks run this long
constexpr int kBlocksPerPump = 4;             // the message loop turns between blocks

// Every pad, mixer, bus and effect value changed, the stutter's sound too
// with an automatic stutter on every bar, a pad that plays in a loop, and a
// sample changed on a pad that no ring or centre fires.
juce::var wideState (const juce::var& fresh)
{
    auto state = editedSession (fresh, kKickFrames);
    Model m = modelOf (state);
    m.stutter = { .gate = 0.75f, .decay = 0.25f, .pitch = 2.0f, .ramp = 0.25f, .filter = 0.25f, .mix = 0.75f, .reverse = 1 };
    m.stutterAuto = { .on = true, .every = 1, .length = 1.0f, .rate = 0, .chance = 100, .seed = 0 };
    setModel (state, m);
    auto* pads = state.getProperty ("pads", {}).getArray();
    pads->getReference (1).getDynamicObject()->setProperty ("loop", 1);
    pads->getReference (9).getDynamicObject()->setProperty ("file", "snare.wav");
    return state;
}

// A fresh instance's state with another rhythm.
juce::var plainState (const juce::var& fresh)
{
    auto state = copyOf (fresh);
    Model m = modelOf (fresh);
    m.rings[0].k = 3;
    m.rings[2].rotate = 2;
    m.swing = 0.6;
    setModel (state, m);
    return state;
}

enum class Moment
{
    beforePrepare,
    beforeFirstBlock,
    midPlay
};

enum class Window
{
    never,
    openedAfter,
    openThroughout,
    openedAndClosed
};

const char* nameOf (Moment moment)
{
    switch (moment)
    {
        case Moment::beforePrepare: return "restored before prepareToPlay";
        case Moment::beforeFirstBlock: return "restored after prepareToPlay, before the first block";
        case Moment::midPlay: return "restored while playing";
    }
    return "";
}

const char* nameOf (Window window)
{
    switch (window)
    {
        case Window::never: return "window never opened";
        case Window::openedAfter: return "window opened after the restore";
        case Window::openThroughout: return "window open throughout";
        case Window::openedAndClosed: return "window opened and closed after the restore";
    }
    return "";
}

class RestoreMoment : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        pack.add ("kick.wav", kKickFrames);
        pack.add ("snare.wav", kSnareFrames);
        fresh = freshDocument();
        ASSERT_TRUE (fresh.isObject());
    }

    static void restore (Vst3TestHost& host, const juce::var& state) { host.setPluginState (blockOf (textOfDocument (state))); }

    static void play (Vst3TestHost& host, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            host.process (kTestBlock);
            if (b % kBlocksPerPump == 0)
                pumpMessages (1);
        }
    }

    // The window at the moment after the restore; the message loop runs as
    // long whatever the window does.
    static void windowAfterRestore (Vst3TestHost& host, Window window, const juce::String& render)
    {
        if (window == Window::openedAfter || window == Window::openedAndClosed)
        {
            ASSERT_NE (host.openEditor(), nullptr);
        }
        pumpMessages (kWindowMs);
        if (render.isNotEmpty())
            if (auto* editor = host.editorWindow() != nullptr ? host.editorWindow()->getContentComponent() : nullptr)
                velka::test::renderToTestOutput (*editor, render);
        if (window == Window::openedAndClosed)
            host.closeEditor();
    }

    // Four seconds from the start of playback, the left channel.
    std::vector<float> render (const juce::var& earlier, const juce::var& state, Moment moment, Window window,
                               const juce::String& picture = {})
    {
        Vst3TestHost host;
        EXPECT_TRUE (host.load (juce::File (VELKA_VST3_BUNDLE)).wasOk());
        if (window == Window::openThroughout)
        {
            EXPECT_NE (host.openEditor(), nullptr);
        }
        restore (host, earlier);
        if (moment == Moment::beforePrepare)
        {
            restore (host, state);
            windowAfterRestore (host, window, picture);
        }
        host.prepareAsAHostDoes (kTestRate, kTestBlock, 5.0);
        if (moment == Moment::beforeFirstBlock)
        {
            restore (host, state);
            windowAfterRestore (host, window, picture);
        }
        host.play (120.0, 0.0);
        if (moment == Moment::midPlay)
        {
            play (host, kBlocksBeforeRestore);
            restore (host, state);
            play (host, kBlocksBeforeWindow);
            windowAfterRestore (host, window, picture);
            play (host, kRenderBlocks - kBlocksBeforeRestore - kBlocksBeforeWindow);
        }
        else
        {
            play (host, kRenderBlocks);
        }
        host.closeEditor();
        return { host.capturedChannel (0), host.capturedChannel (0) + host.capturedSamples() };
    }

    PackFolder pack;
    juce::var fresh;
};

TEST_F (RestoreMoment, AStateSoundsTheSameWhenEverItIsRestoredAndWhateverTheWindowDoes)
{
    struct Row
    {
        const char* what;
        juce::var earlier, state;
    };
    const std::vector<Row> rows {
        { "a wide state with an automatic stutter, a loop and a changed sample, over a plain one", plainState (fresh),
          wideState (fresh) },
        { "a plain state over the wide one", wideState (fresh), plainState (fresh) },
    };
    const Moment moments[] = { Moment::beforePrepare, Moment::beforeFirstBlock, Moment::midPlay };
    const Window windows[] = { Window::openedAfter, Window::openThroughout, Window::openedAndClosed };

    for (const auto& row : rows)
    {
        for (const auto moment : moments)
        {
            const auto expected = render (row.earlier, row.state, moment, Window::never);
            ASSERT_GT (*std::max_element (expected.begin(), expected.end()), 0.01f) << row.what;
            for (const auto window : windows)
            {
                SCOPED_TRACE (std::string (row.what) + ", " + nameOf (moment) + ", " + nameOf (window));
                const bool pictured = &row == &rows.front() && moment == Moment::beforePrepare && window == Window::openedAfter;
                const auto played = render (row.earlier, row.state, moment, window,
                                            pictured ? "plugin/editor_over_a_state_restored_before_prepare" : "");
                ASSERT_EQ (played.size(), expected.size());
                const auto differs = std::mismatch (played.begin(), played.end(), expected.begin(),
                                                    [] (float a, float b) { return std::abs (a - b) <= 1e-6f; });
                EXPECT_EQ (differs.first, played.end())
                    << "plays otherwise from " << static_cast<double> (differs.first - played.begin()) / kTestRate << " s";
            }
        }
    }
}
} // namespace
