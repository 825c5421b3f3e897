/*
 * Lays out and runs a form for exporting an audio loop: steppers, choosers and switches hold the
 * choices, and two buttons or the Return and Escape keys end it through the onExport and onCancel
 * callbacks. The controls themselves are the state, so setOptions writes an Options into them and
 * options() reads one back. setCycleBars decides whether the length may be "Cycle", stored as 0
 * bars, and resets the length, so a length given to setOptions lasts only if setCycleBars is
 * called first. resized places the controls and records the caption areas that paint later draws.
 */
#include "export/LoopExportCard.h"

#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
constexpr int kPadding = 14;
constexpr int kTitleHeight = 36;
constexpr int kTitleDrawHeight = 30;
constexpr int kButtonRowHeight = 28;
constexpr int kButtonWidth = 96;
constexpr int kButtonGap = 8;
constexpr int kRowHeight = 30;
constexpr int kRowGap = 8;
constexpr int kCaptionWidth = 104;
constexpr int kChooserHeight = 28;
constexpr int kSwitchHeight = 24;
constexpr int kMinLoops = 1;
constexpr int kMaxLoops = 8;
// In bars: a length this close to a whole number is printed without decimals.
constexpr double kWholeTolerance = 1e-6;
// Slack for rounding in the cycle length: with a limit of 8, 8.0000000001 still counts as 8, while
// 8.01 is too long.
constexpr double kLimitTolerance = 1e-9;

// 1.0 gives "1 Bar", 4.0 gives "4 Bars" and 2.5 gives "2.50 Bars".
juce::String barsText (double bars)
{
    const double whole = std::round (bars);
    if (std::abs (bars - whole) <= kWholeTolerance)
    {
        const auto n = static_cast<long long> (whole);
        return juce::String (n) + (n == 1 ? " Bar" : " Bars");
    }
    return juce::String (bars, 2) + " Bars";
}

// Chooser order is 16, 24, 32 bits. A depth other than 16 or 32 maps to index 1, and bitDepthOf
// turns an index other than 0 or 2 into 24, so the two must change together.
int formatIndexOf (int bitDepth) noexcept { return bitDepth == 16 ? 0 : bitDepth == 32 ? 2 : 1; }
int bitDepthOf (int index) noexcept { return index == 0 ? 16 : index == 2 ? 32 : 24; }
} // namespace

LoopExportCard::LoopExportCard()
{
    setWantsKeyboardFocus (true);

    loopsStepper.setRange (kMinLoops, kMaxLoops);
    loopsStepper.setValue (3, juce::dontSendNotification);
    loopsStepper.setValueWidth (64);

    lengthStepper.setValueWidth (150);
    lengthStepper.setRange (0, kMaxBars);
    lengthStepper.setValue (0, juce::dontSendNotification);
    installLengthFormatter();

    tailSwitch.setToggleState (true, juce::dontSendNotification);
    tailSwitch.setTooltip ("Let reverb and delay ring out after the last loop, ending on a beat");
    levelSwitch.setToggleState (false, juce::dontSendNotification);
    levelSwitch.setTooltip ("Raise or lower the whole file so its loudest peak is -1 dB");
    midiSwitch.setToggleState (true, juce::dontSendNotification);
    midiSwitch.setTooltip ("Also save the notes as a MIDI file beside the audio");

    // The callback is looked up at click time, so the owner may set it after construction.
    cancelButton.onClick = [this] {
        if (onCancel)
            onCancel();
    };
    exportButton.setPrimary (true);
    exportButton.onClick = [this] { exportNow(); };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &loopsStepper, &lengthStepper, &effectsChooser, &tailSwitch,
                                                                         &levelSwitch, &formatChooser, &midiSwitch, &cancelButton,
                                                                         &exportButton })
        addAndMakeVisible (c);
}

LoopExportCard::~LoopExportCard() = default;

// 0 is the stepper's value for "one whole cycle" and shows the cycle's own length, such as "Cycle
// (4 Bars)".
juce::String LoopExportCard::lengthText (int bars) const
{
    return bars == 0 ? "Cycle (" + barsText (cycleBars_) + ")" : barsText (bars);
}

void LoopExportCard::installLengthFormatter()
{
    // Reads cycleBars_ through this on each call, so the text follows the current cycle length.
    lengthStepper.setFormatter ([this] (int bars) { return lengthText (bars); });
}

void LoopExportCard::setCycleBars (double bars, int limitBars, int proposedBars)
{
    // Zero, negative, NaN and infinite lengths fall back to one bar.
    cycleBars_ = bars > 0.0 && std::isfinite (bars) ? bars : 1.0;
    cycleTooLong_ = cycleBars_ > limitBars + kLimitTolerance;
    // A cycle over the limit takes 0 out of the range, so "Cycle" can't be chosen. The range goes
    // in before the value, which has to lie inside it.
    lengthStepper.setRange (cycleTooLong_ ? 1 : 0, kMaxBars);
    installLengthFormatter();
    // Replaces any earlier choice: the proposed length, at least 1 bar, when the cycle is too
    // long, otherwise "Cycle".
    lengthStepper.setValue (cycleTooLong_ ? std::clamp (proposedBars, 1, kMaxBars) : 0, juce::dontSendNotification);
    repaint();
}

void LoopExportCard::setOptions (const Options& o)
{
    loopsStepper.setValue (std::clamp (o.loops, kMinLoops, kMaxLoops), juce::dontSendNotification);
    lengthStepper.setValue (o.lengthBars, juce::dontSendNotification);
    // Index 0 means with effects; options() relies on the same order.
    effectsChooser.setSelectedIndex (o.withFx ? 0 : 1, juce::dontSendNotification);
    tailSwitch.setToggleState (o.tail, juce::dontSendNotification);
    levelSwitch.setToggleState (o.normalize, juce::dontSendNotification);
    formatChooser.setSelectedIndex (formatIndexOf (o.bitDepth), juce::dontSendNotification);
    midiSwitch.setToggleState (o.midiFile, juce::dontSendNotification);
    repaint();
}

LoopExportCard::Options LoopExportCard::options() const
{
    Options o;
    o.loops = loopsStepper.value();
    o.lengthBars = lengthStepper.value();
    o.withFx = effectsChooser.selectedIndex() == 0;
    o.tail = tailSwitch.getToggleState();
    o.normalize = levelSwitch.getToggleState();
    o.bitDepth = bitDepthOf (formatChooser.selectedIndex());
    o.midiFile = midiSwitch.getToggleState();
    return o;
}

// Shared by the export button and the Return key; does nothing while onExport is unset.
void LoopExportCard::exportNow()
{
    if (onExport)
        onExport (options());
}

bool LoopExportCard::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onCancel)
            onCancel();
        // Escape counts as handled even with no callback set, so it doesn't travel on to the
        // parent component.
        return true;
    }
    if (key == juce::KeyPress::returnKey)
    {
        exportNow();
        return true;
    }
    return false;
}

void LoopExportCard::resized()
{
    static trace::Site site { "LoopExportCard::resized" };
    trace::Scope zone { site };

    // Each inset is capped at half the size, so a card 20 pixels wide loses 10 per side and ends
    // at width 0, not below.
    auto inner = getLocalBounds().reduced (std::min (kPadding, getWidth() / 2), std::min (kPadding, getHeight() / 2));

    inner.removeFromTop (std::min (kTitleHeight, inner.getHeight()));
    auto buttons = inner.removeFromBottom (std::min (kButtonRowHeight, inner.getHeight()));

    // Buttons are cut from the right, export first, so in a narrow card the cancel button is the
    // one that shrinks.
    const int exportWidth = std::min (std::max (kButtonWidth, exportButton.naturalWidth()), buttons.getWidth());
    exportButton.setBounds (buttons.removeFromRight (exportWidth));
    buttons.removeFromRight (std::min (kButtonGap, buttons.getWidth()));
    const int cancelWidth = std::min (std::max (kButtonWidth, cancelButton.naturalWidth()), buttons.getWidth());
    cancelButton.setBounds (buttons.removeFromRight (cancelWidth));

    struct Row
    {
        const char* caption;
        juce::Component* control;
        int naturalWidth;
        int height;
    };
    const Row rows[] = {
        { "Loops", &loopsStepper, loopsStepper.naturalWidth(), kChooserHeight },
        { "Length", &lengthStepper, lengthStepper.naturalWidth(), kChooserHeight },
        { "Effects", &effectsChooser, effectsChooser.naturalWidth(), kChooserHeight },
        { "Tail", &tailSwitch, tailSwitch.naturalWidth(), kSwitchHeight },
        { "Level", &levelSwitch, levelSwitch.naturalWidth(), kSwitchHeight },
        { "Format", &formatChooser, formatChooser.naturalWidth(), kChooserHeight },
        { "MIDI", &midiSwitch, midiSwitch.naturalWidth(), kSwitchHeight },
    };

    // Rebuilt on every layout, since paint takes the caption positions from here.
    captions_.clear();
    for (const auto& row : rows)
    {
        auto line = inner.removeFromTop (std::min (kRowHeight, inner.getHeight()));
        inner.removeFromTop (std::min (kRowGap, inner.getHeight()));
        const auto caption = line.removeFromLeft (std::min (kCaptionWidth, line.getWidth()));
        captions_.push_back ({ caption.toFloat(), row.caption });
        const int w = std::min (row.naturalWidth, line.getWidth());
        const int h = std::min (row.height, line.getHeight());
        // Centres the control in its row: a 24-pixel switch in a 30-pixel row starts 3 pixels
        // down.
        row.control->setBounds (line.getX(), line.getY() + (line.getHeight() - h) / 2, std::max (0, w), h);
    }
}

void LoopExportCard::paint (juce::Graphics& g)
{
    static trace::Site site { "LoopExportCard::paint" };
    trace::Scope zone { site };

    card::drawCard (g, getLocalBounds().toFloat());
    // Must use the same inset as resized, so the title lines up with the rows below it.
    const auto inner = getLocalBounds().reduced (std::min (kPadding, getWidth() / 2), std::min (kPadding, getHeight() / 2));
    card::drawTitle (g, "Export Audio Loop", inner.withHeight (std::min (kTitleDrawHeight, inner.getHeight())).toFloat());
    for (const auto& caption : captions_)
        card::drawCaption (g, caption.text, caption.area);
}
} // namespace zib::ui
