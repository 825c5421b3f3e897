/*
 * Edits the settings of one sample pad: an inspector on the left, a column of captioned controls
 * on the right and a title strip above. All edits meet in pad_, which each control's callback
 * updates before edited() hands the whole pad to onChange. Playback parameters take a detour
 * through the inspector: they are set there and read back, so pad_ holds the inspector's version
 * of them. In the other direction setPad() limits the incoming values and syncControls() moves the
 * controls without notifications, so showing a pad is not mistaken for an edit.
 */
#include "ui/samples/SamplePadCard.h"

#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
constexpr int kInset = 14;
constexpr int kTitleHeight = 30;
constexpr int kTitleGap = 10;
constexpr int kColumnWidth = 330;
constexpr int kColumnGap = 14;
constexpr int kRowHeight = 30;
constexpr int kRowGap = 8;
constexpr int kCaptionWidth = 72;
constexpr int kSegmentHeight = 26;
constexpr int kStepperHeight = 28;
constexpr int kStepperGap = 8;
constexpr int kStepperValueWidth = 64;
constexpr int kSemitoneRange = 24;
constexpr int kCentRange = 100;
// The highest choke group, with 0 meaning off. The texts given to choke_ in the constructor must
// stay in step, since the selected index is stored directly as the group.
constexpr int kChokeGroups = 4;

const char* const kNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The stepper texts: "+3 st", "0 st", "-5 st".
juce::String fmtSigned (int value, const char* suffix)
{
    // A negative number brings its own minus sign, so a sign is added for positive values and zero
    // stays bare.
    return (value > 0 ? "+" : "") + juce::String (value) + " " + suffix;
}

using controls::textWidth;
} // namespace

SamplePadCard::SamplePadCard()
    : direction_ (juce::StringArray { "Forward", "Reverse" }, 0),
      type_ (juce::StringArray { "One-Shot", "Loop", "Ping-Pong" }, 0),
      choke_ (juce::StringArray { "Off", "1", "2", "3", "4" }, 0),
      voices_ (juce::StringArray { "Mono", "Poly" }, 0),
      semitones_ (ValueStepper::Bars),
      cents_ (ValueStepper::Bars)
{
    for (auto* control : { &direction_, &type_, &choke_, &voices_ })
        control->setCompact (true);

    semitones_.setRange (-kSemitoneRange, kSemitoneRange);
    semitones_.setValueWidth (kStepperValueWidth);
    // With Shift held, a step is a whole octave of 12 semitones.
    semitones_.setShiftStep (12);
    semitones_.setFormatter ([] (int v) { return fmtSigned (v, "st"); });
    cents_.setRange (-kCentRange, kCentRange);
    cents_.setValueWidth (kStepperValueWidth);
    cents_.setFormatter ([] (int v) { return fmtSigned (v, "ct"); });

    addAndMakeVisible (inspector_);
    addAndMakeVisible (direction_);
    addAndMakeVisible (type_);
    addAndMakeVisible (choke_);
    addAndMakeVisible (voices_);
    addAndMakeVisible (semitones_);
    addAndMakeVisible (cents_);

    inspector_.onChange = [this] (const SampleInspector::Params& p)
    {
        pad_.params = p;
        syncControls(); // a click on the inspector's direction button moves DIRECTION too
        edited();
    };
    type_.onChange = [this] (int index)
    {
        // The index is kept within the three play types, since syncControls() later uses the
        // stored value as an index again.
        pad_.params.playType = std::clamp (index, 0, 2);
        inspector_.setParams (pad_.params);
        // Read back at once, so that onChange reports the parameters as the inspector holds them
        // and not as they were sent.
        pad_.params = inspector_.params();
        edited();
    };
    direction_.onChange = [this] (int index)
    {
        pad_.params.reversed = index == 1;
        inspector_.setParams (pad_.params);
        pad_.params = inspector_.params();
        edited();
    };
    choke_.onChange = [this] (int index)
    {
        pad_.choke = std::clamp (index, 0, kChokeGroups);
        edited();
    };
    voices_.onChange = [this] (int index)
    {
        pad_.voices = index == 1;
        edited();
    };
    semitones_.onChange = [this] (int value)
    {
        pad_.semitones = value;
        edited();
    };
    cents_.onChange = [this] (int value)
    {
        pad_.cents = value;
        edited();
    };

    // Comes after the set-up above because setSize() leads to resized(), which asks the controls
    // for their natural widths. Those should already reflect the compact style and the value
    // widths.
    setSize (kDesignWidth, kDesignHeight);
}

SamplePadCard::~SamplePadCard() = default;

// Shows a pad given from outside. The values are limited in a copy first, so pad_ never holds an
// out-of-range pitch, choke group or pan from here. edited() is not called, because the caller
// already knows the values.
void SamplePadCard::setPad (const Pad& pad)
{
    auto next = pad;
    next.semitones = std::clamp (next.semitones, -kSemitoneRange, kSemitoneRange);
    next.cents = std::clamp (next.cents, -kCentRange, kCentRange);
    next.choke = std::clamp (next.choke, 0, kChokeGroups);
    // NaN needs its own test, as std::clamp would return it unchanged. No control on this card
    // edits the pan, so the value is simply carried along in what onChange reports.
    next.pan = std::isnan (next.pan) ? 0.0f : std::clamp (next.pan, -1.0f, 1.0f);
    inspector_.setParams (next.params);
    next.params = inspector_.params();

    // Compared after the limits and the inspector's round trip, so that two adjusted pads are
    // compared, and before pad_ is overwritten. The controls are synchronised either way. The
    // card's own repaint is what depends on the result.
    const bool changed = next != pad_;
    pad_ = next;
    syncControls();
    if (changed)
        repaint();
}

void SamplePadCard::setWave (std::shared_ptr<const SampleWave> wave)
{
    inspector_.setWave (std::move (wave));
    // Keeps pad_ equal to what the inspector holds after the new wave. setSlice() does the same,
    // and neither of them calls edited().
    pad_.params = inspector_.params();
}

void SamplePadCard::setSlice (juce::Range<int> slice)
{
    inspector_.setSlice (slice);
    pad_.params = inspector_.params();
}

void SamplePadCard::setPadNumber (int number)
{
    if (number == padNumber_)
        return;
    padNumber_ = number;
    repaint();
}

void SamplePadCard::setPadNote (int note)
{
    // All negative notes become -1, the one value for no note, so going from -1 to -5 is no change
    // and causes no repaint. Notes above 127, the highest in MIDI, are held at 127.
    const int limited = note < 0 ? -1 : std::min (note, 127);
    if (limited == padNote_)
        return;
    padNote_ = limited;
    repaint();
}

void SamplePadCard::setSampleName (const juce::String& name)
{
    if (name == sampleName_)
        return;
    sampleName_ = name;
    repaint();
}

void SamplePadCard::setPlayhead (double frame) { inspector_.setPlayhead (frame); }

juce::String SamplePadCard::noteText (int note)
{
    if (note < 0)
        return {};
    // Octaves are counted so that note 60 is C4: 60 % 12 = 0 picks "C" and 60 / 12 - 1 = 4. Note 0
    // becomes C-1 and note 127 becomes G9. Negative notes have to be turned away first, as their
    // remainder would index before the table.
    return juce::String (kNames[note % 12]) + juce::String (note / 12 - 1);
}

// The notifications are switched off because the controls' callbacks write to pad_ and call
// edited(). With them on, showing a pad would report it as an edit, possibly halfway through the
// update.
void SamplePadCard::syncControls()
{
    direction_.setSelectedIndex (pad_.params.reversed ? 1 : 0, juce::dontSendNotification);
    type_.setSelectedIndex (pad_.params.playType, juce::dontSendNotification);
    choke_.setSelectedIndex (pad_.choke, juce::dontSendNotification);
    voices_.setSelectedIndex (pad_.voices ? 1 : 0, juce::dontSendNotification);
    semitones_.setValue (pad_.semitones, juce::dontSendNotification);
    cents_.setValue (pad_.cents, juce::dontSendNotification);
}

void SamplePadCard::edited()
{
    if (onChange)
        onChange (pad_);
}

void SamplePadCard::resized()
{
    static trace::Site site { "SamplePadCard::resized" };
    trace::Scope zone { site };
    auto content = getLocalBounds().reduced (kInset);
    const int contentWidth = content.getWidth();
    titleArea_ = content.removeFromTop (std::min (kTitleHeight, content.getHeight()));
    content.removeFromTop (std::min (content.getHeight(), kTitleGap));

    // The control column is cut off first and the inspector takes the rest. At a card width of 800
    // the content is 772 wide, which leaves 772 - 330 - 14 = 428 for the inspector. A narrow card
    // therefore shrinks the inspector before the controls.
    auto column = content.removeFromRight (std::min (contentWidth, kColumnWidth));
    content.removeFromRight (std::min (content.getWidth(), kColumnGap));
    inspector_.setBounds (content);

    const auto placeSegmented = [] (SegmentedControl& control, juce::Rectangle<int> controls)
    {
        const int w = std::min (control.naturalWidth(), controls.getWidth());
        control.setBounds (controls.getX(), controls.getCentreY() - kSegmentHeight / 2, w, kSegmentHeight);
    };

    // The order of this list is the order of the rows from top to bottom. The caption areas are
    // stored by enum value, so paint() can go through the captions in any order.
    for (auto caption : { Caption::Type, Caption::Direction, Caption::Pitch, Caption::Choke, Caption::Voices })
    {
        auto row = column.removeFromTop (std::min (column.getHeight(), kRowHeight));
        column.removeFromTop (std::min (column.getHeight(), kRowGap));
        captionAreas_[static_cast<size_t> (caption)] = row.removeFromLeft (std::min (contentWidth, kCaptionWidth));
        const auto controls = row;
        switch (caption)
        {
            case Caption::Type: placeSegmented (type_, controls); break;
            case Caption::Direction: placeSegmented (direction_, controls); break;
            case Caption::Choke: placeSegmented (choke_, controls); break;
            case Caption::Voices: placeSegmented (voices_, controls); break;
            case Caption::Pitch:
            {
                // Both steppers get the same limit: a full row has 330 - 72 = 258 pixels for
                // controls, so (258 - 8) / 2 = 125 each. The cents follow directly after the
                // semitones' actual width, so a narrower first stepper leaves no hole between
                // them.
                const int room = std::max ((controls.getWidth() - kStepperGap) / 2, 0);
                const int top = controls.getCentreY() - kStepperHeight / 2;
                const int semitoneWidth = std::min (room, semitones_.naturalWidth());
                semitones_.setBounds (controls.getX(), top, semitoneWidth, kStepperHeight);
                cents_.setBounds (controls.getX() + semitoneWidth + kStepperGap, top, std::min (room, cents_.naturalWidth()),
                                  kStepperHeight);
                break;
            }
        }
    }
}

void SamplePadCard::paint (juce::Graphics& g)
{
    static trace::Site site { "SamplePadCard::paint" };
    trace::Scope zone { site };
    card::drawCard (g, getLocalBounds().toFloat());

    paintTitle (g);

    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (10.0f).boldened().withExtraKerningFactor (0.08f));
    const std::pair<Caption, const char*> captions[] { { Caption::Pitch, "PITCH" }, { Caption::Voices, "VOICES" },
                                                       { Caption::Choke, "CHOKE" }, { Caption::Direction, "DIRECTION" },
                                                       { Caption::Type, "TYPE" } };
    for (const auto& [caption, text] : captions)
    {
        const auto area = captionArea (caption);
        // A card too low for all rows leaves some caption areas empty, and those are skipped.
        if (! area.isEmpty())
            g.drawText (text, area, juce::Justification::centredLeft, false);
    }
}

// Works from left to right, with x holding the right edge of what has been drawn so far: the pad
// number's badge, the note's chip if there is a note, then the sample name in what remains.
void SamplePadCard::paintTitle (juce::Graphics& g)
{
    const auto r = titleArea_.toFloat();
    if (r.isEmpty())
        return;

    const auto smallFont = getDefaultFont (8.0f).boldened().withExtraKerningFactor (0.12f);
    const auto numberFont = getDefaultFont (14.0f).boldened();
    const juce::String number (padNumber_);
    // As wide as the wider of the two texts plus 6 pixels on each side, but at least 24, the
    // badge's height, so a short number does not make it narrower than a square.
    const float badgeWidth = std::max (std::max (textWidth (smallFont, "PAD"), textWidth (numberFont, number)) + 12.0f, 24.0f);
    const float top = r.getCentreY() - 12.0f;

    g.setColour (ZIBColors::COLOR_TEXT);
    g.fillRect (r.getX(), top, badgeWidth, 24.0f);
    g.setColour (ZIBColors::COLOR_SURFACE.withAlpha (0.7f));
    g.setFont (smallFont);
    g.drawText ("PAD", juce::Rectangle<float> (r.getX(), top + 2.0f, badgeWidth, 10.0f), juce::Justification::centred, false);
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.setFont (numberFont);
    g.drawText (number, juce::Rectangle<float> (r.getX(), top + 8.0f, badgeWidth, 16.0f), juce::Justification::centred, false);

    float x = r.getX() + badgeWidth;
    if (padNote_ >= 0)
    {
        const auto nameFont = getDefaultFont (12.0f).boldened();
        const auto noteNumberFont = getDefaultFont (11.0f);
        const auto name = noteText (padNote_);
        const juce::String noteNumber (padNote_);
        const float nameWidth = textWidth (nameFont, name);
        // The 22 extra pixels are 8 of padding on each side, one spare pixel for the name against
        // rounding and 5 that separate the name from the number.
        const juce::Rectangle<float> chip (x + 6.0f, top, nameWidth + textWidth (noteNumberFont, noteNumber) + 22.0f, 24.0f);
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
        g.fillRect (chip);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (chip, 1.5f);

        const float inner = std::max (chip.getWidth() - 16.0f, 0.0f);
        const float nameArea = std::min (nameWidth + 1.0f, inner);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.setFont (nameFont);
        g.drawText (name, juce::Rectangle<float> (chip.getX() + 8.0f, top, nameArea, 24.0f), juce::Justification::centredLeft,
                    false);
        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.setFont (noteNumberFont);
        g.drawText (noteNumber, juce::Rectangle<float> (chip.getX() + 8.0f + nameArea, top, inner - nameArea, 24.0f),
                    juce::Justification::centredRight, false);
        x = chip.getRight();
    }

    x += 10.0f;
    // With less than 12 pixels left there is no room for a readable name, so it is left out
    // altogether.
    if (r.getRight() - x < 12.0f)
        return;
    const bool hasName = sampleName_.isNotEmpty();
    g.setColour (hasName ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (18.0f).boldened());
    g.drawText (hasName ? sampleName_ : juce::String ("Empty"), juce::Rectangle<float> (x, r.getY(), r.getRight() - x, r.getHeight()),
                juce::Justification::centredLeft, true);
}
} // namespace zib::ui
