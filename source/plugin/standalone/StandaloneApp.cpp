// The Standalone application: JUCE's own Standalone app, with one step before
// its settings file is first read (JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP):
// a file that is too large, nests too deep for JUCE's recursive XML parser
// or is no regular file is set aside, and the app starts with defaults. Its
// Options menu asks before "Reset to default state" replaces the session.
// Compiled into the Standalone target only.

#include "plugin/StandaloneSettings.h"
#include "ui/theme/JuceDialogs.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
// JUCE's window, with an Options button of its own in place of JUCE's: the
// same menu, but "Reset to default state", which throws the whole session
// away with no undo, asks first (JUCE's resets at once).
class VelkaStandaloneWindow final : public juce::StandaloneFilterWindow
{
public:
    static constexpr const char* kResetTitle = "Reset to Default State?";
    static constexpr const char* kResetMessage = "The rhythm, the pads and their samples, the mixer and the effects all go "
                                                 "back to how a new ZIB Velka starts. This cannot be undone.";

    VelkaStandaloneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title, background, settings, false)
    {
        for (auto* child : getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Options")
                button->setVisible (false);
        options_.setTriggeredOnMouseDown (true);
        options_.onClick = [this] { showOptions(); };
        // On the title bar, as JUCE places its own (not in the content).
        Component::addAndMakeVisible (options_);
        resized();
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        options_.setBounds (8, 6, 60, getTitleBarHeight() - 8);
    }

private:
    enum Item
    {
        audioSettings = 1,
        saveState,
        loadState,
        reset
    };

    void showOptions()
    {
        juce::PopupMenu menu;
        menu.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (saveState, TRANS ("Save current state..."));
        menu.addItem (loadState, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (reset, TRANS ("Reset to default state"));
        zib::ui::dialogs::showMenu (menu, juce::PopupMenu::Options().withTargetComponent (&options_), *this, [this] (int item) {
            if (item == reset)
                askToReset();
            else
                handleMenuResult (item); // JUCE's own items, as JUCE's menu numbers them
        });
    }

    void askToReset()
    {
        // Over the editor, in the theme, holding back this window only.
        auto* over = getContentComponent();
        if (auto* processor = getAudioProcessor(); processor != nullptr && processor->getActiveEditor() != nullptr)
            over = processor->getActiveEditor();
        juce::Component::SafePointer<VelkaStandaloneWindow> window (this);
        zib::ui::dialogs::askOkCancel (over, juce::MessageBoxIconType::WarningIcon, kResetTitle, kResetMessage, "Reset", "Cancel",
                                       [window] (bool confirmed) {
                                           if (! confirmed)
                                               return;
                                           // Once the question has gone: the reset deletes the editor it is over.
                                           juce::MessageManager::callAsync ([window] {
                                               if (window != nullptr)
                                                   window->resetToDefaultState();
                                           });
                                       });
    }

    juce::TextButton options_ { "Options" };
};

class VelkaStandaloneApp final : public juce::JUCEApplication
{
public:
    VelkaStandaloneApp()
    {
        namespace settings = zib::velka::standalone_settings;
        const auto options = settings::options (getApplicationName());
        // The properties read the file when first asked for, in initialise.
        settings::setAsideIfUnsafe (options.getDefaultFile());
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<VelkaStandaloneWindow> (
            getApplicationName(), juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<VelkaStandaloneWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication() { return new VelkaStandaloneApp(); }
