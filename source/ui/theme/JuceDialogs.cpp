#include "ui/theme/JuceDialogs.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"

namespace zib::ui::dialogs
{
void applyThemeScheme (juce::LookAndFeel_V4& lookAndFeel)
{
    using namespace ZIBColors;
    // The chooser's title is drawn on the alert background, its boxes on the control fill.
    lookAndFeel.setColour (juce::FileChooserDialogBox::titleTextColourId, COLOR_TEXT);
    lookAndFeel.setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, COLOR_CONTROL_INACTIVE);
    lookAndFeel.setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, COLOR_TEXT);
    lookAndFeel.setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, COLOR_TEXT);
    lookAndFeel.setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, COLOR_CONTROL_INACTIVE);
    lookAndFeel.setColour (juce::FileBrowserComponent::filenameBoxTextColourId, COLOR_TEXT);
}

std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title, const juce::File& start,
                                                const juce::String& patterns, juce::Component* over)
{
    return std::make_unique<juce::FileChooser> (title, start, patterns, true, false, over);
}

void launch (juce::FileChooser& chooser, juce::Component* over, int flags, std::function<void (const juce::FileChooser&)> done)
{
    chooser.launchAsync (flags, std::move (done));
    if (over == nullptr)
        return;
    // JUCE centres its dialog on the active top-level window, which may be
    // the host's: bring it onto the component it belongs to.
    for (auto* child : over->getChildren())
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (child))
            box->setCentrePosition (over->getLocalBounds().getCentre());
}

void showMessage (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (icon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (over),
                                  nullptr);
}

void askOkCancel (juce::Component* over, juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                  const juce::String& okText, const juce::String& cancelText, std::function<void (bool)> done)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (icon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton (okText)
                                      .withButton (cancelText)
                                      .withAssociatedComponent (over),
                                  [done = std::move (done)] (int result) {
                                      if (done)
                                          done (result != 0);
                                  });
}

void showModal (std::unique_ptr<juce::AlertWindow> window, juce::Component* over, std::function<void (int)> onResult)
{
    auto* shown = window.release();
    if (over != nullptr)
        shown->centreAroundComponent (over, shown->getWidth(), shown->getHeight());
    shown->enterModalState (true, juce::ModalCallbackFunction::create (std::move (onResult)), true);
}
} // namespace zib::ui::dialogs
