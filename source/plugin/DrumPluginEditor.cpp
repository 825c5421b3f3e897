#include "plugin/DrumPluginEditor.h"

#include "plugin/WindowTreeWalks.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/toolkit/ScaleToFit.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zib::velka
{
namespace
{
std::once_flag themeSeamsOnce;
constexpr int kTooltipDelayMs = 700;
// The missing audio device is told once per process.
bool toldNoAudioDevice = false;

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
    // The host's and the window manager's windows come and go while the
    // editor is open and as it closes: JUCE's walks over them must not end the host.
    makeWindowTreeWalksTolerant();
    {
        // A host's state call on another thread finds either no window or a
        // whole one: the window reads the state it is built over with no
        // restore running, and is known to the processor from then on.
        const juce::ScopedLock hold (owner.stateLock());
        // Opening the window edits nothing of the user's: what it settles in
        // (its pads' record lent to the state) is no news for the host.
        const DrumUiHost::NotAnEdit opening (host_);
        // The processor sets a new instance up itself (its default pads and
        // kit, its sound): every window opens over the state it holds, and
        // only shows the default pads still on their way.
        host_.setHoldsState (true);
        window_ = std::make_unique<DrumWindow> (host_);
        // While the window is open its pads, mixer and buses are the state's,
        // and a state the host restores, or default pads coming in, go through it.
        owner.setOpenWindow ({ .lendKit = [this] { lendKit(); },
                               .takeRestored = [this] (const juce::var& held, const KitLoadReport& report) { window_->takeHostState (held, report); },
                               .landSounds = [this] (std::vector<PadLoads::Sound> sounds) { window_->landAwaitedSounds (std::move (sounds)); } });
        // The window's tick publishes the model on every frame, queued automation with it.
        owner.setWindowTakesQueue (true);
    }

    // Once per process the first editor runs the theme start-up again.
    std::call_once (themeSeamsOnce, [] { installVelkaThemeSeams(); });

    addAndMakeVisible (*window_);
    // What the default pads met before any window could say so.
    if (const auto report = owner.takeStartUpReport(); ! report.isEmpty() && window_->documents != nullptr)
        window_->documents->reportMissing (report);
    // A child of the window: it takes the window's look-and-feel and scale.
    tooltips_ = std::make_unique<zib::ui::OnDemandTooltips> (*window_, kTooltipDelayMs);

    fitInside_.setSizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    fitInside_.setFixedAspectRatio (static_cast<double> (kDesignWidth) / static_cast<double> (kDesignHeight));
    setConstrainer (&fitInside_);
    setResizable (true, false);

    const auto [width, height] = openingSize();
    sizeMemory_.opened (width, height);
    setSize (width, height);

    noticeMissingAudioDevice();
}

DrumPluginEditor::~DrumPluginEditor()
{
    if (sizeSaver_.isTimerRunning())
        sizeSaver_.timerCallback();
    setConstrainer (nullptr); // a member, gone before the base class
    tooltips_.reset();
    // The processor keeps what the window held, for the state and the next
    // window; no state call on another thread sees the window half gone.
    const juce::ScopedLock hold (owner_.stateLock());
    const DrumUiHost::NotAnEdit closing (host_);
    // What the user did and is still loading is theirs, as every save since
    // held it: the instance brings in what its pads still await.
    window_->settleLoading();
    lendKit();
    owner_.setOpenWindow ({});
    owner_.setWindowTakesQueue (false);
    window_.reset(); // the window goes before the bridge it uses
}

void DrumPluginEditor::lendKit()
{
    if (window_ != nullptr && window_->kitActions != nullptr)
        owner_.holdWindowKit (window_->kitBench, window_->kitActions->delayTempo());
}

std::pair<int, int> DrumPluginEditor::sizeInside (int width, int height)
{
    const double scale = std::clamp (std::min (static_cast<double> (width) / kDesignWidth, static_cast<double> (height) / kDesignHeight),
                                     static_cast<double> (kMinWidth) / kDesignWidth, static_cast<double> (kMaxWidth) / kDesignWidth);
    return { std::max (static_cast<int> (std::floor (kDesignWidth * scale)), kMinWidth),
             std::max (static_cast<int> (std::floor (kDesignHeight * scale)), kMinHeight) };
}

void DrumPluginEditor::FitInside::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                               const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                               bool stretchingBottom, bool stretchingRight)
{
    const auto asked = bounds;
    // A size of the design's aspect already (to within a pixel of rounding)
    // stays as it is: JUCE's own rounding would move it a pixel, so the
    // size the editor had would not come back when it is asked for again.
    if (keepsAspect (asked.getWidth(), asked.getHeight()) && (limits.isEmpty() || limits.contains (asked)))
        return;
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                                   stretchingRight);
    // JUCE grows the other side to keep the ratio, past the window it was
    // given (the editor reports a moved edge for every resize, a maximised
    // window's too): shrink to fit instead, the unmoved edges staying put.
    if (bounds.getWidth() <= asked.getWidth() && bounds.getHeight() <= asked.getHeight())
        return;
    const auto [width, height] = sizeInside (asked.getWidth(), asked.getHeight());
    bounds = { stretchingLeft ? asked.getRight() - width : asked.getX(), stretchingTop ? asked.getBottom() - height : asked.getY(),
               width, height };
}

void DrumPluginEditor::noticeMissingAudioDevice()
{
    if (toldNoAudioDevice || processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    // The Standalone prepares the processor as it starts its audio device:
    // at start-up before it builds the editor, after "Reset to default
    // state" only once the new editor is built. Asked when the building is
    // over, a processor still unprepared means no device could be opened.
    juce::Component::SafePointer<DrumPluginEditor> editor (this);
    juce::MessageManager::callAsync ([editor] {
        if (editor == nullptr || toldNoAudioDevice || editor->owner_.hasBeenPrepared())
            return;
        toldNoAudioDevice = true;
        // A notice: it waits until the window is on the screen and comes
        // before or after the window's own (the sample-pack offer), never beside it.
        zib::ui::dialogs::showNotice (zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, kNoAudioTitle,
                                                                     kNoAudioMessage),
                                      editor->window_.get(), {});
    });
}

bool DrumPluginEditor::keepsAspect (int width, int height)
{
    const double heightForWidth = static_cast<double> (width) * kDesignHeight / kDesignWidth;
    return width >= kMinWidth && width <= kMaxWidth && height >= kMinHeight && height <= kMaxHeight
           && std::abs (static_cast<double> (height) - heightForWidth) <= 1.0;
}

bool DrumPluginEditor::remembersSize() const noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

std::pair<int, int> DrumPluginEditor::openingSize() const
{
    const auto userArea = primaryUserArea();
    const auto saved = remembersSize() ? sizeMemory_.load() : std::nullopt;
    if (! saved)
        return initialSizeFor (userArea);
    auto [width, height] = *saved;
    // A size the editor was given comes back as it was; one it could not
    // have had (a file edited by hand) is refitted.
    bool fits = keepsAspect (width, height);
    if (userArea)
    {
        const int roomWidth = userArea->getWidth() - kDisplayMarginX, roomHeight = userArea->getHeight() - kDisplayMarginY;
        fits = fits && width <= roomWidth && height <= roomHeight;
        width = std::min (width, roomWidth);
        height = std::min (height, roomHeight);
    }
    return fits ? std::pair { width, height } : sizeInside (width, height);
}

void DrumPluginEditor::SizeSaver::timerCallback()
{
    stopTimer();
    editor.sizeMemory_.settled (editor.getWidth(), editor.getHeight());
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
    if (remembersSize())
        sizeSaver_.startTimer (kSizeSaveDelayMs);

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
