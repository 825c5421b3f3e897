#pragma once

// The pointer, the keyboard focus and the screen's pixels of an X display,
// through the X server: XTest's fake input goes where a user's would (focus,
// window manager and all), and what the screen shows is read back from it.
// For tests on a PrivateDesktop; Xlib and XTest reached through dlopen.

#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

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
        if (motion_ != nullptr && button_ != nullptr && translate_ != nullptr)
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

    void click (juce::Point<int> screen)
    {
        moveTo (screen);
        juce::Thread::sleep (30);
        button_ (display_, 1, 1, 0);
        button_ (display_, 1, 0, 0);
        xlib_.sync (display_, 0);
    }

    // Where a window's top left is on the screen, as the X server has it.
    std::optional<juce::Point<int>> screenPosition (unsigned long window)
    {
        int x = 0, y = 0;
        unsigned long child = 0;
        if (translate_ (display_, window, xlib_.defaultRoot (display_), 0, 0, &x, &y, &child) == 0)
            return std::nullopt;
        return juce::Point<int> { x, y };
    }

    // Whether the X server has the peer's window where the peer says it is
    // (a window manager places and frames a window a while after it opened
    // or moved).
    bool serverAgrees (const juce::ComponentPeer& peer)
    {
        const auto onServer = screenPosition (static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle())));
        return onServer.has_value() && *onServer == peer.getBounds().getPosition();
    }

    // Whether a desktop window is at place (give or take the window
    // manager's frame) and the X server agrees. One elsewhere is asked to
    // move there again: a window manager that mapped it after it was asked
    // puts it where it likes.
    bool settledAt (juce::Component& window, juce::Point<int> place)
    {
        auto* peer = window.getPeer();
        if (peer == nullptr)
            return false;
        constexpr int kFrameAllowance = 100; // the window manager's frame around it
        if (window.getScreenPosition().getDistanceFrom (place) > kFrameAllowance)
        {
            window.setTopLeftPosition (place.x, place.y);
            return false;
        }
        return serverAgrees (*peer);
    }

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
};
} // namespace zib::test
