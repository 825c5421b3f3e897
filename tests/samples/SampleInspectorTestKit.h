#pragma once

// Helpers of the sample inspector and pad card tests: synthesised waves,
// gestures as the inspector receives them, the handle under a point as the
// user sees it (mirrored for a reversed pad), and pixel counts.

#include "ui/samples/SampleInspector.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace zib::test::inspector
{
// A 220 Hz tone that decays over its length: loud at the start, quiet at the end.
inline std::shared_ptr<const ui::SampleWave> decayingTone (int frames, double rate)
{
    std::vector<float> data (static_cast<size_t> (std::max (frames, 0)));
    for (size_t i = 0; i < data.size(); ++i)
    {
        const double t = static_cast<double> (i) / rate;
        data[i] = static_cast<float> (0.8 * std::exp (-3.0 * static_cast<double> (i) / std::max (frames, 1))
                                      * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t));
    }
    return ui::SampleWave::fromMono (data.data(), frames, rate);
}

inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods,
                                    juce::Point<float> downAt, bool dragged, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt,
             now, clicks, dragged };
}

inline void press (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    c.mouseDown (mouseEvent (c, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier), at, false));
}

inline void dragTo (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    c.mouseDrag (mouseEvent (c, to, mods.withFlags (juce::ModifierKeys::leftButtonModifier), from, true));
}

inline void release (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged,
                     juce::ModifierKeys mods = {})
{
    c.mouseUp (mouseEvent (c, at, mods, downAt, dragged));
}

inline void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {})
{
    press (c, from, mods);
    dragTo (c, from, to, mods);
    release (c, to, from, true, mods);
}

inline void click (juce::Component& c, juce::Point<float> at)
{
    press (c, at);
    release (c, at, at, false);
}

inline void doubleClick (juce::Component& c, juce::Point<float> at)
{
    click (c, at);
    press (c, at);
    release (c, at, at, false);
    c.mouseDoubleClick (mouseEvent (c, at, {}, at, false, 2));
}

inline void wheel (juce::Component& c, juce::Point<float> at, float deltaX, float deltaY, juce::ModifierKeys mods)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    c.mouseWheelMove (mouseEvent (c, at, mods, at, false), details);
}

// The handle the pointer finds at a point, as the inspector's own hover sees it.
inline ui::SampleInspector::Handle handleOnScreen (ui::SampleInspector& inspector, juce::Point<float> at)
{
    inspector.mouseMove (mouseEvent (inspector, at, {}, at, false));
    const auto h = inspector.hoveredHandle();
    inspector.mouseExit (mouseEvent (inspector, at, {}, at, false));
    return h;
}

// Where a handle shows on screen: the hit point nearest to the middle of all
// points that hover it. For a reversed pad this is its mirrored place.
inline juce::Point<float> displayPosition (ui::SampleInspector& inspector, ui::SampleInspector::Handle handle)
{
    std::vector<juce::Point<float>> hits;
    const auto well = inspector.wellArea();
    for (float y = well.getY(); y < well.getBottom(); y += 2.0f)
        for (float x = well.getX(); x < well.getRight(); x += 1.0f)
            if (handleOnScreen (inspector, { x, y }) == handle)
                hits.push_back ({ x, y });
    if (hits.empty())
        return {};
    juce::Point<float> centre;
    for (auto p : hits)
        centre += p;
    centre /= static_cast<float> (hits.size());
    return *std::min_element (hits.begin(), hits.end(), [centre] (auto a, auto b)
                              { return a.getDistanceFrom (centre) < b.getDistanceFrom (centre); });
}

// Pixels of exactly this colour in column x, rows [y0, y1).
inline int countInColumn (const juce::Image& image, int x, int y0, int y1, juce::Colour colour)
{
    int n = 0;
    if (x < 0 || x >= image.getWidth())
        return 0;
    for (int y = std::max (y0, 0); y < std::min (y1, image.getHeight()); ++y)
        n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

// Pixels within `tolerance` of this colour in every channel, column x, rows [y0, y1).
inline int countNearInColumn (const juce::Image& image, int x, int y0, int y1, juce::Colour colour, int tolerance)
{
    int n = 0;
    if (x < 0 || x >= image.getWidth())
        return 0;
    for (int y = std::max (y0, 0); y < std::min (y1, image.getHeight()); ++y)
    {
        const auto p = image.getPixelAt (x, y);
        n += std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                     && std::abs (p.getBlue() - colour.getBlue()) <= tolerance
                 ? 1
                 : 0;
    }
    return n;
}

// TEMPORARY until the shared widget kit lands: render, PNGs and test theme.
inline juce::Image render (juce::Component& c, float scale)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

inline void savePngs (juce::Component& c, const juce::String& name)
{
    const juce::File dir (VELKA_TEST_OUTPUT_DIR);
    dir.createDirectory();
    for (int scale : { 1, 2 })
    {
        const auto file = dir.getChildFile (name + "@" + juce::String (scale) + "x.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (render (c, static_cast<float> (scale)), out);
    }
}

inline void useTestTheme() {}

struct LookScope
{
    ZibLookAndFeel look;
};
} // namespace zib::test::inspector
