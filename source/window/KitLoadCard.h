#pragma once

// The card that asks which parts of a kit to load: the kit's name, the
// "Drum Cells" switch (always on), "Ring Assignments" and "Replace Mixer",
// and the "Cancel" and "Load" buttons. Escape cancels, Return loads. The
// window shows it over a backdrop and reuses it for every load.
// Message thread only.

#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/SwitchToggle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zib::ui
{
class KitLoadCard : public juce::Component
{
public:
    struct Options
    {
        bool replaceMixer = false;
        bool ringAssignments = true;

        bool operator== (const Options&) const = default;
    };

    static constexpr int kWidth = 400;
    static constexpr int kNaturalHeight = 252;

    KitLoadCard();
    ~KitLoadCard() override;

    std::function<void (const Options&)> onLoad;
    std::function<void()> onCancel;

    void setKitName (const juce::String& name);
    const juce::String& kitName() const noexcept { return kitName_; }
    void setOptions (const Options& options);
    Options options() const;
    int naturalHeight() const noexcept { return kNaturalHeight; }

    // The children and the laid-out areas, for the owner's tests.
    SwitchToggle& drumCellsSwitch() noexcept { return drumCells_; }
    SwitchToggle& replaceMixerSwitch() noexcept { return replaceMixer_; }
    SwitchToggle& ringAssignmentsSwitch() noexcept { return ringAssignments_; }
    RuledButton& cancelButton() noexcept { return cancel_; }
    RuledButton& loadButton() noexcept { return load_; }
    juce::Rectangle<int> kitNameArea() const noexcept { return nameArea_; }
    juce::Rectangle<int> captionArea (int row) const noexcept { return captions_[static_cast<size_t> (row)].area; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    struct Caption
    {
        juce::Rectangle<int> area;
        juce::String text;
    };

    void load();
    void cancel();

    SwitchToggle drumCells_ { "Drum Cells" };
    SwitchToggle replaceMixer_ { "Replace Mixer" };
    SwitchToggle ringAssignments_ { "Ring Assignments" };
    RuledButton cancel_ { "Cancel" };
    RuledButton load_ { "Load" };
    juce::String kitName_;
    std::array<Caption, 4> captions_ { { { {}, "Kit" }, { {}, "Samples" }, { {}, "Rhythm" }, { {}, "Mixer" } } };
    juce::Rectangle<int> nameArea_;
    juce::Rectangle<int> innerArea_;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KitLoadCard)
};
} // namespace zib::ui
