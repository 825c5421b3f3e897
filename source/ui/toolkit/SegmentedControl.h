#pragma once

// Chooses one of a few labelled options shown side by side (filter types,
// effect styles, views, bands). Narrower than its labels need, it collapses
// into a SelectBox drop-down that it owns and keeps in step, so the selection
// survives the change. Left and Right move the selection, wrapping around.
//
// Setters never call back except setSelectedIndex with a notification;
// onChange fires only when the selection really changed. Message thread only.

#include "ui/toolkit/SelectBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zib::ui
{
namespace controls
{
// The segments' top inset.
inline constexpr float kRule = 2.0f;
} // namespace controls

class SegmentedControl : public juce::Component
{
public:
    SegmentedControl();
    // An index outside the options selects nothing.
    SegmentedControl (const juce::StringArray& options, int selectedIndex);
    ~SegmentedControl() override;

    // The new selected index, after a user choice or a notifying setter.
    std::function<void (int)> onChange;
    // The segment under a popup click (right button or Control held);
    // the selection stays as it was.
    std::function<void (int)> onContextClick;

    // Replaces the labels, keeping the selection within them (a control
    // without one selects the first option). Never notifies.
    void setOptions (const juce::StringArray& options);
    const juce::StringArray& options() const noexcept { return options_; }

    // -1 (or any index outside the options) selects nothing.
    void setSelectedIndex (int index, juce::NotificationType notification);
    int selectedIndex() const noexcept { return selected_; }

    // Compact: 13-pixel labels with 10 pixels of padding instead of 15 and 14.
    void setCompact (bool compact);
    float fontHeight() const noexcept;
    float padding() const noexcept;

    // The width at which every label fits; one pixel less collapses the control.
    int naturalWidth() const;
    bool isCollapsed() const;

    // The i-th segment, or an empty rectangle for an index out of range.
    juce::Rectangle<float> segmentBounds (int index) const;
    // The segment at a point; a point in a gap belongs to the segment on its left.
    int indexAt (juce::Point<float> point) const;

    void layoutSegments();
    void syncDropDown();

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;

private:
    juce::Font labelFont() const;
    // Opaque while it fills all of itself (shown whole, in an opaque colour),
    // so the card under it need not paint there.
    void updateOpacity();
    void select (int index, bool notify);
    void dropDownChanged();

    juce::StringArray options_;
    int selected_ = -1;
    int hovered_ = -1;
    bool compact_ = false;
    std::vector<juce::Rectangle<float>> segments_;
    SelectBox dropDown_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentedControl)
};
} // namespace zib::ui
