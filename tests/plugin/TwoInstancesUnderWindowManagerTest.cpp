// Two instances of the plug-in loaded from one bundle in the VST3 test host,
// both editors open side by side under a window manager, driven the way a
// user does it (the pointer through the X server): removing one
// instance leaves the other's window live (its timer repaints it while the
// transport rolls, and it takes a click), in every order of closing and
// opening. It runs in a child process on an X display of its own, with
// openbox on it.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/PrivateDesktop.h"
#include "support/Vst3TestHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_TWO_INSTANCES_CHILD_RUN";
constexpr const char* kScreen = "3200x1200x24"; // two editors side by side
constexpr int kLiveMs = 1500;

// The pointer and the screen's pixels, through the X server: XTest's fake
// input goes where a user's would (focus, window manager and all).
class XDesk
{
public:
    XDesk() : xtst_ (dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
    {
        if (xtst_ == nullptr || ! xlib_.ready())
            return;
        motion_ = reinterpret_cast<FakeMotion> (dlsym (xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<FakeButton> (dlsym (xtst_, "XTestFakeButtonEvent"));
        if (motion_ != nullptr && button_ != nullptr)
            display_ = xlib_.openDisplay (nullptr);
    }

    ~XDesk()
    {
        if (display_ != nullptr)
            xlib_.closeDisplay (display_);
        if (xtst_ != nullptr)
            dlclose (xtst_);
    }

    bool ready() const { return display_ != nullptr; }

    void click (juce::Point<int> screen)
    {
        motion_ (display_, -1, screen.x, screen.y, 0);
        xlib_.sync (display_, 0);
        juce::Thread::sleep (30);
        button_ (display_, 1, 1, 0);
        button_ (display_, 1, 0, 0);
        xlib_.sync (display_, 0);
    }

    // The screen's pixels in an area (a hash of them: equal hashes, equal pictures).
    std::size_t picture (juce::Rectangle<int> area)
    {
        auto* image = xlib_.getImage (display_, xlib_.defaultRoot (display_), area.getX(), area.getY(),
                                      static_cast<unsigned> (area.getWidth()), static_cast<unsigned> (area.getHeight()), ~0ul,
                                      2 /* ZPixmap */);
        if (image == nullptr)
            return 0;
        const auto hash = std::hash<std::string_view> {}(
            std::string_view (image->data, static_cast<std::size_t> (image->bytesPerLine) * static_cast<std::size_t> (image->height)));
        xlib_.freeData (image->data);
        xlib_.freeData (image);
        return hash;
    }

private:
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned, int, unsigned long);

    Xlib xlib_;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    FakeMotion motion_ = nullptr;
    FakeButton button_ = nullptr;
};

// Where the window's controls are, in editor coordinates: read from an
// editor of this process laid out at the plug-in's size (the same code).
struct Layout
{
    juce::Point<int> rateUp;

    static Layout at (juce::Point<int> size)
    {
        auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        zib::velka::DrumPluginEditor editor (*processor);
        editor.setSize (size.x, size.y);
        auto& w = editor.window();
        auto centreOf = [&editor] (juce::Component& c, juce::Rectangle<float> area) {
            return editor.getLocalArea (&c, area).getCentre().roundToInt();
        };
        return { centreOf (w.centreRateStepper, w.centreRateStepper.incrementBounds()) };
    }
};

// One instance with its editor open at a place on the screen.
struct Instance
{
    Vst3TestHost host;
    juce::Point<int> place;

    explicit Instance (juce::Point<int> at) : place (at)
    {
        const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        host.prepare (kTestRate, kTestBlock);
        host.play (120.0);
    }

    bool open()
    {
        if (host.openEditor() == nullptr)
            return false;
        host.editorWindow()->setTopLeftPosition (place.x, place.y);
        return true;
    }

    juce::Rectangle<int> screenArea() { return host.editorWindow()->getContentComponent()->getScreenBounds(); }
    juce::Point<int> onScreen (juce::Point<int> inEditor) { return screenArea().getPosition() + inEditor; }
};

class Desk
{
public:
    std::vector<Instance*> rolling;

    // Blocks of a playing transport for every instance while the message loop turns.
    void runFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < end)
        {
            for (auto* i : rolling)
                i->host.process (kTestBlock);
            pumpMessages (10);
        }
    }

    // The window repaints on its own while the transport rolls.
    bool repaints (XDesk& desk, Instance& instance)
    {
        const auto area = instance.screenArea();
        const auto before = desk.picture (area);
        for (int waited = 0; waited < kLiveMs; waited += 100)
        {
            runFor (100);
            if (desk.picture (area) != before)
                return true;
        }
        return false;
    }

    // A click on the rate's + changes the instance's state.
    bool takesAClick (XDesk& desk, Instance& instance, const Layout& layout)
    {
        const auto before = instance.host.getPluginState();
        desk.click (instance.onScreen (layout.rateUp));
        for (int waited = 0; waited < kLiveMs; waited += 100)
        {
            runFor (100);
            if (instance.host.getPluginState() != before)
                return true;
        }
        return false;
    }
};

void removingOneLeavesTheOtherLive()
{
    XDesk desk;
    ASSERT_TRUE (desk.ready()) << "Xlib and XTest";
    PackFolder pack;
    pack.add ("kick.wav", 12000);

    auto a = std::make_unique<Instance> (juce::Point<int> { 20, 40 });
    auto b = std::make_unique<Instance> (juce::Point<int> { 1620, 40 });
    Desk run;
    run.rolling = { a.get(), b.get() };
    ASSERT_TRUE (a->open());
    ASSERT_TRUE (b->open());
    run.runFor (800);
    const auto layout = Layout::at (a->screenArea().getBottomRight() - a->screenArea().getPosition());
    ASSERT_TRUE (run.repaints (desk, *a));
    ASSERT_TRUE (run.takesAClick (desk, *a, layout)) << "the test's own click must work before anything is removed";

    // B's window closed, then reopened and closed: A stays live each time.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("B's editor closed, round " + std::to_string (round));
        b->host.closeEditor();
        run.runFor (300);
        EXPECT_TRUE (run.repaints (desk, *a));
        EXPECT_TRUE (run.takesAClick (desk, *a, layout));
        ASSERT_TRUE (b->open());
        run.runFor (500);
        EXPECT_TRUE (run.repaints (desk, *b));
    }

    // A closed and reopened while B stays open, then B removed with its editor open.
    a->host.closeEditor();
    run.runFor (300);
    EXPECT_TRUE (run.repaints (desk, *b));
    EXPECT_TRUE (run.takesAClick (desk, *b, layout));
    ASSERT_TRUE (a->open());
    run.runFor (500);

    run.rolling = { a.get() };
    b.reset();
    run.runFor (300);
    {
        SCOPED_TRACE ("B removed with its editor open");
        EXPECT_TRUE (run.repaints (desk, *a));
        EXPECT_TRUE (run.takesAClick (desk, *a, layout));
    }
    // Closed and opened again after the removal: live, not blank.
    a->host.closeEditor();
    run.runFor (200);
    ASSERT_TRUE (a->open());
    run.runFor (500);
    EXPECT_TRUE (run.repaints (desk, *a));
    EXPECT_TRUE (run.takesAClick (desk, *a, layout));
    a->host.closeEditor();
    run.runFor (200);
}

const bool kRegisteredRemoval = registerChildTest (kChildRunVariable, "TwoInstancesUnderWindowManager", "RemovingOneLeavesTheOtherLive",
                                                   __FILE__, __LINE__, removingOneLeavesTheOtherLive);

TEST (TwoInstancesUnderWindowManager, ChildRunRemovingOneLeavesTheOtherLive)
{
    if (isChildRun (kChildRunVariable))
        GTEST_SKIP() << "already the child run";

    PrivateDesktop desktop (kScreen);
    ASSERT_TRUE (desktop.name().isNotEmpty()) << "Xvfb and openbox (scripts/setup-deps.sh) must start";
    const auto child = runChildTest (kChildRunVariable, "TwoInstancesUnderWindowManager.RemovingOneLeavesTheOtherLive",
                                     { "DISPLAY=" + desktop.name() });
    ASSERT_TRUE (child.started);
    EXPECT_TRUE (child.passed()) << child.output;
}
} // namespace
