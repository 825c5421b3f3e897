#pragma once

// The integer control of the ring card, the stutter card and several window
// panels: a value field between a decrement part on the left and an increment
// part on the right. A click on a part or an arrow key steps the value (Shift
// takes the shift step), the range may wrap around, and a click on the value
// field (or Return) opens typed entry through ValueEntry, or a menu of every
// value when the value menu is on.
//
// Setters never call back except setValue/step with a notification; onChange
// fires only when the value really changed. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class ValueStepper : public juce::Component
{
public:
    // The glyphs in the two parts; any value but Bars draws chevrons.
    enum Glyphs
    {
        Bars = 0,
        Chevrons = 1
    };

    // The part of the stepper under a point.
    enum Part
    {
        None = 0,
        Decrement = 1,
        Increment = 2
    };

    explicit ValueStepper (Glyphs glyphs = Bars);
    ~ValueStepper() override;

    // The new value, after every change by the user and the notifying setters.
    std::function<void (int)> onChange;

    // Reversed ends are swapped; the value is clamped silently.
    void setRange (int a, int b);
    void setValue (int value, juce::NotificationType notification);
    // Moves by delta, wrapping when wrap is on and the range has two values or
    // more; otherwise clamped, and nothing at an end. Delta 0 does nothing.
    void step (int delta, juce::NotificationType notification);
    bool canStep (int direction) const;

    int value() const noexcept { return value_; }
    int minimum() const noexcept { return min_; }
    int maximum() const noexcept { return max_; }

    // Without a formatter the value shows as a plain integer.
    void setFormatter (std::function<juce::String (int)> formatter);
    juce::String valueText() const;

    // The width of the value field the natural width asks for; at least 24.
    void setValueWidth (int width);
    int naturalWidth() const;

    juce::Rectangle<float> decrementBounds() const;
    juce::Rectangle<float> incrementBounds() const;
    juce::Rectangle<float> valueBounds() const;
    juce::Rectangle<float> modTrackBounds() const;
    Part partAt (juce::Point<float> point) const;

    // A click on the value field shows a menu of every value instead of typed entry.
    void setValueMenu (bool on);
    void setWrap (bool wrap);
    // The step of Shift-clicks and Shift-arrows; 0 disables them.
    void setShiftStep (int step);

    // The position of x in the range, 0..1; 0 for a range of one value.
    double proportionOf (double x) const;

    // Live modulation, drawn as a thin track under the value. Changes that
    // would move its marker less than half a pixel are skipped.
    void setModulationSource (std::function<juce::Colour()> source);
    void setModulatedValue (double value);
    void clearModulatedValue();
    double liveValue() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void changeTo (int value, bool notify);
    void paintPart (juce::Graphics& g, Part part, bool enabled) const;
    void showValueEditor();
    void showValueMenu();

    const Glyphs glyphs_;
    int min_ = 0;
    int max_ = 10;
    int value_ = 0;
    int valueWidth_ = 56;
    bool wrap_ = false;
    int shiftStep_ = 1;
    bool valueMenu_ = false;
    Part hovered_ = None;
    bool pressedOnValue_ = false;
    std::function<juce::String (int)> formatter_;
    std::function<juce::Colour()> modulationSource_;
    double modulatedProportion_ = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueStepper)
};

namespace controls
{
// A chevron of 2.5-pixel strokes centred in the area, its size a share of the
// area's smaller side.
void drawChevron (juce::Graphics& g, juce::Rectangle<float> area, bool pointsRight, juce::Colour colour);
} // namespace controls
} // namespace zib::ui
