// The saturation card's animated machines: a tape recorder, a vacuum tube and
// a console transformer. Pure drawing from the card's animation state.

#include "ui/cards/CompSaturationCard.h"

#include "ui/theme/ZibDesign.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
using juce::Point;
using Rect = juce::Rectangle<float>;

constexpr float kPi = juce::MathConstants<float>::pi;
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;
// Heat at or below this draws no glow in any of the three machines, and no shimmer over the
// transformer.
constexpr float kGlowFrom = 0.02f;

// Decibels to a linear factor: 0 dB gives 1, -20 dB gives 0.1 and -60 dB gives 0.001.
float gainOf (float db) { return std::pow (10.0f, db / 20.0f); }

Rect circle (Point<float> c, float r) { return { c.x - r, c.y - r, 2.0f * r, 2.0f * r }; }

// Where a line from p touches a tape pack (centre c, radius r); the left pack
// takes the touching point further left, the right pack the one further right.
// A point inside the pack is treated as just outside it.
Point<float> tangentPoint (Point<float> p, Point<float> c, float r, bool leftPack)
{
    // Keeping d a little above r holds r / d below 1 for a point inside the pack, so the acos
    // below stays defined.
    const float d = std::max (p.getDistanceFrom (c), r + 0.01f);
    const float alpha = std::atan2 (p.y - c.y, p.x - c.x);
    // The radius to a touching point meets the tangent at a right angle, so cos(beta) = r / d and
    // the two touching points lie at alpha plus and minus beta. With r = 3 and d = 5, beta is
    // acos(0.6), about 53 degrees to each side of the direction towards p.
    const float beta = std::acos (std::clamp (r / d, -1.0f, 1.0f));
    const Point<float> a (c.x + r * std::cos (alpha + beta), c.y + r * std::sin (alpha + beta));
    const Point<float> b (c.x + r * std::cos (alpha - beta), c.y + r * std::sin (alpha - beta));
    if (leftPack)
        return a.x <= b.x ? a : b;
    return a.x >= b.x ? a : b;
}

// Paints one reel from back to front: flange, wound tape, hub, hub windows, axle. Only the windows
// depend on the angle (radians), so they alone show the rotation.
void paintReel (juce::Graphics& g, Point<float> c, float flange, float pack, double angle)
{
    const float hub = 0.42f * flange;
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillEllipse (circle (c, flange));
    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.8f));
    g.fillEllipse (circle (c, pack));
    g.setColour (ZIBColors::COLOR_SLIDER_TRACK);
    g.fillEllipse (circle (c, hub));
    for (int i = 0; i < 3; ++i)
    {
        const float start = float (angle) + float (i) * kTwoPi / 3.0f;
        juce::Path window;
        // Each window is a ring segment 0.9 rad wide, cut off at 40 % of its outer radius. The
        // starts are a third of a turn (about 2.09 rad) apart, which leaves solid spokes between
        // them.
        window.addPieSegment (circle (c, 0.86f * hub), start, start + 0.9f, 0.4f);
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
        g.fillPath (window);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.strokePath (window, juce::PathStrokeType (1.2f));
    }
    g.setColour (ZIBColors::COLOR_TEXT);
    g.fillEllipse (circle (c, 3.0f));
    g.drawEllipse (circle (c, hub), 1.5f);
    g.drawEllipse (circle (c, flange), 2.0f);
}
} // namespace

// Draws the tape path and head first, then the rollers, then the reels. The reels must come last:
// the tape ends touch packs smaller than the flange, and the flange disc hides those inner ends.
void CompSaturationCard::paintTape (juce::Graphics& g, juce::Rectangle<float> area, float h) const
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), ht = area.getHeight();
    // The flange radius is limited by both height and width. An area of 200 x 200 at the origin
    // gives min(60, 40) = 40, reel centres at y = 48 and rollers at min(122, 170) = 122.
    const float c = std::min (0.3f * ht, 0.2f * w);
    const float yr = y + c + 8.0f;
    const Point<float> left (x + 0.25f * w, yr), right (x + 0.75f * w, yr);
    // The pack sizes are fixed shares of the flange; tape doesn't move from one reel to the other
    // as the animation runs.
    const float leftPack = 0.86f * c, rightPack = 0.56f * c;
    const float ty = std::min (yr + c + 34.0f, y + ht - 30.0f);
    const float gl = left.x - 0.55f * c, gr = right.x + 0.55f * c;
    constexpr float roller = 6.0f;

    juce::Path tape;
    tape.startNewSubPath (tangentPoint ({ gl - roller, ty }, left, leftPack, true));
    tape.lineTo (gl - roller, ty);
    // JUCE measures arc angles clockwise from twelve o'clock, so this runs from the roller's left
    // side (-pi/2) down to its bottom (-pi). It begins where the line above ended and leaves the
    // path at ty + roller for the straight run.
    tape.addCentredArc (gl, ty, roller, roller, 0.0f, -juce::MathConstants<float>::halfPi, -kPi);
    tape.lineTo (gr, ty + roller);
    // The mirrored corner: from the bottom of the right roller (pi) up to its right side (pi/2),
    // where the line to the right pack starts.
    tape.addCentredArc (gr, ty, roller, roller, 0.0f, kPi, juce::MathConstants<float>::halfPi);
    tape.lineTo (tangentPoint ({ gr + roller, ty }, right, rightPack, false));
    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.85f));
    g.strokePath (tape, juce::PathStrokeType (3.0f));

    const float hx = x + w / 2.0f - 16.0f, hy = ty + roller;
    if (h > kGlowFrom)
    {
        g.setColour (ZIBColors::COLOR_COMP_HIGH.withMultipliedAlpha (0.25f * h));
        // The ellipse grows evenly around the 32 x 18 head: at h = 1 it's 56 x 34, reaching 12 px
        // past each side and 8 px above and below.
        g.fillEllipse (hx - 12.0f * h, hy - 8.0f * h, 32.0f + 24.0f * h, 18.0f + 16.0f * h);
    }
    const Rect head (hx, hy, 32.0f, 18.0f);
    // A cold head is 60 % surface colour; the share falls with the heat to none at h = 1.
    g.setColour (ZIBColors::COLOR_COMP_HIGH.interpolatedWith (ZIBColors::COLOR_SURFACE, 0.6f - 0.6f * h));
    g.fillRoundedRectangle (head, 3.0f);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.drawRoundedRectangle (head, 3.0f, 2.0f);

    // The floor of 0.15 (about -16.5 dB) keeps the drawn wave visible in silence: -60 dB would be
    // 0.001 and look flat.
    const float level = std::clamp (gainOf (smoothedInput), 0.15f, 1.0f);
    const float xa = hx + 36.0f, xb = gr - 10.0f;
    juce::Path signal;
    for (int i = 0; i <= 40; ++i)
    {
        const float t = float (i) / 40.0f;
        const float sx = xa + t * (xb - xa);
        // The sine goes through the card's own transfer curve, so the wave shows the shaping that
        // the controls set now. Its phase falls by 6 rad a second against 18 rad across the span,
        // so it drifts right by a third of the span each second.
        const float sy = hy - 5.0f - 4.0f * transfer (level * std::sin (18.0f * t - 6.0f * float (elapsed)));
        if (i == 0)
            signal.startNewSubPath (sx, sy);
        else
            signal.lineTo (sx, sy);
    }
    g.setColour (ZIBColors::COLOR_COMP_HIGH);
    g.strokePath (signal, juce::PathStrokeType (1.5f));

    for (float rx : { gl, gr })
    {
        const Rect r = circle ({ rx, ty }, roller);
        g.setColour (ZIBColors::COLOR_SLIDER_TRACK);
        g.fillEllipse (r);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawEllipse (r, 1.5f);
    }
    paintReel (g, left, c, leftPack, reelAngles[0]);
    paintReel (g, right, c, rightPack, reelAngles[1]);
}

// Layers the tube from back to front: glow, tinted glass, getter, plates, electrons, filament,
// highlight, outline, base. The glow lies behind the half-transparent glass, which mutes it.
void CompSaturationCard::paintTube (juce::Graphics& g, juce::Rectangle<float> area, float h) const
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), ht = area.getHeight();
    const float f = std::min (0.55f * ht, 0.42f * w);
    const float gx = x + w / 2.0f - f / 2.0f, gy = y + 4.0f;
    // The 22 px taken off make room for the 16 px base and 5 px pins under the glass. An area of
    // 200 x 200 gives f = 84 and gh = 159.6 - 22 = 137.6.
    const float gh = std::min (1.9f * f, ht - 8.0f) - 22.0f;
    juce::Path glass;
    // Only the top corners are rounded, by half the width, which makes a dome with a flat bottom
    // on the base. A very low area makes gh negative, hence the floor at zero.
    glass.addRoundedRectangle (gx, gy, f, std::max (gh, 0.0f), f / 2.0f, f / 2.0f, true, true, false, false);
    const float cx = gx + f / 2.0f, cy = gy + 0.58f * gh;

    if (h > kGlowFrom)
    {
        const auto glow = ZIBColors::COLOR_COMP_HIGH;
        // A radial gradient that turns transparent exactly at the radius of the circle filled
        // below, so the glow has no visible rim.
        g.setGradientFill (juce::ColourGradient (glow.withMultipliedAlpha (0.55f * h), cx, cy, glow.withAlpha (0.0f),
                                                 cx + 0.6f * f, cy, true));
        g.fillEllipse (circle ({ cx, cy }, 0.6f * f));
    }
    g.setColour (ZIBColors::COLOR_SURFACE.withMultipliedAlpha (0.55f));
    g.fillPath (glass);

    const Rect getter (gx + 0.18f * f, gy + 6.0f, 0.64f * f, 0.28f * f);
    g.setGradientFill (juce::ColourGradient (ZIBColors::COLOR_SLIDER_TRACK.brighter (0.4f), getter.getTopLeft(),
                                             ZIBColors::COLOR_SLIDER_TRACK.darker (0.5f), getter.getBottomRight(), false));
    g.fillEllipse (getter);

    const float pw = 0.18f * f, ph = 0.42f * gh;
    for (float side : { -1.0f, 1.0f })
    {
        const Rect plate (cx + side * 0.26f * f - pw / 2.0f, cy - ph / 2.0f, pw, ph);
        g.setColour (ZIBColors::COLOR_SLIDER_TRACK.darker (0.3f));
        g.fillRect (plate);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawRect (plate, 1.5f);
    }

    // 6 electrons when cold, 11 at h = 0.5 and 16 at h = 1.
    const int electrons = int (10.0f * h) + 6;
    // Distance from the filament's axis to the inner edge of a plate, where an electron's trip
    // ends.
    const float d = 0.26f * f - pw / 2.0f;
    const double speed = 0.8 + 1.6 * double (h);
    for (int i = 0; i < electrons; ++i)
    {
        // Positions come from the index and the elapsed time alone, so no state is kept per
        // electron. The step of 0.618 staggers the trips: electrons 0, 1 and 2 start at 0, 0.618
        // and 0.236 of the way.
        const double p = 0.618 * i;
        double t = elapsed * speed + p;
        t -= std::floor (t);
        // A fixed height per electron in -0.5 to 0.5; electron 1 gets 0.326 - 0.5 = -0.174. Scaled
        // by 0.8 below, it stays within the plate's height.
        const double spread = 7.0 * p - std::floor (7.0 * p) - 0.5;
        const float ex = cx + float ((i % 2 == 0 ? -t : t) * d);
        const float ey = cy + 0.8f * ph * float (spread);
        // Hot electrons fade on the way out, from full opacity to 0.65 at h = 1; cold ones stay at
        // 0.3.
        g.setColour (ZIBColors::COLOR_COMP_HIGH.withMultipliedAlpha (0.3f + 0.7f * h * (1.0f - 0.5f * float (t))));
        g.fillEllipse (circle ({ ex, ey }, 1.6f));
    }

    juce::Path filament;
    for (int k = 0; k <= 8; ++k)
    {
        // Nine zigzag points centred on cy: 8 steps of 0.105 cover 0.84 of the plate height, from
        // -0.42 to +0.42.
        const Point<float> point (k % 2 == 0 ? cx - 3.0f : cx + 3.0f, cy - 0.42f * ph + 0.105f * ph * float (k));
        if (k == 0)
            filament.startNewSubPath (point);
        else
            filament.lineTo (point);
    }
    // The filament reaches its full glow colour early, at h of about 0.71.
    g.setColour (ZIBColors::COLOR_TEXT.interpolatedWith (ZIBColors::COLOR_COMP_HIGH.brighter (0.4f), std::min (1.4f * h, 1.0f)));
    g.strokePath (filament, juce::PathStrokeType (2.0f));

    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawLine (gx + 0.16f * f, gy + f / 2.0f, gx + 0.16f * f, gy + gh - 12.0f, 3.0f);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.strokePath (glass, juce::PathStrokeType (2.0f));

    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.85f));
    g.fillRect (gx + 6.0f, gy + gh, f - 12.0f, 16.0f);
    for (float share : { 0.18f, 0.39f, 0.6f, 0.81f })
        g.fillRect (gx + 6.0f + (f - 12.0f) * share, gy + gh + 16.0f, 3.0f, 5.0f);
}

void CompSaturationCard::paintConsole (juce::Graphics& g, juce::Rectangle<float> area, bool vertical, float h) const
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), ht = area.getHeight();
    // The vertical layout takes 16 px off both dimensions, 8 per side for its widest field ring.
    // An area of 100 x 70 gives min(87.1, 84) = 84 px of width and 52 px of height.
    const float uw = vertical ? std::min ((ht - 16.0f) / 0.62f, w - 16.0f) : std::min (1.25f * ht, 0.82f * w);
    const float margin = vertical ? 3.0f : 10.0f;
    const float v = vertical ? 0.0f : 10.0f;
    const float uh = 0.62f * uw;
    const float ux = x + w / 2.0f - uw / 2.0f, uy = y + v + ht / 2.0f - uh / 2.0f;
    if (uw <= 0.0f)
        return;

    const float level = std::min (gainOf (smoothedInput), 1.0f);
    // The field rings stay faintly visible at 0.12 when idle and need both heat and level to
    // brighten: at most 0.62, then 0.465 and 0.31 for the outer two.
    const float a = 0.12f + 0.5f * h * level;
    const float rings[] = { margin, vertical ? 5.5f : 22.0f, vertical ? 8.0f : 34.0f };
    const float alphas[] = { a, 0.75f * a, 0.5f * a };
    const float dashes[] = { 2.0f, 6.0f };
    for (int i = 0; i < 3; ++i)
    {
        const float t = rings[i];
        juce::Path ellipse, dashed;
        ellipse.addEllipse (ux - t, uy - 0.7f * t, uw + 2.0f * t, uh + 1.4f * t);
        // createDashedStroke returns the outlines of the dashes, so the result is filled, not
        // stroked.
        juce::PathStrokeType (1.4f).createDashedStroke (dashed, ellipse, dashes, 2);
        g.setColour (ZIBColors::COLOR_COMP_HIGH.withMultipliedAlpha (alphas[i]));
        g.fillPath (dashed);
    }

    const Rect unit (ux, uy, uw, uh);
    g.setColour (ZIBColors::COLOR_SLIDER_TRACK);
    g.fillRect (unit);
    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.25f));
    for (float ly = uy + 3.0f; ly < uy + uh; ly += 3.0f)
        g.fillRect (ux, ly, uw, 1.0f);

    const float winW = 0.26f * uw, winH = 0.6f * uh, winTop = uy + 0.2f * uh;
    const Rect leftWindow (ux + 0.16f * uw, winTop, winW, winH);
    const Rect rightWindow (ux + uw - 0.16f * uw - winW, winTop, winW, winH);
    for (const auto& window : { leftWindow, rightWindow })
    {
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
        g.fillRect (window);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawRect (window, 1.5f);
    }

    // The core overlaps each window by 6 px, so it must be painted after them to cover their inner
    // edges.
    const auto core = Rect::leftTopRightBottom (leftWindow.getRight() - 6.0f, winTop - 6.0f, rightWindow.getX() + 6.0f,
                                                winTop + winH + 6.0f);
    g.setColour (ZIBColors::COLOR_COMP_HIGH.interpolatedWith (ZIBColors::COLOR_ACCENT_ALERT, 0.6f * h));
    g.fillRoundedRectangle (core, 4.0f);
    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.35f));
    for (float lx = core.getX() + 3.0f; lx < core.getRight() - 2.0f; lx += 3.0f)
        g.fillRect (lx, core.getY() + 2.0f, 1.0f, std::max (core.getHeight() - 4.0f, 0.0f));
    g.setColour (ZIBColors::COLOR_TEXT);
    g.drawRoundedRectangle (core, 4.0f, 2.0f);

    g.drawRect (unit, 2.0f);
    for (const auto& corner : { Point<float> (ux + 7.0f, uy + 7.0f), Point<float> (ux + uw - 7.0f, uy + 7.0f),
                                Point<float> (ux + 7.0f, uy + uh - 7.0f), Point<float> (ux + uw - 7.0f, uy + uh - 7.0f) })
        g.fillEllipse (circle (corner, 2.5f));

    if (h <= kGlowFrom || vertical)
        return;
    g.setColour (ZIBColors::COLOR_ACCENT_ALERT.withMultipliedAlpha (0.15f + 0.45f * h));
    for (int i = 0; i < 4; ++i)
    {
        // Spreads the four shimmer lines from 15 % to 85 % of the core's width.
        const float xi = core.getX() + core.getWidth() * (0.15f + 0.7f * float (i) / 3.0f);
        juce::Path shimmer;
        for (int k = 0; k <= 16; ++k)
        {
            // The phase grows by 7 rad over the 17 points, a little more than one wave, and falls
            // with time, so the ripples climb. Heat widens the sway and lengthens the line: at h =
            // 1 it swings 4.2 px and rises 60 px.
            const Point<float> point (xi + 3.0f * (h + 0.4f) * std::sin (0.4375f * float (k) - 4.0f * float (elapsed) + float (i)),
                                      uy - 6.0f - 2.5f * (h + 0.5f) * float (k));
            if (k == 0)
                shimmer.startNewSubPath (point);
            else
                shimmer.lineTo (point);
        }
        g.strokePath (shimmer, juce::PathStrokeType (1.6f));
    }
}
} // namespace zib::ui
