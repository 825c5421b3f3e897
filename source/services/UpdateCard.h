#pragma once

// The Updates card of the Settings page: the updater's status, automatic
// checks on or off, a check on demand, installing a downloaded update and,
// where the platform offers it, the VST3 installation folder. Every window
// has its own card over the one shared updater; cards refresh when the
// updater's broadcaster reports a change. Message thread only.

#include "services/Updater.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zib::ui
{
class UpdateCard : public juce::Component,
                   public juce::ChangeListener
{
public:
    UpdateCard (update::Updater& updater, juce::ChangeBroadcaster& broadcaster);
    ~UpdateCard() override;

    // Shown in the header band; not owned (the window's About strip).
    void setHeaderContent (juce::Component* content);
    // Brings every control in line with the updater.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { refresh(); }

    // The component the folder chooser opens over (the window); may be null.
    juce::Component::SafePointer<juce::Component> dialogParent;

    const juce::String& note() const noexcept { return note_; }
    juce::Rectangle<int> statusArea() const noexcept { return statusArea_; }
    juce::Rectangle<int> vst3Row() const noexcept { return vst3Row_; }
    juce::Rectangle<int> noteArea() const noexcept { return noteArea_; }

    static constexpr int kInset = 14;
    static constexpr int kRowHeight = 30;
    static constexpr int kGap = 6;
    static constexpr int kCaptionWidth = 118;
    static constexpr int kMinButtonWidth = 96;

private:
    void updatePressed();
    void install();
    void chooseFolder();

    update::Updater& updater_;
    juce::ChangeBroadcaster& broadcaster_;
    juce::Component* headerContent_ = nullptr;
    SwitchToggle checksSwitch_ { "Check For Updates" };
    RuledButton updateButton_ { "Check Now" };
    RuledButton chooseButton_ { "Choose" };
    RuledButton defaultButton_ { "Default" };
    std::unique_ptr<zib::ui::dialogs::FileDialog> chooser_;
    juce::String note_;
    juce::String folderText_;
    juce::Rectangle<int> statusArea_, vst3Row_, folderArea_, noteArea_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCard)
};
} // namespace zib::ui
