#pragma once

// The editor's look-and-feel: maps the theme's design colours onto JUCE's
// colour ids and draws the stock JUCE controls flat with small rounded
// corners. It also serves the embedded fonts by family name (JUCE on Linux
// cannot find in-memory typefaces by name) and resolves a missing interface
// font to the embedded "DejaVu Sans"; while any instance lives, one of them is
// JUCE's default look-and-feel, because JUCE resolves every font there.
// Message thread only.

#include "ui/theme/ThemeColourTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZibLookAndFeel : public juce::LookAndFeel_V4, public ZibDesign::ThemeColourTarget
{
public:
    ZibLookAndFeel();
    ~ZibLookAndFeel() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;
    int getTabButtonOverlap (int tabDepth) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    juce::Font getTabButtonFont (juce::TabBarButton&, float height) override;
    void drawTabbedButtonBarBackground (juce::TabbedButtonBar&, juce::Graphics&) override;

    // Serves the embedded families by name and stands in "DejaVu Sans" for a
    // family that is not installed.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Copies the current ZIBColors into the colour table. The caller sends
    // lookAndFeelChanged through its tree afterwards.
    void applyThemeColours() override;

    static void drawComboArrow (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);
    static void drawWaveformPreview (juce::Graphics&, juce::Rectangle<float> area, const juce::String& waveName,
                                     juce::Colour colour, float thickness);

    // Duty-cycle control of the square preview; fixed at one half.
    static constexpr float s_shape = 0.5f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZibLookAndFeel)
};
