#pragma once

// The rotary control of the sound cards and the window's rhythm and MIDI
// pages: a ring whose arc shows the value's place in its range, a hub with a
// pointer, the value text and a label. Dragged vertically (160 pixels cover the
// range, up increases), stepped with the arrow keys (Shift for larger steps),
// reset by a double-click, typed into with Return or a click on the value text
// (ValueEntry). The range maps linearly or logarithmically and snaps to an
// optional grid counted from min.
//
// Setters never call back except setValue/setProportion with a notification;
// onChange fires only when the value really changed. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class RingKnob : public juce::Component
{
public:
    // How a live-modulated position is drawn, for every knob of the process.
    enum class ModRingStyle
    {
        OuterArc = 0,    // an arc outside the ring with a dot at the modulated angle
        RingOverlay = 1, // a translucent stretch on the ring with a tick
        RingFill = 2     // the ring itself filled or cut back to the modulated angle
    };

    RingKnob();
    explicit RingKnob (const juce::String& label);
    ~RingKnob() override;

    // The new value, after every change by the user and the notifying setters.
    std::function<void (double)> onChange;
    // The live (modulated) position changed.
    std::function<void()> onModulationChange;
    // Fills the menu of a popup click (right button or Control held).
    std::function<void (juce::PopupMenu&)> onContextMenu;
    // Replaces that menu with a plain call.
    std::function<void()> onContextClick;

    void setLabel (const juce::String& text);
    const juce::String& label() const noexcept { return label_; }

    // max becomes at least min + 1e-9, a negative interval 0 (continuous);
    // logarithmic only holds while min > 0. The value is snapped and clamped
    // into the new range, the default value clamped; nothing is notified.
    void setRange (double min, double max, double interval, bool logarithmic);
    // What a double-click restores; clamped by the next setRange.
    void setDefaultValue (double value);

    void setValue (double value, juce::NotificationType notification);
    void setProportion (double proportion, juce::NotificationType notification);

    double value() const noexcept { return value_; }
    double defaultValue() const noexcept { return defaultValue_; }
    double minimum() const noexcept { return min_; }
    double maximum() const noexcept { return max_; }
    double interval() const noexcept { return interval_; }
    bool isLogarithmic() const noexcept { return logarithmic_; }

    // The value snapped to the grid and clamped, without storing it.
    double snap (double value) const;
    // The value's position in the range, 0..1 (evenly in the logarithm on a
    // logarithmic range).
    double proportion() const;
    double proportionOf (double value) const;
    double fromProportion (double proportion) const;

    // Without a formatter: a whole number when interval >= 1, else two decimals.
    void setFormatter (std::function<juce::String (double)> formatter);

    // Range, formatter and double-click value at once, the knob starting at
    // that value (nothing notified): how a card sets up each of its knobs.
    void setUp (double min, double max, double interval, bool logarithmic, double initial,
                std::function<juce::String (double)> formatter);
    juce::String valueText() const;
    juce::String textFor (double value) const;

    // A transparent arc colour means the theme accent; a source wins over it.
    void setArcColour (juce::Colour colour);
    void setArcColourSource (std::function<juce::Colour()> source);
    // The compact layout: a small ring with the texts beside it.
    void setMini (bool mini);
    bool isMini() const noexcept { return mini_; }
    void setHubLit (bool lit);

    // 72 in the normal layout; in the mini layout wide enough for its texts.
    int naturalWidth() const;
    juce::Rectangle<float> ringBounds() const;
    juce::Rectangle<float> valueBounds() const;

    // Live modulation: a second position drawn over the ring. Changes below
    // 0.0005 of the range are skipped and only the ring is repainted, so it
    // can be fed often.
    void setModulatedValue (double value);
    void clearModulatedValue();
    double liveValue() const;
    double modulatedProportion() const;
    void setModulationSource (std::function<juce::Colour()> source);

    static void setModRingStyle (ModRingStyle style);
    static ModRingStyle modRingStyle();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    float ringSide() const;
    juce::Colour arcColour() const;
    void changeTo (double value, bool notify);
    void step (int direction, bool large);
    void showValueEditor();
    juce::Rectangle<int> editorArea() const;
    void paintModulation (juce::Graphics& g, juce::Point<float> centre, float scale) const;

    juce::String label_;
    double min_ = 0.0;
    double max_ = 1.0;
    double interval_ = 0.0;
    double value_ = 0.0;
    double defaultValue_ = 0.0;
    bool logarithmic_ = false;
    bool mini_ = false;
    bool hubLit_ = false;
    juce::Colour arcColour_ {};
    std::function<juce::String (double)> formatter_;
    std::function<juce::Colour()> arcColourSource_;
    std::function<juce::Colour()> modulationSource_;
    double modulatedProportion_ = -1.0;

    double dragStartProportion_ = 0.0;
    bool pressedOnValue_ = false;
    bool moved_ = false;

    // Reused by paint, so drawing allocates nothing once the paths have grown.
    mutable juce::Path scratch_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RingKnob)
};
} // namespace zib::ui
