#pragma once

// The card of the master output stage: an Auto Gain switch, Output, Width and
// Ceiling knobs, In and Out meters with a scale and a ceiling mark, an
// eight-second history of both levels, a gain badge and Auto and Limit
// indicators; a short card shows a compact view with a waveform scope. The
// card never touches the engine: the window reads it in onChange and feeds it
// the compressor's readings. Message thread only; its 60 Hz timer runs only
// while the card is showing.

#include "ui/cards/CardAnimation.h"
#include "ui/cards/CompHelpers.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zib::ui
{
class CompOutputCard : public juce::Component,
                       public juce::Timer
{
public:
    static constexpr int kFrameHz = 60;
    static constexpr double kMaxStep = 0.1; // longest animation step, in seconds
    static constexpr int kHistoryLength = 480; // 8 s of ticks at 60 Hz
    static constexpr float kLimitMarginDb = 0.6f;

    CompOutputCard();
    ~CompOutputCard() override;

    std::function<void()> onChange;

    SwitchToggle autoGain { "Auto Gain" };
    RingKnob output { "Output" };
    RingKnob width { "Width" };
    RingKnob ceiling { "Ceiling" };
    int order = 4;

    // Input and output RMS levels and the output peak, in dB.
    void setLevels (float inputDb, float outputDb, float peakDb);
    void setScope (const float* samples, int count);
    // The output peak is within 0.6 dB of the ceiling.
    bool limiting() const;

    // The displayed (smoothed) levels and the history, oldest entry first.
    float displayedInput() const noexcept { return smoothedInput; }
    float displayedOutput() const noexcept { return smoothedOutput; }
    float inputHistoryAt (int i) const;
    float outputHistoryAt (int i) const;
    int scopePointCount() const noexcept { return scopeSize; }

    // Share of a meter that a level fills: -48 dB empty, 0 dB full.
    static float levelFraction (float db);

    void setAnimated (bool on);
    void updateTimer();
    void advance (double seconds);

    void changed();
    void setOrder (int number);

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    void step (double dt);
    void paintFull (juce::Graphics& g, juce::Rectangle<float> inner) const;
    void paintCompact (juce::Graphics& g, juce::Rectangle<float> area) const;
    void paintHistories (juce::Graphics& g, juce::Rectangle<float> graph, float ceilingFraction) const;
    void paintGainBadge (juce::Graphics& g, float x, float y, float fontSize) const;

    comp::ScopePoints scope {};
    int scopeSize = 0;
    std::array<float, kHistoryLength> inputHistory {};
    std::array<float, kHistoryLength> outputHistory {};
    int historyIndex = 0;
    std::array<float, 3> levels { -60.0f, -60.0f, -60.0f };
    float smoothedInput = -60.0f;
    float smoothedOutput = -60.0f;
    // Frames in a row that scrolled the same levels in: once they fill the
    // history, a frame changes nothing on screen unless a reading moved.
    int steadySteps = 0;
    bool readingsMoved = true;
    juce::Rectangle<int> graphBounds;
    CardAnimation animation { *this, *this, kFrameHz, kMaxStep };
    comp::ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompOutputCard)
};
} // namespace zib::ui
