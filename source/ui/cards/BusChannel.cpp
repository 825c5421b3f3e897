/*
 * Lays out and paints the frame of an effect bus, with positions derived from sideArea() and
 * cardArea(). resized() places the header control and the tap control, then calls onLayout so the
 * owner can place its cards. paint() reads the tap control's position for its caption, so it
 * relies on that layout. The header control is held as a plain pointer and stays the owner's.
 */
#include "ui/cards/BusChannel.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
constexpr int kMargin = 8;
constexpr int kSideWidth = 120;
constexpr int kCardLeft = 136;    // side column + its margins
constexpr int kPlateHeight = 28;
// Counted from the top of the side area, not of the strip: 28 + 4 + 16 = 48 for plate, gap and
// caption, then 10 of space.
constexpr int kHeaderTop = 58;    // below the plate and the "FX Channel" caption
constexpr int kControlHeight = 26;
constexpr int kCaptionHeight = 16;
constexpr int kCaptionGap = 4;

// Limited at both ends: a strip 100 wide gives 84, and one narrower than the two margins gives 0,
// not a negative size.
int sideWidth (int w) { return std::min (std::max (w - 2 * kMargin, 0), kSideWidth); }
int sideHeight (int h) { return std::max (h - 2 * kMargin, 0); }
} // namespace

BusChannel::BusChannel (const juce::String& busName)
    : title (busName), tapControl (juce::StringArray { "Pre", "Post" }, 1)
{
    juce::Component::setName (busName);
    tapControl.setCompact (true);
    // Index 0 is "Pre", which setPreFader() relies on too; a new order of the segments must change
    // both.
    tapControl.onChange = [this] (int index) {
        if (onPreFaderChanged)
            onPreFaderChanged (index == 0);
    };
    addAndMakeVisible (tapControl);
}

BusChannel::~BusChannel() = default;

void BusChannel::setName (const juce::String& newName)
{
    juce::Component::setName (newName);
    if (newName == title)
        return;
    title = newName;
    repaint();
}

void BusChannel::setPreFader (bool preFader, juce::NotificationType notification)
{
    tapControl.setSelectedIndex (preFader ? 0 : 1, notification);
}

// Null removes the present control. Since resized() uses the stored pointer, the owner must pass
// null here before it deletes the control. Setting the same control again keeps it as a child and
// just lays it out anew.
void BusChannel::setHeaderControl (juce::Component* control)
{
    if (headerControl != nullptr && headerControl != control)
        removeChildComponent (headerControl);
    headerControl = control;
    if (headerControl != nullptr)
        addAndMakeVisible (headerControl);
    resized();
}

// Adds the card without placing it; its bounds are left to the owner's onLayout, which this call
// does not trigger.
void BusChannel::addCard (juce::Component& card, bool visible)
{
    addChildComponent (card);
    card.setVisible (visible);
}

juce::Rectangle<int> BusChannel::sideArea() const
{
    const auto b = getLocalBounds();
    return { b.getX() + kMargin, b.getY() + kMargin, sideWidth (b.getWidth()), sideHeight (b.getHeight()) };
}

juce::Rectangle<int> BusChannel::cardArea() const
{
    const auto b = getLocalBounds();
    // The test holds only for widths above 144, which is 136 on the left plus 8 on the right. So
    // 145 gives 1, 600 gives 456, and anything narrower gives 0.
    const int w = b.getWidth() - 2 * kMargin > kSideWidth + kMargin ? b.getWidth() - kCardLeft - kMargin : 0;
    return { b.getX() + kCardLeft, b.getY() + kMargin, w, sideHeight (b.getHeight()) };
}

void BusChannel::resized()
{
    static trace::Site site ("BusChannel::resized");
    const trace::Scope scope (site);

    const auto side = sideArea();
    if (headerControl != nullptr)
    {
        // When cramped, the offset stops at the side's bottom and the height takes what is left: a
        // side 70 high leaves 12 for the control, and one of 58 or less leaves 0.
        const int a = std::min (side.getHeight(), kHeaderTop);
        headerControl->setBounds (side.getX(), side.getY() + a, side.getWidth(),
                                  std::min (side.getHeight() - a, kControlHeight));
    }
    const int b = std::min (side.getHeight(), kControlHeight);
    tapControl.setBounds (side.getX(), side.getBottom() - b, side.getWidth(), b);
    // Last, so the owner's callback sees the final bounds of both controls.
    if (onLayout)
        onLayout();
}

void BusChannel::paint (juce::Graphics& g)
{
    static trace::Site site ("BusChannel::paint");
    const trace::Scope scope (site);

    const auto bounds = getLocalBounds();
    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (bounds);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (bounds, 2);

    const auto side = sideArea().toFloat();
    const juce::Rectangle<float> plate (side.getX(), side.getY(), side.getWidth(), (float) kPlateHeight);
    g.setColour (ZIBColors::COLOR_TEXT);
    g.fillRect (plate);
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.setFont (getDefaultFont (16.0f).boldened());
    g.drawText (title, plate, juce::Justification::centred, false);

    card::drawCaption (g, "FX Channel",
                       { side.getX(), side.getY() + kPlateHeight + kCaptionGap, side.getWidth(), (float) kCaptionHeight });
    // The caption follows the tap control, which sits at the bottom: in a strip 300 high the
    // control starts at 266 and the caption at 246.
    const auto tapTop = (float) tapControl.getY();
    card::drawCaption (g, "Sends",
                       { side.getX(), tapTop - kCaptionHeight - kCaptionGap, side.getWidth(), (float) kCaptionHeight });
}
} // namespace zib::ui
