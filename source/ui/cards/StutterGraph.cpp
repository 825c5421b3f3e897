/*
 * Draws two beats of a stutter as bars, one per repeat, and turns drags, the wheel and the arrow
 * keys into edits of gate, decay and ramp. The bars are laid out afresh from the settings and the
 * rate whenever they are painted, labelled or measured, so there is no cached layout to keep in
 * step. User edits end in commit, which stores a change and reports it through onChange;
 * setSettings stores without reporting, so an owner can push values in without an echo. The
 * playhead has its own setter, which repaints just the strip it leaves and the strip it enters.
 */
#include "ui/cards/StutterGraph.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/Trace.h"

#include <array>
#include <cmath>

namespace zib::ui
{
namespace
{
namespace st = dsp::stutter;

constexpr float kMargin = 10.0f;
constexpr float kLabelStrip = 18.0f;
constexpr float kBaseGap = 2.0f;
constexpr float kMinPlot = 20.0f;
constexpr float kPlayheadThickness = 3.0f;
constexpr float kPlayheadOverhang = 4.0f; // px above the plot
constexpr float kMinDragSpan = 40.0f; // px: one plot width or height covers the full range
constexpr float kLabelFont = 10.0f;
constexpr float kWheelStep = 0.05f;
constexpr float kKeyStep = 0.05f;
constexpr float kShiftKeyStep = 0.2f;
constexpr float kPitchColourRange = 24.0f;

juce::Font labelFont()
{
    return getDefaultFont (kLabelFont).boldened();
}

// Hundredths, halves away from zero.
float hundredths (float v)
{
    return std::round (v * 100.0f) / 100.0f;
}

// Clamps to 0..1 before rounding, so the ends are exact: -0.3 gives 0, 1.2 gives 1 and 0.456 gives
// 0.46.
float unitStep (float v)
{
    if (v < 0.0f)
        return 0.0f;
    if (v > 1.0f)
        return 1.0f;
    return hundredths (v);
}

// Rounds instead of truncating: 0.29 is stored as a float slightly below 0.29, and a plain cast
// could show 28.
int percent (float v)
{
    return juce::roundToInt (v * 100.0f);
}
} // namespace

StutterGraph::StutterGraph()
{
    // Sets the opaque flag for the first time; later theme changes arrive through the same method.
    lookAndFeelChanged();
    setWantsKeyboardFocus (true);
    // A click leaves the keyboard focus where it was. The arrow keys work once focus arrives
    // another way, such as by Tab.
    setMouseClickGrabsKeyboardFocus (false);
    setSize (420, 180);
}

StutterGraph::~StutterGraph() = default;

void StutterGraph::lookAndFeelChanged()
{
    // The graph fills all of itself: the card need not paint what lies
    // under it, and a moving playhead repaints the graph alone, unless a
    // theme makes its colour translucent.
    setOpaque (ZIBColors::COLOR_SURFACE_HIGHER.isOpaque());
    repaint();
}

void StutterGraph::setSettings (const st::Settings& s)
{
    settings_ = st::clamped (s);
    repaint();
}

void StutterGraph::setRate (st::Rate r)
{
    if (r == rate_)
        return;
    rate_ = r;
    repaint();
}

// Any negative or non-finite position is stored as -1, which means no playhead. Folding them into
// one value also lets the equality test below work for NaN, which never equals itself.
void StutterGraph::setPlayhead (double quarterNotes)
{
    const auto p = quarterNotes < 0.0 || ! std::isfinite (quarterNotes) ? -1.0 : quarterNotes;
    if (p == playhead_)
        return;
    // The old strip must be marked before playhead_ changes, since its box is computed from the
    // position; otherwise the previous line would stay on screen.
    repaint (playheadBox (playhead_));
    playhead_ = p;
    repaint (playheadBox (playhead_));
}

juce::Rectangle<int> StutterGraph::playheadBox (double quarterNotes) const noexcept
{
    const auto plot = plotArea();
    if (quarterNotes < 0.0 || ! plotIsDrawable (plot))
        return {};
    // The extra pixel on each side takes in the soft edges of a line that falls between pixels.
    // This box has to cover all that paint draws for the playhead, so a change to the line's shape
    // or thickness belongs in both.
    return boxOf (playheadLine (quarterNotes, plot), kPlayheadThickness).getSmallestIntegerContainer().expanded (1);
}

// Expects a position of zero or more, because fmod keeps the sign of its input and a negative one
// would land left of the plot. With a span of 2, position 5.5 wraps to 1.5 and sits three quarters
// of the way across.
juce::Line<float> StutterGraph::playheadLine (double quarterNotes, juce::Rectangle<float> plot) const noexcept
{
    // Wraps every two beats.
    const auto x = plot.getX() + static_cast<float> (std::fmod (quarterNotes, kSpanQ) / kSpanQ) * plot.getWidth();
    return { x, plot.getY() - kPlayheadOverhang, x, plot.getBottom() };
}

// Ends every edit made on the graph. Only gate, decay and ramp are compared, so a change to
// another field alone is dropped here. An edit that is clamped back to the current values, such as
// a wheel turn at the limit, neither repaints nor calls onChange.
void StutterGraph::commit (const st::Settings& s)
{
    const auto c = st::clamped (s);
    if (c.gate == settings_.gate && c.decay == settings_.decay && c.ramp == settings_.ramp)
        return;
    settings_ = c;
    repaint();
    if (onChange)
        onChange (settings_);
}

// The buffer must have room for kMaxBars entries. Callers read only as many as the returned count.
int StutterGraph::bars (st::Repeat* out) const noexcept
{
    return st::layout (settings_, st::rateQ (rate_), kSpanQ, out, kMaxBars);
}

int StutterGraph::barCount() const noexcept
{
    std::array<st::Repeat, kMaxBars> repeats;
    return bars (repeats.data());
}

// Takes the margins off first, then the label strip, then the gap under the bars, each limited to
// what is left so that no size goes negative. At 420 by 180 the plot starts at 10, 28 and measures
// 400 by 140.
juce::Rectangle<float> StutterGraph::plotArea() const noexcept
{
    const auto b = getLocalBounds().toFloat();
    const auto pw = std::max (b.getWidth() - 2.0f * kMargin, 0.0f);
    const auto v = std::max (b.getHeight() - 2.0f * kMargin, 0.0f);
    const auto ls = std::min (v, kLabelStrip);
    const auto ph = v - ls - std::min (v - ls, kBaseGap);
    return { b.getX() + kMargin, b.getY() + kMargin + ls, pw, ph };
}

bool StutterGraph::barsAreOpaque() noexcept
{
    // A repeat's colour lies between these.
    return ZIBColors::COLOR_TEXT.isOpaque() && ZIBColors::COLOR_ACCENT_ALERT.isOpaque()
           && ZIBColors::COLOR_ACCENT_SCALE.isOpaque() && ZIBColors::COLOR_ACCENT_BASS.isOpaque();
}

// With the margins, strip and gap, this needs a component at least 40 px wide and 60 px high.
// Below that, paint draws just the background, the border and, if called for, nothing of the plot.
bool StutterGraph::plotIsDrawable (juce::Rectangle<float> plot) const noexcept
{
    return plot.getWidth() >= kMinPlot && plot.getHeight() >= kMinPlot;
}

// Maps time to x and level to height, growing up from the plot's bottom. In a plot 400 px wide
// starting at 10, with a span of 2, a repeat at 0.5 lasting 0.25 runs from 110 to 160; a gate of
// 0.5 halves it to 25 px, and the inset leaves 23 px from 111.
juce::Rectangle<float> StutterGraph::barRect (const st::Repeat& r, int index, juce::Rectangle<float> plot) const noexcept
{
    const auto px = plot.getX();
    const auto pw = plot.getWidth();
    const auto x0 = px + static_cast<float> (r.startQ / kSpanQ) * pw;
    // A repeat that runs past the span is cut at the plot's right edge.
    const auto x1 = px + static_cast<float> (std::min (r.startQ + r.lengthQ, kSpanQ) / kSpanQ) * pw;
    // The captured slice sounds whole; the gate shortens only the repeats.
    const auto width = (x1 - x0) * (index == 0 ? 1.0f : settings_.gate);
    const auto height = plot.getHeight() * r.level;
    // One pixel off each side separates neighbours even at full gate, and the 1.5 px floor keeps
    // very short repeats visible.
    return { x0 + 1.0f, plot.getBottom() - height, std::max (width - 2.0f, 1.5f), height };
}

juce::Rectangle<float> StutterGraph::barBounds (int index) const noexcept
{
    std::array<st::Repeat, kMaxBars> repeats;
    const int n = bars (repeats.data());
    if (index < 0 || index >= n)
        return {};
    return barRect (repeats[static_cast<size_t> (index)], index, plotArea());
}

// Beat captions go in first, so they win over pitch labels. In a plot whose top is 28, a
// full-height bar's label spans y 14 to 26 and meets the captions at 10 to 24, so it is left out
// wherever it also overlaps one sideways.
std::vector<StutterGraph::Label> StutterGraph::labels() const
{
    std::vector<Label> out;
    const auto plot = plotArea();
    if (! plotIsDrawable (plot))
        return out;

    const auto b = getLocalBounds().toFloat();
    const auto font = labelFont();
    for (int beat = 0; beat < 2; ++beat)
    {
        const auto text = "BEAT " + juce::String (beat + 1);
        const auto x = plot.getX() + (beat == 0 ? 0.0f : plot.getWidth() / 2.0f) + 4.0f;
        out.push_back ({ text, { x, b.getY() + kMargin, controls::textWidth (font, text) + 2.0f, 14.0f }, true });
    }

    std::array<st::Repeat, kMaxBars> repeats;
    const int n = bars (repeats.data());
    if (settings_.pitch == 0.0f || n < 2)
        return out;

    // Starts at 1 because the captured slice gets no pitch label.
    for (int i = 1; i < n; ++i)
    {
        const auto bar = barRect (repeats[static_cast<size_t> (i)], i, plot);
        if (! (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f))
            continue;
        const auto text = pitchText (repeats[static_cast<size_t> (i)].pitch);
        const auto c = controls::textWidth (font, text) + 2.0f;
        const auto x = bar.getCentreX() - c / 2.0f;
        const auto y = bar.getY() - 14.0f;
        if (x < b.getX() + 2.0f || x + c > b.getRight() - 2.0f)
            continue;
        // Earlier bars win a crowded place; 3 px of air on each side.
        const juce::Rectangle<float> room { x - 3.0f, y, c + 6.0f, 12.0f };
        bool blocked = false;
        for (const auto& accepted : out)
            blocked = blocked || room.intersects (accepted.bounds);
        if (! blocked)
            out.push_back ({ text, { x, y, c, 12.0f }, false });
    }
    return out;
}

juce::String StutterGraph::readout() const
{
    const juce::String dot = juce::String (" ") + juce::String::charToString (0x00b7) + " ";
    return "Gate " + juce::String (percent (settings_.gate)) + "%" + dot + "Decay " + juce::String (percent (settings_.decay))
           + "%" + dot + "Ramp " + juce::String (percent (settings_.ramp)) + "%";
}

juce::String StutterGraph::pitchText (float semitones)
{
    const juce::String sign = semitones > 0.0f ? "+" : "";
    const bool whole = std::floor (semitones) == semitones;
    return sign + (whole ? juce::String (juce::roundToInt (semitones)) : juce::String (semitones, 1));
}

void StutterGraph::mouseEnter (const juce::MouseEvent&)
{
    static trace::Site site ("StutterGraph::mouseEnter");
    trace::Scope scope (site);
    hovered_ = true;
    repaint();
}

void StutterGraph::mouseExit (const juce::MouseEvent&)
{
    static trace::Site site ("StutterGraph::mouseExit");
    trace::Scope scope (site);
    hovered_ = false;
    repaint();
}

void StutterGraph::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site ("StutterGraph::mouseDown");
    trace::Scope scope (site);
    dragging_ = true;
    dragOrigin_ = e.position;
    // Each drag event works from this copy, not from the values the previous event committed.
    dragSettings_ = settings_;
    repaint();
}

void StutterGraph::mouseDrag (const juce::MouseEvent& e)
{
    static trace::Site site ("StutterGraph::mouseDrag");
    trace::Scope scope (site);
    if (! dragging_)
        return;
    // Measured from the press against the settings at the press, so rounding
    // never accumulates; the spans are never below 40 px, so no division by 0.
    const auto plot = plotArea();
    auto s = dragSettings_;
    // Right raises ramp and down raises decay. On a 400 px plot, 100 px to the right takes a ramp
    // of 0.2 to 0.45.
    s.ramp = unitStep (dragSettings_.ramp + (e.position.x - dragOrigin_.x) / std::max (plot.getWidth(), kMinDragSpan));
    s.decay = unitStep (dragSettings_.decay + (e.position.y - dragOrigin_.y) / std::max (plot.getHeight(), kMinDragSpan));
    commit (s);
}

void StutterGraph::mouseUp (const juce::MouseEvent&)
{
    static trace::Site site ("StutterGraph::mouseUp");
    trace::Scope scope (site);
    dragging_ = false;
    repaint();
}

void StutterGraph::mouseDoubleClick (const juce::MouseEvent&)
{
    static trace::Site site ("StutterGraph::mouseDoubleClick");
    trace::Scope scope (site);
    auto s = settings_;
    s.gate = 1.0f;
    s.decay = 0.0f;
    s.ramp = 0.0f;
    commit (s);
}

void StutterGraph::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    static trace::Site site ("StutterGraph::mouseWheelMove");
    trace::Scope scope (site);
    const auto delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (delta == 0.0f)
        return;
    // The size of the wheel movement is ignored: each event moves the gate by one step. isReversed
    // flips the direction, so a positive delta raises the gate normally and lowers it when
    // reversed.
    const auto step = wheel.isReversed == (delta > 0.0f) ? -kWheelStep : kWheelStep;
    auto s = settings_;
    const auto gate = s.gate + step;
    // The gate stops at 0.1, not 0: from 0.12 a step down gives 0.07, which becomes 0.1. Rounding
    // keeps repeated steps on whole hundredths.
    s.gate = gate < 0.1f ? 0.1f : hundredths (std::min (gate, 1.0f));
    commit (s);
}

bool StutterGraph::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const bool right = code == juce::KeyPress::rightKey;
    const bool left = code == juce::KeyPress::leftKey;
    const bool up = code == juce::KeyPress::upKey;
    const bool down = code == juce::KeyPress::downKey;
    // Returning false lets other keys travel on to the parent. An arrow key counts as handled even
    // when its value is already at the limit.
    if (! (right || left || up || down))
        return false;

    const auto step = key.getModifiers().isShiftDown() ? kShiftKeyStep : kKeyStep;
    auto s = settings_;
    if (right)
        s.ramp += step;
    if (left)
        s.ramp -= step;
    // Up lowers decay and down raises it, matching the drag, where y grows downwards.
    if (up)
        s.decay -= step;
    if (down)
        s.decay += step;
    s.ramp = s.ramp < 0.0f ? 0.0f : hundredths (std::min (s.ramp, 1.0f));
    s.decay = s.decay < 0.0f ? 0.0f : hundredths (std::min (s.decay, 1.0f));
    commit (s);
    return true;
}

void StutterGraph::paint (juce::Graphics& g)
{
    static trace::Site site ("StutterGraph::paint");
    trace::Scope scope (site);
    const auto b = getLocalBounds().toFloat();
    const auto plot = plotArea();
    const bool drawable = plotIsDrawable (plot);
    std::array<st::Repeat, kMaxBars> repeats;
    const int n = drawable ? bars (repeats.data()) : 0;
    {
        // An opaque bar's fill covers its inside whole: the background there
        // would be painted over.
        const juce::Graphics::ScopedSaveState keep (g);
        // Each bar cut out of the background here must be filled in the bar loop below, with a
        // colour that barsAreOpaque checks. Otherwise unpainted pixels would show through.
        if (barsAreOpaque())
            for (int i = 0; i < n; ++i)
                g.excludeClipRegion (wholePixelsInside (barRect (repeats[static_cast<size_t> (i)], i, plot)));
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
        g.fillRect (b);
    }
    g.setColour (ZIBColors::COLOR_BORDER);
    drawOutline (g, b, 2.0f);

    if (! drawable)
        return;
    const auto px = plot.getX();
    const auto pw = plot.getWidth();
    const auto pt = plot.getY();
    const auto pb = plot.getBottom();

    // A line every sixteenth note; the beat lines stronger.
    for (int k = 0; k <= 8; ++k)
    {
        const auto x = px + static_cast<float> (k) * pw / 8.0f;
        const bool beat = k % 4 == 0;
        g.setColour (beat ? ZIBColors::COLOR_BORDER : ZIBColors::COLOR_TEXT.withAlpha (0.12f));
        g.drawLine (x, pt, x, pb, beat ? 2.0f : 1.0f);
    }

    for (int i = 0; i < n; ++i)
    {
        const auto& r = repeats[static_cast<size_t> (i)];
        const auto bar = barRect (r, i, plot);
        if (! (bar.getWidth() > 0.0f && bar.getHeight() > 0.0f))
            continue;
        auto colour = ZIBColors::COLOR_TEXT;
        if (i > 0)
        {
            colour = ZIBColors::COLOR_ACCENT_ALERT;
            if (r.pitch != 0.0f)
            {
                const auto toward = r.pitch > 0.0f ? ZIBColors::COLOR_ACCENT_SCALE : ZIBColors::COLOR_ACCENT_BASS;
                // Even a slight shift is tinted by at least 35%, so it stands out from an
                // unshifted repeat. The mix grows with distance: 12 semitones give 0.675, and 24
                // or more give the full colour.
                colour = colour.interpolatedWith (toward, 0.35f + 0.65f * std::min (std::abs (r.pitch) / kPitchColourRange, 1.0f));
            }
        }
        g.setColour (colour);
        g.fillRect (bar);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (bar, bar.getWidth() > 6.0f ? 1.5f : 1.0f);
        // The arrow is 8 px across, so the 12 px minimum leaves at least 2 px of bar on every
        // side.
        if (r.reversed && bar.getWidth() >= 12.0f && bar.getHeight() >= 12.0f)
        {
            const auto c = bar.getCentre();
            juce::Path arrow;
            arrow.addTriangle (c.x + 4.0f, c.y - 4.0f, c.x - 4.0f, c.y, c.x + 4.0f, c.y + 4.0f);
            g.setColour (ZIBColors::COLOR_SURFACE);
            drawWithin (g, arrow.getBounds(), [&] { g.fillPath (arrow); });
        }
    }

    g.setFont (labelFont());
    for (const auto& label : labels())
    {
        g.setColour (label.beat ? ZIBColors::COLOR_TEXT_DIM : ZIBColors::COLOR_TEXT);
        g.drawText (label.text, label.bounds,
                    label.beat ? juce::Justification::centredLeft : juce::Justification::centred, false);
    }

    // Drawn after the bars, so the axis covers their lower outlines.
    g.setColour (ZIBColors::COLOR_BORDER);
    const juce::Line<float> axis { px, pb, px + pw, pb };
    drawWithin (g, boxOf (axis, 2.0f), [&] { g.drawLine (axis, 2.0f); });

    if (playhead_ >= 0.0)
    {
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawLine (playheadLine (playhead_, plot), kPlayheadThickness);
    }

    // The badge comes after the labels and covers those beneath it in the top right corner.
    if (hovered_ || dragging_)
    {
        const auto text = readout();
        const auto width = controls::textWidth (labelFont(), text) + 12.0f;
        const juce::Rectangle<float> badge { b.getRight() - 10.0f - width, b.getY() + 8.0f, width, 16.0f };
        g.setColour (ZIBColors::COLOR_TEXT);
        g.fillRect (badge);
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.drawText (text, badge, juce::Justification::centred, false);
    }

    if (hasKeyboardFocus (false))
    {
        g.setColour (ZIBColors::COLOR_ACCENT);
        drawOutline (g,
                     juce::Rectangle<float> { b.getX() + 1.0f, b.getY() + 1.0f, std::max (b.getWidth() - 2.0f, 0.0f),
                                              std::max (b.getHeight() - 2.0f, 0.0f) },
                     2.0f);
    }
}
} // namespace zib::ui
