/*
 * Paints a combo box and its pop-up menu as flat rectangles in theme colours. SelectBox owns a
 * Look and installs it on itself, and JUCE then calls the Look's methods whenever it lays out or
 * paints the box, its label or its menu. The Look keeps no state: each call reads the enabled,
 * hover, focus and tick state it is given and picks colours from that. The sizes below are shared
 * between those calls, so the label, separator, arrow and menu rows fit together only while the
 * constants agree.
 */
#include "ui/toolkit/SelectBox.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
constexpr float kFontHeight = 13.0f;
constexpr float kOutline = 2.0f;
constexpr float kSeparator = 2.0f;
// The strip at the right end that holds the arrow. The separator is drawn on its left edge, and
// kArrowCentre is half of it, so changing one means changing the other.
constexpr int kArrowZone = 26;
constexpr float kArrowCentre = 13.0f;
constexpr float kArrowHalfWidth = 4.0f;
constexpr float kArrowHalfHeight = 2.0f;
constexpr float kArrowThickness = 2.5f;
constexpr int kTextInset = 4;
constexpr int kLabelLeft = 4;
// The label starts at 4 and is 32 narrower than the box, so it ends 28 from the right edge, 2
// short of the separator at 26.
constexpr int kLabelRightRoom = 32;
constexpr int kMenuBorder = 2;
constexpr int kMenuSeparatorInset = 6;
constexpr float kMenuSeparatorAlpha = 0.4f;
constexpr int kMenuFillInset = 2;
constexpr int kMenuTextInset = 12;

juce::Font boxFont() { return getDefaultFont (kFontHeight).boldened(); }

juce::Rectangle<int> textArea (const juce::Label& label)
{
    const auto bounds = label.getLocalBounds();
    // Trimming moves the left edge and withWidth then replaces the width, which leaves the inset
    // on both sides: a label 100 wide gives text from 4 to 96. Below 8 the width stops at 0
    // instead of going negative.
    return bounds.withTrimmedLeft (kTextInset).withWidth (std::max (bounds.getWidth() - 2 * kTextInset, 0));
}
} // namespace

SelectBox::SelectBox() : look_ (std::make_unique<Look>())
{
    // Only a plain pointer goes to JUCE here; look_ keeps the ownership, which is why the
    // destructor has to detach it.
    setLookAndFeel (look_.get());
}

SelectBox::~SelectBox()
{
    // The base class still paints and tidies up after this body; it must not
    // find the look it is about to lose.
    setLookAndFeel (nullptr);
}

void SelectBox::Look::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                    juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    auto fill = ZIBColors::COLOR_CONTROL_INACTIVE;
    // Disabled is tested first, so a disabled box shows neither hover nor press. Passing true to
    // isMouseOver counts child components too; without it the highlight would drop out over the
    // label, which covers most of the box.
    if (! enabled)
        fill = ZIBColors::COLOR_CHORD_BG;
    else if (isButtonDown || box.isMouseOver (true))
        fill = ZIBColors::COLOR_SURFACE_HIGHER;
    g.setColour (fill);
    g.fillRect (0.0f, 0.0f, w, h);

    const auto border = enabled ? ZIBColors::COLOR_CONTROL_BORDER : ZIBColors::COLOR_CHORD_BORDER;
    g.setColour (border);
    // In a box 120 wide the separator covers 94 to 96 and the arrow spans 103 to 111 around its
    // centre at 107.
    g.fillRect (w - static_cast<float> (kArrowZone), 0.0f, kSeparator, h);

    const juce::Point<float> c (w - kArrowCentre, h / 2.0f);
    juce::Path arrow;
    arrow.startNewSubPath (c.x - kArrowHalfWidth, c.y - kArrowHalfHeight);
    arrow.lineTo (c.x, c.y + kArrowHalfHeight);
    arrow.lineTo (c.x + kArrowHalfWidth, c.y - kArrowHalfHeight);
    g.setColour (enabled ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM);
    g.strokePath (arrow, juce::PathStrokeType (kArrowThickness, juce::PathStrokeType::mitered,
                                               juce::PathStrokeType::square));

    // The outline comes last so that it lies over the fill and the separator's ends. Focus
    // recolours only this outline; the separator keeps the plain border colour.
    g.setColour (box.hasKeyboardFocus (true) ? ZIBColors::COLOR_ACCENT : border);
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), kOutline);
}

juce::Font SelectBox::Look::getComboBoxFont (juce::ComboBox&) { return boxFont(); }

juce::Font SelectBox::Look::getPopupMenuFont() { return boxFont(); }

void SelectBox::Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // A box of 150 by 28 gives a label at (4, 1) of 118 by 26. Both sizes are held at 0 for boxes
    // too small to have room.
    label.setBounds (kLabelLeft, 1, std::max (box.getWidth() - kLabelRightRoom, 0), std::max (box.getHeight() - 2, 0));
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centredLeft);
}

void SelectBox::Look::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.setColour (label.isEnabled() ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM);
    g.setFont (boxFont());
    g.drawText (label.getText(), textArea (label), juce::Justification::centredLeft, true);
}

void SelectBox::Look::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (boxFont());
    g.drawText (box.getTextWhenNothingSelected(), textArea (label), juce::Justification::centredLeft, true);
}

void SelectBox::Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (ZIBColors::COLOR_CONTROL_INACTIVE);
    g.setColour (ZIBColors::COLOR_CONTROL_BORDER);
    // The outline is as thick as getPopupMenuBorderSize reports, so the rows start where it ends
    // and do not paint over it.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height)),
                static_cast<float> (kMenuBorder));
}

int SelectBox::Look::getPopupMenuBorderSize() { return kMenuBorder; }

void SelectBox::Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                         const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        // A row under 12 wide has no room between the two insets, and going on would give the line
        // a negative width.
        if (area.getWidth() < 2 * kMenuSeparatorInset)
            return;
        g.setColour (ZIBColors::COLOR_CONTROL_BORDER.withAlpha (kMenuSeparatorAlpha));
        // The line is one unit high and centred in the row: a row at y 10 with height 9 puts it at
        // 14, with four units above and four below.
        g.fillRect (static_cast<float> (area.getX() + kMenuSeparatorInset),
                    static_cast<float> (area.getY()) + static_cast<float> (area.getHeight() - 1) / 2.0f,
                    static_cast<float> (area.getWidth() - 2 * kMenuSeparatorInset), 1.0f);
        return;
    }

    // A ticked row is filled whether or not it is active, and its colour wins over the highlight.
    // An inactive row that is not ticked gets no fill even under the mouse.
    if (isTicked || (isActive && isHighlighted))
    {
        g.setColour (isTicked ? ZIBColors::COLOR_CONTROL_ACTIVE : ZIBColors::COLOR_SURFACE_HIGHER);
        g.fillRect (area.getX() + kMenuFillInset, area.getY(), std::max (area.getWidth() - 2 * kMenuFillInset, 0),
                    area.getHeight());
    }

    auto colour = ZIBColors::COLOR_TEXT;
    // Inactive wins over ticked here, the reverse of the fill above: an inactive ticked row has
    // the active fill but dimmed text.
    if (! isActive)
        colour = ZIBColors::COLOR_TEXT_DIM;
    else if (isTicked)
        colour = ThemeRegistry::instance().resolve ("text.onActive");
    g.setColour (colour);
    g.setFont (boxFont());
    g.drawText (text,
                juce::Rectangle<int> (area.getX() + kMenuTextInset, area.getY(),
                                      std::max (area.getWidth() - 2 * kMenuTextInset, 0), area.getHeight()),
                juce::Justification::centredLeft, true);
}
} // namespace zib::ui
