#pragma once

// The waveform editor of one pad's sample: shows the pad's SampleWave over its
// slice and lets the user drag the region's start and end, the level and the
// two fades, flip the playback direction, and zoom and pan the view. Every
// user edit is clamped and reported through onChange; setters clamp silently
// and never report. A reversed pad is shown in playback order (mirrored about
// the slice's centre). Message thread only.

#include "ui/samples/SampleWave.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zib::ui
{
class SampleInspector : public juce::Component
{
public:
    // One pad's region settings, in frames of the wave.
    struct Params
    {
        int startFrame = 0;
        int endFrame = 0;       // exclusive
        float levelDb = 0.0f;   // -24..+6
        double fadeInMs = 0.0;  // 0..min(region, 2000)
        double fadeOutMs = 0.0; // 0..min(region - fade-in, 2000)
        bool reversed = false;
        int playType = 0; // 0 One-Shot, 1 Loop, 2 Ping-Pong; shown, never changed here

        bool operator== (const Params&) const = default;
    };

    enum class Handle
    {
        None = 0,
        Start,
        End,
        FadeIn,
        Level,
        FadeOut,
        Direction,
        ZoomWindow,
        ZoomLeft,
        ZoomRight,
        ZoomTrack,
        ZoomReset
    };

    // The zoom window in the zoom bar; pad widens the grab zones of a narrow one.
    struct ZoomWindowSpan
    {
        float left = 0.0f, right = 0.0f, pad = 0.0f;
    };

    struct DotPositions
    {
        juce::Point<float> fadeIn, level, fadeOut;
    };

    static constexpr int kMinDragFrames = 32; // a dragged region keeps at least this many
    static constexpr int kMinViewFrames = 64;
    static constexpr float kMinDb = -24.0f;
    static constexpr float kMaxDb = 6.0f;
    static constexpr double kMaxFadeMs = 2000.0;

    SampleInspector();
    ~SampleInspector() override;

    std::function<void (const Params&)> onChange;

    // ---- set from outside; none of these calls onChange ----
    // A new wave starts with the whole sound as its slice.
    void setWave (std::shared_ptr<const SampleWave> wave);
    void setSlice (juce::Range<int> slice);
    void setParams (const Params& params);
    void setCaption (const juce::String& caption);
    void setPlayhead (double frame); // negative hides it

    const std::shared_ptr<const SampleWave>& wave() const noexcept { return wave_; }
    juce::Range<int> slice() const noexcept { return slice_; }
    const Params& params() const noexcept { return scopeOpen_ ? trueParams_ : params_; }
    const juce::String& caption() const noexcept { return caption_; }
    double playhead() const noexcept { return playhead_; }
    Handle pressedHandle() const noexcept { return pressed_; }
    Handle hoveredHandle() const noexcept { return hovered_; }

    // ---- rules and conversions ----
    void clampParams (Params& p) const;
    Params mirrored (const Params& p) const;
    juce::Range<double> view() const noexcept { return view_; } // in sample frames
    juce::Range<double> displayView() const;
    bool isZoomed() const;
    double sampleRate() const noexcept;
    double framesToMs (double frames) const;
    double msToFrames (double ms) const;

    // ---- areas, in local coordinates ----
    juce::Rectangle<float> legendArea() const;
    juce::Rectangle<float> zoomBarArea() const;
    juce::Rectangle<float> zoomTrackArea() const;
    juce::Rectangle<float> zoomResetArea() const;
    juce::Rectangle<float> wellArea() const;
    juce::Rectangle<float> waveArea() const;
    float laneTop() const;
    float laneBottom() const;

    // ---- mappings, on the display parameters and view ----
    float frameToX (double frame) const;
    double xToFrame (float x) const;
    float barX (double frame) const;
    double barXToFrame (float x) const;
    ZoomWindowSpan zoomWindowX() const;
    float dbToY (float db) const;
    float yToDb (float y) const;
    float levelY() const;
    float envelopeAt (double frame) const;
    juce::Rectangle<float> trimTab (bool start) const;
    DotPositions dotPositions() const;
    juce::Point<float> handlePosition (Handle h) const;
    Handle handleAt (juce::Point<float> p) const;

    // ---- the view; never reported ----
    void setView (juce::Range<int> frames);
    void setDisplayView (juce::Range<double> frames);
    void zoomAround (double frame, double factor);
    void resetZoom();

    // ---- juce::Component ----
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // While open on a reversed pad, params_ holds the mirrored (display)
    // parameters and trueParams_ the stored ones; closing puts them back.
    class DisplayScope
    {
    public:
        explicit DisplayScope (SampleInspector& owner);
        ~DisplayScope();

    private:
        SampleInspector& owner_;
        bool opened_ = false;
    };

    void commit (const Params& displayParams);
    void storeParams (const Params& trueParams);
    void applyViewRule (double start, double end);
    bool hasSlice() const noexcept { return wave_ != nullptr && slice_.getLength() > 0; }

    void rebuildWaveImage (float scale);
    void rebuildZoomImage (float scale);
    void paintZoomBar (juce::Graphics& g, bool mirroredView);
    void paintLegend (juce::Graphics& g);
    void paintRegion (juce::Graphics& g, float sx, float ex, bool mirroredView);
    void paintLoopMarks (juce::Graphics& g, float sx, float ex);
    void paintHandles (juce::Graphics& g, float sx, float ex);
    void updateCursor();

    std::shared_ptr<const SampleWave> wave_;
    juce::Range<int> slice_;
    Params params_;
    Params trueParams_;
    bool scopeOpen_ = false;
    juce::String caption_;
    double playhead_ = -1.0;

    Handle pressed_ = Handle::None;
    Handle hovered_ = Handle::None;
    float grabDx_ = 0.0f;
    float grabDy_ = 0.0f;

    juce::Range<double> view_;
    juce::Range<double> dragStartView_;
    double dragStartBarFrame_ = 0.0;

    juce::Image waveImage_;
    bool waveImageDirty_ = true;
    float waveImageScale_ = 0.0f;
    juce::Image zoomImage_;
    bool zoomImageDirty_ = true;
    float zoomImageScale_ = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleInspector)
};
} // namespace zib::ui
