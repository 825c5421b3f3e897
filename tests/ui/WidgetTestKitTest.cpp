// The widget test kit itself: the test theme really separates its colours and
// puts the old ones back, renders agree with what was painted at both scales,
// and mouse and key events reach the component JUCE would pick.

#include "support/WidgetTestKit.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace kit = velka::test;
using namespace ZIBColors;

// Every colour a widget reads, named for failure messages.
std::vector<std::pair<std::string, juce::Colour>> readColours()
{
    // The colours are copied at the moment of the call, so the test theme must already be in force
    // when this runs. A colour missing from the list is not checked for being distinct.
    std::vector<std::pair<std::string, juce::Colour>> all {
        { "WINDOW", COLOR_WINDOW },
        { "SURFACE", COLOR_SURFACE },
        { "SURFACE_HIGHER", COLOR_SURFACE_HIGHER },
        { "BORDER", COLOR_BORDER },
        { "TEXT", COLOR_TEXT },
        { "TEXT_DIM", COLOR_TEXT_DIM },
        { "ACCENT", COLOR_ACCENT },
        { "ACCENT_ALERT", COLOR_ACCENT_ALERT },
        { "ACCENT_SCALE", COLOR_ACCENT_SCALE },
        { "ACCENT_BASS", COLOR_ACCENT_BASS },
        { "SELECTION", COLOR_SELECTION },
        { "CONTROL_ACTIVE", COLOR_CONTROL_ACTIVE },
        { "CONTROL_INACTIVE", COLOR_CONTROL_INACTIVE },
        { "CONTROL_BORDER", COLOR_CONTROL_BORDER },
        { "CHORD_BG", COLOR_CHORD_BG },
        { "CHORD_BORDER", COLOR_CHORD_BORDER },
        { "CHECKBOX_MARK", COLOR_CHECKBOX_MARK },
        { "SLIDER_TRACK", COLOR_SLIDER_TRACK },
        { "SLIDER_FILL", COLOR_SLIDER_FILL },
        { "SLIDER_THUMB", COLOR_SLIDER_THUMB },
        { "KNOB", COLOR_KNOB },
        { "KNOB_TRACK", COLOR_KNOB_TRACK },
        { "SCROLLBAR_BG", COLOR_SCROLLBAR_BG },
        { "SCROLLBAR_HANDLE", COLOR_SCROLLBAR_HANDLE },
        { "FILTER_CURVE", COLOR_FILTER_CURVE },
        { "DISTORTION_CURVE", COLOR_DISTORTION_CURVE },
        { "DELAY_CURVE", COLOR_DELAY_CURVE },
        { "ANALOG_DELAY_CURVE", COLOR_ANALOG_DELAY_CURVE },
        { "REVERB_CURVE", COLOR_REVERB_CURVE },
        { "CHORUS_CURVE", COLOR_CHORUS_CURVE },
        { "COMP_LOW", COLOR_COMP_LOW },
        { "COMP_MID", COLOR_COMP_MID },
        { "COMP_HIGH", COLOR_COMP_HIGH },
        { "COMP_MONO", COLOR_COMP_MONO },
        // Constants no widget should read: still apart from the ones above.
        { "SURFACE_CARD", COLOR_SURFACE_CARD },
        { "TEXT_PRIMARY", COLOR_TEXT_PRIMARY },
        { "ACCENT_PRIMARY", COLOR_ACCENT_PRIMARY },
        { "BORDER_DARK", COLOR_BORDER_DARK },
    };
    // These colours are looked up by token id and not through a constant. They join the same list,
    // so they are compared with the constants as well as with one another.
    for (const char* id : { "surface.window", "textEditor.backgroundActive", "text.onActive", "series.0", "series.1",
                            "series.2", "series.3", "series.4", "playhead", "harmony.outside" })
        all.emplace_back (id, kit::token (id));
    return all;
}

// The largest difference in any one of red, green and blue. For (10, 20, 30) and (10, 80, 35) it
// is 60. The channels are widened to int before subtracting, so a negative difference is handled
// by abs and does not wrap. Alpha plays no part, which is why opacity is checked separately.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

TEST (ScopedTestTheme, EveryReadColourIsOpaqueAndFarFromEveryOther)
{
    const kit::ScopedTestTheme theme;
    const auto colours = readColours();
    for (std::size_t i = 0; i < colours.size(); ++i)
    {
        SCOPED_TRACE (colours[i].first);
        // A translucent colour would blend with what lies under it, and the pixel read back would
        // no longer equal the constant.
        EXPECT_TRUE (colours[i].second.isOpaque());
        EXPECT_NE (colours[i].second, juce::Colours::black);
        EXPECT_NE (colours[i].second, juce::Colours::white);
        // Starting at i + 1 compares each pair once and keeps a colour from being compared with
        // itself. A distance of 0x33 means that at least one channel differs by 51 or more.
        for (std::size_t j = i + 1; j < colours.size(); ++j)
            EXPECT_GE (channelDistance (colours[i].second, colours[j].second), 0x33) << "vs " << colours[j].first;
    }
}

TEST (ScopedTestTheme, KeepsTheReadabilityRulesOnTheirNormalPath)
{
    // The ratios are taken from the theme as installed, so a change to one of its colours that
    // brings a pair below 4.5 shows up here, with a clearer cause than a wrong pixel in some
    // widget's test.
    const kit::ScopedTestTheme theme;
    // Text on an active fill and the window text keep their own colours.
    EXPECT_GE (ZIBColors::contrastRatio (kit::token ("text.onActive"), COLOR_CONTROL_ACTIVE), 4.5f);
    EXPECT_GE (ZIBColors::contrastRatio (COLOR_TEXT, COLOR_WINDOW), 4.5f);
    EXPECT_GE (ZIBColors::contrastRatio (COLOR_TEXT, COLOR_SURFACE), 4.5f);
    EXPECT_LE (kit::token ("surface.window").getBrightness(), 0.52f); // a dark theme
}

TEST (ScopedTestTheme, RestoresConstantsRegistryAndLookAndFeel)
{
    // These are copies, taken before the theme is installed. Comparing with the constants
    // themselves would prove nothing, because the theme changes them in place.
    const auto surface = COLOR_SURFACE;
    const auto cardAlias = COLOR_SURFACE_CARD;
    const auto series0 = kit::token ("series.0");
    const auto themeId = zib::ui::ThemeRegistry::instance().theme().id;
    {
        // The inner block sets the theme's lifetime: its destructor does the restoring, so the
        // checks for the old values have to come after the closing brace.
        const kit::ScopedTestTheme theme;
        EXPECT_NE (COLOR_SURFACE, surface);
        EXPECT_NE (kit::token ("series.0"), series0);
        // The look and feel holds colours of its own, so it must have been brought up to date with
        // the constants as well.
        EXPECT_EQ (kit::lookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), COLOR_WINDOW);
        {
            // When the nested theme ends it must put back the outer test theme, not the colours
            // from before both. Otherwise a helper that installs its own theme would end its
            // caller's theme early.
            const kit::ScopedTestTheme nested;
            EXPECT_NE (COLOR_SURFACE, surface);
        }
        EXPECT_NE (COLOR_SURFACE, surface); // the outer scope still holds
    }
    EXPECT_EQ (COLOR_SURFACE, surface);
    // The alias is checked apart from COLOR_SURFACE, because restoring one constant does not by
    // itself restore another.
    EXPECT_EQ (COLOR_SURFACE_CARD, cardAlias);
    EXPECT_EQ (kit::token ("series.0"), series0);
    EXPECT_EQ (zib::ui::ThemeRegistry::instance().theme().id, themeId);
    // COLOR_WINDOW has its old value again by now, so equality means the look and feel went back
    // with it and does not still hold the test colour.
    EXPECT_EQ (kit::lookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), COLOR_WINDOW);
}

// Left half surface, right half accent, a one-pixel text-coloured column at x = 10.
class Probe : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        // removeFromLeft returns the strip it cuts off, here from a temporary rectangle. Dividing
        // by 2.0f keeps the half exact for an odd width.
        const auto half = getLocalBounds().toFloat().removeFromLeft (getWidth() / 2.0f);
        // The order matters, as each fill covers part of the one before: accent everywhere,
        // surface over the left half, then the text column on top. At a width of 40 that leaves
        // surface from 0 to 10 and 11 to 20, and accent from 20 on.
        g.fillAll (COLOR_ACCENT);
        g.setColour (COLOR_SURFACE);
        g.fillRect (half);
        g.setColour (COLOR_TEXT);
        g.fillRect (juce::Rectangle<float> (10.0f, 0.0f, 1.0f, static_cast<float> (getHeight())));
    }
};

TEST (WidgetRender, PixelsAreReadInComponentCoordinatesAtBothScales)
{
    const kit::ScopedTestTheme theme;
    Probe probe;
    probe.setBounds (0, 0, 40, 20);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = kit::render (probe, scale);
        // The image grows with the scale, 40 x 20 or 80 x 40, while the points passed to pixelAt
        // stay in component coordinates.
        EXPECT_EQ (image.getWidth(), juce::roundToInt (40 * scale));
        EXPECT_EQ (image.getHeight(), juce::roundToInt (20 * scale));
        EXPECT_EQ (kit::pixelAt (image, { 5.0f, 10.0f }, scale), COLOR_SURFACE);
        EXPECT_EQ (kit::pixelAt (image, { 30.0f, 10.0f }, scale), COLOR_ACCENT);
        // Inside the column at both scales: x = 10.5 is pixel 10 at scale 1 and pixel 21 at scale
        // 2. The next check, at 11.0, reads the first pixel after the column, 11 or 22, and would
        // catch a reading that is off by one.
        EXPECT_EQ (kit::pixelAt (image, { 10.5f, 3.0f }, scale), COLOR_TEXT);
        EXPECT_EQ (kit::pixelAt (image, { 11.0f, 3.0f }, scale), COLOR_SURFACE);
        // Valid x runs from 0 up to but not including 40. A point outside gives transparent black,
        // which no opaque theme colour can equal.
        EXPECT_EQ (kit::pixelAt (image, { 40.0f, 3.0f }, scale), juce::Colours::transparentBlack); // outside
        // Counts are in image pixels, so they grow with the square of the scale: the 1 x 20 column
        // has 20 pixels at scale 1 and 80 at scale 2.
        EXPECT_EQ (kit::countPixels (image, COLOR_TEXT), juce::roundToInt (20 * scale * scale));
        // The area is given in component coordinates and ends just before the text column, so it
        // is all surface: 200 pixels, or 800 at scale 2.
        EXPECT_EQ (kit::countPixels (image, COLOR_SURFACE, { 0.0f, 0.0f, 10.0f, 20.0f }, scale),
                   juce::roundToInt (10 * 20 * scale * scale));
        // The bounds are converted back to component coordinates, so the same rectangle is
        // expected at both scales.
        EXPECT_EQ (kit::boundsOfColour (image, COLOR_TEXT, scale), (juce::Rectangle<float> (10.0f, 0.0f, 1.0f, 20.0f)));
    }
    EXPECT_EQ (kit::sampleAt (probe, { 35.0f, 1.0f }, 2.0f), COLOR_ACCENT);
    // The probe does not paint with this colour, and a colour that is not found gives an empty
    // rectangle.
    EXPECT_TRUE (kit::boundsOfColour (kit::render (probe), COLOR_KNOB).isEmpty());
}

TEST (WidgetRender, WritesBothScalesUnderTheTestOutputFolder)
{
    const kit::ScopedTestTheme theme;
    Probe probe;
    probe.setBounds (0, 0, 40, 20);

    // One call writes two files but returns just the 1x one, so the 2x file is found beside it by
    // name. The "kit/" part of the name becomes a folder.
    const auto oneX = kit::renderToTestOutput (probe, "kit/probe");
    const auto twoX = oneX.getSiblingFile ("probe@2x.png");
    ASSERT_TRUE (oneX.existsAsFile());
    ASSERT_TRUE (twoX.existsAsFile());
    EXPECT_EQ (oneX.getFileName(), "probe@1x.png");
    EXPECT_TRUE (oneX.isAChildOf (kit::testOutputDir()));

    // The files are read back from disk, so what is tested is the saved image and not the one in
    // memory.
    const auto small = juce::ImageFileFormat::loadFrom (oneX);
    const auto large = juce::ImageFileFormat::loadFrom (twoX);
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
    EXPECT_EQ (large.getBounds(), juce::Rectangle<int> (0, 0, 80, 40));
    // Component x = 30 is pixel 60 of 80 in the large file, within the accent half. Reading it
    // with scale 1 would give pixel 30, which is surface.
    EXPECT_EQ (kit::pixelAt (large, { 30.0f, 10.0f }, 2.0f), COLOR_ACCENT);
}

TEST (WidgetRender, RefusesNamesThatLeaveTheOutputFolder)
{
    Probe probe;
    probe.setBounds (0, 0, 4, 4);
    // The macro catches the failure raised inside the helper and passes if there is exactly one,
    // not fatal, with this text in its message. The two names cover climbing out through a parent
    // folder and starting from an absolute path.
    EXPECT_NONFATAL_FAILURE (kit::renderToTestOutput (probe, "../escape"), "must be relative");
    EXPECT_NONFATAL_FAILURE (kit::renderToTestOutput (probe, "/tmp/escape"), "must be relative");
}

// Records what reaches it.
class Recorder : public juce::Component
{
public:
    // One received event. The modifiers are kept twice: mods as carried by the event, and current
    // as the global state read while the handler ran. Widgets may consult either, so the kit has
    // to keep the two in agreement.
    struct Event
    {
        std::string kind;
        juce::Point<float> position;
        juce::ModifierKeys mods;
        juce::ModifierKeys current;
        int clicks = 0;
        bool dragged = false;
        float wheelY = 0.0f;
    };

    std::vector<Event> events;
    // What keyPressed returns. Setting it to false makes this component refuse keys, so that the
    // passing on to its parent can be seen.
    bool takesKeys = true;

    void mouseDown (const juce::MouseEvent& e) override { add ("down", e); }
    void mouseDrag (const juce::MouseEvent& e) override { add ("drag", e); }
    void mouseUp (const juce::MouseEvent& e) override { add ("up", e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { add ("double", e); }
    void mouseEnter (const juce::MouseEvent& e) override { add ("enter", e); }
    void mouseMove (const juce::MouseEvent& e) override { add ("move", e); }
    void mouseExit (const juce::MouseEvent& e) override { add ("exit", e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        // add must come first, because the wheel amount is written into the entry it has just
        // appended.
        add ("wheel", e);
        events.back().wheelY = w.deltaY;
    }
    bool keyPressed (const juce::KeyPress& key) override
    {
        // The key is recorded before it is accepted or refused, so a refusing component still
        // shows that it was asked. A key has no position or click count, so those fields stay at
        // zero.
        events.push_back ({ "key:" + std::to_string (key.getKeyCode()), {}, key.getModifiers(),
                            juce::ModifierKeys::currentModifiers, 0, false, 0.0f });
        return takesKeys;
    }

    // Joins the kinds with single spaces, giving text such as "down drag up", so that one
    // comparison checks which events came, how many and in what order.
    std::string kinds() const
    {
        std::string s;
        for (const auto& e : events)
            s += (s.empty() ? "" : " ") + e.kind;
        return s;
    }

private:
    void add (const char* kind, const juce::MouseEvent& e)
    {
        // The position is stored as received, relative to the component that got the event. That
        // lets the tests check the conversion from the parent's coordinates.
        events.push_back ({ kind, e.position, e.mods, juce::ModifierKeys::currentModifiers, e.getNumberOfClicks(),
                            e.mouseWasDraggedSinceMouseDown(), 0.0f });
    }
};

// A parent at (0,0,200,100) with a child at (100,20,50,50).
struct MouseFixture : public ::testing::Test
{
    MouseFixture()
    {
        // Both are placed with fixed bounds and without a window, so an expected child position is
        // the parent point less (100, 20).
        parent.setBounds (0, 0, 200, 100);
        parent.addAndMakeVisible (child);
        child.setBounds (100, 20, 50, 50);
    }

    Recorder parent;
    Recorder child;
};

TEST_F (MouseFixture, ClickGoesToTheChildUnderThePointInItsCoordinates)
{
    // Points are given relative to the parent, and the return value is the component that was hit.
    // (110, 30) less the child's origin (100, 20) is (10, 10).
    EXPECT_EQ (kit::click (parent, { 110.0f, 30.0f }), &child);
    EXPECT_EQ (child.kinds(), "down up");
    EXPECT_EQ (child.events[0].position, (juce::Point<float> (10.0f, 10.0f)));
    EXPECT_TRUE (child.events[0].mods.isLeftButtonDown());
    EXPECT_TRUE (child.events[1].mods.isLeftButtonDown()); // JUCE's mouseUp still names the button
    EXPECT_TRUE (parent.events.empty());

    EXPECT_EQ (kit::click (parent, { 20.0f, 30.0f }), &parent);
    EXPECT_EQ (kit::click (parent, { 250.0f, 30.0f }), nullptr); // outside: nothing
    // Still a single click: the one at x = 250 lies beyond the parent's width of 200 and must not
    // have reached it.
    EXPECT_EQ (parent.kinds(), "down up");

    // With clicks no longer intercepted, the child is passed over in the hit test and the same
    // point now finds the parent behind it.
    child.setInterceptsMouseClicks (false, false);
    EXPECT_EQ (kit::click (parent, { 110.0f, 30.0f }), &parent);
}

TEST_F (MouseFixture, DragStaysWithThePressedComponentAndCarriesModifiers)
{
    // The last argument is the number of drag steps, which gives four drag events between the
    // press and the release.
    EXPECT_EQ (kit::drag (parent, { 110.0f, 30.0f }, { 10.0f, 90.0f }, juce::ModifierKeys::shiftModifier, 4), &child);
    ASSERT_EQ (child.kinds(), "down drag drag drag drag up");
    // Index 4 is the last of the four drags, after the press at index 0. It is at the end point:
    // (10, 90) less (100, 20) is (-90, 70).
    const auto& last = child.events[4];
    EXPECT_EQ (last.position, (juce::Point<float> (-90.0f, 70.0f))); // outside the child, still its event
    EXPECT_TRUE (last.mods.isShiftDown());
    EXPECT_TRUE (last.mods.isLeftButtonDown());
    EXPECT_TRUE (last.current.isShiftDown()); // ModifierKeys::currentModifiers agrees during the handler
    EXPECT_TRUE (last.dragged);
    EXPECT_FALSE (child.events[0].dragged);
    // The modifier state is global, so if it were left set, Shift would appear to be held in the
    // tests that run later.
    EXPECT_FALSE (juce::ModifierKeys::currentModifiers.isShiftDown()); // and is put back afterwards
    EXPECT_TRUE (parent.events.empty());
}

TEST_F (MouseFixture, GestureStepsCanBeCheckedInBetween)
{
    // Holds a gesture open between calls, so a test can look at the component while the button is
    // still down. The modifiers and the button are given once and apply to the steps that follow.
    kit::MouseGesture gesture (parent, juce::ModifierKeys::commandModifier, kit::Button::middle);
    EXPECT_EQ (gesture.down ({ 120.0f, 40.0f }), &child);
    EXPECT_EQ (child.kinds(), "down");
    EXPECT_TRUE (child.events[0].mods.isMiddleButtonDown());
    EXPECT_TRUE (child.events[0].mods.isCommandDown());
    gesture.dragTo ({ 125.0f, 40.0f });
    EXPECT_EQ (child.kinds(), "down drag");
    gesture.up();
    // up takes no point: the release happens where the last drag ended, and (125, 40) less (100,
    // 20) is (25, 20). After it the gesture has no target.
    EXPECT_EQ (child.events.back().position, (juce::Point<float> (25.0f, 20.0f)));
    EXPECT_EQ (gesture.target(), nullptr);
}

TEST_F (MouseFixture, RightClickIsThePopupMenuClick)
{
    kit::rightClick (parent, { 110.0f, 30.0f });
    ASSERT_FALSE (child.events.empty());
    EXPECT_TRUE (child.events[0].mods.isPopupMenu());
    // Rules out a popup click made from the left button with a modifier held, which JUCE also
    // accepts as one on macOS.
    EXPECT_FALSE (child.events[0].mods.isLeftButtonDown());
}

TEST_F (MouseFixture, DoubleClickSendsTwoClicksThenTheDoubleClick)
{
    kit::doubleClick (parent, { 110.0f, 30.0f });
    ASSERT_EQ (child.kinds(), "down up down up double");
    // Events 0 and 2 are the two presses, and the click count rises from 1 to 2 between them. The
    // double-click event at index 4 comes after the second release and carries the count 2 as
    // well.
    EXPECT_EQ (child.events[0].clicks, 1);
    EXPECT_EQ (child.events[2].clicks, 2);
    EXPECT_EQ (child.events[4].clicks, 2);
}

TEST_F (MouseFixture, WheelHoverAndLeave)
{
    EXPECT_EQ (kit::wheel (parent, { 110.0f, 30.0f }, 0.25f, 0.0f, juce::ModifierKeys::altModifier), &child);
    ASSERT_EQ (child.kinds(), "wheel");
    EXPECT_FLOAT_EQ (child.events[0].wheelY, 0.25f);
    EXPECT_TRUE (child.events[0].mods.isAltDown());
    // A wheel event comes without a press, so no button may appear to be held.
    EXPECT_FALSE (child.events[0].mods.isAnyMouseButtonDown());

    kit::hover (parent, { 110.0f, 30.0f });
    kit::leave (parent, { 110.0f, 30.0f });
    // The list is not cleared, so the earlier wheel event still leads it. The hover adds enter and
    // then move, and leaving adds the exit.
    EXPECT_EQ (child.kinds(), "wheel enter move exit");
}

TEST_F (MouseFixture, KeysBubbleUpToTheFirstTaker)
{
    child.takesKeys = false;
    // The result is the component that took the key. The child is asked first and refuses, then
    // the parent accepts, so both have a record of it.
    EXPECT_EQ (kit::pressKey (child, juce::KeyPress::returnKey), &parent);
    EXPECT_EQ (child.kinds(), "key:" + std::to_string (juce::KeyPress::returnKey));
    EXPECT_EQ (parent.events.size(), 1u);

    child.takesKeys = true;
    EXPECT_EQ (kit::pressKey (child, juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier), &child);
    EXPECT_TRUE (child.events.back().mods.isShiftDown());
    EXPECT_TRUE (child.events.back().current.isShiftDown());

    parent.takesKeys = false;
    child.takesKeys = false;
    // When no component in the chain takes the key the result is null, which lets a test tell an
    // ignored key from a handled one.
    EXPECT_EQ (kit::pressKey (child, 'a'), nullptr);
}

TEST (MessageLoop, PumpRunsTimersAndPumpUntilGivesUp)
{
    // Timer callbacks come through the message loop, so the count rises while the loop is being
    // pumped and a plain wait would not advance it.
    struct Ticker : juce::Timer
    {
        int ticks = 0;
        void timerCallback() override { ++ticks; }
    } ticker;
    ticker.startTimer (10);
    EXPECT_TRUE (kit::pumpUntil ([&] { return ticker.ticks >= 3; }));
    ticker.stopTimer();

    const auto start = juce::Time::getMillisecondCounter();
    // The condition can never hold, so this ends by the 50 ms limit. The time check after it makes
    // sure that the limit was really waited out. The counter is unsigned, so the difference stays
    // right even if it wraps between the two readings.
    EXPECT_FALSE (kit::pumpUntil ([] { return false; }, 50));
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 50u);

    int calls = 0;
    // The call is queued, not run at once. It refers to the local counter, so the pump has to run
    // it before this test returns.
    juce::MessageManager::callAsync ([&] { ++calls; });
    kit::pump (20);
    EXPECT_EQ (calls, 1);
}

TEST (ScopedDesktopPeer, ShowsTheTreeAndGivesRealFocus)
{
    juce::Component top;
    juce::Component inner;
    top.setBounds (0, 0, 120, 80);
    top.addAndMakeVisible (inner);
    inner.setBounds (10, 10, 50, 30);
    inner.setWantsKeyboardFocus (true);
    // Being visible is not enough: without a window at the top of the tree JUCE does not count a
    // component as showing, and it could not take focus.
    ASSERT_FALSE (inner.isShowing());
    {
        // The peer is given the inner component, yet it is the root of the tree that gets the
        // window, as top.getPeer() shows.
        kit::ScopedDesktopPeer peer (inner);
        EXPECT_TRUE (inner.isShowing());
        EXPECT_NE (top.getPeer(), nullptr);
        EXPECT_TRUE (peer.grabFocus());
        // The argument false asks about this component itself and leaves its children out.
        EXPECT_TRUE (inner.hasKeyboardFocus (false));
    }
    // The peer goes with its scope, so the window is gone and the tree is back in the state it had
    // before the block.
    EXPECT_EQ (top.getPeer(), nullptr);
    EXPECT_FALSE (inner.isShowing());
}
} // namespace
