/*
 * Draws and operates an integer field between a decrement and an increment part. Clicks on the
 * parts, arrow keys, the text editor, the popup menu and setValue() all end in changeTo(), which
 * stores the value, repaints and notifies, and does nothing when the value stays the same. The
 * bounds methods and the zone constants serve both painting and hit testing, so a change to one
 * must be matched in the other. A modulated value is kept apart as a proportion of the range; it
 * moves a marker on a track below the text and never changes value_.
 */
#include "ui/toolkit/ValueStepper.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/Trace.h"
#include "ui/toolkit/ValueEntry.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
constexpr int kMinValueWidth = 24;
// Twice kZoneWidth; the two must change together, since painting and layout mix them.
constexpr int kPartsWidth = 68;     // both parts with their separators
constexpr float kPartInset = 2.0f;
constexpr float kPartWidth = 30.0f;
// The 2 px inset, the 30 px part and the 2 px separator.
constexpr float kZoneWidth = 34.0f; // a part's hit zone, separator included
constexpr float kSeparator = 2.0f;
constexpr float kTextInset = 38.0f;
constexpr float kTextPadding = 8.0f;
constexpr float kTrackInset = 40.0f;
constexpr float kTrackHeight = 3.0f;
// Distance from the component's bottom edge up to the top of the track, not to its bottom.
constexpr float kTrackBottom = 7.0f;
constexpr float kOutline = 2.0f;
constexpr float kFontHeight = 13.0f;
// The smallest horizontal scale the text may be squeezed to before it is shortened.
constexpr float kSqueeze = 0.8f;
constexpr float kGlyphShare = 0.2f;
constexpr float kBarThickness = 2.5f;
constexpr float kMenuArrowMax = 14.0f;
constexpr float kMenuArrowWidth = 7.0f;
constexpr float kMenuArrowHeight = 5.0f;
constexpr float kMenuGapMax = 6.0f;
constexpr float kTrackAlpha = 0.35f;
constexpr float kMarkerWidth = 2.5f;
constexpr float kMarkerHeight = 7.0f;
// Modulation moves smaller than this on the track are not stored or repainted.
constexpr double kHalfPixel = 0.5;
constexpr float kChevronShare = 0.18f;
constexpr float kChevronThickness = 2.5f;

// A free function, so the editor's format lambda can use a copied formatter without holding the
// stepper.
juce::String formatValue (const std::function<juce::String (int)>& formatter, int v)
{
    return formatter ? formatter (v) : juce::String (v);
}
} // namespace

ValueStepper::ValueStepper (Glyphs glyphs) : glyphs_ (glyphs)
{
    // Without this the arrow keys and Return would not reach keyPressed().
    setWantsKeyboardFocus (true);
}

ValueStepper::~ValueStepper() = default;

void ValueStepper::setRange (int a, int b)
{
    // The ends may come in either order. The value is pulled into the new range without calling
    // onChange, so a caller that must know has to read it back.
    min_ = std::min (a, b);
    max_ = std::max (a, b);
    value_ = std::clamp (value_, min_, max_);
    repaint();
}

void ValueStepper::setValue (int value, juce::NotificationType notification)
{
    // Every notification type except dontSendNotification calls onChange synchronously, inside
    // this call.
    changeTo (std::clamp (value, min_, max_), notification != juce::dontSendNotification);
}

bool ValueStepper::canStep (int direction) const
{
    // With wrapping, both directions are open at both ends, provided the range holds more than one
    // value.
    if (wrap_ && min_ < max_)
        return true;
    return direction < 0 ? value_ > min_ : value_ < max_;
}

void ValueStepper::step (int delta, juce::NotificationType notification)
{
    if (delta == 0)
        return;
    const bool notify = notification != juce::dontSendNotification;
    if (wrap_ && min_ < max_)
    {
        // Mathematical modulo in 64 bits, so -1 from min gives max and a full
        // int range does not overflow.
        const auto n = static_cast<long long> (max_) - min_ + 1;
        // For example, with a range of 0 to 4, value 1 and delta -3, the remainder is -2, and
        // adding n = 5 gives offset 3. C++ keeps the sign of the dividend, hence the correction.
        auto offset = (static_cast<long long> (value_) - min_ + delta) % n;
        if (offset < 0)
            offset += n;
        changeTo (static_cast<int> (min_ + offset), notify);
        return;
    }
    // Only the sign of delta matters here. A step larger than the room left still moves, to the
    // end: 98 plus 10 in 0 to 100 gives 100.
    if (! canStep (delta))
        return;
    const auto next = std::clamp (static_cast<long long> (value_) + delta, static_cast<long long> (min_),
                                  static_cast<long long> (max_));
    changeTo (static_cast<int> (next), notify);
}

void ValueStepper::changeTo (int value, bool notify)
{
    // Also ends feedback loops: an onChange handler that sets the same value again stops here.
    if (value == value_)
        return;
    // Stored before onChange runs, so a handler that reads the stepper sees the new value.
    value_ = value;
    repaint();
    if (notify && onChange)
        onChange (value_);
}

void ValueStepper::setFormatter (std::function<juce::String (int)> formatter)
{
    formatter_ = std::move (formatter);
    repaint();
}

juce::String ValueStepper::valueText() const { return formatValue (formatter_, value_); }

void ValueStepper::setValueWidth (int width)
{
    // Affects naturalWidth() alone; the component is not resized, and the drawn field follows
    // getWidth().
    valueWidth_ = std::max (width, kMinValueWidth);
    repaint();
}

int ValueStepper::naturalWidth() const { return valueWidth_ + kPartsWidth; }

juce::Rectangle<float> ValueStepper::decrementBounds() const
{
    // Inset from the edges and clamped at zero height, so a very low component gives an empty
    // rectangle and not a negative one.
    return { kPartInset, kPartInset, kPartWidth, std::max (static_cast<float> (getHeight()) - 2.0f * kPartInset, 0.0f) };
}

juce::Rectangle<float> ValueStepper::incrementBounds() const
{
    return { static_cast<float> (getWidth()) - kPartInset - kPartWidth, kPartInset, kPartWidth,
             std::max (static_cast<float> (getHeight()) - 2.0f * kPartInset, 0.0f) };
}

juce::Rectangle<float> ValueStepper::valueBounds() const
{
    // At the natural width for a value width of 60, which is 128, the field runs from x 34 to 94.
    return { kZoneWidth, 0.0f, std::max (static_cast<float> (getWidth() - kPartsWidth), 0.0f),
             static_cast<float> (getHeight()) };
}

juce::Rectangle<float> ValueStepper::modTrackBounds() const
{
    // At a height of 28 the track covers y 21 to 24. Its width is clamped to zero below 80 px.
    return { kTrackInset, static_cast<float> (getHeight()) - kTrackBottom,
             std::max (static_cast<float> (getWidth()) - 2.0f * kTrackInset, 0.0f), kTrackHeight };
}

ValueStepper::Part ValueStepper::partAt (juce::Point<float> point) const
{
    const auto w = static_cast<float> (getWidth());
    // None stands both for a point outside and for one over the value field; mouseDown() tells
    // them apart. Edges are half-open, so each point falls in one zone at most, and if the
    // component is too narrow for both zones the decrement one wins.
    if (point.y < 0.0f || point.y >= static_cast<float> (getHeight()))
        return None;
    if (point.x >= 0.0f && point.x < kZoneWidth)
        return Decrement;
    if (point.x >= w - kZoneWidth && point.x < w)
        return Increment;
    return None;
}

void ValueStepper::setValueMenu (bool on)
{
    if (valueMenu_ == on)
        return;
    valueMenu_ = on;
    repaint();
}

void ValueStepper::setWrap (bool wrap) { wrap_ = wrap; }

void ValueStepper::setShiftStep (int step) { shiftStep_ = step; }

double ValueStepper::proportionOf (double x) const
{
    // A single-value range would divide by zero. The subtraction below is done in double, so a
    // full int range does not overflow.
    if (min_ >= max_)
        return 0.0;
    return std::clamp ((x - min_) / (static_cast<double> (max_) - min_), 0.0, 1.0);
}

void ValueStepper::setModulationSource (std::function<juce::Colour()> source)
{
    modulationSource_ = std::move (source);
    repaint();
}

void ValueStepper::setModulatedValue (double value)
{
    // NaN or infinity is ignored and the marker stays where it was.
    if (! std::isfinite (value))
        return;
    const auto p = proportionOf (value);
    const auto track = modTrackBounds().getWidth();
    // A negative stored proportion means no modulation, so the first value always passes. On a
    // track 48 px wide a change of 0.01 is 0.48 px and is skipped. The stored proportion is then
    // left alone, so small moves add up against the last accepted position instead of being lost.
    if (modulatedProportion_ >= 0.0 && std::abs (p - modulatedProportion_) * std::max (track, 1.0f) < kHalfPixel)
        return;
    modulatedProportion_ = p;
    // Repaints just the strip the marker can touch: it starts 2 px above the track, as in paint(),
    // and reaches 2 px beyond each of its ends. A change to the marker's size or place has to be
    // made here too.
    repaint (static_cast<int> (kTextInset), juce::roundToInt (static_cast<float> (getHeight()) - 9.0f),
             juce::roundToInt (std::max (track + 4.0f, 0.0f)), static_cast<int> (kMarkerHeight));
}

void ValueStepper::clearModulatedValue()
{
    if (modulatedProportion_ < 0.0)
        return;
    modulatedProportion_ = -1.0;
    repaint();
}

double ValueStepper::liveValue() const
{
    // Computed back from the stored proportion, so it is held within the range and can trail the
    // last value passed in by less than half a track pixel.
    if (modulatedProportion_ >= 0.0)
        return min_ + modulatedProportion_ * (static_cast<double> (max_) - min_);
    return value_;
}

void ValueStepper::mouseMove (const juce::MouseEvent& e)
{
    static trace::Site site { "ValueStepper::mouseMove" };
    trace::Scope scope { site };

    const auto part = partAt (e.position);
    // Repaints on a change of part alone, not on each move of the mouse.
    if (part == hovered_)
        return;
    hovered_ = part;
    repaint();
}

void ValueStepper::mouseExit (const juce::MouseEvent&)
{
    if (hovered_ == None)
        return;
    hovered_ = None;
    repaint();
}

void ValueStepper::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site { "ValueStepper::mouseDown" };
    trace::Scope scope { site };

    // Cleared before the early return, so a press with another button cannot leave an old flag for
    // mouseUp().
    pressedOnValue_ = false;
    if (! isEnabled() || ! e.mods.isLeftButtonDown())
        return;

    // Shift replaces the step of one with shiftStep_, as keyPressed() does for the arrows.
    const int amount = e.mods.isShiftDown() ? shiftStep_ : 1;
    switch (partAt (e.position))
    {
        case Decrement: step (-amount, juce::sendNotificationSync); break;
        case Increment: step (amount, juce::sendNotificationSync); break;
        case None:
            // A press on the value just sets the flag; the editor or menu opens on release.
            pressedOnValue_ = e.position.y >= 0.0f && e.position.y < static_cast<float> (getHeight())
                              && e.position.x >= kZoneWidth && e.position.x < static_cast<float> (getWidth()) - kZoneWidth;
            break;
    }
}

void ValueStepper::mouseUp (const juce::MouseEvent& e)
{
    // mouseWasClicked() is false after a drag, so pressing on the value and dragging away opens
    // nothing.
    if (pressedOnValue_ && e.mouseWasClicked())
    {
        if (valueMenu_)
            showValueMenu();
        else
            showValueEditor();
    }
    pressedOnValue_ = false;
}

bool ValueStepper::keyPressed (const juce::KeyPress& key)
{
    // Returning false hands the key on, so a disabled stepper does not swallow it.
    if (! isEnabled())
        return false;
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        // Opens the text editor even when valueMenu_ is set; the menu is reached by a click.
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

    // The key counts as handled even when the value is at an end and does not move, so it is not
    // passed on to the parent.
    step (direction * (key.getModifiers().isShiftDown() ? shiftStep_ : 1), juce::sendNotificationSync);
    return true;
}

// The outline colour in paint() depends on the focus.
void ValueStepper::focusGained (FocusChangeType) { repaint(); }

void ValueStepper::focusLost (FocusChangeType) { repaint(); }

void ValueStepper::showValueEditor()
{
    if (! isEnabled())
        return;

    ValueEntry::Spec spec;
    spec.min = min_;
    spec.max = max_;
    // A whole-number interval lets ValueEntry::parse() go through the formatter's labels one by
    // one, as long as the range has at most 512 steps.
    spec.interval = 1.0;
    spec.value = value_;
    // Copies the formatter, so the open editor keeps working with it after setFormatter() replaces
    // the member.
    spec.format = [formatter = formatter_] (double v) { return formatValue (formatter, juce::roundToInt (v)); };

    // One pixel inside the value field on each side: a width of 128 gives x 35 and a width of 58.
    const juce::Rectangle<int> area (static_cast<int> (kZoneWidth) + 1, 1,
                                     std::max (juce::roundToInt (static_cast<float> (getWidth() - kPartsWidth)) - 2, 0),
                                     std::max (getHeight() - 2, 0));
    ValueEntry::openFor (*this, area, spec,
                         [safe = juce::Component::SafePointer<ValueStepper> (this)] (double v)
                         {
                             if (auto* stepper = safe.getComponent())
                                 stepper->setValue (juce::roundToInt (v), juce::sendNotificationSync);
                         });
}

void ValueStepper::showValueMenu()
{
    if (! isEnabled())
        return;

    juce::PopupMenu menu;
    for (int v = min_; v <= max_; ++v)
    {
        // Ids start at 1 because the menu reports 0 when it is dismissed. With min -2 the value 3
        // gets id 6, and the callback turns it back with 6 - 2 - 1 = 3.
        menu.addItem (v - min_ + 1, formatValue (formatter_, v), true, v == value_);
        if (v == max_)
            break; // max may be the largest int
    }

    const auto field = valueBounds().toNearestInt();
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetScreenArea (localAreaToGlobal (field))
                            .withMinimumWidth (field.getWidth()),
                        [safe = juce::Component::SafePointer<ValueStepper> (this)] (int id)
                        {
                            // The menu is asynchronous, so the stepper may be gone when a choice
                            // arrives.
                            auto* stepper = safe.getComponent();
                            if (id < 1 || stepper == nullptr)
                                return;
                            // Computed in 64 bits and capped at the current max_, as the range may
                            // have shrunk while the menu was open.
                            const auto chosen = static_cast<long long> (id) + stepper->min_ - 1;
                            stepper->changeTo (static_cast<int> (std::min (static_cast<long long> (stepper->max_), chosen)),
                                               true);
                        });
}

void ValueStepper::paint (juce::Graphics& g)
{
    static trace::Site site { "ValueStepper::paint" };
    trace::Scope scope { site };

    const bool enabled = isEnabled();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto border = enabled ? ZIBColors::COLOR_CONTROL_BORDER : ZIBColors::COLOR_CHORD_BORDER;

    // Layers go from back to front: background, parts, separators, text, modulation, and the
    // outline last, so that it covers whatever reaches the edge.
    g.fillAll (enabled ? ZIBColors::COLOR_CONTROL_INACTIVE : ZIBColors::COLOR_CHORD_BG);
    paintPart (g, Decrement, enabled);
    paintPart (g, Increment, enabled);

    g.setColour (border);
    g.fillRect (kZoneWidth - kSeparator, 0.0f, kSeparator, h);
    g.fillRect (w - kZoneWidth, 0.0f, kSeparator, h);

    const auto textColour = enabled ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM;
    g.setColour (textColour);
    g.setFont (getDefaultFont (kFontHeight).boldened());
    auto room = w - static_cast<float> (kPartsWidth);
    auto x = kTextInset;
    if (valueMenu_)
    {
        // The arrow takes a cell at the right end of the field, and an equal gap on both sides
        // keeps the text centred in what is left. With room 60 the cell is 14 wide and the gap 6,
        // so 40 remain and the text starts at x 44. Each std::min keeps the parts from exceeding a
        // narrow field.
        const auto arrow = std::min (room, kMenuArrowMax);
        const auto left = room + kZoneWidth - arrow + (arrow - kMenuArrowWidth) / 2.0f;
        const auto top = (h - kMenuArrowHeight) / 2.0f;
        juce::Path triangle;
        triangle.addTriangle (left, top, left + kMenuArrowWidth, top, left + kMenuArrowWidth / 2.0f, top + kMenuArrowHeight);
        g.fillPath (triangle);
        const auto gap = std::min (room - arrow, kMenuGapMax);
        x = static_cast<float> (juce::roundToInt (kZoneWidth + gap)) + 4.0f;
        room = room - arrow - gap;
    }
    // One line; the padding leaves 4 px free on each side of the text.
    g.drawFittedText (valueText(),
                      juce::Rectangle<int> (static_cast<int> (x), 0,
                                            std::max (juce::roundToInt (room) - static_cast<int> (kTextPadding), 0),
                                            getHeight()),
                      juce::Justification::centred, 1, kSqueeze);

    // Asked for its colour on each paint. The faint track shows whenever a source is set; the bar
    // and marker also need a modulated value and an enabled stepper.
    if (modulationSource_)
    {
        auto colour = modulationSource_();
        if (! enabled)
            colour = controls::dimmedForDisabled (colour);
        const auto track = modTrackBounds();
        g.setColour (colour.withMultipliedAlpha (kTrackAlpha));
        g.fillRect (track);
        if (modulatedProportion_ >= 0.0 && enabled)
        {
            const auto a = track.getX() + track.getWidth() * static_cast<float> (modulatedProportion_);
            const auto b = track.getX() + track.getWidth() * static_cast<float> (proportionOf (value_));
            g.setColour (colour);
            // The bar spans from the set value to the modulated one, whichever lies further left.
            // On a 48 px track at x 40, proportions of 0.5 and 0.75 give a bar from 64 to 76 with
            // the marker centred on 76.
            g.fillRect (std::min (a, b), track.getY(), std::abs (a - b), kTrackHeight);
            g.fillRect (a - kMarkerWidth / 2.0f, track.getY() - 2.0f, kMarkerWidth, kMarkerHeight);
        }
    }

    g.setColour (hasKeyboardFocus (false) ? ZIBColors::COLOR_ACCENT : border);
    drawOutline (g, getLocalBounds().toFloat(), kOutline);
}

void ValueStepper::paintPart (juce::Graphics& g, Part part, bool enabled) const
{
    const bool increment = part == Increment;
    const auto area = increment ? incrementBounds() : decrementBounds();
    // At an end without wrapping the part is drawn dim and does not light up under the mouse,
    // although hovered_ still records it.
    const bool available = enabled && canStep (increment ? 1 : -1);

    auto glyph = ZIBColors::COLOR_TEXT_DIM;
    if (available && hovered_ == part)
    {
        g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE);
        g.fillRect (area);
        glyph = ThemeRegistry::instance().resolve ("text.onActive");
    }
    else if (available)
    {
        glyph = ZIBColors::COLOR_TEXT;
    }

    // Any glyph style other than Bars draws chevrons, with the increment pointing right.
    if (glyphs_ != Bars)
    {
        controls::drawChevron (g, area, increment, glyph);
        return;
    }
    // Half the bar's length, so the glyph scales with the shorter side: a part of 30 by 24 gives
    // 4.8. The decrement is the horizontal bar; the increment adds a vertical one to make a plus.
    const auto m = kGlyphShare * std::min (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    g.setColour (glyph);
    g.fillRect (c.x - m, c.y - kBarThickness / 2.0f, 2.0f * m, kBarThickness);
    if (increment)
        g.fillRect (c.x - kBarThickness / 2.0f, c.y - m, kBarThickness, 2.0f * m);
}

namespace controls
{
void drawChevron (juce::Graphics& g, juce::Rectangle<float> area, bool pointsRight, juce::Colour colour)
{
    const auto h = kChevronShare * std::min (area.getWidth(), area.getHeight());
    // The sign of l mirrors the shape: the tip lies at half of l from the centre and the two open
    // ends at the same distance on the other side, so the chevron stays centred either way.
    const auto l = pointsRight ? h : -h;
    const auto c = area.getCentre();
    juce::Path chevron;
    chevron.startNewSubPath (c.x - l / 2.0f, c.y - h);
    chevron.lineTo (c.x + l / 2.0f, c.y);
    chevron.lineTo (c.x - l / 2.0f, c.y + h);
    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (kChevronThickness, juce::PathStrokeType::mitered,
                                                 juce::PathStrokeType::square));
}
} // namespace controls
} // namespace zib::ui
