// The editor opened and closed many times in the VST3 test host, under a
// window manager (which frames, focuses and drops windows as a desktop's
// does), with the editor's timers running, the audio thread's flashes coming
// in and its tooltips shown: no X error reaches the host. Closing is done both
// ways hosts do it: hiding the window the editor sits in (the editor stays)
// and destroying it (the editor goes). It runs in a child process on an X
// display of its own, with openbox on it, so no other test meets that window
// manager; the child's X error handler counts every error.

#include "plugin/ProcessorTestKit.h"
#include "plugin/WindowTreeWalks.h"
#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_EDITOR_WM_CHILD_RUN";
constexpr int kCycles = 24;
constexpr int kTooltipRestMs = 900; // past the editor's 700 ms tooltip delay

// Counts every X error in the process (the host's connection and the
// plug-in's), printing what failed; the handler in place before comes back.
class XErrorCounter
{
public:
    explicit XErrorCounter (Xlib& xlib) : xlib_ (xlib) { previous_ = xlib_.setErrorHandler (count); }
    ~XErrorCounter() { xlib_.setErrorHandler (previous_); }

    static int errors() { return errors_.load(); }

private:
    static int count (void*, Xlib::ErrorEvent* event)
    {
        ++errors_;
        std::fprintf (stderr, "X error %d for request %d.%d on resource 0x%lx (serial %lu)\n", event->error_code,
                      event->request_code, event->minor_code, event->resourceid, event->serial);
        return 0;
    }

    Xlib& xlib_;
    Xlib::ErrorHandler previous_ = nullptr;
    static inline std::atomic<int> errors_ { 0 };
};

// Runs blocks of a playing transport while the message loop turns.
void runFor (Vst3TestHost& host, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        host.process (kTestBlock);
        pumpMessages (10);
    }
}

void openAndCloseManyTimes()
{
    Xlib xlib;
    ASSERT_TRUE (xlib.ready());
    PackFolder pack;
    pack.add ("kick.wav", 12000);
    pack.add ("snare.wav", 9000);

    Vst3TestHost host;
    const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    host.prepare (kTestRate, kTestBlock);
    host.play (120.0);

    // The test host's own window code walks the same windows: it is made as
    // tolerant as the plug-in's, so what is counted below is not the harness's.
    zib::velka::makeWindowTreeWalksTolerant();
    void* pointerDisplay = xlib.openDisplay (nullptr);
    ASSERT_NE (pointerDisplay, nullptr);
    XErrorCounter counter (xlib);

    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        auto* editor = host.openEditor();
        ASSERT_NE (editor, nullptr);
        runFor (host, 150);

        // The pointer crosses the pads and the header; now and then it rests
        // long enough for a tooltip to show.
        const auto area = editor->getScreenBounds();
        for (const auto& [fx, fy] : { std::pair { 0.3f, 0.15f }, std::pair { 0.6f, 0.5f }, std::pair { 0.77f, 0.08f } })
        {
            xlib.warpPointer (pointerDisplay, 0, xlib.defaultRoot (pointerDisplay), 0, 0, 0, 0,
                              area.getX() + juce::roundToInt (fx * static_cast<float> (area.getWidth())),
                              area.getY() + juce::roundToInt (fy * static_cast<float> (area.getHeight())));
            xlib.flush (pointerDisplay);
            runFor (host, 40);
        }
        runFor (host, cycle % 4 == 0 ? kTooltipRestMs : 100);

        // Closed as a host that keeps the editor does it, then as one that destroys it.
        if (cycle % 2 == 0)
        {
            host.editorWindow()->setVisible (false);
            runFor (host, 60);
            host.editorWindow()->setVisible (true);
            runFor (host, 100);
            host.editorWindow()->setVisible (false);
            runFor (host, 30);
        }
        host.closeEditor();
        runFor (host, 60);
    }
    runFor (host, 300);
    xlib.closeDisplay (pointerDisplay);
    EXPECT_EQ (XErrorCounter::errors(), 0);
}

const bool kRegistered = registerChildTest (kChildRunVariable, "EditorUnderWindowManager", "OpensAndClosesManyTimesWithoutAnXError",
                                            __FILE__, __LINE__, openAndCloseManyTimes);

TEST (EditorUnderWindowManager, ChildRunOpensAndClosesWithoutAnXError)
{
    if (isChildRun (kChildRunVariable))
        GTEST_SKIP() << "already the child run";

    PrivateDesktop desktop;
    ASSERT_TRUE (desktop.name().isNotEmpty()) << "Xvfb and openbox (scripts/setup-deps.sh) must start";

    const auto child = runChildTest (kChildRunVariable, "EditorUnderWindowManager.OpensAndClosesManyTimesWithoutAnXError",
                                     { "DISPLAY=" + desktop.name() });
    ASSERT_TRUE (child.started);
    EXPECT_TRUE (child.passed()) << child.output;
    EXPECT_FALSE (child.output.contains ("X error")) << child.output;
}
} // namespace
