// The window's ring display is opaque and draws what lies behind it itself:
// a repaint of the display alone must show what a paint of the whole window
// shows there (card surface, the steppers' captions), in every theme.

#include "support/JuceTestEnvironment.h"
#include "support/PlayingEditor.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

namespace
{
using velka::test::PlayingEditor;

// The editor painted at the scale into an image first filled with a colour no
// theme uses, clipped to the area (editor coordinates) when one is given.
juce::Image paintEditor (juce::Component& editor, float scale, juce::Rectangle<int> clip = {})
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt (editor.getWidth() * scale),
                       juce::roundToInt (editor.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xffff00ff));
    g.addTransform (juce::AffineTransform::scale (scale));
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    editor.paintEntireComponent (g, true);
    return image;
}

TEST (RingBackdrop, ARepaintOfTheRingDisplayAloneShowsWhatTheWholeWindowShows)
{
    PlayingEditor host;
    auto& window = host.window();
    host.makeBusy();
    window.tick();
    for (int round = 0; round < 20; ++round) // flashes and a playhead to draw
    {
        host.play (1.0 / 60.0);
        window.tick();
    }

    for (int theme = 0; theme < 3; ++theme)
    {
        SCOPED_TRACE ("theme " + std::to_string (theme));
        const auto square = host.editor().getLocalArea (&window.ringDisplay, window.ringDisplay.getLocalBounds());
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (scale);
            // What the window shows with a transparent display: its parents paint behind it.
            window.ringDisplay.setBackdrop (nullptr);
            const auto whole = paintEditor (host.editor(), scale);
            window.sendLookAndFeelChange(); // the window hands its backdrop in again
            ASSERT_TRUE (window.ringDisplay.isOpaque()) << "the display draws its own backdrop";
            const auto alone = paintEditor (host.editor(), scale, square);
            const auto device = (square.toFloat() * scale).getSmallestIntegerContainer();
            EXPECT_EQ (velka::test::differingPixels (whole.getClippedImage (device), alone.getClippedImage (device)), 0);
        }
        velka::test::renderToTestOutput (window.ringDisplay, "window/ring_backdrop_theme" + juce::String (theme));
        window.nextTheme();
    }
}
} // namespace
