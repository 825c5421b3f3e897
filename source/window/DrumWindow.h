#pragma once

// The main window of the instrument: the header, the main panel of rings and
// pads, the tab strip and its seven pages (Library, Sampler, Stutter, Mixer,
// FX Bus, Main Out, Settings), built over the host bridge that it keeps for
// its whole life. It is laid out at its design size (its owner scales it),
// styled from the process-wide theme, and publishes the model and drains the
// audio thread's flashes in a 60 Hz timer. Sections whose widgets are not
// built yet stand as PendingSection cards in their places. Message thread only.

#include "core/Model.h"
#include "core/Sequencer.h"
#include "export/LoopExportFlow.h"
#include "host/DrumUiHost.h"
#include "services/SamplePackSession.h"
#include "services/UpdateCard.h"
#include "services/WorkspaceRescan.h"
#include "ui/cards/AnalogDelayCard.h"
#include "ui/cards/BusChannel.h"
#include "ui/cards/CompMultibandCard.h"
#include "ui/cards/CompOutputCard.h"
#include "ui/cards/CompSaturationCard.h"
#include "ui/cards/DigitalDelayCard.h"
#include "ui/cards/FilterCard.h"
#include "ui/cards/FxPairRack.h"
#include "ui/cards/ReverbCard.h"
#include "ui/cards/StutterCard.h"
#include "ui/samples/SampleLibrary.h"
#include "ui/samples/SamplePadCard.h"
#include "ui/studio/ZibThemeStudio.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/toolkit/RingKnob.h"
#include "ui/toolkit/RuledButton.h"
#include "ui/toolkit/SegmentedControl.h"
#include "ui/toolkit/SelectBox.h"
#include "ui/toolkit/SwitchToggle.h"
#include "ui/toolkit/ToggleChip.h"
#include "ui/toolkit/ValueStepper.h"
#include "ui/toolkit/WindowReturn.h"
#include "ui/widgets/CycleBar.h"
#include "ui/widgets/DrumPadWidget.h"
#include "ui/widgets/MixerWidget.h"
#include "ui/widgets/RingStepCard.h"
#include "ui/widgets/VelkaCircle.h"
#include "window/BusWiring.h"
#include "window/DisplayTicker.h"
#include "window/DocumentSounds.h"
#include "window/FxWiring.h"
#include "window/LibraryWiring.h"
#include "window/MixerWiring.h"
#include "window/PadAssignments.h"
#include "window/PadLoads.h"
#include "window/PadSamples.h"
#include "window/PreparedLoads.h"
#include "window/RhythmControls.h"
#include "window/StutterControls.h"
#include "window/VelkaRing.h"
#include "window/WindowDocuments.h"
#include "window/WindowKeys.h"
#include "window/WindowKitActions.h"
#include "window/PageClickGuard.h"
#include "window/UncoveredRepaint.h"
#include "window/WindowFocusTraverser.h"
#include "window/WindowPanels.h"
#include "window/WindowTick.h"
#include "window/WorkspacePads.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zib::velka
{
class DrumEngine;

class DrumWindow : public ThemedComponent,
                   public juce::DragAndDropContainer
{
public:
    static constexpr int kDesignWidth = 1440;
    static constexpr int kDesignHeight = 932;
    static constexpr int kTimerHz = 60;
    static constexpr int kDrainCapacity = 64;
    // What the window says when no audio device plays its sound.
    static constexpr const char* kNoAudioTitle = "No Audio Device";

    // The tab strip's segments, in order.
    enum Tab
    {
        libraryTab = 0,
        samplerTab,
        stutterTab,
        mixerTab,
        fxBusTab,
        mainOutTab,
        settingsTab
    };

    // The product strip heading the Updates group of the Settings page.
    class AboutStrip : public juce::Component
    {
    public:
        AboutStrip();
        void resized() override;

        std::function<void (juce::Rectangle<int>)> onLayout;

        juce::Label productLabel, versionLabel, buildLabel;
        juce::HyperlinkButton websiteLink;
    };

    explicit DrumWindow (DrumUiHost& host);
    ~DrumWindow() override;

    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    // Its controls' focus order, in which no control gets the focus by default.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows the page the page flags select and lays the window out again.
    void styleTabs();
    // Lays everything out in the content area (the window less 16 on each side).
    void layoutWidgets (juce::Rectangle<int> area);

    // Pushes the model into every rhythm control, without callbacks.
    void syncAllBenches();
    // The model into the rings card, without callbacks.
    void syncRingsCard();

    // Theme and font controls.
    void nextTheme();
    void syncThemeCombo();
    void syncFontCombo();
    void applyAppFont (const juce::String& name);
    void openThemeStudio();
    void reapplyActiveTheme();
    static juce::StringArray availableFonts();

    // Colours a toggle button: on colour when on, text on active backgrounds
    // in "text.onActive"; sets the state without notification.
    static void styleToggleButton (juce::Button& button, bool on, juce::Colour onColour);
    void applyToolbarColours();
    void applySectionColours();

    // What the last timer tick drained and read.
    int lastPadFlashCount() const noexcept { return windowTick.lastPadFlashCount(); }
    int lastRingFlashCount() const noexcept { return windowTick.lastRingFlashCount(); }
    int lastHostTick() const noexcept { return windowTick.hostTickShown(); }
    // One run of the 60 Hz tick, as the display's refresh (or a timer) runs it.
    void tick();
    // The workspace path in the Settings page, or the alert when the
    // workspace is missing or holds no sounds, the folder read afresh. The
    // tick shows it on every frame, reading the folder only when due.
    void updateStatus();

    // A state the host restored while the window is open, which the engine
    // already plays: taken in as a window opening over it takes it (samples
    // already on the pads found in place, the rest of the kit adopted, the
    // engine only read), shown on every page, and the new start of undo.
    // The report says which of its samples could not be loaded, and the
    // user hears it as after a kit load. Message thread.
    void takeHostState (const juce::var& held, const KitLoadReport& report = {});
    // Sounds pads await came in (the instance's long default sounds, or
    // those the window fetched): each lands on the pads still awaiting it,
    // bringing in the sound and nothing else; every step of undo names
    // those pads already. A refused one takes back only itself, by each
    // pad's claim (SoundClaims): a pad the user offered it to, or Random
    // Fill gave it, goes back to what it held or still awaited, the others
    // go without a sample; edits made meanwhile stay, and no step names it
    // any more. The user hears of it. Message thread.
    void landAwaitedSounds (std::vector<PadLoads::Sound> sounds);
    // The window closes: every pad still awaiting a sound the window
    // fetched awaits the one the instance brings in.
    void settleLoading();

    juce::Rectangle<int> layoutArea() const noexcept { return layoutArea_; }
    bool startedFresh() const noexcept { return startedFresh_; }

    // ---- sections and pages (the feature code wires them) ----
    DrumUiHost& host;
    Model* model = nullptr;
    DrumEngine* engine = nullptr;
    Sequencer sequencer;

    bool libraryShown = false, mixerShown = false, mainOutShown = false, fxBusShown = false, settingsShown = false,
         stutterShown = false;

    // Header.
    HeaderPanel header;
    CaptionLayer captionLayer;
    zib::ui::RuledButton playButton { "Play" };
    zib::ui::RingKnob swingKnob { "Swing" };
    zib::ui::RingKnob volumeKnob { "Volume" };
    zib::ui::RuledButton undoButton { "Undo" }, redoButton { "Redo" }, exportButton { "Export Audio Loop" },
        saveProjectButton { "Save Project" }, loadProjectButton { "Load Project" };
    zib::ui::SwitchToggle monoRingsSwitch { "Mono Rings" }, velocitySwitch { "Velocity" };
    zib::ui::RuledButton innerButton { "Inner" }, outerButton { "Outer" };
    ChevronButton ringsPrevButton { false }, ringsNextButton { true }, kitPrevButton { false }, kitNextButton { true };
    zib::ui::SelectBox ringsCombo, kitCombo;
    zib::ui::RuledButton ringsSaveButton { "Save" }, ringsLoadButton { "Load" }, kitSaveButton { "Save" },
        kitLoadButton { "Load" };

    // Main page.
    PanelBorder mainPanel;
    CycleBar cycleBar;
    VelkaRing ringDisplay;
    zib::ui::RingStepCard ringsCard;
    juce::Label centreLabel { {}, "Center" }, centrePadLabel { {}, "Pad" }, centreRateLabel { {}, "Rate" };
    zib::ui::ToggleChip centreMuteChip { "M", zib::ui::ToggleChip::Role::Mute };
    zib::ui::ToggleChip centreSoloChip { "S", zib::ui::ToggleChip::Role::Solo };
    zib::ui::ValueStepper centrePadStepper { zib::ui::ValueStepper::Chevrons }, centreRateStepper { zib::ui::ValueStepper::Chevrons };
    zib::ui::RuledButton multiSourceButton { "Multi-Source" }, multiInputButton { "Multi-Input" },
        playOnSelectButton { "Play on Select" };
    DrumPadWidget padGrid;

    // Sampler and Library pages, tab strip.
    zib::ui::SamplePadCard padCard;
    zib::ui::RuledButton showInLibraryButton { "Show in Library" }, randomFillButton { "Random Fill" },
        clearGridButton { "Clear Grid" };
    zib::ui::SampleLibrary library;
    zib::ui::SegmentedControl tabs;
    // Over every page: the rest of a double click that switched pages.
    PageClickGuard pageClickGuard;
    // What a closed dialog or menu uncovered, repainted on the tick.
    UncoveredRepaint uncoveredRepaint { *this };

    // Mixer, Stutter, FX Bus pages.
    zib::ui::MixerWidget mixer;
    zib::ui::StutterCard stutterCard;
    juce::Component fxBusPage;
    zib::ui::BusChannel auxAStrip { "Aux A" }, auxBStrip { "Aux B" };
    zib::ui::SegmentedControl delayTypeControl { juce::StringArray { "Digital", "Analog" }, 0 };
    zib::ui::DigitalDelayCard digitalDelayCard;
    zib::ui::AnalogDelayCard analogDelayCard;
    zib::ui::ReverbCard reverbCard;

    // Settings page.
    juce::Component settingsPage;
    SettingsSection workspaceSection { "Workspace" }, themeSection { "Theme" };
    juce::Label workspaceFolderLabel { {}, "Workspace Folder" }, workspacePathLabel;
    zib::ui::RuledButton changeWorkspaceButton { "Change" }, getPackButton { "Get Pack" };
    zib::ui::RuledButton nextThemeButton { "Next Theme" }, editThemeButton { "Edit Theme" };
    zib::ui::SelectBox themeCombo, fontCombo;
    juce::Label themeLabel { {}, "Theme" }, fontLabel { {}, "Font" };
    juce::StringArray fontChoices;
    std::shared_ptr<zib::update::SharedUpdater> sharedUpdater = zib::update::SharedUpdater::acquire();
    zib::ui::UpdateCard updatesGroup { sharedUpdater->updater, sharedUpdater->broadcaster };
    AboutStrip aboutStrip;

    // Main Out page, the pad effect rack.
    juce::Component mainOutPage;
    zib::ui::FilterCard masterFilterCard;
    zib::ui::CompMultibandCard multibandCard;
    zib::ui::CompSaturationCard saturationCard;
    zib::ui::CompOutputCard outputCard;
    zib::ui::FxPairRack padFxRack;

    // The theme studio and its window, made on the first "Edit Theme".
    std::unique_ptr<zib::ui::ZibThemeStudio> themeStudio;
    std::unique_ptr<ThemeStudioWindow> themeStudioWindow;

    // The host-following part of the tick, the stutter's wiring and the
    // digit keys held on the Stutter tab.
    WindowTick windowTick { host };
    StutterLink stutterLink { stutterCard, host };
    StutterKeys stutterKeys;

    // ---- pads and samples, library, mixer and effects (DrumWindowSound.cpp) ----
    // The one record of the pads (samples, Sampler settings, sends, pans, ring
    // assignments, the pad switches) that the controls and the documents share.
    KitBench kitBench;
    int selectedPad = 0;
    std::array<bool, 16> shownPadMute {}, shownPadSolo {};
    juce::File workspaceFolder;
    std::unique_ptr<MixerWiring> mixerWiring;
    std::unique_ptr<FxWiring> fxWiring;
    std::unique_ptr<BusWiring> busWiring;
    std::unique_ptr<LibraryWiring> libraryWiring;
    // The window's decoding: the sounds its pads await, fetched off the
    // message thread.
    std::unique_ptr<PadLoads> padLoads;
    void showPadSample (int pad, const juce::File& file);
    // A kit or project loaded, an undo step, Random Fill, a rescan, a pad
    // swap, a sound offered to a pad: each applies at once, its pads
    // awaiting the sounds not at hand, which this fetches. Made with the
    // documents.
    std::unique_ptr<DocumentSounds> documentSounds;
    // A sound brought in for a pad, put on it and shown as any load is.
    bool installPadSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal);
    // A pad given a file whose sound is on its way, and that sound landing (PadSamples).
    void awaitPadSound (int pad, const juce::File& file, int frames);
    bool landPadSound (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal);

    juce::String sampleRef (const juce::File& file) const;
    juce::File resolveSampleRef (const juce::String& reference) const;
    // Decodes on the calling thread; the window's own loads never come here.
    bool loadWavIntoPad (int pad, const juce::File& file, juce::String* refusal = nullptr);
    // Has the host apply the engine's queued commands when its ring runs
    // low (no audio blocks drain it), so that loads are not refused.
    void makeEngineRoom();
    void clearPadSample (int pad);
    void hitPad (int pad, float velocity);
    // A sample the user offered to a pad (a drop, Load to Pad): the pad
    // takes the file at once and awaits its sound, decoded off the message
    // thread (landAwaitedSounds); a refused one is named to the user with
    // the reason, the pad left as it was.
    void loadSampleOntoPad (int pad, const juce::File& file);
    // The sound the user offered the pad is on it: the pad is played, and
    // selected again when selectAgain (the user chose no other pad since).
    void padOfferArrived (int pad, bool selectAgain);
    // The user chose the pad (a click, a load onto it, a swap onto it): it
    // is shown in the Sampler tab, and counted in padChoices.
    void choosePad (int pad);
    int padChoices = 0;
    // Whether a sound the window fetches is still decoding or on its way.
    bool padLoadsPending() const noexcept { return documentSounds != nullptr && documentSounds->isLoading(); }
    // What the pads await changed (a clear, a landing): the decodes follow.
    void followAwaitedSounds();
    // The label a pad shows while its sound decodes.
    static constexpr const char* kLoadingLabel = "Loading";
    void refreshInspector();
    void syncMixer();
    void syncPadRingMasks();
    void randomFill();
    void clearGrid();
    void clearCell (int pad);
    void swapPads (int a, int b);
    // Whether swapping the two pads of the document changes nothing that
    // means anything (two pads alike, as two emptied ones often are).
    bool padsAlike (const juce::var& doc, int a, int b) const;
    // A pad's mute and solo reached the engine: shown, and into the model.
    void padMuteSoloChanged (int pad, bool muted, bool soloed);
    // Every control that shows the kit bench and the engine follows them
    // (after a project, kit or snapshot was applied).
    void syncPadControls();
    // A document's mixer keys reached the engine: the bus controls follow.
    void mixerDocumentApplied();

    // Meters for the timer: the mixer's lights from the pad flashes, the
    // compressor cards from the engine's readings and taps.
    void syncMixerLights();
    // "Choose the sample library folder": an asynchronous folder chooser
    // whose result goes to libraryFolderChosen (an empty File: cancelled).
    void chooseLibraryFolder();
    void libraryFolderChosen (const juce::File& folder);
    std::unique_ptr<zib::ui::dialogs::FileDialog> libraryChooser;
    void feedCompCards();
    int compFeedTicks = 0; // the compressor cards are fed on every second tick
    // The workspace status last shown, and when its folder was last read.
    static constexpr juce::uint32 kStatusReadMs = 250;
    juce::File statusFolder;
    bool statusFolderExists = false;
    juce::uint32 statusReadAt = 0;
    bool statusShown = false;
    juce::String statusText;
    juce::Colour statusColour;
    std::vector<float> spectrumBuffer = std::vector<float> (4096, 0.0f);
    std::vector<float> scopeLeft = std::vector<float> (1024, 0.0f), scopeRight = std::vector<float> (1024, 0.0f);

    // Projects, rhythms, kits, ring presets and undo; made when there is an engine.
    std::unique_ptr<WindowKitActions> kitActions;
    std::unique_ptr<WindowDocuments> documents;
    // Back in the window: the kit and ring-preset choosers list the workspace
    // as it is now (the library looks again by itself).
    zib::ui::WindowReturn documentsReturn { *this, [this] {
                                               if (documents != nullptr)
                                                   documents->relistWorkspace();
                                           } };
    std::unique_ptr<DisplayTicker> ticker;
    // The user's presses, drags and wheel turns anywhere in the window keep
    // the undo poll at its full rate.
    struct UndoWake final : juce::MouseListener
    {
        std::function<void()> wake;
        void mouseDown (const juce::MouseEvent&) override { wake(); }
        void mouseDrag (const juce::MouseEvent&) override { wake(); }
        void mouseUp (const juce::MouseEvent&) override { wake(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }
    } undoWake;
    // A press anywhere in the window lets its shortcuts hear the keys, also
    // on controls that take no focus on a click (the pads, the page tabs),
    // which would otherwise leave the keys with the window around it or
    // with a text field pressed before.
    struct KeysFollowPresses final : juce::MouseListener
    {
        juce::Component& window;
        explicit KeysFollowPresses (juce::Component& w) : window (w) {}
        void mouseDown (const juce::MouseEvent&) override;
    } keysFollowPresses { *this };

    // ---- workspace and sample pack ----
    // The workspace's sounds in pad order, as the last rescan left them
    // (workspaceFolder, above, is the folder itself).
    juce::Array<juce::File> workspaceSounds;
    // Folder chooser of the "Change" button; a chosen folder is rescanned.
    void chooseWorkspace();
    // Lists the workspace's sounds and lets the library and the kit and
    // ring-preset choosers follow it; unless listingOnly, loads the first
    // sixteen onto the pads, empties the others and applies the default kit
    // (its rhythm, cells and mixer), in one step once the sounds are in.
    void rescanPack (bool listingOnly = false);
    // "Get Pack": installs into the ZIB folder of the user's Music folder.
    void downloadSamplePack();
    void installSamplePackInto (const juce::File& targetFolder);
    // The start-up offer, shown only while the workspace holds no sounds.
    void promptForSamplePack();
    SamplePackSession samplePack;

    // Loop export: the card over its backdrop and the background job; it
    // drives exportButton. Last, so it goes (and waits for a running job)
    // before the button and the host.
    LoopExportFlow exportFlow { *this, host };

private:
    void showStatus (bool readFolder);
    void wireSound();
    void showPadLabels();
    // Pads whose sounds decode show kLoadingLabel; the others their own label again.
    void showLoading();
    // The pads waiting for a sound (the window's or the host's).
    std::uint32_t padsShowingLoading() const;
    int soundsLoading() const noexcept;
    // The workspace's first sixteen sounds onto the pads and its default kit.
    void loadWorkspacePads();
    // What the engine plays, as the host names it, becomes the pads' record
    // with its wave; nothing is decoded.
    void adoptEnginePads();
    std::array<bool, 16> loadingShown {};
    bool samplerShowsLoading = false; // the Sampler card shows its pad loading
    std::array<juce::String, 16> labelsBeforeLoading;
    bool startingUp_ = false;
    // The history an operation records its step in (none without documents).
    UndoHistory* undoHistory() noexcept;
    void buildDocuments();

    void buildHeader();
    void buildMainPage();
    void buildPages();
    void buildSettingsPage();
    void buildThemeControls();
    void applyStartUpEffects();
    // Over a held state: the host's document, which the engine plays
    // already, taken into the pads' record and the controls.
    void takeHeldDocument (const juce::var& held);
    void showTab (int index);
    void fillThemeCombo();
    void themeSwitched();

    void layoutHeader (juce::Rectangle<int> area);
    void layoutMainPanel (juce::Rectangle<int> area);
    void placeRingBackdrop();
    void layoutTabRow (juce::Rectangle<int> row, juce::Rectangle<int> content);
    void layoutFx (juce::Rectangle<int> content);
    void layoutFxBus (juce::Rectangle<int> content);
    void layoutSettings (juce::Rectangle<int> content);
    void layoutAboutStrip (juce::Rectangle<int> area);

    juce::Rectangle<int> layoutArea_;
    bool laidOutOnce_ = false;
    bool startedFresh_ = false;
    std::unique_ptr<zib::ui::dialogs::FileDialog> workspaceChooser_;

    // What the rings card last showed: an edit writes only what differs.
    CardShown ringsCardShown;
    // The host's count of its own model edits the controls last followed.
    std::uint64_t modelEditsSeen = 0;

    void flashRingStep (RingStep step);
    // A sample the host set on a pad (a restored state) becomes the pad's.
    void adoptHostSample (int pad, const juce::String& name);
    void wireRhythmControls();
    void ringsCardEdited();
    void adoptRingPads();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumWindow)
};
} // namespace zib::velka
