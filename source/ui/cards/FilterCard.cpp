/*
 * Builds, lays out and paints the filter panel, whose graph shows the frequency response and
 * doubles as a drag surface. A drag in the graph goes through dragTo() into the Cutoff and
 * Resonance knobs, whose change callbacks lead to edited(), a repaint and the owner's onChange.
 * The curve comes from curveFilter_, which the const query methods reconfigure on each call, so
 * none of them may rely on what an earlier one left there. plotArea(), xForHz() and yForDb() give
 * the curve, grid and handle one shared mapping. resized() must have set graphBounds_ before any
 * of these are meaningful.
 */
#include "ui/cards/FilterCard.h"

#include "ui/cards/CardLayout.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zib::ui
{
using namespace card_layout;
namespace
{
// Display position of typeControl -> filter type; its own inverse.
constexpr std::array<std::uint8_t, 3> kTypes { 0, 2, 1 };

constexpr int kCardWidth = 400;
constexpr int kCardHeight = 326;
constexpr int kInset = 14;
constexpr int kHeaderHeight = 30;
constexpr int kGap = 10;
constexpr int kKnobRowHeight = 92;
constexpr int kGraphMinHeight = 40;
constexpr float kPlotSide = 0.06f;  // share of the graph width left of and right of the plot
constexpr float kPlotTop = 12.0f;
constexpr float kLabelStrip = 24.0f; // frequency labels under the plot
constexpr float kMinHz = 20.0f;
constexpr float kDecades = 6.9077554f; // ln (20000 / 20)
// Top of the plot's scale; with the span of 54 the bottom lies at -36 dB.
constexpr float kTopDb = 18.0f;
constexpr float kDbSpan = 54.0f;
constexpr float kBottomDb = kTopDb - kDbSpan;
constexpr int kCurvePoints = 200;
constexpr float kHandleSquare = 18.0f;
constexpr float kValueBoxHeight = 20.0f;
constexpr float kCurveSampleRate = 48000.0f;

juce::Font boxFont()
{
    return getDefaultFont (12.0f).boldened();
}

// Width of a value box: the text measured in boxFont() plus 14 pixels of padding in total.
float boxWidth (const juce::String& text)
{
    return controls::textWidth (boxFont(), text) + 14.0f;
}
} // namespace

FilterCard::FilterCard() : typeControl ({ "Low Pass", "High Pass", "Band Pass" }, 0)
{
    power.setToggleState (true, juce::dontSendNotification);
    keyTracking.setToggleState (true, juce::dontSendNotification);
    typeControl.setCompact (true);

    // Item ids are the style values plus one, because a ComboBox uses id 0 for no selection.
    // style() and setStyle() depend on this offset and on the order of the items.
    styleBox.addItem ("Ladder", 1);
    styleBox.addItem ("Dual Stage", 2);
    styleBox.addItem ("Precision", 3);
    styleBox.addItem ("Smooth", 4);
    styleBox.setSelectedId (2, juce::dontSendNotification);

    cutoff.setUp (20.0, 20000.0, 0.0, true, 2000.0, sound::fmtHz);

    resonance.setRange (0.1, 10.0, 0.0, true);
    resonance.setDefaultValue (0.71);
    // The knob starts at 1.2, while its default value is 0.71, so the two are set separately.
    resonance.setValue (1.2, juce::dontSendNotification);
    resonance.setFormatter ([] (double v) { return juce::String (v, 2); });

    mix.setUp (0.0, 100.0, 1.0, false, 100.0, sound::fmtPercent);

    power.onClick = [this] { edited(); };
    keyTracking.onClick = [this] { edited(); };
    styleBox.onChange = [this] { edited(); };
    typeControl.onChange = [this] (int) { edited(); };
    for (auto* knob : { &cutoff, &resonance, &mix })
    {
        knob->onChange = [this] (double) { edited(); };
        // Modulation moves the live values without an edit, so only the graph is redrawn and the
        // owner is not told.
        knob->onModulationChange = [this] { repaint (graphBounds_); };
        knob->setArcColourSource ([] { return ZIBColors::COLOR_FILTER_CURVE; });
    }

    for (auto* c : std::initializer_list<juce::Component*> { &cutoff, &resonance, &mix, &power, &keyTracking, &typeControl,
                                                            &styleBox, &orderHandle })
        addAndMakeVisible (c);
    orderHandle.setOrder (order_);
    curveFilter_.prepare (kCurveSampleRate);
    // Last, since it triggers resized(), which needs the children visible and measures the key
    // tracking switch.
    setSize (kCardWidth, kCardHeight);
}

FilterCard::~FilterCard() = default;

void FilterCard::edited()
{
    repaint();
    if (onChange)
        onChange();
}

dsp::FilterType FilterCard::type() const
{
    // An index of -1 falls back to position 0. Position 1, High Pass, gives type value 2.
    const auto position = std::clamp (typeControl.selectedIndex(), 0, 2);
    return static_cast<dsp::FilterType> (kTypes[static_cast<size_t> (position)]);
}

dsp::FilterStyle FilterCard::style() const
{
    const int id = styleBox.getSelectedId();
    // An empty selection reads as Ladder, and ids past the last item are held to value 3. The
    // initial id 2 gives value 1.
    if (id <= 0)
        return dsp::FilterStyle::Ladder;
    return static_cast<dsp::FilterStyle> (std::min (id - 1, 3));
}

void FilterCard::setType (dsp::FilterType t, juce::NotificationType n)
{
    // Works in reverse through the same table: type value 2 gives position 1. A value outside the
    // table leaves the selection as it was.
    const auto value = static_cast<size_t> (t);
    if (value >= kTypes.size())
        return;
    typeControl.setSelectedIndex (kTypes[value], n);
}

void FilterCard::setStyle (dsp::FilterStyle s, juce::NotificationType n)
{
    styleBox.setSelectedId (static_cast<int> (s) + 1, n);
}

void FilterCard::setOrder (int order)
{
    order_ = order;
    orderHandle.setOrder (order);
}

// An empty tag removes the box from the graph; paintGraph() draws it only when there is text.
void FilterCard::setModulationTag (const juce::String& tag)
{
    modulationTag_ = tag;
    repaint (graphBounds_);
}

// At the default size the graph is 372 by 94, which leaves a plot about 327 wide and 58 high. The
// max calls hold a tiny card's plot at zero size instead of a negative one.
juce::Rectangle<float> FilterCard::plotArea() const noexcept
{
    const auto g = graphBounds_.toFloat();
    const auto side = kPlotSide * g.getWidth();
    return { g.getX() + side, g.getY() + kPlotTop, std::max (g.getWidth() - 2.0f * side, 0.0f),
             std::max (std::max (g.getHeight() - kLabelStrip, 0.0f) - kPlotTop, 0.0f) };
}

// Logarithmic, so each tenfold step takes a third of the width: 20 Hz is the left edge, 200 Hz a
// third across, 20 kHz the right edge. hz must be above zero.
float FilterCard::xForHz (float hz) const noexcept
{
    const auto plot = plotArea();
    return plot.getX() + std::log (hz / kMinHz) * plot.getWidth() / kDecades;
}

// 18 dB is the top edge and -36 dB the bottom, which puts 0 dB a third of the way down.
float FilterCard::yForDb (float db) const noexcept
{
    const auto plot = plotArea();
    return plot.getY() + (kTopDb - db) * plot.getHeight() / kDbSpan;
}

// Asks the filter itself which cutoff it would use, instead of repeating its limits here. This
// leaves the type and cutoff set on curveFilter_, and responseDb() relies on that for its first
// step.
float FilterCard::heldByFilter (double hz) const
{
    // Type first: it decides the range the filter holds the cutoff to.
    curveFilter_.type = type();
    curveFilter_.setCutoff (static_cast<float> (hz));
    return curveFilter_.targetCutoff;
}

float FilterCard::usedCutoffHz() const { return heldByFilter (cutoff.liveValue()); }

// Sets up the whole filter on each call, because paintValueBoxes() may have left another cutoff in
// it.
float FilterCard::responseDb (float hz) const
{
    // The filter's own limits, so the plot shows what it does.
    heldByFilter (cutoff.liveValue());
    curveFilter_.style = style();
    curveFilter_.setResonance (static_cast<float> (resonance.liveValue()));
    const auto m = curveFilter_.magnitudeResponse (hz);
    const auto w = static_cast<float> (mix.liveValue() / 100.0);
    // Dry and wet are mixed by magnitude, without phase: at 50 % mix a fully blocked frequency
    // gives 0.5, about -6 dB. The floor of 1e-6 keeps the logarithm finite at -120 dB, which the
    // clamp then raises to -36.
    const auto db = 20.0f * std::log10 (std::max (w * m + (1.0f - w), 1e-6f));
    return std::clamp (db, kBottomDb, kTopDb);
}

// The handle sits on the curve at the live cutoff, so modulation moves it. Its height is the
// response there, whereas a drag sets resonance from the pointer's height, so handle and pointer
// need not meet vertically.
juce::Point<float> FilterCard::cutoffPoint() const
{
    const auto hz = usedCutoffHz();
    return { xForHz (hz), yForDb (responseDb (hz)) };
}

void FilterCard::dragTo (juce::Point<float> position)
{
    const auto plot = plotArea();
    // A plot without width or height has no mapping: leave the values alone.
    if (! (plot.getWidth() > 0.0f && plot.getHeight() > 0.0f))
        return;
    // The clamps let a drag run past the plot and stay at the end values. Cutoff notifies before
    // resonance is set, so an onChange handler can see the new cutoff with the old resonance.
    cutoff.setProportion (std::clamp ((position.x - plot.getX()) / plot.getWidth(), 0.0f, 1.0f), juce::sendNotificationSync);
    resonance.setProportion (std::clamp ((plot.getBottom() - position.y) / plot.getHeight(), 0.0f, 1.0f),
                             juce::sendNotificationSync);
}

void FilterCard::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site ("FilterCard::mouseDown");
    trace::Scope scope (site);
    // A press anywhere in the graph starts a drag and moves the values at once, not just one on
    // the handle. The flag is decided here alone, so a drag may leave the graph and continue.
    dragging_ = graphBounds_.contains (e.getPosition());
    if (dragging_)
        dragTo (e.position);
}

void FilterCard::mouseDrag (const juce::MouseEvent& e)
{
    static trace::Site site ("FilterCard::mouseDrag");
    trace::Scope scope (site);
    if (dragging_)
        dragTo (e.position);
}

void FilterCard::mouseUp (const juce::MouseEvent&)
{
    static trace::Site site ("FilterCard::mouseUp");
    trace::Scope scope (site);
    dragging_ = false;
    // The handle and value boxes are drawn differently during a drag, so they need a redraw even
    // if no value changed.
    repaint();
}

void FilterCard::resized()
{
    static trace::Site site ("FilterCard::resized");
    trace::Scope scope (site);

    juce::Rectangle<int> area { kInset, kInset, std::max (getWidth() - 2 * kInset, 0), std::max (getHeight() - 2 * kInset, 0) };
    auto header = takeTop (area, kHeaderHeight);
    placeHeaderSwitches (header, orderHandle, power, kGap);

    takeTop (area, kGap);
    // Stays empty in the compact layout, which tells paint() to draw no captions.
    captionBounds_ = {};
    if (getHeight() < kCompactBelowHeight && ! keyTracking.isVisible())
        layoutCompact (header, area);
    else
        layoutTall (header, area);
}

void FilterCard::layoutCompact (juce::Rectangle<int> header, juce::Rectangle<int> body)
{
    // Splits the header into two equal controls with a gap of 6. With 304 or more available, b is
    // 240 and each control gets 117; the max and min calls bring the widths to zero when space
    // runs out.
    const int a = std::min (header.getWidth(), 304);
    const int b = std::max (a - 64, 0);
    const int top = kInset - (kHeaderHeight - header.getHeight()) / 2;
    const int groupX = header.getRight() - b;
    const int styleWidth = std::min (b, std::max ((a - 70) / 2, 0));
    styleBox.setBounds (groupX + b - styleWidth, top, styleWidth, kHeaderHeight);
    const int typeWidth = (b - styleWidth) - std::min (b - styleWidth, 6);
    typeControl.setBounds (groupX, top, typeWidth, kHeaderHeight);

    const int r = body.getHeight();
    // Reserves 102 for the gap and the knob row. At r = 143 the graph gets 41; below that it holds
    // at 40, or at r if even less is left.
    const int gh = r >= 143 ? r - 102 : std::min (r, kGraphMinHeight);
    graphBounds_ = takeTop (body, gh);
    takeTop (body, kGap);
    sound::layoutKnobsEven (std::vector<RingKnob*> { &cutoff, &resonance, &mix }, takeTop (body, kKnobRowHeight));
}

void FilterCard::layoutTall (juce::Rectangle<int> header, juce::Rectangle<int> body)
{
    const int hH = header.getHeight();
    const int keyWidth = keyTracking.naturalWidth();
    keyTracking.setBounds (header.getRight() - keyWidth, kInset + (hH - kSwitchHeight) / 2, keyWidth, kSwitchHeight);

    const int r = body.getHeight();
    // Up to 260 the graph takes the slack, from 40 at r = 204 to 96 at r = 260. Any height beyond
    // that goes to the knob area.
    const int gh = std::min (r, std::clamp (r, 204, 260) - 164);
    graphBounds_ = takeTop (body, gh);

    const auto controls = takeBottom (body, 30);
    captionBounds_ = takeBottom (body, 18);
    const int z = body.getHeight();
    const int m = std::max (z - kKnobRowHeight, 0);
    // Shares the spare height around the knobs: z = 116 gives an offset of 21 within 14 to 24.
    // When z is 92 or less, m is 0 and the row starts right under the graph.
    const int knobTop = graphBounds_.getBottom() + std::clamp ((z - 74) / 2, std::min (14, m), m);
    sound::layoutKnobsEven (std::vector<RingKnob*> { &cutoff, &resonance, &mix }, { body.getX(), knobTop, body.getWidth(), kKnobRowHeight });

    const int w = controls.getWidth();
    const int third = std::min (w / 3, 130);
    // The style box takes a third, at most 130, if the type control still fits its natural width.
    // For w = 372 that is 124, leaving 240 for the type; otherwise both get 182.
    int s = w - 8 - third >= typeControl.naturalWidth() ? third : std::max ((w - 8) / 2, 0);
    s = std::min (s, w);
    styleBox.setBounds (controls.getRight() - s, controls.getY(), s, controls.getHeight());
    typeControl.setBounds (controls.getX(), controls.getY(), (w - s) - std::min (w - s, 8), controls.getHeight());
}

void FilterCard::paint (juce::Graphics& g)
{
    static trace::Site site ("FilterCard::paint");
    trace::Scope scope (site);

    card::drawCard (g, getLocalBounds().toFloat());
    if (captionBounds_.getWidth() > 0 && captionBounds_.getHeight() > 0)
    {
        const auto c = captionBounds_.toFloat();
        // The captions line up with the controls below them, so their positions come from the
        // bounds that layoutTall() gave those controls.
        sound::drawCaption (g, "Type", { c.getX(), c.getY(), static_cast<float> (typeControl.getWidth()), c.getHeight() });
        sound::drawCaption (g, "Style", { static_cast<float> (styleBox.getX()), c.getY(), c.getWidth(), c.getHeight() });
    }

    const float titleX = static_cast<float> (kInset + (orderHandle.isVisible() ? 88 : 44));
    const float headerHeight = static_cast<float> (std::min (std::max (getHeight() - 2 * kInset, 0), kHeaderHeight));
    card::drawTitle (g, "Filter", { titleX, static_cast<float> (kInset), 0.0f, headerHeight });

    paintGraph (g);
}

void FilterCard::paintGraph (juce::Graphics& g)
{
    const auto gb = graphBounds_.toFloat();
    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (gb);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (gb, 2.0f);
    // A graph this low shows just its frame, with no curve and no handle.
    if (graphBounds_.getHeight() < kGraphMinHeight)
        return;

    const auto plot = plotArea();
    const std::pair<float, const char*> grid[] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    g.setFont (getDefaultFont (11.0f));
    for (const auto& [hz, text] : grid)
    {
        const auto x = xForHz (hz);
        g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (0.35f));
        const juce::Line<float> line { x, gb.getY() + 4.0f, x, gb.getBottom() - 4.0f };
        drawWithin (g, boxOf (line, 1.5f), [&] { g.drawLine (line, 1.5f); });
        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.drawText (text, juce::Rectangle<float> { x + 4.0f, gb.getBottom() - 18.0f, 40.0f, 14.0f },
                    juce::Justification::centredLeft, false);
    }

    const auto zeroY = yForDb (0.0f);
    const float dashes[] = { 3.0f, 4.0f };
    g.setColour (ZIBColors::COLOR_TEXT_DIM.withMultipliedAlpha (0.6f));
    const juce::Line<float> zeroLine { plot.getX(), zeroY, plot.getRight(), zeroY };
    drawWithin (g, boxOf (zeroLine, 1.0f), [&] { g.drawDashedLine (zeroLine, dashes, 2, 1.0f); });

    juce::Path curve;
    // 201 curve points plus the two corners of the filled area, at three floats per point.
    curve.preallocateSpace (3 * (kCurvePoints + 3));
    curve.startNewSubPath (plot.getX(), yForDb (responseDb (kMinHz)));
    for (int i = 1; i <= kCurvePoints; ++i)
    {
        // Equal ratios between points give equal steps in x. Halfway, at i = 100, the frequency is
        // about 632 Hz, and the last point lands on 20 kHz.
        const auto hz = kMinHz * std::pow (1000.0f, static_cast<float> (i) / static_cast<float> (kCurvePoints));
        curve.lineTo (xForHz (hz), yForDb (responseDb (hz)));
    }
    // The fill uses a copy, so the curve stays open and its stroke does not run along the plot's
    // bottom and sides.
    auto area = curve;
    area.lineTo (plot.getRight(), plot.getBottom());
    area.lineTo (plot.getX(), plot.getBottom());
    area.closeSubPath();
    g.setColour (ZIBColors::COLOR_FILTER_CURVE.withAlpha (0.18f));
    drawWithin (g, area.getBounds(), [&] { g.fillPath (area); });
    g.setColour (ZIBColors::COLOR_FILTER_CURVE.withAlpha (power.getToggleState() ? 1.0f : 0.35f));
    drawWithin (g, curve.getBounds().expanded (3.0f), [&] {
        g.strokePath (curve, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    });

    // Found before the tag and value boxes are placed, as both have to keep clear of the handle.
    const auto point = cutoffPoint();
    const juce::Rectangle<float> inner { gb.getX() + 4.0f, gb.getY() + 4.0f, std::max (gb.getWidth() - 8.0f, 0.0f),
                                         std::max (gb.getHeight() - 8.0f, 0.0f) };
    const auto handleSquare = juce::Rectangle<float> (kHandleSquare, kHandleSquare).withCentre (point);

    juce::Rectangle<float> tagBox;
    if (modulationTag_.isNotEmpty())
    {
        const auto width = boxWidth (modulationTag_);
        tagBox = { inner.getRight() - width, inner.getY(), width, kValueBoxHeight };
        // The tag prefers the top right corner and moves to the top left when the handle is there.
        if (tagBox.intersects (handleSquare))
            tagBox.setX (inner.getX());
        sound::drawValueBox (g, modulationTag_, tagBox, false);
    }

    paintValueBoxes (g, point, tagBox);

    // Drawn last so that it stays on top. Its 14 pixels are smaller than the 18 pixel square the
    // boxes avoid, which leaves a margin of 2 on each side.
    const auto handle = juce::Rectangle<float> (14.0f, 14.0f).withCentre (point);
    drawWithin (g, handle.expanded (1.25f), [&] {
        g.setColour (ZIBColors::COLOR_SURFACE);
        g.fillEllipse (handle);
        g.setColour (dragging_ ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_TEXT);
        g.drawEllipse (handle, 2.5f);
    });
}

void FilterCard::paintValueBoxes (juce::Graphics& g, juce::Point<float> point, juce::Rectangle<float> tagBox)
{
    const auto gb = graphBounds_.toFloat();
    const juce::Rectangle<float> inner { gb.getX() + 4.0f, gb.getY() + 4.0f, std::max (gb.getWidth() - 8.0f, 0.0f),
                                         std::max (gb.getHeight() - 8.0f, 0.0f) };
    const auto handleSquare = juce::Rectangle<float> (kHandleSquare, kHandleSquare).withCentre (point);
    // Shows the cutoff as set, without modulation but within the filter's limits, while the handle
    // follows the live value.
    const auto textA = cutoff.textFor (heldByFilter (cutoff.value()));
    const auto textB = "Q " + resonance.valueText();
    const auto wA = boxWidth (textA);
    const auto wB = boxWidth (textB);
    const auto n = wA + 4.0f + wB;

    const auto il = inner.getX();
    const auto it = inner.getY();
    // The inner max keeps the upper bound from falling below il when the pair is wider than the
    // graph, since std::clamp needs ordered bounds. The pair then starts at the left edge.
    const auto aboveX = std::clamp (point.x - n / 2.0f, il, std::max (il, inner.getRight() - n));
    const auto sideY = std::clamp (point.y - 10.0f, it, std::max (it, inner.getBottom() - kValueBoxHeight));
    // In order of preference: above, below, right, left. The box is 20 high, so an offset of -32
    // ends it 12 above the point, 3 clear of the handle square.
    const juce::Point<float> candidates[] = {
        { aboveX, point.y - 32.0f },
        { aboveX, point.y + 12.0f },
        { point.x + 14.0f, sideY },
        { point.x - 14.0f - n, sideY },
    };
    // The first place wholly inside the graph that covers neither the tag
    // nor the handle; otherwise the corner away from the point.
    juce::Point<float> at { point.x < inner.getCentreX() ? inner.getRight() - n : il,
                            point.y < inner.getCentreY() ? inner.getBottom() - kValueBoxHeight : it };
    for (const auto& c : candidates)
    {
        const juce::Rectangle<float> pair { c.x, c.y, n, kValueBoxHeight };
        // Without a tag, tagBox is empty and only the handle can block a place.
        const bool blocked = (! tagBox.isEmpty() && pair.intersects (tagBox)) || pair.intersects (handleSquare);
        if (inner.contains (pair) && ! blocked)
        {
            at = c;
            break;
        }
    }
    sound::drawValueBox (g, textA, { at.x, at.y, wA, kValueBoxHeight }, dragging_);
    sound::drawValueBox (g, textB, { at.x + wA + 4.0f, at.y, wB, kValueBoxHeight }, dragging_);
}
} // namespace zib::ui
