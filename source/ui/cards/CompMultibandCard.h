#pragma once

// The card of the three-band master compressor: an on/off switch, a bass-mono
// switch, per band Threshold, Ratio and Gain knobs and a solo chip, and a
// graph with the live spectrum, the band regions, gain-reduction meters and
// threshold lines, on which the crossovers, the mono frequency and the band
// thresholds are dragged. Under 360 px tall a band selector shows one band's
// controls at a time. The card never touches the engine: the window reads it
// in onChange and feeds it readings and analysis samples. Message thread only.

#include "ui/cards/MultibandSpectrum.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SwitchToggle.h"
#include "ui/toolkit/ToggleChip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zib::ui
{
class CompMultibandCard : public juce::Component
{
public:
    static constexpr int kBands = 3;
    static constexpr int kTallHeight = 360;
    static constexpr float kMinLowSplit = 60.0f;
    static constexpr float kMaxLowSplit = 7500.0f;
    static constexpr float kSplitSpacing = 1.6f; // high split at least this times the low one
    static constexpr float kMaxHighSplit = 12000.0f;
    static constexpr float kMinMonoFrequency = 40.0f;
    static constexpr float kMaxMonoFrequency = 300.0f;

    // What a press drags.
    enum DragTarget
    {
        dragNothing = 0,
        dragLowSplit = 1,
        dragHighSplit = 2,
        dragMono = 3,
        dragThreshold = 4
    };

    struct BandControls
    {
        RingKnob threshold { "Threshold" };
        RingKnob ratio { "Ratio" };
        RingKnob gain { "Gain" };
        ToggleChip solo { "S", ToggleChip::Role::Solo };
        juce::Rectangle<int> column; // tall layout only
    };

    CompMultibandCard();
    ~CompMultibandCard() override;

    std::function<void()> onChange;

    SwitchToggle power { {} };
    SwitchToggle bassMono { "Bass Mono" };
    SegmentedControl bandSelector { juce::StringArray { "Low", "Mid", "High" }, 0 };
    int selectedBand = 0;
    int order = 1;
    std::array<BandControls, kBands> bands;
    float lowSplit = 150.0f;
    float highSplit = 2500.0f;
    float monoFrequency = 120.0f;

    RingKnob& thresholdKnob (int band);
    RingKnob& ratioKnob (int band);
    RingKnob& gainKnob (int band);
    ToggleChip& soloChip (int band);

    // Shows that band's controls in the short layout; not an edit (no onChange).
    void setSelectedBand (int band);
    juce::Colour bandColour (int band) const;
    void setSplits (float low, float high, juce::NotificationType notification);
    void setMonoFrequency (float hz, juce::NotificationType notification);

    // Levels in dB of `bins` bins spread up to the Nyquist frequency.
    void setSpectrum (const float* levelsDb, int bins, double sampleRate);
    // The latest analysis samples of the compressor's mono tap.
    void setSpectrumFromSamples (const float* samples, int count, double sampleRate);
    const MultibandSpectrum& spectrum() const noexcept { return spectrum_; }

    void setGainReduction (int band, float db);
    float gainReduction (int band) const;

    int bandAt (float hz) const;
    juce::Rectangle<int> plot() const;
    float xForFrequency (float hz) const;
    float frequencyForX (float x) const;
    float yForThreshold (float db) const;
    int dragAt (juce::Point<float> point, int* band = nullptr) const;

    void changed();
    void setOrder (int number);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool isTall() const { return getHeight() >= kTallHeight; }
    void storeSplits (float low, float high, bool notify);
    void rebuildSpectrumPaths();
    void paintColumns (juce::Graphics& g) const;
    void paintBands (juce::Graphics& g, juce::Rectangle<float> p) const;
    void paintSplitHandles (juce::Graphics& g, juce::Rectangle<float> p) const;
    void paintBassMono (juce::Graphics& g, juce::Rectangle<float> p) const;

    std::array<float, kBands> reduction {};
    MultibandSpectrum spectrum_;
    juce::Path spectrumFill, spectrumLine; // built when the spectrum or the plot changes
    int dragTarget = dragNothing;
    int dragBand = 0;
    juce::Rectangle<int> graphBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompMultibandCard)
};
} // namespace zib::ui
