/*
 * Paints the main window's cards, captions and wordmark from rectangles and texts that the layout
 * stores in public fields, and holds the window's look-and-feel and the theme studio's window.
 * Colours are read from the active theme as each paint runs. The panels compute only small insets,
 * clamped so that tiny or empty bounds give empty areas, not negative sizes. The studio window is
 * reused: closing hides it and remembers its place for the next show().
 */
#include "window/WindowPanels.h"

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zib::velka
{
namespace
{
constexpr float kMarkFontHeight = 20.0f;
constexpr int kBadgeMargin = 14;
constexpr int kBadgeHeight = 28;
constexpr int kMarkGap = 6;
constexpr int kCaptionOverhang = 8;
constexpr const char* kBadgeText = "ZIB";
constexpr const char* kMarkText = "VELKA";

juce::Font markFont() { return getDefaultFont (kMarkFontHeight).boldened(); }

// Nearest integer, an exact half to the even neighbour.
int nearest (float x) { return static_cast<int> (std::nearbyint (x)); }

juce::Colour onActiveText() { return zib::ui::ThemeRegistry::instance().resolve ("text.onActive"); }
} // namespace

ThemedComponent::ThemedComponent()
{
    const std::string activeId (ZibDesign::activeThemeId());
    ZibDesign::setActiveTheme (activeId, nullptr);
    lookAndFeel_ = std::make_unique<ZibLookAndFeel>();
    setLookAndFeel (lookAndFeel_.get());
}

ThemedComponent::~ThemedComponent()
{
    // The component must let go of the look-and-feel before the member that owns it is destroyed;
    // JUCE keeps only a weak link to it.
    setLookAndFeel (nullptr);
}

// Clicks pass through the panel's own surface while its children still receive theirs.
PanelBorder::PanelBorder() { setInterceptsMouseClicks (false, true); }

void PanelBorder::paint (juce::Graphics& g)
{
    static zib::ui::trace::Site site ("PanelBorder::paint");
    zib::ui::trace::Scope scope (site);

    // No layout yet: the plain rectangle stands in, and captions are skipped too.
    if (boxes.empty())
    {
        g.fillAll (ZIBColors::COLOR_WINDOW);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (getLocalBounds(), 2);
        return;
    }
    for (const auto& box : boxes)
        zib::ui::card::drawCard (g, box.toFloat());

    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (11.0f).boldened());
    // Laying out a caption costs more than the few pixels it covers: only
    // those a repaint reaches (with room for glyphs over their area's edge).
    for (const auto& caption : captions)
        if (g.clipRegionIntersects (caption.area.expanded (kCaptionOverhang)))
            g.drawText (caption.text, caption.area, juce::Justification::topLeft, false);
}

HeaderPanel::HeaderPanel() { setInterceptsMouseClicks (false, true); }

int HeaderPanel::markWidth()
{
    const auto font = markFont();
    // The 20 equals kBadgeMargin plus kMarkGap (14 + 6), the spacing paint() uses, so the three
    // must change together or the word no longer fits its area.
    return nearest (font.getStringWidthFloat (kBadgeText) + 20.0f + font.getStringWidthFloat (kMarkText)) + 4;
}

void HeaderPanel::paint (juce::Graphics& g)
{
    static zib::ui::trace::Site site ("HeaderPanel::paint");
    zib::ui::trace::Scope scope (site);

    // The bottom row gets a card only beside a usable top row; otherwise one card covers the whole
    // header.
    if (topRow.getWidth() >= 1 && topRow.getHeight() >= 1)
    {
        zib::ui::card::drawCard (g, topRow.toFloat());
        if (! bottomRow.isEmpty())
            zib::ui::card::drawCard (g, bottomRow.toFloat());
    }
    else
    {
        zib::ui::card::drawCard (g, getLocalBounds().toFloat());
    }

    if (markArea.isEmpty())
        return;

    const auto font = markFont();
    g.setFont (font);
    const int k = nearest (font.getStringWidthFloat (kBadgeText)) + kBadgeMargin;
    // b is the part of the area's width the badge may claim. With k 50 and an area 40 wide, b is
    // 40, so the badge starts 5 to the left of the area and sticks out equally on both sides; the
    // gap below becomes 0 and the word's width 0.
    const int b = std::min (k, markArea.getWidth());
    const juce::Rectangle<int> badge (markArea.getX() + (b - k) / 2, markArea.getY() + (markArea.getHeight() - kBadgeHeight) / 2, k,
                                      kBadgeHeight);
    g.setColour (ZIBColors::COLOR_ACCENT);
    g.fillRect (badge);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (badge, 2);
    g.setColour (onActiveText());
    g.drawText (kBadgeText, badge, juce::Justification::centred, false);

    const int gap = std::min (kMarkGap, markArea.getWidth() - b);
    const int left = markArea.getX() + b + gap;
    const juce::Rectangle<int> word (left, markArea.getY(), std::max (markArea.getRight() - left, 0), markArea.getHeight());
    g.setColour (ZIBColors::COLOR_TEXT);
    g.drawText (kMarkText, word, juce::Justification::centredLeft, false);
}

CaptionLayer::CaptionLayer() { setInterceptsMouseClicks (false, true); }

void CaptionLayer::paint (juce::Graphics& g)
{
    for (const auto& caption : captions)
        zib::ui::card::drawCaption (g, caption.text, caption.area.toFloat());
}

SettingsSection::SettingsSection (const juce::String& sectionTitle) : title (sectionTitle)
{
    setInterceptsMouseClicks (false, true);
}

void SettingsSection::paint (juce::Graphics& g)
{
    zib::ui::card::drawCard (g, getLocalBounds().toFloat());
    // The title band sits 14 inside the card and is at most 30 high. In a section 40 high only 12
    // remain for it; at 28 or less it is empty.
    const juce::Rectangle<int> band (14, 14, std::max (getWidth() - 28, 0), std::min (std::max (getHeight() - 28, 0), 30));
    zib::ui::card::drawTitle (g, title, band.toFloat());
}

ChevronButton::ChevronButton (bool right) : zib::ui::RuledButton (juce::String()), pointsRight (right) {}

void ChevronButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    zib::ui::RuledButton::paintButton (g, isHighlighted, isDown);

    const auto centre = getLocalBounds().toFloat().getCentre();
    // The arrow is shifted 1.5 away from its tip. With the centre at x 20, the right chevron runs
    // from 16 to a tip at 21, the left one from 24 to a tip at 19.
    const float cx = centre.x + (pointsRight ? -1.5f : 1.5f);
    const float cy = centre.y;
    const float tip = pointsRight ? 2.5f : -2.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - tip, cy - 5.0f);
    chevron.lineTo (cx + tip, cy);
    chevron.lineTo (cx - tip, cy + 5.0f);
    g.setColour (isEnabled() ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM);
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
}

PendingSection::PendingSection (const juce::String& sectionName) : name (sectionName)
{
    // Neither the card nor its children take clicks, unlike the panels above.
    setInterceptsMouseClicks (false, false);
}

juce::Rectangle<int> PendingSection::cardArea() const
{
    const int w = getWidth(), h = getHeight();
    // A section of 600 by 100 leaves 456 by 84 at (136, 8). When it is narrower than 144 the width
    // is 0, and x never passes the right edge.
    return { std::min (136, w), std::min (8, h), std::max (w - 136 - 8, 0), std::max (h - 16, 0) };
}

void PendingSection::paint (juce::Graphics& g)
{
    if (getWidth() < 1 || getHeight() < 1)
        return;
    zib::ui::card::drawCard (g, getLocalBounds().toFloat());
    auto inner = getLocalBounds().reduced (std::min (14, getWidth() / 2), std::min (14, getHeight() / 2));
    // titleTop comes from outside, so it is clamped: a strip taller than the card leaves an empty
    // area.
    inner.removeFromTop (std::clamp (titleTop, 0, inner.getHeight()));
    zib::ui::card::drawTitle (g, name, inner.withHeight (std::min (inner.getHeight(), 30)).toFloat());
    // The note ends 50 below the top of inner. At the smallest height that shows it, 41, it
    // reaches 9 past inner, still within the card's 14 margin.
    if (inner.getHeight() > 40)
        zib::ui::card::drawDetail (g, "not wired yet", inner.withTrimmedTop (34).withHeight (16).toFloat(),
                                   juce::Justification::centredLeft);
}

void ThemeStudioWindow::Frame::paint (juce::Graphics& g) { g.fillAll (ZIBColors::COLOR_WINDOW); }

void ThemeStudioWindow::Frame::resized()
{
    // The frame can be resized before it has been given a studio.
    if (studio == nullptr)
        return;
    const int inset = 16;
    studio->setBounds (inset, inset, std::max (getWidth() - 2 * inset, 0), std::max (getHeight() - 2 * inset, 0));
}

ThemeStudioWindow::ThemeStudioWindow()
    : juce::DocumentWindow ("Theme Studio", ZIBColors::COLOR_WINDOW, juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (true);
    setResizable (true, false);
    setResizeLimits (560, 440, 1600, 1200);
}

void ThemeStudioWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
    // Taken while the window is still visible, because a window manager may move it once hidden.
    // onClose has run by now, so a move it makes is remembered too.
    closedAt_ = getBounds();
    setVisible (false);
}

void ThemeStudioWindow::show()
{
    // A window already visible is only raised, not moved. Before the first close closedAt_ is
    // empty and the current bounds stay.
    if (! isVisible() && ! closedAt_.isEmpty())
        setBounds (closedAt_);
    setVisible (true);
    toFront (true);
}
} // namespace zib::velka
