/*
 * Lays out, draws and hit-tests a row of labelled segments, and shows a drop-down in their place
 * when the width is too small. The labels and the selected index are the real state; the
 * rectangles in segments_ are derived from them by layoutSegments() and read by painting and
 * hit-testing. Mouse, keys, drop-down and setSelectedIndex() all end in select(), which stores the
 * index, updates the drop-down and then notifies. resized() decides between row and drop-down, and
 * the opacity has to follow that choice.
 */
#include "ui/toolkit/SegmentedControl.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
// Also the inset at both ends of the row and the width of the separators, which are painted into
// the gaps.
constexpr float kGap = 2.0f;
constexpr float kOutline = 2.0f;
constexpr float kFontHeight = 15.0f;
constexpr float kCompactFontHeight = 13.0f;
constexpr float kPadding = 14.0f;
constexpr float kCompactPadding = 10.0f;
// A disabled control keeps its selection visible: the active fill faded this
// far toward the disabled background, its label kept readable on it.
constexpr float kDisabledSelectionAmount = 0.45f;
constexpr float kDisabledLabelContrast = 3.0f;
} // namespace

SegmentedControl::SegmentedControl()
{
    setWantsKeyboardFocus (true);
    // A click selects without taking the keyboard focus from another component.
    setMouseClickGrabsKeyboardFocus (false);
    addChildComponent (dropDown_);
    dropDown_.onChange = [this] { dropDownChanged(); };
    updateOpacity();
}

SegmentedControl::SegmentedControl (const juce::StringArray& options, int selectedIndex) : SegmentedControl()
{
    // The options must come first: setSelectedIndex() checks the index against them and would turn
    // any index into -1 while they are empty.
    setOptions (options);
    setSelectedIndex (selectedIndex, juce::dontSendNotification);
}

SegmentedControl::~SegmentedControl() = default;

void SegmentedControl::setOptions (const juce::StringArray& options)
{
    options_ = options;
    // With three new options a selection of 4 becomes 2, and -1 becomes 0.
    selected_ = options_.isEmpty() ? -1 : std::clamp (selected_, 0, options_.size() - 1);
    // The old index may point past the new segments; the next mouse move sets it again.
    hovered_ = -1;
    dropDown_.clear (juce::dontSendNotification);
    // Item ids are the index plus one, which leaves id 0 to mean no selection.
    for (int i = 0; i < options_.size(); ++i)
        dropDown_.addItem (options_[i], i + 1);
    layoutSegments();
    syncDropDown();
    repaint();
}

void SegmentedControl::setSelectedIndex (int index, juce::NotificationType notification)
{
    if (index < 0 || index >= options_.size())
        index = -1;
    // Any type except dontSendNotification calls onChange before this returns,
    // sendNotificationAsync included.
    select (index, notification != juce::dontSendNotification);
}

void SegmentedControl::select (int index, bool notify)
{
    if (index == selected_)
        return;
    // Stored before the drop-down and the callback run, so a handler reads the new index, and a
    // nested call with the same index stops at the check above.
    selected_ = index;
    syncDropDown();
    repaint();
    if (notify && onChange)
        onChange (selected_);
}

void SegmentedControl::setCompact (bool compact)
{
    if (compact_ == compact)
        return;
    compact_ = compact;
    // Font and padding both change the label widths, so the segments have to be measured again.
    layoutSegments();
    repaint();
}

float SegmentedControl::fontHeight() const noexcept { return compact_ ? kCompactFontHeight : kFontHeight; }

float SegmentedControl::padding() const noexcept { return compact_ ? kCompactPadding : kPadding; }

juce::Font SegmentedControl::labelFont() const { return getDefaultFont (fontHeight()).boldened(); }

// Uses the same terms as layoutSegments(). Labels 30 and 50 pixels wide with a padding of 14 need
// 2 + 60 + 80 = 142, the width at which the share there is 0.
int SegmentedControl::naturalWidth() const
{
    const auto font = labelFont();
    float width = kGap;
    for (const auto& option : options_)
        width += controls::textWidth (font, option) + 2.0f * padding() + kGap;
    return static_cast<int> (std::ceil (width));
}

// The drop-down's visibility is the only record of the collapsed state; there is no separate flag
// to keep in step.
bool SegmentedControl::isCollapsed() const { return dropDown_.isVisible(); }

juce::Rectangle<float> SegmentedControl::segmentBounds (int index) const
{
    if (index < 0 || index >= static_cast<int> (segments_.size()))
        return {};
    return segments_[static_cast<size_t> (index)];
}

int SegmentedControl::indexAt (juce::Point<float> point) const
{
    if (segments_.empty() || point.y < 0.0f)
        return -1;
    const auto h = static_cast<float> (getHeight());
    for (size_t i = 0; i < segments_.size(); ++i)
    {
        const auto& seg = segments_[i];
        // Each segment reaches over the gaps on both sides, and the left one is tested first, so
        // it gets the shared gap. With segments at 2..52 and 54..124, x = 53 gives 0. Vertically
        // the full height counts, insets included.
        if (point.x >= seg.getX() - kGap && point.x < seg.getRight() + kGap && point.y < h)
            return static_cast<int> (i);
    }
    return -1;
}

void SegmentedControl::layoutSegments()
{
    static trace::Site site { "SegmentedControl::layoutSegments" };
    trace::Scope scope { site };

    segments_.clear();
    const auto n = options_.size();
    if (n == 0)
        return;

    const auto font = labelFont();
    std::vector<float> natural;
    float sum = 0.0f;
    for (const auto& option : options_)
    {
        natural.push_back (controls::textWidth (font, option) + 2.0f * padding());
        sum += natural.back();
    }

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // What is left after the gaps at both ends and between segments, spread
    // evenly; negative when the labels do not fit.
    const auto share = (w - kGap * static_cast<float> (n + 1) - sum) / static_cast<float> (n);
    float x = kGap;
    for (int i = 0; i < n; ++i)
    {
        // The last segment takes what remains, so rounding errors never reach the right edge. For
        // natural widths of 40 and 60 in 126 pixels the share is (126 - 6 - 100) / 2 = 10: the
        // first runs from 2 to 52, the last from 54 to 124.
        const auto width = i == n - 1 ? w - kGap - x : natural[static_cast<size_t> (i)] + share;
        // The top inset is controls::kRule but the height gives up two kGap, so the row is centred
        // only while both are equal.
        segments_.emplace_back (x, controls::kRule, std::max (width, 0.0f), std::max (h - 2.0f * kGap, 0.0f));
        x += width + kGap;
    }
}

void SegmentedControl::syncDropDown() { dropDown_.setSelectedId (selected_ + 1, juce::dontSendNotification); }

void SegmentedControl::resized()
{
    static trace::Site site { "SegmentedControl::resized" };
    trace::Scope scope { site };

    layoutSegments();
    const auto w = getWidth();
    // A control without a width yet, or with a single option, stays a row.
    const bool collapsed = w > 0 && w < naturalWidth() && options_.size() >= 2;
    dropDown_.setBounds (getLocalBounds());
    dropDown_.setVisible (collapsed);
    syncDropDown();
    // Has to follow setVisible(), because it asks isCollapsed().
    updateOpacity();
}

void SegmentedControl::enablementChanged() { updateOpacity(); }

void SegmentedControl::lookAndFeelChanged() { updateOpacity(); }

void SegmentedControl::updateOpacity()
{
    const auto fill = isEnabled() ? ZIBColors::COLOR_CONTROL_INACTIVE : ZIBColors::COLOR_CHORD_BG;
    // An opaque component must fill its whole area, and paint() draws nothing while collapsed. The
    // fill also depends on the enabled state and the theme, hence the calls from those handlers.
    setOpaque (! isCollapsed() && fill.isOpaque());
}

void SegmentedControl::dropDownChanged()
{
    const auto id = dropDown_.getSelectedId();
    // Id 0 is no choice, so the present selection stays; id 3 selects index 2.
    if (id <= 0)
        return;
    select (id > options_.size() ? -1 : id - 1, true);
}

void SegmentedControl::mouseMove (const juce::MouseEvent& e)
{
    static trace::Site site { "SegmentedControl::mouseMove" };
    trace::Scope scope { site };

    const auto index = indexAt (e.position);
    // Moves within one segment cost no repaint.
    if (index == hovered_)
        return;
    hovered_ = index;
    repaint();
}

void SegmentedControl::mouseExit (const juce::MouseEvent&)
{
    if (hovered_ < 0)
        return;
    hovered_ = -1;
    repaint();
}

void SegmentedControl::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site { "SegmentedControl::mouseDown" };
    trace::Scope scope { site };

    if (! isEnabled())
        return;
    const auto index = indexAt (e.position);
    if (index < 0)
        return;
    // Tested before the left button, since a Control click can hold that button too and would
    // otherwise change the selection. It ends here even without a handler.
    if (controls::isPopupClick (e.mods))
    {
        if (onContextClick)
            onContextClick (index);
        return;
    }
    if (e.mods.isLeftButtonDown())
        select (index, true);
}

bool SegmentedControl::keyPressed (const juce::KeyPress& key)
{
    const auto n = options_.size();
    // Without options the modulo below would divide by zero.
    if (n == 0 || ! isEnabled())
        return false;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::rightKey)
    {
        // With four options, Right on index 3 gives (3 + 1) % 4 = 0. With no selection Right
        // starts at the first option and Left at the last. The key counts as handled even when a
        // single option leaves nothing to change.
        select (selected_ < 0 ? 0 : (selected_ + 1) % n, true);
        return true;
    }
    if (code == juce::KeyPress::leftKey)
    {
        select (selected_ <= 0 ? n - 1 : selected_ - 1, true);
        return true;
    }
    return false;
}

// The outline colour shows the focus, so gaining or losing it needs a repaint.
void SegmentedControl::focusGained (FocusChangeType) { repaint(); }

void SegmentedControl::focusLost (FocusChangeType) { repaint(); }

void SegmentedControl::paint (juce::Graphics& g)
{
    static trace::Site site { "SegmentedControl::paint" };
    trace::Scope scope { site };

    if (isCollapsed())
        return; // the drop-down covers the control

    const bool enabled = isEnabled();
    const auto h = static_cast<float> (getHeight());
    const auto border = enabled ? ZIBColors::COLOR_CONTROL_BORDER : ZIBColors::COLOR_CHORD_BORDER;
    g.fillAll (enabled ? ZIBColors::COLOR_CONTROL_INACTIVE : ZIBColors::COLOR_CHORD_BG);
    g.setFont (labelFont());

    for (size_t i = 0; i < segments_.size(); ++i)
    {
        const auto& seg = segments_[i];
        const auto index = static_cast<int> (i);
        auto text = enabled ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM;
        if (index == selected_)
        {
            const auto fill = enabled ? ZIBColors::COLOR_CONTROL_ACTIVE
                                      : ZIBColors::COLOR_CHORD_BG.interpolatedWith (ZIBColors::COLOR_CONTROL_ACTIVE,
                                                                                    kDisabledSelectionAmount);
            g.setColour (fill);
            g.fillRect (seg);
            text = enabled ? ThemeRegistry::instance().resolve ("text.onActive")
                           : controls::readableOn (fill, ZIBColors::COLOR_TEXT_DIM, kDisabledLabelContrast);
        }
        else if (index == hovered_ && enabled)
        {
            g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
            g.fillRect (seg);
        }
        // Each segment after the first draws the separator in the gap to its left.
        if (i > 0)
        {
            g.setColour (border);
            g.fillRect (seg.getX() - kGap, 0.0f, kGap, h);
        }
        g.setColour (text);
        g.drawText (options_[index], seg, juce::Justification::centred, false);
    }

    // Drawn last, over the ends of the full-height separators.
    g.setColour (hasKeyboardFocus (false) ? ZIBColors::COLOR_ACCENT : border);
    drawOutline (g, getLocalBounds().toFloat(), kOutline);
}
} // namespace zib::ui
