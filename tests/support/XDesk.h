#pragma once

// The pointer, the keyboard focus and the screen's pixels of an X display,
// through the X server: XTest's fake input goes where a user's would (focus,
// window manager and all), and what the screen shows is read back from it,
// as are the places and sizes of the windows a click would meet and the
// keys a window gets.
// For tests on a PrivateDesktop; Xlib and XTest reached through dlopen.

#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace zib::test
{
class XDesk
{
public:
    XDesk() : xtst_ (dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
    {
        if (xtst_ == nullptr || ! xlib_.ready())
            return;
        motion_ = reinterpret_cast<FakeMotion> (dlsym (xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<FakeButton> (dlsym (xtst_, "XTestFakeButtonEvent"));
        translate_ = reinterpret_cast<Translate> (dlsym (xlib_.library, "XTranslateCoordinates"));
        geometry_ = reinterpret_cast<Geometry> (dlsym (xlib_.library, "XGetGeometry"));
        fakeKey_ = reinterpret_cast<FakeKey> (dlsym (xtst_, "XTestFakeKeyEvent"));
        sendEvent_ = reinterpret_cast<SendEvent> (dlsym (xlib_.library, "XSendEvent"));
        getFocus_ = reinterpret_cast<GetFocus> (dlsym (xlib_.library, "XGetInputFocus"));
        repeatOn_ = reinterpret_cast<DisplayCall> (dlsym (xlib_.library, "XAutoRepeatOn"));
        repeatOff_ = reinterpret_cast<DisplayCall> (dlsym (xlib_.library, "XAutoRepeatOff"));
        if (motion_ != nullptr && button_ != nullptr && translate_ != nullptr && geometry_ != nullptr && fakeKey_ != nullptr
            && sendEvent_ != nullptr && getFocus_ != nullptr && repeatOn_ != nullptr && repeatOff_ != nullptr)
            display_ = xlib_.openDisplay (nullptr);
    }

    ~XDesk()
    {
        if (display_ != nullptr)
            xlib_.closeDisplay (display_);
        if (xtst_ != nullptr)
            dlclose (xtst_);
    }

    XDesk (const XDesk&) = delete;
    XDesk& operator= (const XDesk&) = delete;

    bool ready() const { return display_ != nullptr; }

    void moveTo (juce::Point<int> screen)
    {
        motion_ (display_, -1, screen.x, screen.y, 0);
        xlib_.sync (display_, 0);
    }

    // The pointer moved there, the button pressed and released there. The
    // server takes them in order, so the window under the pointer hears of
    // the move before the press. Whether that window is the one meant is
    // the caller's to wait for first (windowAt).
    void click (juce::Point<int> screen)
    {
        moveTo (screen);
        button_ (display_, 1, 1, 0);
        button_ (display_, 1, 0, 0);
        xlib_.sync (display_, 0);
    }

    // Where a window's top left is on the screen, as the X server has it.
    std::optional<juce::Point<int>> screenPosition (unsigned long window)
    {
        if (const auto area = screenArea (window))
            return area->getPosition();
        return std::nullopt;
    }

    // A window's area on the screen, as the X server has it.
    std::optional<juce::Rectangle<int>> screenArea (unsigned long window)
    {
        unsigned long root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (geometry_ (display_, window, &root, &x, &y, &width, &height, &border, &depth) == 0
            || translate_ (display_, window, root, 0, 0, &x, &y, &child) == 0)
            return std::nullopt;
        return juce::Rectangle<int> { x, y, static_cast<int> (width), static_cast<int> (height) };
    }

    // The area of the window a click at a screen point goes to (the deepest
    // one mapped there), as the X server has it: a window not yet mapped,
    // framed, moved or resized as asked shows here as another area.
    std::optional<juce::Rectangle<int>> windowAt (juce::Point<int> screen)
    {
        if (const auto window = windowIdAt (screen); window != 0)
            return screenArea (window);
        return std::nullopt;
    }

    // The window a click at a screen point goes to (the deepest one mapped
    // there); 0 for none but the root.
    unsigned long windowIdAt (juce::Point<int> screen)
    {
        const auto root = xlib_.defaultRoot (display_);
        unsigned long window = root;
        for (;;)
        {
            int x = 0, y = 0;
            unsigned long child = 0;
            if (translate_ (display_, root, window, screen.x, screen.y, &x, &y, &child) == 0)
                return 0;
            if (child == 0)
                break;
            window = child;
        }
        return window == root ? 0 : window;
    }

    // The window with the X input focus (0 for none, 1 for the pointer's root).
    unsigned long focusedWindow()
    {
        unsigned long focus = 0;
        int revert = 0;
        getFocus_ (display_, &focus, &revert);
        return focus;
    }

    static unsigned long xWindowOf (const juce::ComponentPeer& peer)
    {
        return static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle()));
    }

    // Whether the X server has the peer's window where, and at the size,
    // the peer says it is (a window manager places, frames and sizes a
    // window a while after it opened, moved or was resized).
    bool serverAgrees (const juce::ComponentPeer& peer)
    {
        const auto onServer = screenArea (xWindowOf (peer));
        return onServer.has_value() && *onServer == peer.getBounds();
    }

    // Whether a desktop window is at place (give or take the window
    // manager's frame) and the X server agrees. One elsewhere, or one the
    // server has elsewhere, is asked to move there again, at most every
    // kAskAgainMs: a window manager busy mapping or framing it may put it
    // where it likes, and JUCE may read its place halfway through.
    bool settledAt (juce::Component& window, juce::Point<int> place)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        constexpr int kFrameAllowance = 100; // the window manager's frame around it
        const auto at = window.getScreenPosition();
        if (at.getDistanceFrom (place) <= kFrameAllowance && serverAgrees (*peer))
            return true;
        if (askedAgain (&window))
        {
            // Asked for where JUCE has it already, JUCE would not ask the server.
            const auto target = at == place ? place + juce::Point<int> { 1, 0 } : place;
            window.setTopLeftPosition (target.x, target.y);
        }
        return false;
    }

    // Whether a request made of the server about the thing is due again:
    // the first time at once, then every kAskAgainMs.
    bool askedAgain (const void* about)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        auto& last = lastAsked_[about];
        if (last != 0.0 && now - last < kAskAgainMs)
            return false;
        last = now;
        return true;
    }

    // Whether a click at the screen point reaches the window of JUCE's
    // component there, where JUCE has that window (a window the window
    // manager has not yet mapped, placed or raised as asked, or one over it,
    // would take the click instead).
    bool reaches (juce::Point<int> screen)
    {
        auto* component = juce::Desktop::getInstance().findComponentAt (screen);
        auto* peer = component != nullptr ? component->getPeer() : nullptr;
        return peer != nullptr && serverAgrees (*peer) && windowAt (screen) == peer->getBounds();
    }

    // A text for a failure: where JUCE and the X server have a desktop window.
    juce::String describeWindow (juce::Component& window)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return "the window is not on the desktop";
        const auto onServer = screenArea (xWindowOf (*peer));
        return "JUCE has the window at " + peer->getBounds().toString() + ", the X server at "
               + (onServer ? onServer->toString() : juce::String ("none"));
    }

    // A text for a failure: where the X server has the window a click at
    // the point goes to.
    juce::String describeWindowAt (juce::Point<int> screen)
    {
        const auto area = windowAt (screen);
        return "the window at " + screen.toString() + " is " + (area ? area->toString() : juce::String ("none"));
    }

    // From now on the key events the X server delivers to the window come to
    // this connection too, those another client sends there included (a
    // window handing a key on to the window it is embedded in sends it).
    void watchKeys (unsigned long window)
    {
        xlib_.selectInput (display_, window, Xlib::kKeyPressMask | Xlib::kKeyReleaseMask);
        xlib_.sync (display_, 0);
    }

    // A key event a watched window got.
    struct Key
    {
        unsigned keycode = 0;
        unsigned state = 0; // the modifiers held (Xlib's masks)
        bool press = false;
        unsigned long window = 0; // the watched window that got it
    };

    // How often a key went down and up in a list of key events: those a
    // window got (any watched window for 0), with Control held or not when
    // asked (any for nullopt).
    struct Strokes
    {
        int presses = 0, releases = 0;
        bool operator== (const Strokes&) const = default;
        friend std::ostream& operator<< (std::ostream& os, const Strokes& s)
        {
            return os << s.presses << " presses, " << s.releases << " releases";
        }
    };

    static Strokes strokesOf (const std::vector<Key>& keys, unsigned keycode, unsigned long window = 0,
                              std::optional<bool> withControl = std::nullopt)
    {
        Strokes strokes;
        for (const auto& key : keys)
            if (key.keycode == keycode && (window == 0 || key.window == window)
                && (! withControl || ((key.state & Xlib::kControlMask) != 0) == *withControl))
                ++(key.press ? strokes.presses : strokes.releases);
        return strokes;
    }

    // The key events the watched windows got since the last call, in order.
    std::vector<Key> keysArrived()
    {
        xlib_.sync (display_, 0);
        std::vector<Key> keys;
        while (xlib_.pending (display_) > 0)
        {
            Xlib::Event event {};
            xlib_.nextEvent (display_, &event);
            if (event.key.type == Xlib::kKeyPress || event.key.type == Xlib::kKeyRelease)
                keys.push_back ({ event.key.keycode, event.key.state, event.key.type == Xlib::kKeyPress, event.key.window });
        }
        return keys;
    }

    // A key of the keyboard going down or up (an X key name), through XTest:
    // it goes where the X input focus and the pointer send it.
    void key (const char* keyName, bool down)
    {
        fakeKey_ (display_, keycodeOf (keyName), down ? 1 : 0, 0);
        xlib_.sync (display_, 0);
    }

    // The server's auto-repeat of held keys, for the whole display: off, a
    // key held while the test waits sends no repeats.
    void keyRepeat (bool on)
    {
        (on ? repeatOn_ : repeatOff_) (display_);
        xlib_.sync (display_, 0);
    }

    // A key event sent to a window by this client (XSendEvent), as a host
    // hands its keys on to a window embedded in it: the window gets it
    // marked as sent. No modifiers held.
    void sendKey (unsigned long window, const char* keyName, bool press)
    {
        Xlib::Event event {};
        event.key.type = press ? Xlib::kKeyPress : Xlib::kKeyRelease;
        event.key.display = display_;
        event.key.window = window;
        event.key.root = xlib_.defaultRoot (display_);
        event.key.keycode = keycodeOf (keyName);
        event.key.sameScreen = 1;
        sendEvent_ (display_, window, 0, press ? Xlib::kKeyPressMask : Xlib::kKeyReleaseMask, &event);
        xlib_.sync (display_, 0);
    }

    // The key code of an X key name ("s", "space", "Delete"); 0 when unknown.
    unsigned keycodeOf (const char* keyName) { return xlib_.keysymToKeycode (display_, xlib_.stringToKeysym (keyName)); }

    // The screen's pixels in an area (a hash of them: equal hashes, equal pictures).
    std::size_t picture (juce::Rectangle<int> area)
    {
        std::size_t hash = 0;
        withImage (area, [&hash] (const Xlib::Image& image) {
            hash = std::hash<std::string_view> {}(
                std::string_view (image.data, static_cast<std::size_t> (image.bytesPerLine) * static_cast<std::size_t> (image.height)));
        });
        return hash;
    }

    // The screen's pixels in an area as an image (black where it cannot be read).
    juce::Image grab (juce::Rectangle<int> area)
    {
        juce::Image shot (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), true);
        withImage (area, [&shot] (const Xlib::Image& image) {
            if (image.bitsPerPixel != 32)
                return;
            for (int y = 0; y < image.height; ++y)
            {
                const auto* row = reinterpret_cast<const juce::uint8*> (image.data) + y * image.bytesPerLine;
                for (int x = 0; x < image.width; ++x)
                    shot.setPixelAt (x, y, juce::Colour (row[4 * x + 2], row[4 * x + 1], row[4 * x]));
            }
        });
        return shot;
    }

    // The screen's pixels in an area, into the test output as <name>@1x.png and @2x.png.
    void record (juce::Rectangle<int> area, const juce::String& name)
    {
        juce::ImageComponent shot;
        shot.setImage (grab (area));
        shot.setBounds (area.withZeroOrigin());
        ::velka::test::renderToTestOutput (shot, name);
    }

private:
    using FakeMotion = int (*) (void*, int, int, int, unsigned long);
    using FakeButton = int (*) (void*, unsigned, int, unsigned long);
    using Translate = int (*) (void*, unsigned long, unsigned long, int, int, int*, int*, unsigned long*);
    using Geometry = int (*) (void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    using FakeKey = int (*) (void*, unsigned, int, unsigned long);
    using SendEvent = int (*) (void*, unsigned long, int, long, Xlib::Event*);
    using GetFocus = int (*) (void*, unsigned long*, int*);
    using DisplayCall = int (*) (void*);

    // How often a request a window manager may drop or undo is made again.
    static constexpr double kAskAgainMs = 500.0;

    void withImage (juce::Rectangle<int> area, const std::function<void (const Xlib::Image&)>& use)
    {
        auto* image =
            xlib_.getImage (display_, xlib_.defaultRoot (display_), area.getX(), area.getY(), static_cast<unsigned> (area.getWidth()),
                            static_cast<unsigned> (area.getHeight()), ~0ul, 2 /* ZPixmap */);
        if (image == nullptr)
            return;
        use (*image);
        xlib_.freeData (image->data);
        xlib_.freeData (image);
    }

    Xlib xlib_;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    FakeMotion motion_ = nullptr;
    FakeButton button_ = nullptr;
    Translate translate_ = nullptr;
    Geometry geometry_ = nullptr;
    FakeKey fakeKey_ = nullptr;
    SendEvent sendEvent_ = nullptr;
    GetFocus getFocus_ = nullptr;
    DisplayCall repeatOn_ = nullptr;
    DisplayCall repeatOff_ = nullptr;
    std::map<const void*, double> lastAsked_;
};
} // namespace zib::test
