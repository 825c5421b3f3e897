/*
 * Lays out, paints and edits three frequency bands around one graph. Knobs, chips and switches
 * report through changed(), while a press on the graph is resolved once by dragAt() and each later
 * drag event goes to the split, mono or threshold store; an edit ends in onChange. Spectrum and
 * gain-reduction readings come in through their own setters, which repaint without calling
 * onChange. resized() sets graphBounds, and plot() and the frequency and threshold mappings derive
 * from it, so painting and hit testing share one geometry. The card's height picks between a
 * layout with all bands side by side and one showing just the selected band.
 */
#include "ui/cards/CompMultibandCard.h"

#include "ui/cards/CompHelpers.h"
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
const char* const kBandNames[] = { "Low", "Mid", "High" };

// Range, step and scaling are shared by the three bands; the initial value is set per band and
// also serves as the knob's default value.
struct KnobSetup
{
    double min, max, interval;
    bool logarithmic;
    std::array<double, 3> initial; // Low, Mid, High
};
constexpr KnobSetup kThreshold { -40.0, 0.0, 0.1, false, { -18.0, -16.0, -18.0 } };
constexpr KnobSetup kRatio { 1.0, 8.0, 0.1, true, { 2.5, 2.0, 2.0 } };
constexpr KnobSetup kGain { -12.0, 12.0, 0.1, false, { 0.0, 0.0, 0.0 } };

constexpr int kMargin = 14;
constexpr int kHeaderHeight = 30;
constexpr int kBadgeSlot = 32;
constexpr int kSwitchWidth = 34;
constexpr int kSwitchHeight = 24;
constexpr int kBodyGap = 10;
constexpr int kBandRowHeight = 132;
constexpr int kKnobRowHeight = 92;
constexpr int kTitleRoom = 90;

constexpr float kLowestHz = 20.0f;
constexpr float kHighestHz = 20000.0f;
// Natural log of kHighestHz / kLowestHz. It has to change together with those two limits and with
// the 1000 in frequencyForX(), or the two mappings stop being inverses.
constexpr float kAxisLogRange = 6.9077554f; // ln 1000
// The scale runs deeper than the knob: the lowest threshold, -40 dB, sits at 40/48 of the way
// down, so its line stays clear of the footroom.
constexpr float kThresholdSpanDb = -48.0f;
constexpr float kPlotFootroom = 26.0f; // under the -48 dB line: the bass-mono bar
constexpr float kGainReductionSpanDb = 24.0f;
constexpr float kHandleReach = 9.0f;
constexpr float kMonoReach = 10.0f;
// With the span below, the spectrum scale runs from -12 dB at the top of the plot to -90 dB at
// kSpectrumFootroom pixels above its bottom.
constexpr float kSpectrumTopDb = -12.0f;
constexpr float kSpectrumSpanDb = 78.0f;
constexpr float kSpectrumFootroom = 22.0f;

constexpr double kGridHz[] = { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };

// Picks the text colour by contrast: fills brighter than 0.6 get the normal text colour, darker
// ones the surface colour.
juce::Colour textOn (juce::Colour fill)
{
    return fill.getPerceivedBrightness() > 0.6f ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_SURFACE;
}

int clampBand (int band) { return std::clamp (band, 0, CompMultibandCard::kBands - 1); }
} // namespace

CompMultibandCard::CompMultibandCard()
{
    power.setToggleState (true, juce::dontSendNotification);
    bassMono.setToggleState (true, juce::dontSendNotification);
    bandSelector.setMouseClickGrabsKeyboardFocus (false);

    // One handler serves all nine knobs; it ignores the value because the owner reads the knobs
    // back in onChange.
    const auto knobChanged = [this] (double) { changed(); };
    for (int b = 0; b < kBands; ++b)
    {
        auto& band = bands[size_t (b)];
        // Captures b by value, since the knobs keep this callback after the loop variable is gone.
        const auto colour = [this, b] { return bandColour (b); };
        const std::pair<RingKnob*, const KnobSetup*> knobs[] = { { &band.threshold, &kThreshold },
                                                                 { &band.ratio, &kRatio },
                                                                 { &band.gain, &kGain } };
        for (auto [knob, setup] : knobs)
        {
            knob->setRange (setup->min, setup->max, setup->interval, setup->logarithmic);
            knob->setDefaultValue (setup->initial[size_t (b)]);
            knob->setValue (setup->initial[size_t (b)], juce::dontSendNotification);
            knob->setArcColourSource (colour);
            knob->onChange = knobChanged;
            addAndMakeVisible (*knob);
        }
        band.threshold.setFormatter ([] (double v) { return comp::fmtDb (v, 1, false); });
        band.ratio.setFormatter ([] (double v) { return juce::String (v, 1) + ":1"; });
        band.gain.setFormatter ([] (double v) { return comp::fmtDb (v, 1, true); });
        band.solo.onClick = [this] { changed(); };
        addAndMakeVisible (band.solo);
    }

    power.onClick = [this] { changed(); };
    bassMono.onClick = [this] { changed(); };
    bandSelector.onChange = [this] (int index) { setSelectedBand (index); };
    // Added hidden, unlike the other children: resized() decides from the height whether it shows.
    addChildComponent (bandSelector);
    addAndMakeVisible (power);
    addAndMakeVisible (bassMono);
    // Has to come last. It runs resized(), which reserves header room for the bass-mono switch
    // according to its visibility and so needs the children already added. At 480 px the card
    // starts in the tall layout.
    setSize (900, 480);
}

CompMultibandCard::~CompMultibandCard() = default;

// The four accessors clamp the index, so band -1 gives the low band and band 7 the high one
// instead of reading outside the array.
RingKnob& CompMultibandCard::thresholdKnob (int band) { return bands[size_t (clampBand (band))].threshold; }
RingKnob& CompMultibandCard::ratioKnob (int band) { return bands[size_t (clampBand (band))].ratio; }
RingKnob& CompMultibandCard::gainKnob (int band) { return bands[size_t (clampBand (band))].gain; }
ToggleChip& CompMultibandCard::soloChip (int band) { return bands[size_t (clampBand (band))].solo; }

void CompMultibandCard::setSelectedBand (int band)
{
    band = clampBand (band);
    // Brought in line before the early return below, so the selector follows even when the band
    // itself is unchanged. It is set silently because its onChange leads back here.
    if (bandSelector.selectedIndex() != band)
        bandSelector.setSelectedIndex (band, juce::dontSendNotification);
    if (band == selectedBand)
        return;
    selectedBand = band;
    // Called directly because the size has not changed, and knob and chip visibility is decided
    // there.
    resized();
    repaint();
}

juce::Colour CompMultibandCard::bandColour (int band) const
{
    if (band == 0)
        return ZIBColors::COLOR_COMP_LOW;
    if (band == 1)
        return ZIBColors::COLOR_COMP_MID;
    return ZIBColors::COLOR_COMP_HIGH;
}

// Common path for setSplits() and for dragging either crossover: repairs the pair, stores it and
// reports it if asked.
void CompMultibandCard::storeSplits (float low, float high, bool notify)
{
    // A non-finite value keeps the stored one rather than poisoning both.
    if (! std::isfinite (low))
        low = lowSplit;
    if (! std::isfinite (high))
        high = highSplit;
    // The low split is settled first because it sets the floor of the high one: asking for 2000
    // and 2500 Hz gives 2000 and 3200. The limits fit together, as 7500 x 1.6 is 12000, so the
    // lower bound of the second clamp does not pass its upper bound.
    low = std::clamp (low, kMinLowSplit, kMaxLowSplit);
    high = std::clamp (high, kSplitSpacing * low, kMaxHighSplit);
    // Compared after clamping, so dragging on beyond a limit causes no further repaints or
    // callbacks.
    if (low == lowSplit && high == highSplit)
        return;
    lowSplit = low;
    highSplit = high;
    // The whole card, not just the graph, because the tall layout's columns print the split
    // frequencies as well.
    repaint();
    if (notify && onChange)
        onChange();
}

void CompMultibandCard::setSplits (float low, float high, juce::NotificationType notification)
{
    // Any type other than dontSendNotification calls onChange before this returns, including the
    // asynchronous one.
    storeSplits (low, high, notification != juce::dontSendNotification);
}

void CompMultibandCard::setMonoFrequency (float hz, juce::NotificationType notification)
{
    // std::clamp lets a NaN through, since its comparisons are all false, so it has to be stopped
    // here.
    if (! std::isfinite (hz))
        return;
    hz = std::clamp (hz, kMinMonoFrequency, kMaxMonoFrequency);
    if (hz == monoFrequency)
        return;
    monoFrequency = hz;
    repaint (graphBounds);
    if (notification != juce::dontSendNotification && onChange)
        onChange();
}

// When the update reports false, the paths and the screen are left as they are; otherwise the
// paths are rebuilt first, as paint() draws them ready-made.
void CompMultibandCard::setSpectrum (const float* levelsDb, int bins, double sampleRate)
{
    if (! spectrum_.update (levelsDb, bins, sampleRate))
        return;
    rebuildSpectrumPaths();
    repaint (graphBounds);
}

void CompMultibandCard::setSpectrumFromSamples (const float* samples, int count, double sampleRate)
{
    static trace::Site site { "CompMultibandCard::setSpectrumFromSamples" };
    trace::Scope zone { site };
    // Written as a negated comparison so that a NaN sample rate is turned away along with zero and
    // negative ones.
    if (samples == nullptr || count < MultibandSpectrum::kMinFftSize || ! (sampleRate > 0.0))
        return;
    const auto levels = MultibandSpectrum::analyse (samples, count);
    setSpectrum (levels.data(), int (levels.size()), sampleRate);
}

// Takes the reduction as a positive number of decibels. Negative and non-finite readings are
// stored as 0, and an out-of-range band is ignored rather than clamped.
void CompMultibandCard::setGainReduction (int band, float db)
{
    if (band < 0 || band >= kBands)
        return;
    const float next = std::isfinite (db) ? std::max (db, 0.0f) : 0.0f;
    // Stores the new reading and compares it with the old one in a single step, so a steady meter
    // costs no repaints.
    if (std::exchange (reduction[size_t (band)], next) != next)
        repaint (graphBounds);
}

// Reads 0 while the card is switched off, yet the stored reading is kept and shows again once the
// power returns.
float CompMultibandCard::gainReduction (int band) const
{
    if (band < 0 || band >= kBands || ! power.getToggleState())
        return 0.0f;
    return reduction[size_t (band)];
}

// A split frequency belongs to the band above it: with splits at 150 and 2500 Hz, 150 is mid and
// 2500 is high.
int CompMultibandCard::bandAt (float hz) const
{
    if (hz < lowSplit)
        return 0;
    return hz < highSplit ? 1 : 2;
}

// The graph area less its padding. The tall layout gives up 16 more pixels at the bottom for the
// frequency labels. At 900 x 480 the graph is 872 x 270 at (14, 54) and the plot 852 x 234 at (24,
// 64).
juce::Rectangle<int> CompMultibandCard::plot() const
{
    const auto g = graphBounds;
    if (isTall())
        return { g.getX() + 10, g.getY() + 10, std::max (g.getWidth() - 20, 0),
                 std::max (std::max (g.getHeight() - 20, 0) - 16, 0) };
    return { g.getX() + 8, g.getY() + 6, std::max (g.getWidth() - 16, 0), std::max (g.getHeight() - 12, 0) };
}

// Logarithmic axis, clamped to both plot edges. For 200 Hz, ln 10 / ln 1000 is one third, which in
// an 852 px plot starting at 24 gives x = 308.
float CompMultibandCard::xForFrequency (float hz) const
{
    const auto p = plot().toFloat();
    // Keeps zero, negative and NaN frequencies away from the logarithm and puts them at the left
    // edge.
    if (! (hz >= kLowestHz))
        return p.getX();
    return p.getX() + p.getWidth() * std::log (std::min (hz, kHighestHz) / kLowestHz) / kAxisLogRange;
}

// Inverse of xForFrequency(), with positions outside the plot held at 20 Hz or 20 kHz. The minimum
// width of 1 avoids dividing by zero before the card has a usable size.
float CompMultibandCard::frequencyForX (float x) const
{
    const auto p = plot().toFloat();
    const float t = (x - p.getX()) / std::max (p.getWidth(), 1.0f);
    if (! (t >= 0.0f)) // also a NaN position
        return kLowestHz;
    return kLowestHz * std::pow (1000.0f, std::min (t, 1.0f));
}

// Maps 0 dB to the top of the plot and -48 dB to the start of the footroom. With a 234 px plot at
// y = 64, -18 dB lands at 64 + 0.375 x 208 = 142.
float CompMultibandCard::yForThreshold (float db) const
{
    const auto p = plot().toFloat();
    return p.getY() + (db / kThresholdSpanDb) * (p.getHeight() - kPlotFootroom);
}

// Finds what a press at this point would grab. The order of the tests settles overlaps: mono
// handle, low split, high split, then threshold line. The band pointer is optional and is written
// just for a threshold hit.
int CompMultibandCard::dragAt (juce::Point<float> point, int* band) const
{
    const auto p = plot().toFloat();
    // Four pixels of slack on each side, so that a line lying on the plot's edge, such as a
    // threshold of 0 dB, can be grabbed from either side.
    const bool inside = point.x >= p.getX() - 4.0f && point.x < p.getX() - 4.0f + std::max (p.getWidth() + 8.0f, 0.0f)
                        && point.y >= p.getY() - 4.0f && point.y < p.getY() - 4.0f + std::max (p.getHeight() + 8.0f, 0.0f);
    if (! inside)
        return dragNothing;
    // The mono handle answers within the footroom alone. Further up, a split line at the same
    // frequency can still be taken.
    if (bassMono.getToggleState() && bassMono.isVisible() && point.y > p.getBottom() - kPlotFootroom
        && std::abs (point.x - xForFrequency (monoFrequency)) < kMonoReach)
        return dragMono;
    if (std::abs (point.x - xForFrequency (lowSplit)) < kHandleReach)
        return dragLowSplit;
    if (std::abs (point.x - xForFrequency (highSplit)) < kHandleReach)
        return dragHighSplit;
    // The threshold tested is that of the band under the pointer, matching the line drawn across
    // that band's region.
    const int b = bandAt (frequencyForX (point.x));
    const auto& knob = bands[size_t (b)].threshold;
    if (std::abs (point.y - yForThreshold (float (knob.value()))) < kHandleReach)
    {
        if (band != nullptr)
            *band = b;
        return dragThreshold;
    }
    return dragNothing;
}

// Shared by the knobs, solo chips and switches. It repaints the whole card because a switch or
// chip can alter both the graph and the columns.
void CompMultibandCard::changed()
{
    repaint();
    if (onChange)
        onChange();
}

void CompMultibandCard::setOrder (int number)
{
    order = number;
    repaint();
}

void CompMultibandCard::mouseMove (const juce::MouseEvent& e)
{
    static trace::Site site { "CompMultibandCard::mouseMove" };
    trace::Scope zone { site };
    // Uses the same test as mouseDown(), so the cursor shows what a press would take hold of.
    const int target = dragAt (e.position);
    if (target == dragThreshold)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (target != dragNothing)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CompMultibandCard::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site { "CompMultibandCard::mouseDown" };
    trace::Scope zone { site };
    // Reset first, because dragAt() leaves the band untouched unless it hits a threshold line.
    dragBand = 0;
    dragTarget = dragAt (e.position, &dragBand);
    // In the short layout a press in the plot also brings up the knobs of the band under it. The
    // target is already stored, so the relayout this may cause does not interrupt the drag.
    if (! isTall() && plot().toFloat().contains (e.position))
        setSelectedBand (dragTarget == dragThreshold ? dragBand : bandAt (frequencyForX (e.position.x)));
}

void CompMultibandCard::mouseDrag (const juce::MouseEvent& e)
{
    static trace::Site site { "CompMultibandCard::mouseDrag" };
    trace::Scope zone { site };
    const float f = frequencyForX (e.position.x);
    // The target stays the one chosen at the press, so passing over another handle does not switch
    // to it.
    switch (dragTarget)
    {
        case dragLowSplit:
            // Dragging the low split upwards pushes the high one ahead of it, and the pushed value
            // is stored: it does not return when the low split moves back.
            storeSplits (f, highSplit, true);
            break;
        case dragHighSplit:
            // The low split does not give way here: with it at 150 Hz, the high one stops at 240.
            storeSplits (lowSplit, f, true);
            break;
        case dragMono:
            setMonoFrequency (f, juce::sendNotificationSync);
            break;
        case dragThreshold:
        {
            const auto p = plot().toFloat();
            // A plot too short for the -48 dB line would divide by zero or less.
            const float span = p.getHeight() - kPlotFootroom;
            if (span <= 0.0f)
                break;
            // Inverse of yForThreshold(), limited to the range of the threshold knob. At the
            // default size y = 142 gives 78 / 208 x -48 = -18 dB.
            const float db = std::clamp ((e.position.y - p.getY()) / span * kThresholdSpanDb, -40.0f, 0.0f);
            // Written to the knob because the card keeps no threshold of its own; painting and hit
            // testing read it from there.
            bands[size_t (dragBand)].threshold.setValue (db, juce::sendNotificationSync);
            break;
        }
        default:
            break;
    }
}

void CompMultibandCard::mouseUp (const juce::MouseEvent&)
{
    static trace::Site site { "CompMultibandCard::mouseUp" };
    trace::Scope zone { site };
    dragTarget = dragNothing;
}

// Hands out space by subtraction: each part takes the smaller of its wish and what remains, so a
// cramped card shrinks parts in order. setSelectedBand() also calls this without a size change.
void CompMultibandCard::resized()
{
    static trace::Site site { "CompMultibandCard::resized" };
    trace::Scope zone { site };
    const int x0 = kMargin, y0 = kMargin;
    const int W = std::max (getWidth() - 2 * kMargin, 0);
    const int H = std::max (getHeight() - 2 * kMargin, 0);

    const int hH = std::min (H, kHeaderHeight);
    const int slot = std::min (W, kBadgeSlot);
    const int s = std::min (W - slot, kSwitchWidth);
    const int switchTop = y0 + (hH - kSwitchHeight) / 2;
    // The switch keeps its full width even when its slot is narrower and is then centred on that
    // slot; the bass-mono switch and solo chips follow the same pattern.
    power.setBounds (x0 + slot - (kSwitchWidth - s) / 2, switchTop, kSwitchWidth, kSwitchHeight);
    // From here on R is the header width still free, reduced as each control takes its share.
    int R = W - slot - s;
    const int restStart = x0 + slot + s + std::min (R, 10);
    R -= std::min (R, 10);
    // A hidden bass-mono switch takes up no header room.
    if (bassMono.isVisible())
    {
        const int nw = bassMono.naturalWidth();
        const int t = std::min (R, nw);
        bassMono.setBounds (x0 + W - t + (t - nw) / 2, switchTop, nw, kSwitchHeight);
        R -= t;
        R -= std::min (R, 10);
    }

    const bool tall = isTall();
    bandSelector.setVisible (! tall);
    const int gap = std::min (H - hH, kBodyGap);
    const int yb = y0 + hH + gap;
    const int B = H - hH - gap;

    if (! tall)
    {
        auto& band = bands[size_t (selectedBand)];
        const int c = std::min (R, 28);
        const int restEnd = restStart + R;
        band.solo.setBounds (restEnd - c - (28 - c) / 2, switchTop, 28, 24);
        const int L = R - c - std::min (R - c, 8);
        // The selector may use its natural width as long as 90 px stay free for the title. The
        // result can fall below zero in a narrow header, hence the floor on the width passed to
        // setBounds.
        const int sw = std::min (L - kTitleRoom, bandSelector.naturalWidth());
        bandSelector.setBounds (restStart + L - std::min (L, sw) + (std::min (L, sw) - sw) / 2, y0 + (hH - 26) / 2,
                                std::max (sw, 0), 26);

        for (int b = 0; b < kBands; ++b)
        {
            auto& each = bands[size_t (b)];
            // The other bands' controls are hidden, not removed, so they keep their values and
            // remain readable through the accessors.
            const bool shown = b == selectedBand;
            each.threshold.setVisible (shown);
            each.ratio.setVisible (shown);
            each.gain.setVisible (shown);
            each.solo.setVisible (shown);
            each.column = {};
        }

        // Reserves 102 px for the 10 px gap and the 92 px knob row, but leaves the graph at least
        // 50 while there is that much. A body of 232 px gives a graph of 130; one of 120 gives 50
        // and squeezes the knob row to 60.
        const int gh = std::min (B, std::max (B, 152) - 102);
        graphBounds = { x0, yb, W, gh };
        const int rowGap = std::min (B - gh, 10);
        const int rowTop = yb + gh + rowGap;
        sound::layoutKnobsEven<RingKnob> ({ &band.threshold, &band.ratio, &band.gain },
                                juce::Rectangle<int> { x0, rowTop, W, std::min (B - gh - rowGap, kKnobRowHeight) });
    }
    else
    {
        const int bh = std::min (B, kBandRowHeight);
        graphBounds = { x0, yb, W, (B - bh) - std::min (B - bh, 10) };
        // Three equal columns with two 10 px gaps: a width of 872 gives 284 each. A remainder of
        // the division stays unused at the right.
        const int cw = (W - 20) / 3;
        int x = x0, left = W;
        const int top = yb + B - bh;
        for (auto& band : bands)
        {
            const int w = std::min (left, cw);
            band.column = { x, top, w, bh };
            x += w;
            left -= w;
            const int between = std::min (left, 10);
            x += between;
            left -= between;

            band.threshold.setVisible (true);
            band.ratio.setVisible (true);
            band.gain.setVisible (true);
            band.solo.setVisible (true);
            // Inside the padding come a 26 px head strip, a 2 px gap and the knobs: for a 132 px
            // column that is 120 - 26 - 2 = 92, the knob row height. paintColumns() repeats the k,
            // p and q sums for the badge and range text, so change both together.
            const int k = std::max (bh - 12, 0);
            const int p = std::min (k, 26);
            const int q = std::max (w - 16, 0);
            const int chip = std::min (q, 28);
            const auto& col = band.column;
            band.solo.setBounds (col.getX() + 8 + q - chip - (28 - chip) / 2, col.getY() + 6 + (p - 24) / 2, 28, 24);
            const int v = std::min (k - p, 2);
            sound::layoutKnobsEven<RingKnob> ({ &band.threshold, &band.ratio, &band.gain },
                                    juce::Rectangle<int> { col.getX() + 8, col.getY() + 6 + p + v, q, k - p - v });
        }
    }
    // The paths hold card coordinates, so they go stale whenever the graph moves or changes size.
    rebuildSpectrumPaths();
}

void CompMultibandCard::rebuildSpectrumPaths()
{
    spectrumFill.clear();
    spectrumLine.clear();
    const auto p = plot().toFloat();
    // Leaves both paths empty, so nothing of an earlier size can be drawn.
    if (p.isEmpty())
        return;
    constexpr int n = MultibandSpectrum::kPoints;
    for (int i = 0; i < n; ++i)
    {
        // Smooths each point with weights 1, 2, 1; the end points stand in for their absent
        // neighbour. A -20 dB point between two at -40 comes out at -30.
        const float s = (spectrum_.valueAt (std::max (i - 1, 0)) + 2.0f * spectrum_.valueAt (i)
                         + spectrum_.valueAt (std::min (i + 1, n - 1)))
                        / 4.0f;
        // For a 234 px plot at y = 64, -51 dB is halfway down the 212 px scale, at y = 170. The
        // clamp keeps levels beyond the scale inside the plot.
        const float y = std::clamp (p.getY() + ((-s + kSpectrumTopDb) / kSpectrumSpanDb) * (p.getHeight() - kSpectrumFootroom),
                                    p.getY(), p.getBottom());
        const float x = p.getX() + p.getWidth() * float (i) / float (n - 1);
        if (i == 0)
        {
            // The fill starts and ends on the bottom edge so it closes into an area. The line
            // stays open, or its stroke would also run down the sides and along the bottom.
            spectrumFill.startNewSubPath (p.getBottomLeft());
            spectrumLine.startNewSubPath (x, y);
        }
        else
        {
            spectrumLine.lineTo (x, y);
        }
        spectrumFill.lineTo (x, y);
    }
    spectrumFill.lineTo (p.getBottomRight());
    spectrumFill.closeSubPath();
}

void CompMultibandCard::paint (juce::Graphics& g)
{
    static trace::Site site { "CompMultibandCard::paint" };
    trace::Scope zone { site };
    // Every pixel is painted once where possible: the graph is opaque, so the
    // card surface is not filled under it, and the band regions are filled
    // with their tints already laid over the graph colour.
    {
        // The scope ends the clip exclusion before the graph itself is drawn.
        juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (graphBounds);
        comp::paintHeader (g, getLocalBounds(), order, "Multiband", true);
    }
    const bool tall = isTall();
    if (tall)
        paintColumns (g);

    const auto p = plot().toFloat();
    // Below this size the graph is left as a plain framed box, since lines and badges would not
    // fit.
    const bool drawPlot = p.getWidth() >= 200.0f && p.getHeight() >= (tall ? 80.0f : 40.0f);
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (drawPlot)
            g.excludeClipRegion (plot());
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
        g.fillRect (graphBounds);
    }
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (graphBounds, 2);
    if (! drawPlot)
        return;

    const bool on = power.getToggleState();
    // Switched off, the three bands share one faint tint. In the short layout the selected band
    // stands out at 0.22 against 0.06. Laying the tint over a solid colour here gives an opaque
    // fill.
    const auto tint = [&] (int b) {
        float alpha = 0.05f;
        if (on)
            alpha = tall ? 0.12f : (b == selectedBand ? 0.22f : 0.06f);
        return ZIBColors::COLOR_SURFACE_HIGHER.overlaidWith (bandColour (b).withMultipliedAlpha (alpha));
    };
    // The mid tint under the whole plot, then low and high over it: the
    // region edges blend between two tints and nothing below shows through.
    g.setColour (tint (1));
    g.fillRect (p);
    g.setColour (tint (0));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (p.getX(), p.getY(), xForFrequency (lowSplit), p.getBottom()));
    g.setColour (tint (2));
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xForFrequency (highSplit), p.getY(), p.getRight(), p.getBottom()));

    const auto grid = ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.1f);
    for (double hz : kGridHz)
    {
        // Dropped to a whole coordinate so the one-unit line is not blurred across two columns.
        const float x = std::trunc (xForFrequency (float (hz)));
        g.setColour (grid);
        g.fillRect (x, p.getY(), 1.0f, p.getHeight());
        if (tall)
        {
            const auto label = hz >= 1000.0 ? juce::String (juce::roundToInt (hz / 1000.0)) + "k"
                                             : juce::String (juce::roundToInt (hz));
            g.setColour (ZIBColors::COLOR_TEXT_DIM);
            g.setFont (getDefaultFont (10.0f));
            g.drawText (label, juce::Rectangle<float> (x - 20.0f, p.getBottom() + 2.0f, 40.0f, 14.0f),
                        juce::Justification::centred, false);
        }
    }
    g.setColour (tall ? ZIBColors::COLOR_TEXT_DIM : grid);
    for (float share : { 0.25f, 0.5f, 0.75f })
        g.fillRect (p.getX(), p.getY() + p.getHeight() * share, p.getWidth(), 1.0f);

    g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE.withMultipliedAlpha (on ? 1.0f : 0.5f));
    g.fillPath (spectrumFill);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.strokePath (spectrumLine, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Later calls paint over earlier ones, so the mono handle ends up on top, in keeping with
    // dragAt() testing it first.
    paintBands (g, p);
    paintSplitHandles (g, p);
    // Same condition as in dragAt(), so the bar can be grabbed exactly when it is drawn.
    if (bassMono.getToggleState() && bassMono.isVisible())
        paintBassMono (g, p);
}

void CompMultibandCard::paintColumns (juce::Graphics& g) const
{
    const bool on = power.getToggleState();
    // Four edges bound three bands: band b runs from edges[b] to edges[b + 1].
    const juce::String edges[] = { sound::fmtHz (20.0), sound::fmtHz (lowSplit), sound::fmtHz (highSplit),
                                   sound::fmtHz (20000.0) };
    for (int b = 0; b < kBands; ++b)
    {
        const auto col = bands[size_t (b)].column;
        // The column's surface is the card surface the header already laid.
        g.setColour (on ? ZIBColors::COLOR_BORDER : ZIBColors::COLOR_CHORD_BORDER);
        g.drawRect (col, 2);

        const int k = std::max (col.getHeight() - 12, 0);
        const int p = std::min (k, 26);
        const int q = std::max (col.getWidth() - 16, 0);
        const auto font = getDefaultFont (13.0f).boldened();
        const float badgeWidth = font.getStringWidthFloat (kBandNames[b]) + 14.0f;
        float left = float (col.getX() + 8);
        // A badge too wide for the column is centred, so it overhangs equally on both sides.
        if (badgeWidth > float (q))
            left = float (col.getX() + 8) + (float (q) - badgeWidth) / 2.0f;
        const juce::Rectangle<float> badge (left, float (col.getY() + 6) + float (p - 22) / 2.0f, badgeWidth, 22.0f);
        g.setColour (bandColour (b));
        g.fillRect (badge);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (badge, 2.0f);
        g.setColour (textOn (bandColour (b)));
        g.setFont (font);
        g.drawText (kBandNames[b], badge, juce::Justification::centred, false);

        const float rangeLeft = float (col.getX() + 8) + std::min (badgeWidth, float (q)) + 8.0f;
        const float rangeRight = float (col.getX() + 8 + q);
        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.setFont (getDefaultFont (10.0f));
        g.drawText (edges[b] + " - " + edges[b + 1],
                    juce::Rectangle<float> (rangeLeft, float (col.getY() + 6), std::max (rangeRight - rangeLeft, 0.0f), float (p)),
                    juce::Justification::centredLeft, true);
    }
}

void CompMultibandCard::paintBands (juce::Graphics& g, juce::Rectangle<float> p) const
{
    const bool tall = isTall();
    const float edges[] = { p.getX(), xForFrequency (lowSplit), xForFrequency (highSplit), p.getRight() };
    const auto badgeFont = getDefaultFont (12.0f).boldened();
    for (int b = 0; b < kBands; ++b)
    {
        const float l = edges[b] + 5.0f, r = edges[b + 1] - 5.0f;
        // A region this narrow gets neither meter nor threshold line; the splits can come that
        // close on a small plot.
        if (r - l < 12.0f)
            continue;
        const auto colour = bandColour (b);
        const float gr = gainReduction (b);
        // The meter hangs from the top, and 24 dB fills the plot less a margin. In the tall 234 px
        // plot, 6 dB gives 6 / 24 x 204 = 51 px.
        const float m = gr / kGainReductionSpanDb * (p.getHeight() - (tall ? 30.0f : 12.0f));
        if (m > 1.0f)
        {
            const juce::Rectangle<float> meter (l, p.getY(), r - l, m);
            g.setColour (colour.withMultipliedAlpha (0.38f));
            g.fillRect (meter);
            g.setColour (colour);
            g.fillRect (meter.withTop (meter.getBottom() - 3.0f));
            g.setColour (colour.withMultipliedAlpha (0.9f));
            g.drawRect (meter, 1.5f);
        }

        const double threshold = bands[size_t (b)].threshold.value();
        const float y = yForThreshold (float (threshold));
        const float dashes[] = { 8.0f, 5.0f };
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawDashedLine ({ l, y, r, y }, dashes, 2, 2.0f);

        const juce::String first = juce::String (juce::roundToInt (threshold)) + " dB";
        // The reading is stored as positive, so the minus is added here. Up to 0.05 it prints a
        // plain 0.0, which avoids showing -0.0.
        const juce::String second = "GR " + (gr > 0.05f ? "-" + juce::String (gr, 1) : juce::String ("0.0"));
        const float a = badgeFont.getStringWidthFloat (first) + 14.0f;
        // The dashed line is already drawn, so a narrow band loses just its badge.
        if (a + 8.0f >= r - l)
            continue;
        const float full = a + badgeFont.getStringWidthFloat (second) + 14.0f;
        // The gain-reduction half is dropped first when the full badge would not leave 12 px to
        // spare.
        const bool both = full + 12.0f < r - l;
        const float width = both ? full : a;
        const juce::Rectangle<float> badge ((l + r) / 2.0f - width / 2.0f, y - 11.0f, width, 22.0f);
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.fillRect (badge);
        g.setFont (badgeFont);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawText (first, badge.withWidth (a), juce::Justification::centred, false);
        if (both)
        {
            const auto rest = badge.withTrimmedLeft (a);
            g.setColour (colour);
            g.fillRect (rest);
            g.setColour (textOn (colour));
            g.drawText (second, rest, juce::Justification::centred, false);
            g.setColour (ZIBColors::COLOR_BORDER);
            g.fillRect (rest.getX() - 1.0f, rest.getY(), 2.0f, rest.getHeight());
        }
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (badge, 2.0f);
    }
}

void CompMultibandCard::paintSplitHandles (juce::Graphics& g, juce::Rectangle<float> p) const
{
    const bool tall = isTall();
    const float hd = tall ? 30.0f : 20.0f;
    // Centred in the tall layout, where the badge goes underneath; near the bottom in the short
    // one, where the badge goes beside the handle.
    const float top = tall ? p.getCentreY() - 15.0f : p.getBottom() - 24.0f;
    for (int i = 0; i < 2; ++i)
    {
        const float hz = i == 0 ? lowSplit : highSplit;
        const float x = xForFrequency (hz);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.fillRect (x - 1.5f, p.getY(), 3.0f, p.getHeight());
        const juce::Rectangle<float> handle (x - 10.0f, top, 20.0f, hd);
        g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE);
        g.fillRect (handle);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (handle, 2.0f);
        const float centre = handle.getCentreY();
        for (float offset : { -hd / 5.0f, 0.0f, hd / 5.0f })
            g.fillRect (x - 5.0f, centre + offset - 1.0f, 10.0f, 2.0f);

        const auto text = sound::fmtHz (hz);
        if (tall)
        {
            const float w = getDefaultFont (12.0f).boldened().getStringWidthFloat (text) + 14.0f;
            comp::drawBadge (g, text, x - w / 2.0f, top + 36.0f, ZIBColors::COLOR_SURFACE, ZIBColors::COLOR_TEXT, 12.0f);
        }
        else if (i == 0)
        {
            // In the short layout the low badge sits right of its handle and the high badge left
            // of its own, so both point inwards, away from the plot's edges.
            comp::drawBadge (g, text, x + 14.0f, top - 1.0f, ZIBColors::COLOR_SURFACE, ZIBColors::COLOR_TEXT, 12.0f);
        }
        else
        {
            // The width is measured beforehand because this badge is placed by its right end, 14
            // px before the split line.
            const float w = getDefaultFont (12.0f).boldened().getStringWidthFloat (text) + 14.0f;
            comp::drawBadge (g, text, x - 14.0f - w, top - 1.0f, ZIBColors::COLOR_SURFACE, ZIBColors::COLOR_TEXT, 12.0f);
        }
    }
}

void CompMultibandCard::paintBassMono (juce::Graphics& g, juce::Rectangle<float> p) const
{
    const float xm = xForFrequency (monoFrequency);
    // The bar is 16 px high and ends 2 px above the plot's bottom. Its handle reaches from 24 px
    // above that edge to 4 below, which lies within the zone where dragAt() accepts it.
    const float ym = p.getBottom() - 18.0f;
    const auto bar = juce::Rectangle<float>::leftTopRightBottom (p.getX(), ym, xm, ym + 16.0f);
    g.setColour (ZIBColors::COLOR_COMP_MONO);
    g.fillRect (bar);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (bar, 2.0f);
    // The label needs room: at 120 Hz in an 852 px plot the bar is about 221 px wide and shows it,
    // while a short bar stays blank.
    if (bar.getWidth() > 50.0f)
    {
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.setFont (getDefaultFont (11.0f).boldened());
        g.drawText ("Mono", bar.withTrimmedLeft (6.0f), juce::Justification::centredLeft, false);
    }
    const juce::Rectangle<float> handle (xm - 7.0f, ym - 6.0f, 14.0f, 28.0f);
    g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE);
    g.fillRect (handle);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (handle, 2.0f);
    comp::drawBadge (g, sound::fmtHz (monoFrequency), xm + 12.0f, ym - 4.0f, ZIBColors::COLOR_SURFACE,
                     ZIBColors::COLOR_TEXT, 12.0f);
}
} // namespace zib::ui
