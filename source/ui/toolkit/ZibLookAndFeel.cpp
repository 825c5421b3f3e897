/*
 * Paints JUCE's stock widgets (buttons, sliders, combo boxes, menus, tabs, editors, tooltips) in
 * the theme's colours and chooses the typeface for a font. The constructor copies the theme into
 * JUCE's colour ids and enters the instance in a shared list, from which JUCE's default
 * look-and-feel is kept filled. The ids hold what applyThemeColours last stored, while the draw
 * methods read the COLOR_ values directly as they paint, so a theme change needs applyThemeColours
 * to run again. Combo boxes are a joint effort: one method makes the label, another places and
 * colours it, and drawComboBox paints behind it. Some controls are singled out by component ID or
 * by their text.
 */
#include "ui/toolkit/ZibLookAndFeel.h"

#include "ui/theme/BundledFonts.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using namespace ZIBColors;

constexpr float kCorner = 4.0f;
constexpr float kTextHeight = 14.0f;
constexpr float kSmallTextHeight = 11.0f;
constexpr float kGroupTextHeight = 12.0f;
// Used only when the key combo's label is made; positionComboBoxText replaces it with kTextHeight.
constexpr float kComboLabelTypography = 12.0f;
// The contrast ratio the accent must reach against the window colour to serve as title text.
constexpr float kWindowTextContrast = 3.0f;
// Text on a fill reads from here (WCAG AA for body text).
constexpr float kReadableText = 4.5f;
// Shares of black or white that JUCE's contrasting() lays over a colour: 0.95 gives nearly pure
// black or white, 0.05 hardly moves from the colour.
constexpr float kContrastingStrong = 0.95f;
constexpr float kContrastingWeak = 0.05f;
constexpr float kWaveThickness = 1.2f;
// Wave items are drawn as a curve, which needs more height than a line of text.
constexpr int kWaveMenuItemHeight = 36;
constexpr int kTabOverlap = 4;
constexpr int kTabMinWidth = 80;
constexpr int kTabTextPadding = 40;
// Segments over the whole preview, which shows two cycles, so 24 for each cycle.
constexpr int kWavePoints = 48;
constexpr float kSquareDutyBase = 0.1f;
constexpr float kSquareDutySpan = 0.8f;

const juce::Colour kWhite { 0xffffffff };
const juce::Colour kTransparentBlack { 0x00000000 };
const juce::Colour kTransparentWhite { 0x00ffffff };

// The live instances; the last one constructed that still lives is JUCE's
// default look-and-feel, the place where JUCE resolves fonts by name.
std::vector<ZibLookAndFeel*>& liveInstances()
{
    // The pointers do not own their instances; the destructor takes each one out. As a local
    // static the list is complete before the first constructor ends, so it also outlives an
    // instance that is itself static.
    static std::vector<ZibLookAndFeel*> instances;
    return instances;
}

// The title colour: the accent while it stands out enough from the window, otherwise the better of
// two colours derived from the window itself.
juce::Colour windowTextColour()
{
    if (contrastRatio (COLOR_ACCENT, COLOR_WINDOW) >= kWindowTextContrast)
        return COLOR_ACCENT;
    // Both candidates are measured rather than assuming that the stronger overlay wins; on a tie
    // the strong one is taken.
    const auto strong = COLOR_WINDOW.contrasting (kContrastingStrong);
    const auto weak = COLOR_WINDOW.contrasting (kContrastingWeak);
    return contrastRatio (weak, COLOR_WINDOW) > contrastRatio (strong, COLOR_WINDOW) ? weak : strong;
}

// Looks only at a colour set on the component itself. The ids stored by applyThemeColours do not
// count as specified here, so the fallback given by the caller decides for an ordinary component.
juce::Colour ownOr (const juce::Component& c, int colourId, juce::Colour fallback)
{
    return c.isColourSpecified (colourId) ? c.findColour (colourId) : fallback;
}

// Decides by the text alone: a menu item that reads like a wave name becomes a curve whichever
// menu it belongs to.
bool isWaveName (const juce::String& text)
{
    return WAVE_DISPLAY_NAMES.contains (text);
}

// Moves the rectangle in by half a pixel so that a 1-pixel stroke fills whole pixels at the edge:
// 100 x 20 at the origin becomes 99 x 19 at (0.5, 0.5). An empty size stays 0 instead of going
// negative.
juce::Rectangle<float> outlineRect (juce::Rectangle<int> bounds)
{
    return bounds.toFloat().reduced (0.5f).withWidth (juce::jmax (0.0f, static_cast<float> (bounds.getWidth()) - 1.0f))
        .withHeight (juce::jmax (0.0f, static_cast<float> (bounds.getHeight()) - 1.0f));
}

// A family that is not installed still gives a typeface, without a face of its
// own (empty name); it only measures and draws through JUCE's fallback font.
juce::Typeface::Ptr faceWithGlyphs (juce::Typeface::Ptr face)
{
    // Null tells the caller to go on to its next source.
    return face != nullptr && face->getName().isNotEmpty() ? face : nullptr;
}
} // namespace

// The first instance becomes the default and stays so while it lives; later ones only join the
// list and wait for the destructor to promote them.
ZibLookAndFeel::ZibLookAndFeel()
{
    applyThemeColours();

    // Joining comes before the search, but this instance cannot be found as the default yet. The
    // search thus asks whether an earlier live instance already holds that place; a look-and-feel
    // of another kind is replaced.
    liveInstances().push_back (this);
    if (std::find (liveInstances().begin(), liveInstances().end(), &juce::LookAndFeel::getDefaultLookAndFeel())
        == liveInstances().end())
    {
        juce::LookAndFeel::setDefaultLookAndFeel (this);
        // Names resolved before this instance served fonts may be cached face-less.
        juce::Typeface::clearTypefaceCache();
    }
}

// Hands the default on to the most recently constructed instance still alive. With A, B and C made
// in that order, A is the default; when A goes C takes over, and when C goes B does.
ZibLookAndFeel::~ZibLookAndFeel()
{
    // This instance has to leave the list before back() is read, or it could be chosen as its own
    // successor. With an empty list the null pointer sends JUCE back to its built-in
    // look-and-feel.
    auto& live = liveInstances();
    live.erase (std::remove (live.begin(), live.end(), this), live.end());
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (live.empty() ? nullptr : live.back());
}

// Tries three sources in turn: the embedded face of that family, the face JUCE finds, then the
// embedded letter font. Only the bold flag is passed on to the embedded fonts, not italic.
juce::Typeface::Ptr ZibLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // An embedded family goes first, so an installed font of the same name does not replace it. If
    // no kept face comes back, the search carries on below as for other families.
    const auto family = font.getTypefaceName();
    if (zib::ui::isEmbeddedFamily (family))
        if (auto face = zib::ui::keptTypefaceFor (family, font.isBold()))
            return face;

    // A face without a name is turned down here although JUCE returned one, which leaves room for
    // the letter font.
    if (auto face = faceWithGlyphs (juce::LookAndFeel_V4::getTypefaceForFont (font)))
        return face;

    // Not installed here (e.g. the Mac interface fonts): the embedded letter font draws instead.
    if (auto face = zib::ui::keptTypefaceFor (zib::ui::kLetterFamily, font.isBold()))
        return face;
    // The last resort is JUCE's own answer, now accepted even without a name.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

// Stores a snapshot of the theme in the colour ids, for JUCE code and components that use
// findColour. setColour on a look-and-feel repaints nothing, so open components show new values
// only when they next paint, and labels coloured one by one keep theirs until they are coloured
// again.
void ZibLookAndFeel::applyThemeColours()
{
    static zib::ui::trace::Site site { "ZibLookAndFeel::applyThemeColours" };
    zib::ui::trace::Scope scope { site };

    const auto onActiveText = zib::ui::ThemeRegistry::instance().resolve ("text.onActive");

    // JUCE's own dialogs read ids set nowhere below.
    zib::ui::dialogs::applyThemeScheme (*this);
    // These calls follow the scheme call so that an id set by both ends up with the value given
    // here.
    setColour (juce::ResizableWindow::backgroundColourId, COLOR_WINDOW);
    // Computed rather than taken straight from the theme, because the accent may be too close to
    // the window colour to read.
    setColour (juce::DocumentWindow::textColourId, windowTextColour());
    setColour (juce::Slider::thumbColourId, COLOR_SLIDER_THUMB);
    // The colour of the empty groove. drawLinearSlider does not take its filled part from this id
    // unless the slider sets it itself.
    setColour (juce::Slider::trackColourId, COLOR_SLIDER_TRACK);
    setColour (juce::Slider::backgroundColourId, COLOR_SURFACE);
    setColour (juce::Slider::textBoxTextColourId, COLOR_TEXT);
    setColour (juce::Slider::textBoxBackgroundColourId, COLOR_CONTROL_INACTIVE);
    setColour (juce::Slider::textBoxHighlightColourId, COLOR_ACCENT);
    setColour (juce::Slider::textBoxOutlineColourId, kTransparentBlack);
    setColour (juce::Slider::rotarySliderFillColourId, COLOR_KNOB);
    setColour (juce::Slider::rotarySliderOutlineColourId, COLOR_KNOB_TRACK);
    setColour (juce::ComboBox::backgroundColourId, COLOR_CONTROL_INACTIVE);
    setColour (juce::ComboBox::textColourId, COLOR_TEXT);
    setColour (juce::ComboBox::outlineColourId, COLOR_CONTROL_BORDER);
    setColour (juce::ComboBox::arrowColourId, COLOR_ACCENT);
    setColour (juce::ComboBox::buttonColourId, COLOR_CONTROL_INACTIVE);
    setColour (juce::ComboBox::focusedOutlineColourId, COLOR_ACCENT);
    setColour (juce::PopupMenu::backgroundColourId, COLOR_SURFACE);
    setColour (juce::PopupMenu::textColourId, COLOR_TEXT);
    setColour (juce::PopupMenu::headerTextColourId, COLOR_TEXT_DIM);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, COLOR_ACCENT);
    // Fixed white, the same as drawPopupMenuItem uses on its accent-coloured highlight; change the
    // two together.
    setColour (juce::PopupMenu::highlightedTextColourId, kWhite);
    setColour (juce::ToggleButton::textColourId, COLOR_TEXT);
    setColour (juce::ToggleButton::tickColourId, COLOR_ACCENT);
    setColour (juce::ToggleButton::tickDisabledColourId, COLOR_CHORD_BORDER);
    setColour (juce::TextButton::buttonColourId, COLOR_CONTROL_INACTIVE);
    setColour (juce::TextButton::buttonOnColourId, COLOR_CONTROL_ACTIVE);
    setColour (juce::TextButton::textColourOnId, onActiveText);
    setColour (juce::TextButton::textColourOffId, COLOR_TEXT);
    setColour (juce::TextEditor::backgroundColourId, COLOR_CONTROL_INACTIVE);
    setColour (juce::TextEditor::textColourId, COLOR_TEXT);
    setColour (juce::TextEditor::highlightColourId, COLOR_SELECTION);
    setColour (juce::TextEditor::highlightedTextColourId, kWhite);
    setColour (juce::TextEditor::outlineColourId, COLOR_BORDER);
    setColour (juce::TextEditor::focusedOutlineColourId, COLOR_ACCENT);
    setColour (juce::Label::textColourId, COLOR_TEXT);
    setColour (juce::Label::textWhenEditingColourId, COLOR_TEXT);
    setColour (juce::Label::outlineWhenEditingColourId, COLOR_ACCENT);
    setColour (juce::TabbedComponent::backgroundColourId, COLOR_WINDOW);
    setColour (juce::TabbedComponent::outlineColourId, COLOR_BORDER);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, COLOR_BORDER);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, COLOR_ACCENT);
    setColour (juce::TabbedButtonBar::tabTextColourId, COLOR_TEXT_DIM);
    setColour (juce::TabbedButtonBar::frontTextColourId, COLOR_ACCENT);
    setColour (juce::GroupComponent::outlineColourId, COLOR_BORDER);
    setColour (juce::GroupComponent::textColourId, COLOR_ACCENT);
    setColour (juce::ScrollBar::backgroundColourId, COLOR_SCROLLBAR_BG);
    setColour (juce::ScrollBar::thumbColourId, COLOR_SCROLLBAR_HANDLE);
    setColour (juce::ScrollBar::trackColourId, COLOR_SCROLLBAR_BG);
    setColour (juce::TableHeaderComponent::textColourId, COLOR_TEXT);
    setColour (juce::TableHeaderComponent::backgroundColourId, COLOR_SURFACE);
    setColour (juce::TableHeaderComponent::outlineColourId, COLOR_BORDER);
    setColour (juce::TableHeaderComponent::highlightColourId, COLOR_ACCENT);
    setColour (juce::AlertWindow::backgroundColourId, COLOR_SURFACE);
    setColour (juce::AlertWindow::textColourId, COLOR_TEXT);
    setColour (juce::AlertWindow::outlineColourId, COLOR_BORDER);
    setColour (juce::TooltipWindow::backgroundColourId, COLOR_SURFACE);
    setColour (juce::TooltipWindow::textColourId, COLOR_TEXT);
    setColour (juce::TooltipWindow::outlineColourId, COLOR_BORDER);
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, COLOR_TEXT);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, COLOR_ACCENT);
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, kWhite);
    setColour (juce::ListBox::backgroundColourId, COLOR_SURFACE);
    setColour (juce::ListBox::textColourId, COLOR_TEXT);
    setColour (juce::ListBox::outlineColourId, COLOR_BORDER);
    setColour (juce::CaretComponent::caretColourId, COLOR_TEXT);
}

void ZibLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                                    int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // Hover and press share this one step of brightening.
    constexpr float kHoverBrighten = 0.15f;
    g.setColour (COLOR_SCROLLBAR_BG);
    g.fillRect (x, y, width, height);

    auto thumb = COLOR_SCROLLBAR_HANDLE;
    if (isMouseOver || isMouseDown)
        thumb = thumb.brighter (kHoverBrighten);
    g.setColour (thumb);

    // The thumb leaves one pixel of background on either side across the bar, and its corner
    // radius is half its thickness, which rounds the ends fully: a 12-pixel bar gets a 10-pixel
    // thumb with radius 5.
    if (isScrollbarVertical)
        g.fillRoundedRectangle (juce::Rectangle<int> (x + 1, y + thumbStartPosition, width - 2, thumbSize).toFloat(),
                                static_cast<float> (width - 2) / 2.0f);
    else
        g.fillRoundedRectangle (juce::Rectangle<int> (x + thumbStartPosition, y + 1, thumbSize, height - 2).toFloat(),
                                static_cast<float> (height - 2) / 2.0f);
}

// The states are tested in order: a colour of the button's own, then disabled, then held down, and
// the idle colours if none applies. Hover makes no difference.
void ZibLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool,
                                           bool shouldDrawButtonAsDown)
{
    constexpr float kDownFillDarken = 0.2f;
    constexpr float kDownOutlineDarken = 0.3f;

    juce::Colour fill = COLOR_CONTROL_INACTIVE;
    juce::Colour outline = COLOR_CONTROL_BORDER;
    // backgroundColour is used only if the button itself sets buttonColourId; otherwise it is just
    // the look-and-feel's id value. Disabled and pressed buttons give up their own colour, so
    // those states look alike on every button.
    if (button.isColourSpecified (juce::TextButton::buttonColourId) && button.isEnabled() && ! shouldDrawButtonAsDown)
    {
        fill = backgroundColour;
    }
    else if (! button.isEnabled())
    {
        fill = COLOR_CHORD_BG;
        outline = COLOR_CHORD_BORDER;
    }
    else if (shouldDrawButtonAsDown)
    {
        fill = COLOR_CONTROL_ACTIVE.darker (kDownFillDarken);
        outline = COLOR_ACCENT.darker (kDownOutlineDarken);
    }

    const auto bounds = button.getLocalBounds();
    g.setColour (fill);
    g.fillRoundedRectangle (bounds.toFloat(), kCorner);
    g.setColour (outline);
    g.drawRoundedRectangle (outlineRect (bounds), kCorner, 1.0f);
}

// The colour comes through findColour, so a colour set on the button beats the theme's. Disabled
// overrides both, and the toggle state with them.
void ZibLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = COLOR_TEXT_DIM;
    g.setColour (colour);
    g.setFont (getDefaultFont (kTextHeight));
    // The false turns the ellipsis off for captions that are too long.
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void ZibLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    constexpr float kBox = 18.0f;
    constexpr float kBoxCorner = 3.0f;
    constexpr float kOutlineSize = 17.0f;
    constexpr float kDisabledOnAlpha = 0.35f;
    constexpr float kTickThickness = 2.0f;
    constexpr int kTextGap = 6;

    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();
    const auto width = static_cast<float> (button.getWidth());
    // On a button narrower than the box, the box is centred and overhangs both sides equally:
    // width 10 gives span 10 and boxX -4. From 18 pixels on boxX is 0. boxY centres it in the same
    // way, 3 for a height of 24.
    const auto boxSpan = juce::jmin (width, kBox);
    const auto boxX = (boxSpan - kBox) / 2.0f;
    const auto boxY = (static_cast<float> (button.getHeight()) - kBox) / 2.0f;

    // A disabled box that is on keeps a faded active fill, so its state can still be told from one
    // that is off.
    juce::Colour fill;
    if (enabled)
        fill = on ? COLOR_CONTROL_ACTIVE : COLOR_CONTROL_INACTIVE;
    else
        fill = on ? COLOR_CONTROL_ACTIVE.withAlpha (kDisabledOnAlpha) : COLOR_CHORD_BG;
    const auto outline = ! enabled ? COLOR_CHORD_BORDER : (on ? COLOR_CONTROL_ACTIVE : COLOR_CONTROL_BORDER);

    g.setColour (fill);
    g.fillRoundedRectangle (boxX, boxY, kBox, kBox, kBoxCorner);
    g.setColour (outline);
    // Half a pixel in and 17 wide, so the 1-pixel outline stays inside the 18-pixel box.
    g.drawRoundedRectangle (boxX + 0.5f, boxY + 0.5f, kOutlineSize, kOutlineSize, kBoxCorner, 1.0f);

    if (on)
    {
        // The points are fixed offsets within an 18-pixel box (its middle is 9, three quarters of
        // its height 13.5); a change of kBox needs them rescaled.
        juce::Path tick;
        tick.startNewSubPath (boxX + 3.375f, boxY + 9.0f);
        tick.lineTo (boxX + 9.0f, boxY + 13.5f);
        tick.lineTo (boxX + 15.75f, boxY + 4.5f);
        g.setColour (enabled ? COLOR_CHECKBOX_MARK : COLOR_CHORD_BORDER);
        g.strokePath (tick, juce::PathStrokeType (kTickThickness));
    }

    const auto text = button.getButtonText();
    const auto textColour = enabled ? COLOR_TEXT : COLOR_TEXT_DIM;
    const auto textArea = juce::Rectangle<float> (boxSpan + kTextGap, 0.0f, width - boxSpan, static_cast<float> (button.getHeight()));

    // The component ID forces the accidental drawing even when the caption alone would not ask for
    // it. That helper gets the colour and height as arguments, so the graphics state is set up
    // only for the plain path below.
    if (button.getComponentID() == "accidentalToggle" || textUsesMusicalAccidentals (text))
    {
        drawTextWithMusicalAccidentals (g, text, textArea.toNearestInt(), juce::Justification::centredLeft, kTextHeight, false, textColour);
        return;
    }
    g.setColour (textColour);
    g.setFont (getDefaultFont (kTextHeight));
    g.drawText (text, textArea, juce::Justification::centredLeft, true);
}

// Paints the frame and the message only; the window's icon type is not consulted. The message goes
// exactly where the caller's textArea puts it.
void ZibLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& window, const juce::Rectangle<int>& textArea, juce::TextLayout& layout)
{
    constexpr float kAlertCorner = 6.0f;
    const auto bounds = window.getLocalBounds();
    g.setColour (COLOR_SURFACE);
    g.fillRoundedRectangle (bounds.toFloat(), kAlertCorner);
    g.setColour (COLOR_BORDER);
    g.drawRoundedRectangle (outlineRect (bounds), kAlertCorner, 1.0f);

    g.setColour (COLOR_TEXT);
    layout.draw (g, textArea.toFloat());
}

// Disabled is checked before focus. The editor's own text colour takes part in choosing the
// focused fill, so an editor with special text is judged by that text and not by the theme's.
void ZibLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::Colour fill = COLOR_CONTROL_INACTIVE;
    if (! editor.isEnabled())
        fill = COLOR_CHORD_BG;
    else if (editor.hasKeyboardFocus (false))
        // A theme's active fill may be too close to its text (magenta under
        // dark magenta): the focus outline shows the focus then.
        fill = zib::ui::controls::fillReadableUnder (zib::ui::ThemeRegistry::instance().resolve ("textEditor.backgroundActive"),
                                                     COLOR_CONTROL_INACTIVE, editor.findColour (juce::TextEditor::textColourId),
                                                     kReadableText);
    g.setColour (fill);
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), kCorner);
}

void ZibLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    constexpr float kFocusThickness = 1.5f;
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 1.0f);
    // Passing true counts focus held by a child of the editor too, whereas the fill looks at the
    // editor alone.
    if (editor.isEnabled() && editor.hasKeyboardFocus (true))
    {
        g.setColour (COLOR_ACCENT);
        g.drawRoundedRectangle (area, kCorner, kFocusThickness);
        return;
    }
    g.setColour (editor.isEnabled() ? COLOR_BORDER : COLOR_CHORD_BORDER);
    g.drawRoundedRectangle (area, kCorner, 1.0f);
}

// Separators are finished first. For other items the colour is settled before the content, since
// text, curve and shortcut all share it.
void ZibLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool, bool isHighlighted,
                                        bool isTicked, bool, const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable*, const juce::Colour* textColour)
{
    constexpr int kSeparatorInset = 8;
    constexpr int kTextInsetX = 6;

    if (isSeparator)
    {
        g.setColour (COLOR_BORDER);
        // A 1-pixel line along the top of the area, 8 pixels short at each end: width 100 leaves
        // 84, and under 16 the width is held at 0.
        g.fillRect (area.getX() + kSeparatorInset, area.getY(), juce::jmax (area.getWidth() - 2 * kSeparatorInset, 0), 1);
        return;
    }

    // An item's own colour holds only until it is highlighted; then white replaces it, to go with
    // the accent fill.
    juce::Colour colour = textColour != nullptr ? *textColour : COLOR_TEXT;
    if (isHighlighted)
    {
        g.setColour (COLOR_ACCENT);
        g.fillRect (area);
        colour = kWhite;
    }

    const auto textArea = juce::Rectangle<int> (area.getX() + kTextInsetX, area.getY() + 1, juce::jmax (area.getWidth() - 2 * kTextInsetX, 0),
                                                juce::jmax (area.getHeight() - 2, 0));
    // The curve stands in for the name, so the name itself is not written.
    if (isWaveName (text))
    {
        drawWaveformPreview (g, textArea.toFloat(), text, colour, kWaveThickness);
    }
    else
    {
        // The tick is part of the string, so a ticked item's text starts further right than that
        // of its neighbours.
        const auto shown = isTicked ? juce::String::fromUTF8 ("\xe2\x9c\x93 ") + text : text;
        if (textUsesMusicalAccidentals (shown))
        {
            drawTextWithMusicalAccidentals (g, shown, textArea, juce::Justification::centredLeft, kTextHeight, false, colour);
        }
        else
        {
            g.setColour (colour);
            g.setFont (getDefaultFont (kTextHeight));
            g.drawText (shown, textArea, juce::Justification::centredLeft, true);
        }
    }

    // The shortcut shares the text's area and is kept apart only by its right alignment; no width
    // is set aside for it.
    if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (colour);
        g.setFont (getDefaultFont (kTextHeight));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void ZibLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                                int& idealHeight)
{
    // Only the height is set for a wave item; idealWidth keeps the value the caller put in. A
    // standard height of 24 becomes 36, one of 48 stays. The test matches the one in
    // drawPopupMenuItem, so the extra height goes to the items drawn as curves.
    if (! isSeparator && isWaveName (text))
    {
        idealHeight = juce::jmax (standardMenuItemHeight, kWaveMenuItemHeight);
        return;
    }
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void ZibLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW, int buttonH,
                                   juce::ComboBox& box)
{
    constexpr float kWaveInset = 4.0f;
    const bool enabled = box.isEnabled();

    // Disabled comes before open, and open before idle. The box's own colours, applied next, win
    // in each of these states, so a box that sets them looks the same throughout.
    auto fill = ! enabled ? COLOR_CHORD_BG : (box.isPopupActive() ? COLOR_CONTROL_ACTIVE : COLOR_CONTROL_INACTIVE);
    fill = ownOr (box, juce::ComboBox::backgroundColourId, fill);
    const auto outline = ownOr (box, juce::ComboBox::outlineColourId, enabled ? COLOR_CONTROL_BORDER : COLOR_CHORD_BORDER);
    const auto arrow = ownOr (box, juce::ComboBox::arrowColourId, enabled ? COLOR_ACCENT : COLOR_TEXT_DIM);

    const auto bounds = juce::Rectangle<int> (0, 0, width, height);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds.toFloat(), kCorner);
    g.setColour (outline);
    g.drawRoundedRectangle (outlineRect (bounds), kCorner, 1.0f);

    // The label of this box is made transparent in positionComboBoxText, and the curve painted
    // here shows in its place. It takes the space left of the button with 4 pixels free around it:
    // buttonX 70 and height 24 give 62 x 16.
    if (box.getComponentID() == "waveCombo")
    {
        const auto area = juce::Rectangle<float> (kWaveInset, kWaveInset, static_cast<float> (buttonX) - 2.0f * kWaveInset,
                                                  static_cast<float> (height) - 2.0f * kWaveInset);
        drawWaveformPreview (g, area, box.getText(), enabled ? COLOR_TEXT : COLOR_TEXT.withMultipliedAlpha (0.5f), kWaveThickness);
    }

    drawComboArrow (g, juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat(), arrow);
}

void ZibLookAndFeel::drawComboArrow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    // The triangle is always 10 x 7 pixels and points down; the area only decides its centre.
    constexpr float kHalfWidth = 5.0f;
    constexpr float kHalfHeight = 3.5f;
    const auto c = area.getCentre();
    juce::Path arrow;
    arrow.addTriangle (c.x - kHalfWidth, c.y - kHalfHeight, c.x + kHalfWidth, c.y - kHalfHeight, c.x, c.y + kHalfHeight);
    g.setColour (colour);
    g.fillPath (arrow);
}

// The combo box takes ownership of the returned label. The key combo gets a label that can draw
// accidentals, and positionComboBoxText recognises it later by its type, not by the ID.
juce::Label* ZibLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    juce::Label* label = nullptr;
    if (box.getComponentID() == "keyCombo")
    {
        auto* accidental = new AccidentalTextLabel();
        accidental->setTypography (kComboLabelTypography, false);
        label = accidental;
    }
    else
    {
        label = juce::LookAndFeel_V4::createComboBoxTextBox (box);
    }

    // A first colouring from the enabled state at this moment; positionComboBoxText sets both ids
    // again and may put the box's own colour there.
    const auto colour = box.isEnabled() ? COLOR_TEXT : COLOR_TEXT.withMultipliedAlpha (0.5f);
    label->setFont (getDefaultFont (kTextHeight));
    label->setColour (juce::Label::textColourId, colour);
    label->setColour (juce::TextEditor::textColourId, colour);
    return label;
}

void ZibLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    constexpr int kArrowSpace = 30;
    // For a 120 x 24 box the label is 90 x 22 at (4, 1): it ends at 94, which leaves 26 pixels on
    // the right for the arrow.
    label.setBounds (4, 1, box.getWidth() - kArrowSpace, box.getHeight() - 2);

    if (auto* accidental = dynamic_cast<AccidentalTextLabel*> (&label))
    {
        accidental->setTypography (kTextHeight, false);
        accidental->setFont (getDefaultFont (kTextHeight));
        accidental->repaint();
    }
    else
    {
        label.setFont (getDefaultFont (kTextHeight));
    }

    // Transparent text keeps the name from being drawn over the curve. The label still has to hold
    // the text, because box.getText() reads it and drawComboBox picks the curve by it.
    juce::Colour colour;
    if (box.getComponentID() == "waveCombo")
        colour = kTransparentWhite;
    else
        colour = ownOr (box, juce::ComboBox::textColourId, box.isEnabled() ? COLOR_TEXT : COLOR_TEXT.withMultipliedAlpha (0.5f));
    label.setColour (juce::Label::textColourId, colour);
    label.setColour (juce::TextEditor::textColourId, colour);
}

void ZibLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    constexpr float kTrack = 6.0f;
    constexpr float kTrackCorner = 2.0f;
    constexpr float kThumbLength = 3.0f;
    constexpr float kThumbSpan = 12.0f;
    constexpr float kThumbCorner = 1.5f;
    constexpr float kThumbHoverBrighten = 0.2f;

    const bool horizontal = style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
                            || style == juce::Slider::LinearBarVertical;
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width);
    const auto fh = static_cast<float> (height);

    // The groove is 6 pixels thick and centred across the slider: at y 0 and height 30 a
    // horizontal one starts at y 12.
    const auto track = horizontal ? juce::Rectangle<float> (fx, fy + fh / 2.0f - kTrack / 2.0f, fw, kTrack)
                                  : juce::Rectangle<float> (fx + fw / 2.0f - kTrack / 2.0f, fy, kTrack, fh);
    g.setColour (COLOR_SLIDER_TRACK);
    g.fillRoundedRectangle (track, kTrackCorner);

    juce::Rectangle<float> filled;
    if (horizontal)
    {
        // Taking the smaller of the two keeps the width from going negative: with x 10, a position
        // of 60 fills 50 pixels from 10, while a position of 4 gives a width of 0.
        const auto start = juce::jmin (sliderPos, fx);
        filled = { start, track.getY(), sliderPos - start, kTrack };
    }
    else
    {
        // Vertical sliders grow upwards, so the fill runs from the thumb down to the end of the
        // track: position 30 with the bottom at 100 fills 70.
        filled = { track.getX(), sliderPos, kTrack, juce::jmax (track.getBottom() - sliderPos, 0.0f) };
    }
    // Without a colour of its own the slider gets COLOR_SLIDER_FILL, not the look-and-feel's track
    // colour, which would vanish into the groove.
    g.setColour (ownOr (slider, juce::Slider::trackColourId, COLOR_SLIDER_FILL));
    g.fillRoundedRectangle (filled, kTrackCorner);

    // The hover brightening comes after this choice, so it also works on a slider's own colour.
    auto thumb = ownOr (slider, juce::Slider::thumbColourId, COLOR_SLIDER_THUMB);
    if (slider.isMouseOverOrDragging())
        thumb = thumb.brighter (kThumbHoverBrighten);
    g.setColour (thumb);
    // The thumb is centred on the value, 3 pixels along the track and 12 across it, so it stands
    // out 3 pixels on either side of the groove.
    const auto thumbArea = horizontal
                               ? juce::Rectangle<float> (sliderPos - kThumbLength / 2.0f, fy + fh / 2.0f - kThumbSpan / 2.0f, kThumbLength, kThumbSpan)
                               : juce::Rectangle<float> (fx + fw / 2.0f - kThumbSpan / 2.0f, sliderPos - kThumbLength / 2.0f, kThumbSpan, kThumbLength);
    g.fillRoundedRectangle (thumbArea, kThumbCorner);
}

void ZibLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                       float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    constexpr float kRadiusInset = 4.0f;
    constexpr float kArcThickness = 3.0f;
    constexpr float kPointerWidth = 3.0f;
    constexpr float kPointerLength = 5.0f;
    constexpr float kPointerInset = 2.0f;

    const auto bounds = juce::Rectangle<int> (x, y, width, height).toFloat();
    const auto centre = bounds.getCentre();
    // The inset leaves room for the stroke: a 48-pixel knob has radius 20, and its 3-pixel arc
    // reaches 21.5 of the 24 available.
    const auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f - kRadiusInset;
    // Angles are in radians, clockwise from the top. From -2.4 to 2.4, a proportion of 0.75 lands
    // at 1.2.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    const juce::PathStrokeType stroke (kArcThickness);

    juce::Path whole;
    whole.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (COLOR_KNOB_TRACK);
    g.strokePath (whole, stroke);

    // Laid over the full arc from the same start angle, so the part beyond the value stays in the
    // track colour.
    juce::Path value;
    value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, rotaryStartAngle, valueAngle, true);
    g.setColour (ownOr (slider, juce::Slider::rotarySliderFillColourId, COLOR_KNOB));
    g.strokePath (value, stroke);

    juce::Path pointer;
    // Built pointing up around the origin and only then turned and moved to the centre; the
    // rotation would swing it off the knob in the other order. With radius 20 it covers y -18 to
    // -13, just inside the arc.
    pointer.addRectangle (-kPointerWidth / 2.0f, kPointerInset - radius, kPointerWidth, kPointerLength);
    // The pointer follows the slider's own thumb colour and the arc its own fill colour; unless
    // set, both use COLOR_KNOB and so match.
    g.setColour (ownOr (slider, juce::Slider::thumbColourId, COLOR_KNOB));
    g.fillPath (pointer, juce::AffineTransform::rotation (valueAngle).translated (centre.x, centre.y));
}

// The slider takes ownership of the label. The clear background and outline let whatever lies
// behind the number show through, and the textBox colour ids are not read here.
juce::Label* ZibLookAndFeel::createSliderTextBox (juce::Slider&)
{
    auto* label = new juce::Label();
    label->setFont (getDefaultFont (kSmallTextHeight));
    label->setColour (juce::Label::textColourId, COLOR_TEXT);
    label->setColour (juce::Label::backgroundColourId, kTransparentWhite);
    label->setColour (juce::Label::outlineColourId, kTransparentBlack);
    return label;
}

void ZibLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    constexpr float kTipCorner = 3.0f;
    const auto bounds = juce::Rectangle<int> (0, 0, width, height);
    g.setColour (COLOR_SURFACE);
    g.fillRoundedRectangle (bounds.toFloat(), kTipCorner);
    g.setColour (COLOR_BORDER);
    g.drawRoundedRectangle (outlineRect (bounds), kTipCorner, 1.0f);

    g.setColour (COLOR_TEXT);
    g.setFont (getDefaultFont (kSmallTextHeight));
    // One line with an ellipsis, inset by 6 pixels at the sides and 4 at top and bottom: a 100 x
    // 24 tip leaves 88 x 16 for text. The size is the caller's and is not measured here.
    g.drawText (text, juce::Rectangle<int> (6, 4, juce::jmax (width - 12, 0), juce::jmax (height - 8, 0)),
                juce::Justification::centredLeft, true);
}

void ZibLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                const juce::Justification& position, juce::GroupComponent&)
{
    constexpr int kTitleInset = 8;
    constexpr int kTitleHeight = 20;
    g.setColour (COLOR_BORDER);
    // The frame runs along the full height and is not broken for the title, which sits inside it
    // in the top 20 pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 1.0f, kCorner, 1.0f);

    if (text.isEmpty())
        return;
    g.setColour (COLOR_ACCENT);
    g.setFont (getDefaultFont (kGroupTextHeight).boldened());
    g.drawText (text, juce::Rectangle<int> (kTitleInset, 0, width - 2 * kTitleInset, kTitleHeight), position, true);
}

int ZibLookAndFeel::getTabButtonOverlap (int) { return kTabOverlap; }

// Text width, an overlap for either side and the padding, but at least 80: a 60-pixel text gives
// 60 + 8 + 40 = 108, a 20-pixel one 68 and so 80. The font must stay the one drawTabButton draws
// with, or captions no longer fit.
int ZibLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int tabDepth)
{
    // Rounded up, since cutting the fraction off could leave the tab a pixel short.
    const auto textWidth = static_cast<int> (std::ceil (getDefaultFont (kTextHeight).getStringWidthFloat (button.getButtonText().trim())));
    int width = textWidth + 2 * getTabButtonOverlap (tabDepth) + kTabTextPadding;

    // An extra component counts with its size along the bar, which is its height when the bar is
    // vertical.
    if (auto* extra = button.getExtraComponent())
        width += button.getTabbedButtonBar().isVertical() ? extra->getHeight() : extra->getWidth();

    return juce::jmax (width, kTabMinWidth);
}

void ZibLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool isMouseDown)
{
    constexpr float kTabCorner = 4.0f;
    constexpr float kFrontOutline = 1.5f;

    juce::Colour fill = COLOR_SURFACE;
    juce::Colour outline = COLOR_BORDER;
    juce::Colour text = COLOR_TEXT_DIM;
    float thickness = 1.0f;
    // The front tab is tested first, so pressing it changes nothing; the pressed look is for tabs
    // behind it.
    if (button.isFrontTab())
    {
        outline = COLOR_ACCENT;
        text = COLOR_ACCENT;
        thickness = kFrontOutline;
    }
    else if (isMouseDown)
    {
        fill = COLOR_SURFACE_HIGHER;
        text = COLOR_ACCENT;
    }

    const auto w = static_cast<float> (button.getWidth());
    const auto h = static_cast<float> (button.getHeight());

    juce::Path shape;
    // The flags round the two top corners only, leaving the bottom square where the tab meets the
    // bar.
    shape.addRoundedRectangle (1.0f, 0.0f, w - 2.0f, h, kTabCorner, kTabCorner, true, true, false, false);
    g.setColour (fill);
    g.fillPath (shape);

    juce::Path edge;
    edge.addRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 0.5f, kTabCorner, kTabCorner, true, true, false, false);
    g.setColour (outline);
    g.strokePath (edge, juce::PathStrokeType (thickness));

    g.setColour (text);
    g.setFont (getDefaultFont (kTextHeight));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// The same font that getTabButtonBestWidth measures with and drawTabButton uses; the suggested
// height is ignored.
juce::Font ZibLookAndFeel::getTabButtonFont (juce::TabBarButton&, float) { return getDefaultFont (kTextHeight); }

void ZibLookAndFeel::drawTabbedButtonBarBackground (juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    g.fillAll (COLOR_WINDOW);
    // A bar without height would put the line at y -1.
    if (bar.getHeight() > 0)
    {
        g.setColour (COLOR_BORDER);
        g.fillRect (0, bar.getHeight() - 1, bar.getWidth(), 1);
    }
}

void ZibLookAndFeel::drawWaveformPreview (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& waveName, juce::Colour colour,
                                          float thickness)
{
    constexpr float kWidthAmplitude = 0.3f;
    constexpr float kHeightAmplitude = 0.44f;
    constexpr float kCycles = 2.0f;

    // The tighter limit wins, so the curve stays inside the area: 62 x 16 allows 18.6 by width and
    // 7.04 by height, so 7.04 is used, while in 20 x 30 the width decides with 6.
    const auto amplitude = juce::jmin (kWidthAmplitude * area.getWidth(), kHeightAmplitude * area.getHeight());
    const auto centreY = area.getCentreY();
    // The position within a cycle, 0 up to but not including 1.
    const auto frac = [] (float v) { return v - std::floor (v); };

    juce::Path wave;
    // The end point is included, so 49 points make 48 segments and the curve reaches both sides of
    // the area.
    for (int i = 0; i <= kWavePoints; ++i)
    {
        const auto p = static_cast<float> (i) / static_cast<float> (kWavePoints);
        float v = 0.0f;
        // v runs from -1 to 1. The triangle starts at its peak and is lowest at p 0.25; the final
        // branch is a rising saw that starts at 0 and drops to -1 at p 0.25. That branch also
        // serves names not listed here, an empty one included. Jumps are drawn as a steep line
        // between two neighbouring points.
        if (waveName == "Sine")
            v = std::sin (2.0f * kCycles * juce::MathConstants<float>::pi * p);
        else if (waveName == "Triangle")
            v = 2.0f * std::abs (2.0f * frac (kCycles * p) - 1.0f) - 1.0f;
        else if (waveName == "Square")
            v = frac (kCycles * p) < kSquareDutyBase + kSquareDutySpan * s_shape ? 1.0f : -1.0f;
        else
            v = 2.0f * frac (kCycles * p + 0.5f) - 1.0f;

        const auto px = area.getX() + area.getWidth() * p;
        // Subtracted because y grows downwards on screen, so positive values lie above the centre.
        const auto py = centreY - v * amplitude;
        if (i == 0)
            wave.startNewSubPath (px, py);
        else
            wave.lineTo (px, py);
    }
    g.setColour (colour);
    g.strokePath (wave, juce::PathStrokeType (thickness));
}
