// How the studio draws: its look-and-feel, the tree items, the colour swatch,
// the palette grid and the variant row. Every colour comes from the design
// constants or the registry, so a preview shows at the next repaint.

#include "ui/studio/ZibThemeStudio.h"

#include "ui/studio/ZibThemeStudioItems.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
// The transparency checkerboard is not a theme colour: it only shows what
// lies behind a translucent swatch.
const juce::Colour kCheckerLight { 0xffffffff };
const juce::Colour kCheckerDark { 0xffc8c8c8 };
constexpr float kCheckerSquare = 6.0f;
// Side of the squares in the tree rows. The fixed offsets in the paintItem methods below are laid
// out for this size.
constexpr int kSquare = 16;
// The 20 in VariantRow's (width - 20) / 3 is two of these gaps, so change them together, in paint
// and in mouseDown.
constexpr int kVariantGap = 10;

void outline (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, int thickness)
{
    g.setColour (colour);
    g.drawRect (area, thickness);
}

// A small colour square of a tree row: checkered when translucent.
void drawSquare (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour)
{
    // The checker goes down first, so that the translucent colour filled over it lets it show
    // through.
    if (! colour.isOpaque())
        ZibThemeStudio::drawChecker (g, area.toFloat());
    g.setColour (colour);
    g.fillRect (area);
    outline (g, area, ZIBColors::COLOR_BORDER, 2);
}

// A button without the property gives an empty var, which converts to false. markPrimary in
// ZibThemeStudioLibrary.cpp sets it.
bool isPrimary (const juce::Button& button) { return static_cast<bool> (button.getProperties()["zibPrimary"]); }

juce::Colour variantColour (const PaletteSlot& slot, int variant)
{
    // 0 is dark and 2 is light; other numbers give the base colour. The order matches the columns
    // of the grid and of the variant row.
    return variant == 0 ? slot.dark : (variant == 2 ? slot.light : slot.base);
}
} // namespace

void ZibThemeStudio::drawChecker (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The light colour covers the whole area, so the loops below need to draw just the dark
    // squares.
    g.setColour (kCheckerLight);
    g.fillRect (area);

    // Restores the caller's clip region on return; without it, later drawing would stay cut to
    // this area.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());
    g.setColour (kCheckerDark);
    int row = 0;
    // Squares are dark where row and column are both even or both odd, so the top left one is
    // dark. The intersection trims the last ones: an area 16 wide has columns at 0, 6 and 12, the
    // third 4 wide.
    for (float y = area.getY(); y < area.getBottom(); y += kCheckerSquare, ++row)
    {
        int column = 0;
        for (float x = area.getX(); x < area.getRight(); x += kCheckerSquare, ++column)
            if ((row % 2) == (column % 2))
                g.fillRect (juce::Rectangle<float> (x, y, kCheckerSquare, kCheckerSquare).getIntersection (area));
    }
}

// ---------------------------------------------------------------------------
// StudioLook

void ZibThemeStudio::StudioLook::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                 bool vertical, int thumbStart, int thumbSize, bool mouseOver,
                                                 bool mouseDown)
{
    // Without a thumb there is nothing to draw, as the track is left unpainted.
    if (thumbSize < 1)
        return;
    const float alpha = mouseDown ? 0.8f : (mouseOver ? 0.6f : 0.4f);
    g.setColour (ZIBColors::COLOR_BORDER.withAlpha (alpha));
    // The thumb is inset by 2 on both sides: a bar 8 wide shows a thumb 4 wide. The max keeps a
    // very narrow bar from giving a negative size.
    if (vertical)
        g.fillRect (x + 2, thumbStart, std::max (0, width - 4), thumbSize);
    else
        g.fillRect (thumbStart, y + 2, thumbSize, std::max (0, height - 4));
}

int ZibThemeStudio::StudioLook::getDefaultScrollbarWidth() { return 8; }

void ZibThemeStudio::StudioLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                        bool highlighted, bool down)
{
    using namespace ZIBColors;
    const auto bounds = button.getLocalBounds();
    const bool primary = isPrimary (button);

    juce::Colour fill = COLOR_CONTROL_INACTIVE;
    // The order of the tests matters: a primary button keeps its active fill in each state, and
    // for the others pressed wins over hovered.
    if (primary)
        fill = COLOR_CONTROL_ACTIVE;
    else if (down)
        fill = COLOR_CONTROL_ACTIVE.darker (0.2f);
    else if (highlighted)
        fill = COLOR_SURFACE_HIGHER;
    g.setColour (fill);
    g.fillRect (bounds);

    // Since the primary fill does not change, hover and press show as a thin veil of the text
    // colour, twice as strong when pressed.
    if (primary && (highlighted || down))
    {
        g.setColour (COLOR_TEXT.withAlpha (down ? 0.16f : 0.08f));
        g.fillRect (bounds);
    }
    // Passing false asks about the button itself, not its children. Focus is shown by the outline
    // colour alone.
    outline (g, bounds, button.hasKeyboardFocus (false) ? COLOR_ACCENT : COLOR_CONTROL_BORDER, 2);
}

void ZibThemeStudio::StudioLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setColour (isPrimary (button) ? studio::textOnActive() : ZIBColors::COLOR_TEXT);
    g.setFont (getDefaultFont (13.0f).boldened());
    g.drawText (button.getButtonText(), button.getLocalBounds().reduced (4, 0), juce::Justification::centred, false);
}

void ZibThemeStudio::StudioLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& dialog,
                                               const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    const auto bounds = dialog.getLocalBounds();
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillRect (bounds);
    outline (g, bounds, ZIBColors::COLOR_BORDER, 2);
    // JUCE has already laid out the text to fit textArea, so it is just drawn there.
    layout.draw (g, textArea.toFloat());
}

int ZibThemeStudio::StudioLook::getAlertWindowButtonHeight() { return 28; }
juce::Font ZibThemeStudio::StudioLook::getAlertWindowTitleFont() { return getDefaultFont (18.0f).boldened(); }
juce::Font ZibThemeStudio::StudioLook::getAlertWindowMessageFont() { return getDefaultFont (13.0f); }
juce::Font ZibThemeStudio::StudioLook::getAlertWindowFont() { return getDefaultFont (13.0f); }

void ZibThemeStudio::StudioLook::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area,
                                                           juce::Colour, bool isOpen, bool)
{
    const auto c = area.getCentre();
    juce::Path chevron;
    // An open item gets a chevron pointing down, 7 wide and 3.5 high; a closed one gets the same
    // shape turned to point right.
    if (isOpen)
    {
        chevron.startNewSubPath (c.x - 3.5f, c.y - 1.75f);
        chevron.lineTo (c.x, c.y + 1.75f);
        chevron.lineTo (c.x + 3.5f, c.y - 1.75f);
    }
    else
    {
        chevron.startNewSubPath (c.x - 1.75f, c.y - 3.5f);
        chevron.lineTo (c.x + 1.75f, c.y);
        chevron.lineTo (c.x - 1.75f, c.y + 3.5f);
    }
    g.setColour (ZIBColors::COLOR_TEXT);
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

int ZibThemeStudio::StudioLook::getTreeViewIndentSize (juce::TreeView&) { return 16; }

void ZibThemeStudio::StudioLook::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (0, 0, width, height);
}

void ZibThemeStudio::StudioLook::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true counts focus on a child component of the editor too, unlike the check for
    // buttons.
    const bool focused = editor.hasKeyboardFocus (true);
    outline (g, juce::Rectangle<int> (0, 0, width, height), focused ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_BORDER, 2);
}

// ---------------------------------------------------------------------------
// Tree items

void ZibThemeStudio::GroupItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (getDefaultFont (13.0f).boldened());
    g.drawFittedText (title_, 2, 0, std::max (0, width - 4), height, juce::Justification::centredLeft, 1);
}

void ZibThemeStudio::SlotItem::paintItem (juce::Graphics& g, int width, int height)
{
    // slot_ indexes the registry's palette directly, so it must be a valid slot number. Looking it
    // up at each paint avoids keeping a stale name or colour.
    const auto& slot = ThemeRegistry::instance().palette()[static_cast<size_t> (slot_)];
    g.setColour (isSelected() ? studio::textOnActive() : ZIBColors::COLOR_TEXT);
    g.setFont (getDefaultFont (13.0f));
    // The text ends at width - 72, which leaves 6 before the first square at width - 66.
    g.drawFittedText (studio::toJuce (slot.name), 2, 0, std::max (0, width - 74), height, juce::Justification::centredLeft, 1);

    // Centres the squares: in a row 26 high they start at 5. Their left edges are 22 apart, 16 for
    // the square and 6 for the gap, in the order dark, base, light.
    const int top = (height - kSquare) / 2;
    drawSquare (g, { width - 66, top, kSquare, kSquare }, slot.dark);
    drawSquare (g, { width - 44, top, kSquare, kSquare }, slot.base);
    drawSquare (g, { width - 22, top, kSquare, kSquare }, slot.light);
}

void ZibThemeStudio::TokenItem::paintItem (juce::Graphics& g, int width, int height)
{
    const auto& registry = ThemeRegistry::instance();
    const bool custom = registry.hasCustomAssignment (tokenId_);

    g.setColour (isSelected() ? studio::textOnActive() : ZIBColors::COLOR_TEXT);
    g.setFont (getDefaultFont (13.0f));
    // A customised token gives up 14 more pixels of text for its marker: the label then ends at
    // width - 40, and the marker starts at width - 32.
    g.drawFittedText (label_, 2, 0, std::max (0, width - (custom ? 42 : 28)), height, juce::Justification::centredLeft, 1);

    const int top = (height - kSquare) / 2;
    drawSquare (g, { width - 22, top, kSquare, kSquare }, registry.resolve (tokenId_));
    if (custom)
    {
        g.setColour (ZIBColors::COLOR_ACCENT);
        // The marker is 6 high and starts 5 below the top of the square, which centres it on the
        // square's 16. It ends 4 before the square.
        g.fillRect (width - 32, top + 5, 6, 6);
    }
}

// ---------------------------------------------------------------------------
// ColourSwatch

void ZibThemeStudio::ColourSwatch::setSwatchColour (juce::Colour colour)
{
    // Setting the same colour again costs no repaint.
    if (colour == colour_)
        return;
    colour_ = colour;
    repaint();
}

void ZibThemeStudio::ColourSwatch::paint (juce::Graphics& g)
{
    // The site is static, made at the first paint and shared by later ones, while the scope lasts
    // for this one call.
    static trace::Site site { "ZibThemeStudio::ColourSwatch::paint" };
    trace::Scope scope { site };

    const auto bounds = getLocalBounds();
    // A fully transparent colour leaves the swatch blank, with neither checker nor border.
    if (bounds.isEmpty() || colour_.getAlpha() == 0)
        return;
    drawChecker (g, bounds.toFloat());
    g.setColour (colour_);
    g.fillRect (bounds);
    outline (g, bounds, ZIBColors::COLOR_BORDER, 2);
}

// ---------------------------------------------------------------------------
// PaletteSwatchGrid

juce::Rectangle<int> ZibThemeStudio::PaletteSwatchGrid::Geometry::cellBounds (int row, int variant) const
{
    // The added 4 moves the cell down within its row. The row itself still starts at kRowHeight *
    // row, and mouseDown works with that.
    return { label + variant * (cell + kCellGap), 4 + kRowHeight * row, cell, kCellHeight };
}

ZibThemeStudio::PaletteSwatchGrid::Geometry ZibThemeStudio::PaletteSwatchGrid::geometryFor (int width) noexcept
{
    // Used by both paint and mouseDown, so that clicks land on the cells as drawn; both must pass
    // the same width.
    Geometry geometry;
    // A third of the width, between 70 and 120. The two rules meet without a jump: 210 / 3 is 70.
    geometry.label = width < 210 ? 70 : std::min (width / 3, 120);
    const int room = width - geometry.label - 22;
    // Cells are from 20 to 96 wide. A width of 300 gives a label of 100, room of 178 and cells of
    // 59; a width of 150 leaves room of 58, so the cells stay at 20.
    geometry.cell = room < 60 ? 20 : std::min (room / 3, 96);
    return geometry;
}

ZibThemeStudio::PaletteSwatchGrid::PaletteSwatchGrid()
{
    // Shows a vertical bar but no horizontal one. The third argument lets the view scroll
    // vertically even when the bar is hidden.
    viewport_.setScrollBarsShown (true, false, true, false);
    viewport_.setScrollBarThickness (8);
    // Passing false leaves ownership with this class: grid_ is a member, and the viewport must not
    // delete it.
    viewport_.setViewedComponent (&grid_, false);
    addAndMakeVisible (viewport_);
    // onPick is looked up at the time of the click, so the owner may set or replace it after
    // construction.
    grid_.onPick = [this] (int slot, PaletteVariant variant) {
        if (onPick)
            onPick (slot, variant);
    };
}

// Detaches the grid before the members are destroyed, so the viewport does not hold on to it while
// they go.
ZibThemeStudio::PaletteSwatchGrid::~PaletteSwatchGrid() { viewport_.setViewedComponent (nullptr, false); }

void ZibThemeStudio::PaletteSwatchGrid::resized()
{
    viewport_.setBounds (getLocalBounds());
    // The viewport gets its bounds first, because the visible width depends on them. The grid is
    // never narrower than kMinWidth, and its height is that of the full palette, which is what
    // makes it scroll.
    grid_.setSize (std::max (viewport_.getMaximumVisibleWidth(), kMinWidth), kPaletteSlotCount * kRowHeight);
}

void ZibThemeStudio::PaletteSwatchGrid::Grid::paint (juce::Graphics& g)
{
    static trace::Site site { "ZibThemeStudio::PaletteGrid::paint" };
    trace::Scope scope { site };

    const auto geometry = geometryFor (getWidth());
    g.setFont (getDefaultFont (12.0f));
    for (int r = 0; r < kPaletteSlotCount; ++r)
    {
        const auto& slot = palette[static_cast<size_t> (r)];
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawFittedText (studio::toJuce (slot.name), 2, kRowHeight * r, std::max (0, geometry.label - 6), kRowHeight,
                          juce::Justification::centredLeft, 1);

        for (int v = 0; v < 3; ++v)
        {
            const auto cell = geometry.cellBounds (r, v);
            const auto colour = variantColour (slot, v);
            g.setColour (colour);
            g.fillRect (cell);
            outline (g, cell, ZIBColors::COLOR_BORDER, 2);

            // Without a marked cell the grid shows plain swatches and skips the matching of
            // colours as well.
            if (! marking)
                continue;
            // The slot and the variant must both match, so a single cell gets the strong mark, one
            // ring outside its edge and one inside. Other cells of the same colour take the branch
            // below.
            if (r == markedSlot && v == static_cast<int> (markedVariant))
            {
                outline (g, cell.expanded (2), ZIBColors::COLOR_BORDER, 2);
                outline (g, cell.reduced (2), ZIBColors::COLOR_ACCENT, 2);
            }
            else if (colour == markedColour)
            {
                // Another cell of the same colour: a faint hint.
                outline (g, cell.expanded (2), ZIBColors::COLOR_BORDER.withAlpha (0.5f), 1);
            }
        }
    }
}

void ZibThemeStudio::PaletteSwatchGrid::Grid::mouseDown (const juce::MouseEvent& e)
{
    const auto geometry = geometryFor (getWidth());
    const int x = e.getPosition().x;
    const int y = e.getPosition().y;
    // Clicks on the names pick nothing. This also keeps x - label from going negative, where
    // integer division would round up to column 0.
    if (geometry.cell <= 0 || x < geometry.label)
        return;
    // The gap after a cell belongs to that cell.
    const int column = (x - geometry.label) / (geometry.cell + kCellGap);
    // A click to the right of the third cell and its gap picks nothing, unlike in VariantRow,
    // where it counts as the last variant.
    if (column > 2)
        return;
    // The full height of a row counts, including the space around its cells. Positions above the
    // first row or below the last are pulled to the nearest one.
    const int row = std::min (std::max (y, 0) / kRowHeight, kPaletteSlotCount - 1);
    if (onPick)
        onPick (row, static_cast<PaletteVariant> (column));
}

// ---------------------------------------------------------------------------
// VariantRow

void ZibThemeStudio::VariantRow::paint (juce::Graphics& g)
{
    static trace::Site site { "ZibThemeStudio::VariantRow::paint" };
    trace::Scope scope { site };

    const int width = getWidth();
    const int height = getHeight();
    // Three cells and two gaps share the width: 320 gives cells of 100 starting at 0, 110 and 220.
    // The lower limit of 1 covers a row not yet given a size.
    const int cell = std::max ((width - 20) / 3, 1);
    // The names take 18 at the bottom, or the whole height when there is less, in which case no
    // room is left for the swatches.
    const int strip = std::min (std::max (height, 1), 18);
    const int swatchArea = height - strip;

    for (int k = 0; k < 3; ++k)
    {
        const int x = k * (cell + kVariantGap);
        // Leaves a margin of 2 around the swatch, which the outer ring of the chosen variant
        // fills. Taking at least 4 before subtracting 4 keeps the size from going below zero.
        const juce::Rectangle<int> swatch (x + 2, 2, std::max ((width - 20) / 3, 4) - 4, std::max (swatchArea, 4) - 4);
        g.setColour (variantColour (slot, k));
        g.fillRect (swatch);
        outline (g, swatch, ZIBColors::COLOR_BORDER, 2);

        // The chosen variant is told apart in two ways, by the rings around its swatch and by a
        // bold name in the full text colour.
        const bool isChosen = k == static_cast<int> (chosen);
        if (isChosen)
        {
            outline (g, swatch.expanded (2), ZIBColors::COLOR_BORDER, 2);
            outline (g, swatch.reduced (2), ZIBColors::COLOR_ACCENT, 2);
            g.setColour (ZIBColors::COLOR_TEXT);
            g.setFont (getDefaultFont (12.0f).boldened());
        }
        else
        {
            g.setColour (ZIBColors::COLOR_TEXT_DIM);
            g.setFont (getDefaultFont (12.0f));
        }
        g.drawFittedText (studio::variantTitle (static_cast<PaletteVariant> (k)), x, swatchArea, cell, strip,
                          juce::Justification::centred, 1);
    }
}

void ZibThemeStudio::VariantRow::mouseDown (const juce::MouseEvent& e)
{
    if (! onChoose)
        return;
    // Must be the same sum as in paint, or clicks would miss the cells as drawn.
    const int cell = std::max ((getWidth() - 20) / 3, 1);
    // A gap belongs to the cell on its left: at a width of 320, x = 105 gives 105 / 110 = 0, the
    // dark variant. The clamp turns pixels left over at the right edge into the last variant.
    const int variant = std::clamp (e.getPosition().x / (cell + kVariantGap), 0, 2);
    onChoose (static_cast<PaletteVariant> (variant));
}
} // namespace zib::ui
