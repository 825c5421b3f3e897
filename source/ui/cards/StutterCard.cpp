/*
 * Lays out, draws and runs the stutter panel: eight rate pads on the left, the repeat shape with
 * its graph in the middle, automatic triggering on the right. A control's callback goes through
 * edit() and commit() to setState(), which clamps the values and writes them back to the controls;
 * the owner's onChange then gets the clamped state. Pads take a separate path: the mouse handlers
 * report press and release, and the light to show comes in through setPadLight(). resized() stores
 * the column, pad and caption rectangles that painting and hit testing read, so it has to run
 * before them.
 */
#include "ui/cards/StutterCard.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
namespace st = dsp::stutter;

// Entry i labels pad i, left to right and then down, so index 4 ("1/16 T") starts the second row.
const char* const kRateNames[StutterCard::kNumPads] = { "1/4", "1/8", "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "1/64" };

constexpr int kCardWidth = 1400;
constexpr int kCardHeight = 262;
constexpr int kColumnInset = 14;
constexpr int kHeaderHeight = 30;
constexpr int kColumnGap = 12;
constexpr int kBodyGap = 10;
constexpr int kSwitchHeight = 24;
constexpr int kShapeControlHeight = 26;
constexpr int kPadGap = 10;
constexpr int kMinPadSide = 40;
constexpr int kKnobSize = 72;
constexpr int kKnobRowHeight = 92;
constexpr int kKnobGap = 8;
// Three 72 px columns with two 8 px gaps make 232, and two columns with one gap make 152. Both
// must follow kKnobSize and kKnobGap.
constexpr int kKnobBlockAudio = 232;
constexpr int kKnobBlockPlain = 152;
constexpr int kGraphGap = 16;
constexpr int kAutoWidth = 300;
// A 16 px caption above a 26 px control fills this height exactly.
constexpr int kAutoRowHeight = 42;
constexpr int kCaptionHeight = 16;
constexpr int kPadRepaintMargin = 6;
constexpr float kTitleFont = 18.0f;

juce::Font titleFont()
{
    return getDefaultFont (kTitleFont).boldened();
}

int titleWidth (const juce::String& text)
{
    return juce::roundToInt (controls::textWidth (titleFont(), text));
}

// Takes up to n pixels off the top of area; never more than it holds.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int n)
{
    return area.removeFromTop (std::min (area.getHeight(), std::max (n, 0)));
}

// Places a switch of its natural width right-aligned in a header.
void placeHeaderSwitch (SwitchToggle& toggle, juce::Rectangle<int> header)
{
    // The switch keeps its natural width even in a header too narrow for it; the excess then hangs
    // over both sides equally. With 60 px of header and a 100 px switch, it starts 20 px left of
    // the header.
    const int n = toggle.naturalWidth();
    const int m = std::min (header.getWidth(), n);
    toggle.setBounds (header.getRight() - m + (m - n) / 2, header.getY() + (header.getHeight() - kSwitchHeight) / 2, n,
                      kSwitchHeight);
}

// The inverse of everyControl's callback for 1, 2 and 4 bars. Values between fall to the lower
// choice, so 3 selects "2 Bars".
int everyIndex (int every)
{
    if (every <= 1)
        return 0;
    return every >= 4 ? 2 : 1;
}

// Rounds down to the nearest choice in the same way: 1.5 beats selects "1 Beat", and anything
// under one beat selects "1/2 Beat".
int lengthIndex (float length)
{
    if (length >= 2.0f)
        return 2;
    return length >= 1.0f ? 1 : 0;
}
} // namespace

StutterCard::StutterCard()
    : startControl ({ "1/16", "1/8", "Beat", "Bar" }, 1),
      reverseControl ({ "Off", "Every 2nd", "All" }, 0),
      everyControl ({ "1 Bar", "2 Bars", "4 Bars" }, 1),
      lengthControl ({ "1/2 Beat", "1 Beat", "2 Beats" }, 1),
      rateControl ({ "Pad", "Random", "Build" }, 0),
      chanceStepper (ValueStepper::Glyphs::Chevrons)
{
    // The order matters: ranges must be set before syncControls() writes values, and compact mode
    // before setSize(), whose call to resized() reads the controls' natural widths.
    configureKnobs();
    wireCallbacks();

    for (auto* c : std::initializer_list<juce::Component*> { &latchSwitch, &startControl, &reverseControl, &graph, &gateKnob,
                                                            &decayKnob, &pitchKnob, &rampKnob, &filterKnob, &mixKnob,
                                                            &autoSwitch, &everyControl, &lengthControl, &rateControl,
                                                            &chanceStepper })
        addAndMakeVisible (c);

    syncControls();
    setSize (kCardWidth, kCardHeight);
}

StutterCard::~StutterCard() = default;

void StutterCard::configureKnobs()
{
    struct KnobSetup
    {
        RingKnob& knob;
        double min, max, interval, defaultValue;
        std::function<juce::String (double)> format;
    };
    // The percent knobs run on 0..100 scales while the settings hold fractions; wireCallbacks()
    // divides by 100 and syncControls() multiplies by it. Pitch is in semitones on both sides.
    const KnobSetup setups[] = {
        { gateKnob, 10.0, 100.0, 1.0, 100.0, sound::fmtPercent },
        { decayKnob, 0.0, 100.0, 1.0, 0.0, sound::fmtPercent },
        { pitchKnob, -12.0, 12.0, 0.5, 0.0, pitchText },
        { rampKnob, 0.0, 100.0, 1.0, 0.0, sound::fmtPercent },
        { filterKnob, -100.0, 100.0, 1.0, 0.0, filterText },
        { mixKnob, 0.0, 100.0, 1.0, 100.0, sound::fmtPercent },
    };
    for (const auto& k : setups)
    {
        k.knob.setRange (k.min, k.max, k.interval, false);
        k.knob.setDefaultValue (k.defaultValue);
        k.knob.setFormatter (k.format);
        // A function rather than a fixed colour, so the accent is read from ZIBColors whenever it
        // is called.
        k.knob.setArcColourSource ([] { return ZIBColors::COLOR_ACCENT_ALERT; });
    }

    chanceStepper.setRange (0, 100);
    chanceStepper.setShiftStep (10);
    chanceStepper.setFormatter ([] (int v) { return juce::String (v) + "%"; });
    chanceStepper.setValueWidth (64);

    for (auto* c : { &startControl, &reverseControl, &everyControl, &lengthControl, &rateControl })
        c->setCompact (true);
}

void StutterCard::wireCallbacks()
{
    // Binds a knob to one float of the settings through a member pointer. Scale and field are
    // captured by value because the callback outlives this helper's call: a gate knob at 75 with
    // scale 100 stores 0.75.
    const auto knobEdit = [this] (RingKnob& knob, float scale, float st::Settings::*field)
    {
        knob.onChange = [this, scale, field] (double v)
        { edit ([&] (State& s) { s.settings.*field = static_cast<float> (v) / scale; }); };
    };
    knobEdit (gateKnob, 100.0f, &st::Settings::gate);
    knobEdit (decayKnob, 100.0f, &st::Settings::decay);
    knobEdit (pitchKnob, 1.0f, &st::Settings::pitch);
    knobEdit (rampKnob, 100.0f, &st::Settings::ramp);
    knobEdit (filterKnob, 100.0f, &st::Settings::filter);
    knobEdit (mixKnob, 100.0f, &st::Settings::mix);

    // The graph hands back a whole settings block, so an edit there replaces the reverse choice as
    // well as the knob values.
    graph.onChange = [this] (const st::Settings& shaped) { edit ([&] (State& s) { s.settings = shaped; }); };
    startControl.onChange = [this] (int i)
    { edit ([&] (State& s) { s.start = static_cast<st::Start> (std::clamp (i, 0, st::kNumStarts - 1)); }); };
    // The clamp comes before the narrowing cast; an index of -1 would otherwise become 255 instead
    // of 0.
    reverseControl.onChange = [this] (int i)
    { edit ([&] (State& s) { s.settings.reverse = static_cast<std::uint8_t> (std::clamp (i, 0, 2)); }); };
    latchSwitch.onClick = [this] { edit ([&] (State& s) { s.latch = latchSwitch.getToggleState(); }); };
    autoSwitch.onClick = [this] { edit ([&] (State& s) { s.automatic.on = autoSwitch.getToggleState(); }); };
    // Maps the index to bars, 0, 1, 2 giving 1, 2, 4. Keep it in step with everyIndex(), which
    // maps the stored value back to a segment.
    everyControl.onChange = [this] (int i) { edit ([&] (State& s) { s.automatic.every = i <= 0 ? 1 : (i == 1 ? 2 : 4); }); };
    lengthControl.onChange = [this] (int i)
    { edit ([&] (State& s) { s.automatic.length = i <= 0 ? 0.5f : (i == 1 ? 1.0f : 2.0f); }); };
    rateControl.onChange = [this] (int i)
    { edit ([&] (State& s) { s.automatic.rate = static_cast<std::uint8_t> (std::clamp (i, 0, 2)); }); };
    chanceStepper.onChange = [this] (int v) { edit ([&] (State& s) { s.automatic.chance = v; }); };
}

// Changes a copy, so state_ is replaced only by setState() and the change function never leaves
// unclamped values in it.
void StutterCard::edit (const std::function<void (State&)>& change)
{
    auto s = state_;
    change (s);
    commit (s);
}

// Takes a state from outside without calling onChange, so an owner can push a state here without
// hearing it back from this method. The settings and the five automatic fields below are clamped;
// start and latch stay as given.
void StutterCard::setState (const State& s)
{
    state_ = s;
    state_.settings = st::clamped (s.settings);
    const auto a = st::clamped (s.automatic);
    state_.automatic.on = a.on;
    state_.automatic.every = a.every;
    state_.automatic.length = a.length;
    state_.automatic.rate = a.rate;
    state_.automatic.chance = a.chance;
    syncControls();
}

void StutterCard::commit (const State& s)
{
    setState (s);
    // Passes state_ rather than s, so the listener gets the values after clamping, the same ones
    // the controls now show.
    if (onChange)
        onChange (state_);
}

void StutterCard::syncControls()
{
    const auto& s = state_.settings;
    // The setters below run inside the controls' own callbacks during an edit. A notification from
    // them would enter edit() again.
    const auto quiet = juce::dontSendNotification;
    graph.setSettings (s);
    gateKnob.setValue (s.gate * 100.0, quiet);
    decayKnob.setValue (s.decay * 100.0, quiet);
    pitchKnob.setValue (s.pitch, quiet);
    rampKnob.setValue (s.ramp * 100.0, quiet);
    filterKnob.setValue (s.filter * 100.0, quiet);
    mixKnob.setValue (s.mix * 100.0, quiet);

    // A start outside the grid shows no selection and is kept as it is.
    startControl.setSelectedIndex (static_cast<int> (state_.start), quiet);
    reverseControl.setSelectedIndex (s.reverse, quiet);
    rateControl.setSelectedIndex (state_.automatic.rate, quiet);
    latchSwitch.setToggleState (state_.latch, quiet);
    autoSwitch.setToggleState (state_.automatic.on, quiet);
    everyControl.setSelectedIndex (everyIndex (state_.automatic.every), quiet);
    lengthControl.setSelectedIndex (lengthIndex (state_.automatic.length), quiet);
    chanceStepper.setValue (state_.automatic.chance, quiet);

    // The automatic controls keep and show their values while disabled.
    for (auto* c : std::initializer_list<juce::Component*> { &everyControl, &lengthControl, &rateControl, &chanceStepper })
        c->setEnabled (state_.automatic.on);
    repaint();
}

void StutterCard::setAudio (bool audio)
{
    // The early return avoids a needless layout pass when the mode is unchanged.
    if (audio == audio_)
        return;
    audio_ = audio;
    for (auto* knob : { &pitchKnob, &filterKnob, &mixKnob })
        knob->setVisible (audio);
    // The knob block changes between two and three columns, which also changes the graph's width,
    // so hiding the knobs alone would leave a hole.
    resized();
    repaint();
}

void StutterCard::setPadLight (int pad, PadLight light)
{
    // An invalid pad or an unchanged light is ignored, so repeated calls with the same light cost
    // no repaint.
    if (pad < 0 || pad >= kNumPads || padLights_[static_cast<size_t> (pad)] == light)
        return;
    padLights_[static_cast<size_t> (pad)] = light;
    repaintPad (pad);
}

StutterCard::PadLight StutterCard::padLight (int pad) const noexcept
{
    if (pad < 0 || pad >= kNumPads)
        return PadLight::Idle;
    return padLights_[static_cast<size_t> (pad)];
}

juce::Rectangle<int> StutterCard::padBounds (int pad) const noexcept
{
    // Gives an empty rectangle for a bad index or before there is a pad area, so callers can pass
    // any number.
    if (pad < 0 || pad >= kNumPads || padArea_.getWidth() <= 0 || padArea_.getHeight() <= 0)
        return {};
    // Four columns and two rows with 10 px gaps; a cramped area gives empty
    // squares rather than negative ones.
    const int side = std::max (std::min ((padArea_.getHeight() - kPadGap) / 2, (padArea_.getWidth() - 3 * kPadGap) / 4), 0);
    // Pads run row by row. With 92 px squares, pad 5 is in column 1 of row 1, offset by 102 px
    // both ways from the area's corner.
    return { padArea_.getX() + (pad % 4) * (side + kPadGap), padArea_.getY() + (pad / 4) * (side + kPadGap), side, side };
}

// Tests the full squares, not the drawn faces, so the hit area stays put when a pressed face
// shifts. A point in a gap gives -1.
int StutterCard::padAt (juce::Point<int> p) const noexcept
{
    for (int i = 0; i < kNumPads; ++i)
        if (padBounds (i).contains (p))
            return i;
    return -1;
}

void StutterCard::repaintPad (int pad)
{
    repaint (padBounds (pad).expanded (kPadRepaintMargin));
}

juce::String StutterCard::rateName (int rate)
{
    // Out-of-range rates take the nearest end: -1 reads "1/4" and 20 reads "1/64".
    return kRateNames[std::clamp (rate, 0, kNumPads - 1)];
}

juce::String StutterCard::pitchText (double semitones)
{
    return StutterGraph::pitchText (static_cast<float> (semitones)) + " st";
}

// The sign picks the word and the size is shown without it: -35 gives "Low 35%", 35 gives "High
// 35%".
juce::String StutterCard::filterText (double value)
{
    if (value == 0.0)
        return "Off";
    return juce::String (value < 0.0 ? "Low " : "High ") + juce::String (juce::roundToInt (std::abs (value))) + "%";
}

void StutterCard::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site ("StutterCard::mouseDown");
    trace::Scope scope (site);
    const int pad = padAt (e.getPosition());
    if (pad < 0)
        return;
    // Set before the repaint and the callback, since padSquares() uses it to draw the face pushed
    // in even while the light is still Idle.
    pressedPad_ = pad;
    repaintPad (pad);
    if (onPadPressed)
        onPadPressed (pad);
}

void StutterCard::mouseUp (const juce::MouseEvent&)
{
    static trace::Site site ("StutterCard::mouseUp");
    trace::Scope scope (site);
    if (pressedPad_ < 0)
        return;
    // The release belongs to the pad that was pressed, wherever it happens.
    const int pad = pressedPad_;
    // Cleared before the callback, so a further mouseUp() without a new press reports nothing.
    pressedPad_ = -1;
    repaintPad (pad);
    if (onPadReleased)
        onPadReleased (pad);
}

void StutterCard::resized()
{
    static trace::Site site ("StutterCard::resized");
    trace::Scope scope (site);

    // layoutAutoColumn() appends its captions, so without this they would pile up with each
    // layout.
    captions_.clear();
    const auto b = getLocalBounds();
    const int w = b.getWidth();
    const int h = b.getHeight();

    // The pad column is as wide as square pads need at this height, but at most a third of the
    // card. The 78 is two insets, header, body gap and pad gap (28 + 30 + 10 + 10); the 58 is two
    // insets and three pad gaps. At 1400 x 262 the side is 92 and the column 426.
    const int sw = std::min ({ w, w / 3, std::max ((h - 78) / 2, kMinPadSide) * 4 + 58 });
    stutterColumn_ = { b.getX(), b.getY(), sw, h };
    const int gap = std::min (w - sw, kColumnGap);
    const int r = w - sw - gap;
    // The auto column takes a third of what is left, up to 300 px, and the shape column gets the
    // rest. At 1400 wide, 962 remain: 300 for auto, a 12 px gap and 650 for the shape.
    const int aw = std::min ({ r / 3, r, kAutoWidth });
    autoColumn_ = { b.getX() + w - aw, b.getY(), aw, h };
    shapeColumn_ = { b.getX() + sw + gap, b.getY(), r - aw - std::min (r - aw, kColumnGap), h };

    const auto content = [] (juce::Rectangle<int> column)
    {
        return juce::Rectangle<int> { column.getX() + kColumnInset, column.getY() + kColumnInset,
                                      std::max (column.getWidth() - 2 * kColumnInset, 0),
                                      std::max (column.getHeight() - 2 * kColumnInset, 0) };
    };
    layoutStutterColumn (content (stutterColumn_));
    layoutShapeColumn (content (shapeColumn_));
    layoutAutoColumn (content (autoColumn_));
}

void StutterCard::layoutStutterColumn (juce::Rectangle<int> area)
{
    const auto header = takeTop (area, kHeaderHeight);
    placeHeaderSwitch (latchSwitch, header);
    takeTop (area, kBodyGap);
    // Whatever is left under the header belongs to the pads; padBounds() derives their squares
    // from it on demand.
    padArea_ = area;
}

void StutterCard::layoutShapeColumn (juce::Rectangle<int> area)
{
    auto header = takeTop (area, kHeaderHeight);
    const auto controlY = header.getY() + (header.getHeight() - kShapeControlHeight) / 2;
    // The title's room is reserved first, then Reverse takes at most half of the remainder from
    // the right, and Start gets what is left after a gap. In a narrow column the controls shrink
    // instead of covering the title.
    header.removeFromLeft (std::min (header.getWidth(), titleWidth ("Repeat Shape") + 18));
    const auto reverse = header.removeFromRight (std::min (header.getWidth() / 2, reverseControl.naturalWidth()));
    reverseControl.setBounds (reverse.getX(), controlY, reverse.getWidth(), kShapeControlHeight);
    header.removeFromRight (std::min (header.getWidth(), kColumnGap));
    const auto start = header.removeFromRight (std::min (header.getWidth(), startControl.naturalWidth()));
    startControl.setBounds (start.getX(), controlY, start.getWidth(), kShapeControlHeight);

    takeTop (area, kBodyGap);
    const int bh = area.getHeight();
    const int kw = std::min (area.getWidth(), audio_ ? kKnobBlockAudio : kKnobBlockPlain);
    // The graph gets the width beside the knobs. With 622 px of content that is 374 in audio mode
    // (232 for knobs, 16 gap) and 454 otherwise.
    const int graphWidth = area.getWidth() - kw - std::min (area.getWidth() - kw, kGraphGap);
    graph.setBounds (area.getX(), area.getY(), graphWidth, bh);

    auto block = area.removeFromRight (kw);
    const int r1 = std::min (bh, kKnobRowHeight);
    // Spare height is split in two, half between the rows and the rest below: 194 px leaves 10
    // over two 92 px rows, so the gap is 5. When short, the second row shrinks first.
    const int rowGap = std::min (bh - r1, std::max ((bh - 2 * kKnobRowHeight) / 2, 0));
    const int r2 = std::min (bh - r1 - rowGap, kKnobRowHeight);

    std::array<juce::Rectangle<int>, 3> columns;
    auto rest = block;
    columns[0] = rest.removeFromLeft (std::min (rest.getWidth(), kKnobSize));
    rest.removeFromLeft (std::min (rest.getWidth(), kKnobGap));
    columns[1] = rest.removeFromLeft (std::min (rest.getWidth(), kKnobSize));
    if (audio_)
    {
        rest.removeFromLeft (std::min (rest.getWidth(), kKnobGap));
        columns[2] = rest.removeFromLeft (std::min (rest.getWidth(), kKnobSize));
    }
    const int y1 = block.getY();
    const int y2 = y1 + r1 + rowGap;
    const auto cell = [&] (int column, int y, int height)
    { return juce::Rectangle<int> { columns[static_cast<size_t> (column)].getX(), y, columns[static_cast<size_t> (column)].getWidth(), height }; };

    gateKnob.setBounds (cell (0, y1, r1));
    decayKnob.setBounds (cell (1, y1, r1));
    rampKnob.setBounds (cell (0, y2, r2));
    // Without audio these three are hidden and keep their old bounds. Their column 2 is then
    // empty, so placing them would give zero widths.
    if (audio_)
    {
        pitchKnob.setBounds (cell (2, y1, r1));
        filterKnob.setBounds (cell (1, y2, r2));
        mixKnob.setBounds (cell (2, y2, r2));
    }
}

void StutterCard::layoutAutoColumn (juce::Rectangle<int> area)
{
    const auto header = takeTop (area, kHeaderHeight);
    placeHeaderSwitch (autoSwitch, header);
    takeTop (area, kBodyGap);

    // The 168 is four rows of 42, and the spare height goes into the three gaps: 194 px gives 26 /
    // 3 = 8. Tight layouts keep 2 px.
    const int rowGap = std::max ((area.getHeight() - 168) / 3, 2);
    struct Row
    {
        const char* caption;
        juce::Component& control;
        int naturalWidth;
        int height;
    };
    const Row rows[] = {
        { "Every", everyControl, everyControl.naturalWidth(), 26 },
        { "Length", lengthControl, lengthControl.naturalWidth(), 26 },
        { "Rate", rateControl, rateControl.naturalWidth(), 26 },
        { "Chance", chanceStepper, chanceStepper.naturalWidth(), 28 },
    };
    for (const auto& row : rows)
    {
        const int capH = std::min (area.getHeight(), kCaptionHeight);
        const auto box = takeTop (area, kAutoRowHeight);
        takeTop (area, rowGap);
        captions_.push_back ({ { box.getX(), box.getY(), box.getWidth(), capH }, row.caption });
        // Centres the control in the space under its caption. A 26 px control fits exactly in a
        // full row; the 28 px stepper starts 1 px higher, at 15 px from the row's top.
        row.control.setBounds (box.getX(), box.getY() + capH + (box.getHeight() - row.height - capH) / 2,
                               std::min (row.naturalWidth, box.getWidth()), row.height);
    }
}

void StutterCard::paint (juce::Graphics& g)
{
    static trace::Site site ("StutterCard::paint");
    trace::Scope scope (site);

    const std::pair<juce::Rectangle<int>, const char*> columns[] = {
        { stutterColumn_, "Stutter" }, { shapeColumn_, "Repeat Shape" }, { autoColumn_, "Auto" }
    };
    for (const auto& [column, title] : columns)
    {
        if (column.getWidth() <= 0 || column.getHeight() <= 0)
            continue;
        {
            // The pads cover their squares: at 2x the column's fill under
            // them cost as much as the rest of the card's drawing.
            const juce::Graphics::ScopedSaveState keep (g);
            // Leaves holes in the card's fill that paintPad() covers below, which holds only while
            // its colours are opaque. The saved state ends with this block, so the title and pads
            // draw unclipped.
            if (padsAreOpaque())
                for (int i = 0; i < kNumPads; ++i)
                {
                    const auto pad = padSquares (i);
                    g.excludeClipRegion (pad.shadow);
                    g.excludeClipRegion (pad.face);
                }
            card::drawCard (g, column.toFloat());
        }
        card::drawTitle (g, title,
                         juce::Rectangle<int> { column.getX() + kColumnInset, column.getY() + kColumnInset, 0,
                                                std::min (std::max (column.getHeight() - 2 * kColumnInset, 0), kHeaderHeight) }
                             .toFloat());
    }

    for (const auto& caption : captions_)
        sound::drawCaption (g, caption.text, caption.bounds.toFloat());

    // Pads come last, as they must lie over the column's fill and close the holes cut into it.
    for (int i = 0; i < kNumPads; ++i)
        paintPad (g, i);
}

StutterCard::PadSquares StutterCard::padSquares (int pad) const noexcept
{
    const auto square = padBounds (pad);
    // Face and shadow are 4 px smaller than the square, which leaves room for the shadow's offset.
    // A 92 px pad has an 88 px face; pressed or running, it moves 2 px towards the shadow and half
    // of the visible edge disappears.
    const int f = std::max (square.getWidth() - 4, 0);
    const int offset = padLight (pad) == PadLight::Running || pad == pressedPad_ ? 2 : 0;
    return { { square.getX() + 4, square.getY() + 4, f, f }, { square.getX() + offset, square.getY() + offset, f, f } };
}

// Lists the colours paintPad() fills with: border for the shadow, and surface, accent or alert for
// the face. A new fill colour there must be added here, or a translucent pad would show the hole
// in the card.
bool StutterCard::padsAreOpaque() noexcept
{
    return ZIBColors::COLOR_BORDER.isOpaque() && ZIBColors::COLOR_SURFACE.isOpaque()
           && ZIBColors::COLOR_ACCENT.isOpaque() && ZIBColors::COLOR_ACCENT_ALERT.isOpaque();
}

void StutterCard::paintPad (juce::Graphics& g, int pad) const
{
    if (padBounds (pad).getWidth() < 1)
        return;
    const auto light = padLight (pad);
    const auto [shadow, face] = padSquares (pad);
    const int f = face.getWidth();

    // Only the shadow's edge shows past an opaque face.
    g.setColour (ZIBColors::COLOR_BORDER);
    if (padsAreOpaque())
    {
        // Subtracting the face leaves an L-shaped strip, 4 px wide at rest and 2 px when pushed
        // in, which avoids filling the hidden part twice.
        juce::RectangleList<int> edge (shadow);
        edge.subtract (face);
        g.fillRectList (edge);
    }
    else
    {
        // A translucent face lets the shadow show through, so here it is filled whole.
        g.fillRect (shadow);
    }

    g.setColour (light == PadLight::Running ? ZIBColors::COLOR_ACCENT_ALERT
                 : light == PadLight::Held  ? ZIBColors::COLOR_ACCENT
                                            : ZIBColors::COLOR_SURFACE);
    g.fillRect (face);
    g.setColour (ZIBColors::COLOR_BORDER);
    drawOutline (g, face, 3);

    const bool lit = light != PadLight::Idle;
    const auto text = lit ? ThemeRegistry::instance().resolve ("text.onActive") : ZIBColors::COLOR_TEXT;
    // The rate name scales with the face within 14..22 px: 88 px gives 19.36. Its box stops 0.6 of
    // that short of the bottom, which lifts the centred name to make room for the pad number.
    const auto fh = std::clamp (0.22f * static_cast<float> (f), 14.0f, 22.0f);
    const auto inner = std::max (f - 8, 0);
    const auto innerF = static_cast<float> (inner);
    g.setColour (text);
    g.setFont (getDefaultFont (fh).boldened());
    g.drawText (rateName (pad),
                juce::Rectangle<float> { static_cast<float> (face.getX() + 4), static_cast<float> (face.getY() + 4), innerF,
                                         std::max (innerF - 0.6f * fh, 0.0f) },
                juce::Justification::centred, false);

    // The number starts half a font height below the inner middle: for an 88 px face, 4 + 40 +
    // 9.68 = 53.68 px down. The height is held at zero or more for tiny pads.
    const auto top = static_cast<float> (face.getY() + 4) + innerF / 2.0f + fh / 2.0f;
    g.setColour (lit ? text : ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (10.0f).boldened());
    g.drawText (juce::String (pad + 1),
                juce::Rectangle<float> { static_cast<float> (face.getX() + 4), top, innerF,
                                         std::max (static_cast<float> (face.getY() + 4 + inner) - top, 0.0f) },
                juce::Justification::centredTop, false);
}
} // namespace zib::ui
