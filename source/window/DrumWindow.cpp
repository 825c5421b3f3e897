#include "window/DrumWindow.h"

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"

#include <string>

namespace zib::velka
{
namespace
{
constexpr float kTitleHeight = 48.0f;
constexpr const char* kProductName = "ZIB Velka";
} // namespace

DrumWindow::DrumWindow (DrumUiHost& host) : host_ (host)
{
    // The first activation of the process happens here, before the
    // look-and-feel reads the design constants.
    const std::string activeId (ZibDesign::activeThemeId());
    ZibDesign::setActiveTheme (activeId, nullptr);
    lookAndFeel_ = std::make_unique<ZibLookAndFeel>();
    setLookAndFeel (lookAndFeel_.get());

    setOpaque (true);
    setBounds (0, 0, kDesignWidth, kDesignHeight);
    startTimerHz (kTimerHz);
}

DrumWindow::~DrumWindow()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void DrumWindow::paint (juce::Graphics& g)
{
    g.fillAll (ZIBColors::COLOR_WINDOW);
    g.setColour (findColour (juce::DocumentWindow::textColourId));
    g.setFont (getDefaultFont (kTitleHeight).boldened());
    g.drawText (kProductName, getLocalBounds(), juce::Justification::centred, false);
}

void DrumWindow::timerCallback()
{
    host_.modelChanged();
    lastHostTick_ = host_.hostIsPlaying() ? host_.hostTick() : lastHostTick_;
    lastPadFlashCount_ = host_.drainPadFlashes (padFlashes_.data(), kDrainCapacity);
    lastRingFlashCount_ = host_.drainRingFlashes (ringCells_.data(), kDrainCapacity);
}
} // namespace zib::velka
