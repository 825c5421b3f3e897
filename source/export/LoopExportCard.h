#pragma once

// The options card of a loop export: loops, length, effects, tail, level,
// format and MIDI file, with Cancel and Export. The window shows it over a
// backdrop, loads the remembered options and tells it the pattern's cycle;
// the card knows nothing of the model or the engine. Setters never call
// back; onExport and onCancel fire for the user's own choice. Message thread.

#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SwitchToggle.h"
#include "ui/toolkit/ValueStepper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace zib::ui
{
class LoopExportCard : public juce::Component
{
public:
    struct Options
    {
        std::int32_t loops = 3;
        std::int32_t lengthBars = 0; // 0: one whole cycle of the pattern
        bool withFx = true;
        bool tail = true;
        bool normalize = false;
        std::int32_t bitDepth = 24; // 16, 24 or 32 (floating point)
        bool midiFile = true;
    };

    static constexpr int kNaturalHeight = 366;
    static constexpr int kMaxBars = 64;

    LoopExportCard();
    ~LoopExportCard() override;

    std::function<void (const Options&)> onExport;
    std::function<void()> onCancel;

    // The cycle in bars (not positive: 1), the bar limit past which the cycle
    // counts as too long, and the length proposed then.
    void setCycleBars (double bars, int limitBars, int proposedBars);
    void setOptions (const Options& options);
    Options options() const;

    double cycleBars() const noexcept { return cycleBars_; }
    bool cycleTooLong() const noexcept { return cycleTooLong_; }
    int naturalHeight() const noexcept { return kNaturalHeight; }

    // The text of a length stepper value: "Cycle (3 Bars)", "1 Bar", "12 Bars".
    juce::String lengthText (int bars) const;

    ValueStepper loopsStepper { ValueStepper::Bars };
    ValueStepper lengthStepper { ValueStepper::Bars };
    SegmentedControl effectsChooser { juce::StringArray { "With FX", "Dry" }, 0 };
    SwitchToggle tailSwitch { "Let Tail Ring Out" };
    SwitchToggle levelSwitch { "Normalize" };
    SegmentedControl formatChooser { juce::StringArray { "16-Bit", "24-Bit", "32-Bit Float" }, 1 };
    SwitchToggle midiSwitch { "MIDI File" };
    RuledButton cancelButton { "Cancel" };
    RuledButton exportButton { "Export" };

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    struct Caption
    {
        juce::Rectangle<float> area;
        juce::String text;
    };

    void installLengthFormatter();
    void exportNow();

    double cycleBars_ = 2.0;
    bool cycleTooLong_ = false;
    std::vector<Caption> captions_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopExportCard)
};
} // namespace zib::ui
