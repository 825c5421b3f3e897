#pragma once

// The frame of one effect bus: a side column with the bus's name plate, a
// header control owned elsewhere and the Pre/Post choice of the pad sends,
// and an area to its right where the owner places the bus's cards (from
// onLayout). The strip never places nor deletes the cards or the header
// control. Message thread only.

#include "ui/toolkit/SegmentedControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zib::ui
{
class BusChannel : public juce::Component
{
public:
    explicit BusChannel (const juce::String& busName);
    ~BusChannel() override;

    std::function<void()> onLayout;               // at the end of every layout
    std::function<void (bool)> onPreFaderChanged; // the user's choice; true = pre-fader

    juce::String title;
    SegmentedControl tapControl;
    juce::Component* headerControl = nullptr;

    void setName (const juce::String& newName) override;
    void setPreFader (bool preFader, juce::NotificationType notification);
    void setHeaderControl (juce::Component* control);
    void addCard (juce::Component& card, bool visible);

    juce::Rectangle<int> sideArea() const;
    juce::Rectangle<int> cardArea() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BusChannel)
};
} // namespace zib::ui
