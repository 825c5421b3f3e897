#pragma once

// What one stutter does to the two beats after it starts: the captured slice
// and its repeats as bars (time across, level up, colour for pitch, an arrow
// for a reversed repeat) with a playhead while a stutter sounds. Dragging sets
// ramp (across) and decay (down), the wheel sets the gate, the arrow keys step
// ramp and decay, a double-click resets the three. Message thread only.

#include "dsp/StutterTiming.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zib::ui
{
class StutterGraph : public juce::Component
{
public:
    // The graph always shows two beats and at most this many bars.
    static constexpr double kSpanQ = 2.0;
    static constexpr int kMaxBars = 96;

    struct Label
    {
        juce::String text;
        juce::Rectangle<float> bounds;
        bool beat = false; // false: a pitch label over a repeat
    };

    StutterGraph();
    ~StutterGraph() override;

    // Called after every edit made in the graph, never by the setters.
    std::function<void (const dsp::stutter::Settings&)> onChange;

    void setSettings (const dsp::stutter::Settings& s);
    void setRate (dsp::stutter::Rate r);
    // Quarter notes since the sounding stutter started; negative when none sounds.
    void setPlayhead (double quarterNotes);

    const dsp::stutter::Settings& settings() const noexcept { return settings_; }
    dsp::stutter::Rate rate() const noexcept { return rate_; }
    double playhead() const noexcept { return playhead_; }
    bool isHovered() const noexcept { return hovered_; }
    bool isDragging() const noexcept { return dragging_; }

    // The common end of every edit: clamps, and reports when gate, decay or
    // ramp changed.
    void commit (const dsp::stutter::Settings& s);

    // out must have room for kMaxBars repeats.
    int bars (dsp::stutter::Repeat* out) const noexcept;
    int barCount() const noexcept;
    juce::Rectangle<float> plotArea() const noexcept;
    juce::Rectangle<float> barBounds (int index) const noexcept;
    std::vector<Label> labels() const;
    juce::String readout() const;

    // "+2", "-1.5": whole semitones without decimals, others with one.
    static juce::String pitchText (float semitones);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

private:
    juce::Rectangle<float> barRect (const dsp::stutter::Repeat& r, int index, juce::Rectangle<float> plot) const noexcept;
    bool plotIsDrawable (juce::Rectangle<float> plot) const noexcept;
    // The playhead at a position (quarter notes since the stutter began), and
    // the pixels it covers; an empty box for none (a negative position).
    juce::Line<float> playheadLine (double quarterNotes, juce::Rectangle<float> plot) const noexcept;
    juce::Rectangle<int> playheadBox (double quarterNotes) const noexcept;
    // Whether every bar's colour covers what lies under it.
    static bool barsAreOpaque() noexcept;

    dsp::stutter::Settings settings_;
    dsp::stutter::Rate rate_ = dsp::stutter::Rate::Sixteenth;
    double playhead_ = -1.0;
    bool hovered_ = false;
    bool dragging_ = false;
    juce::Point<float> dragOrigin_;
    dsp::stutter::Settings dragSettings_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterGraph)
};
} // namespace zib::ui
