#pragma once

// The sixteen-channel pad mixer: channel i is pad i. Each strip has an
// activity light, volume, pan, two send and cutoff knobs with typed value
// fields, a filter switch and mute and solo buttons. The owner fills it
// through setters that never call back; what the user changes leaves through
// the on... callbacks. Knobs reset on double-click or from their right-click
// menu. Message thread only.

#include "ui/widgets/MixerControlsLookAndFeel.h"
#include "ui/widgets/ResetSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

namespace zib::ui
{
class MixerWidget : public juce::Component
{
public:
    using Knob = ResetSlider<juce::Slider>;

    static constexpr int kMaxChannels = 16;
    static constexpr int kRowCount = 5;
    enum Row { volumeRow = 0, panRow = 1, sendARow = 2, sendBRow = 3, cutoffRow = 4 };

    static constexpr double kMinDb = -60.0;
    static constexpr double kMaxDb = 6.0;
    static constexpr double kDefaultDb = -6.0;
    static constexpr float kDefaultCutoff = 0.5663f; // the position of 1000 Hz

    MixerWidget();
    ~MixerWidget() override;

    std::function<void (int channel, float db)> onVolumeChange;
    std::function<void (int channel, float pan)> onPanChange;
    std::function<void (int channel, int send, float level)> onSendChange;
    std::function<void (int channel, float position)> onCutoffChange;
    std::function<void (int channel, bool on)> onFilterToggle;
    std::function<void (int channel, bool muted)> onMuteChange;
    std::function<void (int channel, bool soloed)> onSoloChange;

    void setChannelCount (int count);
    int channelCount() const noexcept { return count_; }
    bool isValidChannel (int channel) const noexcept { return channel >= 0 && channel < count_; }
    static bool isValidSend (int send) noexcept { return send == 0 || send == 1; }

    void setSendName (int send, const juce::String& name);
    juce::String sendName (int send) const;
    void setSendCaption (int send, const juce::String& caption);
    juce::String sendCaption (int send) const;
    void setSendEnabled (int send, bool enabled);
    bool isSendEnabled (int send) const noexcept;

    void setChannelName (int channel, const juce::String& name);
    juce::String channelName (int channel) const;

    void setVolumeDb (int channel, float db);
    void setPan (int channel, float pan);
    void setSend (int channel, int send, float level);
    void setCutoff (int channel, float position);
    void setFilterEnabled (int channel, bool on);
    void setMute (int channel, bool muted);
    void setSolo (int channel, bool soloed);
    void setChannelLight (int channel, float level, juce::Colour colour);
    void clearLights();

    float volumeDb (int channel) const;
    float pan (int channel) const;
    float send (int channel, int send) const;
    float cutoff (int channel) const;
    bool isFilterEnabled (int channel) const;
    bool isMuted (int channel) const;
    bool isSoloed (int channel) const;
    float lightLevel (int channel) const;

    // Child controls; the channel is clamped so these always return one.
    Knob& volumeSlider (int channel);
    Knob& panSlider (int channel);
    Knob& sendSlider (int channel, int send);
    Knob& cutoffSlider (int channel);
    juce::TextButton& filterButton (int channel);
    juce::TextButton& muteButton (int channel);
    juce::TextButton& soloButton (int channel);
    Knob& knobForRow (int channel, int row);
    juce::Label& valueField (int channel, int row);

    void styleFilterButton (int channel, bool on);
    void styleToggleButton (int channel, bool mute);
    void syncValues (int channel);

    juce::Rectangle<int> lightBounds (int channel) const;
    int rowHeight() const;
    int stripWidth() const;

    static juce::String formatValue (int row, double value);
    // The value a typed text stands for, or nothing when the text is rejected.
    static std::optional<double> parseValue (int row, const juce::String& text);

    void lookAndFeelChanged() override;
    void resized() override;

private:
    // Holds every strip control and draws the captions, grid and lights
    // beneath them. It keeps its pixels in an image at the display's scale:
    // a repaint of the mixer then copies the image, and only what changed
    // (a knob, a light) is drawn again.
    struct Surface final : juce::Component
    {
        explicit Surface (MixerWidget& o) : owner (o) {}
        void paint (juce::Graphics& g) override { owner.paintSurface (g); }
        MixerWidget& owner;
    };

    struct Channel
    {
        juce::Label name;
        Knob volume;
        Knob pan;
        std::array<Knob, 2> sends;
        Knob cutoff;
        std::array<juce::Label, kRowCount> values;
        juce::TextButton filter { "Filter" };
        juce::TextButton mute { "M" };
        juce::TextButton solo { "S" };
        float lightLevel = 0.0f;
        juce::Colour lightColour;
        bool filterOn = false;
    };

    void paintSurface (juce::Graphics& g);
    void buildChannel (int index);
    void layoutChannel (int channel, int x, int w);
    void applyColours();
    void fieldEdited (int channel, int row);
    Channel& channelAt (int channel) noexcept;
    const Channel& channelAt (int channel) const noexcept;
    static int valueFieldWidth();

    MixerControlsLookAndFeel look_;
    Surface surface_ { *this };
    std::array<Channel, kMaxChannels> channels_;
    int count_ = kMaxChannels;
    std::array<juce::String, 2> sendNames_ { "Send A", "Send B" };
    std::array<bool, 2> sendEnabled_ { true, true };
    std::array<juce::String, 2> sendCaptions_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerWidget)
};
} // namespace zib::ui
