/*
 * A knob that holds its value in the range's own units and does its input and drawing in
 * proportions from 0 to 1. Drags and keys turn a proportion into a value with fromProportion, fit
 * it with snap and pass it to changeTo, which repaints and notifies. paint goes the other way,
 * from value to proportion to angle. Modulation is kept apart in modulatedProportion_, so showing
 * it never alters value_.
 */
#include "ui/toolkit/RingKnob.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/ValueEntry.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zib::ui
{
namespace
{
// Added to min when max is not above it, so that a range such as 5 to 5 still has a span to divide
// by.
constexpr double kMinSpan = 1e-9;
// Vertical travel for the whole range: 40 pixels up adds 0.25 to the proportion, whatever the
// knob's size.
constexpr double kDragPixelsPerRange = 160.0;
constexpr int kValueTextDragThreshold = 3;
constexpr double kKeyStep = 0.02;
constexpr double kShiftKeyStep = 0.1;
constexpr double kModulationSkip = 0.0005;

// Normal layout.
constexpr float kTextsHeight = 34.0f;
constexpr float kMaxRing = 58.0f;
constexpr float kTextHeight = 16.0f;
constexpr float kValueGap = 2.0f;
constexpr float kLabelOffset = 18.0f;
constexpr int kNormalWidth = 72;
constexpr int kEditorMaxWidth = 64;
constexpr int kEditorHeight = 20;
// Mini layout.
constexpr float kMiniRing = 34.0f;
constexpr float kMiniGap = 6.0f;
constexpr float kMiniLabelHeight = 13.0f;
constexpr int kMiniTextPadding = 44;

// Ring drawing, in units of the 58-pixel design ring.
constexpr float kDesignRing = 58.0f;
constexpr float kArcRadius = 22.0f;
constexpr float kArcThickness = 7.0f;
constexpr float kHubRadius = 14.0f;
constexpr float kHubOutline = 2.5f;
constexpr float kPointerInner = 5.0f;
constexpr float kPointerOuter = 13.0f;
constexpr float kPointerThickness = 3.0f;
constexpr float kSourceRingGap = 2.0f;
constexpr float kSourceRingThickness = 1.75f;
constexpr float kMinRingToDraw = 4.0f;
constexpr float kTrackAlpha = 0.2f;
constexpr double kMinArcProportion = 0.001;
constexpr float kDisabledArcAlpha = 0.6f;
constexpr float kHubLitAlpha = 0.55f;

constexpr float kStartAngle = -0.75f * juce::MathConstants<float>::pi;
constexpr float kSweep = 1.5f * juce::MathConstants<float>::pi;

constexpr float kValueFont = 12.0f;
constexpr float kLabelFont = 12.0f;
constexpr float kMiniValueFont = 13.0f;
constexpr float kMiniLabelFont = 11.0f;
constexpr float kLabelSqueeze = 0.8f;

// One style shared by all knobs. Relaxed access is enough because the number is read on its own
// and orders no other data.
std::atomic<int> gModRingStyle { 0 };

float angleAt (double proportion) { return kStartAngle + static_cast<float> (proportion) * kSweep; }

// Angle 0 is at the top and grows clockwise, with y pointing down, which matches the angles
// addCentredArc takes.
juce::Point<float> pointAt (juce::Point<float> c, float angle, float radius)
{
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// The path belongs to the caller and is cleared first, so it holds just this arc. The stroke is
// centred on radius, half its thickness on either side.
void strokeArc (juce::Graphics& g, juce::Path& path, juce::Point<float> c, float radius, float from, float to,
                float thickness)
{
    path.clear();
    path.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (path, juce::PathStrokeType (thickness));
}

void strokeRadial (juce::Graphics& g, juce::Point<float> c, float angle, float inner, float outer, float thickness)
{
    const juce::Line<float> line { pointAt (c, angle, inner), pointAt (c, angle, outer) };
    drawWithin (g, boxOf (line, thickness), [&] { g.drawLine (line, thickness); });
}

// The formatter wins when there is one. Without it, an interval of 1 or more shows whole numbers
// and anything finer, including 0 for no grid, shows two decimals. The knob's text and the typed
// entry both use this, so they read alike.
juce::String formatValue (const std::function<juce::String (double)>& formatter, double interval, double v)
{
    if (formatter)
        return formatter (v);
    if (interval >= 1.0)
        return juce::String (juce::roundToInt (v));
    return juce::String (v, 2);
}
} // namespace

RingKnob::RingKnob() : RingKnob (juce::String()) {}

RingKnob::RingKnob (const juce::String& label) : label_ (label)
{
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

RingKnob::~RingKnob() = default;

void RingKnob::setLabel (const juce::String& text)
{
    label_ = text;
    repaint();
}

void RingKnob::setRange (double min, double max, double interval, bool logarithmic)
{
    min_ = min;
    max_ = std::max (max, min + kMinSpan);
    interval_ = std::max (interval, 0.0);
    // Logarithmic mapping divides by min, so a range that starts at or below zero stays linear
    // even when asked otherwise.
    logarithmic_ = logarithmic && min > 0.0;
    // Must follow the fields above, which snap reads. The value is refitted without changeTo, so a
    // new range can move it and onChange is not called.
    value_ = snap (value_);
    defaultValue_ = std::clamp (defaultValue_, min_, max_);
    repaint();
}

// Stored as given; it is fitted to the range by a later setRange or by the double click that uses
// it.
void RingKnob::setDefaultValue (double value) { defaultValue_ = value; }

void RingKnob::setValue (double value, juce::NotificationType notification)
{
    // A value that is no number never reaches the control.
    if (! std::isfinite (value))
        return;
    // Any notification type other than dontSendNotification calls onChange within this call, and
    // then only if the fitted value differs from the present one.
    changeTo (snap (value), notification != juce::dontSendNotification);
}

void RingKnob::setProportion (double proportion, juce::NotificationType notification)
{
    // Checked here because the clamp in fromProportion would turn an infinity into an end of the
    // range, which setValue would then accept.
    if (! std::isfinite (proportion))
        return;
    setValue (fromProportion (proportion), notification);
}

double RingKnob::snap (double value) const
{
    // The grid is counted from min_, not from zero: with min 1 and interval 2, a value of 4.2
    // becomes 5.
    if (interval_ > 0.0)
        value = min_ + std::round ((value - min_) / interval_) * interval_;
    // Clamping comes last, so max_ can be reached even off the grid: from 0 to 10 in steps of 4, a
    // value of 10 rounds to 12 and is brought back to 10, while 9 gives 8.
    return std::clamp (value, min_, max_);
}

double RingKnob::proportion() const { return proportionOf (value_); }

double RingKnob::proportionOf (double value) const
{
    value = std::clamp (value, min_, max_);
    if (logarithmic_)
    {
        // A span of 1e-9 on a large min has no logarithm to divide by.
        const auto span = std::log (max_ / min_);
        // Equal ratios take equal shares of the ring: from 20 to 20000, a value of 200 sits at one
        // third.
        return span > 0.0 ? std::log (value / min_) / span : 0.0;
    }
    return (value - min_) / (max_ - min_);
}

double RingKnob::fromProportion (double proportion) const
{
    proportion = std::clamp (proportion, 0.0, 1.0);
    if (logarithmic_)
        return min_ * std::pow (max_ / min_, proportion);
    return min_ + proportion * (max_ - min_);
}

void RingKnob::setFormatter (std::function<juce::String (double)> formatter)
{
    formatter_ = std::move (formatter);
    repaint();
}

void RingKnob::setUp (double min, double max, double interval, bool logarithmic, double initial,
                      std::function<juce::String (double)> formatter)
{
    // The range goes first because fitting the initial value depends on it. Nothing here calls
    // onChange.
    setRange (min, max, interval, logarithmic);
    setDefaultValue (initial);
    setValue (initial, juce::dontSendNotification);
    setFormatter (std::move (formatter));
}

juce::String RingKnob::valueText() const { return textFor (value_); }

juce::String RingKnob::textFor (double value) const { return formatValue (formatter_, interval_, value); }

void RingKnob::setArcColour (juce::Colour colour)
{
    arcColour_ = colour;
    repaint();
}

void RingKnob::setArcColourSource (std::function<juce::Colour()> source)
{
    arcColourSource_ = std::move (source);
    repaint();
}

void RingKnob::setMini (bool mini)
{
    mini_ = mini;
    repaint();
}

void RingKnob::setHubLit (bool lit)
{
    if (hubLit_ == lit)
        return;
    hubLit_ = lit;
    repaint();
}

int RingKnob::naturalWidth() const
{
    if (! mini_)
        return kNormalWidth;
    // The mini width follows the current value's text, so it can change as the value does. The
    // padding of 44 covers the ring of 34 and the gap of 6, with 4 to spare.
    const auto valueWidth = controls::textWidth (getDrawFont (kMiniValueFont).boldened(), valueText());
    const auto labelWidth = controls::textWidth (getDefaultFont (kMiniLabelFont).boldened(), label_);
    return static_cast<int> (std::ceil (std::max (valueWidth, labelWidth))) + kMiniTextPadding;
}

float RingKnob::ringSide() const
{
    const auto h = static_cast<float> (getHeight());
    if (mini_)
        return std::max (std::min (h, kMiniRing), 0.0f);
    // The texts' 34 pixels are taken off the height first: a knob 72 wide and 80 high gets a ring
    // of 46, and one 92 high or more gets the full 58.
    return std::max (std::min ({ h - kTextsHeight, static_cast<float> (getWidth()), kMaxRing }), 0.0f);
}

juce::Rectangle<float> RingKnob::ringBounds() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto side = ringSide();
    if (mini_)
        return { 0.0f, (h - side) / 2.0f, side, side };
    // Centred on the unclamped side, as the texts below are laid out from it.
    const auto unclamped = std::min ({ h - kTextsHeight, w, kMaxRing });
    return { (w - unclamped) / 2.0f, 0.0f, side, side };
}

// Besides placing the text, this is the area where a press may open typed entry, and in the mini
// layout also where the editor goes. There the value ends at mid-height, with the label starting
// below it.
juce::Rectangle<float> RingKnob::valueBounds() const
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto side = ringSide();
    if (mini_)
        return { side + kMiniGap, h / 2.0f - kTextHeight, std::max (w - side - kMiniGap, 0.0f), kTextHeight };
    return { 0.0f, side + kValueGap, w, kTextHeight };
}

void RingKnob::setModulatedValue (double value)
{
    if (! std::isfinite (value))
        return;
    const auto p = std::clamp (proportionOf (value), 0.0, 1.0);
    // Compared with the proportion last accepted, not the last one passed in, so a slow drift
    // still shows once it adds up to 0.0005. The first value after a clear always gets through, as
    // the stored one is negative.
    if (modulatedProportion_ >= 0.0 && std::abs (p - modulatedProportion_) < kModulationSkip)
        return;
    modulatedProportion_ = p;
    // The margin is for marks outside the ring: at full size the dot of OuterArc reaches 22 + 3.5
    // + 2.6 + 3 = 31.1 from the centre, while the ring's half side is 29.
    repaint (ringBounds().expanded (4.0f).getSmallestIntegerContainer());
    if (onModulationChange)
        onModulationChange();
}

void RingKnob::clearModulatedValue()
{
    if (modulatedProportion_ < 0.0)
        return;
    // A negative proportion means no modulation; the other methods test for that sign.
    modulatedProportion_ = -1.0;
    repaint();
    if (onModulationChange)
        onModulationChange();
}

// The modulated value is not snapped to the interval, so it can lie between grid steps.
double RingKnob::liveValue() const
{
    return modulatedProportion_ >= 0.0 ? fromProportion (std::min (modulatedProportion_, 1.0)) : value_;
}

double RingKnob::modulatedProportion() const
{
    return modulatedProportion_ >= 0.0 ? modulatedProportion_ : std::clamp (proportion(), 0.0, 1.0);
}

void RingKnob::setModulationSource (std::function<juce::Colour()> source)
{
    modulationSource_ = std::move (source);
    repaint();
}

// Just stores the style and repaints nothing; a knob takes it up the next time it paints its
// modulation.
void RingKnob::setModRingStyle (ModRingStyle style)
{
    gModRingStyle.store (static_cast<int> (style), std::memory_order_relaxed);
}

RingKnob::ModRingStyle RingKnob::modRingStyle()
{
    return static_cast<ModRingStyle> (gModRingStyle.load (std::memory_order_relaxed));
}

// Expects a value already fitted to the range, as it does no checking of its own. An unchanged
// value causes neither a repaint nor a call.
void RingKnob::changeTo (double value, bool notify)
{
    if (value == value_)
        return;
    value_ = value;
    repaint();
    // Called after value_ is set, so a handler that reads the knob sees the new value.
    if (notify && onChange)
        onChange (value_);
}

void RingKnob::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site { "RingKnob::mouseDown" };
    trace::Scope scope { site };

    // Drags are measured from this starting point and not added up move by move, so snapping to
    // the interval loses no travel.
    dragStartProportion_ = proportion();
    moved_ = false;

    if (controls::isPopupClick (e.mods))
    {
        pressedOnValue_ = false;
        // When onContextClick is set, onContextMenu is not consulted, even on a disabled knob
        // where the click then does nothing.
        if (onContextClick)
        {
            if (isEnabled())
                onContextClick();
        }
        else if (onContextMenu)
        {
            juce::PopupMenu menu;
            onContextMenu (menu);
            // An empty menu is not opened. The call returns at once, with the menu still showing.
            if (menu.getNumItems() > 0)
                menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
        }
        return;
    }

    pressedOnValue_ = valueBounds().contains (e.position);
    grabKeyboardFocus();
}

void RingKnob::mouseDrag (const juce::MouseEvent& e)
{
    static trace::Site site { "RingKnob::mouseDrag" };
    trace::Scope scope { site };

    if (! isEnabled() || controls::isPopupClick (e.mods))
        return;
    // A press on the value text may be a click that opens typed entry.
    if (pressedOnValue_ && ! moved_ && e.getDistanceFromDragStart() < kValueTextDragThreshold)
        return;

    // Once set, the threshold no longer applies for this press, and letting go on the value text
    // does not open the editor, even if the pointer came back.
    moved_ = true;
    const auto dy = static_cast<double> (e.getDistanceFromDragStartY());
    // y grows downwards, so an upward drag has a negative dy and raises the value: from 0.5, a dy
    // of -40 gives 0.75.
    const auto p = std::clamp (dragStartProportion_ - dy / kDragPixelsPerRange, 0.0, 1.0);
    changeTo (snap (fromProportion (p)), true);
}

void RingKnob::mouseUp (const juce::MouseEvent& e)
{
    if (pressedOnValue_ && ! moved_ && e.mouseWasClicked())
        showValueEditor();
    // Cleared after each press, whether or not it opened the editor.
    pressedOnValue_ = false;
}

void RingKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // Snapped here because setDefaultValue keeps its argument unfitted.
    if (isEnabled())
        changeTo (snap (defaultValue_), true);
}

// Returning false leaves the key to JUCE, which offers it to the parent components; a disabled
// knob does so for every key.
bool RingKnob::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        showValueEditor();
        return true;
    }

    const auto code = key.getKeyCode();
    int direction = 0;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        direction = -1;
    if (direction == 0)
        return false;

    step (direction, key.getModifiers().isShiftDown());
    return true;
}

// Moves by 2% of the ring, or 10% when large, so on a logarithmic range a step multiplies the
// value.
void RingKnob::step (int direction, bool large)
{
    const auto amount = large ? kShiftKeyStep : kKeyStep;
    auto next = fromProportion (std::clamp (proportion() + direction * amount, 0.0, 1.0));
    if (interval_ > 0.0)
    {
        // Every press moves at least one grid step.
        if (snap (next) == value_)
            next = value_ + direction * interval_;
        next = snap (next);
    }
    changeTo (std::clamp (next, min_, max_), true);
}

// The hub's outline shows the focus, hence a repaint on gaining and losing it.
void RingKnob::focusGained (FocusChangeType) { repaint(); }

void RingKnob::focusLost (FocusChangeType) { repaint(); }

juce::Rectangle<int> RingKnob::editorArea() const
{
    const auto side = ringSide();
    if (mini_)
    {
        const auto area = valueBounds();
        return { juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
                 static_cast<int> (kTextHeight) };
    }
    // In the normal layout the editor is centred directly under the ring and no wider than the
    // knob itself.
    const int width = std::min (getWidth(), kEditorMaxWidth);
    return { (getWidth() - width) / 2, juce::roundToInt (side), width, kEditorHeight };
}

void RingKnob::showValueEditor()
{
    if (! isEnabled())
        return;

    ValueEntry::Spec spec;
    spec.min = min_;
    spec.max = max_;
    spec.interval = interval_;
    spec.value = value_;
    // Captures copies of the formatter and interval instead of the knob, so the function does not
    // depend on the knob's lifetime.
    spec.format = [formatter = formatter_, interval = interval_] (double v)
    { return formatValue (formatter, interval, v); };

    ValueEntry::openFor (*this, editorArea(), spec,
                         [safe = juce::Component::SafePointer<RingKnob> (this)] (double v)
                         {
                             if (auto* knob = safe.getComponent())
                                 knob->setValue (v, juce::sendNotificationSync);
                         });
}

// The source, when set, is asked at every call and wins over the fixed colour. A transparent fixed
// colour stands for the accent colour.
juce::Colour RingKnob::arcColour() const
{
    if (arcColourSource_)
        return arcColourSource_();
    return arcColour_.isTransparent() ? ZIBColors::COLOR_ACCENT : arcColour_;
}

void RingKnob::paint (juce::Graphics& g)
{
    static trace::Site site { "RingKnob::paint" };
    trace::Scope scope { site };

    const bool enabled = isEnabled();
    const auto textColour = enabled ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM;
    const auto ring = ringBounds();
    const auto side = ring.getWidth();

    // A ring too small to draw is left out, but the texts below are still drawn.
    if (side > kMinRingToDraw)
    {
        const auto c = ring.getCentre();
        // Scales the design measures to the actual ring: 1 at 58 pixels, about 0.59 for the mini
        // ring of 34.
        const auto o = side / kDesignRing;
        const auto radius = kArcRadius * o;
        const auto thickness = kArcThickness * o;
        const auto p = std::clamp (proportion(), 0.0, 1.0);
        const auto endAngle = kStartAngle + kSweep;

        g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (kTrackAlpha));
        strokeArc (g, scratch_, c, radius, kStartAngle, endAngle, thickness);

        auto arc = arcColour();
        if (p > kMinArcProportion)
        {
            auto valueColour = arc;
            if (! enabled)
                valueColour = controls::dimmedForDisabled (valueColour).withMultipliedAlpha (kDisabledArcAlpha);
            g.setColour (valueColour);
            strokeArc (g, scratch_, c, radius, kStartAngle, angleAt (p), thickness);
        }

        if (modulationSource_)
        {
            auto source = modulationSource_();
            g.setColour (enabled ? source : controls::dimmedForDisabled (source));
            // At full size this ring is centred at 22 + 3.5 + 2 = 27.5, just outside the value
            // arc, and ends at 28.375, within the half side of 29.
            strokeArc (g, scratch_, c, radius + thickness / 2.0f + kSourceRingGap * o, kStartAngle, endAngle,
                       kSourceRingThickness * o);
        }

        // Drawn over the track and value arc but before the hub and pointer. A disabled knob keeps
        // its modulated proportion and just does not show it.
        if (enabled && modulatedProportion_ >= 0.0)
            paintModulation (g, c, o);

        const auto hub = juce::Rectangle<float> (2.0f * kHubRadius * o, 2.0f * kHubRadius * o).withCentre (c);
        drawWithin (g, hub.expanded (kHubOutline * o / 2.0f), [&] {
            g.setColour (ZIBColors::COLOR_SURFACE);
            g.fillEllipse (hub);
            if (hubLit_)
            {
                g.setColour ((enabled ? arc : controls::dimmedForDisabled (arc)).withMultipliedAlpha (kHubLitAlpha));
                g.fillEllipse (hub);
            }
            // The argument false counts focus on the knob itself, not on a child component.
            g.setColour (hasKeyboardFocus (false) ? ZIBColors::COLOR_ACCENT : textColour);
            g.drawEllipse (hub, kHubOutline * o);
        });

        g.setColour (textColour);
        // The pointer marks the set value, not the modulated one.
        strokeRadial (g, c, angleAt (p), kPointerInner * o, kPointerOuter * o, kPointerThickness * o);
    }

    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    if (! mini_)
    {
        g.setColour (textColour);
        g.setFont (getDrawFont (kValueFont).boldened());
        g.drawText (valueText(), valueBounds(), juce::Justification::centred, false);
        g.setFont (getDefaultFont (kLabelFont).boldened());
        // With the full ring the value text spans 60 to 76 and the label starts at 58 + 18 = 76.
        // The label may take two lines, squeezed to no less than 80% of its width.
        const juce::Rectangle<float> labelArea (0.0f, std::round (side + kLabelOffset), w, kTextHeight);
        g.drawFittedText (label_, labelArea.toNearestInt(), juce::Justification::centredTop, 2, kLabelSqueeze);
    }
    else
    {
        g.setColour (textColour);
        g.setFont (getDrawFont (kMiniValueFont).boldened());
        g.drawText (valueText(), valueBounds(), juce::Justification::bottomLeft, false);
        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.setFont (getDefaultFont (kMiniLabelFont).boldened());
        const juce::Rectangle<float> labelArea (side + kMiniGap, h / 2.0f, std::max (w - side - kMiniGap, 0.0f),
                                                kMiniLabelHeight);
        g.drawText (label_, labelArea, juce::Justification::topLeft, true);
    }
}

// Shows the stretch between the set proportion b and the modulated one m. The caller must make
// sure there is modulation, since a negative m would give an angle before the arc's start.
void RingKnob::paintModulation (juce::Graphics& g, juce::Point<float> c, float o) const
{
    const auto b = std::clamp (proportion(), 0.0, 1.0);
    const auto m = modulatedProportion_;
    const auto colour = modulationSource_ ? modulationSource_() : ZIBColors::COLOR_ACCENT;
    const auto radius = kArcRadius * o;
    const auto thickness = kArcThickness * o;
    // Sorted so that the arc is drawn forwards whichever way the modulation pulls.
    const auto from = angleAt (std::min (b, m));
    const auto to = angleAt (std::max (b, m));

    switch (modRingStyle())
    {
        case ModRingStyle::OuterArc:
        {
            // Centred at 28.1 at full size, so it lies over the source ring drawn earlier.
            const auto outer = radius + thickness / 2.0f + 2.6f * o;
            g.setColour (colour);
            strokeArc (g, scratch_, c, outer, from, to, 3.4f * o);
            const auto dot = juce::Rectangle<float> (6.0f * o, 6.0f * o).withCentre (pointAt (c, angleAt (m), outer));
            drawWithin (g, dot, [&] { g.fillEllipse (dot); });
            break;
        }
        case ModRingStyle::RingOverlay:
            // Translucent, so the value arc stays visible beneath; the solid tick then marks m,
            // from 17 to 29 at full size.
            g.setColour (colour.withAlpha (0.45f));
            strokeArc (g, scratch_, c, radius, from, to, thickness);
            g.setColour (colour);
            strokeRadial (g, c, angleAt (m), radius - thickness / 2.0f - 1.5f * o, radius + thickness / 2.0f + 3.5f * o,
                          2.6f * o);
            break;
        case ModRingStyle::RingFill:
            // Upward modulation extends the value arc in the modulation colour. Equal proportions
            // draw neither arc, just the mark below.
            if (b < m)
            {
                g.setColour (colour);
                strokeArc (g, scratch_, c, radius, angleAt (b), angleAt (m), thickness);
            }
            else if (b > m)
            {
                // Cover the value arc back to the modulated angle, then tint it.
                g.setColour (ZIBColors::COLOR_SURFACE);
                strokeArc (g, scratch_, c, radius, angleAt (m), angleAt (b), thickness);
                g.setColour (colour.withAlpha (0.3f));
                strokeArc (g, scratch_, c, radius, angleAt (m), angleAt (b), thickness);
            }
            // Marks the set value, whose place the recoloured arc would otherwise make hard to
            // tell.
            g.setColour (ZIBColors::COLOR_TEXT);
            strokeRadial (g, c, angleAt (b), radius - thickness / 2.0f, radius + thickness / 2.0f, 1.5f * o);
            break;
    }
}
} // namespace zib::ui
