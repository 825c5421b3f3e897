#pragma once

// Records what a widget asks to repaint, synchronously and without a window:
// JUCE hands every repaint request of a visible component to its cached
// image first, so the probe installs a recorder as that cache while it lives
// (declare it after the widget). The widget draws nothing through the
// recorder; use the probe only to check repaints.
//
//   RepaintProbe probe (mixer);          // makes the mixer visible
//   mixer.setChannelLight (5, 0.5f, {});
//   EXPECT_EQ (probe.area(), mixer.lightBounds (5));

#include <juce_gui_basics/juce_gui_basics.h>

namespace velka::test
{
class RepaintProbe
{
public:
    explicit RepaintProbe (juce::Component& component) : component_ (component)
    {
        component_.setVisible (true);
        // The component owns its cache and deletes it when it is replaced.
        recorder_ = new Recorder (component_);
        component_.setCachedComponentImage (recorder_);
        reset(); // installing it asks for one full repaint
    }

    ~RepaintProbe() { component_.setCachedComponentImage (nullptr); }

    // Requests since construction or the last reset.
    int requests() const noexcept { return recorder_->requests; }
    // The union of the requested areas (the whole component for a full repaint).
    juce::Rectangle<int> area() const noexcept { return recorder_->area; }
    // The requested areas themselves, and how many pixels they cover together.
    const juce::RectangleList<int>& region() const noexcept { return recorder_->region; }
    juce::int64 pixels() const noexcept
    {
        juce::int64 total = 0;
        for (const auto& r : recorder_->region)
            total += (juce::int64) r.getWidth() * r.getHeight();
        return total;
    }

    void reset()
    {
        recorder_->requests = 0;
        recorder_->area = {};
        recorder_->region.clear();
    }

    RepaintProbe (const RepaintProbe&) = delete;
    RepaintProbe& operator= (const RepaintProbe&) = delete;

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (juce::Component& c) : component (c) {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (component.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& r) override
        {
            ++requests;
            area = area.isEmpty() ? r : area.getUnion (r);
            region.add (r);
            return true;
        }
        void releaseResources() override {}

        juce::Component& component;
        int requests = 0;
        juce::Rectangle<int> area;
        juce::RectangleList<int> region;
    };

    juce::Component& component_;
    Recorder* recorder_ = nullptr;
};
} // namespace velka::test
