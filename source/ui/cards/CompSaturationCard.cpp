/*
 * Draws and animates the card of a saturation stage. curve builds the transfer shape from the
 * power, mode, drive and mix controls, and transfer, harmonics and the curve box all go through
 * it, so the pictures agree. setInputLevel and setScope store readings; step, run by the timer or
 * by advance, smooths the level, turns the reels and repaints the graph, so new readings show with
 * the next step. paint works out heat once and hands it to the machine picture and the curve box.
 * resized must have set graphBounds before a step can move the reels.
 */
#include "ui/cards/CompSaturationCard.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
constexpr int kMargin = 14;
constexpr int kHeaderHeight = 30;
constexpr int kBadgeSlot = 32;
constexpr int kSwitchWidth = 34;
constexpr int kSwitchHeight = 24;
constexpr int kTitleRoom = 96;
constexpr int kKnobRowHeight = 92;
constexpr int kShortBody = 165;

// Both the top of the drive knob's range and the divisor in heat, so full drive always adds the
// same 0.85.
constexpr float kMaxDriveDb = 18.0f;
constexpr double kInputTimeConstant = 0.04;
constexpr double kTapeSpeed = 34.0; // px a second along the tape
// Tied to the 1/60 spacing in paintCurveBox: 120 steps of 1/60 cover exactly -1 to 1.
constexpr int kCurvePoints = 121;

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

CompSaturationCard::CompSaturationCard()
{
    power.setToggleState (true, juce::dontSendNotification);
    modeControl.setCompact (true);

    drive.setUp (0.0, kMaxDriveDb, 0.1, false, 4.0, [] (double v) { return comp::fmtDb (v, 1, true); });
    tone.setUp (2000.0, 20000.0, 0.0, true, 18000.0, [] (double v) { return sound::fmtHz (v); });
    mix.setUp (0.0, 100.0, 1.0, false, 100.0, [] (double v) { return sound::fmtPercent (v); });
    for (auto* knob : { &drive, &tone, &mix })
    {
        knob->setArcColourSource ([] { return ZIBColors::COLOR_COMP_HIGH; });
        knob->onChange = [this] (double) { changed(); };
        addAndMakeVisible (*knob);
    }

    power.onClick = [this] { changed(); };
    modeControl.onChange = [this] (int) { changed(); };
    addAndMakeVisible (power);
    addAndMakeVisible (modeControl);
    // Runs resized at once, which asks the mode control for its natural width, so the compact form
    // is chosen earlier.
    setSize (440, 420);
}

CompSaturationCard::~CompSaturationCard()
{
    // The Timer base outlives the members, so callbacks must end before the members go.
    stopTimer();
}

// The clamp keeps the cast in curve and the choice of machine within three modes: 1 draws the
// tape, 2 the tube and 0 the console. An index outside the range falls to the nearest of them.
int CompSaturationCard::mode() const { return std::clamp (modeControl.selectedIndex(), 0, 2); }

float CompSaturationCard::driveGain() const { return dbToGain (float (drive.value())); }

SaturationCurve CompSaturationCard::curve() const
{
    // Mix is in percent, so 50 becomes 0.5. With the power off the share is 0, whatever the knob
    // says.
    const float wet = power.getToggleState() ? float (mix.value()) / 100.0f : 0.0f;
    return { dsp::SaturationMode (mode()), driveGain(), wet };
}

float CompSaturationCard::transfer (float x) const { return curve() (x); }

std::array<float, SaturationCurve::kHarmonics> CompSaturationCard::harmonics() const
{
    // Evaluated at the smoothed level, so the bars glide with the display instead of jumping with
    // each reading.
    return curve().harmonics (smoothedInput);
}

float CompSaturationCard::heat() const
{
    if (! power.getToggleState())
        return 0.0f;
    const float level = std::min (dbToGain (smoothedInput), 1.0f);
    // Drive counts for up to 0.85 and level for up to 0.35, so the sum can reach 1.2 and is
    // clamped. Drive 4 dB with a level of -6 dB gives about 0.19 + 0.18, shown as 36%.
    return std::clamp (0.85f * float (drive.value()) / kMaxDriveDb + 0.35f * level, 0.0f, 1.0f);
}

void CompSaturationCard::setInputLevel (float db)
{
    // A NaN let in here would stay in smoothedInput for good, because each step builds on the
    // previous value.
    if (std::isfinite (db))
        inputLevel = db;
}

void CompSaturationCard::setScope (const float* samples, int count)
{
    scopeSize = comp::decimateScope (samples, count, scope);
}

void CompSaturationCard::setAnimated (bool on) { animation.setAnimated (on); }

void CompSaturationCard::updateTimer() { animation.update(); }

void CompSaturationCard::visibilityChanged() { updateTimer(); }

void CompSaturationCard::timerCallback()
{
    static trace::Site site { "CompSaturationCard::timerCallback" };
    trace::Scope zone { site };
    if (const auto dt = animation.tick())
        step (*dt);
}

void CompSaturationCard::advance (double seconds) { step (CardAnimation::safeStep (seconds)); }

void CompSaturationCard::step (double dt)
{
    // The factor follows dt, so the speed does not depend on the frame rate: a step of 1/60 s
    // closes about 34% of the distance.
    smoothedInput += (inputLevel - smoothedInput) * float (1.0 - std::exp (-dt / kInputTimeConstant));
    elapsed += dt;
    const double r = std::min (0.3 * graphBounds.getHeight(), 0.12 * graphBounds.getWidth());
    // Angular speed is tape speed over radius, so the smaller reel turns faster: with r about 49.4
    // px, roughly 0.8 and 1.23 radians a second. The guard avoids dividing by almost nothing when
    // the graph is collapsed.
    if (r > 1.0)
    {
        reelAngles[0] -= kTapeSpeed * dt / (0.86 * r);
        reelAngles[1] -= kTapeSpeed * dt / (0.56 * r);
    }
    // No test for unchanged readings here, since elapsed and the reels advance even at a constant
    // level.
    repaint (graphBounds);
}

void CompSaturationCard::changed()
{
    repaint();
    if (onChange)
        onChange();
}

void CompSaturationCard::setOrder (int number)
{
    order = number;
    repaint();
}

void CompSaturationCard::resized()
{
    static trace::Site site { "CompSaturationCard::resized" };
    trace::Scope zone { site };
    const int x0 = kMargin, y0 = kMargin;
    const int W = std::max (getWidth() - 2 * kMargin, 0);
    const int H = std::max (getHeight() - 2 * kMargin, 0);

    const int hH = std::min (H, kHeaderHeight);
    const int slot = std::min (W, kBadgeSlot);
    const int s = std::min (W - slot, kSwitchWidth);
    // The switch keeps its full size; when its room s is narrower, it is centred on that room.
    power.setBounds (x0 + slot - (kSwitchWidth - s) / 2, y0 + (hH - kSwitchHeight) / 2, kSwitchWidth, kSwitchHeight);

    int R = W - slot - s;
    R -= std::min (R, 10);
    // Leaves at least 96 px for the title. At W = 412, R is 412 - 32 - 34 - 10 = 336, so the
    // control may take up to 240 px. When R is below 96 this turns negative, and the width passed
    // on becomes 0.
    const int sw = std::min (R - kTitleRoom, modeControl.naturalWidth());
    modeControl.setBounds (x0 + W - std::min (R, sw) + (std::min (R, sw) - sw) / 2, y0 + (hH - 26) / 2, std::max (sw, 0), 26);

    const int gap = std::min (H - hH, 10);
    const int yb = y0 + hH + gap;
    const int B = H - hH - gap;
    // The 104 px are the 12 px gap plus the 92 px knob row.
    const int gh = B < kShortBody ? std::min (B, 60) : B - 104;
    graphBounds = { x0, yb, W, gh };

    const int rowGap = std::min (B - gh, 12);
    sound::layoutKnobsEven<RingKnob> ({ &drive, &tone, &mix },
                            juce::Rectangle<int> { x0, yb + gh + rowGap, W, std::min (B - gh - rowGap, kKnobRowHeight) });
}

void CompSaturationCard::paint (juce::Graphics& g)
{
    static trace::Site site { "CompSaturationCard::paint" };
    trace::Scope zone { site };
    {
        // The graph is opaque: no card surface under it.
        juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (graphBounds);
        comp::paintHeader (g, getLocalBounds(), order, "Saturation", true);
    }
    const auto G = graphBounds.toFloat();
    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (graphBounds);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (graphBounds, 2);

    const float iw = std::max (G.getWidth() - 20.0f, 0.0f);
    const float ih = std::max (G.getHeight() - 20.0f, 0.0f);
    const float m = G.getX() + 10.0f, T = G.getY() + 10.0f;
    if (ih < 44.0f || iw < 160.0f)
        return;
    const bool tall = ih >= 100.0f;

    // The tall form reserves 58 px under the square, so after the 10 px gap the harmonics get at
    // least 48 px. With iw = 392 and ih = 228, b is about 149 and q about 69.
    const float b = tall ? std::min (0.38f * iw, ih - 58.0f) : std::min (0.38f * iw, ih);
    const juce::Rectangle<float> box (m + iw - b, T, b, b);
    // In the tall form, 34 px stay free below the machine for the heat badge; otherwise the badge
    // lies over its left end, and paintMachine starts further right.
    const juce::Rectangle<float> machine (m, T, std::max (iw - b - (tall ? 12.0f : 10.0f), 0.0f),
                                          tall ? std::max (ih - 34.0f, 0.0f) : ih);
    const float h = heat();

    paintMachine (g, machine, tall, h);

    const juce::String heatText = "Heat " + juce::String (juce::roundToInt (h * 100.0f)) + "%";
    if (tall)
        comp::drawBadge (g, heatText, m, T + ih - 22.0f, ZIBColors::COLOR_SURFACE, ZIBColors::COLOR_TEXT, 12.0f);
    else
        comp::drawBadge (g, heatText, m, T, ZIBColors::COLOR_SURFACE, ZIBColors::COLOR_TEXT, 11.0f);

    paintCurveBox (g, box, h);
    const float q = ih - b - 10.0f;
    if (tall && q > 16.0f)
        paintHarmonics (g, box, T + ih, q);
}

void CompSaturationCard::paintMachine (juce::Graphics& g, juce::Rectangle<float> area, bool tall, float h) const
{
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.toNearestInt());
    const int which = mode();
    if (tall)
    {
        if (which == 1)
            paintTape (g, area, h);
        else if (which == 2)
            paintTube (g, area, h);
        else
            paintConsole (g, area, false, h);
        return;
    }

    // Measured with the longest heat text in the badge's own 11 px font, so the picture does not
    // shift as the number changes. This font must match the one used for the badge in paint.
    const float x1 = area.getX() + getDefaultFont (11.0f).boldened().getStringWidthFloat ("Heat 100%") + 20.0f;
    const float aw = std::max (area.getRight() - x1, 0.0f);
    const float ih = area.getHeight(), T = area.getY();
    const float cx = x1 + aw / 2.0f, cy = T + ih / 2.0f;
    if (scopeSize >= 2)
    {
        juce::Path input, output;
        for (int i = 0; i < scopeSize; ++i)
        {
            const float x = x1 + aw * float (i) / float (scopeSize - 1);
            const float s = std::clamp (scope[size_t (i)], -1.2f, 1.2f);
            const float yIn = cy - s * 0.46f * ih;
            // The output trace is computed, not measured: the scope points are taken as input and
            // bent through the current curve. At 1.2 a trace would leave the area, and the clip
            // cuts it.
            const float yOut = cy - transfer (s) * 0.46f * ih;
            if (i == 0)
            {
                input.startNewSubPath (x, yIn);
                output.startNewSubPath (x, yOut);
            }
            else
            {
                input.lineTo (x, yIn);
                output.lineTo (x, yOut);
            }
        }
        g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.25f));
        g.strokePath (input, juce::PathStrokeType (1.2f));
        g.setColour (ZIBColors::COLOR_COMP_HIGH);
        g.strokePath (output, roundStroke (2.5f));
    }

    if (which == 1)
    {
        constexpr float kGrow = 1.9f;
        juce::Graphics::ScopedSaveState inner (g);
        // The tape is laid out 1.9 times too large around the same centre and then scaled back, so
        // it lands exactly on the aw by ih area while its fixed pixel sizes shrink.
        g.addTransform (juce::AffineTransform::scale (1.0f / kGrow, 1.0f / kGrow, cx, cy));
        paintTape (g, { x1 + (aw - kGrow * aw) / 2.0f, T + (ih - kGrow * ih) / 2.0f, kGrow * aw, kGrow * ih }, h);
    }
    else if (which == 0)
    {
        juce::Graphics::ScopedSaveState inner (g);
        // A quarter turn swaps the sides, so the console is given an area ih wide and aw high
        // around the same centre; once turned, it covers the aw by ih space.
        g.addTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, cx, cy));
        paintConsole (g, { cx - ih / 2.0f, cy - aw / 2.0f, ih, aw }, true, h);
    }
    else
    {
        paintTube (g, { x1, T, aw, ih }, h);
    }
}

void CompSaturationCard::paintCurveBox (juce::Graphics& g, juce::Rectangle<float> box, float h) const
{
    const float b = box.getWidth();
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (box);
    g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.1f));
    for (float share : { 0.25f, 0.5f, 0.75f })
    {
        g.fillRect (box.getX() + b * share, box.getY(), 1.0f, b);
        g.fillRect (box.getX(), box.getY() + b * share, b, 1.0f);
    }

    const auto shape = curve();
    const float cx = box.getCentreX(), cy = box.getCentreY();
    // 0.48 of the side puts an input of 1 just inside the edge: 48 px from the centre of a 100 px
    // box. The y term is subtracted because screen y grows downwards.
    const auto map = [&] (float x) { return juce::Point<float> (cx + 0.48f * b * x, cy - 0.48f * b * shape (x)); };
    const float J = std::min (dbToGain (smoothedInput), 1.0f);

    juce::Path line, range;
    for (int i = 0; i < kCurvePoints; ++i)
    {
        const float x = -1.0f + float (i) / 60.0f;
        const auto point = map (x);
        if (i == 0)
            line.startNewSubPath (point);
        else
            line.lineTo (point);
        if (std::abs (x) <= J)
        {
            if (range.isEmpty())
                range.startNewSubPath (point);
            else
                range.lineTo (point);
        }
    }
    g.setColour (ZIBColors::COLOR_TEXT);
    g.strokePath (line, juce::PathStrokeType (2.0f));
    if (h > 0.0f && ! range.isEmpty())
    {
        g.setColour (ZIBColors::COLOR_COMP_HIGH);
        g.strokePath (range, roundStroke (4.0f));
    }

    if (scopeSize >= 2)
    {
        g.setColour (ZIBColors::COLOR_COMP_HIGH.withMultipliedAlpha (0.55f));
        // Every second point is enough to show where the waveform sits on the curve. The clamp
        // holds the dots within the range of x that the line covers.
        for (int i = 0; i < scopeSize; i += 2)
        {
            const auto point = map (std::clamp (scope[size_t (i)], -1.0f, 1.0f));
            g.fillEllipse (point.x - 2.0f, point.y - 2.0f, 4.0f, 4.0f);
        }
    }

    // Hides the marker at about -40 dB and below, where it would just sit at the centre.
    if (J > 0.01f)
    {
        const auto point = map (J);
        const juce::Rectangle<float> dot (point.x - 5.0f, point.y - 5.0f, 10.0f, 10.0f);
        g.setColour (ZIBColors::COLOR_COMP_HIGH);
        g.fillEllipse (dot);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawEllipse (dot, 2.0f);
    }
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (box, 2.0f);
}

void CompSaturationCard::paintHarmonics (juce::Graphics& g, juce::Rectangle<float> box, float bottom, float q) const
{
    const auto levels = harmonics();
    const float u = box.getWidth() / float (SaturationCurve::kHarmonics);
    for (int k = 0; k < SaturationCurve::kHarmonics; ++k)
    {
        // Maps -60 to 0 onto no height to full height: -30 with q = 40 gives 20 px. The 2 px
        // minimum keeps a bar visible for a harmonic that is absent.
        const float height = std::max (q * std::clamp (levels[size_t (k)] / 60.0f + 1.0f, 0.0f, 1.0f), 2.0f);
        // The 3 px inset on both sides leaves 6 px between neighbours, and the max stops a narrow
        // slot from giving a negative width.
        const juce::Rectangle<float> bar (box.getX() + float (k) * u + 3.0f, bottom - height, std::max (u - 6.0f, 0.0f), height);
        g.setColour (k == 0 ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_COMP_HIGH);
        g.fillRect (bar);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (bar, 1.5f);
    }
}
} // namespace zib::ui
