#pragma once

// The widget test kit: what every interface test needs to drive a component
// the way the editor does and to check what it draws. Message thread only
// (the test thread is JUCE's message thread, see JuceTestEnvironment.h).
//
//   velka::test::ScopedTestTheme theme;          // separated colours, restored at scope end
//   MyKnob knob;
//   knob.setBounds (0, 0, 80, 100);
//   velka::test::click (knob, { 40, 50 });       // down + up at a point, left button
//   velka::test::drag (knob, { 40, 50 }, { 40, 20 }, juce::ModifierKeys::shiftModifier);
//   const auto image = velka::test::render (knob, 2.0f);
//   EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { 40, 50 }, 2.0f), ZIBColors::COLOR_KNOB));
//   velka::test::renderToTestOutput (knob, "widgets/knob_dragged"); // knob_dragged@1x.png and @2x.png
//
// Rendering always uses the editor's look-and-feel (ZibLookAndFeel with the
// embedded fonts); the kit keeps one alive until JUCE shuts down. Mouse and
// key events are delivered to the components' handlers directly, as JUCE
// would after hit-testing, so no window or real pointer is needed; a test
// that needs real keyboard focus uses ScopedDesktopPeer.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string_view>

class ZibLookAndFeel;

namespace velka::test
{
// ---------------------------------------------------------------------------
// Look-and-feel

// The process's ZibLookAndFeel with the embedded fonts registered: JUCE's
// default look-and-feel from the first call until JUCE shuts down. Every
// render function calls it; call it yourself when a test measures text or
// lays out before rendering.
ZibLookAndFeel& lookAndFeel();

// ---------------------------------------------------------------------------
// Theme

// Installs a theme in which every design constant (ZIBColors::COLOR_*) and
// the theme tokens the widgets read are opaque and far apart (each pair of
// them differs by at least 0x33 in some channel; none is black or white),
// so a pixel check cannot pass because two colours happen to agree. On a
// dark window: surfaces are dark, text is light, accents are saturated, and
// "text.onActive" reads on COLOR_CONTROL_ACTIVE (contrast above 4.5).
//
// Distinct tokens: "surface.window", "textEditor.backgroundActive",
// "text.onActive", "series.0".."series.4", "playhead", "harmony.outside".
// The other tokens of the catalogue share 38 further colours (a palette has
// only 48), all distinct from the ones above.
//
// The destructor puts back the registry's previous definition and every
// ZIBColors constant, and re-applies the look-and-feel's colours.
// Scopes may nest; destroy them in reverse order.
class ScopedTestTheme
{
public:
    ScopedTestTheme();
    ~ScopedTestTheme();

    ScopedTestTheme (const ScopedTestTheme&) = delete;
    ScopedTestTheme& operator= (const ScopedTestTheme&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The colour the active registry gives a token (shorthand for tests).
juce::Colour token (std::string_view id);

// ---------------------------------------------------------------------------
// Rendering and pixels

// Paints the component and its children (at its current size) into an ARGB
// image of size bounds × scale; pixels nothing painted stay transparent.
// scale 1 is a 1x display, 2 a 2x (HiDPI) display.
juce::Image render (juce::Component& component, float scale = 1.0f);

// What a desktop window shows after repainting only the region (component
// coordinates): the shown image with the region cleared and the component
// painted into it again, at the scale. Equal to a fresh render when the
// component asked to repaint everything that changed.
juce::Image repaintOnly (const juce::Image& shown, juce::Component& component, const juce::RectangleList<int>& region,
                         float scale = 1.0f);

// Renders at 1x and 2x and writes <name>@1x.png and <name>@2x.png under the
// build tree's test-output folder (VELKA_TEST_OUTPUT_DIR), creating folders.
// name is relative ("widgets/knob_default"); an absolute name or one holding
// ".." fails the test. Returns the 1x file (the 2x file sits next to it).
juce::File renderToTestOutput (juce::Component& component, const juce::String& name);

// <build>/test-output, created when missing.
juce::File testOutputDir();

// The pixel under a point given in component coordinates, in an image made
// by render at that scale: the pixel that covers (x·scale, y·scale).
// Transparent black outside the image.
juce::Colour pixelAt (const juce::Image& image, juce::Point<float> point, float scale = 1.0f);

// Renders and reads one pixel (render + pixelAt).
juce::Colour sampleAt (juce::Component& component, juce::Point<float> point, float scale = 1.0f);

// True when the channels (alpha included) differ by at most tolerance.
bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 0);

// Number of pixels at which two images differ by more than tolerance in any
// channel; every pixel of either counts when their sizes differ.
int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 0);

// Number of pixels of the image that match colour within tolerance,
// optionally only inside an area given in component coordinates.
int countPixels (const juce::Image& image, juce::Colour colour, int tolerance = 0);
int countPixels (const juce::Image& image, juce::Colour colour, juce::Rectangle<float> area, float scale,
                 int tolerance = 0);

// The smallest rectangle, in component coordinates, holding every pixel that
// matches colour within tolerance; empty when none does.
juce::Rectangle<float> boundsOfColour (const juce::Image& image, juce::Colour colour, float scale = 1.0f,
                                       int tolerance = 0);

// ---------------------------------------------------------------------------
// Mouse
//
// Points are in the coordinates of the component passed in (the "root").
// A press goes to the deepest visible child under the point that accepts
// clicks (JUCE's hit-testing; the root itself counts even when it is not
// visible); the drags and the release of that gesture go to the same
// component, also when the pointer leaves it, as in JUCE. Events carry the
// keyboard modifiers plus the button's flag, and ModifierKeys::currentModifiers
// holds the same modifiers while a handler runs. Mouse listeners other than
// the component itself are not called.

enum class Button
{
    left,
    right,
    middle
};

// A press-drag-release gesture, for tests that check state between steps.
class MouseGesture
{
public:
    explicit MouseGesture (juce::Component& root, juce::ModifierKeys keys = {}, Button button = Button::left);

    // Presses at the point; returns the component that received it (null
    // when the point hits nothing; later steps are then ignored).
    // numberOfClicks 2 makes the second press of a double click.
    juce::Component* down (juce::Point<float> point, int numberOfClicks = 1);
    void dragTo (juce::Point<float> point);
    // Releases at the point (at the last position when none is given).
    void up();
    void up (juce::Point<float> point);

    juce::Component* target() const noexcept { return target_.getComponent(); }

private:
    juce::MouseEvent eventAt (juce::Point<float> rootPoint, bool buttonHeld) const;

    juce::Component& root_;
    juce::ModifierKeys keys_;
    Button button_;
    juce::Component::SafePointer<juce::Component> target_;
    juce::Point<float> downPoint_;   // in the target's coordinates
    juce::Point<float> lastPoint_;   // in the root's coordinates
    juce::Time downTime_;
    int clicks_ = 1;
    bool dragged_ = false;
};

// Down and up at one point. Returns the component that was clicked.
juce::Component* click (juce::Component& root, juce::Point<float> point, juce::ModifierKeys keys = {},
                        Button button = Button::left);
// Shorthand for a right click (the popup-menu click).
juce::Component* rightClick (juce::Component& root, juce::Point<float> point);
// Two clicks (the second with numberOfClicks 2), then mouseDoubleClick.
juce::Component* doubleClick (juce::Component& root, juce::Point<float> point, juce::ModifierKeys keys = {});
// Down at from, drags in `steps` equal moves to to, up at to.
juce::Component* drag (juce::Component& root, juce::Point<float> from, juce::Point<float> to,
                       juce::ModifierKeys keys = {}, int steps = 8, Button button = Button::left);
// One wheel move over the point. deltaY > 0 is away from the user (up);
// JUCE's units: about 0.1 per notch of a mouse wheel.
juce::Component* wheel (juce::Component& root, juce::Point<float> point, float deltaY, float deltaX = 0.0f,
                        juce::ModifierKeys keys = {});
// mouseEnter then mouseMove on the component under the point (no button).
juce::Component* hover (juce::Component& root, juce::Point<float> point);
// mouseExit on the component under the point.
juce::Component* leave (juce::Component& root, juce::Point<float> point);

// ---------------------------------------------------------------------------
// Finding

// The alert windows on the screen (on the desktop and visible), in any window.
std::vector<juce::AlertWindow*> alertsOnScreen();
// Closes the one alert on the screen as its OK button does, and waits until
// it has gone and its answer has been given (a test failure when there is
// not exactly one).
void closeTheAlertOnScreen();

// The first descendant of root (depth first) that is a T, or null.
template <typename T>
T* findChild (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child))
            return found;
        if (auto* deeper = findChild<T> (*child))
            return deeper;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Keys

// Offers the key to the component's keyPressed, then to each parent in turn
// until one returns true (as JUCE does from the focused component).
// Returns the component that took it, or null.
juce::Component* pressKey (juce::Component& component, const juce::KeyPress& key);
juce::Component* pressKey (juce::Component& component, int keyCode, juce::ModifierKeys keys = {},
                           juce::juce_wchar character = 0);

// Sends the key the way the desktop does, to the window (the peer) that holds
// the component: key down, the press, key up. JUCE routes the press from the
// focused component (the modal component instead when the focused one is
// blocked by it) up through the parents, key listeners first. Returns
// whether anything used it. The window must be on the desktop.
bool typeKey (juce::Component& inWindow, const juce::KeyPress& key);
// Each character as the key that types it (letters with their upper-case key
// code, Shift for capitals), through typeKey.
void typeText (juce::Component& inWindow, const juce::String& text);

// A left click the way the desktop sends it: pointer moves there, button
// down, button up, to the window (the peer) that holds the component, at a
// point in the component's coordinates. JUCE decides who gets it: a
// component a modal dialog blocks does not. The window must be on the desktop.
void clickOnScreen (juce::Component& component, juce::Point<float> point);

// ---------------------------------------------------------------------------
// Message loop

// The longest a test waits for something that is to come (a window shown,
// the focus taken, a dialog closed, another process done): generous, since
// a loaded two-core machine can hold the message loop, the X server or a
// helper program back for seconds. A wait whose condition comes returns at
// once: only a failure takes this long.
inline constexpr int kWaitCeilingMs = 30000;

// Runs the message loop for the given time (timers, async calls, repaints).
void pump (int milliseconds);
// Runs step (a slice of message loop, of audio blocks, ...) until the
// condition holds or the time is up; returns the condition's last value.
bool stepUntil (const std::function<void()>& step, const std::function<bool()>& condition,
                int timeoutMilliseconds = kWaitCeilingMs);
// Runs the message loop until the condition holds or the time is up;
// returns the condition's last value.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = kWaitCeilingMs);
// Runs the message loop until everything posted to it before the call has
// run (JUCE's queue keeps its order): what the code under test posted by
// then, a start-up notice say, has been delivered. Returns false only when
// the ceiling passed first.
bool pumpPosted (int timeoutMilliseconds = kWaitCeilingMs);
// Makes a request that can be lost (to the window manager, say), then runs
// the message loop until done holds, making it again every quarter second;
// returns done's last value.
bool askUntil (const std::function<void()>& ask, const std::function<bool()>& done, int timeoutMilliseconds = kWaitCeilingMs);

// ---------------------------------------------------------------------------
// A real window

// Test processes share one X display, and with no window manager any of them
// can take the keyboard focus from another. While one of these lives, no other
// test process that also holds one shows a window: ScopedDesktopPeer holds it,
// and so should a test that starts a program with windows of its own.
// Re-entrant within a process.
class ScopedDisplayLock
{
public:
    ScopedDisplayLock();
    ~ScopedDisplayLock();

    ScopedDisplayLock (const ScopedDisplayLock&) = delete;
    ScopedDisplayLock& operator= (const ScopedDisplayLock&) = delete;
};

// Makes X errors harmless for the whole process (Xlib's default handler ends
// it on the BadAtom replies of a display without a window manager). The test
// environment installs it for every JUCE test process; ScopedDesktopPeer
// calls it too. Needs Xlib loaded (juce::Desktop made); harmless repeated.
void ignoreXErrors();

// Names atoms on the test display on a connection of its own, closed when
// the object goes: Xvfb forgets every atom when its last client leaves, so
// keep it until another connection (JUCE's, or a child's) holds the server.
// With WM_STATE named the code under test finds the display managed, as on a
// desktop, and shows the windows of its own that it keeps from a display
// without a window manager. ready() is false without X.
class WindowManagerAtoms
{
public:
    explicit WindowManagerAtoms (std::initializer_list<const char*> names);
    ~WindowManagerAtoms();
    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

    bool ready() const noexcept { return display_ != nullptr; }

private:
    using CloseDisplay = int (*) (void*);
    void* library_ = nullptr;
    void* display_ = nullptr;
    CloseDisplay close_ = nullptr;
};

// Puts the component's top-level ancestor on the desktop (a real X window
// under Xvfb) and shows it, so isShowing() is true, timers that run only
// while shown start, and keyboard focus can be taken. The destructor takes
// the window off the desktop again (only when this object put it there).
class ScopedDesktopPeer
{
public:
    explicit ScopedDesktopPeer (juce::Component& component);
    ~ScopedDesktopPeer();

    // The focus requests below are asked again while they wait: a request
    // made before the window is on screen (a window manager on a loaded
    // machine maps it late) or taken over by another window is lost.

    // Gives the component keyboard focus and waits (up to the timeout) until
    // JUCE reports it; returns whether it has it.
    bool grabFocus (int timeoutMilliseconds = kWaitCeilingMs);

    // Gives the window the X input focus, as a click on it does on a
    // desktop, and waits until its peer has it; for a window that wants no
    // keyboard focus of its own. Returns whether it has it.
    bool focusWindow (int timeoutMilliseconds = kWaitCeilingMs);

    // Gives the window the X input focus and waits until JUCE counts the
    // process as the foreground one (tooltips show only then); returns
    // whether it does.
    bool activate (int timeoutMilliseconds = kWaitCeilingMs);

    ScopedDesktopPeer (const ScopedDesktopPeer&) = delete;
    ScopedDesktopPeer& operator= (const ScopedDesktopPeer&) = delete;

private:
    ScopedDisplayLock displayLock_;
    juce::Component& component_;
    juce::Component::SafePointer<juce::Component> top_;
    bool addedToDesktop_ = false;
    bool wasVisible_ = false;
};
} // namespace velka::test

// Readable GoogleTest failure messages for colours, points and rectangles
// ("ff330000" instead of a byte dump).
namespace juce
{
inline void PrintTo (const Colour& colour, std::ostream* os) { *os << colour.toDisplayString (true); }
template <typename T>
void PrintTo (const Point<T>& point, std::ostream* os)
{
    *os << "(" << point.x << ", " << point.y << ")";
}
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os)
{
    *os << "(" << r.getX() << ", " << r.getY() << ", " << r.getWidth() << " x " << r.getHeight() << ")";
}
} // namespace juce
