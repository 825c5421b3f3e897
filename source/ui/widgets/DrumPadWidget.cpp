/*
 * Draws a four by four grid of drum pads and turns clicks, pad drags and sample drops into
 * callbacks for the owner. resized computes the pad rectangles; painting and hit testing both
 * derive the marker and button positions from them, so the two stay in step. Mouse handling runs
 * through pressedPad, dragSourcePad and dropPad, where -1 means none, and dropPad also marks the
 * target of drops from outside the widget. Flashes are levels stored per pad that a timer lowers
 * until all have reached zero, when it stops itself.
 */
#include "ui/widgets/DrumPadWidget.h"

#include "ui/samples/SampleLibrary.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"
#include "ui/widgets/WidgetSeriesAccent.h"

#include <algorithm>

namespace
{
constexpr int kGridMargin = 6;  // between the bounds and the grid of cells
constexpr int kPadInset = 3;    // between a cell and its pad
constexpr int kMarkerTop = 5;
constexpr int kButtonWidth = 26;
constexpr int kButtonHeight = 18;
constexpr int kButtonInset = 6;
// Distance from the pad's bottom edge up to the top of the buttons, not to their lower edge: 24 -
// 18 leaves 6 pixels below them.
constexpr int kButtonBottom = 24;
constexpr int kDragThreshold = 6;
constexpr float kReadableText = 4.5f;
// Share of the flash colour in the pad's fill at full flash; the rest remains the base colour.
constexpr float kFlashMix = 0.85f;
constexpr const char* kLibraryPrefix = "zib-sample:";

// Indexed by pad, and pad 0 is at the bottom left, so the first four names form the bottom row.
const char* const kDefaultLabels[DrumPadWidget::kPadCount] = {
    "Kick", "Snare", "Clap", "Closed Hat", "Open Hat", "Side Stick", "E-Snare", "Low Tom",
    "Hi Tom", "Lo Tom 2", "Mid Tom", "Crash", "Ride", "China", "Splash", "Crash 2",
};

bool isPad (int pad) noexcept { return pad >= 0 && pad < DrumPadWidget::kPadCount; }
bool isRing (int ring) noexcept { return ring >= 0 && ring < DrumPadWidget::kRingCount; }

// A transparent colour stands for "no colour given", which is how flashPad without a colour ends
// up with the accent.
juce::Colour flashTarget (juce::Colour colour)
{
    return colour.isTransparent() ? ZIBColors::COLOR_ACCENT : colour;
}
} // namespace

DrumPadWidget::DrumPadWidget()
{
    for (size_t i = 0; i < pads.size(); ++i)
        pads[i].label = kDefaultLabels[i];
    // Opaque obliges paint to cover the whole area, which its fillAll does. The two focus settings
    // keep a click on a pad from taking the keyboard away from another component.
    setOpaque (true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

DrumPadWidget::~DrumPadWidget()
{
    stopTimer();
}

//==============================================================================
void DrumPadWidget::setPadLabel (int pad, const juce::String& text)
{
    if (! isPad (pad))
        return;
    pads[(size_t) pad].label = text;
    repaint (padBounds[(size_t) pad]);
}

void DrumPadWidget::setPadNumberText (int pad, const juce::String& text)
{
    if (! isPad (pad))
        return;
    pads[(size_t) pad].numberText = text;
    repaint (padBounds[(size_t) pad]);
}

void DrumPadWidget::setPadLoaded (int pad, bool loaded)
{
    if (! isPad (pad))
        return;
    pads[(size_t) pad].loaded = loaded;
    repaint (padBounds[(size_t) pad]);
}

void DrumPadWidget::setPadMuted (int pad, bool muted)
{
    if (! isPad (pad))
        return;
    pads[(size_t) pad].muted = muted;
    repaint (padBounds[(size_t) pad]);
}

void DrumPadWidget::setPadSoloed (int pad, bool soloed)
{
    if (! isPad (pad))
        return;
    pads[(size_t) pad].soloed = soloed;
    repaint (padBounds[(size_t) pad]);
}

void DrumPadWidget::setPadRings (int pad, int onsetRings, int restRings)
{
    if (! isPad (pad))
        return;
    // Bit n stands for ring n; bits above the lowest four are dropped.
    pads[(size_t) pad].onsetRings = onsetRings & 0xf;
    pads[(size_t) pad].restRings = restRings & 0xf;
    repaint (padBounds[(size_t) pad]);
}

void DrumPadWidget::flashPad (int pad)
{
    flashPad (pad, juce::Colours::transparentBlack);
}

void DrumPadWidget::flashPad (int pad, juce::Colour colour)
{
    if (! isPad (pad))
        return;
    // A new hit sets the level back to full, so a pad struck again during its fade starts over
    // with the new colour.
    pads[(size_t) pad].flash = 1.0f;
    pads[(size_t) pad].flashColour = colour;
    startFade();
    repaint (padBounds[(size_t) pad]);
}

// Meant for changes that come from the owner: it does not call onPadSelected, unlike a click. Pads
// out of range are refused, which matters because selectedPad is used as an index for the repaint
// below.
void DrumPadWidget::setSelectedPad (int pad)
{
    if (! isPad (pad) || pad == selectedPad)
        return;
    repaint (padBounds[(size_t) selectedPad]);
    selectedPad = pad;
    repaint (padBounds[(size_t) pad]);
}

// Takes any index without a range check, since -1 is the normal way to clear the highlight.
// paintPad merely compares against it and mouseUp checks it before use.
void DrumPadWidget::setDropPad (int pad)
{
    if (pad == dropPad)
        return;
    dropPad = pad;
    repaint();
}

void DrumPadWidget::setAcceptsSampleDrops (bool accepts)
{
    acceptsDrops = accepts;
    // Clears a highlight left by a drag that is still in progress when drops are switched off.
    if (! accepts)
        setDropPad (-1);
}

void DrumPadWidget::startFade()
{
    // Starting a running timer again would restart its interval, so quick hits could hold back the
    // fade of pads already lit.
    if (! isTimerRunning())
        startTimerHz (kFadeHz);
}

//==============================================================================
bool DrumPadWidget::isSampleFile (const juce::File& file)
{
    return zib::ui::SampleLibrary::isSampleFile (file);
}

// Centres the largest square that fits: an area of 300 by 200 at the origin gives x = 150 - 100 =
// 50, y = 0 and side 200.
juce::Rectangle<int> DrumPadWidget::boundsForArea (const juce::Rectangle<int>& area)
{
    const int side = std::min (area.getWidth(), area.getHeight());
    return { area.getX() + area.getWidth() / 2 - side / 2, area.getY() + area.getHeight() / 2 - side / 2, side, side };
}

juce::Rectangle<int> DrumPadWidget::padRect (int pad) const noexcept
{
    return isPad (pad) ? padBounds[(size_t) pad] : juce::Rectangle<int>();
}

// The union of the pads that have a size; empty if none has, as before the first layout.
juce::Rectangle<int> DrumPadWidget::padArea() const
{
    juce::Rectangle<int> area;
    bool any = false;
    for (const auto& r : padBounds)
    {
        if (r.getWidth() <= 0 || r.getHeight() <= 0)
            continue;
        area = any ? area.getUnion (r) : r;
        any = true;
    }
    return area;
}

// Returns -1 in the gaps between pads and in the outer margin, so callers must handle a miss.
int DrumPadWidget::padIndexAt (juce::Point<int> position) const
{
    for (int p = 0; p < kPadCount; ++p)
        if (padBounds[(size_t) p].contains (position))
            return p;
    return -1;
}

// The marker is 16 pixels on pads narrower than 100, then grows with the width: 125 gives 16 * 125
// / 100 = 20, and from about 163 it stays at 26. The pad index is not checked here.
int DrumPadWidget::markerSize (int pad) const
{
    const int pw = padBounds[(size_t) pad].getWidth();
    return pw < 100 ? 16 : std::min (16 * pw / 100, 26);
}

juce::Rectangle<int> DrumPadWidget::ringDotBounds (int pad, int ring) const
{
    if (! isPad (pad) || ! isRing (ring))
        return {};
    const auto r = padBounds[(size_t) pad];
    const int d = markerSize (pad);
    const int gap = std::max (d / 6, 3);
    // Centres a row of four markers and three gaps. For a pad 125 wide, d is 20 and gap 3, so the
    // row is 89 wide and starts at 62 - 44 = 18 from the pad's left edge; the next marker starts
    // at 41.
    const int x0 = r.getX() + r.getWidth() / 2 - (3 * gap + 4 * d) / 2;
    return { x0 + ring * (d + gap), r.getY() + kMarkerTop, d, d };
}

// Widens the marker sideways so that neighbouring hit areas meet without overlapping. With d = 20
// and gap = 3 the width is 20 + 1 + 2 = 23, the same as the step between markers. The gap must be
// computed as in ringDotBounds or the areas would drift apart.
juce::Rectangle<int> DrumPadWidget::ringHitBounds (int pad, int ring) const
{
    if (! isPad (pad) || ! isRing (ring))
        return {};
    const auto dot = ringDotBounds (pad, ring);
    const int gap = std::max (dot.getWidth() / 6, 3);
    return { dot.getX() - 2, dot.getY(), dot.getWidth() + gap / 2 + 2, dot.getHeight() };
}

juce::Rectangle<int> DrumPadWidget::muteBounds (int pad) const
{
    if (! isPad (pad))
        return {};
    const auto r = padBounds[(size_t) pad];
    return { r.getX() + kButtonInset, r.getBottom() - kButtonBottom, kButtonWidth, kButtonHeight };
}

juce::Rectangle<int> DrumPadWidget::soloBounds (int pad) const
{
    if (! isPad (pad))
        return {};
    const auto r = padBounds[(size_t) pad];
    return { r.getRight() - kButtonWidth - kButtonInset, r.getBottom() - kButtonBottom, kButtonWidth, kButtonHeight };
}

//==============================================================================
void DrumPadWidget::resized()
{
    static zib::ui::trace::Site site { "DrumPadWidget::resized" };
    zib::ui::trace::Scope scope { site };

    const auto b = getLocalBounds();
    const int innerW = std::max (b.getWidth() - 2 * kGridMargin, 0);
    const int innerH = std::max (b.getHeight() - 2 * kGridMargin, 0);
    const int cw = innerW / 4;
    const int ch = innerH / 4;
    const int origin = kGridMargin + kPadInset;

    for (int p = 0; p < kPadCount; ++p)
    {
        const int column = p % 4;
        const int row = p / 4; // counted from the bottom
        const int left = b.getX() + origin + column * cw;
        const int width = std::max (cw - 2 * kPadInset, 0);
        if (row > 0)
        {
            padBounds[(size_t) p] = { left, b.getY() + origin + (3 - row) * ch, width, std::max (ch - 2 * kPadInset, 0) };
            continue;
        }
        // The bottom row takes the remainder of the division.
        const int top = b.getY() + origin + 3 * ch;
        // The bottom row runs down to the grid margin with no inset beneath it. In a widget too
        // short for that, bottom can lie above top, and the pad then gets height 0.
        const int bottom = b.getY() + kGridMargin + innerH;
        padBounds[(size_t) p] = bottom < top ? juce::Rectangle<int> (left, bottom, width, 0)
                                             : juce::Rectangle<int> (left, top, width, bottom - top);
    }
}

//==============================================================================
void DrumPadWidget::paint (juce::Graphics& g)
{
    static zib::ui::trace::Site site { "DrumPadWidget::paint" };
    zib::ui::trace::Scope scope { site };

    g.fillAll (ZIBColors::COLOR_WINDOW);
    // Pads outside the area being redrawn are skipped, so repainting one pad costs little more
    // than that pad.
    for (int p = 0; p < kPadCount; ++p)
        if (g.clipRegionIntersects (padBounds[(size_t) p]))
            paintPad (g, p);
}

void DrumPadWidget::paintPad (juce::Graphics& g, int p) const
{
    const auto& pad = pads[(size_t) p];
    const auto r = padBounds[(size_t) p];
    const auto rf = r.toFloat();
    const int px = r.getX(), py = r.getY(), pw = r.getWidth(), ph = r.getHeight();

    const auto base = pad.loaded ? ZIBColors::COLOR_SURFACE : ZIBColors::COLOR_SURFACE_HIGHER;
    auto fill = base;
    // Levels of 0.01 or less count as dark. At level 0.5 the fill moves 0.85 * 0.5 = 42.5 percent
    // of the way to the flash colour.
    if (pad.flash > 0.01f)
        fill = base.interpolatedWith (flashTarget (pad.flashColour), kFlashMix * pad.flash);
    // Chosen against the current fill, not the base, so the text colour follows the flash as it
    // brightens and fades.
    const auto textColour = zib::ui::readableOn (fill, ZIBColors::COLOR_TEXT, kReadableText);

    g.setColour (fill);
    g.fillRect (r);
    g.setColour (pad.loaded ? ZIBColors::COLOR_BORDER : ZIBColors::COLOR_CHORD_BORDER);
    g.drawRect (rf, 2.0f);

    const int d = markerSize (p);
    for (int ring = 0; ring < kRingCount; ++ring)
    {
        const auto square = ringDotBounds (p, ring).toFloat().reduced (1.0f);
        const auto ringColour = WidgetSeriesAccent::ringAccent (ring);
        const bool onset = (pad.onsetRings >> ring) & 1;
        const bool rest = (pad.restRings >> ring) & 1;
        g.setColour (onset ? ringColour : ZIBColors::COLOR_SURFACE);
        g.fillRect (square);
        // A marker is filled for an onset, half filled by a triangle for a rest, and empty
        // otherwise. If both bits are set the onset wins, and mouseDown reads them in the same
        // order.
        if (! onset && rest)
        {
            juce::Path half;
            half.addTriangle (square.getBottomLeft(), square.getTopRight(), square.getBottomRight());
            g.setColour (ringColour);
            g.fillPath (half);
        }
        g.setColour (onset || rest ? ZIBColors::COLOR_TEXT : ringColour);
        g.drawRect (square, 1.5f);
    }

    // The owner's text takes precedence; without it the pad shows its number counted from 1.
    const auto number = pad.numberText.isNotEmpty() ? pad.numberText : juce::String (p + 1);
    g.setFont (getDrawFont (11.0f).boldened());
    g.setColour (pad.loaded ? textColour.withMultipliedAlpha (0.7f) : ZIBColors::COLOR_TEXT_DIM);
    g.drawText (number, juce::Rectangle<int> (px, py + ph - kButtonBottom, pw, kButtonHeight), juce::Justification::centred, false);

    // The space between the markers and the buttons. For a pad 120 high with d = 16 it is 108 - 6
    // - 16 - 24 = 62, so the label runs from 28 to 90 and ends above the buttons, which start at
    // 96.
    const int labelHeight = std::max (std::max (ph - 12, 0) - 6 - d - 24, 0);
    g.setFont (getDefaultFont (14.0f).boldened());
    g.setColour (pad.loaded ? textColour : ZIBColors::COLOR_TEXT_DIM);
    g.drawFittedText (pad.label, juce::Rectangle<int> (px + 8, py + 12 + d, std::max (pw - 16, 0), labelHeight),
                      juce::Justification::centred, 2, 0.8f);

    const auto drawButton = [&] (juce::Rectangle<int> box, const char* letter, bool on, juce::Colour active)
    {
        const auto bf = box.toFloat();
        g.setColour (on ? active : ZIBColors::COLOR_SURFACE);
        g.fillRect (bf);
        g.setColour (on ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_BORDER.withMultipliedAlpha (pad.loaded ? 1.0f : 0.5f));
        g.drawRect (bf, 1.5f);
        g.setFont (getDefaultFont (11.0f).boldened());
        g.setColour (on ? zib::ui::readableOn (active, ZIBColors::COLOR_TEXT, kReadableText) : ZIBColors::COLOR_TEXT_DIM);
        g.drawText (letter, box, juce::Justification::centred, false);
    };
    drawButton (muteBounds (p), "M", pad.muted, ZIBColors::COLOR_ACCENT_ALERT);
    drawButton (soloBounds (p), "S", pad.soloed, ZIBColors::COLOR_CONTROL_ACTIVE);

    const juce::Rectangle<float> inner (float (px + 1), float (py + 1), float (std::max (pw - 2, 0)), float (std::max (ph - 2, 0)));
    // The selection frame and the drop overlay come last so that they lie over the label, markers
    // and buttons. A pad can carry both, and the drop frame then covers the selection frame.
    if (p == selectedPad)
    {
        g.setColour (ZIBColors::COLOR_ACCENT);
        g.drawRect (inner, 3.5f);
    }
    if (p == dropPad)
    {
        g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE.withAlpha (0.55f));
        g.fillRect (juce::Rectangle<int> (px + 2, py + 2, std::max (pw - 4, 0), std::max (ph - 4, 0)));
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawRect (inner, 4.0f);
    }
}

// Draws the card that follows the pointer while a pad is dragged. It is done here and not in
// paintPad because the card crosses pad borders and must lie above all of them.
void DrumPadWidget::paintOverChildren (juce::Graphics& g)
{
    if (! isPad (dragSourcePad))
        return;
    const auto& pad = pads[(size_t) dragSourcePad];
    const auto r = padBounds[(size_t) dragSourcePad];
    const float side = 0.8f * (float) std::min (r.getWidth(), r.getHeight());
    const auto card = juce::Rectangle<float> (side, side).withCentre (dragPosition.toFloat());
    const auto name = pad.label.isNotEmpty() ? pad.label : juce::String (dragSourcePad + 1);
    zib::ui::SampleLibrary::paintDragCard (g, name, {}, card);
}

//==============================================================================
void DrumPadWidget::mouseDown (const juce::MouseEvent& e)
{
    static zib::ui::trace::Site site { "DrumPadWidget::mouseDown" };
    zib::ui::trace::Scope scope { site };

    // Cleared first because the ring, mute and solo branches return early. A press on one of them
    // therefore starts no drag and sends no onPadReleased.
    pressedPad = -1;
    const auto pos = e.getPosition();
    const int p = padIndexAt (pos);
    if (p < 0)
        return;
    auto& pad = pads[(size_t) p];

    for (int ring = 0; ring < kRingCount; ++ring)
    {
        if (! ringHitBounds (p, ring).contains (pos))
            continue;
        // The owner answers with setPadRings; the masks stay as they are here.
        const int next = ((pad.onsetRings >> ring) & 1) ? 2 : (((pad.restRings >> ring) & 1) == 0 ? 1 : 0);
        if (onRingAssign)
            onRingAssign (p, ring, next);
        return;
    }
    if (muteBounds (p).contains (pos))
    {
        // Unlike the ring markers, mute and solo flip here at once, and the owner is told the new
        // value.
        pad.muted = ! pad.muted;
        repaint (padBounds[(size_t) p]);
        if (onPadMuteChanged)
            onPadMuteChanged (p, pad.muted);
        return;
    }
    if (soloBounds (p).contains (pos))
    {
        pad.soloed = ! pad.soloed;
        repaint (padBounds[(size_t) p]);
        if (onPadSoloChanged)
            onPadSoloChanged (p, pad.soloed);
        return;
    }

    pressedPad = p;
    pressPosition = pos;
    // Only a press on the pad's body gets this far. The order for the owner is onPadSelected, if
    // the selection changed, and then onPadPressed, which also fires on the pad already selected.
    flashPad (p);
    if (p != selectedPad)
    {
        selectedPad = p;
        repaint();
        if (onPadSelected)
            onPadSelected (p);
    }
    if (onPadPressed)
        onPadPressed (p);
}

void DrumPadWidget::mouseDrag (const juce::MouseEvent& e)
{
    if (! padDragEnabled || ! isPad (pressedPad))
        return;
    const auto pos = e.getPosition();
    if (dragSourcePad < 0)
    {
        // Below six pixels the movement still counts as a click. Once passed, the threshold is not
        // tested again, so moving back to the start does not end the drag.
        if (pos.getDistanceFrom (pressPosition) < kDragThreshold)
            return;
        dragSourcePad = pressedPad;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
    dragPosition = pos;
    const int under = padIndexAt (pos);
    // Over its own pad, or between pads, there is no target, and letting go there swaps nothing.
    dropPad = under == dragSourcePad ? -1 : under;
    // The card may have left any pad or gap since the last move, so the whole widget is redrawn.
    repaint();
}

void DrumPadWidget::mouseUp (const juce::MouseEvent&)
{
    if (isPad (pressedPad))
    {
        // Reports the pad that was pressed, not the one under the pointer, so a press is matched
        // by a release for the same pad even after a drag.
        const int released = pressedPad;
        pressedPad = -1;
        if (onPadReleased)
            onPadReleased (released);
    }
    if (dragSourcePad >= 0)
    {
        // Source and target are copied and the drag state is reset before onPadsSwapped runs, so
        // the callback meets a widget that is no longer dragging. The release above has already
        // been reported by then.
        const int from = dragSourcePad;
        const int to = dropPad;
        dragSourcePad = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        dropPad = -1;
        repaint();
        if (isPad (to) && to != from && onPadsSwapped)
            onPadsSwapped (from, to);
    }
}

void DrumPadWidget::timerCallback()
{
    static zib::ui::trace::Site site { "DrumPadWidget::timerCallback" };
    zib::ui::trace::Scope scope { site };

    bool stillFlashing = false;
    for (size_t p = 0; p < pads.size(); ++p)
    {
        auto& flash = pads[p].flash;
        if (flash <= 0.0f)
            continue;
        flash = std::max (flash - kFadeStep, 0.0f);
        stillFlashing = stillFlashing || flash > 0.0f;
        // The step that reaches zero is repainted too; otherwise a faint tint would remain after
        // the timer stops.
        repaint (padBounds[p]);
    }
    if (! stillFlashing)
        stopTimer();
}

//==============================================================================
juce::File DrumPadWidget::fileFromDescription (const juce::var& description)
{
    const auto text = description.toString();
    if (! text.startsWith (kLibraryPrefix))
        return {};
    const auto path = text.fromFirstOccurrenceOf (kLibraryPrefix, false, false);
    // A relative path would resolve against the process's working folder.
    if (! juce::File::isAbsolutePath (path))
        return {};
    return juce::File (path);
}

// The first usable sample in the list wins and the others are ignored, so dropping several files
// fills one pad.
juce::File DrumPadWidget::sampleCandidate (const juce::StringArray& files)
{
    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;
        const juce::File file (path);
        if (isSampleFile (file))
            return file;
    }
    return {};
}

// The common end of both kinds of drop. The highlight goes first, whether or not the drop is
// accepted. The file type is tested here because fileFromDescription looks only at the prefix and
// the path, and acceptsDrops is read again because it may have changed during the drag.
void DrumPadWidget::dropOnPad (int pad, const juce::File& file)
{
    setDropPad (-1);
    if (pad >= 0 && acceptsDrops && file != juce::File() && isSampleFile (file) && onSampleDropped)
        onSampleDropped (pad, file);
}

bool DrumPadWidget::isInterestedInDragSource (const SourceDetails& details)
{
    return acceptsDrops && fileFromDescription (details.description) != juce::File();
}

// Library drags and file drags both steer the same highlight, and setDropPad ignores repeats, so
// moving within one pad causes no repaint.
void DrumPadWidget::itemDragEnter (const SourceDetails& details) { setDropPad (padIndexAt (details.localPosition)); }
void DrumPadWidget::itemDragMove (const SourceDetails& details) { setDropPad (padIndexAt (details.localPosition)); }
void DrumPadWidget::itemDragExit (const SourceDetails&) { setDropPad (-1); }

void DrumPadWidget::itemDropped (const SourceDetails& details)
{
    static zib::ui::trace::Site site { "DrumPadWidget::itemDropped" };
    zib::ui::trace::Scope scope { site };
    dropOnPad (padIndexAt (details.localPosition), fileFromDescription (details.description));
}

bool DrumPadWidget::isInterestedInFileDrag (const juce::StringArray& files)
{
    return acceptsDrops && sampleCandidate (files) != juce::File();
}

void DrumPadWidget::fileDragEnter (const juce::StringArray&, int x, int y) { setDropPad (padIndexAt ({ x, y })); }
void DrumPadWidget::fileDragMove (const juce::StringArray&, int x, int y) { setDropPad (padIndexAt ({ x, y })); }
void DrumPadWidget::fileDragExit (const juce::StringArray&) { setDropPad (-1); }

void DrumPadWidget::filesDropped (const juce::StringArray& files, int x, int y)
{
    static zib::ui::trace::Site site { "DrumPadWidget::filesDropped" };
    zib::ui::trace::Scope scope { site };
    dropOnPad (padIndexAt ({ x, y }), sampleCandidate (files));
}
