/*
 * Lays out and runs a mixer of channel strips, with five knobs, typed value fields and three
 * buttons to a strip, all children of one surface; captions, separators and channel lights are
 * painted on that surface instead. A knob move or an accepted text goes through the knob's change
 * handler, which refreshes the strip's fields and then calls the owner's callback. The setters
 * write with notifications off and refresh the fields themselves, so they do not echo back to the
 * owner. Strips for the maximum channel count exist from construction, and the channel count
 * decides which are shown and laid out.
 */
#include "ui/widgets/MixerWidget.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/LayerCache.h"
#include "ui/toolkit/Trace.h"
#include "ui/widgets/WidgetSeriesAccent.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace
{
constexpr int kCaptionWidth = 76;   // the column of row captions left of the strips
// The lights end at 10 + 28 = 38, so the rows start 8 px below them.
constexpr int kRowsTop = 46;
// Rows start at 46 and end at 46 + 5r; the filter button spans 5r + 48 to 5r + 70, mute and solo
// 5r + 76 to 5r + 98, which leaves 14 px at the bottom. Change this together with the offsets in
// layoutChannel.
constexpr int kFixedHeight = 112;   // everything but the five rows
constexpr int kMinRowHeight = 14;
constexpr int kLightSize = 28;
constexpr int kLightTop = 10;
constexpr int kFieldHeight = 18;
constexpr int kButtonHeight = 22;
// Below this knob size layoutChannel hides the value fields and gives the knob the strip's width.
constexpr int kMinKnobWithField = 16;
constexpr float kDisabledAlpha = 0.35f;
constexpr float kReadableText = 4.5f;
constexpr double kMinCutoffHz = 20.0;
constexpr double kMaxCutoffHz = 20000.0;
// Must equal kMaxCutoffHz / kMinCutoffHz: cutoffHz raises it to the knob position and parseValue
// divides by its logarithm, so a mismatch would move position 1 away from 20 kHz.
constexpr double kCutoffSpan = 1000.0; // 20 Hz .. 20 kHz

// Indexed by row, so the order must follow the row constants. The null entries are the two send
// rows, whose text comes from sendNames_.
const char* const kRowCaptions[] = { "Volume", "Pan", nullptr, nullptr, "Cutoff" };
const char* const kSendRoles[] = { "sendA", "sendB" };

struct KnobSpec
{
    const char* role;
    const char* tooltip;
    double min, max, step, reset;
};

const KnobSpec kVolumeSpec { "volume", "Channel volume in decibels", MixerWidget::kMinDb, MixerWidget::kMaxDb, 0.5, MixerWidget::kDefaultDb };
const KnobSpec kPanSpec { "pan", "Channel pan (-1 left, +1 right)", -1.0, 1.0, 0.01, 0.0 };
// Role and tooltip are blank because both sends share this range; buildChannel passes the real
// ones separately.
const KnobSpec kSendSpec { "", "", 0.0, 1.0, 0.01, 0.0 };
// The knob holds a logarithmic position, not hertz. One step of 0.0001 multiplies the frequency by
// about 1.0007, roughly 14 Hz at the top of the range.
const KnobSpec kCutoffSpec { "cutoff", "Channel filter cutoff", 0.0, 1.0, 0.0001, (double) MixerWidget::kDefaultCutoff };

// Position 0 gives 20 Hz, 0.5 about 632 Hz and 1 gives 20 kHz, so equal knob travel covers equal
// frequency ratios. parseValue holds the inverse.
double cutoffHz (double position) { return kMinCutoffHz * std::pow (kCutoffSpan, position); }

void setRole (juce::Component& c, const juce::String& role)
{
    c.getProperties().set (MixerControlsLookAndFeel::roleProperty(), role);
}
} // namespace

//==============================================================================
MixerWidget::MixerWidget()
{
    // The surface takes ownership of the image object.
    surface_.setCachedComponentImage (new WholeScaleImage (surface_));
    addAndMakeVisible (surface_);
    // Builds the strips up to the maximum, so setChannelCount has only to show or hide them and
    // values set on a hidden strip are kept.
    for (int i = 0; i < kMaxChannels; ++i)
        buildChannel (i);
    applyColours();
}

MixerWidget::~MixerWidget()
{
    // No control may outlive the look-and-feel it points to.
    for (auto& ch : channels_)
    {
        for (auto* knob : { &ch.volume, &ch.pan, &ch.sends[0], &ch.sends[1], &ch.cutoff })
            knob->setLookAndFeel (nullptr);
        for (auto* button : { &ch.filter, &ch.mute, &ch.solo })
            button->setLookAndFeel (nullptr);
    }
}

void MixerWidget::buildChannel (int index)
{
    auto& ch = channels_[(size_t) index];
    ch.name.setFont (getDefaultFont (10.0f));

    // The change handler keeps a reference to the knob and looks its channel up by index, so the
    // elements of channels_ must stay where they are once built.
    const auto setUpKnob = [this, index] (Knob& knob, const KnobSpec& spec, const juce::String& role, const juce::String& tooltip)
    {
        setRole (knob, role);
        knob.setLookAndFeel (&look_);
        knob.setBufferedToImage (true);
        // Turns off clipping for speed, which obliges the look-and-feel to draw inside the knob's
        // bounds.
        knob.setPaintingIsUnclipped (true);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setTooltip (tooltip);
        knob.setRange (spec.min, spec.max, spec.step);
        // Stores the reset value without moving the knob to it.
        knob.defaultValue = spec.reset;
        // Runs for user moves and for typed values, but not for the setters, which pass
        // dontSendNotification. The knob is recognised by its address, with the cutoff as the
        // remaining case.
        knob.onValueChange = [this, index, &knob]
        {
            // The fields are refreshed before the owner is told, so a callback that reads them
            // finds text that matches the new value.
            syncValues (index);
            auto& c = channels_[(size_t) index];
            const auto v = (float) knob.getValue();
            if (&knob == &c.volume) { if (onVolumeChange) onVolumeChange (index, v); }
            else if (&knob == &c.pan) { if (onPanChange) onPanChange (index, v); }
            else if (&knob == &c.sends[0]) { if (onSendChange) onSendChange (index, 0, v); }
            else if (&knob == &c.sends[1]) { if (onSendChange) onSendChange (index, 1, v); }
            else if (onCutoffChange) onCutoffChange (index, v);
        };
        surface_.addAndMakeVisible (knob);
    };
    setUpKnob (ch.volume, kVolumeSpec, kVolumeSpec.role, kVolumeSpec.tooltip);
    setUpKnob (ch.pan, kPanSpec, kPanSpec.role, kPanSpec.tooltip);
    for (int s = 0; s < 2; ++s)
        setUpKnob (ch.sends[(size_t) s], kSendSpec, kSendRoles[s], sendNames_[(size_t) s] + " level");
    setUpKnob (ch.cutoff, kCutoffSpec, kCutoffSpec.role, kCutoffSpec.tooltip);

    for (int row = 0; row < kRowCount; ++row)
    {
        auto& field = ch.values[(size_t) row];
        field.setEditable (true, false, false); // a single click edits; losing focus keeps the text
        field.setJustificationType (juce::Justification::centredLeft);
        field.setFont (getDefaultFont (12.0f).boldened());
        field.setBorderSize (juce::BorderSize<int> (0, 1, 0, 0));
        field.setMouseCursor (juce::MouseCursor::IBeamCursor);
        field.setTooltip ("Click to type a value");
        // The label makes a new editor each time editing starts, so the editor's styling has to be
        // applied again here.
        field.onEditorShow = [&field]
        {
            if (auto* editor = field.getCurrentTextEditor())
            {
                editor->setFont (getDefaultFont (12.0f).boldened());
                // setFont affects text typed from now on; the text already in the editor needs
                // this call as well.
                editor->applyFontToAllText (getDefaultFont (12.0f).boldened());
                editor->setJustification (juce::Justification::centredLeft);
                editor->setIndents (1, 0);
                editor->setBorder (juce::BorderSize<int>());
                editor->selectAll();
            }
        };
        // Fires for edits by the user. syncValues writes with dontSendNotification and so does not
        // come back through here.
        field.onTextChange = [this, index, row] { fieldEdited (index, row); };
        surface_.addAndMakeVisible (field);
    }

    const auto setUpButton = [this] (juce::TextButton& button, const char* role)
    {
        setRole (button, role);
        button.setLookAndFeel (&look_);
        button.setBufferedToImage (true);
        button.setPaintingIsUnclipped (true);
        // The click handlers below flip the state themselves; automatic toggling would flip it a
        // second time and cancel the click.
        button.setClickingTogglesState (false);
        surface_.addAndMakeVisible (button);
    };
    setUpButton (ch.filter, "filter");
    ch.filter.setTooltip ("Enable this channel's filter");
    ch.filter.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    setUpButton (ch.mute, "mute");
    setUpButton (ch.solo, "solo");

    ch.filter.onClick = [this, index]
    {
        auto& c = channels_[(size_t) index];
        // The flag, the toggle state and the text colour change together, before the callback, so
        // an owner that calls isFilterEnabled from it gets the new state.
        c.filterOn = ! c.filterOn;
        c.filter.setToggleState (c.filterOn, juce::dontSendNotification);
        styleFilterButton (index, c.filterOn);
        if (onFilterToggle)
            onFilterToggle (index, c.filterOn);
    };
    ch.mute.onClick = [this, index]
    {
        // Mute has no separate flag: the button's toggle state is the value that isMuted reads and
        // setMute writes.
        auto& button = channels_[(size_t) index].mute;
        const bool muted = ! button.getToggleState();
        button.setToggleState (muted, juce::dontSendNotification);
        if (onMuteChange)
            onMuteChange (index, muted);
    };
    ch.solo.onClick = [this, index]
    {
        // Works like mute. Soloing one channel leaves the others' solo buttons as they are, so
        // several can be on at once.
        auto& button = channels_[(size_t) index].solo;
        const bool soloed = ! button.getToggleState();
        button.setToggleState (soloed, juce::dontSendNotification);
        if (onSoloChange)
            onSoloChange (index, soloed);
    };
}

//==============================================================================
MixerWidget::Channel& MixerWidget::channelAt (int channel) noexcept
{
    // Clamps rather than rejects, because the accessors built on it must return a reference:
    // channel -1 gives the first strip. The value setters test the index and do nothing instead.
    return channels_[(size_t) juce::jlimit (0, kMaxChannels - 1, channel)];
}

const MixerWidget::Channel& MixerWidget::channelAt (int channel) const noexcept
{
    return channels_[(size_t) juce::jlimit (0, kMaxChannels - 1, channel)];
}

void MixerWidget::setChannelCount (int count)
{
    // A count of zero or less becomes 1, so there is at least one strip.
    count_ = juce::jlimit (1, kMaxChannels, count);
    for (int i = 0; i < kMaxChannels; ++i)
    {
        auto& ch = channels_[(size_t) i];
        const bool visible = i < count_;
        for (auto* c : std::initializer_list<juce::Component*> { &ch.volume, &ch.pan, &ch.sends[0], &ch.sends[1], &ch.cutoff,
                                                                  &ch.filter, &ch.mute, &ch.solo })
            c->setVisible (visible);
        for (auto& field : ch.values)
            field.setVisible (visible);
    }
    // Must follow the loop above, which shows the fields of the visible strips; layoutChannel then
    // hides them again where a strip is too narrow.
    resized();
    surface_.repaint();
}

void MixerWidget::setSendName (int send, const juce::String& name)
{
    if (! isValidSend (send))
        return;
    // The name is used twice: in the tooltips set here, and as the row caption that paintSurface
    // draws, hence the repaint.
    sendNames_[(size_t) send] = name;
    for (auto& ch : channels_)
        ch.sends[(size_t) send].setTooltip (name + " level");
    surface_.repaint();
}

juce::String MixerWidget::sendName (int send) const
{
    return isValidSend (send) ? sendNames_[(size_t) send] : juce::String();
}

void MixerWidget::setSendCaption (int send, const juce::String& caption)
{
    // An unchanged caption returns early and costs no repaint.
    if (! isValidSend (send) || sendCaptions_[(size_t) send] == caption)
        return;
    sendCaptions_[(size_t) send] = caption;
    surface_.repaint();
}

juce::String MixerWidget::sendCaption (int send) const
{
    return isValidSend (send) ? sendCaptions_[(size_t) send] : juce::String();
}

void MixerWidget::setSendEnabled (int send, bool enabled)
{
    if (! isValidSend (send))
        return;
    sendEnabled_[(size_t) send] = enabled;
    const float alpha = enabled ? 1.0f : kDisabledAlpha;
    // Covers the hidden strips too, so one that is shown later already has the right state.
    for (auto& ch : channels_)
    {
        auto& knob = ch.sends[(size_t) send];
        // Relies on sendBRow coming directly after sendARow.
        auto& field = ch.values[(size_t) (sendARow + send)];
        knob.setEnabled (enabled);
        knob.setAlpha (alpha);
        field.setEnabled (enabled);
        field.setAlpha (alpha);
    }
    // The row caption is painted on the surface and dims with the send, so it must be redrawn as
    // well.
    surface_.repaint();
}

bool MixerWidget::isSendEnabled (int send) const noexcept
{
    return isValidSend (send) && sendEnabled_[(size_t) send];
}

void MixerWidget::setChannelName (int channel, const juce::String& name)
{
    if (isValidChannel (channel))
        channels_[(size_t) channel].name.setText (name, juce::dontSendNotification);
}

juce::String MixerWidget::channelName (int channel) const
{
    return isValidChannel (channel) ? channels_[(size_t) channel].name.getText() : juce::String();
}

//==============================================================================
void MixerWidget::setVolumeDb (int channel, float db)
{
    if (! isValidChannel (channel))
        return;
    // The slider limits and snaps the value to its range and step, so a getter may return
    // something slightly different: a pan of 0.333 reads back as 0.33. As no notification is sent,
    // the change handler does not run and syncValues has to be called here.
    channels_[(size_t) channel].volume.setValue (db, juce::dontSendNotification);
    syncValues (channel);
}

void MixerWidget::setPan (int channel, float value)
{
    if (! isValidChannel (channel))
        return;
    channels_[(size_t) channel].pan.setValue (value, juce::dontSendNotification);
    syncValues (channel);
}

void MixerWidget::setSend (int channel, int sendIndex, float level)
{
    if (! isValidChannel (channel) || ! isValidSend (sendIndex))
        return;
    channels_[(size_t) channel].sends[(size_t) sendIndex].setValue (level, juce::dontSendNotification);
    syncValues (channel);
}

void MixerWidget::setCutoff (int channel, float position)
{
    if (! isValidChannel (channel))
        return;
    // Takes the 0 to 1 knob position, not a frequency; 0.5 is about 632 Hz.
    channels_[(size_t) channel].cutoff.setValue (position, juce::dontSendNotification);
    syncValues (channel);
}

void MixerWidget::setFilterEnabled (int channel, bool on)
{
    if (! isValidChannel (channel))
        return;
    auto& ch = channels_[(size_t) channel];
    // Makes the same three changes as the click handler, without the callback.
    ch.filterOn = on;
    ch.filter.setToggleState (on, juce::dontSendNotification);
    styleFilterButton (channel, on);
}

void MixerWidget::setMute (int channel, bool muted)
{
    if (isValidChannel (channel))
        channels_[(size_t) channel].mute.setToggleState (muted, juce::dontSendNotification);
}

void MixerWidget::setSolo (int channel, bool soloed)
{
    if (isValidChannel (channel))
        channels_[(size_t) channel].solo.setToggleState (soloed, juce::dontSendNotification);
}

void MixerWidget::setChannelLight (int channel, float level, juce::Colour colour)
{
    if (! isValidChannel (channel))
        return;
    auto& ch = channels_[(size_t) channel];
    // A NaN would pass through jlimit and, as it equals nothing, defeat the comparison below.
    // Infinity also becomes 0, not 1, while a finite 1.7 is limited to 1.
    level = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    if (level == ch.lightLevel && colour == ch.lightColour)
        return;
    ch.lightLevel = level;
    ch.lightColour = colour;
    // Invalidates one light's box; paintSurface then skips the lights outside it.
    surface_.repaint (lightBounds (channel));
}

void MixerWidget::clearLights()
{
    for (int i = 0; i < count_; ++i)
    {
        auto& ch = channels_[(size_t) i];
        if (ch.lightLevel == 0.0f)
            continue;
        // The colour can stay as it was, because at level 0 the light is painted in the plain
        // surface colour.
        ch.lightLevel = 0.0f;
        surface_.repaint (lightBounds (i));
    }
}

float MixerWidget::volumeDb (int channel) const
{
    return isValidChannel (channel) ? (float) channels_[(size_t) channel].volume.getValue() : 0.0f;
}

float MixerWidget::pan (int channel) const
{
    return isValidChannel (channel) ? (float) channels_[(size_t) channel].pan.getValue() : 0.0f;
}

float MixerWidget::send (int channel, int sendIndex) const
{
    return isValidChannel (channel) && isValidSend (sendIndex)
               ? (float) channels_[(size_t) channel].sends[(size_t) sendIndex].getValue()
               : 0.0f;
}

float MixerWidget::cutoff (int channel) const
{
    // An invalid channel reads as 1, the 20 kHz end, where the other numeric getters return 0.
    return isValidChannel (channel) ? (float) channels_[(size_t) channel].cutoff.getValue() : 1.0f;
}

bool MixerWidget::isFilterEnabled (int channel) const
{
    return isValidChannel (channel) && channels_[(size_t) channel].filterOn;
}

bool MixerWidget::isMuted (int channel) const
{
    return isValidChannel (channel) && channels_[(size_t) channel].mute.getToggleState();
}

bool MixerWidget::isSoloed (int channel) const
{
    return isValidChannel (channel) && channels_[(size_t) channel].solo.getToggleState();
}

float MixerWidget::lightLevel (int channel) const
{
    return isValidChannel (channel) ? channels_[(size_t) channel].lightLevel : 0.0f;
}

MixerWidget::Knob& MixerWidget::volumeSlider (int channel) { return channelAt (channel).volume; }
MixerWidget::Knob& MixerWidget::panSlider (int channel) { return channelAt (channel).pan; }
// The send index is clamped as well: zero or less picks the first send, anything above picks the
// second.
MixerWidget::Knob& MixerWidget::sendSlider (int channel, int sendIndex) { return channelAt (channel).sends[sendIndex <= 0 ? 0u : 1u]; }
MixerWidget::Knob& MixerWidget::cutoffSlider (int channel) { return channelAt (channel).cutoff; }
juce::TextButton& MixerWidget::filterButton (int channel) { return channelAt (channel).filter; }
juce::TextButton& MixerWidget::muteButton (int channel) { return channelAt (channel).mute; }
juce::TextButton& MixerWidget::soloButton (int channel) { return channelAt (channel).solo; }

MixerWidget::Knob& MixerWidget::knobForRow (int channel, int row)
{
    auto& ch = channelAt (channel);
    switch (row)
    {
        case volumeRow: return ch.volume;
        case panRow: return ch.pan;
        case sendARow: return ch.sends[0];
        case sendBRow: return ch.sends[1];
        // Serves the cutoff row and also catches a row out of range, so a knob is returned in each
        // case.
        default: return ch.cutoff;
    }
}

juce::Label& MixerWidget::valueField (int channel, int row)
{
    return channelAt (channel).values[(size_t) juce::jlimit (0, kRowCount - 1, row)];
}

//==============================================================================
void MixerWidget::styleFilterButton (int channel, bool on)
{
    auto& button = channelAt (channel).filter;
    const auto onActive = ThemeRegistry::instance().resolve ("text.onActive");
    button.setColour (juce::TextButton::buttonColourId, ZIBColors::COLOR_SURFACE_HIGHER);
    button.setColour (juce::TextButton::buttonOnColourId, ZIBColors::COLOR_ACCENT_BASS);
    button.setColour (juce::TextButton::textColourOnId, onActive);
    button.setColour (juce::TextButton::textColourOffId, on ? onActive : ZIBColors::COLOR_TEXT_DIM);
}

void MixerWidget::styleToggleButton (int channel, bool mute)
{
    auto& ch = channelAt (channel);
    auto& button = mute ? ch.mute : ch.solo;
    button.setColour (juce::TextButton::buttonColourId, ZIBColors::COLOR_SURFACE_HIGHER);
    button.setColour (juce::TextButton::buttonOnColourId, mute ? ZIBColors::COLOR_ACCENT_ALERT : ZIBColors::COLOR_ACCENT_SCALE);
    button.setColour (juce::TextButton::textColourOnId, ThemeRegistry::instance().resolve ("text.onActive"));
    button.setColour (juce::TextButton::textColourOffId, ZIBColors::COLOR_TEXT_DIM);
}

void MixerWidget::applyColours()
{
    static trace::Site site { "MixerWidget::applyColours" };
    trace::Scope scope { site };

    // These colours are copied into the components, so a theme change does not reach them until
    // this runs again. Hidden strips are included, ready to be shown.
    for (int i = 0; i < kMaxChannels; ++i)
    {
        auto& ch = channels_[(size_t) i];
        const auto colourKnob = [] (juce::Slider& knob, juce::Colour colour)
        {
            knob.setColour (juce::Slider::rotarySliderFillColourId, colour);
            knob.setColour (juce::Slider::thumbColourId, colour);
        };
        colourKnob (ch.volume, ZIBColors::COLOR_ACCENT);
        colourKnob (ch.pan, ZIBColors::COLOR_ACCENT_SCALE);
        colourKnob (ch.sends[0], ZIBColors::COLOR_ACCENT_SCALE);
        colourKnob (ch.sends[1], ZIBColors::COLOR_ACCENT_SCALE);
        colourKnob (ch.cutoff, ZIBColors::COLOR_ACCENT_BASS);

        for (auto& field : ch.values)
        {
            field.setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT);
            field.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
            field.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
            field.setColour (juce::Label::textWhenEditingColourId, ZIBColors::COLOR_TEXT);
            field.setColour (juce::Label::backgroundWhenEditingColourId, ZIBColors::COLOR_SURFACE);
            field.setColour (juce::Label::outlineWhenEditingColourId, ZIBColors::COLOR_ACCENT);
            // Copied to the editor when it opens.
            field.setColour (juce::TextEditor::highlightColourId, ZIBColors::COLOR_SELECTION);
            field.setColour (juce::TextEditor::highlightedTextColourId, ZIBColors::COLOR_TEXT);
            field.setColour (juce::CaretComponent::caretColourId, ZIBColors::COLOR_TEXT);
        }
        styleToggleButton (i, true);
        styleToggleButton (i, false);
        // Passes the current flag, so recolouring does not lose the filter's on state.
        styleFilterButton (i, ch.filterOn);
    }
    // The surface fills itself with the surface colour: its image needs no
    // clearing and nothing behind it need be drawn, unless a theme makes that
    // colour translucent.
    surface_.setOpaque (ZIBColors::COLOR_SURFACE.isOpaque());
    surface_.repaint();
}

void MixerWidget::lookAndFeelChanged()
{
    static trace::Site site { "MixerWidget::lookAndFeelChanged" };
    trace::Scope scope { site };
    applyColours();
}

//==============================================================================
void MixerWidget::syncValues (int channel)
{
    // Rewrites a strip's fields from its knobs, which hold the real values; the text is just a
    // rounded view of them.
    if (! isValidChannel (channel))
        return;
    auto& ch = channels_[(size_t) channel];
    for (int row = 0; row < kRowCount; ++row)
    {
        auto& field = ch.values[(size_t) row];
        // A field with an open editor is left alone, so an update from the owner does not
        // overwrite what the user is typing.
        if (field.isBeingEdited())
            continue;
        // A notification here would send the rounded text through fieldEdited and back into the
        // knob: a cutoff of 1234 Hz shown as "1.2k" would turn into 1200 Hz.
        field.setText (formatValue (row, knobForRow (channel, row).getValue()), juce::dontSendNotification);
    }
}

void MixerWidget::fieldEdited (int channel, int row)
{
    // The synchronous notification runs the knob's change handler, and with it the owner's
    // callback, before this returns. If the value equals the current one, the slider sends
    // nothing.
    if (const auto value = parseValue (row, valueField (channel, row).getText()))
        knobForRow (channel, row).setValue (*value, juce::sendNotificationSync);
    // A rejected text goes back to the current value.
    syncValues (channel);
}

juce::String MixerWidget::formatValue (int row, double value)
{
    switch (row)
    {
        case volumeRow:
            return value <= -59.99 ? juce::String ("-inf") : juce::String (value, 1);
        case panRow:
        {
            // The sign becomes a letter: -0.25 shows as "L25" and 0.4 as "R40". Values that round
            // to zero show as "C".
            const int p = juce::roundToInt (value * 100.0);
            if (p == 0)
                return "C";
            return juce::String (p < 0 ? "L" : "R") + juce::String (std::abs (p));
        }
        case sendARow:
        case sendBRow:
            return juce::String (juce::roundToInt (value * 100.0)) + "%";
        default:
        {
            // Halves round away from zero here, unlike roundToInt.
            const double hz = std::round (cutoffHz (value));
            // Tested after rounding, so 999.6 Hz shows as "1.0k" and not as "1000", a text
            // valueFieldWidth does not measure.
            if (hz < 1000.0)
                return juce::String ((long long) hz);
            return juce::String (hz / 1000.0, 1) + "k";
        }
    }
}

std::optional<double> MixerWidget::parseValue (int row, const juce::String& text)
{
    // Returns the value in the knob's own unit (decibels, -1 to 1, 0 to 1, or the cutoff
    // position), or nullopt to reject the text. Numbers out of range are clamped, not rejected.
    // Lower-casing here lets the tests below check one case.
    auto t = text.trim().toLowerCase().removeCharacters (" ");
    if (t.isEmpty())
        return std::nullopt;

    const auto number = [] (const juce::String& s) -> std::optional<double>
    {
        // getDoubleValue gives 0 for text without a number, so without this test a word would be
        // taken as a real zero.
        if (! s.containsAnyOf ("0123456789"))
            return std::nullopt;
        const double v = s.getDoubleValue();
        if (! std::isfinite (v))
            return std::nullopt;
        return v;
    };

    switch (row)
    {
        case volumeRow:
        {
            // Checked before the number, since the "-inf" that formatValue writes has no digits
            // and would be rejected.
            if (t.contains ("inf"))
                return kMinDb;
            const auto v = number (t.upToFirstOccurrenceOf ("db", false, false));
            if (! v)
                return std::nullopt;
            return juce::jlimit (kMinDb, kMaxDb, *v);
        }
        case panRow:
        {
            // Accepts the "C" that formatValue writes, so leaving a centred field as it is keeps
            // the value.
            if (t == "c" || t == "centre" || t == "center")
                return 0.0;
            double sign = 1.0;
            // The letter supplies the sign and is cut off before the number is read: "l25" becomes
            // 25, then 0.25, then -0.25.
            if (t.startsWith ("l"))
            {
                sign = -1.0;
                t = t.substring (1);
            }
            else if (t.startsWith ("r"))
            {
                t = t.substring (1);
            }
            auto v = number (t);
            if (! v)
                return std::nullopt;
            // "0.25" is a pan value, "25" a percentage.
            if (! (*v >= -1.0 && *v <= 1.0 && t.containsChar ('.')))
                *v /= 100.0;
            // Limits after scaling and sign, so "l150" gives -1.5 and ends at -1. A bare "1"
            // counts as one percent, while "1.0" is hard right.
            return juce::jlimit (-1.0, 1.0, *v * sign);
        }
        case sendARow:
        case sendBRow:
        {
            const auto v = number (t.removeCharacters ("%"));
            if (! v)
                return std::nullopt;
            // The percent sign is optional, and a decimal point gets no special treatment as it
            // does for pan: "50" gives 0.5, but "0.5" gives 0.005.
            return juce::jlimit (0.0, 1.0, *v / 100.0);
        }
        default:
        {
            // The k is looked for before the unit letters are removed: "1.5khz" leaves 1.5 and
            // becomes 1500 Hz.
            const bool kilo = t.containsChar ('k');
            const auto v = number (t.removeCharacters ("khz"));
            if (! v)
                return std::nullopt;
            const double hz = *v * (kilo ? 1000.0 : 1.0);
            // Besides limiting the range, this keeps zero and negative numbers away from the
            // logarithm.
            if (hz < kMinCutoffHz)
                return 0.0;
            // Inverse of cutoffHz: 2000 Hz is 100 times the minimum, and log 100 / log 1000 gives
            // position 0.667.
            return std::log (std::min (hz, kMaxCutoffHz) / kMinCutoffHz) / std::log (kCutoffSpan);
        }
    }
}

//==============================================================================
int MixerWidget::rowHeight() const
{
    // A height of 312 gives (312 - 112) / 5 = 40. Below 182 the rows stay at 14 px and the strip
    // runs past the bottom edge.
    return std::max ((getHeight() - kFixedHeight) / kRowCount, kMinRowHeight);
}

int MixerWidget::stripWidth() const
{
    // With a width of 476 and four channels, (476 - 76) / 4 = 100. The two outer limits keep the
    // result at 1 or more for a tiny widget, and the division's remainder stays empty at the
    // right.
    return std::max ((std::max (getWidth(), kCaptionWidth + 1) - kCaptionWidth) / std::max (count_, 1), 1);
}

juce::Rectangle<int> MixerWidget::lightBounds (int channel) const
{
    const int s = stripWidth();
    // Centres the light in its strip: with s = 100, channel 1 starts at 76 - 14 + 100 + 50 = 212.
    // Painting and partial repaints both use this box, so they must keep sharing it.
    return { kCaptionWidth - kLightSize / 2 + channel * s + s / 2, kLightTop, kLightSize, kLightSize };
}

int MixerWidget::valueFieldWidth()
{
    // Measured once, on the first call, and kept. The samples stand for the widest texts
    // formatValue can write; a longer format needs a sample here or it will not fit the field.
    static const int width = []
    {
        const auto font = getDefaultFont (12.0f).boldened();
        float widest = 0.0f;
        for (const char* text : { "-60.0", "-inf", "R100", "100%", "20.0k", "999" })
            widest = std::max (widest, font.getStringWidthFloat (text));
        return (int) std::ceil (widest) + 2;
    }();
    return width;
}

void MixerWidget::resized()
{
    static trace::Site site { "MixerWidget::resized" };
    trace::Scope scope { site };

    // The surface covers the whole widget, so both share one coordinate system and paintSurface
    // can use the widget's own size.
    surface_.setBounds (getLocalBounds());
    const int s = stripWidth();
    for (int i = 0; i < count_; ++i)
        layoutChannel (i, kCaptionWidth + i * s, s);
}

void MixerWidget::layoutChannel (int channel, int x, int w)
{
    auto& ch = channels_[(size_t) channel];
    const int r = rowHeight();
    const int v = valueFieldWidth();
    // Leaves 2 px above and below the knob in its row, up to a size of 40.
    const int kMax = std::min (r - 4, 40);
    // Width left for the knob beside its field; it can be negative in a narrow strip, which then
    // fails the test for showing fields.
    const int withField = std::min (w - v - 14, kMax);
    const int alone = std::max (std::min (w - 10, kMax), 8);
    const int c = x + w / 2;

    const bool fields = withField >= kMinKnobWithField;
    const int size = fields ? withField : alone;
    // Centres knob, 4 px gap and field as one group. If v were 30, a 36 px knob would start 35 px
    // left of the strip's centre; without fields the knob alone is centred.
    const int knobX = fields ? c - (withField + 4 + v) / 2 : c - alone / 2;

    for (int row = 0; row < kRowCount; ++row)
    {
        const int rowY = kRowsTop + row * r;
        knobForRow (channel, row).setBounds (knobX, rowY + (r - size) / 2, size, size);
        auto& field = ch.values[(size_t) row];
        field.setBounds (knobX + size + 4, rowY + (r - kFieldHeight) / 2, v, kFieldHeight);
        // The count is checked too, so laying out a strip beyond it could not reveal its fields.
        field.setVisible (fields && channel < count_);
    }

    // Square buttons never wider than 28 px, and never of negative width.
    const int b = std::max (std::min ((std::max (w - 10, 0) - 4) / 2, 28), 0);
    // The pair sits around the centre with a 4 px gap. A 100 px strip gives b = 28, a 40 px strip
    // (30 - 4) / 2 = 13.
    ch.mute.setBounds (c - b - 2, 5 * r + 76, b, kButtonHeight);
    ch.solo.setBounds (c + 2, 5 * r + 76, b, kButtonHeight);
    // Spans the pair below it and reads their bounds, so it must be placed after them.
    ch.filter.setBounds (ch.mute.getX(), 5 * r + 48, ch.solo.getRight() - ch.mute.getX(), kButtonHeight);

    // buildChannel leaves the fields empty; this gives them their text.
    syncValues (channel);
}

//==============================================================================
void MixerWidget::paintSurface (juce::Graphics& g)
{
    static trace::Site site { "MixerWidget::paint" };
    trace::Scope scope { site };

    const int w = getWidth();
    const int h = getHeight();
    const int r = rowHeight();
    const int s = stripWidth();
    // applyColours declares the surface opaque on the strength of this fill, so it must keep
    // covering the whole area.
    g.fillAll (ZIBColors::COLOR_SURFACE);

    const auto captionFont = getDefaultFont (11.0f).boldened();
    for (int row = 0; row < kRowCount; ++row)
    {
        const int rowY = kRowsTop + row * r;
        const bool isSend = row == sendARow || row == sendBRow;
        // Meaningful for the send rows alone; on the volume row it is negative, so the uses below
        // sit behind isSend.
        const int sendIndex = row - sendARow;
        const auto name = isSend ? sendNames_[(size_t) sendIndex] : juce::String (kRowCaptions[row]);
        auto colour = ZIBColors::COLOR_TEXT_DIM;
        if (isSend && ! sendEnabled_[(size_t) sendIndex])
            colour = colour.withMultipliedAlpha (0.5f);
        g.setColour (colour);
        g.setFont (captionFont);
        // With a caption the row is split: at r = 40 the name takes the upper 21 px and the
        // caption the lower 19. Otherwise the name is centred in the row.
        if (isSend && sendCaptions_[(size_t) sendIndex].isNotEmpty())
        {
            g.drawText (name, juce::Rectangle<int> (4, rowY, 62, r / 2 + 1), juce::Justification::bottomRight, true);
            g.setFont (getDefaultFont (9.0f));
            g.drawText (sendCaptions_[(size_t) sendIndex], juce::Rectangle<int> (4, rowY + r / 2 + 1, 62, std::max (r - r / 2 - 1, 0)),
                        juce::Justification::topRight, true);
        }
        else
        {
            g.drawText (name, juce::Rectangle<int> (4, rowY, 62, r), juce::Justification::centredRight, true);
        }
    }

    g.setColour (ZIBColors::COLOR_BORDER.withAlpha (0.3f));
    for (int j = 0; j < count_; ++j)
        g.drawVerticalLine (kCaptionWidth + j * s, 10.0f, (float) std::max (h - 10, 10));

    const auto lightFont = getDrawFont (12.0f).boldened();
    for (int i = 0; i < count_; ++i)
    {
        const auto bounds = lightBounds (i);
        // A repaint for one light arrives with a small clip, and the other lights are skipped
        // here.
        if (! g.clipRegionIntersects (bounds))
            continue;
        const auto& ch = channels_[(size_t) i];
        // A fully transparent colour stands for the theme's accent.
        const auto target = ch.lightColour.isTransparent() ? ZIBColors::COLOR_ACCENT : ch.lightColour;
        // The level is the blend: 0 gives the surface colour, 1 the full light colour.
        const auto fill = ZIBColors::COLOR_SURFACE.interpolatedWith (target, ch.lightLevel);
        g.setColour (fill);
        g.fillRect (bounds);
        g.setColour (ZIBColors::COLOR_BORDER);
        g.drawRect (bounds.toFloat(), 2.0f);
        // The fill shifts with the level, so the number's colour is chosen against the blended
        // fill and not against the surface.
        g.setColour (readableOn (fill, ZIBColors::COLOR_TEXT, kReadableText));
        g.setFont (lightFont);
        g.drawText (juce::String (i + 1), bounds, juce::Justification::centred, false);
    }

    g.setColour (ZIBColors::COLOR_BORDER);
    // Drawn last, so the frame lies over the separators and lights.
    g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 3.0f);
}
} // namespace zib::ui
