#pragma once

// The small drawing panels of the main window: the main panel's boxes and
// captions, the header with its wordmark and two rows, the header's caption
// layer, the Settings sections, the preset choosers' chevron buttons, the
// window base that owns the look-and-feel, the theme studio's window, and a
// stand-in for a section whose widget has not been built yet. The panels hold
// no logic: the window's layout hands them rectangles and they paint them.
// Message thread only.

#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zib::velka
{
struct Caption
{
    juce::Rectangle<int> area;
    juce::String text;
};

// The window's first base: owns its ZibLookAndFeel, set on itself so every
// child inherits it. The constructor re-activates the active theme first so
// the design constants hold its colours when the look-and-feel reads them.
class ThemedComponent : public juce::Component
{
public:
    ThemedComponent();
    ~ThemedComponent() override;

    ZibLookAndFeel& lookAndFeel() noexcept { return *lookAndFeel_; }

private:
    std::unique_ptr<ZibLookAndFeel> lookAndFeel_;

    JUCE_DECLARE_NON_COPYABLE (ThemedComponent)
};

// The main panel of rings and pads: cards for its boxes, captions above the
// centre steppers. Before the first layout, one plain bordered rectangle.
class PanelBorder : public juce::Component
{
public:
    PanelBorder();
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override { repaint(); }

    std::vector<juce::Rectangle<int>> boxes;
    std::vector<Caption> captions;
};

// The header: its two rows as cards (one card over everything while the
// rows are empty) and the wordmark.
class HeaderPanel : public juce::Component
{
public:
    HeaderPanel();
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override { repaint(); }

    // The wordmark's width: "ZIB", its badge margin and gap, "VELKA", 4 spare.
    static int markWidth();

    juce::Rectangle<int> markArea, topRow, bottomRow;
};

// The header's second row: a transparent parent of the preset controls and
// switches that draws their captions ("Rings", "Kit").
class CaptionLayer : public juce::Component
{
public:
    CaptionLayer();
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override { repaint(); }

    std::vector<Caption> captions;
};

// A titled box of the Settings page.
class SettingsSection : public juce::Component
{
public:
    explicit SettingsSection (const juce::String& sectionTitle);
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override { repaint(); }

    juce::String title;
};

// The previous / next button of a preset chooser.
class ChevronButton : public zib::ui::RuledButton
{
public:
    explicit ChevronButton (bool right);
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    bool pointsRight = false;
};

// A card standing where a section's widget goes until it is built: its
// name as a title and a dim note. Draws only; takes no clicks.
class PendingSection : public juce::Component
{
public:
    explicit PendingSection (const juce::String& sectionName);
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override { repaint(); }

    // The area left for the section's own cards (inside a bus strip: less
    // 136 on the left and 8 elsewhere).
    juce::Rectangle<int> cardArea() const;

    juce::String name;
    int titleTop = 0; // room left above the title for a strip
};

// The theme studio's own window: hidden, not deleted, when closed, and
// shown again where it was closed.
class ThemeStudioWindow : public juce::DocumentWindow
{
public:
    class Frame : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
        void resized() override;

        juce::Component* studio = nullptr; // not owned
    };

    ThemeStudioWindow();
    // Runs onClose, then hides the window.
    void closeButtonPressed() override;
    // Shows it, in front and focused. A window manager may take a hidden
    // window's place for its own (it came back at the screen's corner):
    // it goes back where it was closed.
    void show();

    Frame frame;
    // As the window closes: the studio's unsaved preview is put back.
    std::function<void()> onClose;

private:
    juce::Rectangle<int> closedAt_;
};
} // namespace zib::velka
