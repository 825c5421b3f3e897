#include "plugin/DrumPluginEditor.h"

#include "core/PresetDocument.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/toolkit/ScaleToFit.h"

#include <algorithm>
#include <mutex>

namespace zib::velka
{
namespace
{
std::once_flag themeSeamsOnce;

// Kept on the processor's parameter tree (never saved): an earlier window of
// this instance has started, so its rhythm, pads and volume are the user's.
const juce::Identifier kWindowStarted ("velkaWindowStarted");

// A restored or automated model differs from the one a new processor starts with.
bool modelIsFresh (const Model& model)
{
    Model fresh;
    fresh.applyConfig (configDoubles());
    return savePresetText (model) == savePresetText (fresh);
}

std::optional<juce::Rectangle<int>> primaryUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return std::nullopt;
}
} // namespace

DrumPluginEditor::DrumPluginEditor (ZibVelkaAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), owner_ (owner), host_ (owner)
{
    auto& marks = owner.parameters().state;
    host_.setHoldsState (static_cast<bool> (marks.getProperty (kWindowStarted, false)) || owner.stateRestored()
                         || ! modelIsFresh (owner.model()));
    window_ = std::make_unique<DrumWindow> (host_);
    marks.setProperty (kWindowStarted, true, nullptr);
    // While the window is open its pads, mixer and buses are the state's.
    owner.setWindowDocument ([this] { return windowDocument(); });
    // The window's tick publishes the model on every frame, queued automation with it.
    owner.setWindowTakesQueue (true);

    // Once per process the first editor runs the theme start-up again.
    std::call_once (themeSeamsOnce, [] { installVelkaThemeSeams(); });

    addAndMakeVisible (*window_);

    setResizable (true, false);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio (static_cast<double> (kDesignWidth) / static_cast<double> (kDesignHeight));

    const auto [width, height] = initialSizeFor (primaryUserArea());
    setSize (width, height);
}

DrumPluginEditor::~DrumPluginEditor()
{
    // The processor keeps what the window held, for the state and the next window.
    owner_.setWindowDocument (nullptr);
    owner_.setWindowTakesQueue (false);
    owner_.holdDocument (windowDocument());
    window_.reset(); // the window goes before the bridge it uses
}

juce::var DrumPluginEditor::windowDocument() const
{
    return window_ != nullptr && window_->documents != nullptr ? window_->documents->buildState() : juce::var();
}

std::pair<int, int> DrumPluginEditor::initialSizeFor (std::optional<juce::Rectangle<int>> userArea)
{
    juce::Rectangle<int> area (kDesignWidth, kDesignHeight);
    if (userArea.has_value())
        area = { std::max (userArea->getWidth() - kDisplayMarginX, 0), std::max (userArea->getHeight() - kDisplayMarginY, 0) };
    return zib::ui::ScaleToFit::fittedSize (kDesignWidth, kDesignHeight, area);
}

void DrumPluginEditor::resized()
{
    if (window_ == nullptr)
        return;

    window_->setTransform ({});
    window_->setBounds (0, 0, kDesignWidth, kDesignHeight);

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto scale = std::min (width / static_cast<float> (kDesignWidth), height / static_cast<float> (kDesignHeight));
    window_->setTransform (juce::AffineTransform::scale (scale).translated ((width - static_cast<float> (kDesignWidth) * scale) / 2.0f,
                                                                            (height - static_cast<float> (kDesignHeight) * scale) / 2.0f));
}
juce::AudioProcessorEditor* ZibVelkaAudioProcessor::createEditor()
{
    return new DrumPluginEditor (*this);
}
} // namespace zib::velka
