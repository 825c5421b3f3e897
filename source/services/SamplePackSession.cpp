/*
 * Runs the dialogs around a sample-pack installation. A start-up offer leads, directly or by way
 * of a folder chooser, to installInto, which puts up a modal progress panel and starts the
 * installer. When the installer reports its result, finished takes the panel down and either shows
 * a warning or passes the pack's folder to onInstalled. Dialog callbacks hold a weak pointer to a
 * shared token, so an answer that arrives after the session is destroyed does nothing.
 */
#include "services/SamplePackSession.h"

#include "ui/theme/JuceDialogs.h"

namespace zib::velka
{
namespace
{
constexpr const char* kTitle = kSamplePackName;
} // namespace

SamplePackSession::SamplePackSession() : SamplePackSession (SamplePackInstaller::Options {}) {}

SamplePackSession::SamplePackSession (SamplePackInstaller::Options options) : installer_ (std::move (options))
{
    // The panel is looked up at each report because it comes and goes with an installation; a
    // report without one is dropped.
    installer_.onProgress = [this] (double value) {
        if (progress_ != nullptr)
            progress_->setProgress (value);
    };
}

SamplePackSession::~SamplePackSession()
{
    *alive_ = false;
}

std::unique_ptr<zib::ui::dialogs::Alert> SamplePackSession::makePrompt (const juce::File& defaultPackFolder)
{
    auto window = zib::ui::dialogs::makeAlert (
        kTitle,
        juce::String ("No drum samples were found. Install ") + kSamplePackName + " to:\n"
            + defaultPackFolder.getFullPathName() + "?",
        juce::MessageBoxIconType::InfoIcon);
    window->addButton ("Install", install, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Change Folder...", changeFolder);
    window->addButton ("Not Now", notNow, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

std::unique_ptr<zib::ui::dialogs::Alert> SamplePackSession::makeFailure (const juce::String& message)
{
    return zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, kTitle, message);
}

void SamplePackSession::prompt (bool workspaceHasSounds, const juce::File& defaultPackFolder)
{
    if (workspaceHasSounds)
        return;
    // A start-up notice: in its turn, in front of the window.
    zib::ui::dialogs::showNotice (makePrompt (defaultPackFolder), over_, [this, alive = std::weak_ptr<bool> (alive_)] (int choice) {
        if (! alive.expired())
            choose (choice);
    });
}

void SamplePackSession::choose (int choice)
{
    if (choice == install)
    {
        installInto (defaultSamplePackTarget());
        return;
    }
    // Any other result, notNow included, declines the offer.
    if (choice != changeFolder)
        return;
    // Kept in a member, so the dialog stays alive after this function returns while its callback
    // may still be pending.
    chooser_ = zib::ui::dialogs::makeChooser (juce::String ("Choose where to install ") + kSamplePackName,
                                              defaultSamplePackTarget(), juce::String(), over_);
    zib::ui::dialogs::launch (*chooser_, over_, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                           [this, alive = std::weak_ptr<bool> (alive_)] (const zib::ui::dialogs::FileDialog& chooser) {
                               if (alive.expired())
                                   return;
                               const auto folder = chooser.getResult();
                               // An empty File counts as no choice, and nothing is installed.
                               if (folder != juce::File())
                                   installInto (folder);
                           });
}

void SamplePackSession::installInto (const juce::File& targetFolder)
{
    // A request during a running installation is dropped, not queued; going on would replace the
    // panel that installation reports to.
    if (installer_.isRunning())
        return;
    // belongTo is called through the concrete dialog type, before the pointer is moved into the
    // plainer progress_.
    auto progress = std::make_unique<zib::ui::WindowModalDialog<SamplePackProgress>>();
    progress->belongTo (over_.getComponent());
    progress_ = std::move (progress);
    progress_->onCancel = [this] { installer_.cancel(); };
    progress_->setName (juce::String ("Downloading ") + kSamplePackName + "...");
    progress_->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    progress_->centreWithSize (SamplePackProgress::kWidth, SamplePackProgress::kHeight);
    progress_->setVisible (true);
    // Modal to its window: no other action of that window interleaves with the installation.
    progress_->enterModalState (true);
    // Started last, so whatever the installer reports first finds the panel in place.
    installer_.start (targetFolder, [this] (const SamplePackInstaller::Result& result) { finished (result); });
}

void SamplePackSession::finished (const SamplePackInstaller::Result& result)
{
    // The panel goes before the warning opens or onInstalled runs, so neither meets a modal panel
    // still in the way.
    if (progress_ != nullptr)
        progress_->exitModalState (0);
    progress_.reset();
    if (result.outcome != SamplePackInstaller::Outcome::installed)
    {
        zib::ui::dialogs::showModal (makeFailure (result.message), over_, [] (int) {});
        return;
    }
    if (onInstalled)
        onInstalled (result.packFolder);
}
} // namespace zib::velka
