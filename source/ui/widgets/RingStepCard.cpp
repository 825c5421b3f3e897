/*
 * Shows four step rings as an editable card: a head with preset and option controls, then per ring
 * its steppers, mute and solo chips and a strip of step cells. The ring values live in rings_;
 * stepper edits write them there and end in edited(), which repaints and calls onChange, while
 * setRings clamps incoming values and updates the steppers silently. layout() serves both to
 * measure a height and to place the controls, storing each row's rectangles. Painting, cellBounds
 * and the play frame read those stored rectangles, so they are right only after a layout for the
 * current size.
 */
#include "ui/widgets/RingStepCard.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"
#include "ui/widgets/VelkaCircle.h"
#include "ui/widgets/WidgetSeriesAccent.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace zib::ui
{
namespace
{
constexpr int kMargin = 14;
constexpr float kHeadBand = 56.0f;      // the card head's title, caption and chip
constexpr float kPlayFrameReach = 2.0f; // the play cell's frame, outside the cell
constexpr int kRowHeadBand = 36;       // a ring row's swatch, name and chip
constexpr int kGlyphOverhang = 8;
constexpr int kItemGap = 14;
constexpr int kInlineReserve = 186;   // room the title line keeps beside the head items
constexpr int kItemLine = 36;
constexpr int kRowsTopInline = 42;
constexpr int kStepperHeight = 28;
constexpr int kCaptionHeight = 16;
constexpr int kStepperLine = 52;
constexpr int kStandardValueWidth = 36;
constexpr int kCompactValueWidth = 22;
// Caps the cell width so that short rings do not stretch over a wide strip; the room left over
// shows repeats of the pattern instead.
constexpr float kMaxPitch = 30.0f;
constexpr int kStepsPerBar = 16;
constexpr int kTripletStepsPerBar = 24;

// Drops the fraction, as the layout works in whole pixels, so the result can be almost a pixel
// narrower than the text.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) font.getStringWidthFloat (text);
}

// Steps are clamped first because the other limits depend on them: steps 8, hits 12, rotate 9,
// multiply 20 becomes 8, 8, 7, 7. With the minimum of 2 steps, multiply can only be 1.
RingStepCard::Ring clampRing (RingStepCard::Ring r)
{
    r.steps = std::clamp (r.steps, 2, 32);
    r.hits = std::clamp (r.hits, 0, r.steps);
    r.rotate = std::clamp (r.rotate, 0, r.steps - 1);
    r.multiply = r.multiply < 1 ? 1 : std::min (r.multiply, r.steps - 1);
    return r;
}

// The stepper's upper limit, equal to the one clampRing applies: 1 for 2 steps, 15 for 16.
int multiplyMax (int steps) { return steps == 2 ? 1 : steps - 1; }
} // namespace

//==============================================================================
namespace ringcard
{
juce::Font monoFont (float height)
{
    return juce::Font (getMonoFontName(), height, juce::Font::bold);
}

// Grows leftwards from the given right edge, with 8 pixels either side of the text. The returned
// box lets drawCardHead set its caption to the left of a chip whose width depends on the text.
juce::Rectangle<float> drawChip (juce::Graphics& g, const juce::String& text, float right, float centreY)
{
    const auto font = monoFont (12.0f);
    const float width = font.getStringWidthFloat (text) + 16.0f;
    const juce::Rectangle<float> chip (right - width, centreY - 10.0f, width, 20.0f);
    g.setColour (ZIBColors::COLOR_BORDER.withAlpha (0.6f));
    g.drawRect (chip, 1.0f);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (font);
    g.drawText (text, chip, juce::Justification::centred, false);
    return chip;
}

void drawCardHead (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, const juce::String& caption,
                   const juce::String& value)
{
    card::drawCard (g, bounds);
    // The head's texts lie in its top band; a repaint below it lays none out.
    if (! g.clipRegionIntersects (bounds.withHeight (kHeadBand).getSmallestIntegerContainer()))
        return;

    // Title and chip are placed from fixed offsets and the width alone, so bounds has to start at
    // the origin, as the local bounds passed by paint do.
    const auto titleFont = getDefaultFont (18.0f).boldened();
    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (titleFont);
    g.drawText (title, juce::Rectangle<float> (14.0f, 14.0f, titleFont.getStringWidthFloat (title) + 2.0f, 28.0f),
                juce::Justification::centredLeft, false);

    const auto chip = drawChip (g, value, bounds.getWidth() - 14.0f, 28.0f);
    const auto captionFont = getDefaultFont (11.0f).boldened();
    const float captionWidth = captionFont.getStringWidthFloat (caption) + 4.0f;
    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (captionFont);
    g.drawText (caption, juce::Rectangle<float> (chip.getX() - 4.0f - captionWidth, chip.getY(), captionWidth, chip.getHeight()),
                juce::Justification::centredRight, false);
}

void drawRingHead (juce::Graphics& g, juce::Rectangle<int> bounds, int ring, juce::Colour colour, const juce::String& value,
                   float chipRight)
{
    // e is the room between the 10 pixel paddings and s the part of it the swatch gets. At width
    // 300 the swatch sits at 10 and the name at 28; at width 24 both e and s are 4, so the swatch
    // moves to 7 and the name to 14.
    const int e = std::max (bounds.getWidth() - 20, 0);
    const int s = std::min (e, 10);
    g.setColour (colour);
    g.fillRect (juce::Rectangle<int> (bounds.getX() + 10 + (s - 10) / 2, bounds.getY() + 16, 10, 10));

    const auto font = getDefaultFont (15.0f).boldened();
    const auto text = "Ring " + juce::String (ring + 1);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (font);
    g.drawText (text, juce::Rectangle<float> ((float) (bounds.getX() + 10 + s + std::min (e - s, 8)), (float) bounds.getY() + 10.0f,
                                              font.getStringWidthFloat (text) + 2.0f, 22.0f),
                juce::Justification::centredLeft, false);
    // 21 pixels down is the middle of both the swatch (16 to 26) and the name box (10 to 32).
    drawChip (g, value, chipRight, (float) bounds.getY() + 21.0f);
}

// areas and texts are read in parallel, so both need at least count entries.
void drawCaptions (juce::Graphics& g, const juce::Rectangle<int>* areas, const char* const* texts, int count)
{
    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (11.0f).boldened());
    for (int i = 0; i < count; ++i)
        if (g.clipRegionIntersects (areas[i].expanded (kGlyphOverhang)))
            g.drawText (texts[i], areas[i], juce::Justification::topLeft, false);
}
} // namespace ringcard

//==============================================================================
RingStepCard::RingStepCard()
{
    chooser_.setCompact (true);
    addAndMakeVisible (chooser_);
    accent_.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (accent_);
    addAndMakeVisible (triplet_);

    // A choice outside the list, such as -1 for no selection, changes nothing. Otherwise this does
    // what applyPreset does and always reports the change.
    chooser_.onChange = [this] (int index)
    {
        if (index < 0 || index >= (int) presets_.size())
            return;
        setRings (presets_[(size_t) index].rings);
        chooser_.setSelectedIndex (index, juce::dontSendNotification);
        if (onChange)
            onChange();
    };
    // The chip itself holds the state that accent() reads, so there is nothing to store here.
    accent_.onClick = [this] { edited(); };
    triplet_.onClick = [this] { edited(); };

    for (int i = 0; i < kRingCount; ++i)
    {
        auto& row = *(rows_[(size_t) i] = std::make_unique<Row>());
        for (auto* stepper : { &row.steps, &row.hits, &row.rotate, &row.multiply })
            stepper->setValueWidth (kStandardValueWidth);
        row.steps.setRange (2, 32);
        row.multiply.setFormatter ([] (int value) { return "x" + juce::String (value); });
        row.mute.setTooltip ("Mute");
        row.solo.setTooltip ("Solo");

        // i is captured by value, so each handler keeps its own ring after the loop ends. Fewer
        // steps pull hits and rotate down with them: 16 steps, 9 hits, rotate 12 set to 8 steps
        // gives 8 hits and rotate 7. The steppers are then synced, since their ranges follow the
        // step count.
        row.steps.onChange = [this, i] (int value)
        {
            auto& ring = rings_[(size_t) i];
            ring.steps = value;
            ring.hits = std::min (ring.hits, ring.steps);
            ring.rotate = std::min (ring.rotate, ring.steps - 1);
            // Multiply stays as it is; its stepper shows the narrowed value and the owner clamps what it reads.
            chooser_.setSelectedIndex (-1, juce::dontSendNotification);
            syncSteppers();
            edited();
        };
        row.hits.onChange = [this, i] (int value)
        {
            rings_[(size_t) i].hits = value;
            chooser_.setSelectedIndex (-1, juce::dontSendNotification);
            edited();
        };
        // Unlike steps and hits, rotate and multiply leave the chosen preset selected.
        row.rotate.onChange = [this, i] (int value)
        {
            rings_[(size_t) i].rotate = value;
            edited();
        };
        row.multiply.onChange = [this, i] (int value)
        {
            rings_[(size_t) i].multiply = value;
            edited();
        };
        row.mute.onClick = [this] { edited(); };
        row.solo.onClick = [this] { edited(); };

        addAndMakeVisible (row.steps);
        addAndMakeVisible (row.hits);
        addAndMakeVisible (row.rotate);
        // Added without being shown; setMultiplyVisible decides whether it appears.
        addChildComponent (row.multiply);
        addAndMakeVisible (row.mute);
        addAndMakeVisible (row.solo);
    }

    // Has to follow the loop above: setPresets runs a layout, which dereferences every row.
    setPresets (defaultPresets());
    setRings (presets_.front().rings);
    chooser_.setSelectedIndex (0, juce::dontSendNotification);
}

RingStepCard::~RingStepCard() = default;

// Each pair is steps and hits, with no rotation and multiply 1. At 16 steps per bar the common
// cycles differ widely: Native meets after 48 steps (3 bars), Prime after 28336 (1771 bars),
// Doubles after 32 and All 16 after 16.
std::vector<RingStepCard::Preset> RingStepCard::defaultPresets()
{
    const auto preset = [] (const char* name, std::array<std::pair<int, int>, kRingCount> stepsHits)
    {
        Preset p;
        p.name = name;
        for (size_t i = 0; i < stepsHits.size(); ++i)
            p.rings[i] = Ring { stepsHits[i].first, stepsHits[i].second, 0, 1 };
        return p;
    };
    return {
        preset ("Native", { { { 8, 3 }, { 12, 5 }, { 16, 5 }, { 24, 7 } } }),
        preset ("Prime", { { { 7, 3 }, { 11, 4 }, { 16, 5 }, { 23, 9 } } }),
        preset ("Doubles", { { { 4, 1 }, { 8, 3 }, { 16, 4 }, { 32, 8 } } }),
        preset ("All 16", { { { 16, 4 }, { 16, 4 }, { 16, 4 }, { 16, 4 } } }),
    };
}

// Leaves the rings as they are and clears the selection. An empty list hides the chooser and
// layout() gives it no room; a new layout is needed in either case because the chooser's width
// depends on its names.
void RingStepCard::setPresets (std::vector<Preset> presets)
{
    presets_ = std::move (presets);
    juce::StringArray names;
    for (const auto& p : presets_)
        names.add (p.name);
    chooser_.setOptions (names);
    chooser_.setSelectedIndex (-1, juce::dontSendNotification);
    chooser_.setVisible (! presets_.empty());
    resized();
    repaint();
}

// An index out of range neither changes nor reports anything. Any notification type but
// dontSendNotification calls onChange directly, before this returns.
void RingStepCard::applyPreset (int index, juce::NotificationType notification)
{
    if (index < 0 || index >= (int) presets_.size())
        return;
    setRings (presets_[(size_t) index].rings);
    chooser_.setSelectedIndex (index, juce::dontSendNotification);
    if (notification != juce::dontSendNotification && onChange)
        onChange();
}

// Does not call onChange or touch the preset selection; callers that apply a preset select its
// name afterwards.
void RingStepCard::setRings (const std::array<Ring, kRingCount>& rings)
{
    for (size_t i = 0; i < rings_.size(); ++i)
        rings_[i] = clampRing (rings[i]);
    syncSteppers();
    repaint();
}

// Ranges are set before values, so that a value meets the range of its own ring and not that of
// the previous state: going from 8 to 16 steps, 12 hits needs the new ceiling. The values are set
// without notification, or the change handlers would report edits nobody made.
void RingStepCard::syncSteppers()
{
    for (int i = 0; i < kRingCount; ++i)
    {
        auto& row = rowAt (i);
        const auto& ring = rings_[(size_t) i];
        row.steps.setValue (ring.steps, juce::dontSendNotification);
        row.hits.setRange (0, ring.steps);
        row.hits.setValue (ring.hits, juce::dontSendNotification);
        row.rotate.setRange (0, ring.steps - 1);
        row.rotate.setValue (ring.rotate, juce::dontSendNotification);
        row.multiply.setRange (1, multiplyMax (ring.steps));
        row.multiply.setValue (ring.multiply, juce::dontSendNotification);
    }
}

// Repaints the whole card because one ring's edit reaches the others: the longest ring sets the
// cell width of all strips, a solo dims the other rings, and the head shows the common cycle.
void RingStepCard::edited()
{
    repaint();
    if (onChange)
        onChange();
}

//==============================================================================
void RingStepCard::setLayout (RingCardLayout variant)
{
    if (variant == layout_)
        return;
    layout_ = variant;
    // Compact puts rows side by side on wide cards, so its steppers get narrower value fields.
    const int width = variant == RingCardLayout::Compact ? kCompactValueWidth : kStandardValueWidth;
    for (auto& row : rows_)
        for (auto* stepper : { &row->steps, &row->hits, &row->rotate, &row->multiply })
            stepper->setValueWidth (width);
    resized();
    repaint();
}

void RingStepCard::setTitle (const juce::String& title)
{
    title_ = title;
    repaint();
}

// The chip is set silently and onChange is called here, so the notification argument alone decides
// whether the owner hears of it.
void RingStepCard::setAccent (bool on, juce::NotificationType notification)
{
    accent_.setToggleState (on, juce::dontSendNotification);
    repaint();
    if (notification != juce::dontSendNotification && onChange)
        onChange();
}

// Changes how lengths are named and where beat and bar marks fall, not the rings or the layout.
void RingStepCard::setTriplet (bool on, juce::NotificationType notification)
{
    triplet_.setToggleState (on, juce::dontSendNotification);
    repaint();
    if (notification != juce::dontSendNotification && onChange)
        onChange();
}

bool RingStepCard::accent() const { return accent_.getToggleState(); }
bool RingStepCard::triplet() const { return triplet_.getToggleState(); }

void RingStepCard::setMultiplyVisible (bool visible)
{
    // layoutRow and paint both read this flag, for the fourth stepper and the fourth caption. The
    // extra stepper may wrap to a new line, so the height from heightForWidth can change too.
    multiplyVisible_ = visible;
    for (auto& row : rows_)
        row->multiply.setVisible (visible);
    resized();
    repaint();
}

void RingStepCard::setTripletVisible (bool visible)
{
    // Must come before resized(), since layout() asks the chip whether it is visible and gives a
    // hidden one no room.
    triplet_.setVisible (visible);
    resized();
    repaint();
}

void RingStepCard::setStripBeside (bool beside)
{
    // Has no effect in Compact, which places its strip before this flag is looked at.
    stripBeside_ = beside;
    resized();
    repaint();
}

void RingStepCard::setCentreControls (bool centre)
{
    if (centre == centreControls_)
        return;
    // Takes effect only with the strip beside the name and outside Compact.
    centreControls_ = centre;
    resized();
    repaint();
}

void RingStepCard::setFillHeight (bool fill)
{
    if (fill == fillHeight_)
        return;
    fillHeight_ = fill;
    resized();
    repaint();
}

void RingStepCard::setTick (int64_t tick)
{
    if (tick == tick_)
        return;
    // The old tick is kept so that its cell is repainted as well; otherwise the previous frame
    // would stay on screen.
    const auto before = std::exchange (tick_, tick);
    // Only the play cell's frame shows the position: its old and new cell.
    for (int ring = 0; ring < kRingCount; ++ring)
        for (const auto t : { before, tick_ })
            repaint (playFrameArea (ring, t));
}

juce::Rectangle<float> RingStepCard::playFrame (int ring, int64_t tick) const
{
    // A tick before the song's start still lands on a cell of the cycle.
    const int n = std::max (rings_[(size_t) ring].steps, 1);
    // The remainder of a negative tick is negative, so n is added and the remainder taken again:
    // tick -3 in 8 steps gives -3, then 5. The frame thus stays within the first cycle and never
    // lands on a repeat.
    const int play = (int) (((tick % n) + n) % n);
    return cellBounds (ring, play).expanded (kPlayFrameReach);
}

// Rounded outwards plus a pixel, so that the soft edges of a frame at fractional coordinates are
// cleared too.
juce::Rectangle<int> RingStepCard::playFrameArea (int ring, int64_t tick) const
{
    return playFrame (ring, tick).getSmallestIntegerContainer().expanded (1);
}

// Covers what paint draws for the row: the divider at top, which may lie above the row by half the
// gap, the strip with its play frame, and the captions. If something painted lay outside it, a
// partial repaint could skip the row and leave that part blank.
juce::Rectangle<int> RingStepCard::rowReach (const Row& row, int top) const
{
    auto reach = row.ringBounds.withTop (std::min (top, row.ringBounds.getY())).getUnion (row.stripBounds.expanded ((int) kPlayFrameReach + 1));
    for (const auto& caption : row.captions)
        reach = reach.getUnion (caption);
    // Glyphs may reach a little past their boxes.
    return reach.expanded (kGlyphOverhang);
}

//==============================================================================
juce::String RingStepCard::lengthName (int64_t steps, int stepsPerBar)
{
    // Dividing by the common divisor shortens the fraction: 12 steps of 16 share 4 and read 3/4
    // Bar, 48 of 16 read 3 Bars, and 0 steps read 0 Bar.
    auto g = std::gcd (steps < 0 ? -steps : steps, (int64_t) std::abs (stepsPerBar));
    if (g == 0)
        g = 1; // nothing over nothing: keep the division defined
    const auto n = steps / g;
    const auto d = stepsPerBar / g;
    if (d == 1)
        return juce::String ((juce::int64) n) + (n > 1 ? " Bars" : " Bar");
    return juce::String ((juce::int64) n) + "/" + juce::String ((juce::int64) d) + " Bar";
}

std::vector<float> RingStepCard::levels (int ring) const
{
    const auto& r = rings_[(size_t) std::clamp (ring, 0, kRingCount - 1)];
    if (levelSource)
    {
        auto out = levelSource (std::clamp (ring, 0, kRingCount - 1));
        // paintStrip indexes this by step modulo the ring's steps, so a source's list is cut or
        // filled with rests to exactly that many.
        out.resize ((size_t) r.steps, 0.0f);
        return out;
    }
    // Without a source the pattern comes from hits, steps, rotate and the accent chip; multiply
    // plays no part in it.
    return VelkaCircle::euclid (r.hits, r.steps, r.rotate, accent());
}

// The steps after which all four rings start together again, built up as a running least common
// multiple: 8, 12, 16 and 24 go 8, 24, 48, 48. With at most 32 steps a ring it stays within 32 to
// the fourth, about a million.
int64_t RingStepCard::cycleSteps() const
{
    int64_t l = 1;
    for (const auto& r : rings_)
    {
        if (r.steps == 0)
            return 0;
        l = std::lcm (l, (int64_t) r.steps);
    }
    return l;
}

juce::Rectangle<int> RingStepCard::ringBounds (int ring) const
{
    return rows_[(size_t) std::clamp (ring, 0, kRingCount - 1)]->ringBounds;
}

juce::Rectangle<int> RingStepCard::stripBounds (int ring) const
{
    return rows_[(size_t) std::clamp (ring, 0, kRingCount - 1)]->stripBounds;
}

// The longest ring sets one pitch for all rings, so equal steps line up from strip to strip. In
// 640 pixels a longest ring of 32 gives 20 per cell; one of 16 would give 40 and is held at 30.
// Starting from 2 keeps the divisor above zero.
float RingStepCard::stepPitch (int width) const
{
    int longest = 2;
    for (const auto& r : rings_)
        longest = std::max (longest, (int) r.steps);
    return std::min ((float) width / (float) longest, kMaxPitch);
}

// A ring out of range gives an empty box here instead of being clamped, while step is not limited,
// since paintStrip also asks for cells past the cycle.
juce::Rectangle<float> RingStepCard::cellBounds (int ring, int step) const
{
    if (ring < 0 || ring >= kRingCount)
        return {};
    const auto strip = rows_[(size_t) ring]->stripBounds;
    const float pitch = stepPitch (strip.getWidth());
    // Leaves a gap of 2 pixels between cells, or 1 when the pitch is under 10. The 8 pixels kept
    // free at the bottom hold the beat marks, which are up to 6 high.
    return { (float) strip.getX() + pitch * (float) step, (float) strip.getY(), std::max (pitch >= 10.0f ? pitch - 2.0f : pitch - 1.0f, 0.0f),
             (float) std::max (strip.getHeight() - 8, 0) };
}

// Mute wins over solo. A ring that is both still counts as a solo, so it is silent itself and
// silences the rings without solo as well.
bool RingStepCard::audible (int ring) const
{
    const auto& row = *rows_[(size_t) std::clamp (ring, 0, kRingCount - 1)];
    if (row.mute.getToggleState())
        return false;
    bool anySolo = false;
    for (const auto& r : rows_)
        anySolo = anySolo || r->solo.getToggleState();
    return ! anySolo || row.solo.getToggleState();
}

// Measures without moving anything. The result is the natural height, without the spare room that
// filling would spread.
int RingStepCard::heightForWidth (int width) { return layout (width, false); }

// An index out of range reaches the first or last row, which holds for the control accessors below
// too.
RingStepCard::Row& RingStepCard::rowAt (int ring) noexcept { return *rows_[(size_t) std::clamp (ring, 0, kRingCount - 1)]; }
ValueStepper& RingStepCard::stepsControl (int ring) { return rowAt (ring).steps; }
ValueStepper& RingStepCard::hitsControl (int ring) { return rowAt (ring).hits; }
ValueStepper& RingStepCard::rotateControl (int ring) { return rowAt (ring).rotate; }
ValueStepper& RingStepCard::multiplyControl (int ring) { return rowAt (ring).multiply; }
ToggleChip& RingStepCard::muteChip (int ring) { return rowAt (ring).mute; }
ToggleChip& RingStepCard::soloChip (int ring) { return rowAt (ring).solo; }

// Decides how lengths read: 24 steps are 3/2 Bar normally and 1 Bar in triplets.
int RingStepCard::stepsPerBar() const { return triplet() ? kTripletStepsPerBar : kStepsPerBar; }

//==============================================================================
void RingStepCard::resized()
{
    static trace::Site site { "RingStepCard::resized" };
    trace::Scope scope { site };
    layout (getWidth(), true);
}

// Returns the height the card needs at this width. With apply set it also moves the controls and
// stores the rectangles painting uses; both modes run the same arithmetic, so measured and placed
// heights agree unless fillHeight_ spreads spare room.
int RingStepCard::layout (int width, bool apply)
{
    static trace::Site site { "RingStepCard::layout" };
    trace::Scope scope { site };

    struct Item
    {
        juce::Component* control;
        int width;
        bool isChooser;
    };
    std::vector<Item> items;
    if (! presets_.empty())
        items.push_back ({ &chooser_, chooser_.naturalWidth(), true });
    items.push_back ({ &accent_, accent_.naturalWidth(), false }); // placed whether shown or not
    if (triplet_.isVisible())
        items.push_back ({ &triplet_, triplet_.naturalWidth(), false });

    int itemsWidth = 0;
    for (const auto& item : items)
        itemsWidth += item.width + kItemGap;
    const int titleWidth = textWidth (getDefaultFont (18.0f).boldened(), title_);
    // Each item is counted with a trailing gap. With a title 100 wide and items adding up to 300,
    // they share the title's line from a width of 586 on.
    headerInline_ = itemsWidth <= width - titleWidth - kInlineReserve;

    int x = headerInline_ ? titleWidth + 42 : kMargin;
    int y = headerInline_ ? kMargin : 44;
    for (const auto& item : items)
    {
        // The first test lets an item at the start of a line stay there even if it is too wide,
        // since a new line would not help it.
        if (! headerInline_ && x >= kMargin + 1 && x + item.width > width - kMargin)
        {
            y += kItemLine;
            x = kMargin;
        }
        if (apply)
            item.control->setBounds (item.isChooser ? juce::Rectangle<int> (x, y + 1, item.width, 26)
                                                    : juce::Rectangle<int> (x, y + 2, item.width, 24));
        x += item.width + kItemGap;
    }
    int rowsTop = headerInline_ ? kRowsTopInline : y + kItemLine;

    int gap = 0;
    if (apply && fillHeight_ && layout_ != RingCardLayout::Compact)
    {
        // The nested call only measures, so it does not come back here. Its width is the same, so
        // headerInline_ keeps its value.
        const int spare = getHeight() - layout (width, false);
        // The rows may take 10 pixels of the bottom margin, so there is something to share out
        // from -9 on. A spare of 32 gives 42: three gaps of 10 between the rows and the remaining
        // 12 above the first.
        if (spare >= -9)
        {
            gap = (spare + 10) / 4;
            rowsTop += spare + 10 - 3 * gap;
        }
    }
    // Kept for paint, which draws the dividers in the middle of the gaps; a mere measurement must
    // not change it.
    if (apply)
        rowGap_ = gap;

    int columns = 1;
    if (layout_ == RingCardLayout::Compact)
        columns = width >= 1000 ? 4 : (width >= 520 ? 2 : 1);
    const int columnWidth = std::max ((width - 2 * kMargin) / columns, 1);

    y = rowsTop;
    for (int first = 0; first < kRingCount; first += columns)
    {
        const int last = std::min (first + columns, kRingCount);
        int lineHeight = 0;
        // Rows side by side are measured first and then placed with the tallest height, so the
        // lines between columns run the full height.
        for (int i = first; i < last; ++i)
            lineHeight = std::max (lineHeight, layoutRow (i, { kMargin, y, columnWidth, 0 }, false));
        if (apply)
            for (int i = first; i < last; ++i)
                layoutRow (i, { kMargin + (i - first) * columnWidth, y, columnWidth, lineHeight }, true);
        y += lineHeight;
        if (last < kRingCount)
            y += gap;
    }
    return y + kMargin;
}

// Returns the row's height. The height in area is only stored for painting and does not affect the
// result, so the measuring pass can give 0.
int RingStepCard::layoutRow (int ring, juce::Rectangle<int> area, bool apply)
{
    auto& row = *rows_[(size_t) ring];
    const int x = area.getX(), y = area.getY(), w = area.getWidth();
    int contentX = x + 10;
    const int contentW = std::max (w, 21) - 20;

    if (apply)
    {
        row.solo.setBounds (x + w - 38, y + 10, 28, 22);
        row.mute.setBounds (row.solo.getX() - 32, y + 10, 28, 22);
        row.ringBounds = area;
    }

    // The position in this list also picks the caption box, and paint draws the caption texts by
    // the same index.
    std::vector<ValueStepper*> steppers { &row.steps, &row.hits, &row.rotate };
    if (multiplyVisible_)
        steppers.push_back (&row.multiply);
    const bool compact = layout_ == RingCardLayout::Compact;
    const int gap = compact ? 10 : 14;

    const auto placeSteppers = [&] (int top)
    {
        int lineTop = top;
        int offset = 0;
        int previousEnd = -1;
        for (size_t k = 0; k < steppers.size(); ++k)
        {
            const int stepperW = std::min (contentW, steppers[k]->naturalWidth());
            offset = previousEnd < 0 ? 0 : previousEnd + gap;
            if (offset > 0 && offset + stepperW > contentW)
            {
                lineTop += kStepperLine;
                offset = 0;
            }
            if (apply)
            {
                row.captions[k] = { contentX + offset, lineTop, stepperW, kCaptionHeight };
                steppers[k]->setBounds (contentX + offset, lineTop + kCaptionHeight, stepperW, kStepperHeight);
            }
            previousEnd = offset + stepperW;
        }
        return lineTop;
    };

    if (compact)
    {
        if (apply)
            row.stripBounds = { contentX, y + 40, contentW, 32 };
        // 54 is the caption (16), the stepper (28) and 10 of padding below the last line.
        return placeSteppers (y + 80) + 54 - y;
    }
    if (stripBeside_)
    {
        if (centreControls_)
        {
            int total = 0;
            for (auto* s : steppers)
                total += s->naturalWidth();
            total += kItemGap * ((int) steppers.size() - 1);
            // The lambda holds contentX by reference, so the shift reaches the steppers placed
            // below. When they are wider than the row the shift is 0 and they wrap from the left.
            contentX += std::max (0, (contentW - total) / 2);
        }
        // Every row measures the same name, so that all strips start at the same x and their cells
        // line up.
        const int labelWidth = textWidth (getDefaultFont (15.0f).boldened(), "Ring 4");
        // The strip ends 168 pixels before the row's right edge: mute and solo with their margins
        // take the last 80, which leaves 88 for the length chip.
        if (apply)
            row.stripBounds = { x + labelWidth + 44, y + 7, std::max (w - labelWidth - 212, 1), 28 };
        return placeSteppers (y + 40) + 54 - y;
    }
    const int end = placeSteppers (y + 40);
    if (apply)
        row.stripBounds = { contentX, end + 52, contentW, 32 };
    return end + 94 - y;
}

//==============================================================================
void RingStepCard::paint (juce::Graphics& g)
{
    static trace::Site site { "RingStepCard::paint" };
    trace::Scope scope { site };

    const int spb = stepsPerBar();
    ringcard::drawCardHead (g, getLocalBounds().toFloat(), title_, "Cycle", lengthName (cycleSteps(), spb));

    // Rows sharing this top form the first line and get no divider above them, which in Compact
    // can be several.
    const int firstTop = rows_[0]->ringBounds.getY() - rowGap_ / 2;
    const auto clip = g.getClipBounds();
    for (int i = 0; i < kRingCount; ++i)
    {
        const auto& row = *rows_[(size_t) i];
        const auto b = row.ringBounds;
        const int top = b.getY() - rowGap_ / 2;
        // A row the repaint misses lays out none of its texts.
        if (! clip.intersects (rowReach (row, top)))
            continue;
        g.setColour (ZIBColors::COLOR_BORDER.withAlpha (0.35f));
        if (top > firstTop)
            g.fillRect (b.getX(), top, b.getWidth(), 1);
        // A row right of the left margin is not in the first column, so it gets a line towards its
        // neighbour.
        if (b.getX() >= kMargin + 1)
            g.fillRect (b.getX(), top, 1, b.getHeight());

        auto colour = VelkaCircle::ringColour (i);
        if (! audible (i))
            colour = WidgetSeriesAccent::inaudible (colour);
        // The chip ends 10 pixels left of the mute chip.
        if (clip.intersects (b.withHeight (kRowHeadBand).expanded (kGlyphOverhang)))
            ringcard::drawRingHead (g, b, i, colour, lengthName (rings_[(size_t) i].steps, spb), (float) row.mute.getX() - 10.0f);
        ringcard::drawCaptions (g, row.captions.data(), kCaptions, multiplyVisible_ ? 4 : 3);
        paintStrip (g, i, colour);
    }
}

void RingStepCard::paintStrip (juce::Graphics& g, int ring, juce::Colour colour) const
{
    const auto strip = rows_[(size_t) ring]->stripBounds;
    if (strip.isEmpty())
        return;
    const int n = rings_[(size_t) ring].steps;
    const auto values = levels (ring);
    const float pitch = stepPitch (strip.getWidth());
    // Written as a negation so that a NaN leaves here too; the division below needs a positive
    // pitch.
    if (! (pitch > 0.0f))
        return;
    // The small addition makes up for float rounding: 32 cells that exactly fill the strip could
    // divide to just under 32 and lose the last one.
    const int count = (int) std::floor ((float) strip.getWidth() / pitch + 0.01f);
    const bool tri = triplet();
    // Either way a bar has four beats: 24 / 6 or 16 / 4.
    const int beat = tri ? 6 : 4;
    const int bar = tri ? kTripletStepsPerBar : kStepsPerBar;

    const auto clip = g.getClipBounds().toFloat();
    for (int c = 0; c < count; ++c)
    {
        const auto cell = cellBounds (ring, c);
        // A cell's column holds its fill, outline and beat mark.
        if (! clip.intersects (juce::Rectangle<float> (cell.getX(), (float) strip.getY(), std::max (cell.getWidth(), 1.5f),
                                                       (float) strip.getHeight())
                                   .expanded (1.0f)))
            continue;
        const bool inCycle = c < n;
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER.withMultipliedAlpha (inCycle ? 1.0f : 0.5f));
        g.fillRect (cell);
        g.setColour (ZIBColors::COLOR_TEXT.withAlpha (inCycle ? 0.18f : 0.08f));
        g.drawRect (cell, 1.0f);

        // Cells past the cycle repeat the pattern.
        const float v = values[(size_t) (c % n)];
        if (v > 0.0f)
        {
            const float inner = std::max (cell.getHeight() - 2.0f, 0.0f);
            // Bars grow from the bottom, inside the outline. In a cell 24 high inner is 22, so a
            // level of 0.38 starts 14.64 below the cell's top and is 8.36 high.
            const float top = cell.getY() + 1.0f + inner * (1.0f - v);
            g.setColour (colour.withMultipliedAlpha (inCycle ? 1.0f : 0.3f));
            g.fillRect (juce::Rectangle<float> (cell.getX() + 1.0f, top, std::max (cell.getWidth() - 2.0f, 0.0f),
                                                std::max (cell.getY() + 1.0f + inner - top, 0.0f)));
        }
        if (c % beat == 0)
        {
            const float markHeight = c % bar == 0 ? 6.0f : 3.0f;
            g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (inCycle ? 0.8f : 0.35f));
            g.fillRect (juce::Rectangle<float> (cell.getX(), (float) strip.getBottom() - markHeight, 1.5f, markHeight));
        }
    }
    // Marks the end of the cycle in the gap before the first repeated cell, when repeats are shown
    // at all.
    if (n < count)
    {
        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.fillRect (juce::Rectangle<float> ((float) strip.getX() + pitch * (float) n - 2.0f, (float) strip.getY(), 1.5f,
                                            (float) std::max (strip.getHeight() - 8, 0)));
    }

    // Drawn after the cells, because the frame lies outside its own cell and the next cell's fill
    // could cover part of it.
    g.setColour (ZIBColors::COLOR_TEXT);
    g.drawRect (playFrame (ring, tick_), 2.0f);
}
} // namespace zib::ui
