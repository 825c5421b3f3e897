#pragma once

// The progress panel of a sample-pack download: title, bar and Cancel. The
// window shows it modally while SamplePackInstaller runs and feeds it the
// installer's progress. Message thread only.

#include "ui/toolkit/RuledButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::velka
{
class SamplePackProgress : public juce::Component
{
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 132;

    SamplePackProgress();

    // 0..1; anything else (an unknown length) shows an empty bar. Never calls back.
    void setProgress (double progress);
    double progress() const noexcept { return progress_; }

    // The user's Cancel (button or Escape).
    std::function<void()> onCancel;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::Rectangle<float> barArea() const;

    zib::ui::RuledButton cancelButton_ { "Cancel" };
    double progress_ = 0.0;
};
} // namespace zib::velka
