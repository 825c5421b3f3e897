/*
 * Turns a transport position into a horizontal fill and a caption. setCycle folds the position
 * into the cycle, stores it and picks the smallest repaint: none, the strip the fill's end
 * crossed, or the whole bar when the caption or cycle changed. paint rebuilds everything from the
 * stored values, and fillWidth serves both sides so that the strip matches what is drawn. The
 * stored length stays at least 1, which the divisions rely on.
 */
#include "ui/widgets/CycleBar.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr double kPositionEpsilon = 1e-6;
constexpr double kTempoEpsilon = 0.01;
constexpr double kFallbackBpm = 120.0;
constexpr double kStepsPerBar = 16.0;
constexpr float kInset = 2.0f;
constexpr float kTextHeight = 12.0f;
} // namespace

// In a cycle of 48, position -4 becomes 44 and 50 becomes 2. NaN or infinity becomes 0, so neither
// reaches the fill or the caption.
void CycleBar::setCycle (double position, int64_t length, double bpm)
{
    if (length < 2)
        length = 1;
    const auto len = static_cast<double> (length);
    double wrapped = std::fmod (position, len);
    if (wrapped < 0.0)
        wrapped += len;
    // fmod of a tiny negative number plus the length can round up to the length itself.
    if (! (wrapped < len) || ! std::isfinite (wrapped))
        wrapped = 0.0;

    const bool sameCycle = length == length_ && std::abs (bpm - bpm_) < kTempoEpsilon;
    // The comparison is with the last stored position, so tiny steps add up until they pass the
    // threshold instead of being lost.
    if (std::abs (wrapped - position_) < kPositionEpsilon && sameCycle)
        return;

    // Both must be read before the members change, since they are computed from them.
    const auto textBefore = text();
    const float endBefore = fillEnd();
    position_ = wrapped;
    length_ = length;
    bpm_ = bpm;
    if (! sameCycle || text() != textBefore)
    {
        repaint();
        return;
    }
    // Only the fill's end moved: the band between its old and new end (with
    // a pixel each side for its smoothed edge).
    const float from = std::min (endBefore, fillEnd());
    const float to = std::max (endBefore, fillEnd());
    repaint (juce::Rectangle<float> (from - 1.0f, 0.0f, to - from + 2.0f, (float) getHeight()).getSmallestIntegerContainer());
}

// At width 204 and position 24 of 48 this gives (204 - 4) * 0.5 = 100, and fillEnd gives 102.
float CycleBar::fillWidth() const
{
    const float w = (float) getWidth();
    const auto fraction = static_cast<float> (position_ / static_cast<double> (length_));
    return std::max (std::max (w - 2.0f * kInset, 0.0f) * fraction, 0.0f);
}

float CycleBar::fillEnd() const
{
    const float progress = fillWidth();
    return kInset + (progress > kInset ? progress : 0.0f);
}

// Position 17 of 48 at 120 bpm gives bar trunc(17 / 16) + 1 = 2, ceil(48 / 16) = 3 bars and 48 *
// 15 / 120 = 6 seconds. An incomplete last bar counts as a whole one.
juce::String CycleBar::text() const
{
    const auto len = static_cast<double> (length_);
    const auto bar = static_cast<juce::int64> (std::trunc (position_ / kStepsPerBar)) + 1;
    const auto bars = std::max<juce::int64> (static_cast<juce::int64> (std::ceil (len / kStepsPerBar)), 1);
    const double tempo = bpm_ > 1.0 ? bpm_ : kFallbackBpm;
    // A sixteenth lasts 15 / tempo seconds.
    const auto seconds = static_cast<long long> (std::llround (len * 15.0 / tempo));

    char duration[48];
    std::snprintf (duration, sizeof (duration), "%02lld:%02lld", seconds / 60, seconds % 60);
    return juce::String (bar) + "/" + juce::String (bars) + " [" + juce::String (duration) + "]";
}

void CycleBar::paint (juce::Graphics& g)
{
    static zib::ui::trace::Site site { "CycleBar::paint" };
    zib::ui::trace::Scope scope { site };

    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth();
    const float h = bounds.getHeight();

    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (bounds);

    const float progress = fillWidth();
    if (progress > kInset)
    {
        const float midY = bounds.getY() + h / 2.0f;
        // The gradient spans the whole bar, not the fill, so colours stay put as the fill grows;
        // setCycle's narrow repaint depends on that.
        juce::ColourGradient gradient (WidgetSeriesAccent::ringAccent (0), bounds.getX(), midY,
                                       WidgetSeriesAccent::ringAccent (3), bounds.getX() + w, midY, false);
        gradient.addColour (1.0 / 3.0, WidgetSeriesAccent::ringAccent (1));
        gradient.addColour (2.0 / 3.0, WidgetSeriesAccent::ringAccent (2));
        g.setGradientFill (gradient);
        g.fillRect (juce::Rectangle<float> (bounds.getX() + kInset, bounds.getY() + kInset, progress,
                                            std::max (h - 2.0f * kInset, 0.0f)));
    }

    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (bounds, 2.0f);

    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (getDrawFont (kTextHeight).boldened());
    g.drawText (text(), bounds, juce::Justification::centred, false);
}
