#pragma once

// The circular display at the centre of the editor: four concentric rings of
// cells, one per sixteenth step, ring 0 innermost, around a disc for the
// centre voice. Onsets are solid, rests hollow, the playhead cell of each ring
// is outlined, and hits flash and fade. Six drawing styles; a wave can ride
// on each ring. The owner hands it a complete State and feeds flashes and
// decay from its timer; the display knows nothing of the rhythm model and
// takes no input. It asks to repaint only what moved: the cells whose flash
// or playhead changed in the dot styles, everything on any other change, and
// nothing for a State equal to the shown one or a decay with nothing lit.
// Message thread only.

#include "ui/widgets/RingGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zib::ui
{
class VelkaCircle : public juce::Component
{
public:
    static constexpr int kRingCount = 4;
    static constexpr int kMaxSteps = 32;
    static constexpr std::array<float, kRingCount> kRingMm { 12.5f, 21.25f, 30.5f, 39.5f };
    static constexpr float kDesignRadius = 43.0f;
    static constexpr double kCellDecaySeconds = 0.11;
    static constexpr double kCentreDecaySeconds = 0.085;
    // A fading flash below this is over: no drawn colour changes by a whole
    // 8-bit step for it, so it drops to 0 and stops asking for repaints.
    static constexpr float kFlashFloor = 1.0f / 512.0f;
    // The most separate areas one change asks to repaint; more become one.
    static constexpr int kMaxRepaintPieces = 32;

    enum Style { dots = 0, arcs = 1, wave = 2, glowDots = 3, glowArcs = 4, waveDots = 5 };
    // The values of zib::dsp::rings::Wave; any other value draws no wave.
    enum class Wave : uint8_t { sine = 0, triangle = 1, saw = 2, square = 3 };

    struct WaveRing
    {
        int32_t cycles = 4;
        Wave wave = Wave::sine;
        int32_t steps = 16;
        int32_t phase = 0; // degrees
    };

    struct Ring
    {
        std::vector<float> levels = std::vector<float> (8, 0.0f); // 0 rest, above 0 an onset's weight
        bool audible = true;
    };

    struct State
    {
        std::array<Ring, kRingCount> rings;
        int tick = 0;
        bool centreAudible = true;
        int style = arcs;
        std::array<WaveRing, kRingCount> waves;
        double playhead = 0.0; // bars of sixteen steps
        juce::String hubText;
    };

    VelkaCircle();

    void setState (const State& state);
    const State& state() const noexcept { return state_; }

    void flash (int ring, int step);
    void flashNote (int ring, int step, const juce::String& text, bool outside);
    void decay (double seconds);

    float cellFlash (int ring, int step) const noexcept;
    float centreFlash() const noexcept { return centreFlash_; }
    // True while a flash still fades (a decay would repaint something).
    bool isFading() const noexcept;

    // What a change of one cell or of the centre repaints: the area its
    // drawing can reach in the dot styles, the whole display in the others.
    juce::Rectangle<int> cellArea (int ring, int step) const;
    juce::Rectangle<int> centreArea() const;

    float scale() const;
    juce::Point<float> centre() const;
    int steps (int ring) const;
    int playStep (int ring) const;
    float ringRadius (int ring) const;
    juce::Point<float> stepPosition (int ring, int step) const;
    float waveRadius (int ring, float angle) const;
    juce::Point<float> ridingPosition (int ring, int step) const;
    float playheadAngle() const;
    float cellWaveValue (int ring, int step) const;
    juce::Colour accent (int i) const;
    juce::Colour emptyCell (int i) const;
    juce::Path waveLoop (int ring) const;

    static std::vector<float> euclid (int k, int n, int rotation, bool weighted);
    static float waveAt (Wave wave, float phase);
    static float waveValue (const WaveRing& ring, double bars);
    static zib::dsp::rings::WaveRing toDsp (const WaveRing& ring);
    static std::array<zib::dsp::rings::WaveRing, kRingCount> toDsp (const std::array<WaveRing, kRingCount>& rings);
    static int circleLength (const std::array<WaveRing, kRingCount>& rings);
    static int periods (const WaveRing& ring, int circle);
    static float stepWaveValue (const std::array<WaveRing, kRingCount>& rings, int ring, int step, int n);
    static juce::Colour ringColour (int i);
    static juce::String barsName (int steps, bool dotted);
    static juce::String revolutionName (int steps);
    static juce::String periodName (const WaveRing& ring);

    void paint (juce::Graphics& g) override;

private:
    bool isLightTheme() const;
    void paintDots (juce::Graphics& g, int ring) const;
    void paintArcs (juce::Graphics& g, int ring) const;
    void paintWave (juce::Graphics& g, int ring) const;
    void paintGlowDots (juce::Graphics& g, int ring) const;
    void paintGlowArcs (juce::Graphics& g, int ring) const;
    void paintWaveDots (juce::Graphics& g, int ring) const;
    void paintWaveHead (juce::Graphics& g) const;
    void paintNoteLabels (juce::Graphics& g) const;
    void paintCentre (juce::Graphics& g) const;
    void paintHub (juce::Graphics& g) const;
    juce::Point<float> polar (float radius, float angle) const;
    float wavePeriods (int ring) const;
    bool drawsCellsApart() const noexcept;
    void repaintMoved (const State& before);
    void repaintAreas (const juce::RectangleList<int>& areas);
    // What a cell's flash changes in the drawing: equal values draw the same.
    std::int64_t flashInk (int ring, int step, float flash) const;
    juce::RectangleList<int> repaintPieces (const juce::Graphics& g) const;
    void paintLayers (juce::Graphics& g) const;

    State state_;
    std::array<std::array<float, kMaxSteps>, kRingCount> flashes_ {};
    std::array<std::array<juce::String, kMaxSteps>, kRingCount> labels_;
    std::array<std::array<bool, kMaxSteps>, kRingCount> outside_ {};
    float centreFlash_ = 0.0f;
    // Each cell's cellArea, worked out once per paint.
    std::array<std::array<juce::Rectangle<int>, kMaxSteps>, kRingCount> paintAreas_ {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelkaCircle)
};
} // namespace zib::ui
