/*
 * Draws a tilted card with a hard shadow, a row of bars along its bottom and a name above them.
 * paintDragCard works in the coordinates of the Graphics it is given; dragImage hands it a
 * transparent image sized for the display scale, and returns that image with the scale it really
 * came to. Lengths here are therefore in unscaled units, not pixels.
 */
#include "ui/samples/SampleLibrary.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTilt = -0.035f; // radians, about the card's centre
constexpr float kShadowOffset = 4.0f;
constexpr float kOutline = 2.0f;
constexpr float kInset = 8.0f;
constexpr float kWaveBandShare = 0.32f;
constexpr float kPeakAlpha = 0.6f;
constexpr float kMinHalfBar = 0.5f;
constexpr int kNameLines = 3;
constexpr float kNameMinScale = 0.8f;
} // namespace

namespace zib::ui
{
void SampleLibrary::paintDragCard (juce::Graphics& g, const juce::String& name, const std::vector<float>& peaks,
                                   juce::Rectangle<float> card)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // Set before the first fill, so the shadow, bars and name all turn with the card.
    g.addTransform (juce::AffineTransform::rotation (kTilt, card.getCentreX(), card.getCentreY()));

    g.setColour (ZIBColors::COLOR_BORDER);
    g.fillRect (card.translated (kShadowOffset, kShadowOffset));
    g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE);
    g.fillRect (card);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (card, kOutline);

    const auto onActive = ThemeRegistry::instance().resolve ("text.onActive");
    const float m = std::max (card.getHeight() - 2.0f * kInset, 0.0f);
    const juce::Rectangle<float> box (card.getX() + kInset, card.getY() + kInset,
                                      std::max (card.getWidth() - 2.0f * kInset, 0.0f), m);
    // A card 96 high has m = 80, which leaves 25.6 for the bars and 54.4 for the name.
    const float band = kWaveBandShare * m;

    if (! peaks.empty())
    {
        const float step = box.getWidth() / static_cast<float> (peaks.size());
        const float middle = box.getBottom() - band / 2.0f;
        g.setColour (onActive.withAlpha (kPeakAlpha));
        for (std::size_t i = 0; i < peaks.size(); ++i)
        {
            // Peaks come from decoded files: keep a bad one from drawing outside the band.
            const float peak = std::isfinite (peaks[i]) ? std::clamp (peaks[i], 0.0f, 1.0f) : 0.0f;
            // The square root lifts quiet parts: a peak of 0.25 fills half the band, and silence
            // still leaves a line one unit high.
            const float half = std::max (band / 2.0f * std::sqrt (peak), kMinHalfBar);
            g.fillRect (juce::Rectangle<float> (box.getX() + step * static_cast<float> (i), middle - half,
                                                std::max (step, 1.0f), 2.0f * half));
        }
    }

    g.setColour (onActive);
    g.setFont (getDefaultFont (std::clamp (card.getWidth() / 7.0f, 10.0f, 13.0f)).boldened());
    g.drawFittedText (name, box.withHeight (m - band).toNearestInt(), juce::Justification::centred, kNameLines,
                      kNameMinScale);
}

juce::ScaledImage SampleLibrary::dragImage (const juce::String& name, const std::vector<float>& peaks, int cardSize,
                                            float scale)
{
    // Room around the card for its tilt and shadow.
    const float card = static_cast<float> (std::max (cardSize, 24));
    // Fourteen units on each side: for a card of 96 the shadow's far corner, once turned, lies
    // about 54 from the centre, and the image reaches 62.
    const int side = juce::roundToInt (card + 28.0f);
    const float pixelScale = std::isfinite (scale) && scale > 0.0f ? scale : 1.0f;
    const int pixels = std::max (1, juce::roundToInt (static_cast<float> (side) * pixelScale));
    juce::Image image (juce::Image::ARGB, pixels, pixels, true);
    {
        juce::Graphics g (image);
        // The ratio comes from the rounded pixel count, not from pixelScale: a side of 124 at 1.3
        // gives 161 pixels, and 161 / 124 makes the drawing fill them exactly.
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (pixels) / static_cast<float> (side)));
        const float at = static_cast<float> (side) / 2.0f - card / 2.0f;
        paintDragCard (g, name, peaks, { at, at, card, card });
    }
    return juce::ScaledImage (image, static_cast<double> (pixels) / side);
}
} // namespace zib::ui
