/*
 * Asks how much of a kit to load and reports the answer through callbacks. The switches themselves
 * hold the choice: setOptions writes them, options reads them back, and load passes that reading
 * to onLoad. Buttons and keys share load and cancel, neither of which hides the card, so that is
 * left to the owner's callbacks. resized works out the areas in which paint later draws the
 * captions and the name.
 */
#include "window/KitLoadCard.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>

namespace zib::ui
{
namespace
{
constexpr int kPadding = 14;
constexpr int kTitleBand = 36;
constexpr int kTitleHeight = 30;
constexpr int kButtonRow = 28;
constexpr int kMinButtonWidth = 96;
constexpr int kButtonGap = 8;
constexpr int kRowHeight = 30;
constexpr int kRowGap = 8;
constexpr int kCaptionColumn = 96;
constexpr int kSwitchHeight = 24;
constexpr float kNameFontHeight = 17.0f;
constexpr float kMinSqueeze = 0.8f;
} // namespace

KitLoadCard::KitLoadCard()
{
    // Lets the card itself take the focus, so that Escape and Return reach keyPressed.
    setWantsKeyboardFocus (true);

    // On and disabled: the switch only shows that this part is not optional, and Options has no
    // field for it.
    drumCells_.setToggleState (true, juce::dontSendNotification);
    drumCells_.setEnabled (false);
    replaceMixer_.setTooltip ("Levels, pans, mute, solo, sends and the FX Bus");
    ringAssignments_.setTooltip ("Which pads each ring plays");
    ringAssignments_.setToggleState (true, juce::dontSendNotification);

    cancel_.onClick = [this] { cancel(); };
    load_.onClick = [this] { load(); };

    for (juce::Component* c : { static_cast<juce::Component*> (&drumCells_), static_cast<juce::Component*> (&ringAssignments_),
                                static_cast<juce::Component*> (&replaceMixer_), static_cast<juce::Component*> (&cancel_),
                                static_cast<juce::Component*> (&load_) })
        addAndMakeVisible (*c);
}

KitLoadCard::~KitLoadCard() = default;

void KitLoadCard::setKitName (const juce::String& name)
{
    kitName_ = name;
    repaint();
}

void KitLoadCard::setOptions (const Options& o)
{
    replaceMixer_.setToggleState (o.replaceMixer, juce::dontSendNotification);
    ringAssignments_.setToggleState (o.ringAssignments, juce::dontSendNotification);
    repaint();
}

KitLoadCard::Options KitLoadCard::options() const
{
    // The order follows the fields of Options, replaceMixer first; both are bool, so a swap would
    // compile unnoticed.
    return { replaceMixer_.getToggleState(), ringAssignments_.getToggleState() };
}

void KitLoadCard::load()
{
    if (onLoad)
        onLoad (options());
}

void KitLoadCard::cancel()
{
    if (onCancel)
        onCancel();
}

bool KitLoadCard::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        cancel();
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        load();
        return true;
    }
    // False lets the key travel on to the parent component.
    return false;
}

// At 400 by 252 the padding leaves 372 by 224. The title band takes 36 and the button row 28, so
// 160 remain for four rows of 30 with a gap of 8 after each, 152 in all.
void KitLoadCard::resized()
{
    static trace::Site site { "KitLoadCard::resized" };
    trace::Scope scope { site };

    // The inset is capped at half of each side, so a card 20 wide is inset by 10 and comes out
    // empty, not negative.
    auto inner = getLocalBounds().reduced (std::min ({ kPadding, getWidth() / 2, getHeight() / 2 }));
    innerArea_ = inner;
    const int w = inner.getWidth();

    inner.removeFromTop (std::min (inner.getHeight(), kTitleBand));
    auto buttons = inner.removeFromBottom (std::min (inner.getHeight(), kButtonRow));

    // Load is placed first, so in a narrow card it is Cancel that has to make do with the width
    // left over.
    const int loadWidth = std::min (std::max (load_.naturalWidth(), kMinButtonWidth), w);
    load_.setBounds (buttons.removeFromRight (loadWidth));
    buttons.removeFromRight (std::min (kButtonGap, buttons.getWidth()));
    const int cancelWidth = std::min (std::max (cancel_.naturalWidth(), kMinButtonWidth), buttons.getWidth());
    cancel_.setBounds (buttons.removeFromRight (cancelWidth));

    // Runs parallel to captions_; the null marks the row that shows the kit's name in place of a
    // switch.
    std::array<SwitchToggle*, 4> switches { nullptr, &drumCells_, &ringAssignments_, &replaceMixer_ };
    for (size_t r = 0; r < captions_.size(); ++r)
    {
        auto row = inner.removeFromTop (std::min (inner.getHeight(), kRowHeight));
        inner.removeFromTop (std::min (inner.getHeight(), kRowGap));

        captions_[r].area = row.removeFromLeft (std::min (w, kCaptionColumn));
        if (switches[r] == nullptr)
        {
            nameArea_ = row;
            continue;
        }
        const int h = std::min (kSwitchHeight, row.getHeight());
        const int sw = std::min (switches[r]->naturalWidth(), row.getWidth());
        switches[r]->setBounds (row.getX(), row.getY() + (row.getHeight() - h) / 2, sw, h);
    }
}

void KitLoadCard::paint (juce::Graphics& g)
{
    static trace::Site site { "KitLoadCard::paint" };
    trace::Scope scope { site };

    card::drawCard (g, getLocalBounds().toFloat());
    card::drawTitle (g, "Load Kit",
                     innerArea_.withHeight (std::min (innerArea_.getHeight(), kTitleHeight)).toFloat());

    for (const auto& c : captions_)
        card::drawCaption (g, c.text, c.area.toFloat());

    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (getDefaultFont (kNameFontHeight).boldened());
    // A long name is squeezed to no less than 80 percent of its width before it is cut short.
    g.drawFittedText (kitName_, nameArea_, juce::Justification::centredLeft, 1, kMinSqueeze);
}
} // namespace zib::ui
