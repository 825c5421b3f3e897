#pragma once

// The plug-in's editor: a thin shell holding the host bridge and the main
// window, which lays itself out at 1440 x 932 and is scaled (letter-boxed and
// centred) to whatever size the host gives the editor, and the tooltip window
// over it. A size asked of it (a maximised Standalone, a window manager's
// resize) gives the largest size of its aspect ratio inside the size asked.
// Message thread only.

#include "plugin/EditorSizeMemory.h"
#include "plugin/PluginDrumHost.h"
#include "ui/toolkit/OnDemandTooltips.h"
#include "window/DrumWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>

namespace zib::velka
{
class ZibVelkaAudioProcessor;

class DrumPluginEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kDesignWidth = DrumWindow::kDesignWidth;
    static constexpr int kDesignHeight = DrumWindow::kDesignHeight;
    static constexpr int kMinWidth = 864, kMinHeight = 559;    // 0.6 of the design size
    static constexpr int kMaxWidth = 4320, kMaxHeight = 2796;  // 3 times the design size
    static constexpr int kDisplayMarginX = 48;                 // 24 on each side
    static constexpr int kDisplayMarginY = 96;                 // 48 at top and bottom

    explicit DrumPluginEditor (ZibVelkaAudioProcessor& processor);
    ~DrumPluginEditor() override;

    // The opening size for a primary display's user area (none: the design size).
    static std::pair<int, int> initialSizeFor (std::optional<juce::Rectangle<int>> userArea);

    void resized() override;

    DrumUiHost& host() noexcept { return host_; }
    DrumWindow& window() noexcept { return *window_; }
    // The tooltip window while the pointer moves over the window or a tip shows.
    juce::TooltipWindow* tooltips() noexcept { return tooltips_->window(); }

    // Whether a size lies between the minimum and maximum sizes with the
    // design's aspect ratio, to within a pixel of rounding.
    static bool keepsAspect (int width, int height);

    // The largest size of the design's aspect ratio inside the area (between
    // the minimum and maximum sizes; the minimum when the area is smaller).
    static std::pair<int, int> sizeInside (int width, int height);

    // Told once per process when the Standalone starts without an audio device.
    static constexpr const char* kNoAudioTitle = DrumWindow::kNoAudioTitle;
    static constexpr const char* kNoAudioMessage = "No audio device could be opened, so ZIB Velka is silent. "
                                                   "Choose an output under Options > Audio/MIDI Settings.";

private:
    // The window's pad record and delay tempo to the processor.
    void lendKit();

    // Keeps the aspect ratio with the largest size that fits inside the
    // size asked, instead of one that overhangs it.
    class FitInside : public juce::ComponentBoundsConstrainer
    {
    public:
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                          bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;
    };

    void noticeMissingAudioDevice();
    // The Standalone opens at the size it was last given (in the aspect
    // and on the screen), other hosts at the size fitted to the screen.
    std::pair<int, int> openingSize() const;

    // Writes the Standalone's size once a resize has settled, when the user chose it.
    struct SizeSaver final : juce::Timer
    {
        explicit SizeSaver (DrumPluginEditor& e) : editor (e) {}
        void timerCallback() override;
        DrumPluginEditor& editor;
    };
    static constexpr int kSizeSaveDelayMs = 500;
    bool remembersSize() const noexcept;

    ZibVelkaAudioProcessor& owner_;
    PluginDrumHost host_;
    std::unique_ptr<DrumWindow> window_;
    std::unique_ptr<zib::ui::OnDemandTooltips> tooltips_;
    FitInside fitInside_;
    EditorSizeMemory sizeMemory_;
    SizeSaver sizeSaver_ { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPluginEditor)
};
} // namespace zib::velka
