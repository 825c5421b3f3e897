/*
 * Shows one slice of a wave with its trim points, fades, level, zoom and playhead, and turns mouse
 * gestures into edits of those values. Parameters and view are stored in the wave's own frame
 * order. While a reversed sample is painted or handled by the mouse, DisplayScope swaps in a
 * mirrored set, so the geometry, hit testing and drawing can treat the left edge as the start of
 * playback. An edit runs from handleAt() through pressed_ and mouseDrag() to commit(), which
 * mirrors it back, clamps it, stores it and calls onChange if something changed; the setters store
 * without that call. View changes made by gestures go through applyViewRule(), apart from the
 * reset. The faint waveforms are cached images that painting rebuilds when they are marked dirty
 * or the pixel scale changes.
 */
#include "ui/samples/SampleInspector.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
// Measured from the top, the legend takes 0 to 22, the zoom bar 28 to 46, and the wave well starts
// at 52, which leaves 6 px between rows.
constexpr float kLegendHeight = 22.0f;
constexpr float kBarTop = 28.0f;
constexpr float kBarHeight = 18.0f;
constexpr float kResetWidth = 26.0f;
constexpr float kWellTop = 52.0f;
constexpr float kTrackHeight = 15.0f;
// The insets keep the level line below the 16 px trim tabs and above the direction button, whose
// top edge is 15 px above the bottom of the wave area.
constexpr float kLaneTopInset = 22.0f;
constexpr float kLaneBottomInset = 24.0f;
constexpr float kTabWidth = 18.0f;
constexpr float kTabHeight = 16.0f;
// Reach in pixels around a dot or the direction button. kLineHit is the sideways reach of trim
// lines and zoom edges.
constexpr float kHitRadius = 11.0f;
constexpr float kLineHit = 6.0f;

enum class Glyph
{
    FadeIn = 0,
    FadeOut,
    Level,
    Length
};

struct BoxStyle
{
    float margin, glyph, gap, fontHeight;
};

// Around its text a roomy box needs 2 * 8 + 14 + 6 = 36 px and a tight one 2 * 5 + 11 + 4 = 25 px.
// paintLegend() falls back to the tight style when the roomy row is too wide.
constexpr BoxStyle kRoomy { 8.0f, 14.0f, 6.0f, 12.0f };
constexpr BoxStyle kTight { 5.0f, 11.0f, 4.0f, 10.5f };

juce::Font valueFont (float height) { return getDrawFont (height).boldened(); }

float boxWidth (const juce::String& text, const BoxStyle& style)
{
    return 2.0f * style.margin + style.glyph + style.gap + controls::textWidth (valueFont (style.fontHeight), text);
}

juce::Path glyphPath (Glyph glyph, juce::Point<float> c, float s)
{
    juce::Path p;
    const auto line = [&p] (std::initializer_list<juce::Point<float>> points)
    {
        // The first point is read before the end is tested, so each list needs at least one point.
        auto it = points.begin();
        p.startNewSubPath (*it);
        for (++it; it != points.end(); ++it)
            p.lineTo (*it);
    };
    switch (glyph)
    {
        case Glyph::FadeIn:
            // s is roughly half the glyph's size. Screen y grows downwards, so subtracting from
            // c.y moves up and this line rises to the right.
            line ({ { c.x - s, c.y + 0.7f * s }, { c.x + 0.2f * s, c.y - 0.7f * s }, { c.x + s, c.y - 0.7f * s } });
            break;
        case Glyph::FadeOut:
            line ({ { c.x - s, c.y - 0.7f * s }, { c.x - 0.2f * s, c.y - 0.7f * s }, { c.x + s, c.y + 0.7f * s } });
            break;
        case Glyph::Level:
            line ({ { c.x - 0.6f * s, c.y - 0.3f * s }, { c.x, c.y - s }, { c.x + 0.6f * s, c.y - 0.3f * s } });
            line ({ { c.x - 0.6f * s, c.y + 0.3f * s }, { c.x, c.y + s }, { c.x + 0.6f * s, c.y + 0.3f * s } });
            break;
        case Glyph::Length:
            line ({ { c.x - s, c.y - 0.8f * s }, { c.x - s, c.y + 0.8f * s } });
            line ({ { c.x + s, c.y - 0.8f * s }, { c.x + s, c.y + 0.8f * s } });
            line ({ { c.x - s + 1.5f, c.y }, { c.x + s - 1.5f, c.y } });
            break;
    }
    return p;
}

void strokeGlyph (juce::Graphics& g, Glyph glyph, juce::Point<float> centre, float size)
{
    g.strokePath (glyphPath (glyph, centre, size),
                  juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawValueBox (juce::Graphics& g, juce::Rectangle<float> r, Glyph glyph, const juce::String& text, bool active,
                   const BoxStyle& style)
{
    g.setColour (active ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_SURFACE);
    g.fillRect (r);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (r, 1.5f);

    // The half pixel absorbs rounding in the summed widths. A roomy box with 40 px of text needs
    // 76 px, so 75.6 still shows the text and 75 does not. A box that is too small shows only its
    // glyph, because a cut number could be misread.
    const bool fits = r.getWidth() >= boxWidth (text, style) - 0.5f;
    if (! fits)
    {
        g.setColour (ZIBColors::COLOR_TEXT);
        strokeGlyph (g, glyph, r.getCentre(), style.glyph * 0.4f);
        return;
    }
    g.setColour (active ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM);
    strokeGlyph (g, glyph, { r.getX() + style.margin + style.glyph * 0.5f, r.getCentreY() }, style.glyph * 0.4f);

    const float x = r.getX() + style.margin + style.glyph + style.gap;
    const float w = std::max (std::max (r.getRight() - x, 0.0f) - style.margin, 0.0f);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (valueFont (style.fontHeight));
    g.drawText (text, juce::Rectangle<float> (x, r.getY(), w, r.getHeight()), juce::Justification::centredLeft, false);
}

juce::String lengthText (double seconds)
{
    // Three decimals below ten seconds and two from there on: 1.25 gives "1.250 s" and 12.5 gives
    // "12.50 s".
    return juce::String (seconds, seconds < 10.0 ? 3 : 2) + " s";
}

juce::String fadeText (double ms)
{
    // The exact comparison works because clamping, dragging and double-clicking all write a
    // literal 0.0 for no fade. Otherwise 250.4 reads "250 ms" and 1500 reads "1.50 s".
    if (ms == 0.0)
        return "Off";
    if (ms < 1000.0)
        return juce::String (static_cast<int> (std::round (ms))) + " ms";
    return juce::String (ms / 1000.0, 2) + " s";
}

juce::String levelText (float db)
{
    // A negative number brings its own sign, so only positive levels need one added; zero has
    // none.
    return (db > 0.0f ? "+" : "") + juce::String (db, 1) + " dB";
}

void fillTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    g.fillPath (p);
}

// Halves away from zero, as the frame and millisecond snaps ask.
double roundHalfAway (double v) { return std::round (v); }
} // namespace

// ---------------------------------------------------------------------------

SampleInspector::DisplayScope::DisplayScope (SampleInspector& owner) : owner_ (owner)
{
    // Does nothing when a scope is already open, since a second one would save the mirrored set as
    // the true one. Forward samples need no mirroring either, so scopeOpen_ also tells that the
    // display is flipped.
    if (owner_.scopeOpen_ || ! owner_.params_.reversed)
        return;
    // The true set must be saved before params_ is overwritten. mirrored() also flips the reversed
    // flag, so inside the scope params_.reversed starts out false.
    owner_.trueParams_ = owner_.params_;
    owner_.params_ = owner_.mirrored (owner_.params_);
    owner_.scopeOpen_ = true;
    opened_ = true;
}

SampleInspector::DisplayScope::~DisplayScope()
{
    if (! opened_)
        return;
    // Restores trueParams_ as it is now, not as it was when the scope opened. storeParams()
    // updates it during the scope, so an edit made inside survives.
    owner_.params_ = owner_.trueParams_;
    owner_.scopeOpen_ = false;
}

SampleInspector::SampleInspector()
{
    setOpaque (false);
}

SampleInspector::~SampleInspector() = default;

// ---- setters ----

void SampleInspector::setWave (std::shared_ptr<const SampleWave> wave)
{
    if (wave != wave_)
        view_ = {}; // so setSlice resets it
    // The wave has to be in place before setSlice() runs, because that reads the frame count and
    // sample rate from it. The slice becomes the whole wave, so a caller that wants a narrower one
    // sets it afterwards.
    wave_ = std::move (wave);
    zoomImageDirty_ = true;
    setSlice ({ 0, wave_ != nullptr ? wave_->numFrames() : 0 });
}

void SampleInspector::setSlice (juce::Range<int> slice)
{
    const int frames = wave_ != nullptr ? std::max (wave_->numFrames(), 0) : 0;
    // The end is cut to the wave and never falls before the start. In a wave of 1000 frames,
    // 800..1500 becomes 800..1000, while 1200..1500 becomes the empty slice 1200..1200.
    const int s = std::max (slice.getStart(), 0);
    const int e = std::max (s, std::min (frames, slice.getEnd()));
    // Setting the same slice again keeps the user's zoom. An empty view still forces a reset,
    // which is what setWave() relies on.
    if (s != slice_.getStart() || e != slice_.getEnd() || view_.getStart() == view_.getEnd())
    {
        slice_ = { s, e };
        view_ = { static_cast<double> (s), static_cast<double> (std::max (s, e)) };
        zoomImageDirty_ = true;
    }
    // The held parameters may lie outside the new slice, or be too long for it at a new sample
    // rate, so they go through the clamp again. onChange is not called for this.
    auto held = params();
    clampParams (held);
    storeParams (held);
    waveImageDirty_ = true;
    repaint();
}

void SampleInspector::setParams (const Params& p)
{
    auto clamped = p;
    clampParams (clamped);
    // The comparison uses the clamped copy, so passing the same out-of-range values twice does not
    // repaint. onChange stays silent, so a host can push values in without hearing them back.
    if (clamped == params())
        return;
    storeParams (clamped);
    repaint();
}

void SampleInspector::setCaption (const juce::String& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    repaint();
}

void SampleInspector::setPlayhead (double frame)
{
    // Negative and NaN positions all become -1, which painting treats as no playhead. Storing NaN
    // would also defeat the equality test below, since NaN never equals itself.
    const double value = frame < 0.0 || std::isnan (frame) ? -1.0 : frame;
    if (value == playhead_)
        return;
    playhead_ = value;
    repaint();
}

void SampleInspector::storeParams (const Params& trueParams)
{
    // Inside a scope both copies must move together: trueParams_ is what the scope restores, and
    // params_ is what the rest of the handler reads.
    if (scopeOpen_)
    {
        trueParams_ = trueParams;
        params_ = trueParams.reversed ? mirrored (trueParams) : trueParams;
    }
    else
    {
        params_ = trueParams;
    }
}

// ---- rules ----

double SampleInspector::sampleRate() const noexcept
{
    // The default rate keeps the frame and millisecond conversions defined while no wave is
    // loaded.
    return wave_ != nullptr ? wave_->sampleRate() : SampleWave::kDefaultRate;
}

double SampleInspector::framesToMs (double frames) const { return frames * 1000.0 / sampleRate(); }
double SampleInspector::msToFrames (double ms) const { return ms * sampleRate() / 1000.0; }

void SampleInspector::clampParams (Params& p) const
{
    const int s = slice_.getStart();
    const int e = slice_.getEnd();
    if (s == e)
    {
        p.startFrame = p.endFrame = s;
    }
    else
    {
        // The end is judged against the start as it was given, before clamping. In slice 100..200,
        // start 0 and end 0 select the whole slice, and start 150 with end 120 becomes 150..200.
        // Start 50 with end 80 was a valid order but lies before the slice, so it becomes
        // 100..101.
        const int givenStart = p.startFrame;
        p.startFrame = std::clamp (p.startFrame, s, e - 1);
        if (p.endFrame <= givenStart)
            p.endFrame = e;
        if (p.endFrame <= p.startFrame)
            p.endFrame = p.startFrame + 1;
        else
            p.endFrame = std::min (p.endFrame, e);
    }

    // A NaN from a damaged kit would otherwise pass every clamp below.
    if (std::isnan (p.levelDb))
        p.levelDb = 0.0f;
    if (std::isnan (p.fadeInMs))
        p.fadeInMs = 0.0;
    if (std::isnan (p.fadeOutMs))
        p.fadeOutMs = 0.0;

    p.levelDb = std::clamp (p.levelDb, kMinDb, kMaxDb);
    const double regionMs = framesToMs (p.endFrame - p.startFrame);
    // The fade in takes its room first and the fade out gets the rest, so together they never
    // exceed the region. In a 100 ms region, 70 and 50 become 70 and 30, provided kMaxFadeMs
    // allows them.
    p.fadeInMs = p.fadeInMs < 0.0 ? 0.0 : std::min (p.fadeInMs, std::min (regionMs, kMaxFadeMs));
    p.fadeOutMs = p.fadeOutMs < 0.0 ? 0.0 : std::min (p.fadeOutMs, std::max (std::min (regionMs - p.fadeInMs, kMaxFadeMs), 0.0));
}

SampleInspector::Params SampleInspector::mirrored (const Params& p) const
{
    // Reflects the region within the slice: in slice 100..200, 110..140 becomes 160..190. Doing it
    // twice restores the original. The fades are not swapped, because they follow playback order:
    // the fade in belongs to whichever end plays first.
    const int sum = slice_.getStart() + slice_.getEnd();
    auto m = p;
    m.startFrame = sum - p.endFrame;
    m.endFrame = sum - p.startFrame;
    m.reversed = ! p.reversed;
    return m;
}

juce::Range<double> SampleInspector::displayView() const
{
    // view_ stays in the wave's own order, so it is reflected here for a reversed display. In
    // slice 100..200, a view of 100..150 is shown as 150..200.
    if (! scopeOpen_)
        return view_;
    const double sum = slice_.getStart() + slice_.getEnd();
    const double start = sum - view_.getEnd();
    return { start, std::max (sum - view_.getStart(), start) };
}

bool SampleInspector::isZoomed() const
{
    // Half a frame of tolerance stops rounding left over from zooming and panning from counting as
    // zoomed.
    return view_.getStart() > slice_.getStart() + 0.5 || view_.getEnd() < slice_.getEnd() - 0.5;
}

// ---- areas ----

juce::Rectangle<float> SampleInspector::legendArea() const
{
    const auto b = getLocalBounds().toFloat();
    return { b.getX(), b.getY(), b.getWidth(), kLegendHeight };
}

juce::Rectangle<float> SampleInspector::zoomBarArea() const
{
    const auto b = getLocalBounds().toFloat();
    // The 32 px kept free on the right hold the 26 px reset button and a 6 px gap.
    return { b.getX(), b.getY() + kBarTop, std::max (b.getWidth() - 32.0f, 0.0f), kBarHeight };
}

juce::Rectangle<float> SampleInspector::zoomTrackArea() const
{
    const auto bar = zoomBarArea();
    return { bar.getX() + 1.5f, bar.getY() + 1.5f, std::max (bar.getWidth() - 3.0f, 0.0f), kTrackHeight };
}

juce::Rectangle<float> SampleInspector::zoomResetArea() const
{
    const auto b = getLocalBounds().toFloat();
    const float w = std::min (b.getWidth(), kResetWidth);
    return { b.getRight() - w, b.getY() + kBarTop, w, kBarHeight };
}

juce::Rectangle<float> SampleInspector::wellArea() const
{
    const auto b = getLocalBounds().toFloat();
    return { b.getX(), b.getY() + kWellTop, b.getWidth(), std::max (b.getHeight() - kWellTop, 0.0f) };
}

juce::Rectangle<float> SampleInspector::waveArea() const
{
    const auto well = wellArea();
    return { well.getX() + 2.0f, well.getY() + 2.0f, std::max (well.getWidth() - 4.0f, 0.0f),
             std::max (well.getHeight() - 4.0f, 0.0f) };
}

float SampleInspector::laneTop() const { return waveArea().getY() + kLaneTopInset; }
float SampleInspector::laneBottom() const { return waveArea().getBottom() - kLaneBottomInset; }

// ---- mappings ----

float SampleInspector::frameToX (double frame) const
{
    const auto v = displayView();
    const auto a = waveArea();
    // An empty view would divide by zero, so it maps to the left edge. Other results are not
    // limited to the area: frames outside the view get positions beyond the edges, which callers
    // clip or compare.
    if (v.getLength() <= 0.0)
        return a.getX();
    return a.getX() + static_cast<float> ((frame - v.getStart()) / v.getLength() * a.getWidth());
}

double SampleInspector::xToFrame (float x) const
{
    const auto v = displayView();
    const auto a = waveArea();
    if (a.getWidth() <= 0.0f)
        return v.getStart();
    // The inverse of frameToX(). It also continues past the edges, so a drag that leaves the area
    // keeps yielding frames and the clamps on edits decide where it stops.
    return v.getStart() + (x - a.getX()) / a.getWidth() * v.getLength();
}

float SampleInspector::barX (double frame) const
{
    const auto t = zoomTrackArea();
    // The bar spans the whole slice whatever the zoom. A mirrored region or view stays within the
    // same slice, so display frames can be passed in as they are.
    const double length = slice_.getLength();
    if (length < 1.0)
        return t.getX();
    return t.getX() + static_cast<float> ((frame - slice_.getStart()) / length * t.getWidth());
}

double SampleInspector::barXToFrame (float x) const
{
    const auto t = zoomTrackArea();
    if (t.getWidth() <= 0.0f)
        return slice_.getStart();
    return slice_.getStart() + (x - t.getX()) / t.getWidth() * slice_.getLength();
}

SampleInspector::ZoomWindowSpan SampleInspector::zoomWindowX() const
{
    const auto v = displayView();
    const auto t = zoomTrackArea();
    ZoomWindowSpan span { barX (v.getStart()), barX (v.getEnd()), 0.0f };
    // A window under 8 px is widened around its middle and kept on the track. Under 24 px, pad
    // moves the grips 5 px outwards so the middle stays free to grab. A window at 100..103 becomes
    // 97.5..105.5, with grips centred on 92.5 and 110.5.
    if (span.right - span.left < 8.0f)
    {
        const float lo = t.getX() + 4.0f;
        // The inner max keeps the upper bound at or above the lower one on a tiny track, as
        // std::clamp requires.
        const float mid = std::clamp ((span.left + span.right) * 0.5f, lo, std::max (lo, t.getRight() - 4.0f));
        span.left = mid - 4.0f;
        span.right = mid + 4.0f;
    }
    span.pad = span.right - span.left < 24.0f ? 5.0f : 0.0f;
    return span;
}

float SampleInspector::dbToY (float db) const
{
    // u runs from 0 at the top of the lane for kMaxDb to 1 at the bottom for kMinDb. Levels
    // outside the range rest on the nearer edge.
    const float u = db < kMinDb ? 1.0f : (kMaxDb - std::min (db, kMaxDb)) / (kMaxDb - kMinDb);
    return laneTop() + u * (laneBottom() - laneTop());
}

float SampleInspector::yToDb (float y) const
{
    // The divisor is held at 1 or more, so a component too low to have a lane cannot cause a
    // division by zero.
    const float u = (y - laneTop()) / std::max (laneBottom() - laneTop(), 1.0f);
    if (u < 0.0f)
        return kMaxDb;
    if (u > 1.0f)
        return kMinDb;
    // Doubling, rounding and halving snaps to steps of 0.5 dB: -3.3 becomes -6.6, then -7, then
    // -3.5.
    return static_cast<float> (roundHalfAway ((kMaxDb - (kMaxDb - kMinDb) * u) * 2.0) / 2.0);
}

float SampleInspector::levelY() const { return dbToY (params_.levelDb); }

float SampleInspector::envelopeAt (double frame) const
{
    const auto& p = params_;
    if (frame < p.startFrame || frame >= p.endFrame)
        return 0.0f;
    // The gain is the lower of two straight ramps, so overlapping fades meet in a peak. In a
    // region 0..1000 with fades of 200 and 100 frames, frame 50 gives 0.25, frame 500 gives 1 and
    // frame 950 gives 0.5. The end frame itself lies outside the region and gives 0.
    const double fi = msToFrames (p.fadeInMs);
    const double fo = msToFrames (p.fadeOutMs);
    double gain = fi > 0.0 ? std::min ((frame - p.startFrame) / fi, 1.0) : 1.0;
    if (fo > 0.0 && (p.endFrame - frame) / fo < gain)
        gain = (p.endFrame - frame) / fo;
    return static_cast<float> (std::clamp (gain, 0.0, 1.0));
}

juce::Rectangle<float> SampleInspector::trimTab (bool start) const
{
    const auto a = waveArea();
    const float sx = frameToX (params_.startFrame);
    const float ex = frameToX (params_.endFrame);
    float left = 0.0f;
    // Both 18 px tabs fit inside the region only from 38 px, which leaves 2 px between them.
    if (ex - sx >= 2.0f * kTabWidth + 2.0f)
    {
        left = start ? sx : ex - kTabWidth;
    }
    else if (start)
    {
        // A narrow region pushes its tabs outwards, but keeps them on screen.
        left = sx - kTabWidth;
        // The tab is held at the edge only while its trim line is visible. If the line has
        // scrolled out of view, the tab goes with it.
        if (sx >= a.getX())
            left = std::max (left, a.getX());
    }
    else
    {
        left = ex;
        if (ex <= a.getRight())
            left = std::min (left, a.getRight() - kTabWidth);
    }
    return { left, a.getY(), kTabWidth, kTabHeight };
}

SampleInspector::DotPositions SampleInspector::dotPositions() const
{
    const auto a = waveArea();
    const float sx = frameToX (params_.startFrame);
    const float ex = frameToX (params_.endFrame);
    const float lo = sx + 9.0f;
    const float hi = std::max (lo, ex - 9.0f);
    const float p = frameToX (params_.startFrame + msToFrames (params_.fadeInMs));
    const float q = frameToX (params_.endFrame - msToFrames (params_.fadeOutMs));
    // Sorting the two positions keeps the fade in dot on the left even if rounding makes the fades
    // cross. The 9 px margin keeps the 8 px radius discs off the trim lines.
    float m1 = std::clamp (std::min (p, q), lo, hi);
    float m2 = std::clamp (std::max (p, q), lo, hi);
    // Dots closer than 19 px are spread evenly around their midpoint, which is kept far enough
    // from the edges for both discs to stay visible. Positions 200 and 206 become 193.5 and 212.5.
    if (m2 - m1 < 19.0f)
    {
        const float left = a.getX() + 18.5f;
        const float c = std::clamp ((m1 + m2) * 0.5f, left, std::max (left, a.getRight() - 18.5f));
        m1 = c - 9.5f;
        m2 = c + 9.5f;
    }

    const float y = levelY();
    float levelDotY = y;
    // The level dot sits halfway between the others and needs 19 px on each side. When it lacks
    // that room it moves 19 px above the line, or below it where going up would come too near the
    // top of the lane.
    if (m2 - m1 < 38.0f)
        levelDotY = y - 19.0f < laneTop() + 8.0f ? y + 19.0f : y - 19.0f;
    return { { m1, y }, { (m1 + m2) * 0.5f, levelDotY }, { m2, y } };
}

juce::Point<float> SampleInspector::handlePosition (Handle h) const
{
    switch (h)
    {
        case Handle::Start: return trimTab (true).getCentre();
        case Handle::End: return trimTab (false).getCentre();
        case Handle::FadeIn: return dotPositions().fadeIn;
        case Handle::Level: return dotPositions().level;
        case Handle::FadeOut: return dotPositions().fadeOut;
        case Handle::Direction: return { frameToX (params_.startFrame) + 10.0f, waveArea().getBottom() - 8.0f };
        default: return {};
    }
}

SampleInspector::Handle SampleInspector::handleAt (juce::Point<float> pt) const
{
    // The tests run from the reset button and the zoom bar to the dots, the trim tabs and lastly
    // the trim lines. Where targets overlap, the earlier test wins, so a dot near a trim line can
    // still be grabbed.
    if (! hasSlice())
        return Handle::None;

    const auto reset = zoomResetArea();
    if (pt.x >= reset.getX() && pt.x < reset.getRight() && pt.y >= reset.getY() && pt.y < reset.getBottom())
        return Handle::ZoomReset;

    const auto b = getLocalBounds().toFloat();
    const auto bar = zoomBarArea();
    // The target reaches 2 px above and below the drawn bar: 26 to 48 instead of 28 to 46.
    if (pt.x >= bar.getX() && pt.x < bar.getRight() && pt.y >= b.getY() + 26.0f && pt.y < b.getY() + 48.0f)
    {
        const auto w = zoomWindowX();
        // For a narrow window the inside has to be tested before the edges. The 6 px reach around
        // each edge could otherwise claim part of it, leaving less to drag the window by.
        if (w.pad > 0.0f && pt.x >= w.left && pt.x <= w.right)
            return Handle::ZoomWindow;
        const float dl = std::abs (pt.x - (w.left - w.pad));
        const float dr = std::abs (pt.x - (w.right + w.pad));
        if (std::min (dl, dr) <= kLineHit)
            return dl < dr ? Handle::ZoomLeft : Handle::ZoomRight;
        return pt.x > w.left && pt.x < w.right ? Handle::ZoomWindow : Handle::ZoomTrack;
    }

    if (! wellArea().contains (pt))
        return Handle::None;

    auto best = Handle::None;
    float bestDistance = kHitRadius;
    // The nearest handle within the radius wins. The comparison is strict, so at equal distance
    // the one listed first is kept.
    for (auto h : { Handle::FadeIn, Handle::FadeOut, Handle::Level, Handle::Direction })
    {
        const float d = pt.getDistanceFrom (handlePosition (h));
        if (d < bestDistance)
        {
            best = h;
            bestDistance = d;
        }
    }
    if (best != Handle::None)
        return best;

    for (bool start : { true, false })
    {
        const auto c = trimTab (start).getCentre();
        // The target is 2 px larger than the tab on each side. The start tab is tested first, so
        // it wins where the two overlap.
        if (std::abs (pt.x - c.x) <= 11.0f && std::abs (pt.y - c.y) <= 10.0f)
            return start ? Handle::Start : Handle::End;
    }

    const float ds = std::abs (pt.x - frameToX (params_.startFrame));
    const float de = std::abs (pt.x - frameToX (params_.endFrame));
    if (std::min (ds, de) <= kLineHit)
        return ds <= de ? Handle::Start : Handle::End;
    return Handle::None;
}

// ---- the view ----

void SampleInspector::applyViewRule (double start, double end)
{
    // NaN or infinity would spoil the clamps below and then stay in view_, so such a request is
    // dropped and the current view kept.
    if (! std::isfinite (start) || ! std::isfinite (end))
        return;
    const double s = slice_.getStart();
    const double e = slice_.getEnd();
    const double total = e - s;
    double length = std::max (end, start) - start;
    // The length is settled before the position, so a view pushed past an edge slides back instead
    // of shrinking. In slice 0..1000, a request for 900..1100 becomes 800..1000. The min keeps the
    // clamp bounds in order for slices shorter than kMinViewFrames.
    length = std::clamp (length, std::min (static_cast<double> (kMinViewFrames), total), total);
    start = std::clamp (start, s, e - length);
    end = std::max (start + length, start);

    juce::Range<double> stored { start, end };
    // Inside a scope the request is in display frames and must be reflected back, because view_ is
    // kept in the wave's own order.
    if (scopeOpen_)
    {
        const double mirroredStart = s + e - end;
        stored = { mirroredStart, std::max (s + e - start, mirroredStart) };
    }
    if (stored == view_)
        return;
    view_ = stored;
    waveImageDirty_ = true;
    repaint();
}

void SampleInspector::setView (juce::Range<int> frames) { applyViewRule (frames.getStart(), frames.getEnd()); }

void SampleInspector::setDisplayView (juce::Range<double> frames) { applyViewRule (frames.getStart(), frames.getEnd()); }

void SampleInspector::zoomAround (double frame, double factor)
{
    const auto v = displayView();
    const double length = v.getLength();
    // k is where the frame sits in the view, as a fraction, and the new view keeps it there so the
    // wave under the pointer stays still. In view 0..1000 around frame 250 with factor 0.5, k is
    // 0.25 and the new view is 125..625. Factors below 1 zoom in.
    const double k = length > 0.0 ? (frame - v.getStart()) / length : 0.5;
    const double newStart = frame - k * length * factor;
    applyViewRule (newStart, newStart + length * factor);
}

void SampleInspector::resetZoom()
{
    // The whole slice is its own mirror image, so this can be written directly, with or without an
    // open scope.
    view_ = { static_cast<double> (slice_.getStart()), static_cast<double> (std::max (slice_.getStart(), slice_.getEnd())) };
    waveImageDirty_ = true;
    repaint();
}

// ---- editing ----

void SampleInspector::commit (const Params& displayParams)
{
    // The caller edits what is on screen, so the frames are mirrored back before they are clamped
    // and compared with the true parameters.
    auto candidate = scopeOpen_ ? mirrored (displayParams) : displayParams;
    clampParams (candidate);
    if (candidate == params())
        return;
    storeParams (candidate);
    repaint();
    // Called last, once the new values are stored, so a callback that reads the parameters sees
    // the result. An edit that the clamp cancels out does not get this far.
    if (onChange)
        onChange (params());
}

void SampleInspector::updateCursor()
{
    using MC = juce::MouseCursor;
    auto shape = MC::NormalCursor;
    switch (hovered_)
    {
        case Handle::Start:
        case Handle::End:
        case Handle::FadeIn:
        case Handle::FadeOut:
        case Handle::ZoomLeft:
        case Handle::ZoomRight: shape = MC::LeftRightResizeCursor; break;
        case Handle::Level: shape = MC::UpDownResizeCursor; break;
        case Handle::ZoomWindow: shape = MC::DraggingHandCursor; break;
        case Handle::Direction:
        case Handle::ZoomTrack: shape = MC::PointingHandCursor; break;
        case Handle::ZoomReset: shape = isZoomed() ? MC::PointingHandCursor : MC::NormalCursor; break;
        case Handle::None: break;
    }
    setMouseCursor (shape);
}

void SampleInspector::mouseMove (const juce::MouseEvent& e)
{
    // The scope must open before the hit test, or a reversed sample would be tested against
    // handles in places where they are not painted.
    DisplayScope scope (*this);
    const auto h = handleAt (e.position);
    if (h != hovered_)
    {
        hovered_ = h;
        repaint();
    }
    // Runs even when the handle is unchanged, because the cursor over the reset button also
    // depends on whether the view is zoomed.
    updateCursor();
}

void SampleInspector::mouseExit (const juce::MouseEvent&)
{
    if (hovered_ == Handle::None)
        return;
    hovered_ = Handle::None;
    updateCursor();
    repaint();
}

void SampleInspector::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site { "SampleInspector::mouseDown" };
    trace::Scope zone { site };
    DisplayScope scope (*this);
    pressed_ = wave_ != nullptr ? handleAt (e.position) : Handle::None;

    grabDx_ = 0.0f;
    grabDy_ = 0.0f;
    switch (pressed_)
    {
        case Handle::Start: grabDx_ = e.position.x - frameToX (params_.startFrame); break;
        case Handle::End: grabDx_ = e.position.x - frameToX (params_.endFrame); break;
        // The offset is taken from the real fade position, not from the dot. dotPositions() may
        // have pushed the dot aside, and without this the fade would jump on the first drag. The
        // level case measures from the line for the same reason.
        case Handle::FadeIn: grabDx_ = e.position.x - frameToX (params_.startFrame + msToFrames (params_.fadeInMs)); break;
        case Handle::FadeOut: grabDx_ = e.position.x - frameToX (params_.endFrame - msToFrames (params_.fadeOutMs)); break;
        case Handle::Level: grabDy_ = e.position.y - levelY(); break;
        default: break;
    }

    if (pressed_ == Handle::ZoomTrack)
    {
        // Jump the window to the press, then drag it from there.
        const auto v = displayView();
        const double centre = barXToFrame (e.position.x);
        applyViewRule (centre - v.getLength() * 0.5, centre + v.getLength() * 0.5);
        // From here on the press counts as a grab of the window, so mouseDrag() needs no case of
        // its own for the track.
        pressed_ = Handle::ZoomWindow;
    }

    // Taken after a possible jump, so the drag continues from the new place. Moves are worked out
    // from this snapshot and not from the current view, so dragging past an edge and back does not
    // build up an offset.
    dragStartView_ = displayView();
    dragStartBarFrame_ = barXToFrame (e.position.x);
    repaint();
}

void SampleInspector::mouseDrag (const juce::MouseEvent& e)
{
    static trace::Site site { "SampleInspector::mouseDrag" };
    trace::Scope zone { site };
    DisplayScope scope (*this);
    const double barFrame = barXToFrame (e.position.x);
    const double s = slice_.getStart();
    const double end = slice_.getEnd();

    switch (pressed_)
    {
        case Handle::ZoomWindow:
        {
            const double shift = barFrame - dragStartBarFrame_;
            applyViewRule (dragStartView_.getStart() + shift, dragStartView_.getEnd() + shift);
            return;
        }
        case Handle::ZoomLeft:
        {
            // Keeps the dragged edge at least kMinViewFrames away from the opposite one, so the
            // two cannot cross. applyViewRule() then fits the result to the slice.
            const double start = std::min (barFrame, dragStartView_.getEnd() - kMinViewFrames);
            applyViewRule (start, std::max (dragStartView_.getEnd(), start));
            return;
        }
        case Handle::ZoomRight:
        {
            const double start = dragStartView_.getStart();
            applyViewRule (start, std::max (barFrame, start + kMinViewFrames));
            return;
        }
        // The direction and reset buttons act on release, in mouseUp(), so dragging them changes
        // nothing.
        case Handle::None:
        case Handle::Direction:
        case Handle::ZoomReset:
        case Handle::ZoomTrack: return;
        default: break;
    }

    auto p = params_;
    const double frame = xToFrame (e.position.x - grabDx_);
    const double regionMs = framesToMs (p.endFrame - p.startFrame);
    const double oneMs = sampleRate() / 1000.0;
    switch (pressed_)
    {
        case Handle::Start:
        {
            const double n = roundHalfAway (frame);
            // The limits are applied as doubles before the cast, so a pointer far outside the
            // component cannot overflow the int. The region keeps at least kMinDragFrames while
            // dragging, and clampParams() pulls the start back if the slice is too short for that.
            p.startFrame = n < s ? static_cast<int> (s) : static_cast<int> (std::min (n, static_cast<double> (p.endFrame - kMinDragFrames)));
            break;
        }
        case Handle::End:
        {
            const double n = roundHalfAway (frame);
            // When the start lies close to the slice end, the minimum length can reach past the
            // slice. commit() clamps it.
            p.endFrame = n < p.startFrame + kMinDragFrames ? p.startFrame + kMinDragFrames : static_cast<int> (std::min (n, end));
            break;
        }
        case Handle::Level: p.levelDb = yToDb (e.position.y - grabDy_); break;
        case Handle::FadeIn:
        {
            const double d = frame - p.startFrame;
            // Less than one millisecond snaps to 0, which the legend shows as "Off". Longer fades
            // are rounded to whole milliseconds.
            p.fadeInMs = d < oneMs ? 0.0 : roundHalfAway (d * 1000.0 / sampleRate());
            p.fadeOutMs = std::min (p.fadeOutMs, std::max (regionMs - p.fadeInMs, 0.0));
            break;
        }
        case Handle::FadeOut:
        {
            const double d = p.endFrame - frame;
            p.fadeOutMs = d < oneMs ? 0.0 : roundHalfAway (d * 1000.0 / sampleRate());
            // The dragged fade pushes the other one back. This has to happen here, because
            // clampParams() favours the fade in and would shorten the dragged fade out instead. In
            // a 100 ms region with a fade in of 50, dragging the fade out to 70 leaves 30.
            p.fadeInMs = std::min (p.fadeInMs, std::max (regionMs - p.fadeOutMs, 0.0));
            break;
        }
        default: return;
    }
    commit (p);
}

void SampleInspector::mouseUp (const juce::MouseEvent& e)
{
    static trace::Site site { "SampleInspector::mouseUp" };
    trace::Scope zone { site };
    DisplayScope scope (*this);
    const bool click = e.mouseWasClicked();
    if (pressed_ == Handle::Direction && click)
    {
        auto p = params_;
        // Only the direction changes and the same wave frames stay selected. For a reversed sample
        // the copy is in display order with the flag false. Setting it to true makes the mirroring
        // in commit() return the original frames with the flag off.
        p.reversed = ! p.reversed;
        commit (p);
    }
    else if (pressed_ == Handle::ZoomReset && click && zoomResetArea().contains (e.position))
    {
        resetZoom();
    }
    pressed_ = Handle::None;
    repaint();
}

void SampleInspector::mouseDoubleClick (const juce::MouseEvent& e)
{
    DisplayScope scope (*this);
    auto p = params_;
    // Double-clicking a trim or value handle puts back its neutral setting. The slice edges work
    // for both directions, because mirroring maps the slice onto itself.
    switch (handleAt (e.position))
    {
        case Handle::Start: p.startFrame = slice_.getStart(); break;
        case Handle::End: p.endFrame = slice_.getEnd(); break;
        case Handle::FadeIn: p.fadeInMs = 0.0; break;
        case Handle::Level: p.levelDb = 0.0f; break;
        case Handle::FadeOut: p.fadeOutMs = 0.0; break;
        case Handle::ZoomWindow:
        case Handle::ZoomLeft:
        case Handle::ZoomRight:
        case Handle::ZoomTrack:
        {
            // Zooms to the region with some space around it. A region of 1000 frames gets 150 + 8
            // = 158 frames on each side, and applyViewRule() slides the view if that passes the
            // slice.
            const double margin = 0.15 * (p.endFrame - p.startFrame) + 8.0;
            applyViewRule (p.startFrame - margin, p.endFrame + margin);
            return;
        }
        default: return;
    }
    commit (p);
}

void SampleInspector::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! hasSlice())
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    DisplayScope scope (*this);
    const auto b = getLocalBounds().toFloat();
    const auto bar = zoomBarArea();
    const bool overBar = e.position.x >= bar.getX() && e.position.x < bar.getRight() && e.position.y >= b.getY() + kBarTop
                         && e.position.y < b.getY() + kBarTop + kBarHeight;
    const bool zoomKey = e.mods.isCommandDown() || e.mods.isCtrlDown();

    if ((zoomKey || overBar) && wheel.deltaY != 0.0f)
    {
        // The bar and the wave have different scales, so the anchor frame comes from whichever one
        // the pointer is over. Over the bar no modifier key is needed.
        const double anchor = overBar ? barXToFrame (e.position.x) : xToFrame (e.position.x);
        // The power makes equal steps up and down cancel out: a deltaY of 0.5 halves the view and
        // -0.5 doubles it.
        zoomAround (anchor, std::pow (2.0, -2.0 * wheel.deltaY));
        return;
    }
    // Unzoomed there is nothing to pan, so the event goes on to the base class and an enclosing
    // component can scroll. When zoomed, a deltaX of 1 moves by half the visible length.
    if (wheel.deltaX != 0.0f && isZoomed())
    {
        const auto v = displayView();
        const double shift = v.getLength() * wheel.deltaX * 0.5;
        applyViewRule (v.getStart() - shift, v.getEnd() - shift);
        return;
    }
    juce::Component::mouseWheelMove (e, wheel);
}

void SampleInspector::mouseMagnify (const juce::MouseEvent& e, float scaleFactor)
{
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // factors.
    if (wave_ == nullptr || ! (scaleFactor > 0.0f) || slice_.isEmpty())
        return;
    DisplayScope scope (*this);
    // A pinch factor of 2 should show half as many frames, so the inverse is passed on.
    zoomAround (xToFrame (e.position.x), 1.0 / scaleFactor);
}

void SampleInspector::lookAndFeelChanged()
{
    // The text colour is baked into both images, so a theme change needs them redrawn and not just
    // repainted.
    waveImageDirty_ = true;
    zoomImageDirty_ = true;
    repaint();
}

void SampleInspector::resized()
{
    static trace::Site site { "SampleInspector::resized" };
    trace::Scope zone { site };
    waveImageDirty_ = true;
    zoomImageDirty_ = true;
}

// ---- drawing ----

void SampleInspector::rebuildWaveImage (float scale)
{
    static trace::Site site { "SampleInspector::rebuildWaveImage" };
    trace::Scope zone { site };
    waveImageDirty_ = false;
    waveImageScale_ = scale;
    const auto a = waveArea();
    // Sized in physical pixels to stay sharp on scaled displays, with at least one pixel each way
    // so that the image is valid in an empty area. It starts out transparent and stays so without
    // a slice.
    waveImage_ = juce::Image (juce::Image::ARGB, std::max (juce::roundToInt (scale * a.getWidth()), 1),
                              std::max (juce::roundToInt (scale * a.getHeight()), 1), true);
    if (! hasSlice())
        return;
    juce::Graphics ig (waveImage_);
    // Drawn in the wave's own order from view_. paint() flips the finished image for a reversed
    // sample, so changing direction needs no rebuild.
    sample::drawColumns (ig, *wave_, view_.getStart(), view_.getEnd(), waveImage_.getBounds().toFloat(),
                         ZIBColors::COLOR_TEXT.withAlpha (0.22f), {});
}

void SampleInspector::rebuildZoomImage (float scale)
{
    static trace::Site site { "SampleInspector::rebuildZoomImage" };
    trace::Scope zone { site };
    zoomImageDirty_ = false;
    zoomImageScale_ = scale;
    const auto t = zoomTrackArea();
    zoomImage_ = juce::Image (juce::Image::ARGB, std::max (juce::roundToInt (scale * t.getWidth()), 1),
                              std::max (juce::roundToInt (scale * kTrackHeight), 1), true);
    if (! hasSlice())
        return;
    juce::Graphics ig (zoomImage_);
    // Covers the whole slice, so zooming and panning leave this image valid.
    sample::drawColumns (ig, *wave_, slice_.getStart(), slice_.getEnd(), zoomImage_.getBounds().toFloat(),
                         ZIBColors::COLOR_TEXT.withAlpha (0.45f), {});
}

namespace
{
// Draws an image stretched into an area, optionally flipped left to right.
void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, bool flip)
{
    if (image.isNull() || area.isEmpty())
        return;
    const float sx = area.getWidth() / static_cast<float> (image.getWidth());
    const float sy = area.getHeight() / static_cast<float> (image.getHeight());
    // The negative scale turns the image to the left of the origin, and moving it by the right
    // edge brings it back into the area. For a 200 px image in an area from 2 to 102, pixel 0
    // lands at 102 and pixel 200 at 2.
    const auto transform = flip ? juce::AffineTransform::scale (-sx, sy).translated (area.getRight(), area.getY())
                                : juce::AffineTransform::scale (sx, sy).translated (area.getX(), area.getY());
    g.drawImageTransformed (image, transform);
}
} // namespace

void SampleInspector::paint (juce::Graphics& g)
{
    static trace::Site site { "SampleInspector::paint" };
    trace::Scope zone { site };
    DisplayScope scope (*this);
    // The scope opens only for a reversed sample, so this flag tells the helpers when images and
    // wave frames must be flipped.
    const bool mirroredView = scopeOpen_;
    const auto well = wellArea();
    const auto a = waveArea();

    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (well);
    paintLegend (g);

    if (! hasSlice())
    {
        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.setFont (getDefaultFont (15.0f).boldened());
        g.drawText ("No Slice", a, juce::Justification::centred, false);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (well, 2.0f);
        return;
    }

    paintZoomBar (g, mirroredView);

    g.saveState();
    // Regions, tabs and trim lines can lie beyond the visible view, and the clip cuts them off at
    // the wave area.
    g.reduceClipRegion (a.toNearestInt());
    const float sx = frameToX (params_.startFrame);
    const float ex = frameToX (params_.endFrame);

    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    if (waveImageDirty_ || scale != waveImageScale_)
        rebuildWaveImage (scale);
    drawStretched (g, waveImage_, a, mirroredView);

    g.setColour (ZIBColors::COLOR_TEXT.withAlpha (0.07f));
    if (sx > a.getX())
        g.fillRect (a.withRight (std::min (sx, a.getRight())));
    if (ex < a.getRight())
        g.fillRect (a.withLeft (std::max (ex, a.getX())));

    paintRegion (g, sx, ex, mirroredView);
    paintLoopMarks (g, sx, ex);
    paintHandles (g, sx, ex);

    if (caption_.isNotEmpty())
    {
        g.setColour (ZIBColors::COLOR_TEXT);
        g.setFont (getDefaultFont (13.0f).boldened());
        g.drawText (caption_, juce::Rectangle<float> (sx + 24.0f, a.getY(), std::max (a.getRight() - (sx + 24.0f), 0.0f), 16.0f),
                    juce::Justification::centredLeft, true);
    }

    if (playhead_ >= 0.0)
    {
        // The scope mirrors only the parameters, so the playhead is reflected by hand: in slice
        // 100..200, frame 120 is drawn at 180.
        const double f = mirroredView ? slice_.getStart() + slice_.getEnd() - playhead_ : playhead_;
        if (f >= params_.startFrame && f < params_.endFrame)
        {
            g.setColour (ZIBColors::COLOR_ACCENT_ALERT);
            g.fillRect (frameToX (f) - 1.0f, a.getY(), 2.0f, a.getHeight());
        }
    }

    // The clip must be lifted before the border is drawn, because the well is 2 px larger than the
    // wave area on each side.
    g.restoreState();
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (well, 2.0f);
}

void SampleInspector::paintRegion (juce::Graphics& g, float sx, float ex, bool mirroredView)
{
    const auto a = waveArea();
    const float left = std::max (sx, a.getX());
    const float right = std::min (ex, a.getRight());
    // Limits the frames to the part of the region that is on screen, so zooming in does not draw
    // columns that would be clipped away.
    const double f0 = std::max (xToFrame (left), static_cast<double> (params_.startFrame));
    const double f1 = std::min (xToFrame (right), static_cast<double> (params_.endFrame));
    if (right > left && f1 > f0)
    {
        const juce::Rectangle<float> area (left, a.getY(), std::max (right - left, 1.0f), a.getHeight());
        if (! mirroredView)
        {
            // The bright wave is shaped by the fades but never drops below 15 percent, so a fully
            // faded part can still be seen.
            sample::drawColumns (g, *wave_, f0, f1, area, ZIBColors::COLOR_TEXT,
                                 [&] (float t) { return 0.15f + 0.85f * envelopeAt (f0 + t * (f1 - f0)); });
        }
        else
        {
            // Sample frames in playback order: flipped so the screen shows display frames.
            const double sum = slice_.getStart() + slice_.getEnd();
            g.saveState();
            g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f, area.getCentreX(), 0.0f));
            // The matching wave frames are drawn forwards and the transform turns them around on
            // screen. The envelope is in display order, so it is read with 1 - t. With slice
            // 0..1000 and f0..f1 at 200..400, frames 600..800 are drawn, and t = 0 reads the
            // envelope at 400.
            sample::drawColumns (g, *wave_, sum - f1, sum - f0, area, ZIBColors::COLOR_TEXT,
                                 [&] (float t) { return 0.15f + 0.85f * envelopeAt (f0 + (1.0 - t) * (f1 - f0)); });
            g.restoreState();
        }
    }

    // The envelope over the region, its fill resting on the lane bottom.
    const float base = laneBottom();
    // Reaching 4 px past the area hides the outline's upright sides when the region continues out
    // of view. A visible region end keeps its side.
    const float x0 = std::max (sx, a.getX() - 4.0f);
    const float x1 = std::min (a.getRight() + 4.0f, ex);
    if (x1 <= x0)
        return;
    const int n = std::max (juce::roundToInt ((x1 - x0) / 3.0f), 2);
    const float ly = levelY();
    juce::Path envelope;
    envelope.startNewSubPath (x0, base);
    for (int i = 0; i <= n; ++i)
    {
        const float x = x0 + (x1 - x0) * static_cast<float> (i) / static_cast<float> (n);
        // Stays half a frame before the end because envelopeAt() returns 0 at the end frame
        // itself, which would slope the last segment down even without a fade out.
        const double f = std::clamp (xToFrame (x), static_cast<double> (params_.startFrame), params_.endFrame - 0.5);
        envelope.lineTo (x, base - (base - ly) * envelopeAt (f));
    }
    envelope.lineTo (x1, base);
    g.setColour (ZIBColors::COLOR_ACCENT.withAlpha (0.14f));
    g.fillPath (envelope);
    g.setColour (ZIBColors::COLOR_ACCENT);
    g.strokePath (envelope, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SampleInspector::paintLoopMarks (juce::Graphics& g, float sx, float ex)
{
    // Only play types 1 and 2 get loop marks. Both show an arrowhead at the right end; type 2 adds
    // one on the left and a two-way arrow in the badge.
    if (params_.playType != 1 && params_.playType != 2)
        return;
    const auto a = waveArea();
    const float bottom = a.getBottom();
    const juce::Rectangle<float> bar (sx, bottom - 12.0f, ex - sx, 8.0f);
    g.setColour (ZIBColors::COLOR_ACCENT.withAlpha (0.55f));
    g.fillRect (bar);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (bar, 1.5f);

    const float cy = bottom - 8.0f;
    fillTriangle (g, { ex - 1.0f, cy - 6.0f }, { ex - 1.0f, cy + 6.0f }, { ex - 9.0f, cy });
    const bool pingPong = params_.playType == 2;
    if (pingPong)
        fillTriangle (g, { sx + 1.0f, cy - 6.0f }, { sx + 1.0f, cy + 6.0f }, { sx + 9.0f, cy });

    // The badge is centred on the visible part of the region, so zooming in does not carry it off
    // screen.
    const float left = std::max (sx, a.getX());
    const float right = std::min (ex, a.getRight());
    const juce::Rectangle<float> badge ((left + right) * 0.5f - 13.0f, bottom - 30.0f, 26.0f, 16.0f);
    g.setColour (ZIBColors::COLOR_ACCENT);
    g.fillRect (badge);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (badge, 1.5f);

    const auto c = badge.getCentre();
    g.setColour (ZIBColors::COLOR_TEXT);
    if (pingPong)
    {
        g.drawLine (c.x - 7.0f, c.y, c.x + 7.0f, c.y, 1.6f);
        fillTriangle (g, { c.x - 9.0f, c.y }, { c.x - 5.0f, c.y - 3.5f }, { c.x - 5.0f, c.y + 3.5f });
        fillTriangle (g, { c.x + 9.0f, c.y }, { c.x + 5.0f, c.y - 3.5f }, { c.x + 5.0f, c.y + 3.5f });
    }
    else
    {
        constexpr float kArcStart = 0.6f;
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, 6.0f, 4.0f, 0.0f, kArcStart, juce::MathConstants<float>::twoPi - 0.2f, true);
        g.strokePath (arc, juce::PathStrokeType (1.6f));
        // Arc angles run clockwise from the top, so sine gives x and minus cosine gives y. At 0.6
        // the arrowhead sits about 3.4 px right of the centre and 3.3 px above it.
        const juce::Point<float> p (c.x + 6.0f * std::sin (kArcStart), c.y - 4.0f * std::cos (kArcStart));
        fillTriangle (g, { p.x + 3.5f, p.y }, { p.x - 1.5f, p.y - 3.5f }, { p.x - 1.5f, p.y + 3.5f });
    }
}

void SampleInspector::paintHandles (juce::Graphics& g, float sx, float ex)
{
    const auto a = waveArea();
    const auto active = [this] (Handle h) { return pressed_ == h || hovered_ == h; };

    // Direction button: the triangle points the way the pad plays.
    {
        const auto p = handlePosition (Handle::Direction);
        const juce::Rectangle<float> r (p.x - 9.0f, p.y - 7.0f, 18.0f, 14.0f);
        g.setColour (active (Handle::Direction) ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_SURFACE);
        g.fillRect (r);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (r, 1.5f);
        // Asks params() for the stored direction, because inside a scope params_ has the flag
        // flipped.
        const float d = params().reversed ? -1.0f : 1.0f;
        const float k = 3.84f;
        g.setColour (ZIBColors::COLOR_TEXT);
        fillTriangle (g, { p.x - k * d, p.y - k }, { p.x - k * d, p.y + k }, { p.x + k * d, p.y });
    }

    // Trim lines and tabs.
    for (bool start : { true, false })
    {
        const float x = start ? sx : ex;
        g.setColour (ZIBColors::COLOR_BORDER);
        g.fillRect (x - 1.5f, a.getY(), 3.0f, a.getHeight());

        const auto tab = trimTab (start);
        g.setColour (active (start ? Handle::Start : Handle::End) ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_CONTROL_ACTIVE);
        g.fillRect (tab);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (tab, 1.5f);

        const float top = tab.getY() + 4.0f;
        const float bottom = top + std::max (tab.getHeight() - 8.0f, 0.0f);
        // The end tab mirrors the start tab so that both brackets open towards the region. In an
        // 18 px tab the start spine is at 6 with its tip at 10, and the end spine is at 12 with
        // its tip at 8.
        const float spine = start ? tab.getX() + 6.0f : tab.getX() + 6.0f + std::max (tab.getWidth() - 12.0f, 0.0f);
        const float tip = start ? spine + 4.0f : spine - 4.0f;
        juce::Path bracket;
        bracket.startNewSubPath (tip, top);
        bracket.lineTo (spine, top);
        bracket.lineTo (spine, bottom);
        bracket.lineTo (tip, bottom);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.strokePath (bracket, juce::PathStrokeType (1.8f));
    }

    // Dots; a level dot lifted off a crowded line keeps a connector to it.
    const auto dots = dotPositions();
    const float ly = levelY();
    const auto drawDot = [&] (Handle h, juce::Point<float> c, Glyph glyph)
    {
        const auto disc = juce::Rectangle<float> (16.0f, 16.0f).withCentre (c);
        g.setColour (pressed_ == h ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_SURFACE);
        g.fillEllipse (disc);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawEllipse (disc, active (h) ? 2.5f : 2.0f);
        g.setColour (ZIBColors::COLOR_TEXT);
        strokeGlyph (g, glyph, c, 3.6f);
    };
    drawDot (Handle::FadeIn, dots.fadeIn, Glyph::FadeIn);
    drawDot (Handle::FadeOut, dots.fadeOut, Glyph::FadeOut);
    // Drawn before the level disc, so the disc covers the connector's end.
    if (std::abs (dots.level.y - ly) > 1.0f)
    {
        g.setColour (ZIBColors::COLOR_ACCENT);
        g.drawLine (dots.level.x, dots.level.y, dots.level.x, ly, 2.0f);
    }
    drawDot (Handle::Level, dots.level, Glyph::Level);
}

void SampleInspector::paintZoomBar (juce::Graphics& g, bool mirroredView)
{
    const auto bar = zoomBarArea();
    const auto track = zoomTrackArea();
    const auto b = getLocalBounds().toFloat();

    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (bar);
    const float scale = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    if (zoomImageDirty_ || scale != zoomImageScale_)
        rebuildZoomImage (scale);
    drawStretched (g, zoomImage_, track, mirroredView);

    const float rs = barX (params_.startFrame);
    g.setColour (ZIBColors::COLOR_ACCENT.withAlpha (0.35f));
    // At least 2 px wide, so a short region in a long slice can still be found.
    g.fillRect (rs, track.getY(), std::max (barX (params_.endFrame) - rs, 2.0f), kTrackHeight);

    const auto w = zoomWindowX();
    const bool zoomed = isZoomed();
    if (zoomed)
    {
        g.setColour (ZIBColors::COLOR_TEXT.withAlpha (0.18f));
        if (w.left > track.getX())
            g.fillRect (track.getX(), track.getY(), w.left - track.getX(), kTrackHeight);
        if (w.right < track.getRight())
            g.fillRect (w.right, track.getY(), track.getRight() - w.right, kTrackHeight);
    }

    if (playhead_ >= 0.0)
    {
        const double f = mirroredView ? slice_.getStart() + slice_.getEnd() - playhead_ : playhead_;
        g.setColour (ZIBColors::COLOR_ACCENT_ALERT);
        g.fillRect (barX (f) - 0.75f, track.getY(), 1.5f, kTrackHeight);
    }

    const auto active = [this] (Handle h) { return pressed_ == h || hovered_ == h; };
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (bar, 1.5f);
    g.drawRect (juce::Rectangle<float> (w.left, b.getY() + kBarTop, w.right - w.left, kBarHeight),
                active (Handle::ZoomWindow) ? 3.0f : 2.5f);

    for (bool left : { true, false })
    {
        // The grips are centred on the window edges, moved out by pad. handleAt() measures from
        // the same points, so the two must change together.
        const float x = left ? w.left - w.pad - 2.5f : w.right + w.pad - 2.5f;
        const juce::Rectangle<float> grip (x, b.getY() + 31.0f, 5.0f, 12.0f);
        g.setColour (active (left ? Handle::ZoomLeft : Handle::ZoomRight) ? ZIBColors::COLOR_ACCENT
                                                                          : ZIBColors::COLOR_CONTROL_ACTIVE);
        g.fillRect (grip);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (grip, 1.0f);
    }

    const auto reset = zoomResetArea();
    g.setColour (zoomed && active (Handle::ZoomReset) ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_SURFACE);
    g.fillRect (reset);
    g.setColour (zoomed ? ZIBColors::COLOR_BORDER : ZIBColors::COLOR_BORDER.withAlpha (0.4f));
    g.drawRect (reset, 1.5f);
    g.setColour (zoomed ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM.withAlpha (0.6f));
    const juce::Point<float> c (reset.getCentreX(), b.getY() + 37.0f);
    g.drawLine (c.x - 8.0f, c.y - 4.5f, c.x - 8.0f, c.y + 4.5f, 1.6f);
    g.drawLine (c.x + 8.0f, c.y - 4.5f, c.x + 8.0f, c.y + 4.5f, 1.6f);
    g.drawLine (c.x - 4.0f, c.y, c.x + 4.0f, c.y, 1.6f);
    fillTriangle (g, { c.x - 6.0f, c.y }, { c.x - 3.0f, c.y - 3.0f }, { c.x - 3.0f, c.y + 3.0f });
    fillTriangle (g, { c.x + 6.0f, c.y }, { c.x + 3.0f, c.y - 3.0f }, { c.x + 3.0f, c.y + 3.0f });
}

void SampleInspector::paintLegend (juce::Graphics& g)
{
    if (! hasSlice())
        return;

    const auto& p = params_;
    const auto length = lengthText (wave_->secondsAt (p.endFrame) - wave_->secondsAt (p.startFrame));
    const auto fadeIn = fadeText (p.fadeInMs);
    const auto fadeOut = fadeText (p.fadeOutMs);
    const auto level = levelText (p.levelDb);

    // The pressed handle takes priority, so the matching box stays lit when a drag carries the
    // pointer over something else.
    const auto shown = pressed_ != Handle::None ? pressed_ : hovered_;
    const bool lengthActive = shown == Handle::Start || shown == Handle::End;

    const auto area = legendArea();
    // Fixed sample texts set these widths, so the boxes do not jitter while a value is dragged.
    // The length box is measured from its real text and aligned to the right edge. The 18 px in
    // the test below are three gaps of 6.
    const float fadeW = boxWidth ("0.00 s", kRoomy);
    const float levelW = boxWidth ("+0.0 dB", kRoomy);
    const float lengthW = boxWidth (length, kRoomy);
    if (area.getWidth() >= lengthW + 2.0f * fadeW + levelW + 18.0f)
    {
        const juce::Rectangle<float> in (area.getX(), area.getY(), fadeW, kLegendHeight);
        const auto lv = in.withX (in.getRight() + 6.0f).withWidth (levelW);
        const auto out = lv.withX (lv.getRight() + 6.0f).withWidth (fadeW);
        const juce::Rectangle<float> len (area.getRight() - lengthW, area.getY(), lengthW, kLegendHeight);
        drawValueBox (g, in, Glyph::FadeIn, fadeIn, shown == Handle::FadeIn, kRoomy);
        drawValueBox (g, lv, Glyph::Level, level, shown == Handle::Level, kRoomy);
        drawValueBox (g, out, Glyph::FadeOut, fadeOut, shown == Handle::FadeOut, kRoomy);
        drawValueBox (g, len, Glyph::Length, length, lengthActive, kRoomy);
        return;
    }

    struct Box
    {
        Glyph glyph;
        // A reference to one of the strings above, which outlive the array.
        const juce::String& text;
        bool active;
        float width;
    };
    Box boxes[] { { Glyph::FadeIn, fadeIn, shown == Handle::FadeIn, 0.0f },
                  { Glyph::Level, level, shown == Handle::Level, 0.0f },
                  { Glyph::FadeOut, fadeOut, shown == Handle::FadeOut, 0.0f },
                  { Glyph::Length, length, lengthActive, 0.0f } };
    float sum = 0.0f;
    for (auto& box : boxes)
        sum += (box.width = boxWidth (box.text, kTight));
    const float room = area.getWidth() - 12.0f;
    float x = area.getX();
    for (auto& box : boxes)
    {
        // Spare room is shared equally. With 200 px of room and boxes totalling 180, each grows by
        // 5. With 120 px they all become 30 wide, and drawValueBox() reduces those whose text no
        // longer fits to the glyph.
        const float w = room >= sum ? box.width + (room - sum) / 4.0f : std::max (room / 4.0f, 21.0f);
        drawValueBox (g, { x, area.getY(), w, kLegendHeight }, box.glyph, box.text, box.active, kTight);
        x += w + 4.0f;
    }
}
} // namespace zib::ui
