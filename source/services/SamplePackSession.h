#pragma once

// What the main window shows around a sample-pack installation: the start-up
// offer, the progress panel (modal, centred on the screen, no owner) while
// the pack downloads, and a warning box when the installation fails. The
// window only hears about a pack that was installed. Message thread only;
// a result that arrives after the session is gone is dropped.

#include "services/SamplePack.h"
#include "services/SamplePackProgress.h"
#include "ui/theme/JuceDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zib::velka
{
class SamplePackSession
{
public:
    // Prompt buttons' results.
    enum Choice
    {
        notNow = 0,
        install = 1,
        changeFolder = 2
    };

    SamplePackSession();
    explicit SamplePackSession (SamplePackInstaller::Options options);
    ~SamplePackSession();

    // The component its alerts and folder chooser open over (may be null).
    void setDialogParent (juce::Component* over) { over_ = over; }

    // Called with "Mossbank 1" inside the target once a pack is installed.
    std::function<void (const juce::File& packFolder)> onInstalled;

    // Downloads and installs into "Mossbank 1" under the target folder.
    void installInto (const juce::File& targetFolder);

    // The start-up offer: nothing when the workspace has sounds; otherwise
    // an alert offering to install into the default pack folder shown.
    void prompt (bool workspaceHasSounds, const juce::File& defaultPackFolder);

    // The prompt as it is shown (for the window and for tests that render it).
    static std::unique_ptr<zib::ui::dialogs::Alert> makePrompt (const juce::File& defaultPackFolder);
    // A failure's warning, as it is shown.
    static std::unique_ptr<zib::ui::dialogs::Alert> makeFailure (const juce::String& message);

    bool isInstalling() const noexcept { return installer_.isRunning(); }
    SamplePackProgress* progressPanel() const noexcept { return progress_.get(); }
    void cancel() { installer_.cancel(); }

private:
    void choose (int choice);
    void finished (const SamplePackInstaller::Result& result);

    SamplePackInstaller installer_;
    std::unique_ptr<SamplePackProgress> progress_;
    std::unique_ptr<zib::ui::dialogs::FileDialog> chooser_;
    juce::Component::SafePointer<juce::Component> over_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool> (true);
};
} // namespace zib::velka
