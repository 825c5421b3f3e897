/*
 * Draws concentric rings of steps around a pulsing centre, in one of six styles: dots, arcs,
 * waves, or mixtures of these. The owner hands over a whole State through setState, starts flashes
 * with flash or flashNote, and fades them by calling decay with the elapsed time. Each of these
 * works out which pixels change and asks for a repaint of those, down to single cells in the two
 * dot styles and the whole component in the others. paint then cuts the clip into matching pieces
 * and runs the style's painter on each. The cell rectangles and the flash formulas are therefore
 * shared knowledge between the repaint side and the painters, and both have to change together.
 */
#include "ui/widgets/VelkaCircle.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/Trace.h"
#include "ui/widgets/WidgetSeriesAccent.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <utility>

namespace zib::ui
{
namespace
{
namespace rings = zib::dsp::rings;

constexpr float kTwoPi = juce::MathConstants<float>::twoPi;
constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kRadiusShare = 0.47f;  // the design radius over the smaller side
// A component of 7 pixels or less on either side draws nothing; see paint.
constexpr float kMinDrawSide = 7.0f;
constexpr float kWaveAmplitude = 2.2f; // design units a wave swings either way
constexpr float kMinDrawnPeriod = 5.0f; // pixels along the ring below which a wave is a band
constexpr float kInaudibleAlpha = 0.4f;
constexpr float kLightThemeBrightness = 0.52f;
// Labels vanish once their flash falls below this.
constexpr float kLabelMinFlash = 0.04f;

// Uses floor rather than truncation so that negative input wraps upwards: -0.25 gives 0.75.
float frac (float x) { return x - std::floor (x); }

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Goes through drawWithin with its own bounding box, as strokeCircle does; a shape drawn here has
// to stay inside the box it passes.
void fillDisc (juce::Graphics& g, juce::Point<float> c, float diameter)
{
    const auto box = juce::Rectangle<float> (diameter, diameter).withCentre (c);
    drawWithin (g, box, [&] { g.fillEllipse (box); });
}

// A circle's outline, filled as the ring it covers: the same pixels as a
// stroke, without building a stroke outline on every paint.
void strokeCircle (juce::Graphics& g, juce::Point<float> c, float diameter, float width)
{
    // The stroke is centred on the diameter: diameter 10 and width 2 cover the ring between
    // diameters 8 and 12.
    const float outer = diameter + width;
    const float inner = diameter - width;
    if (outer <= 0.0f)
        return;
    juce::Path ring;
    ring.addEllipse (juce::Rectangle<float> (outer, outer).withCentre (c));
    // A stroke wider than the diameter leaves no hole, and the shape becomes a full disc.
    if (inner > 0.0f)
        ring.addEllipse (juce::Rectangle<float> (inner, inner).withCentre (c));
    // Even-odd filling is what cuts the inner ellipse out; with non-zero winding the two ellipses
    // would fill as one disc.
    ring.setUsingNonZeroWinding (false);
    drawWithin (g, juce::Rectangle<float> (outer, outer).withCentre (c), [&] { g.fillPath (ring); });
}

// Whether the clip's bounds reach the outline of a circle of the radius,
// drawn width wide (with a pixel to spare for the edge's smoothing).
bool clipReachesCircle (const juce::Graphics& g, juce::Point<float> c, float radius, float width)
{
    const auto clip = g.getClipBounds().toFloat();
    // Offset from the centre to the clip's nearest point, zero on an axis where the clip spans the
    // centre.
    const float nearX = std::clamp (c.x, clip.getX(), clip.getRight()) - c.x;
    const float nearY = std::clamp (c.y, clip.getY(), clip.getBottom()) - c.y;
    // Offset to the farthest corner. The outline is missed when even the nearest point lies
    // outside it or even the farthest corner lies inside it: for radius 50 and width 2 the reach
    // is 2, so a clip wholly within 48 pixels of the centre is skipped, and so is one that starts
    // beyond 52.
    const float farX = std::max (std::abs (clip.getX() - c.x), std::abs (clip.getRight() - c.x));
    const float farY = std::max (std::abs (clip.getY() - c.y), std::abs (clip.getBottom() - c.y));
    const float reach = width / 2.0f + 1.0f;
    return std::hypot (nearX, nearY) <= radius + reach && std::hypot (farX, farY) >= radius - reach;
}

// One step of the dot styles: an onset filled in the ink (behind it a halo
// while it flashes), a rest hollow on the surface.
void paintStepDot (juce::Graphics& g, juce::Point<float> p, float diameter, float v, bool onset, float flash,
                   juce::Colour accent, juce::Colour ink)
{
    if (onset)
    {
        // The halo goes down before the dot, so that only the rim reaching past the dot shows at
        // full strength.
        if (flash > 0.0f)
        {
            g.setColour (accent.withMultipliedAlpha (0.35f * flash));
            fillDisc (g, p, std::max (diameter + 2.8f * v, 0.0f));
        }
        g.setColour (ink);
        fillDisc (g, p, diameter);
    }
    else
    {
        g.setColour (ZIBColors::COLOR_SURFACE);
        fillDisc (g, p, diameter);
        g.setColour (ink);
        // Pulling the diameter in by one line width keeps the outline's outer edge on the dot's
        // own edge, so rests and onsets come out the same size.
        strokeCircle (g, p, std::max (diameter - 0.8f * v, 0.0f), 0.8f * v);
    }
}

// Compares every field that toDsp copies. A field added to WaveRing belongs in both places, or a
// change to it would not trigger a repaint.
bool sameWaves (const std::array<VelkaCircle::WaveRing, VelkaCircle::kRingCount>& a,
                const std::array<VelkaCircle::WaveRing, VelkaCircle::kRingCount>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].cycles != b[i].cycles || a[i].wave != b[i].wave || a[i].steps != b[i].steps || a[i].phase != b[i].phase)
            return false;
    return true;
}

// Everything a paint reads from the State except the tick.
bool sameLook (const VelkaCircle::State& a, const VelkaCircle::State& b)
{
    for (size_t i = 0; i < a.rings.size(); ++i)
        if (a.rings[i].audible != b.rings[i].audible || a.rings[i].levels != b.rings[i].levels)
            return false;
    return a.centreAudible == b.centreAudible && a.style == b.style && a.playhead == b.playhead && a.hubText == b.hubText
           && sameWaves (a.waves, b.waves);
}
} // namespace

VelkaCircle::VelkaCircle()
{
    // The area around the rings stays see-through, and mouse clicks pass to whatever lies beneath.
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

//==============================================================================
void VelkaCircle::setState (const State& state)
{
    static trace::Site site { "VelkaCircle::setState" };
    trace::Scope scope { site };

    // The previous state was already trimmed by its own call, so the comparison below is between
    // two states in the same form.
    const State before = std::exchange (state_, state);
    for (auto& ring : state_.rings)
    {
        // At least one level per ring keeps steps() above zero, which the modulo in playStep and
        // the divisions by the step count need.
        if (ring.levels.empty())
            ring.levels.assign (1, 0.0f);
        else if (ring.levels.size() > (size_t) kMaxSteps)
            ring.levels.resize ((size_t) kMaxSteps);
    }
    repaintMoved (before);
}

void VelkaCircle::repaintMoved (const State& before)
{
    // Outside the dot styles the cells have no rectangles of their own, so even a bare tick change
    // repaints the whole component.
    if (! sameLook (before, state_) || (before.tick != state_.tick && ! drawsCellsApart()))
    {
        repaint();
        return;
    }
    if (before.tick == state_.tick)
        return;
    // Only the playhead moved: its old and new cell on each ring.
    juce::RectangleList<int> areas;
    for (int ring = 0; ring < kRingCount; ++ring)
    {
        const int n = steps (ring);
        // The second modulo wraps negative ticks into the ring: tick -1 on 16 steps gives 15. The
        // same formula as in playStep, applied to the old tick; the step count is the same for
        // both because the looks are equal.
        const int was = ((before.tick % n) + n) % n;
        const int now = playStep (ring);
        // True for a ring of one step, or when the tick jumped by a multiple of the ring's length.
        if (was == now)
            continue;
        areas.add (cellArea (ring, was));
        areas.add (cellArea (ring, now));
    }
    repaintAreas (areas);
}

// An empty list asks for nothing.
void VelkaCircle::repaintAreas (const juce::RectangleList<int>& areas)
{
    // Each piece is painted on its own and blitted on its own: past a few
    // dozen, one rectangle around them all costs less.
    if (areas.getNumRectangles() > kMaxRepaintPieces)
    {
        repaint (areas.getBounds());
        return;
    }
    for (const auto& area : areas)
        repaint (area);
}

// A negative ring means the centre, whatever the step. The step is checked against kMaxSteps and
// not against the ring's present length, so a flash past the end is stored and fades, but the dot
// styles request no repaint for it.
void VelkaCircle::flash (int ring, int step)
{
    if (ring < 0)
    {
        centreFlash_ = 1.0f;
        repaint (centreArea());
    }
    else if (ring < kRingCount && step >= 0 && step < kMaxSteps)
    {
        auto& level = flashes_[(size_t) ring][(size_t) step];
        // The ink has to be taken before the level is overwritten. Flashing a rest in the dot
        // styles, or a cell already at full flash, leaves the ink equal and costs no repaint.
        const auto before = flashInk (ring, step, level);
        level = 1.0f;
        if (flashInk (ring, step, level) != before)
            repaint (cellArea (ring, step));
    }
}

// Returns a key that changes whenever the flash would visibly change the cell; only equality
// between two keys has a meaning. The formulas mirror those in paintDots and paintGlowDots and
// have to follow them, or cells would keep stale pixels.
std::int64_t VelkaCircle::flashInk (int ring, int step, float flash) const
{
    // The other styles use the raw bits of the float, so that the smallest change counts as new
    // ink.
    if (! drawsCellsApart())
        return (std::int64_t) std::bit_cast<std::int32_t> (flash);
    // Only onsets show their flash in the dot styles.
    const auto& levels = state_.rings[(size_t) ring].levels;
    if (step >= (int) levels.size() || ! (levels[(size_t) step] > 0.0f) || ! (flash > 0.0f))
        return 0;
    const auto alpha = [] (float a) { return a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f)); };
    // With an opaque accent, flash 1 gives 89.25, rounded to 89, and flash 0.999 gives 89 as well,
    // so no repaint; 0.99 gives 88 and does repaint.
    if (state_.style == dots) // the halo's alpha, as the paint rounds it
        return juce::roundToInt ((0.35f * flash) * (float) accent (ring).getAlpha());
    const float level = levels[(size_t) step];
    // Packs two 8-bit alphas into one number, the dot's in the upper part and the glow's in the
    // lower. Level 0.8 at flash 0.5 gives 255 for the dot (capped) and 96 for the glow, so 255 *
    // 256 + 96 = 65376.
    return alpha (std::min (level + 0.45f * flash, 1.0f)) * 256 + alpha (std::min (0.16f * level + 0.5f * flash, 1.0f));
}

// Like flash, but also stores a text and whether it takes the outside colour. The repaint is
// unconditional because the text may have changed while the flash level did not. For a negative
// ring the text is dropped and the centre flashes. Only the waveDots style draws the labels.
void VelkaCircle::flashNote (int ring, int step, const juce::String& text, bool outside)
{
    if (ring < 0)
    {
        centreFlash_ = 1.0f;
        repaint (centreArea());
    }
    else if (ring < kRingCount && step >= 0 && step < kMaxSteps)
    {
        labels_[(size_t) ring][(size_t) step] = text;
        outside_[(size_t) ring][(size_t) step] = outside;
        flashes_[(size_t) ring][(size_t) step] = 1.0f;
        repaint (cellArea (ring, step));
    }
}

void VelkaCircle::decay (double seconds)
{
    static trace::Site site { "VelkaCircle::decay" };
    trace::Scope scope { site };

    // An idle display (every flash over) has nothing to fade.
    if (! (seconds > 0.0) || ! isFading())
        return;
    // Reports true for the very step that drops a level to zero, so that the last trace of a flash
    // is also repainted. Snapping to zero below the floor matters because a pure exponential would
    // linger and keep isFading true for long.
    const auto fade = [] (float& level, float factor) {
        if (! (level > 0.0f))
            return false;
        level *= factor;
        if (level < kFlashFloor)
            level = 0.0f;
        return true;
    };

    // A cell whose drawing comes out the same (its halo's 8-bit alpha did not
    // move) is not repainted.
    juce::RectangleList<int> areas;
    // The exponential makes the fade independent of the call rate: two calls of 10 ms multiply to
    // the same factor as one of 20 ms.
    const auto cellFactor = (float) std::exp (-seconds / kCellDecaySeconds);
    for (int ring = 0; ring < kRingCount; ++ring)
        for (int step = 0; step < kMaxSteps; ++step)
        {
            auto& level = flashes_[(size_t) ring][(size_t) step];
            const auto before = level > 0.0f && step < steps (ring) ? flashInk (ring, step, level) : 0;
            // fade stands first in the condition so that it runs for every stored level, including
            // steps beyond the ring's present length; those fade without a repaint.
            if (fade (level, cellFactor) && step < steps (ring) && flashInk (ring, step, level) != before)
                areas.add (cellArea (ring, step));
        }
    if (fade (centreFlash_, (float) std::exp (-seconds / kCentreDecaySeconds)))
        areas.add (centreArea());
    repaintAreas (areas);
}

bool VelkaCircle::isFading() const noexcept
{
    if (centreFlash_ > 0.0f)
        return true;
    // Scans all kMaxSteps entries, so a flash stored past a ring's end also counts as fading until
    // decay has brought it to zero.
    for (const auto& ring : flashes_)
        for (const float level : ring)
            if (level > 0.0f)
                return true;
    return false;
}

// Names the styles in which each step is painted inside its own cellArea. Every shortcut that
// repaints or skips single cells asks here first, so a style may be added only if its painter
// keeps to those rectangles.
bool VelkaCircle::drawsCellsApart() const noexcept
{
    return state_.style == dots || state_.style == glowDots;
}

juce::Rectangle<int> VelkaCircle::cellArea (int ring, int step) const
{
    if (! drawsCellsApart() || ring < 0 || ring >= kRingCount)
        return getLocalBounds();
    const float s = scale();
    // dots: the playhead ring around the dot reaches furthest; glow dots: the glow.
    const float v = std::max (0.32f * s, 1.5f);
    // For dots the play ring is a stroke of width 1.6 v on diameter b + 1.6 v, so its outer edge
    // lies at b + 3.2 v. At scale 10 that is 26.35 + 10.24, about 36.6 pixels. The sizes repeat
    // those in paintDots and paintGlowDots; a larger shape there needs a larger reach here.
    const float reach = state_.style == dots ? 2.0f * 1.55f * 0.85f * s + 3.2f * v : 4.7f * s;
    // The extra two pixels leave room for the smoothed edges.
    return juce::Rectangle<float> (reach, reach).withCentre (stepPosition (ring, step)).getSmallestIntegerContainer().expanded (2);
}

juce::Rectangle<int> VelkaCircle::centreArea() const
{
    if (! drawsCellsApart())
        return getLocalBounds();
    // The centre's glow is wider than its disc at any flash.
    const float reach = 2.0f * 4.2f * scale();
    return juce::Rectangle<float> (reach, reach).withCentre (centre()).getSmallestIntegerContainer().expanded (2);
}

// Indices outside the tables read as no flash.
float VelkaCircle::cellFlash (int ring, int step) const noexcept
{
    if (ring < 0 || ring >= kRingCount || step < 0 || step >= kMaxSteps)
        return 0.0f;
    return flashes_[(size_t) ring][(size_t) step];
}

//==============================================================================
float VelkaCircle::scale() const
{
    // Pixels per design unit. The design radius takes 47 percent of the smaller side, so the
    // circle's diameter takes 94 percent and the rest is margin.
    return (float) std::min (getWidth(), getHeight()) * kRadiusShare / kDesignRadius;
}

juce::Point<float> VelkaCircle::centre() const
{
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + b.getWidth() / 2.0f, b.getY() + b.getHeight() / 2.0f };
}

// The ring is not clamped here, so callers pass 0 to kRingCount - 1; setState keeps the result
// between 1 and kMaxSteps.
int VelkaCircle::steps (int ring) const
{
    return (int) state_.rings[(size_t) ring].levels.size();
}

int VelkaCircle::playStep (int ring) const
{
    const int n = steps (ring);
    return ((state_.tick % n) + n) % n;
}

float VelkaCircle::ringRadius (int ring) const
{
    return kRingMm[(size_t) std::clamp (ring, 0, kRingCount - 1)] * scale();
}

// Angles start at the top and run clockwise: 0 is straight up and a quarter of a turn points
// right, since y grows downwards. JUCE's arc and pie calls measure angles the same way, so the
// painters can mix both.
juce::Point<float> VelkaCircle::polar (float radius, float angle) const
{
    const auto c = centre();
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

juce::Point<float> VelkaCircle::stepPosition (int ring, int step) const
{
    // Step 4 of 16 lies a quarter of a turn on, to the right of the centre.
    return polar (ringRadius (ring), (float) step * kTwoPi / (float) steps (ring));
}

float VelkaCircle::wavePeriods (int ring) const
{
    const auto& w = state_.waves[(size_t) std::clamp (ring, 0, kRingCount - 1)];
    // The number of periods in one full turn. The turn's length comes from all the waves together,
    // so changing one ring can alter the period count of another.
    return (float) periods (w, circleLength (state_.waves));
}

float VelkaCircle::waveRadius (int ring, float angle) const
{
    ring = std::clamp (ring, 0, kRingCount - 1);
    const auto& w = state_.waves[(size_t) ring];
    // The exact inverse of the angle in waveLoop, so that a point at this radius lies on the drawn
    // curve. With 4 periods, a quarter turn and a phase of 90 degrees the sum is 1.25, which
    // leaves 0.25 of a period.
    const float phase = frac (angle / kTwoPi * wavePeriods (ring) + (float) w.phase / 360.0f);
    return ringRadius (ring) + kWaveAmplitude * scale() * waveAt (w.wave, phase);
}

juce::Point<float> VelkaCircle::ridingPosition (int ring, int step) const
{
    ring = std::clamp (ring, 0, kRingCount - 1);
    const float angle = (float) step * kTwoPi / (float) steps (ring);
    return polar (waveRadius (ring, angle), angle);
}

float VelkaCircle::playheadAngle() const
{
    const double length = circleLength (state_.waves);
    // The playhead counts bars and the circle's length counts sixteenths. At 1.25 bars on a circle
    // of 16 this is 20 modulo 16 = 4, a quarter of a turn.
    double u = std::fmod (16.0 * state_.playhead, length);
    // fmod keeps the sign of its input, so positions before zero are moved up by one turn.
    if (u < 0.0)
        u += length;
    // An infinite or NaN playhead comes out of fmod as NaN and is shown at the top instead.
    if (! std::isfinite (u))
        u = 0.0;
    return (float) (juce::MathConstants<double>::twoPi * u / length);
}

float VelkaCircle::cellWaveValue (int ring, int step) const
{
    ring = std::clamp (ring, 0, kRingCount - 1);
    return stepWaveValue (state_.waves, ring, step, steps (ring));
}

bool VelkaCircle::isLightTheme() const
{
    return ThemeRegistry::instance().resolve ("surface.window").getBrightness() > kLightThemeBrightness;
}

// Index kRingCount stands for the centre, which has its own audible flag; other values are clamped
// into range.
juce::Colour VelkaCircle::accent (int i) const
{
    i = std::clamp (i, 0, kRingCount);
    const auto colour = ringColour (i);
    const bool audible = i == kRingCount ? state_.centreAudible : state_.rings[(size_t) i].audible;
    return audible ? colour : WidgetSeriesAccent::inaudible (colour);
}

// Light themes get an opaque half-way mix with the window colour, dark ones the accent at 30
// percent of its alpha, so whatever lies beneath shows through there.
juce::Colour VelkaCircle::emptyCell (int i) const
{
    const auto window = ThemeRegistry::instance().resolve ("surface.window");
    if (window.getBrightness() > kLightThemeBrightness)
        return accent (i).interpolatedWith (window, 0.5f);
    return accent (i).withMultipliedAlpha (0.3f);
}

// Builds the ring's wave as one closed outline, sampled period by period. It does not depend on
// the playhead.
juce::Path VelkaCircle::waveLoop (int ring) const
{
    ring = std::clamp (ring, 0, kRingCount - 1);
    const auto& w = state_.waves[(size_t) ring];
    const int p = std::max (periods (w, circleLength (state_.waves)), 1);
    const int k = juce::roundToInt (1500.0 / p);
    // Points per period shrink as the periods grow, which bounds the path's size: 4 periods take
    // the maximum of 48 points each, 100 periods take 30, and very many take 6. The count is
    // always even, so n / 2 falls exactly on the half period.
    const int n = k < 3 ? 6 : std::min (2 * k, 48);

    // 0.4999 and 0.9999 draw the square wave's jumps upright.
    std::vector<float> fractions;
    fractions.reserve ((size_t) n + 2);
    for (int i = 0; i < n; ++i)
    {
        if (i == n / 2)
            fractions.push_back (0.4999f);
        fractions.push_back ((float) i / (float) n);
    }
    fractions.push_back (0.9999f);

    const float r = ringRadius (ring);
    const float amplitude = kWaveAmplitude * scale();
    const float phase = (float) w.phase / 360.0f;
    juce::Path path;
    // JUCE stores three values for each line point, a marker and two coordinates.
    path.preallocateSpace ((int) fractions.size() * p * 3 + 4);
    bool first = true;
    for (int period = 0; period < p; ++period)
    {
        for (float f : fractions)
        {
            // A positive phase turns the curve backwards, matching the phase added in waveRadius;
            // the two signs have to agree or the dots would leave the curve.
            const float angle = (f + (float) period - phase) / (float) p * kTwoPi;
            const auto point = polar (r + amplitude * waveAt (w.wave, f), angle);
            if (first)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
            first = false;
        }
    }
    // Joins the last sample, at 0.9999 of the last period, to the first one.
    path.closeSubPath();
    return path;
}

//==============================================================================
std::vector<float> VelkaCircle::euclid (int k, int n, int rotation, bool weighted)
{
    const auto pattern = rings::euclid (k, n, rotation, weighted);
    // The levels are copied out as a plain vector; a pattern of zero or negative length gives an
    // empty one.
    std::vector<float> levels ((size_t) std::max (pattern.length, 0));
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = pattern.levels[i];
    return levels;
}

float VelkaCircle::waveAt (Wave wave, float phase)
{
    // The cast goes by number, so both Wave enums need the same values for the same shapes.
    return rings::waveAt (static_cast<rings::Wave> (wave), phase);
}

float VelkaCircle::waveValue (const WaveRing& ring, double bars)
{
    return rings::waveValue (toDsp (ring), bars);
}

// The single place where a ring is turned into the form that the rings functions take; the
// wrappers below all pass through it.
rings::WaveRing VelkaCircle::toDsp (const WaveRing& ring)
{
    rings::WaveRing out;
    out.cycles = ring.cycles;
    out.wave = static_cast<rings::Wave> (ring.wave);
    out.steps = ring.steps;
    out.phase = ring.phase;
    return out;
}

std::array<rings::WaveRing, VelkaCircle::kRingCount> VelkaCircle::toDsp (const std::array<WaveRing, kRingCount>& waves)
{
    std::array<rings::WaveRing, kRingCount> out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = toDsp (waves[i]);
    return out;
}

int VelkaCircle::circleLength (const std::array<WaveRing, kRingCount>& waves)
{
    return rings::circleLength (toDsp (waves));
}

int VelkaCircle::periods (const WaveRing& ring, int circle)
{
    return rings::periods (toDsp (ring), circle);
}

float VelkaCircle::stepWaveValue (const std::array<WaveRing, kRingCount>& waves, int ring, int step, int n)
{
    return rings::stepWaveValue (toDsp (waves), ring, step, n);
}

// The plain ring colour, without the dimming that accent applies to inaudible rings.
juce::Colour VelkaCircle::ringColour (int i)
{
    return WidgetSeriesAccent::ringAccent (i);
}

juce::String VelkaCircle::barsName (int steps, bool dotted)
{
    // Reduces steps / 16 to lowest terms: 6 steps give "3/8 Bar", 24 give "3/2 Bar" and 32 give "2
    // Bars". Zero steps read "0 Bar".
    const int g = steps == 0 ? 16 : std::gcd (std::abs (steps), 16);
    const int num = steps / g;
    const int den = 16 / g;
    juce::String text = den == 1 ? juce::String (num) + (num < 2 ? " Bar" : " Bars")
                                 : juce::String (num) + "/" + juce::String (den) + " Bar";
    return dotted ? text + "." : text;
}

juce::String VelkaCircle::revolutionName (int steps)
{
    // A dotted length is one and a half times the plain one, so two thirds of the steps are named
    // and a dot is added: 24 steps become "1 Bar." and 12 become "1/2 Bar.".
    if (steps % 3 == 0)
        return barsName (2 * steps / 3, true);
    return barsName (steps, false);
}

juce::String VelkaCircle::periodName (const WaveRing& ring)
{
    // Zero or negative cycles count as one, which keeps the divisions below valid.
    const int c = std::max (ring.cycles, 1);
    if (ring.steps % c == 0)
    {
        // Sixteenths per period: 12 steps with 2 cycles give 6, a dotted quarter. Lengths without
        // a note name, such as 5 or 16, fall through to the fraction.
        switch (ring.steps / c)
        {
            case 1: return "1/16";
            case 2: return "1/8";
            case 3: return "1/8.";
            case 4: return "1/4";
            case 6: return "1/4.";
            case 8: return "1/2";
            case 12: return "1/2.";
            default: break;
        }
    }
    // steps / (16 c) bars, reduced.
    const long long whole = 16LL * c;
    const long long g = std::gcd ((long long) std::abs ((long long) ring.steps), whole);
    const long long num = ring.steps / g;
    const long long den = whole / g;
    if (den == 1)
        return juce::String (num) + (num < 2 ? " Bar" : " Bars");
    return juce::String (num) + "/" + juce::String (den) + " Bar";
}

//==============================================================================
void VelkaCircle::paint (juce::Graphics& g)
{
    static trace::Site site { "VelkaCircle::paint" };
    trace::Scope scope { site };

    if (! ((float) getWidth() > kMinDrawSide && (float) getHeight() > kMinDrawSide))
        return;

    // The rectangles are computed once per paint, before repaintPieces and the dot painters read
    // them; they depend on the size, style and step counts, which may all have changed since the
    // last paint.
    for (int ring = 0; ring < kRingCount; ++ring)
        for (int step = 0; step < steps (ring); ++step)
            paintAreas_[(size_t) ring][(size_t) step] = cellArea (ring, step);

    // A repaint of scattered cells comes as a clip of many rectangles, which
    // every shape would be cut against: each cell's area is drawn on its own.
    const auto pieces = repaintPieces (g);
    if (pieces.isEmpty())
    {
        paintLayers (g);
        return;
    }
    for (const auto& piece : pieces)
    {
        // The saved state restores the clip after each piece; without it the next piece would be
        // cut against this one and vanish.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (piece);
        paintLayers (g);
    }
}

// Splits the clip into the centre, the cells and whatever remains. An empty result tells paint to
// draw once with the clip as it stands, which is also the answer when the clip spans the whole
// component.
juce::RectangleList<int> VelkaCircle::repaintPieces (const juce::Graphics& g) const
{
    const auto clip = g.getClipBounds();
    if (! drawsCellsApart() || clip.contains (getLocalBounds()))
        return {};
    juce::RectangleList<int> pieces;
    const auto take = [&] (juce::Rectangle<int> area) {
        // RectangleList::add keeps its rectangles from overlapping, so translucent glows are not
        // blended twice where neighbouring cells meet.
        if (g.clipRegionIntersects (area))
            pieces.add (area.getIntersection (clip));
    };
    take (centreArea());
    for (int ring = 0; ring < kRingCount; ++ring)
        for (int step = 0; step < steps (ring); ++step)
            take (paintAreas_[(size_t) ring][(size_t) step]);
    // A clip made of one rectangle around many cells is drawn as a whole.
    if (pieces.getNumRectangles() > kMaxRepaintPieces)
        return {};

    // The rest of the clip (a parent's repaint) is drawn in pieces of its own.
    juce::RectangleList<int> rest (clip);
    // Subtracting the cells first keeps the remainder apart from them; without these pieces the
    // ring lines between the cells would be left unpainted.
    rest.subtract (pieces);
    for (const auto& r : rest)
        if (g.clipRegionIntersects (r))
            pieces.add (r);
    return pieces;
}

// Order is stacking: higher rings go over lower ones, and the play line, labels and centre go over
// all rings. It runs once for each piece, so it must not change any state.
void VelkaCircle::paintLayers (juce::Graphics& g) const
{
    for (int ring = 0; ring < kRingCount; ++ring)
    {
        switch (state_.style)
        {
            case dots: paintDots (g, ring); break;
            case arcs: paintArcs (g, ring); break;
            case wave: paintWave (g, ring); break;
            case glowDots: paintGlowDots (g, ring); break;
            case glowArcs: paintGlowArcs (g, ring); break;
            case waveDots: paintWaveDots (g, ring); break;
            default: break;
        }
    }

    if (state_.style == wave)
        paintWaveHead (g);
    if (state_.style == waveDots)
    {
        paintNoteLabels (g);
        paintHub (g);
    }
    else if (g.clipRegionIntersects (centreArea()))
    {
        paintCentre (g);
    }
}

void VelkaCircle::paintDots (juce::Graphics& g, int i) const
{
    const auto& ring = state_.rings[(size_t) i];
    const float s = scale();
    const auto a = accent (i);
    // Inaudible rings are weakened twice, by the changed accent colour and by this lower alpha.
    const auto t = a.withMultipliedAlpha (ring.audible ? 1.0f : kInaudibleAlpha);
    const float r = ringRadius (i);

    g.setColour (t);
    if (clipReachesCircle (g, centre(), r, std::max (0.22f * s, 1.0f)))
        strokeCircle (g, centre(), 2.0f * r, std::max (0.22f * s, 1.0f));

    const float v = std::max (0.32f * s, 1.5f);
    const float b = 2.0f * 1.55f * 0.85f * s;
    const int n = steps (i);
    // A repaint of a few cells draws only the cells it reaches (each shape
    // is cut to the clip itself; its bounds are enough to skip the rest).
    const auto clip = g.getClipBounds();
    for (int j = 0; j < n; ++j)
    {
        if (clip.intersects (paintAreas_[(size_t) i][(size_t) j]))
            paintStepDot (g, stepPosition (i, j), b, v, ring.levels[(size_t) j] > 0.0f, flashes_[(size_t) i][(size_t) j], a, t);
    }
    g.setColour (ring.audible ? ZIBColors::COLOR_TEXT : a);
    // Drawn last, so that neither its own dot nor a neighbouring one covers it. The stroke's inner
    // edge meets the dot's outer edge exactly.
    if (clip.intersects (paintAreas_[(size_t) i][(size_t) playStep (i)]))
        strokeCircle (g, stepPosition (i, playStep (i)), std::max (b + 1.6f * v, 0.0f), 1.6f * v);
}

void VelkaCircle::paintArcs (juce::Graphics& g, int i) const
{
    const auto& ring = state_.rings[(size_t) i];
    const float s = scale();
    const auto a = accent (i);
    const float r = ringRadius (i);
    const int n = steps (i);
    const float m = kTwoPi / (float) n;
    const float c = std::max (0.3f * s, 1.5f);
    const float alpha = ring.audible ? 1.0f : kInaudibleAlpha;
    const auto centrePoint = centre();

    const auto segment = [&] (int j, float inner, float outer)
    {
        juce::Path path;
        // Returns before the division by the outer radius below; an empty path draws nothing.
        if (outer <= 0.0f)
            return path;
        // A tenth of the step's angle is left free at either end, so each segment fills 80 percent
        // of its share, centred on the step's angle.
        const float from = (float) j * m - m / 2.0f + 0.1f * m;
        const float to = (float) j * m + m / 2.0f - 0.1f * m;
        path.addPieSegment (juce::Rectangle<float> (2.0f * outer, 2.0f * outer).withCentre (centrePoint), from, to,
                            std::max (inner, 0.0f) / outer);
        return path;
    };

    for (int j = 0; j < n; ++j)
    {
        const auto path = segment (j, r - s, r + s);
        const float level = ring.levels[(size_t) j];
        if (level > 0.0f)
        {
            const float f = flashes_[(size_t) i][(size_t) j];
            // A flash only shows while there is headroom: level 0.2 rests at 0.64 and can brighten
            // to 1, while level 1 is already full.
            g.setColour (a.withAlpha (alpha * std::min (0.55f + 0.45f * level + f, 1.0f)));
            g.fillPath (path);
            g.setColour (ZIBColors::COLOR_TEXT.withAlpha (alpha));
            g.strokePath (path, juce::PathStrokeType (c));
        }
        else
        {
            g.setColour (ZIBColors::COLOR_SURFACE);
            g.fillPath (path);
            g.setColour (a.withAlpha (alpha));
            g.strokePath (path, juce::PathStrokeType (0.8f * c));
        }
    }
    g.setColour (ring.audible ? ZIBColors::COLOR_TEXT : a);
    // Reaches 1.2 line widths past the segment on both sides, and is drawn after the loop so that
    // it frames the step.
    g.strokePath (segment (playStep (i), r - s - 1.2f * c, r + s + 1.2f * c), juce::PathStrokeType (1.6f * c));
}

void VelkaCircle::paintWave (juce::Graphics& g, int i) const
{
    const float s = scale();
    const auto a = accent (i);
    const float r = ringRadius (i);
    const float p = std::max (wavePeriods (i), 1.0f);
    if (r * kTwoPi / p < kMinDrawnPeriod)
    {
        // Too dense to draw as a curve, the wave becomes the translucent band its swing would
        // cover, cut out by even-odd filling as in strokeCircle.
        const auto c = centre();
        const float outer = r + kWaveAmplitude * s;
        const float inner = std::max (r - kWaveAmplitude * s, 0.0f);
        juce::Path band;
        band.addEllipse (juce::Rectangle<float> (2.0f * outer, 2.0f * outer).withCentre (c));
        band.addEllipse (juce::Rectangle<float> (2.0f * inner, 2.0f * inner).withCentre (c));
        band.setUsingNonZeroWinding (false);
        g.setColour (a.withAlpha (0.55f));
        g.fillPath (band);
        return;
    }
    g.setColour (a);
    g.strokePath (waveLoop (i), roundStroke (std::max (0.2f * s, 1.25f)));
}

void VelkaCircle::paintWaveHead (juce::Graphics& g) const
{
    const float s = scale();
    const float theta = playheadAngle();
    g.setColour (ZIBColors::COLOR_TEXT.withAlpha (0.22f));
    g.drawLine (juce::Line<float> (centre(), polar (kDesignRadius * s, theta)), 1.0f);

    const float diameter = 2.0f * std::max (0.45f * s, 3.0f);
    for (int i = 0; i < kRingCount; ++i)
    {
        // Evaluated from the playhead itself rather than from the drawn angle, and pushed outwards
        // or inwards by the same amplitude as the curve.
        const float value = waveValue (state_.waves[(size_t) i], state_.playhead);
        const auto p = polar (ringRadius (i) + kWaveAmplitude * s * value, theta);
        const auto disc = juce::Rectangle<float> (diameter, diameter).withCentre (p);
        g.setColour (accent (i));
        g.fillEllipse (disc);
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.drawEllipse (disc, 1.25f);
    }
}

void VelkaCircle::paintGlowDots (juce::Graphics& g, int i) const
{
    const auto& ring = state_.rings[(size_t) i];
    const float s = scale();
    const auto a = accent (i);
    const bool light = isLightTheme();
    const float dot = 2.9f * s;
    const float glow = 4.7f * s;

    g.setColour (a.withAlpha (light ? 0.9f : 0.55f));
    if (clipReachesCircle (g, centre(), ringRadius (i), 0.28f * s))
        strokeCircle (g, centre(), 2.0f * ringRadius (i), 0.28f * s);

    const auto empty = emptyCell (i);
    const int n = steps (i);
    const auto clip = g.getClipBounds();
    for (int j = 0; j < n; ++j)
    {
        if (! clip.intersects (paintAreas_[(size_t) i][(size_t) j]))
            continue;
        const auto p = stepPosition (i, j);
        g.setColour (empty);
        // The empty disc lies under onsets too, so a weak level still shows a cell beneath it.
        fillDisc (g, p, dot);
        const float level = ring.levels[(size_t) j];
        if (level > 0.0f)
        {
            const float f = flashes_[(size_t) i][(size_t) j];
            // This alpha and the glow's below are repeated in flashInk, which decides whether a
            // fading cell is repainted.
            g.setColour (a.withAlpha (std::min (level + 0.45f * f, 1.0f)));
            fillDisc (g, p, dot);
            g.setColour (a.withAlpha (std::min (0.16f * level + 0.5f * f, 1.0f)));
            fillDisc (g, p, glow);
        }
    }
    const auto head = ring.audible ? ThemeRegistry::instance().resolve ("playhead") : a;
    // The play dot and its glow cover the step's own drawing, so they come after the loop.
    const auto p = stepPosition (i, playStep (i));
    g.setColour (head);
    fillDisc (g, p, dot);
    // On a light theme an audible ring's play glow takes the ring's accent instead of the playhead
    // colour.
    g.setColour ((ring.audible && light ? a : head).withMultipliedAlpha (0.3f));
    fillDisc (g, p, glow);
}

void VelkaCircle::paintGlowArcs (juce::Graphics& g, int i) const
{
    const auto& ring = state_.rings[(size_t) i];
    const float s = scale();
    const auto a = accent (i);
    const float r = ringRadius (i);
    const int n = steps (i);
    const float m = kTwoPi / (float) n;
    const auto c = centre();

    const auto arc = [&] (int j)
    {
        juce::Path path;
        // Leaves 15 percent of the step free at both ends; the rounded caps of the strokes take up
        // part of that gap.
        path.addCentredArc (c.x, c.y, r, r, 0.0f, (float) j * m - m / 2.0f + 0.15f * m, (float) j * m + m / 2.0f - 0.15f * m, true);
        return path;
    };

    const auto empty = emptyCell (i);
    for (int j = 0; j < n; ++j)
    {
        const auto path = arc (j);
        const float level = ring.levels[(size_t) j];
        if (level > 0.0f)
        {
            const float b = std::min (level + 0.5f * flashes_[(size_t) i][(size_t) j], 1.0f);
            g.setColour (a.withMultipliedAlpha (0.3f * b));
            // The wide faint stroke goes first, so that the narrower bright one stays crisp on top
            // of it.
            g.strokePath (path, roundStroke (2.7f * s));
            g.setColour (a.withMultipliedAlpha (b));
            g.strokePath (path, roundStroke (1.45f * s));
        }
        else
        {
            g.setColour (empty);
            g.strokePath (path, roundStroke (1.1f * s));
        }
    }

    const auto playheadToken = ThemeRegistry::instance().resolve ("playhead");
    juce::Colour outer, inner;
    if (isLightTheme())
    {
        outer = ring.audible ? a.darker (0.55f) : a;
        inner = ring.audible ? a : juce::Colours::white;
    }
    else
    {
        outer = ring.audible ? playheadToken : a;
        inner = ring.audible ? a : playheadToken;
    }
    const auto path = arc (playStep (i));
    g.setColour (outer);
    // The wider stroke under the narrower one leaves a rim of 0.45 design units on either side as
    // the play mark.
    g.strokePath (path, roundStroke (2.35f * s));
    g.setColour (inner);
    g.strokePath (path, roundStroke (1.45f * s));
}

void VelkaCircle::paintWaveDots (juce::Graphics& g, int i) const
{
    const auto& ring = state_.rings[(size_t) i];
    const float s = scale();
    const auto a = accent (i);
    const auto t = a.withMultipliedAlpha (ring.audible ? 1.0f : kInaudibleAlpha);
    const float r = ringRadius (i);
    const int n = steps (i);
    const float v = std::max (0.32f * s, 1.5f);
    // r * pi / n is half the distance between two steps, so the dot's diameter is 36 percent of
    // the full distance, up to a fixed cap. Radius 100 with 32 steps gives steps 19.6 pixels apart
    // and dots of about 7.1, unless the cap is smaller.
    const float e = 2.0f * std::min (r * kPi / (float) n * 0.36f, 1.55f * 0.9f * s);

    g.setColour (t.withMultipliedAlpha (0.45f));
    g.strokePath (waveLoop (i), roundStroke (std::max (0.24f * s, 1.0f)));

    for (int j = 0; j < n; ++j)
    {
        // The dots sit at ridingPosition, on the wave drawn above, and not on the plain ring.
        paintStepDot (g, ridingPosition (i, j), e, v, ring.levels[(size_t) j] > 0.0f, flashes_[(size_t) i][(size_t) j], a, t);
    }
    g.setColour (ring.audible ? ZIBColors::COLOR_TEXT : a);
    strokeCircle (g, ridingPosition (i, playStep (i)), std::max (e + 1.6f * v, 0.0f), 1.6f * v);
}

void VelkaCircle::paintNoteLabels (juce::Graphics& g) const
{
    const float s = scale();
    const float height = std::max (1.25f * s, 9.0f);
    g.setFont (getDrawFont (height).boldened());
    const auto outsideColour = ThemeRegistry::instance().resolve ("harmony.outside");
    for (int i = 0; i < kRingCount; ++i)
    {
        const int n = steps (i);
        for (int j = 0; j < n; ++j)
        {
            const float f = flashes_[(size_t) i][(size_t) j];
            const auto& label = labels_[(size_t) i][(size_t) j];
            // Visibility hangs on the flash alone; decay leaves the text stored, so a later plain
            // flash of the same step brings the last label back.
            if (f < kLabelMinFlash || label.isEmpty())
                continue;
            const auto colour = outside_[(size_t) i][(size_t) j] ? outsideColour : ZIBColors::COLOR_TEXT;
            // Full strength until the flash falls below about 0.83, then fading along with it.
            g.setColour (colour.withAlpha (std::min (1.2f * f, 1.0f)));
            // Sits 5.72 design units outside the ring's radius, a fixed distance beyond the wave's
            // 2.2, so a label does not move with the curve.
            const auto at = polar (ringRadius (i) + kWaveAmplitude * 2.6f * s, (float) j * kTwoPi / (float) n);
            g.drawText (label, juce::Rectangle<float> (2.4f * height, height + 2.0f).withCentre (at), juce::Justification::centred, false);
        }
    }
}

void VelkaCircle::paintCentre (juce::Graphics& g) const
{
    const float s = scale();
    const auto c = centre();
    float a = centreFlash_;
    if (state_.style == wave)
    {
        // The centre also pulses on every quarter of a bar.
        const float beat = 1.0f - frac ((float) (4.0 * state_.playhead));
        a = std::max (a, beat * beat);
    }
    const float h = std::min (0.3f + 0.7f * a, 1.0f);
    const auto a4 = accent (kRingCount);

    // Outside the wave style the radius has to stay within centreArea, which uses the same 4.2.
    const float glow = (state_.style == wave ? 3.0f : 4.2f) * s;
    if (glow > 0.0f)
    {
        juce::ColourGradient gradient (a4.withMultipliedAlpha (0.35f * h), c, a4.withAlpha (0.0f), c.translated (glow, 0.0f), true);
        g.setGradientFill (gradient);
        fillDisc (g, c, 2.0f * glow);
    }
    g.setColour (a4.withMultipliedAlpha (h));
    fillDisc (g, c, 2.0f * s * (state_.style == wave ? 0.8f + 0.3f * a : 1.4f + 0.5f * a));
}

void VelkaCircle::paintHub (juce::Graphics& g) const
{
    const float s = scale();
    const auto c = centre();
    const float a = centreFlash_;
    // Grows by up to 18 percent with the centre flash: from 7.3 to about 8.6 design units.
    const float r = (1.0f + 0.18f * a) * 7.3f * s;
    const auto disc = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);
    g.setColour (accent (kRingCount).withMultipliedAlpha (0.35f + 0.65f * a));
    g.fillEllipse (disc);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.drawEllipse (disc, std::max (0.3f * s, 1.5f));

    if (state_.hubText.isEmpty())
        return;
    // The text shrinks rather than growing wider than the hub allows.
    juce::Font font (juce::Font::getDefaultSansSerifFontName(), std::max (4.3f * s, 10.0f), juce::Font::bold);
    const float width = font.getStringWidthFloat (state_.hubText);
    // Text width grows in step with font height, so scaling the height by the ratio makes it fit:
    // with r = 50 the limit is 85 pixels, and a text 170 wide at height 20 drops to height 10.
    // This may go below the 10-pixel minimum set above.
    if (width > 1.7f * r && width > 0.0f)
        font.setHeight (font.getHeight() * 1.7f * r / width);
    g.setFont (font);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.drawText (state_.hubText, juce::Rectangle<float> (1.7f * r + 8.0f, font.getHeight() + 4.0f).withCentre (c),
                juce::Justification::centred, false);
}
} // namespace zib::ui
