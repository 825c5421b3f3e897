/*
 * Draws and animates the card of an output stage. setLevels and setScope only store readings and
 * note whether they moved; the timer, or advance, drives step, which smooths the two levels,
 * pushes them into ring histories and repaints the graph when its picture can have changed. paint
 * draws the header and frame, then picks paintFull, paintCompact or nothing by the room inside the
 * graph, and both views share paintHistories and paintGainBadge. Knob and switch edits go through
 * changed, which repaints before it calls onChange. Both histories share one write index, so they
 * must be written in the same step.
 */
#include "ui/cards/CompOutputCard.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zib::ui
{
namespace
{
constexpr int kMargin = 14;
constexpr int kHeaderHeight = 30;
constexpr int kBadgeSlot = 32;
constexpr int kKnobRowHeight = 92;
constexpr int kShortBody = 165;
constexpr float kSilentDb = -60.0f;
constexpr float kMeterFloorDb = -48.0f;
// Applies to the printed number alone: between -90 and -48 dB the bar is empty while the readout
// still gives the level.
constexpr float kInfinityBelowDb = -90.0f;
// Seconds in which a smoothed level covers about 63% of a jump: from -60 towards -20 dB it reaches
// about -34.7 dB after 0.3 s.
constexpr double kLevelTimeConstant = 0.3;

juce::Colour onActiveText() { return ThemeRegistry::instance().resolve ("text.onActive"); }

// Curved joints keep a jagged history from growing spikes at sharp turns, as mitred joints would.
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

CompOutputCard::CompOutputCard()
{
    // The zeros from the member initialisers would read as 0 dB and draw a full graph. This value
    // equals the initial smoothed levels and lies below the meter floor, so the curves start flat
    // at the bottom.
    inputHistory.fill (kSilentDb);
    outputHistory.fill (kSilentDb);

    output.setUp (-12.0, 12.0, 0.1, false, 0.0, [] (double v) { return comp::fmtDb (v, 1, true); });
    width.setUp (0.0, 200.0, 1.0, false, 100.0, [] (double v) { return sound::fmtPercent (v); });
    ceiling.setUp (-6.0, 0.0, 0.1, false, -0.3, [] (double v) { return comp::fmtDb (v, 1, false); });
    for (auto* knob : { &output, &width, &ceiling })
    {
        knob->setArcColourSource ([] { return ZIBColors::COLOR_COMP_MID; });
        knob->onChange = [this] (double) { changed(); };
        addAndMakeVisible (*knob);
    }
    autoGain.onClick = [this] { changed(); };
    addAndMakeVisible (autoGain);
    // Setting the size calls resized at once, which places the children and gives graphBounds its
    // first value, so it comes after the controls are set up.
    setSize (440, 420);
}

CompOutputCard::~CompOutputCard()
{
    // The Timer base outlives the members, so callbacks end here, before the histories and
    // animation that they use are destroyed.
    stopTimer();
}

float CompOutputCard::levelFraction (float db)
{
    // Linear in dB: -12 gives 36 / 48 = 0.75. Levels outside -48 to 0 dB stick to the ends, which
    // keeps bars and curves within their boxes.
    return std::clamp ((db - kMeterFloorDb) / -kMeterFloorDb, 0.0f, 1.0f);
}

void CompOutputCard::setLevels (float inputDb, float outputDb, float peakDb)
{
    // A non-finite reading keeps the last one, so no NaN reaches a meter.
    const float next[] = { inputDb, outputDb, peakDb };
    // The finite test comes first, so a bad value is never stored. The flag is only ever raised
    // here; step clears it, so several calls between two frames add up to one repaint.
    for (size_t i = 0; i < levels.size(); ++i)
        if (std::isfinite (next[i]) && std::exchange (levels[i], next[i]) != next[i])
            readingsMoved = true;
}

void CompOutputCard::setScope (const float* samples, int count)
{
    // The old points are needed after decimateScope has run: both the count and the contents are
    // compared, so an unchanged waveform does not cause a repaint.
    const auto before = scope;
    const int beforeSize = std::exchange (scopeSize, comp::decimateScope (samples, count, scope));
    if (scopeSize != beforeSize || scope != before)
        readingsMoved = true;
}

bool CompOutputCard::limiting() const
{
    // Uses the raw peak, not a smoothed one, so the light reacts on the next paint. With the
    // ceiling at -0.3 dB it is lit above -0.9 dB, and also for peaks over the ceiling.
    return levels[2] > float (ceiling.value()) - kLimitMarginDb;
}

float CompOutputCard::inputHistoryAt (int i) const
{
    // historyIndex is the slot to be written next, hence the oldest entry. With it at 100, i = 0
    // reads slot 100 and i = 479 reads (100 + 479) % 480 = 99, the newest. An index out of range
    // gives the nearest end.
    return inputHistory[size_t ((historyIndex + std::clamp (i, 0, kHistoryLength - 1)) % kHistoryLength)];
}

float CompOutputCard::outputHistoryAt (int i) const
{
    return outputHistory[size_t ((historyIndex + std::clamp (i, 0, kHistoryLength - 1)) % kHistoryLength)];
}

void CompOutputCard::setAnimated (bool on) { animation.setAnimated (on); }

void CompOutputCard::updateTimer() { animation.update(); }

void CompOutputCard::visibilityChanged() { updateTimer(); }

void CompOutputCard::timerCallback()
{
    static trace::Site site { "CompOutputCard::timerCallback" };
    trace::Scope zone { site };
    // An empty result from tick means no step, so nothing is added to the histories for that
    // callback.
    if (const auto dt = animation.tick())
        step (*dt);
}

void CompOutputCard::advance (double seconds) { step (CardAnimation::safeStep (seconds)); }

void CompOutputCard::step (double dt)
{
    // Deriving the factor from dt makes the smoothing independent of the frame rate: 1/60 s gives
    // about 0.054, and two such steps move a level as far as one of 1/30 s. The histories,
    // however, take one entry per step whatever dt is.
    const float a = float (1.0 - std::exp (-dt / kLevelTimeConstant));
    const float inputBefore = smoothedInput, outputBefore = smoothedOutput;
    smoothedInput += (levels[0] - smoothedInput) * a;
    smoothedOutput += (levels[1] - smoothedOutput) * a;
    inputHistory[size_t (historyIndex)] = smoothedInput;
    outputHistory[size_t (historyIndex)] = smoothedOutput;
    historyIndex = (historyIndex + 1) % kHistoryLength;
    // Exact comparison is meant to be strict: a level still creeping towards its reading counts as
    // moving until the float no longer changes.
    const bool steady = smoothedInput == inputBefore && smoothedOutput == outputBefore;
    // Capped so the count cannot overflow on an idle card. In the test below, the exchange must
    // stay on the left of the ||: on the right it would be skipped while the history still
    // scrolls, leaving the flag set for a later frame.
    steadySteps = steady ? std::min (steadySteps + 1, kHistoryLength) : 0;
    // A flat history scrolls onto itself.
    if (std::exchange (readingsMoved, false) || steadySteps < kHistoryLength)
        repaint (graphBounds);
}

void CompOutputCard::changed()
{
    // The whole card is repainted because an edit can alter the ceiling mark and the lights at
    // once. An unset onChange must be tested, since calling an empty std::function throws.
    repaint();
    if (onChange)
        onChange();
}

void CompOutputCard::setOrder (int number)
{
    order = number;
    repaint();
}

void CompOutputCard::resized()
{
    static trace::Site site { "CompOutputCard::resized" };
    trace::Scope zone { site };
    const int x0 = kMargin, y0 = kMargin;
    const int W = std::max (getWidth() - 2 * kMargin, 0);
    const int H = std::max (getHeight() - 2 * kMargin, 0);
    const int hH = std::min (H, kHeaderHeight);
    const int nw = autoGain.naturalWidth();
    // t is the width left beside the badge slot, at most the natural width. The switch keeps its
    // natural width: with enough room it ends at the right margin, with less it is centred on t
    // and overhangs it on both sides.
    const int t = std::min (std::max (W - kBadgeSlot, 0), nw);
    autoGain.setBounds (x0 + W - t + (t - nw) / 2, y0 + (hH - 24) / 2, nw, 24);

    const int gap = std::min (H - hH, 10);
    const int yb = y0 + hH + gap;
    const int B = H - hH - gap;
    // The 104 px are the 12 px gap plus the 92 px knob row. At the default 440 x 420 the body is
    // 392 - 30 - 10 = 352, so the graph gets 248. Each min against the remaining height keeps
    // sizes from going negative on a tiny card.
    const int gh = B < kShortBody ? std::min (B, 60) : B - 104;
    graphBounds = { x0, yb, W, gh };
    const int rowGap = std::min (B - gh, 12);
    sound::layoutKnobsEven<RingKnob> ({ &output, &width, &ceiling },
                            juce::Rectangle<int> { x0, yb + gh + rowGap, W, std::min (B - gh - rowGap, kKnobRowHeight) });
}

void CompOutputCard::paint (juce::Graphics& g)
{
    static trace::Site site { "CompOutputCard::paint" };
    trace::Scope zone { site };
    {
        // The graph is opaque: no card surface under it.
        juce::Graphics::ScopedSaveState saved (g);
        // A frame that repaints graphBounds alone thus leaves the header with an empty clip. The
        // saved state must end before the graph is filled, or the fill would be clipped away too.
        g.excludeClipRegion (graphBounds);
        comp::paintHeader (g, getLocalBounds(), order, "Output", false);
    }
    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (graphBounds);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (graphBounds, 2);

    const auto G = graphBounds.toFloat();
    const juce::Rectangle<float> inner (G.getX() + 12.0f, G.getY() + 10.0f, std::max (G.getWidth() - 24.0f, 0.0f),
                                        std::max (G.getHeight() - 20.0f, 0.0f));
    if (inner.getWidth() < 160.0f)
        return;
    // The 60 px graph of a short card leaves 60 - 20 = 40 px inside, just enough for the compact
    // view.
    if (inner.getHeight() < 120.0f)
    {
        if (inner.getHeight() >= 40.0f)
            paintCompact (g, inner);
        return;
    }
    paintFull (g, inner);
}

void CompOutputCard::paintGainBadge (juce::Graphics& g, float x, float y, float fontSize) const
{
    // Takes the difference of the displayed levels, so the badge agrees with the meters while they
    // are still moving.
    comp::drawBadge (g, "Gain " + comp::fmtDb (smoothedOutput - smoothedInput, 1, true), x, y,
                     ZIBColors::COLOR_CONTROL_ACTIVE, onActiveText(), fontSize);
}

void CompOutputCard::paintFull (juce::Graphics& g, juce::Rectangle<float> inner) const
{
    const float D = inner.getX(), T = inner.getY(), iw = inner.getWidth(), ih = inner.getHeight();
    const float N = D + 40.0f, bw = iw - 40.0f;
    // The 28 px In bar leaves 18 px above the Out bar, which is where the ceiling triangle sits.
    const float t1 = T + 4.0f, t2 = t1 + 46.0f;

    const struct
    {
        const char* label;
        float top;
        float level;
        juce::Colour fill;
    } meters[] = { { "In", t1, smoothedInput, ZIBColors::COLOR_TEXT_DIM.withMultipliedAlpha (0.4f) },
                   { "Out", t2, smoothedOutput, ZIBColors::COLOR_COMP_MID } };
    for (const auto& meter : meters)
    {
        const juce::Rectangle<float> bar (N, meter.top, bw, 28.0f);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.setFont (getDefaultFont (15.0f).boldened());
        g.drawText (meter.label, juce::Rectangle<float> (D, meter.top, 40.0f, 28.0f), juce::Justification::centredLeft, false);
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.fillRect (bar);
        // Pixels along the bar. For bw = 200 and -24 dB, f is 100: the fill runs from 2 to 98 and
        // the bright tip from 98 to 101. At 2 px or less neither is drawn.
        const float f = levelFraction (meter.level) * bw;
        if (f > 2.0f)
        {
            g.setColour (meter.fill);
            g.fillRect (N + 2.0f, meter.top + 2.0f, std::max (f - 4.0f, 0.0f), 24.0f);
            g.setColour (ZIBColors::COLOR_TEXT);
            g.fillRect (N + f - 2.0f, meter.top + 2.0f, 3.0f, 24.0f);
        }
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (bar, 2.0f);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.setFont (getDefaultFont (10.0f));
        g.drawText (meter.level > kInfinityBelowDb ? juce::String (meter.level, 1) : juce::String ("-inf"),
                    bar.withTrimmedRight (6.0f), juce::Justification::centredRight, false);
    }

    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (10.0f));
    // The shares are levelFraction worked out by hand, such as (-6 + 48) / 48 = 0.875, so they
    // must change together with kMeterFloorDb.
    const std::pair<int, float> scale[] = { { -48, 0.0f }, { -36, 0.25f }, { -24, 0.5f }, { -12, 0.75f }, { -6, 0.875f }, { 0, 1.0f } };
    for (auto [db, share] : scale)
        g.drawText (juce::String (db), juce::Rectangle<float> (N + share * bw - 14.0f, t2 + 32.0f, 28.0f, 12.0f),
                    juce::Justification::centred, false);

    const float ceilingFraction = levelFraction (float (ceiling.value()));
    const float xc = N + ceilingFraction * bw;
    juce::Path mark;
    mark.addTriangle (xc - 7.0f, t2 - 12.0f, xc + 7.0f, t2 - 12.0f, xc, t2 - 2.0f);
    g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE);
    g.fillPath (mark);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.strokePath (mark, juce::PathStrokeType (2.0f));
    // The line reaches 2 px past the Out bar at top and bottom, continuing from the triangle's
    // tip.
    g.fillRect (xc - 1.5f, t2 - 2.0f, 3.0f, 32.0f);

    // The offsets add up to hh = ih - 136, so the history needs more than 166 px inside the graph.
    // Below that the meters and the bottom row are drawn without it. At the default size hh is 228
    // - 136 = 92.
    const float ht = t2 + 52.0f, hb = T + ih - 34.0f, hh = hb - ht;
    if (hh > 30.0f)
    {
        const auto graph = juce::Rectangle<float>::leftTopRightBottom (N, ht, N + bw, hb);
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.fillRect (graph);
        g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.1f));
        // Quarters of a 48 dB scale, so the lines lie at -12, -24 and -36 dB from the top.
        for (float share : { 0.25f, 0.5f, 0.75f })
            g.fillRect (N, ht + hh * share, bw, 1.0f);
        paintHistories (g, graph, ceilingFraction);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (graph, 2.0f);

        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.setFont (getDefaultFont (10.0f));
        g.drawText ("In", juce::Rectangle<float> (D, ht + 2.0f, 34.0f, 12.0f), juce::Justification::centredLeft, false);
        g.drawText ("Out", juce::Rectangle<float> (D, ht + 24.0f, 34.0f, 12.0f), juce::Justification::centredLeft, false);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.fillRect (D, ht + 16.0f, 22.0f, 2.0f);
        g.setColour (ZIBColors::COLOR_COMP_MID);
        g.fillRect (D, ht + 38.0f, 22.0f, 3.0f);
    }

    const float yr = T + ih - 24.0f;
    paintGainBadge (g, N, yr, 13.0f);
    const struct
    {
        const char* text;
        float x;
        bool lit;
        juce::Colour fill, ink;
    } lights[] = { { "Auto", D + iw - 72.0f, autoGain.getToggleState(), ZIBColors::COLOR_CONTROL_ACTIVE, onActiveText() },
                   { "Limit", D + iw - 154.0f, limiting(), ZIBColors::COLOR_ACCENT_ALERT, ZIBColors::COLOR_SURFACE } };
    g.setFont (getDefaultFont (12.0f).boldened());
    for (const auto& light : lights)
    {
        const juce::Rectangle<float> box (light.x, yr, 72.0f, 23.0f);
        g.setColour (light.lit ? light.fill : ZIBColors::COLOR_SURFACE);
        g.fillRect (box);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (box, 2.0f);
        g.setColour (light.lit ? light.ink : ZIBColors::COLOR_TEXT_DIM);
        g.drawText (light.text, box, juce::Justification::centred, false);
    }
}

// Both histories over a graph, oldest at the left, with the ceiling line; the
// vertical scale runs over the graph's height.
void CompOutputCard::paintHistories (juce::Graphics& g, juce::Rectangle<float> graph, float ceilingFraction) const
{
    juce::Graphics::ScopedSaveState saved (g);
    // Clipping 1 px inside keeps the thick strokes from spilling out of the graph; callers draw
    // the frame afterwards.
    g.reduceClipRegion (graph.reduced (1.0f).toNearestInt());
    const float left = graph.getX(), bottom = graph.getBottom(), w = graph.getWidth(), hh = graph.getHeight();
    juce::Path out, in;
    for (int i = 0; i < kHistoryLength; ++i)
    {
        // Dividing by the length less one puts the newest entry exactly on the right edge.
        const float x = left + float (i) * w / float (kHistoryLength - 1);
        const float yOut = bottom - levelFraction (outputHistoryAt (i)) * hh;
        const float yIn = bottom - levelFraction (inputHistoryAt (i)) * hh;
        if (i == 0)
        {
            out.startNewSubPath (x, yOut);
            in.startNewSubPath (x, yIn);
        }
        else
        {
            out.lineTo (x, yOut);
            in.lineTo (x, yIn);
        }
    }
    // The fill closes a copy along the bottom, so the outline stroked from out stays open and gets
    // no edges down the sides.
    juce::Path area (out);
    area.lineTo (left + w, bottom);
    area.lineTo (left, bottom);
    area.closeSubPath();
    g.setColour (ZIBColors::COLOR_COMP_MID.withMultipliedAlpha (0.4f));
    g.fillPath (area);
    g.setColour (ZIBColors::COLOR_COMP_MID);
    g.strokePath (out, roundStroke (2.5f));

    juce::Path dashed;
    const float dashes[] = { 4.0f, 3.0f };
    // createDashedStroke yields the outline of the dashes, which is why the result is filled
    // rather than stroked.
    juce::PathStrokeType (1.6f).createDashedStroke (dashed, in, dashes, 2);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.fillPath (dashed);

    g.setColour (ZIBColors::COLOR_ACCENT_ALERT);
    g.fillRect (left, bottom - ceilingFraction * hh - 1.0f, w, 2.0f);
}

void CompOutputCard::paintCompact (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float ax = area.getX(), ay = area.getY(), aw = area.getWidth(), ah = area.getHeight();
    const float so = std::min ({ aw * 0.36f, 118.0f, aw });
    const float xs = ax + aw - so;
    const juce::Rectangle<float> scopeBox (xs, ay, so, ah);
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (scopeBox);
    // Half the height less a 3 px margin: in a 40 px box, a sample of 1.0 lies 17 px from the
    // centre line.
    const float yc = ay + ah / 2.0f, c = ah / 2.0f - 3.0f;
    // The scope holds linear samples, so the ceiling is turned from dB into gain: -6 dB gives
    // about 0.5 and a knee of about 0.35.
    const float r = std::pow (10.0f, float (ceiling.value()) / 20.0f);
    const float knee = 0.7f * r;

    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.12f));
    for (float offset : { 0.0f, -std::clamp (knee, -1.0f, 1.0f) * c, std::clamp (knee, -1.0f, 1.0f) * c })
        g.fillRect (xs, yc + offset, so, 1.0f);
    g.setColour (ZIBColors::COLOR_ACCENT_ALERT);
    for (float side : { -1.0f, 1.0f })
        g.fillRect (xs, yc + side * std::min (r, 1.0f) * c - 1.0f, so, 2.0f);

    // With one point, the division by scopeSize - 1 below would be by zero.
    if (scopeSize >= 2)
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (scopeBox.reduced (1.0f).toNearestInt());
        juce::Path trace, fill;
        fill.startNewSubPath (xs, yc);
        for (int i = 0; i < scopeSize; ++i)
        {
            const float x = xs + so * float (i) / float (scopeSize - 1);
            const float y = yc - std::clamp (scope[size_t (i)], -1.0f, 1.0f) * c;
            if (i == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
            fill.lineTo (x, y);
        }
        fill.lineTo (xs + so, yc);
        fill.closeSubPath();
        g.setColour (ZIBColors::COLOR_COMP_MID.withMultipliedAlpha (0.3f));
        g.fillPath (fill);
        g.setColour (ZIBColors::COLOR_COMP_MID);
        g.strokePath (trace, juce::PathStrokeType (2.0f));
        g.setColour (ZIBColors::COLOR_ACCENT_ALERT);
        // Marks the part of each sample beyond the knee. At a 0 dB ceiling and c = 17, a sample of
        // 0.9 gets a bar from 11.9 to 15.3 px off the centre. The min picks the upper end, since
        // for negative samples the bar grows downwards.
        for (int i = 0; i < scopeSize; ++i)
        {
            const float s = scope[size_t (i)];
            if (std::abs (s) <= knee)
                continue;
            const float x = xs + so * float (i) / float (scopeSize - 1);
            const float side = s > 0.0f ? 1.0f : -1.0f;
            const float from = yc - side * knee * c;
            const float to = yc - std::clamp (s, -1.0f, 1.0f) * c;
            g.fillRect (x - 1.5f, std::min (from, to), 3.0f, std::abs (to - from));
        }
    }
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (scopeBox, 2.0f);

    // The gap shrinks before the width can turn negative.
    const float hw = (aw - so) - std::min (aw - so, 8.0f);
    const juce::Rectangle<float> history (ax, ay, hw, ah);
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (history);
    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.1f));
    for (float share : { 0.25f, 0.5f, 0.75f })
        g.fillRect (ax, ay + ah - share * (ah - 2.0f), hw, 1.0f);
    // The graph starts 2 px lower, matching the ah - 2 used for the grid lines, so both share one
    // scale and one bottom edge.
    paintHistories (g, { ax, ay + 2.0f, hw, ah - 2.0f }, levelFraction (float (ceiling.value())));
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (history, 2.0f);

    paintGainBadge (g, ax + 4.0f, ay + 4.0f, 11.0f);
    // Unlike the full view, there is no unlit state here: the box appears over the scope only
    // while limiting.
    if (limiting())
    {
        const juce::Rectangle<float> box (xs + so / 2.0f - 26.0f, ay + 4.0f, 52.0f, 20.0f);
        g.setColour (ZIBColors::COLOR_ACCENT_ALERT);
        g.fillRect (box);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (box, 2.0f);
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.setFont (getDefaultFont (11.0f).boldened());
        g.drawText ("Limit", box, juce::Justification::centred, false);
    }
}
} // namespace zib::ui
