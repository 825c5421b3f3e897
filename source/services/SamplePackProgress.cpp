/*
 * Draws a card with a title, a progress bar and a Cancel button, and reports the user's wish to
 * stop through one callback. The owner pushes progress in; the panel neither starts nor stops a
 * download and does not close itself.
 */
#include "services/SamplePackProgress.h"

#include "services/SamplePack.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"

namespace zib::velka
{
namespace
{
constexpr int kPad = 16;
constexpr int kTitleHeight = 28;
constexpr int kBarHeight = 10;
constexpr int kButtonHeight = 28;
} // namespace

SamplePackProgress::SamplePackProgress()
{
    // Without focus, Escape would not reach keyPressed().
    setWantsKeyboardFocus (true);
    cancelButton_.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    addAndMakeVisible (cancelButton_);
    setSize (kWidth, kHeight);
}

void SamplePackProgress::setProgress (double progress)
{
    // NaN, infinities and the -1 of an unknown length become 0, while 1.5 becomes 1.
    const auto limited = std::isfinite (progress) && progress > 0.0 ? juce::jmin (progress, 1.0) : 0.0;
    if (limited == progress_)
        return;
    progress_ = limited;
    repaint (barArea().getSmallestIntegerContainer());
}

juce::Rectangle<float> SamplePackProgress::barArea() const
{
    auto area = getLocalBounds().reduced (kPad);
    // At the default height of 132 the bar starts at 16 + 28 + 8 = 52 and is 10 high. Painting and
    // repainting share this rectangle, so they cannot drift apart.
    area.removeFromTop (kTitleHeight + 8);
    return area.removeFromTop (kBarHeight).toFloat();
}

void SamplePackProgress::paint (juce::Graphics& g)
{
    zib::ui::card::drawCard (g, getLocalBounds().toFloat());
    auto area = getLocalBounds().reduced (kPad).toFloat();
    zib::ui::card::drawTitle (g, juce::String ("Downloading ") + kSamplePackName + "...", area.removeFromTop (kTitleHeight));

    const auto bar = barArea();
    g.setColour (ZIBColors::COLOR_BORDER);
    g.fillRect (bar);
    g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE);
    g.fillRect (bar.withWidth (bar.getWidth() * static_cast<float> (progress_)));
}

void SamplePackProgress::resized()
{
    auto area = getLocalBounds().reduced (kPad);
    const auto buttonWidth = juce::jmin (cancelButton_.naturalWidth(), area.getWidth());
    cancelButton_.setBounds (area.removeFromBottom (juce::jmin (kButtonHeight, area.getHeight()))
                                 .removeFromRight (buttonWidth));
}

bool SamplePackProgress::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (onCancel)
        onCancel();
    // Escape counts as handled even with no callback set.
    return true;
}
} // namespace zib::velka
