/*
 * Builds and runs the drum machine's main window: a header, a main panel with rings and pads, and
 * seven tabbed pages, all laid out by integer arithmetic from one rectangle. User edits go from a
 * control's callback into the model or the engine and are then published with modelChanged, while
 * the tick carries the host's state back into the controls without notifications. The
 * constructor's order matters: controls first, then the documents that use them, then the first
 * size, the workspace scan and the reset of undo. Sounds decoded in the background arrive through
 * landAwaitedSounds, which puts them on the pads still awaiting them and hands refusals back. The
 * destructor takes the helpers down in the order their references need.
 */
#include "window/DrumWindow.h"
#include "window/WindowManagerCheck.h"

#include "dsp/engine/DrumEngine.h"
#include "dsp/engine/MasterEffects.h"
#include "services/PackFolders.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"
#include "window/SavedFiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace zib::velka
{
namespace
{
// The vertical budget of layoutWidgets: kTabBand is what stays below the main panel and its gap.
// Of those 300 pixels the tab row takes 28 and the gap under it 10, which leaves 262 for a page.
// Changing kButtonHeight or kTabBand therefore changes every page's height.
constexpr int kMargin = 16;
constexpr int kHeaderHeight = 136;
constexpr int kRowOneHeight = 64;
constexpr int kTabBand = 300;
constexpr int kButtonHeight = 28;
constexpr int kShadowOffset = 5;
constexpr double kStartVolume = 75.0;
constexpr const char* kWebsite = "https://zib.audio";

// nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5 gives
// 2 and 3.5 gives 4. Text widths and the ring display's size go through here.
int nearest (double x) { return static_cast<int> (std::nearbyint (x)); }

// "Taking" a piece: it gets min(w, what remains) and never a negative size.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& r, int w) { return r.removeFromLeft (std::clamp (w, 0, r.getWidth())); }
// Like the other two, this cuts the piece off r itself, so the order of calls is the order of
// priority: a later taker gets a smaller piece, or an empty one, once the row runs out.
juce::Rectangle<int> takeRight (juce::Rectangle<int>& r, int w) { return r.removeFromRight (std::clamp (w, 0, r.getWidth())); }
juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int h) { return r.removeFromTop (std::clamp (h, 0, r.getHeight())); }

// A piece of height h centred vertically in a row (h limited to the row).
juce::Rectangle<int> centredIn (juce::Rectangle<int> slot, int h)
{
    // A slot 36 high and a piece of 28 leave 8, so the piece starts 4 below the slot's top. A slot
    // lower than the piece gives its own height and an offset of 0.
    const int height = std::min (h, slot.getHeight());
    return { slot.getX(), slot.getY() + (slot.getHeight() - height) / 2, slot.getWidth(), height };
}

// Shrinks by d on every side, never below zero.
juce::Rectangle<int> insetBy (juce::Rectangle<int> r, int d)
{
    // The origin moves by d even when the size is already down to zero, so a rectangle 20 wide
    // inset by 14 has width 0 and starts 14 further right.
    return { r.getX() + d, r.getY() + d, std::max (r.getWidth() - 2 * d, 0), std::max (r.getHeight() - 2 * d, 0) };
}

// The 8 extra pixels part the caption from the control that is taken next from the same row.
int captionSlot (const juce::String& text) { return nearest (zib::ui::card::captionWidth (text)) + 8; }

// JUCE's stock look-and-feel reads a text button's outline from the combo box colour id, so this
// one id serves buttons as well.
void setOutline (juce::Component& c, juce::Colour colour) { c.setColour (juce::ComboBox::outlineColourId, colour); }

void flatColours (juce::Button& b)
{
    // Both text colours are set alike, so these buttons read the same whether their toggle state
    // is on or off.
    b.setColour (juce::TextButton::buttonColourId, ZIBColors::COLOR_SURFACE);
    b.setColour (juce::TextButton::textColourOnId, ZIBColors::COLOR_TEXT);
    b.setColour (juce::TextButton::textColourOffId, ZIBColors::COLOR_TEXT);
    setOutline (b, ZIBColors::COLOR_BORDER);
}

juce::String buildStamp()
{
    // The compiler pads a day below ten with a second space, as in "Jan  5 2030"; the replacement
    // makes that "Jan 5 2030".
    const juce::String date = juce::String (__DATE__).replace ("  ", " ");
    const juce::String time (__TIME__);
    // The compiler's time has the form hh:mm:ss, so its first five characters keep hours and
    // minutes: 14:03:27 becomes 14:03. Date and time are those of compiling this source file, not
    // of linking the program.
    return date + " " + time.substring (0, 5);
}
} // namespace

// ---------------------------------------------------------------------------
// About strip

DrumWindow::AboutStrip::AboutStrip()
{
    productLabel.setText ("ZIB Velka", juce::dontSendNotification);
    productLabel.setFont (getDefaultFont (16.0f).boldened());
    productLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_ACCENT);
    versionLabel.setText ("v1.0.0", juce::dontSendNotification);
    versionLabel.setFont (getDefaultFont (12.0f));
    versionLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT);
    buildLabel.setText (buildStamp(), juce::dontSendNotification);
    buildLabel.setFont (getDefaultFont (12.0f));
    buildLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT_DIM);
    for (auto* label : { &productLabel, &versionLabel, &buildLabel })
    {
        label->setBorderSize ({});
        label->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*label);
    }
    websiteLink.setButtonText ("zib.audio");
    websiteLink.setURL (juce::URL (kWebsite));
    websiteLink.setFont (getDefaultFont (12.0f), false, juce::Justification::centredRight);
    websiteLink.setTooltip ("Open the ZIB website");
    websiteLink.setColour (juce::HyperlinkButton::textColourId, ZIBColors::COLOR_ACCENT);
    addAndMakeVisible (websiteLink);
}

void DrumWindow::AboutStrip::resized()
{
    // Empty until the window's constructor hands in layoutAboutStrip; a resize before that places
    // nothing.
    if (onLayout)
        onLayout (getLocalBounds());
}

// Product and version are taken from the left and the link from the right, so the build stamp,
// placed last, gets whatever lies between them. In a strip too narrow for all four it is the stamp
// that shrinks to nothing first.
void DrumWindow::layoutAboutStrip (juce::Rectangle<int> r)
{
    auto textWidth = [] (const juce::Label& label) { return nearest (label.getFont().getStringWidthFloat (label.getText())); };
    aboutStrip.productLabel.setBounds (takeLeft (r, textWidth (aboutStrip.productLabel) + 2));
    takeLeft (r, 14);
    aboutStrip.versionLabel.setBounds (takeLeft (r, textWidth (aboutStrip.versionLabel) + 2));
    takeLeft (r, 14);
    // Measured with the same font and size the constructor gave the link, plus 4 pixels of slack.
    // If the link's font changes there, it has to change here too.
    const int link = nearest (getDefaultFont (12.0f).getStringWidthFloat (aboutStrip.websiteLink.getButtonText())) + 4;
    aboutStrip.websiteLink.setBounds (takeRight (r, link));
    aboutStrip.buildLabel.setBounds (r);
}

// ---------------------------------------------------------------------------
// Construction

DrumWindow::DrumWindow (DrumUiHost& bridge)
    : host (bridge), model (&bridge.model()), engine (bridge.engine()), sequencer (*model)
{
    // Only a fresh instance starts from the start-up configuration; one that
    // holds a restored or earlier state keeps it.
    startedFresh_ = ! host.holdsState();
    // Focus looked for by default stops at the window itself (see
    // createKeyboardFocusTraverser): a click on a control that takes no keys
    // leaves the window focused, so its shortcuts still hear the keys while
    // no knob turns with the arrows.
    setWantsKeyboardFocus (true);
    // Makes the window the limit of keyboard focus traversal, the place where JUCE asks for the
    // traverser made in createKeyboardFocusTraverser.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setOpaque (true);

    // Done before any control is built, because the build functions read their first values
    // (swing, centre pad, centre rate, rings) straight from the model.
    if (startedFresh_)
        model->applyConfig (configDoubles());

    // The build functions make and parent the controls; the start-up effects are set in the engine
    // before wireSound runs. Styling inside them does no layout yet, since the window has no size
    // before setBounds further down.
    buildHeader();
    buildMainPage();
    buildPages();
    applyStartUpEffects();
    wireSound();

    volumeKnob.setMini (true);
    volumeKnob.setRange (0.0, 100.0, 1.0, false);
    volumeKnob.setDefaultValue (kStartVolume);
    volumeKnob.setFormatter ([] (double v) { return juce::String (juce::roundToInt (v)) + "%"; });
    // The knob counts in percent and the engine from 0 to 1, so 75 on the knob is 0.75 in the
    // engine. The engine may be null, and the knob then turns without effect.
    volumeKnob.onChange = [this] (double v) {
        if (engine != nullptr)
            engine->setVolume (static_cast<float> (v / 100.0));
    };
    header.addAndMakeVisible (volumeKnob);
    // An instance that already has a volume keeps it: the knob shows it.
    if (engine != nullptr && ! startedFresh_)
        volumeKnob.setValue (static_cast<double> (engine->volume) * 100.0, juce::dontSendNotification);
    else
    {
        // Set without a notification, so onChange does not run; that is why the engine is given
        // the same 75 percent separately below.
        volumeKnob.setValue (kStartVolume, juce::dontSendNotification);
        if (engine != nullptr)
            engine->setVolume (static_cast<float> (kStartVolume / 100.0));
    }

    // Nothing to undo right after construction.
    for (auto* b : { &undoButton, &redoButton })
    {
        // Disabled and faded by hand here, as nothing has yet told the buttons what the history
        // holds.
        b->setEnabled (false);
        b->setAlpha (0.4f);
    }

    // Has to come before rescanPack below: loadWorkspacePads returns at once while there are no
    // documents, and a fresh window would then get no kit.
    buildDocuments();

    // The effect cards were filled at this rate; the tick refreshes them when it moves.
    if (engine != nullptr)
        windowTick.sampleRateShown (engine->getSampleRate());
    // The controls were filled from the model as the host left it.
    modelEditsSeen = host.modelEditsElsewhere();
    // The ticker's timer and blanks are delivered by the message loop, so the first tick cannot
    // run before this constructor has returned, and it finds every member in place.
    ticker = std::make_unique<DisplayTicker> (*this, kTimerHz, [this] { tick(); });
    undoWake.wake = [this] {
        if (documents != nullptr)
            documents->undo.wake();
    };
    // The second argument makes the listener hear presses on nested children too, not just on the
    // window's own surface. The destructor takes both listeners off again.
    addMouseListener (&undoWake, true);
    addMouseListener (&keysFollowPresses, true);

    // Only the starting look: from the first tick on, the text and the lit state follow the host's
    // transport.
    playButton.setButtonText ("Play");
    styleToggleButton (playButton, false, ZIBColors::COLOR_ACCENT);

    // Given before the strip is put into its group, so the first time the strip is sized there is
    // already a layout to run.
    aboutStrip.onLayout = [this] (juce::Rectangle<int> r) { layoutAboutStrip (r); };
    updatesGroup.setHeaderContent (&aboutStrip);
    settingsPage.addAndMakeVisible (updatesGroup);

    applyToolbarColours();
    applySectionColours();
    // The first real size, which runs resized and with it the whole layout. Every control must
    // have its parent and its text by now, since widths are measured from the texts.
    setBounds (0, 0, kDesignWidth, kDesignHeight);

    // The workspace: a fresh instance gets its pads and the default kit from
    // it; one that holds a state (restored by the host or left by an earlier
    // window) only lists it, so that state wins.
    changeWorkspaceButton.onClick = [this] { chooseWorkspace(); };
    getPackButton.onClick = [this] { downloadSamplePack(); };
    samplePack.setDialogParent (this);
    updatesGroup.dialogParent = this;
    // An installed pack becomes the workspace and is scanned as if the user had chosen it.
    // startingUp_ is false by the time this runs, so the rescan is an undo step of its own.
    samplePack.onInstalled = [this] (const juce::File& pack) {
        workspaceFolder = pack;
        rescanPack();
    };
    workspaceFolder = defaultPackDir();
    if (startedFresh_ && engine != nullptr)
    {
        // The pads the processor loaded before the window opened: shown until
        // the rescan lands, and what it copies instead of decoding them again.
        adoptEnginePads();
        // Shown at once because the rescan below may leave pads awaiting sounds that only come in
        // later.
        showPadLabels();
    }
    // While this is set, loadWorkspacePads opens no undo step. The rescan's own start is inside
    // the bracket; sounds that land later are not, and landAwaitedSounds keeps those out of the
    // steps itself.
    startingUp_ = true;
    // The argument means listing only: a window that found a held state lists the workspace's
    // files for the library and leaves the pads alone.
    rescanPack (! startedFresh_);
    startingUp_ = false;
    if (! startedFresh_)
        takeHeldDocument (host.heldDocument());
    // The pack offer comes once, from the message loop, to a window that still
    // exists, on a desktop that can take the alert's own window.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<DrumWindow> (this)] {
        if (safe != nullptr && desktopHasWindowManager())
            safe->promptForSamplePack();
    });
    // What the start-up left is the base of undo.
    if (documents != nullptr)
        documents->undo.reset();
    sharedUpdater->updater.checkIfDue();
}

DrumWindow::~DrumWindow()
{
    // Both listeners are members, so they are destroyed before the Component base that keeps
    // pointers to them. Taking them off first leaves no dangling pointer in its list.
    removeMouseListener (&undoWake);
    removeMouseListener (&keysFollowPresses);
    // Must go before padLoads: DocumentSounds holds a reference to it, and its destructor calls
    // stopFetching there for each file still on its way.
    documentSounds.reset(); // a change still loading is dropped unannounced
    padLoads.reset();       // a decode stops between blocks; nothing lands after this
    ticker.reset();
    documents.reset(); // its card and poll go before the controls they use
    themeStudioWindow.reset(); // the studio's window goes before the studio
    themeStudio.reset();
}

// Makes the save, load and undo side of the window and joins it to the background loading. The
// path of a sound is: a change starts in DocumentSounds, the worker decodes the file, onSoundIn
// passes it to landAwaitedSounds, and onReport tells what was refused.
void DrumWindow::buildDocuments()
{
    // Without an engine or a model there are no documents at all, which is why the rest of the
    // window tests the pointer before it uses them.
    if (engine == nullptr || model == nullptr)
        return;

    // Made first, because both the documents and DocumentSounds are handed a reference to it. It
    // has to outlive them.
    kitActions = std::make_unique<WindowKitActions> (*this);
    WindowDocuments::Hooks hooks;
    // The hooks read the window when they are called, not now, so a workspace chosen later is the
    // one they return.
    hooks.workspace = [this] { return workspaceFolder; };
    hooks.syncAll = [this] { syncPadControls(); };
    hooks.modelChanged = [this] { host.modelChanged(); };
    documents = std::make_unique<WindowDocuments> (*model, *engine, kitBench, *kitActions,
                                                   WindowDocuments::Controls { *this, kitCombo, ringsCombo, undoButton, redoButton },
                                                   std::move (hooks));
    // Without a loader there is no DocumentSounds, and the functions below that deal with landings
    // and refusals take their simpler branches.
    if (padLoads != nullptr)
    {
        // The install function is how a sound already at hand gets onto a pad without decoding.
        // Sounds that are not at hand take the other way, through onSoundIn.
        documentSounds = std::make_unique<DocumentSounds> (
            *padLoads, *kitActions, kitBench.pads, *engine, host,
            [this] (int pad, const juce::File& file, PadSamples::PadSound sound, juce::String* refusal) {
                return installPadSound (pad, file, std::move (sound), refusal);
            });
        documentSounds->onLoadingChanged = [this] {
            showLoading();
            updateStatus();
        };
        // DocumentSounds hands over one sound at a time, while landing works on a batch, so the
        // sound is wrapped in a vector of one. It is moved all the way, not copied.
        documentSounds->onSoundIn = [this] (PadLoads::Sound sound) {
            std::vector<PadLoads::Sound> sounds;
            sounds.push_back (std::move (sound));
            landAwaitedSounds (std::move (sounds));
        };
        // An empty file marks a change of several pads, told in one dialog. Otherwise the user
        // offered one file, and each refusal is told with its reason; pads count from 0 in the
        // code and from 1 for the user, so pad 0 is named as 1.
        documentSounds->onReport = [this] (const KitLoadReport& report, const juce::File& offered) {
            if (offered == juce::File())
            {
                documents->dialogs().showLoadReport (report);
                return;
            }
            for (const auto& refusal : report.unloadedSamples)
                documents->dialogs().showSampleNotLoaded (offered, refusal.reason, refusal.pad + 1);
        };
        // Asked by DocumentSounds as a change starts, before it is applied, so the claims of that
        // change name the history state that came before it.
        documentSounds->historyState = [this] { return documents->undo.history.currentState; };
        // From here on a change passed to the documents can use the background loading; the
        // pointer is borrowed and the window keeps ownership.
        documents->setSounds (documentSounds.get());
    }

    // The lambdas of the buttons use documents without a test. That holds because they are
    // assigned only here, after documents was made, and a window without documents returned above.
    undoButton.onClick = [this] { documents->undo.undo(); };
    redoButton.onClick = [this] { documents->undo.redo(); };
    // The chooser a menu item opens comes after the menu has gone.
    saveProjectButton.onClick = [this]
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Save Project (everything)");
        menu.addItem (2, "Save Rhythm Only");
        zib::ui::dialogs::showMenu (menu, juce::PopupMenu::Options().withMousePosition(), *this, [this] (int item) {
            item == 1 ? documents->saveProject() : documents->saveRhythm();
        });
    };
    loadProjectButton.onClick = [this]
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Load Project");
        menu.addItem (2, "Load Rhythm");
        zib::ui::dialogs::showMenu (menu, juce::PopupMenu::Options().withMousePosition(), *this, [this] (int item) {
            item == 1 ? documents->loadProject() : documents->loadRhythm();
        });
    };
    ringsPrevButton.onClick = [this] { documents->rings.step (-1); };
    ringsNextButton.onClick = [this] { documents->rings.step (+1); };
    ringsSaveButton.onClick = [this] { documents->rings.save (documents->dialogs(), workspaceFolder); };
    ringsLoadButton.onClick = [this] { documents->rings.load (documents->dialogs(), workspaceFolder); };
    kitPrevButton.onClick = [this] { documents->kits.step (-1); };
    kitNextButton.onClick = [this] { documents->kits.step (+1); };
    kitSaveButton.onClick = [this] { documents->saveKit(); };
    kitLoadButton.onClick = [this] { documents->loadKit(); };

    // Empty pads take their record's settings, so a snapshot of an empty pad
    // reads back as it was written; pads that hold a sample keep the engine's.
    // A held state's empty pads keep what the engine plays (the state's):
    // their record takes it instead.
    for (int i = 0; i < KitBench::kPads; ++i)
    {
        // The loop treats loaded and empty pads differently because an empty pad has no sound to
        // hold its settings, so the bench's record and the engine have to be made to agree in one
        // direction or the other.
        if (engine->isPadLoaded (i))
            continue;
        if (startedFresh_)
            kitBench.pads.pushPadParams (*engine, i, false);
        else
            PadSamples::adoptEngineSettings (kitBench.pads.settings[static_cast<std::size_t> (i)], engine->padConfig (i), 0);
    }
}

void DrumWindow::buildHeader()
{
    addAndMakeVisible (header);
    header.addAndMakeVisible (captionLayer);

    playButton.setTooltip ("Start / stop the sequencer (Shift-click or Esc also cuts the FX tails)");
    // A click does not flip the button's own lit state. The tick lights it from the host's
    // transport, so it shows what is playing and not what was clicked.
    playButton.setClickingTogglesState (false);
    header.addAndMakeVisible (playButton);

    swingKnob.setMini (true);
    // A first setting only: wireRhythmControls, called from buildMainPage, replaces range, default
    // and value with a scale of 0 to 100 that goes through swingPercent and swingFromPercent.
    swingKnob.setRange (50.0, 75.0, 1.0, false);
    swingKnob.setDefaultValue (50.0);
    swingKnob.setFormatter ([] (double v) { return juce::String (juce::roundToInt (v)) + "%"; });
    swingKnob.setValue (model->swing * 100.0, juce::dontSendNotification);
    header.addAndMakeVisible (swingKnob);

    undoButton.setTooltip ("Undo (Cmd/Ctrl+Z)");
    redoButton.setTooltip ("Redo (Shift+Cmd/Ctrl+Z)");
    exportFlow.useButton (exportButton);
    saveProjectButton.setTooltip ("Save the whole project, or just the rhythm");
    loadProjectButton.setTooltip ("Load a project or a rhythm");
    for (auto* b : { &undoButton, &redoButton, &exportButton, &saveProjectButton, &loadProjectButton })
        header.addAndMakeVisible (*b);

    // These are children of the caption layer and not of the header, so layoutHeader places them
    // in the layer's own coordinates.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &ringsPrevButton, &ringsCombo, &ringsNextButton, &ringsSaveButton, &ringsLoadButton, &monoRingsSwitch,
             &innerButton, &outerButton, &velocitySwitch, &kitPrevButton, &kitCombo, &kitNextButton, &kitSaveButton,
             &kitLoadButton })
        captionLayer.addAndMakeVisible (*c);
    // Neither button toggles itself. applyToolbarColours lights them from the model's ring
    // priority, which keeps exactly one of the pair lit whichever is clicked.
    innerButton.setClickingTogglesState (false);
    outerButton.setClickingTogglesState (false);

    applyToolbarColours();
}

void DrumWindow::buildMainPage()
{
    // The panel is the parent of everything in the loop, the two steppers and the rings card
    // included, so layoutMainPanel measures and places them all in panel coordinates.
    addAndMakeVisible (mainPanel);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &ringDisplay, &cycleBar, &centreLabel, &centrePadLabel,
                                                                         &centreRateLabel, &centreMuteChip, &centreSoloChip,
                                                                         &centrePadStepper, &centreRateStepper, &ringsCard,
                                                                         &multiSourceButton, &multiInputButton,
                                                                         &playOnSelectButton, &padGrid })
        mainPanel.addAndMakeVisible (*c);

    centreLabel.setFont (getDefaultFont (13.0f).boldened());
    centreLabel.setJustificationType (juce::Justification::centredLeft);
    padGrid.setAcceptsSampleDrops (true);

    // The rings card's shape: no presets or triplet, multiply shown, strips
    // beside the steppers, rows filling the card; the header's Velocity
    // switch stands in for its Accent switch.
    ringsCard.setPresets ({});
    ringsCard.setMultiplyVisible (true);
    ringsCard.setTripletVisible (false);
    ringsCard.accentSwitch().setVisible (false);
    ringsCard.setStripBeside (true);
    ringsCard.setCentreControls (true);
    ringsCard.setFillHeight (true);
    // The grid starts with every pad shown empty; loaded pads are marked later, when the engine's
    // pads or the workspace's are taken in.
    for (int pad = 0; pad < 16; ++pad)
        padGrid.setPadLoaded (pad, false);
    wireRhythmControls();

    multiSourceButton.setTooltip ("When on, a ring can drive several pads at once");
    multiInputButton.setTooltip ("When on, a pad can listen to several rings at once");
    playOnSelectButton.setTooltip ("When on, selecting or clicking a pad triggers it");
    for (auto* b : { &multiSourceButton, &multiInputButton, &playOnSelectButton })
    {
        // These three keep their state in the button itself, unlike the rhythm switches, which are
        // lit from the model. That is why applySectionColours passes their own state back when it
        // restyles them.
        b->setClickingTogglesState (true);
        b->setToggleState (true, juce::dontSendNotification);
    }
}

// Connects the rhythm controls both ways. Each callback writes the model first and publishes
// after, and each value shown is set without a notification, so showing the model never counts as
// an edit.
void DrumWindow::wireRhythmControls()
{
    swingKnob.setRange (0.0, 100.0, 1.0, false);
    swingKnob.setDefaultValue (0.0);
    swingKnob.setValue (swingPercent (model->swing), juce::dontSendNotification);
    // Every edit of the model is published as it is made: a host's save on
    // its own thread holds it once the call returns.
    swingKnob.onChange = [this] (double percent) {
        // The knob's percent is a scale of its own: swingFromPercent turns it into the model's
        // fraction, and swingPercent turns it back for display. Both directions must stay a pair,
        // or the knob would drift as it is refreshed.
        model->swing = swingFromPercent (percent);
        host.modelChanged();
    };

    // The lambda keeps only the window and the kind of switch, so one function serves all four.
    // What the click means is decided in clickSwitch, and the look is read back from the model
    // afterwards.
    const auto wireSwitch = [this] (juce::Button& button, RhythmSwitch control) {
        button.onClick = [this, control] {
            clickSwitch (*model, control);
            host.modelChanged();
            applyToolbarColours();
            // The rings card is drawn differently with velocity on, and no setter of the card is
            // called here, so it needs a repaint of its own.
            if (control == RhythmSwitch::velocity)
                ringsCard.repaint();
        };
    };
    wireSwitch (monoRingsSwitch, RhythmSwitch::monoRings);
    wireSwitch (innerButton, RhythmSwitch::inner);
    wireSwitch (outerButton, RhythmSwitch::outer);
    wireSwitch (velocitySwitch, RhythmSwitch::velocity);
    monoRingsSwitch.setTooltip ("Mono rings: one ring wins a collided step");
    innerButton.setTooltip ("Inner ring wins arbitration when Mono Rings is on");
    outerButton.setTooltip ("Outer ring wins arbitration when Mono Rings is on");
    velocitySwitch.setTooltip ("Velocity: hits follow the metric-stratum accent");

    // As wireSwitch, but a chip lights itself from switchLit and does not go through the toolbar's
    // colours. The chip is captured by reference, which holds because both chips are members of
    // the window.
    const auto wireChip = [this] (zib::ui::ToggleChip& chip, RhythmSwitch control) {
        chip.onClick = [this, &chip, control] {
            clickSwitch (*model, control);
            host.modelChanged();
            chip.setToggleState (switchLit (*model, control), juce::dontSendNotification);
        };
    };
    wireChip (centreMuteChip, RhythmSwitch::centreMute);
    wireChip (centreSoloChip, RhythmSwitch::centreSolo);
    centreMuteChip.setTooltip ("Mute the centre pulse");
    centreSoloChip.setTooltip ("Solo the centre pulse");

    // Wrapping makes the step after pad 15 pad 0, and the step before pad 0 pad 15.
    centrePadStepper.setRange (0, 15);
    centrePadStepper.setWrap (true);
    centrePadStepper.setFormatter ([] (int value) { return centrePadText (value); });
    // The model's centre pad can be negative, which the stepper's range of 0 to 15 cannot show;
    // such a value appears as pad 0 while the model keeps its own.
    centrePadStepper.setValue (std::max (model->centre.pad, 0), juce::dontSendNotification);
    centrePadStepper.onChange = [this] (int value) {
        // Stored in the bench's assignments and not in the model. syncPadRingMasks below takes it
        // from there, so writing the model directly here would be undone by the next such write.
        kitBench.assignments.centrePad = value;
        centrePadStepper.setValue (value, juce::dontSendNotification);
        syncPadRingMasks(); // writes the assignments into the model and publishes
    };
    centreRateStepper.setRange (0, kNumCentreRates - 1);
    centreRateStepper.setWrap (true);
    centreRateStepper.setFormatter ([] (int index) { return centreRateText (index); });
    centreRateStepper.setValue (model->centre.rate, juce::dontSendNotification);
    centreRateStepper.onChange = [this] (int index) {
        setCentreRate (*model, index);
        host.modelChanged();
    };

    // Levels are read from the host's model each time the card asks, so the card needs no refresh
    // when they change.
    ringsCard.levelSource = [this] (int ring) { return VelkaRing::ringLevels (host.model(), ring); };
    ringsCard.onChange = [this] { ringsCardEdited(); };
    syncRingsCard();
}

// Shows the model's rings on the card and remembers exactly what was shown. That record is the
// base for ringsCardEdited, so each place that changes what the card shows has to go through here.
void DrumWindow::syncRingsCard()
{
    for (int i = 0; i < kNumRings; ++i)
    {
        ringsCard.muteChip (i).setToggleState (model->rings[i].mute, juce::dontSendNotification);
        ringsCard.soloChip (i).setToggleState (model->rings[i].solo, juce::dontSendNotification);
    }
    ringsCard.setRings (cardRings (*model));
    ringsCardShown = cardShown (*model);
}

// Gathers the card's whole state and hands applyCardEdit both what was shown last and what stands
// there now. The card is then filled again from the model, so it shows the outcome in the model
// and the next edit is compared with that.
void DrumWindow::ringsCardEdited()
{
    CardShown edited;
    edited.rings = ringsCard.rings();
    for (int i = 0; i < kNumRings; ++i)
    {
        edited.mutes[static_cast<std::size_t> (i)] = ringsCard.muteChip (i).getToggleState();
        edited.solos[static_cast<std::size_t> (i)] = ringsCard.soloChip (i).getToggleState();
    }
    applyCardEdit (*model, ringsCardShown, edited);
    syncRingsCard();
    host.modelChanged();
}

// Assignments changed outside the window (a restored state) become the window's.
void DrumWindow::adoptRingPads()
{
    // Runs on every tick, so it starts from a copy of the window's own assignments and lets
    // adoptFrom say whether the model differs. In the usual case it returns false and nothing is
    // written, published or redrawn.
    RingPads shown;
    for (int r = 0; r < kNumRings; ++r)
    {
        shown.masks[static_cast<std::size_t> (r)] = static_cast<std::uint16_t> (kitBench.assignments.onsets[static_cast<std::size_t> (r)]);
        shown.inverts[static_cast<std::size_t> (r)] = static_cast<std::uint16_t> (kitBench.assignments.rests[static_cast<std::size_t> (r)]);
    }
    shown.centrePad = kitBench.assignments.centrePad;
    if (! shown.adoptFrom (*model))
        return;
    for (int r = 0; r < kNumRings; ++r)
    {
        kitBench.assignments.onsets[static_cast<std::size_t> (r)] = shown.masks[static_cast<std::size_t> (r)];
        kitBench.assignments.rests[static_cast<std::size_t> (r)] = shown.inverts[static_cast<std::size_t> (r)];
    }
    // All three kinds of assignment are copied back before syncPadRingMasks, which writes the
    // whole set into the model; an old centre pad left here would overwrite the one just taken in.
    kitBench.assignments.centrePad = shown.centrePad;
    syncPadRingMasks();
    centrePadStepper.setValue (std::max (kitBench.assignments.centrePad, 0), juce::dontSendNotification);
}

// Called from the tick when the host's count of edits made elsewhere has moved. It only shows the
// model: the values go in without notifications, so a host edit does not come back as an edit of
// the user's.
void DrumWindow::syncAllBenches()
{
    syncRingsCard();
    // The stutter's sound reaches the engine with the host's publication of
    // the model (modelChanged), as every other model edit does.
    if (stutterShown)
        stutterLink.showModel();
    centrePadStepper.setValue (std::max (model->centre.pad, 0), juce::dontSendNotification);
    centreRateStepper.setValue (model->centre.rate, juce::dontSendNotification);
    centreMuteChip.setToggleState (model->centre.mute, juce::dontSendNotification);
    centreSoloChip.setToggleState (model->centre.solo, juce::dontSendNotification);
    if (swingKnobFollows (swingKnob.value(), model->swing))
        swingKnob.setValue (swingPercent (model->swing), juce::dontSendNotification);
    applyToolbarColours();
}

void DrumWindow::buildPages()
{
    // Pages are added hidden, with addChildComponent; styleTabs decides which of them shows. A new
    // page needs a line there as well, or it never appears.
    addChildComponent (padCard);
    showInLibraryButton.setTooltip ("Show the pad's sample in the library");
    randomFillButton.setTooltip ("Fill all 16 pads with random sounds from the library");
    clearGridButton.setTooltip ("Clear the sounds from all 16 pads");
    addChildComponent (showInLibraryButton);
    addChildComponent (randomFillButton);
    addChildComponent (clearGridButton);
    addChildComponent (library);

    // The order of these names fixes the tab numbers: Library is 0, Sampler 1, Stutter 2, Mixer 3,
    // FX Bus 4, Main Out 5 and Settings 6. styleTabs writes these numbers out, so both must change
    // together.
    tabs.setOptions ({ "Library", "Sampler", "Stutter", "Mixer", "FX Bus", "Main Out", "Settings" });
    tabs.setSelectedIndex (samplerTab, juce::dontSendNotification);
    tabs.onChange = [this] (int index) { showTab (index); };
    addAndMakeVisible (pageClickGuard);
    addAndMakeVisible (tabs);

    mixer.setChannelCount (16);
    mixer.setSendName (0, "Aux A");
    mixer.setSendName (1, "Aux B");
    addChildComponent (mixer);
    addChildComponent (stutterCard);

    addChildComponent (fxBusPage);
    fxBusPage.addAndMakeVisible (auxAStrip);
    fxBusPage.addAndMakeVisible (auxBStrip);
    delayTypeControl.setCompact (true);
    auxAStrip.setHeaderControl (&delayTypeControl);
    // The two delay cards share strip A: layoutFxBus gives both the same area, and the type
    // control in the strip's header belongs to that pair.
    auxAStrip.addCard (digitalDelayCard, true);
    auxAStrip.addCard (analogDelayCard, false);
    auxBStrip.addCard (reverbCard, true);

    buildSettingsPage();
    styleTabs();

    addChildComponent (mainOutPage);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &masterFilterCard, &multibandCard, &saturationCard, &outputCard })
        mainOutPage.addAndMakeVisible (*c);

    addChildComponent (padFxRack);
}

void DrumWindow::buildSettingsPage()
{
    addChildComponent (settingsPage);
    settingsPage.addAndMakeVisible (themeSection);
    settingsPage.addAndMakeVisible (workspaceSection);

    workspaceFolderLabel.setFont (getDefaultFont (12.0f).boldened());
    workspacePathLabel.setFont (getDefaultFont (12.0f));
    workspacePathLabel.setJustificationType (juce::Justification::topLeft);
    // A minimum scale of 1 stops JUCE from squeezing the letters of a long path to make it fit the
    // label.
    workspacePathLabel.setMinimumHorizontalScale (1.0f);
    changeWorkspaceButton.setTooltip ("Choose the drum pack workspace folder");
    getPackButton.setTooltip ("Download and install ZIB Mossbank 1");
    for (juce::Component* c : std::initializer_list<juce::Component*> { &workspaceFolderLabel, &workspacePathLabel,
                                                                         &changeWorkspaceButton, &getPackButton })
        workspaceSection.addAndMakeVisible (*c);

    buildThemeControls();
}

void DrumWindow::buildThemeControls()
{
    nextThemeButton.setTooltip ("Switch to the next theme");
    editThemeButton.setTooltip ("Edit theme colours");
    themeCombo.setTooltip ("Select the active theme");
    fontCombo.setTooltip ("Choose the font for the whole app");
    for (auto* label : { &themeLabel, &fontLabel })
    {
        label->setFont (getDefaultFont (12.0f).boldened());
        label->setJustificationType (juce::Justification::centredLeft);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { &editThemeButton, &nextThemeButton, &themeLabel,
                                                                         &themeCombo, &fontLabel, &fontCombo })
        themeSection.addAndMakeVisible (*c);

    nextThemeButton.onClick = [this] { nextTheme(); };
    editThemeButton.onClick = [this] { openThemeStudio(); };

    fillThemeCombo();
    themeCombo.onChange = [this] {
        // JUCE keeps id 0 for no selection, so entries count from 1 and id k stands for theme k -
        // 1. The range test comes first because the list of themes is read again here and need not
        // be the one the combo was filled from.
        const int k = themeCombo.getSelectedId();
        const auto& themes = ZibDesign::allThemes();
        if (k < 1 || k > static_cast<int> (themes.size()))
            return;
        // Copied into a string of its own, so the id stays valid while the active theme is being
        // changed.
        const std::string id = themes[static_cast<std::size_t> (k - 1)].id;
        ZibDesign::setActiveTheme (id, &lookAndFeel());
        themeSwitched();
    };

    // Kept as a member because the combo holds only numbers: entry i has id i + 1, and onChange
    // looks the name up in this same list.
    fontChoices = availableFonts();
    for (int i = 0; i < fontChoices.size(); ++i)
        fontCombo.addItem (fontChoices[i], i + 1);
    syncFontCombo();
    fontCombo.onChange = [this] {
        const int k = fontCombo.getSelectedId();
        if (k >= 1 && k <= fontChoices.size())
            applyAppFont (fontChoices[k - 1]);
    };
}

// Clears and refills the names, then selects the active theme again, since clearing drops the
// selection. None of it notifies, so a refill does not switch the theme.
void DrumWindow::fillThemeCombo()
{
    themeCombo.clear (juce::dontSendNotification);
    const auto& themes = ZibDesign::allThemes();
    for (std::size_t i = 0; i < themes.size(); ++i)
        themeCombo.addItem (juce::String (themes[i].name), static_cast<int> (i) + 1);
    syncThemeCombo();
}

void DrumWindow::applyStartUpEffects()
{
    // A new engine's master compressor is off; an engine an earlier window
    // or the processor set up keeps its effects, and so does a held state.
    if (engine == nullptr || ! startedFresh_ || engine->getEffectsState().masterComp.enabled)
        return;
    // The preset is built from the effects the engine holds now and turned back into a state, so
    // the starting point is the engine's own setting and not a fixed table here.
    engine->setEffectsState (effectsFromPreset (startPreset (engine->getEffectsState())));
}

// ---------------------------------------------------------------------------
// Tabs

void DrumWindow::showTab (int index)
{
    // Exactly one of the flags below ends up true for a page's index, and none for the Sampler:
    // all six false is what means Sampler in styleTabs.
    pageClickGuard.pageSwitched();
    libraryShown = index == libraryTab;
    stutterShown = index == stutterTab;
    mixerShown = index == mixerTab;
    fxBusShown = index == fxBusTab;
    mainOutShown = index == mainOutTab;
    settingsShown = index == settingsTab;
    // The tick refreshes only the mixer's lights, and only while the mixer shows, so its full
    // state is brought up to date here before the page appears.
    if (mixerShown)
        syncMixer();
    styleTabs();
    if (stutterShown)
        stutterLink.showModel();
    if (mainOutShown && fxWiring != nullptr)
    {
        // The filter and compressor displays are drawn for a sample rate. Noting the rate just
        // shown keeps the tick from drawing them a second time for the same one.
        fxWiring->showFilter();
        fxWiring->showComp();
        windowTick.sampleRateShown (engine->getSampleRate());
    }
}

void DrumWindow::styleTabs()
{
    // The default of 1 is the Sampler, the page with no flag. With the single flag showTab sets,
    // the mixer gives 3, the FX bus 4, the main out 5 and the settings 6.
    int index = 1;
    if (libraryShown)
        index = 0;
    else if (mixerShown)
        index = stutterShown ? 2 : 3;
    else if (mainOutShown || fxBusShown || settingsShown)
        index = stutterShown ? 2 : (fxBusShown ? 4 : (mainOutShown ? 5 : 6));
    else if (stutterShown)
        index = 2;
    const bool samplerShown = ! (libraryShown || mixerShown || mainOutShown || fxBusShown || settingsShown || stutterShown);

    // Selected without a notification: showTab is the tabs' own callback and calls this function,
    // so a notification would lead straight back in.
    tabs.setSelectedIndex (index, juce::dontSendNotification);
    stutterCard.setVisible (stutterShown);
    mixer.setVisible (mixerShown);
    padCard.setVisible (samplerShown);
    showInLibraryButton.setVisible (samplerShown);
    library.setVisible (libraryShown);
    randomFillButton.setVisible (libraryShown);
    clearGridButton.setVisible (libraryShown);
    if (! libraryShown && library.isPreviewDecoding())
        library.stopPreview(); // it must not start once the Library has gone
    // Separate from the decode stopped above: a preview may still be decoding or already sounding
    // in the engine. A progress of zero or more is taken as one that sounds.
    if (! libraryShown && engine != nullptr && engine->previewProgress() >= 0.0f)
        engine->stopPreview();
    padFxRack.setVisible (samplerShown);
    mainOutPage.setVisible (mainOutShown);
    fxBusPage.setVisible (fxBusShown);
    settingsPage.setVisible (settingsShown);

    // The layout runs again because layoutTabRow places the buttons beside the tabs only while
    // they are visible. Before the first resize the stored area is empty and there is nothing to
    // lay out.
    if (layoutArea_.getWidth() >= 1 && layoutArea_.getHeight() >= 1)
        layoutWidgets (layoutArea_);
    repaint();
}

// ---------------------------------------------------------------------------
// Styling

void DrumWindow::styleToggleButton (juce::Button& button, bool on, juce::Colour onColour)
{
    // Serves as both restyle and setter: callers pass the state that should show. To restyle
    // without changing anything, a caller passes the button's own state, as applySectionColours
    // does.
    button.setColour (juce::TextButton::buttonColourId, ZIBColors::COLOR_SURFACE);
    button.setColour (juce::TextButton::buttonOnColourId, onColour);
    button.setColour (juce::TextButton::textColourOnId, zib::ui::ThemeRegistry::instance().resolve ("text.onActive"));
    button.setColour (juce::TextButton::textColourOffId, ZIBColors::COLOR_TEXT);
    setOutline (button, ZIBColors::COLOR_BORDER);
    // Changed only when it differs and without a notification, so lighting a button from the model
    // never runs its onClick.
    if (button.getToggleState() != on)
        button.setToggleState (on, juce::dontSendNotification);
    button.repaint();
}

void DrumWindow::applyToolbarColours()
{
    for (auto* b : { &playButton, &saveProjectButton, &loadProjectButton, &exportButton, &nextThemeButton, &editThemeButton })
        flatColours (*b);
    // Puts the button out even while the host plays. The next tick finds its state unlike the
    // transport's and lights it again.
    styleToggleButton (playButton, false, ZIBColors::COLOR_ACCENT);
    styleToggleButton (monoRingsSwitch, model->monoRings, ZIBColors::COLOR_ACCENT);
    // The two conditions are each other's opposite: any priority other than 0 lights Inner, and 0
    // lights Outer.
    styleToggleButton (innerButton, model->ringPriority != 0, ZIBColors::COLOR_ACCENT_SCALE);
    styleToggleButton (outerButton, model->ringPriority == 0, ZIBColors::COLOR_ACCENT_SCALE);
    styleToggleButton (velocitySwitch, model->accentOn, ZIBColors::COLOR_ACCENT);
}

void DrumWindow::applySectionColours()
{
    for (auto* label : { &workspaceFolderLabel, &fontLabel, &themeLabel })
        label->setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT);
    workspacePathLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT_DIM);
    statusShown = false; // the tick sets the status colour again

    for (auto* b : { &changeWorkspaceButton, &getPackButton, &nextThemeButton, &editThemeButton })
        styleToggleButton (*b, false, ZIBColors::COLOR_SURFACE);

    aboutStrip.productLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_ACCENT);
    aboutStrip.versionLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT);
    aboutStrip.buildLabel.setColour (juce::Label::textColourId, ZIBColors::COLOR_TEXT);
    aboutStrip.websiteLink.setColour (juce::HyperlinkButton::textColourId, ZIBColors::COLOR_ACCENT);

    centreLabel.setColour (juce::Label::textColourId, ringAccent (4));
    // Set again from the model, so the chips agree with it after every theme change too.
    centreMuteChip.setToggleState (model->centre.mute, juce::dontSendNotification);
    centreSoloChip.setToggleState (model->centre.solo, juce::dontSendNotification);

    for (auto* b : { &kitPrevButton, &kitNextButton, &ringsPrevButton, &ringsNextButton })
    {
        b->setColour (juce::TextButton::buttonColourId, ZIBColors::COLOR_SURFACE);
        b->setColour (juce::TextButton::textColourOffId, ZIBColors::COLOR_TEXT);
        setOutline (*b, ZIBColors::COLOR_BORDER);
    }

    for (auto* b : { &multiSourceButton, &multiInputButton, &playOnSelectButton })
        styleToggleButton (*b, b->getToggleState(), ZIBColors::COLOR_ACCENT);

    // Last, because it also lays the pages out and repaints the window, which then shows the
    // colours set above.
    styleTabs();
}

// JUCE calls this on each component when sendLookAndFeelChange runs, which is how a theme or font
// switch reaches the window itself. The ring backdrop is decided again as well, since it depends
// on whether the theme's surface and border colours are opaque.
void DrumWindow::lookAndFeelChanged()
{
    applyToolbarColours();
    applySectionColours();
    placeRingBackdrop();
}

// ---------------------------------------------------------------------------
// Theme and font

void DrumWindow::nextTheme()
{
    // The active theme moves first; syncThemeCombo then finds the new one by its id, and
    // themeSwitched redraws. The key for the previous theme takes the same three steps with -1.
    ZibDesign::cycleActiveTheme (1, &lookAndFeel());
    syncThemeCombo();
    themeSwitched();
}

// The end of every theme switch: colours re-read down the tree, the studio
// resynchronised, the dialogs that are up restyled, everything repainted.
void DrumWindow::themeSwitched()
{
    // Must come before sendLookAndFeelChange: the components read their colours from the
    // look-and-feel during that call and would otherwise pick up the old ones.
    lookAndFeel().applyThemeColours();
    sendLookAndFeelChange();
    if (themeStudio != nullptr)
        themeStudio->refreshFromRegistry();
    if (themeStudioWindow != nullptr)
        themeStudioWindow->setBackgroundColour (ZIBColors::COLOR_WINDOW);
    zib::ui::dialogs::restyleOpenDialogs();
    repaint();
}

// Finds the active theme by id and shows its entry. If no theme in the list has that id, the combo
// is left as it is.
void DrumWindow::syncThemeCombo()
{
    const std::string active (ZibDesign::activeThemeId());
    const auto& themes = ZibDesign::allThemes();
    for (std::size_t i = 0; i < themes.size(); ++i)
        if (themes[i].id == active)
        {
            themeCombo.setSelectedId (static_cast<int> (i) + 1, juce::dontSendNotification);
            return;
        }
}

juce::StringArray DrumWindow::availableFonts()
{
    // These two are listed without a look at the installed fonts; the names in the loop below only
    // when the system has them. The false in each contains call makes upper and lower case count.
    juce::StringArray fonts { "DejaVu Sans", "JetBrains Mono" };
    const auto installed = juce::Font::findAllTypefaceNames();
    for (const char* name : { "Lucida Grande", "Helvetica Neue", "Avenir Next", "Futura", "Menlo", "Segoe UI", "Arial",
                              "Verdana", "Tahoma", "Consolas", "Inter", "Roboto", "Noto Sans", "Ubuntu", "Cantarell" })
        if (installed.contains (name, false) && ! fonts.contains (name, false))
            fonts.add (name);
    // A font set earlier that is in neither list is added at the end, so the combo has an entry to
    // show for it.
    const juce::String current (std::string (ZibDesign::appFont()));
    if (current.isNotEmpty() && ! fonts.contains (current, false))
        fonts.add (current);
    return fonts;
}

void DrumWindow::syncFontCombo()
{
    const juce::String current (std::string (ZibDesign::appFont()));
    // A name not in the list has index -1, which becomes id 0, JUCE's value for no selection. The
    // third name has index 2 and so id 3.
    fontCombo.setSelectedId (fontChoices.indexOf (current, false) + 1, juce::dontSendNotification);
}

void DrumWindow::applyAppFont (const juce::String& name)
{
    // A copy taken before the font is changed, since the walk below compares each label with the
    // old name.
    const juce::String old (std::string (ZibDesign::appFont()));
    if (name == old)
        return;
    ZibDesign::setAppFont (name.toStdString());

    // Labels keep the font they were given: move those on the old UI font.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            auto font = label->getFont();
            // Labels on any other typeface, such as a fixed-width one given on purpose, are left
            // alone. Only the typeface name is replaced, so size and weight stay as each label had
            // them.
            if (font.getTypefaceName() == old)
            {
                font.setTypefaceName (name);
                label->setFont (font);
            }
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*this);

    sendLookAndFeelChange();
    // Button and label widths are measured from their texts, so the new font needs a full layout
    // and not only a repaint.
    resized();
    repaint();
}

// The studio and its window are made the first time they are asked for and then kept; later calls
// only show and refresh them, so the callbacks are wired once.
void DrumWindow::openThemeStudio()
{
    if (themeStudioWindow == nullptr)
    {
        themeStudio = std::make_unique<zib::ui::ZibThemeStudio>();
        // Each change in the studio comes through here, so the whole window shows it while the
        // user is still editing.
        themeStudio->onThemeChanged = [this] { reapplyActiveTheme(); };
        themeStudioWindow = std::make_unique<ThemeStudioWindow>();
        themeStudioWindow->frame.studio = themeStudio.get();
        // An edit neither saved nor reverted must not outlive the studio's window.
        themeStudioWindow->onClose = [this] { themeStudio->revertPendingEdit(); };
        themeStudioWindow->frame.addAndMakeVisible (*themeStudio);
        // The frame is a member of the studio window and the studio belongs to DrumWindow, so the
        // content is set as not owned. Ownership by the window would delete the frame twice.
        themeStudioWindow->setContentNonOwned (&themeStudioWindow->frame, false);
        themeStudioWindow->centreWithSize (1040, 760);
        themeStudioWindow->addToDesktop();
    }
    themeStudioWindow->show();
    themeStudio->refreshFromRegistry();
}

// The studio's counterpart of themeSwitched. It leaves the studio itself alone, since the change
// came from there, and refills the theme combo instead of only selecting in it, because the names
// are read afresh.
void DrumWindow::reapplyActiveTheme()
{
    ZibDesign::applyActiveTheme (&lookAndFeel());
    lookAndFeel().applyThemeColours();
    sendLookAndFeelChange();
    fillThemeCombo();
    resized();
    repaint();
    if (themeStudioWindow != nullptr)
    {
        themeStudioWindow->setBackgroundColour (ZIBColors::COLOR_WINDOW);
        themeStudioWindow->repaint();
    }
    zib::ui::dialogs::restyleOpenDialogs();
}

// ---------------------------------------------------------------------------
// Painting

void DrumWindow::paint (juce::Graphics& g)
{
    // The site is static, so it is made once and shared by every call; the scope object marks one
    // run from here to the function's end.
    static zib::ui::trace::Site site ("DrumWindow::paint");
    zib::ui::trace::Scope scope (site);

    g.fillAll (ZIBColors::COLOR_WINDOW);
    g.setColour (ZIBColors::COLOR_BORDER);

    // Shown within the window (the window itself may be off the desktop while
    // it is rendered into an image).
    auto shownWithin = [this] (const juce::Component& c) {
        // Walks from the component up to the window and asks each one for its own flag. A card
        // whose page is hidden is still visible by its own flag, so testing the card alone would
        // paint shadows of pages not shown.
        for (auto* p = &c; p != nullptr && p != this; p = p->getParentComponent())
            if (! p->isVisible())
                return false;
        return true;
    };
    // Turns a rectangle in the owner's coordinates into the window's and draws it 5 pixels right
    // and down. Children are painted after their parent, so an opaque card covers all but the
    // strips along its right and bottom edges: a card at 100, 200 has its shadow at 105, 205.
    auto shadow = [&] (const juce::Component& owner, juce::Rectangle<int> local) {
        if (local.getWidth() < 1 || local.getHeight() < 1 || ! shownWithin (owner))
            return;
        g.fillRect (getLocalArea (&owner, local).translated (kShadowOffset, kShadowOffset));
    };
    auto card = [&] (const juce::Component& c) { shadow (c, c.getLocalBounds()); };

    // The header, the main panel and the stutter card are each one component drawn as several
    // boxes, so they give their boxes one by one. A shadow of their whole bounds would show
    // through the gaps between the boxes.
    shadow (header, header.topRow);
    shadow (header, header.bottomRow);
    for (const auto& box : mainPanel.boxes)
        shadow (mainPanel, box);
    card (ringsCard);
    card (themeSection);
    card (workspaceSection);
    card (updatesGroup);
    shadow (stutterCard, stutterCard.stutterColumn());
    shadow (stutterCard, stutterCard.shapeColumn());
    shadow (stutterCard, stutterCard.autoColumn());
    card (library);
    card (padCard);
    card (mixer);
    card (reverbCard);
    card (digitalDelayCard);
    card (analogDelayCard);
    card (padFxRack.filterCard);
    card (padFxRack.distortionCard);
    card (masterFilterCard);
    card (multibandCard);
    card (saturationCard);
    card (outputCard);
}

// ---------------------------------------------------------------------------
// Layout

void DrumWindow::resized()
{
    static zib::ui::trace::Site site ("DrumWindow::resized");
    zib::ui::trace::Scope scope (site);

    layoutWidgets (insetBy (getLocalBounds(), kMargin));
    // The guard covers the whole window, margins included, so it gets the full bounds and not the
    // inset area.
    pageClickGuard.setBounds (getLocalBounds());
    // Runs once, at the first size that is not empty. styleTabs settles which page shows and lays
    // the same area out again with that visibility.
    if (! laidOutOnce_ && getWidth() >= 1)
    {
        laidOutOnce_ = true;
        styleTabs();
    }
}

// Splits the area from top to bottom and keeps it in layoutArea_, so styleTabs can lay out again
// without a resize. The pieces are cut from rest in order, and each helper gets its own.
void DrumWindow::layoutWidgets (juce::Rectangle<int> area)
{
    layoutArea_ = area;
    auto rest = area;
    const int fullHeight = area.getHeight();

    layoutHeader (takeTop (rest, kHeaderHeight));
    takeTop (rest, 16);
    // The main panel takes what the fixed bands leave. With an area 900 high, u is 900 - 136 - 16
    // - 300 = 448 and the panel 432; after the gap of 16, the tab row of 28 and the gap of 10, the
    // pages get 262. A low window shrinks the panel to 0 first.
    const int u = std::max (fullHeight - kHeaderHeight - 16 - kTabBand, 0);
    layoutMainPanel (takeTop (rest, std::max (u - 16, 0)));
    takeTop (rest, 16);
    const auto tabRow = takeTop (rest, kButtonHeight);
    takeTop (rest, 10);
    layoutTabRow (tabRow, rest);
}

// Lays out two boxes 16 apart. At the full 136 the first is 64 high, the second starts at 80 and
// is 56 high, and the inset of 14 on each side leaves rows of 36 and 28 for the controls.
void DrumWindow::layoutHeader (juce::Rectangle<int> area)
{
    header.setBounds (area);
    const int w = area.getWidth(), h = area.getHeight();
    header.topRow = { 0, 0, w, std::min (h, kRowOneHeight) };
    const int rowTwoTop = header.topRow.getHeight() + std::clamp (h - kRowOneHeight, 0, 16);
    header.bottomRow = { 0, rowTwoTop, w, std::max (h - rowTwoTop, 0) };

    const int innerWidth = std::max (w - 28, 0);
    juce::Rectangle<int> row (14, 14, innerWidth, std::max (header.topRow.getHeight() - 28, 0));

    // Only visible knobs take part, so a hidden one leaves no hole in the row and is not counted
    // in the width below.
    std::vector<zib::ui::RingKnob*> knobs;
    for (auto* knob : { &swingKnob, &volumeKnob })
        if (knob->isVisible())
            knobs.push_back (knob);

    const int mark = HeaderPanel::markWidth();
    int knobSpan = 0;
    for (auto* knob : knobs)
        knobSpan += knob->naturalWidth() + 16;
    const int rightSpan = undoButton.naturalWidth() + redoButton.naturalWidth() + saveProjectButton.naturalWidth()
                          + loadProjectButton.naturalWidth();
    // Shares the free width equally between the space after the mark and the space before Export.
    // The 48 is the sum of the gaps among the right-hand buttons, 8 + 16 + 8 + 16, and the 88 is
    // the Play button. If the row is 1200 wide and everything in it takes 1000, each gap is 100.
    int gap = (innerWidth - (rightSpan + mark) - (88 + knobSpan + exportButton.naturalWidth()) - 48) / 2;
    // In a narrow window the free width can be small or negative; the gap then stays at 24 and the
    // clamped takes below shorten the last pieces.
    gap = std::max (gap, 24);

    header.markArea = takeLeft (row, std::min (innerWidth, mark));

    // The right-hand buttons first, so a cramped row squeezes the middle.
    loadProjectButton.setBounds (centredIn (takeRight (row, loadProjectButton.naturalWidth()), kButtonHeight));
    takeRight (row, 8);
    saveProjectButton.setBounds (centredIn (takeRight (row, saveProjectButton.naturalWidth()), kButtonHeight));
    takeRight (row, 16);
    redoButton.setBounds (centredIn (takeRight (row, redoButton.naturalWidth()), kButtonHeight));
    takeRight (row, 8);
    undoButton.setBounds (centredIn (takeRight (row, undoButton.naturalWidth()), kButtonHeight));
    takeRight (row, 16);
    exportButton.setBounds (centredIn (takeRight (row, exportButton.naturalWidth()), kButtonHeight));

    takeLeft (row, gap);
    playButton.setBounds (centredIn (takeLeft (row, 88), kButtonHeight));
    for (auto* knob : knobs)
    {
        takeLeft (row, 16);
        knob->setBounds (centredIn (takeLeft (row, knob->naturalWidth()), 34));
    }

    // Row two: the caption layer with the preset controls and switches.
    captionLayer.setBounds (14, rowTwoTop + 14, innerWidth, std::min (std::max (header.bottomRow.getHeight() - 28, 0), 28));
    auto line = captionLayer.getLocalBounds();
    // Filled anew on every layout; without the clear the captions would pile up and be drawn at
    // old places as well.
    captionLayer.captions.clear();
    const auto ringsCaption = takeLeft (line, captionSlot ("Rings"));
    ringsPrevButton.setBounds (takeLeft (line, 28));
    takeLeft (line, 6);
    ringsCombo.setBounds (takeLeft (line, 150));
    takeLeft (line, 6);
    ringsNextButton.setBounds (takeLeft (line, 28));
    takeLeft (line, 6);
    ringsSaveButton.setBounds (takeLeft (line, ringsSaveButton.naturalWidth()));
    takeLeft (line, 6);
    ringsLoadButton.setBounds (takeLeft (line, ringsLoadButton.naturalWidth()));
    takeLeft (line, 6);

    // The kit controls are taken from the right before the switches are placed, so the switches
    // are centred in what is left between the two groups and not in the whole row.
    kitLoadButton.setBounds (takeRight (line, kitLoadButton.naturalWidth()));
    takeRight (line, 6);
    kitSaveButton.setBounds (takeRight (line, kitSaveButton.naturalWidth()));
    takeRight (line, 6);
    kitNextButton.setBounds (takeRight (line, 28));
    takeRight (line, 6);
    kitCombo.setBounds (takeRight (line, 150));
    takeRight (line, 6);
    kitPrevButton.setBounds (takeRight (line, 28));
    takeRight (line, 6);
    const auto kitCaption = takeRight (line, captionSlot ("Kit"));
    captionLayer.captions.push_back ({ ringsCaption, "Rings" });
    captionLayer.captions.push_back ({ kitCaption, "Kit" });

    // Inner and Outer both get the width of the wider one, so the pair looks like one control with
    // two halves.
    const int pair = std::max (innerButton.naturalWidth(), outerButton.naturalWidth());
    const int group = std::min (line.getWidth(), monoRingsSwitch.naturalWidth() + 2 * pair + velocitySwitch.naturalWidth() + 30);
    auto switches = line.withSizeKeepingCentre (group, line.getHeight());
    // Centres a switch of 24 in the row: in a slot of 28 it starts 2 down and ends 2 above the
    // bottom. A slot lower than that gives a smaller height, never a negative one.
    auto switchBounds = [&] (juce::Rectangle<int> slot) { return slot.withTrimmedTop (std::min (2, slot.getHeight())).withHeight (std::min (24, std::max (slot.getHeight() - 2, 0))); };
    monoRingsSwitch.setBounds (switchBounds (takeLeft (switches, monoRingsSwitch.naturalWidth())));
    takeLeft (switches, 16);
    innerButton.setBounds (takeLeft (switches, pair));
    // Moved 2 pixels left so its border lies over the Inner button's and the two share an edge.
    // The shift is limited to Inner's width, for a row so narrow that Inner has none.
    outerButton.setBounds (takeLeft (switches, pair).translated (-std::min (2, innerButton.getWidth()), 0));
    takeLeft (switches, 16);
    velocitySwitch.setBounds (switchBounds (takeLeft (switches, velocitySwitch.naturalWidth())));
    captionLayer.repaint();
    header.repaint();
}

// Places the ring box on the left, the rings card in the middle and the pad box on the right. The
// ring box's width depends on where the rings card puts its rows, so the card is placed once for
// measuring and again at its final position.
void DrumWindow::layoutMainPanel (juce::Rectangle<int> area)
{
    mainPanel.setBounds (area);
    const int w = area.getWidth(), h = area.getHeight();
    // The pad box is 38 narrower than the panel is high. With a height of 432 it is 394 wide, and
    // its grid has a side of 432 - 48 = 384, which leaves 5 pixels at the left and right. The rest
    // of the width, less a gap of 16, is l.
    const int s = std::clamp (h - 38, 0, w);
    const int l = std::max (w - s - 16, 0);

    // Pad block: the three switches, then the pad grid.
    juce::Rectangle<int> toggles (w - s + 14, 14, std::max (s - 28, 0), std::min (kButtonHeight, h));
    // A third of the width inside the padding of 28, less two gaps of 8. For a box of 394 that is
    // 116; the third button takes what remains, 118, so the rounding never shows as a gap at the
    // right.
    const int b = std::max ((s - 28 - 16) / 3, 0);
    multiSourceButton.setBounds (takeLeft (toggles, b));
    takeLeft (toggles, 8);
    multiInputButton.setBounds (takeLeft (toggles, b));
    takeLeft (toggles, 8);
    playOnSelectButton.setBounds (toggles);
    const int side = std::max (h - 48, 0);
    // In a panel 432 high the grid starts at 28 + 10 + 5 = 43 and ends at 427, 5 above the bottom
    // edge.
    padGrid.setBounds (w - s + 5, 28 + std::clamp (h - 56, 0, 10) + 5, std::min (side, s), side);
    // A sample dragged from the library is shown at the size of a pad, so the library learns the
    // pad size whenever the grid changes. An empty grid is skipped and the last size stays.
    if (const int pad = padGrid.padRect (0).getWidth(); pad >= 1)
        library.setDragCardSize (pad);

    // The rings card is placed once to measure its rows.
    ringsCard.setBounds (416, 0, std::max (l - 416, 0), h);
    struct
    {
        juce::Rectangle<int> mute, steps, hits;
    } ring;
    // The controls of the rings card are nested inside it; this brings their bounds into the
    // panel's coordinates, where the centre row is placed.
    auto inPanel = [this] (juce::Component& c) { return mainPanel.getLocalArea (&c, c.getLocalBounds()); };
    ring.mute = inPanel (ringsCard.muteChip (3));
    ring.steps = inPanel (ringsCard.stepsControl (3));
    ring.hits = inPanel (ringsCard.hitsControl (3));
    const int cy = ring.mute.getCentreY();

    // The ring box is as wide as the middle of ring 3's row is deep, plus 4, which keeps the area
    // above that row about square. It cannot grow past l, the space left of the pad box.
    const int c = std::clamp (cy + 4, 0, l);
    const juce::Rectangle<int> bar (14, 14, std::max (c - 28, 0), 28);
    cycleBar.setBounds (bar);
    const int d = std::max (nearest ((cy - 64) / 0.826), 0);
    // Centred over the cycle bar. With the row's middle at 380, d is 383 and the square starts at
    // y 166 - 191 + 60 = 35, while the bar reaches down to 42.
    ringDisplay.setBounds (14 + bar.getWidth() / 2 - d / 2, (cy - 48) / 2 - d / 2 + 60, d, d);
    // The display's square reaches up over the bar's lower edge, so the bar has to lie in front or
    // its bottom would be covered.
    cycleBar.toFront (false);

    // The centre row lines up with ring 3's row.
    const int rowY = ring.mute.getY(), rowH = ring.mute.getHeight();
    const int labelWidth = nearest (centreLabel.getFont().getStringWidthFloat (centreLabel.getText())) + 10;
    centreLabel.setBounds (14, rowY, std::min (labelWidth, bar.getWidth()), rowH);
    // The chips are placed from the bar's right end: Solo is 28 wide, and Mute starts 32 to its
    // left, which leaves 4 between them. Neither goes left of 14 in a narrow box.
    centreSoloChip.setBounds (std::max (14 + bar.getWidth() - 28, 14), rowY, std::min (28, bar.getWidth()), rowH);
    centreMuteChip.setBounds (std::max (centreSoloChip.getX() - 32, 14), rowY, std::min (28, bar.getWidth()), rowH);
    const int stepperW = ring.steps.getWidth();
    const int stepperGap = ring.hits.getX() - ring.steps.getRight();
    // The steppers copy the width and spacing of the card's own pair, so the centre row looks like
    // one more ring row. The pair is then centred under the bar.
    const int pairWidth = 2 * stepperW + stepperGap;
    const int pairX = 14 + (bar.getWidth() - pairWidth) / 2;
    centrePadStepper.setBounds (pairX, ring.steps.getY(), stepperW, ring.steps.getHeight());
    centreRateStepper.setBounds (pairX + stepperW + stepperGap, ring.steps.getY(), stepperW, ring.steps.getHeight());
    // The labels give way to the captions the panel draws above the steppers, filled in below.
    centrePadLabel.setVisible (false);
    centreRateLabel.setVisible (false);

    // The final place: 16 right of the ring box and ending at l, 16 before the pad box. The height
    // is the same as in the measuring pass, which is what the vertical positions taken from it
    // rely on.
    ringsCard.setBounds (c + 16, 0, std::max (l - c - 16, 0), h);

    mainPanel.captions.clear();
    mainPanel.captions.push_back ({ { centrePadStepper.getX(), centrePadStepper.getY() - 14, stepperW, 14 }, "Pad" });
    mainPanel.captions.push_back ({ { centreRateStepper.getX(), centreRateStepper.getY() - 14, stepperW, 14 }, "Rate" });
    // The window's paint draws a shadow for each of these boxes, and placeRingBackdrop below tests
    // the display against them, so they have to be set before that call.
    mainPanel.boxes = { { 0, 0, c, h }, { w - s, 0, s, h } };
    mainPanel.repaint();
    placeRingBackdrop();
}

// Inside an opaque card the ring display draws the panel under it itself, so
// its many repaints while playing leave the window and panel paints out.
void DrumWindow::placeRingBackdrop()
{
    const auto square = ringDisplay.getBounds();
    const bool covered = std::any_of (mainPanel.boxes.begin(), mainPanel.boxes.end(),
                                      [&] (const juce::Rectangle<int>& box) { return box.contains (square); });
    // All conditions must hold: if the square sticks out of its box, or a theme's colour lets the
    // window show through, the panel alone would not give the right background, and the display
    // goes without a backdrop.
    if (! (covered && ZIBColors::COLOR_SURFACE.isOpaque() && ZIBColors::COLOR_BORDER.isOpaque()))
    {
        ringDisplay.setBackdrop (nullptr);
        return;
    }
    ringDisplay.setBackdrop ([this] (juce::Graphics& g) {
        // Moves the origin back by the display's position, so the panel's drawing lines up: the
        // display's top left pixel shows the panel's point at that position.
        g.setOrigin (-ringDisplay.getPosition());
        mainPanel.paint (g);
    });
}

void DrumWindow::layoutTabRow (juce::Rectangle<int> row, juce::Rectangle<int> content)
{
    // Tabs are taken first and the buttons from the right of what remains, so in a narrow window
    // the buttons shrink and the tabs stay whole. Hidden buttons are skipped, which is why a
    // change of page needs a new layout.
    auto strip = row;
    tabs.setBounds (takeLeft (strip, std::min (tabs.naturalWidth(), row.getWidth())));
    if (showInLibraryButton.isVisible())
    {
        showInLibraryButton.setBounds (takeRight (strip, showInLibraryButton.naturalWidth()));
        takeRight (strip, 8);
    }
    if (randomFillButton.isVisible())
    {
        randomFillButton.setBounds (takeRight (strip, randomFillButton.naturalWidth()));
        takeRight (strip, 8);
        clearGridButton.setBounds (takeRight (strip, clearGridButton.naturalWidth()));
    }

    const int x = content.getX(), top = content.getY(), w = content.getWidth(), ch = content.getHeight();
    library.setBounds (content);

    // Up to this width there is no room for the pad effects beside the pad card. The rack gets
    // empty bounds, so it takes no space even though styleTabs leaves it visible, and the card
    // fills the page.
    if (w <= 1255)
    {
        padFxRack.setBounds ({});
        padCard.setBounds (content);
    }
    else
    {
        // The rack grows until the page is 1456 wide, then the pad card takes the rest. At 1400
        // the card is 640 wide and the rack 752; at 1600 they are 784 and 808. The gap between
        // them is 8 in both cases.
        const int k = std::min (w, 1456);
        padFxRack.setBounds (x + w - k + 648, top, k - 648, std::min (ch, 326));
        padCard.setBounds (x, top, w - k + 640, ch);
    }

    // The mixer is at most 320 high and centred vertically; on a lower page it takes the full
    // height and starts at the top.
    const int mixerHeight = std::min (ch, 320);
    mixer.setBounds (x, top + (ch - mixerHeight) / 2, w, mixerHeight);
    const int stutterWidth = std::min (w, 1400);
    stutterCard.setBounds (x + (w - stutterWidth) / 2, top, stutterWidth, std::min (ch, 262));

    mainOutPage.setBounds (content);
    fxBusPage.setBounds (content);
    settingsPage.setBounds (content);
    // The cards are children of their pages, so these layouts get the page's size with its corner
    // at 0, 0 and not its place in the window.
    layoutFx (content.withZeroOrigin());
    layoutFxBus (content.withZeroOrigin());
    layoutSettings (content.withZeroOrigin());
}

// Four cards with three gaps of 16. A page 1448 wide has 1400 to share: the filter gets a quarter,
// 350, saturation and output 22 percent each, 308, and the multiband card the remaining 434. Past
// the limits of 400 and 440 all further width goes to the multiband card.
void DrumWindow::layoutFx (juce::Rectangle<int> content)
{
    const int w = content.getWidth();
    auto row = content.withHeight (std::min (content.getHeight(), 326));
    const int room = std::max (w - 48, 0);
    const int f = std::min (room / 4, 400);
    const int o = std::min (room * 22 / 100, 440);
    const int m = std::max (room - f - 2 * o, 0);
    masterFilterCard.setBounds (takeLeft (row, f));
    takeLeft (row, 16);
    multibandCard.setBounds (takeLeft (row, m));
    takeLeft (row, 16);
    saturationCard.setBounds (takeLeft (row, o));
    takeLeft (row, 16);
    outputCard.setBounds (takeLeft (row, o));
}

void DrumWindow::layoutFxBus (juce::Rectangle<int> content)
{
    const int w = content.getWidth();
    // Two fifths of the width without the gap go to strip A. For 1448 that is 572; b is 876, of
    // which the gap takes 16, and strip B gets 860, a ratio of two to three.
    const int a = std::clamp ((2 * w - 32) / 5, 0, 576);
    const int b = std::clamp (w - a, 0, 972);
    // The limits of 576 and 972 hold the row to 1548 at most; on a wider page it is centred.
    auto row = juce::Rectangle<int> (content.getX() + (w - (a + b)) / 2, content.getY(), a + b, std::min (content.getHeight(), 352));
    auxAStrip.setBounds (takeLeft (row, a));
    takeLeft (row, 16);
    auxBStrip.setBounds (row);

    digitalDelayCard.setBounds (auxAStrip.cardArea());
    analogDelayCard.setBounds (auxAStrip.cardArea());
    reverbCard.setBounds (auxBStrip.cardArea());
    // setBounds calls resized only when the size changes. Calling it here makes the cards lay
    // themselves out again even when their bounds are the same, for instance after a change of
    // font.
    digitalDelayCard.resized();
    analogDelayCard.resized();
    reverbCard.resized();
}

void DrumWindow::layoutSettings (juce::Rectangle<int> content)
{
    // Given again at each layout, so these labels follow the app font, whose change ends in a
    // layout.
    for (auto* label : { &workspaceFolderLabel, &themeLabel, &fontLabel })
        label->setFont (getDefaultFont (12.0f).boldened());

    auto rest = content;
    const auto updates = takeRight (rest, std::min (content.getWidth(), 520));
    updatesGroup.setBounds (updates);
    takeRight (rest, 16);

    const int sectionHeight = std::max ((content.getHeight() - 16) / 2, 0);
    std::vector<SettingsSection*> sections;
    // Hidden sections are left out and the last visible one takes all that remains, so one section
    // alone fills the column and a pair differs by the rounding at most.
    for (auto* section : { &themeSection, &workspaceSection })
        if (section->isVisible())
            sections.push_back (section);
    for (std::size_t i = 0; i < sections.size(); ++i)
    {
        const bool last = i + 1 == sections.size();
        sections[i]->setBounds (last ? rest : takeTop (rest, sectionHeight));
        if (! last)
            takeTop (rest, 16);
    }

    // Workspace section.
    {
        const auto inner = insetBy (workspaceSection.getLocalBounds(), 14);
        auto band = inner.withHeight (std::min (inner.getHeight(), 30));
        getPackButton.setBounds (centredIn (takeRight (band, getPackButton.naturalWidth()), kButtonHeight));
        takeRight (band, 10);
        changeWorkspaceButton.setBounds (centredIn (takeRight (band, changeWorkspaceButton.naturalWidth()), kButtonHeight));
        workspacePathLabel.setBounds (inner.withTrimmedTop (std::min (inner.getHeight(), 40)));
        // The path label takes the whole space under the buttons; the folder label gets empty
        // bounds and so does not show.
        workspaceFolderLabel.setBounds ({});
    }

    // Theme section.
    {
        const auto inner = insetBy (themeSection.getLocalBounds(), 14);
        // The long texts are set back first, because an earlier and narrower layout may have left
        // the short ones and the widths below are measured from the text.
        nextThemeButton.setButtonText ("Next Theme");
        editThemeButton.setButtonText ("Edit Theme");
        if (nextThemeButton.naturalWidth() + editThemeButton.naturalWidth() + 10 > inner.getWidth() - 70)
        {
            nextThemeButton.setButtonText ("Next");
            editThemeButton.setButtonText ("Edit");
        }
        const int bandHeight = std::min (inner.getHeight(), 30);
        auto band = inner.withHeight (bandHeight);
        nextThemeButton.setBounds (centredIn (takeRight (band, nextThemeButton.naturalWidth()), kButtonHeight));
        takeRight (band, 10);
        editThemeButton.setBounds (centredIn (takeRight (band, editThemeButton.naturalWidth()), kButtonHeight));

        auto rows = inner.withTrimmedTop (bandHeight);
        const int r = rows.getHeight();
        // Spreads what two rows of 28 leave, between 2 and 10 pixels for each gap. With r at 65
        // the gap is (65 - 56) / 2 = 4; from 76 on it stays at 10; below 60 it is 2 and the second
        // row is cut short.
        const int gap = r < 60 ? 2 : std::min ((r - 56) / 2, 10);
        takeTop (rows, gap);
        auto first = takeTop (rows, kButtonHeight);
        // Both labels are 110 wide, so the theme and font combos start at the same x.
        themeLabel.setBounds (takeLeft (first, std::min (inner.getWidth(), 110)));
        themeCombo.setBounds (first);
        takeTop (rows, gap);
        auto second = takeTop (rows, kButtonHeight);
        fontLabel.setBounds (takeLeft (second, std::min (inner.getWidth(), 110)));
        fontCombo.setBounds (second);
    }
}

// ---------------------------------------------------------------------------
// Timer

void DrumWindow::tick()
{
    static zib::ui::trace::Site site ("DrumWindow::tick");
    zib::ui::trace::Scope scope (site);

    // Edits made while no audio runs (a Standalone without a sound card) are
    // kept: the engine's queue is emptied here before it can refuse them.
    makeEngineRoom();
    uncoveredRepaint.check();

    // The compressor cards on every second tick.
    if ((++compFeedTicks & 1) == 0)
        feedCompCards();
    // The synced delay follows the rhythm's tempo: no edit of the user's.
    if (engine != nullptr && busWiring != nullptr && delayTempoMoved (model->bpm, busWiring->delayTempoSeen, digitalDelayCard))
    {
        const DrumUiHost::NotAnEdit following (host);
        followDelayTempo (model->bpm, busWiring->delayTempoSeen, digitalDelayCard, *engine);
    }

    // A steady clock, so a change of the system's time cannot make the measured interval between
    // ticks jump or run backwards.
    const auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds> (
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    windowTick.measure (static_cast<std::int64_t> (nowNs));

    // The filter and compressor displays are redrawn only when the rate is not the one noted last.
    // It can change while the window is open, when the host or the sound card switches.
    if (engine != nullptr && fxWiring != nullptr && windowTick.sampleRateMoved (engine->getSampleRate()))
    {
        fxWiring->showFilter();
        fxWiring->showComp();
    }

    windowTick.readHost();
    const bool playing = windowTick.hostPlaying();
    // Restyled only when it shows the other state: a restyle repaints it.
    if (playButton.getToggleState() != playing || playButton.getButtonText() != (playing ? "Stop" : "Play"))
    {
        playButton.setButtonText (playing ? "Stop" : "Play");
        styleToggleButton (playButton, playing, ZIBColors::COLOR_ACCENT);
    }

    // The callbacks WindowTick uses to reach the window. The flash ones are needed by drainFlashes
    // just below, the sample ones only by adoptHostSamples further on, so they are filled in
    // there.
    WindowTick::Targets targets;
    targets.flashPad = [this] (int pad, juce::Colour colour) { padGrid.flashPad (pad, colour); };
    targets.flashStep = [this] (RingStep step) { flashRingStep (step); };
    // Flashes are matched with the model the display is showing and not the newest one; the
    // display gets the newer model later in this same tick.
    windowTick.drainFlashes (ringDisplay.shownModel(), targets);
    windowTick.publish();
    // The host's own edits of the model (its parameters, taken in by the
    // publication) reach every control that shows them.
    if (const auto edits = host.modelEditsElsewhere(); edits != modelEditsSeen)
    {
        // Noted before the controls are refreshed, so each move of the count leads to one refresh.
        // The test is for a different count and not a larger one.
        modelEditsSeen = edits;
        syncAllBenches();
    }

    // After the publication, so assignments that arrived with it are taken in during this same
    // tick.
    adoptRingPads();

    // Pads the host changed: samples it set, then mute and solo flags.
    targets.padSampleRef = [this] (int pad) {
        // No file gives an empty name, so an empty pad and a host without a sample for it compare
        // as equal.
        const auto& file = kitBench.pads.files[static_cast<std::size_t> (pad)];
        return file == juce::File() ? juce::String() : sampleRef (file);
    };
    targets.padFileName = [this] (int pad) { return kitBench.pads.files[static_cast<std::size_t> (pad)].getFileName(); };
    targets.padHolds = [this] (int pad, const juce::String& name) {
        const auto& file = kitBench.pads.files[static_cast<std::size_t> (pad)];
        // Compared as files and not as names: two different spellings that resolve to the same
        // file count as the same sample, and the pad is not taken in again.
        return file != juce::File() && resolveSampleRef (name) == file;
    };
    targets.adoptSample = [this] (int pad, const juce::String& name) { adoptHostSample (pad, name); };
    // Calls adoptSample for pads whose host sample differs from the window's, judged by the
    // callbacks above. Loading states are shown after it, since a sample taken in ends its pad's
    // wait.
    windowTick.adoptHostSamples (targets);
    showLoading();
    adoptPadFlags (*model, shownPadMute, shownPadSolo, [this] (int pad, bool muted, bool soloed) {
        const DrumUiHost::NotAnEdit following (host);
        // The host's flags: what the engine already plays is not sent again.
        if (engine != nullptr && engine->padConfig (pad).mute != muted)
            engine->setPadMute (pad, muted);
        // Mute and solo are compared one by one with the engine's setting, so a change of one does
        // not send the other again. The pad grid and the mixer are told in any case.
        if (engine != nullptr && engine->padConfig (pad).solo != soloed)
            engine->setPadSolo (pad, soloed);
        padGrid.setPadMuted (pad, muted);
        padGrid.setPadSoloed (pad, soloed);
        mixer.setMute (pad, muted);
        mixer.setSolo (pad, soloed);
    });

    // The lights are followed while the page shows and also while they are stale, so a stutter
    // that ends with its page hidden does not leave a light on.
    if (stutterShown || stutterLink.lightsStale())
        stutterLink.syncLights();

    // Read once and used for both the ring display and the card, so their playheads stand on the
    // same step within a frame.
    const int shownTick = windowTick.shownTick();
    ringDisplay.setModel (*model, shownTick);
    ringsCard.setTick (shownTick);
    // Repaints what moved: the playhead cells, the flashes still fading.
    ringDisplay.decay (windowTick.tickSeconds());
    // The host counts quarters and the bar wants sixteenths: 2.5 quarters are 10 sixteenths.
    cycleBar.setCycle (windowTick.hostQuarters() * 4.0, sequencer.period(), model->bpm);

    // False means that the folder on disk is looked at only when that is due again; the loading
    // count and the colour are still checked on each tick.
    showStatus (false);
    if (mixerShown)
        syncMixerLights();
    if (engine != nullptr && padCard.isVisible())
        padCard.setPlayhead (padPlayhead (*engine, selectedPad));
}

// Takes in a state the host has just restored. Order matters: fetches are stopped first, then the
// document is read, then the controls the documents do not cover, and undo is reset at the end so
// that its base is the restored state. Anything but an object is ignored, report included.
void DrumWindow::takeHostState (const juce::var& held, const KitLoadReport& report)
{
    if (documents == nullptr || engine == nullptr || ! saved_files::isObject (held))
        return;
    // The host's state is the newest: nothing the window still fetches lands
    // over it, and the pads it holds awaiting sounds await the host's.
    if (documentSounds != nullptr)
        documentSounds->stop();
    takeHeldDocument (held);
    // What the documents' resynchronisation leaves to the window: the volume,
    // the ring-preset chooser, pads whose sample is the host's name only.
    volumeKnob.setValue (static_cast<double> (engine->volume) * 100.0, juce::dontSendNotification);
    documents->rings.sync();
    for (int pad = 0; pad < KitBench::kPads; ++pad)
        windowTick.sampleNames().forget (pad);
    windowTick.sampleRateShown (engine->getSampleRate());
    updateStatus();
    // Nothing may undo into a mix of the state before and the state restored.
    documents->undo.reset();
    showLoading();
    // One report of a restore at a time: a host browsing presets restores many.
    if (! report.isEmpty())
        documents->dialogs().showRestoreReport (report);
}

// Puts decoded sounds on the pads still awaiting them, then deals with refusals, and at the end
// calls itself for sounds kept for pads that a refusal gave their earlier wait back. takeDue
// empties its list as it is read, so that chain ends when no more are due.
void DrumWindow::landAwaitedSounds (std::vector<PadLoads::Sound> sounds)
{
    if (documents == nullptr || engine == nullptr || kitActions == nullptr)
        return;
    // Answers from the pads as they are at the moment of the call, so a pad given another file
    // while the sound was decoding is not in the list.
    const auto awaiting = [this] (const juce::File& file) {
        std::vector<int> pads;
        for (int pad = 0; pad < KitBench::kPads; ++pad)
            if (kitBench.pads.awaits (pad) && kitBench.pads.files[static_cast<std::size_t> (pad)] == file)
                pads.push_back (pad);
        return pads;
    };
    // One no pad awaits may still be wanted by a pad a refusal gives back.
    std::erase_if (sounds, [&awaiting, this] (PadLoads::Sound& s) {
        if (! awaiting (s.file).empty())
            return false;
        if (documentSounds != nullptr)
            documentSounds->keepForRefusal (s);
        return true;
    });
    if (sounds.empty())
        return;

    // What the user did so far is a step of its own; a landing brings the
    // sound in and nothing else, and no step names it but the one that gave
    // the pad its file.
    struct Refused
    {
        juce::File file;
        juce::String why;
        std::vector<int> pads;
    };
    // Refusals are only collected during the landing and handled after it, because the landing is
    // not an edit of the user's and giving a pad back its former sound is one.
    std::vector<Refused> refused;
    std::vector<SoundClaim> offersLanded;
    std::vector<int> landedPads;
    documents->undo.beforeLanding();
    // Taken before anything lands, to be compared with the text afterwards: what differs in a
    // landed pad's cell is what the sound itself changed.
    const auto shownBeforeLanding = documents->snapshotText();
    {
        // The three guards end in reverse order at the closing brace: undo listens again first,
        // then the host's action closes, and the mark that this is no edit goes last, so the
        // action's end still falls under it.
        const DrumUiHost::NotAnEdit landing (host);
        const DrumUiHost::Action whole (host);
        const UndoHistory::ScopedRestoring quiet (documents->undo);
        for (auto& s : sounds)
        {
            const auto pads = awaiting (s.file);
            Refused refusal { s.file, {}, {} };
            for (std::size_t i = 0; i < pads.size(); ++i)
            {
                const int pad = pads[i];
                juce::String why;
                // Each pad owns its sound: the last takes it, the others share it.
                const bool last = i + 1 == pads.size();
                // For one file awaited by pads 2, 5 and 9, pads 2 and 5 get copies and pad 9 the
                // moved original, which saves one copy. The sound must not be read again after
                // that.
                if (! kitActions->landSound (pad, s.file, last ? std::move (s.sound) : s.sound, &why))
                {
                    refusal.why = why;
                    refusal.pads.push_back (pad);
                }
                else
                {
                    landedPads.push_back (pad);
                    // landed is called for every pad that took its sound, offered or not, since it
                    // takes the claim away and a change's report waits until none of its claims is
                    // left. Only the offered ones are kept, to be played below.
                    if (documentSounds != nullptr)
                        if (auto claim = documentSounds->landed (pad, s.file); claim && claim->offered)
                            offersLanded.push_back (std::move (*claim));
                }
            }
            if (! refusal.pads.empty())
                refused.push_back (std::move (refusal));
        }
        // Once for the whole batch and inside the guards, so the refresh and the publication
        // belong to the same action and count as no edit either.
        syncPadControls();
        host.modelChanged();
    }
    // A region only the sound's length could limit changes the states that
    // awaited the sound, not the steps.
    {
        // Reads the pads' cells out of a snapshot's text; the pad number is the index into that
        // array.
        const auto cellsOf = [] (const std::string& text) { return zib::ui::json::parse (text.data(), text.size()).getProperty ("pads", {}); };
        const auto before = cellsOf (shownBeforeLanding);
        const auto after = cellsOf (documents->snapshotText());
        std::vector<LandedCell> landed;
        for (const int pad : landedPads)
            landed.push_back ({ before[pad], after[pad] });
        // The function is applied to the texts in the history. The state's id is not needed here,
        // as a landing treats each of them alike; a refusal, further down, does need it.
        documents->undo.landed ([landed = std::move (landed)] (const std::string& text, std::uint64_t) { return textAfterLanding (text, landed); });
    }

    // A refused sound takes back only itself, on its pads, by their claims,
    // and every state of undo goes by the same claims. The state changes
    // from what the host holds: an edit.
    KitLoadReport instancesOwn;
    for (const auto& r : refused)
    {
        // Read again for each refused file, since the one before it may have changed pads. It is
        // what the history compares the state after this refusal with.
        const auto shownBefore = documents->snapshotText();
        DocumentSounds::Refusal refusal;
        {
            const DrumUiHost::Action whole (host);
            const UndoHistory::ScopedRestoring quiet (documents->undo);
            if (documentSounds != nullptr)
            {
                // Applies each pad's claim and returns the claims, so the history's states can be
                // changed by the same rule as the pads. Refusals of a change's own sounds go into
                // that change's report and not into the one returned here.
                refusal = documentSounds->refuse (r.pads, r.file, r.why);
            }
            else
            {
                for (const int pad : r.pads)
                {
                    // The cell has to be read before clearPadSample below empties the pad; the
                    // claim keeps the pad's settings and drops only its sample.
                    refusal.claims.push_back (SoundClaim::withoutSample (
                        pad, r.file, kit_document::cellOf (pad, kitBench.pads, *engine, *kitActions)));
                    refusal.instancesOwn.unloadedSamples.add (pad, sampleRef (r.file), r.why);
                    kitActions->clearPadSample (pad);
                }
            }
            syncPadControls();
            host.modelChanged();
        }
        // Only the claims are moved into the function; the other half of the refusal, the report,
        // is still read by the next line.
        documents->undo.soundRefused (
            [claims = std::move (refusal.claims)] (const std::string& text, std::uint64_t state) { return textAfterRefusal (text, state, claims); },
            shownBefore);
        instancesOwn.append (refusal.instancesOwn);
    }
    // After the refusals, because giving a pad its former wait back may need a file fetched, and a
    // file that no pad awaits any more may stop decoding.
    followAwaitedSounds();
    showLoading();
    updateStatus();
    // Only the sounds the instance brought itself are told here. What the window's own changes had
    // refused comes through DocumentSounds and its onReport.
    documents->reportMissing (instancesOwn);
    // Sounds that came in for pads a refusal gave back what they awaited.
    if (documentSounds != nullptr)
        if (auto due = documentSounds->takeDue(); ! due.empty())
            landAwaitedSounds (std::move (due));
    // The sounds the user offered are in: each pad is played, with the
    // landing for the host.
    for (const auto& offer : offersLanded)
    {
        const DrumUiHost::Action played (host);
        // padChoices counts the user's choices of a pad. An offer made at count 7 selects its pad
        // only if the count is still 7; one click on another pad makes it 8, and the offer then
        // only plays.
        padOfferArrived (offer.pad, offer.selection == padChoices);
    }
}

void DrumWindow::padOfferArrived (int pad, bool selectAgain)
{
    // The pad can have been cleared or changed between the landing and this call, so it is played
    // only if the engine still has a sound on it.
    if (engine == nullptr || ! engine->isPadLoaded (pad))
        return;
    if (library.isPreviewDecoding())
        library.stopPreview(); // no late preview over the pad's own sound
    engine->stopPreview();
    // Selected when the user offered it; a pad the user chose since stays chosen.
    if (selectAgain)
    {
        // Set before refreshInspector below, which shows whichever pad is selected.
        selectedPad = pad;
        padGrid.setSelectedPad (pad);
    }
    if (pad == selectedPad)
        refreshInspector();
    if (mixerShown)
        syncMixer();
    // Played at full level without asking the Play on Select switch: the sound itself is the
    // answer to the user's offer.
    hitPad (pad, 1.0f);
}

// Brings the bench's record of files and waves in line with what the engine already holds, without
// loading anything. It sorts pads into three kinds: still awaited from the host, loaded with a
// file that exists, and all others, whose record is left as it was.
void DrumWindow::adoptEnginePads()
{
    const auto awaited = host.padsLoading();
    for (int pad = 0; pad < KitBench::kPads; ++pad)
    {
        const auto p = static_cast<std::size_t> (pad);
        const auto name = host.padSampleName (pad);
        const auto file = name.isEmpty() ? juce::File() : resolveSampleRef (name);
        // A sound the host still brings: the pad holds its file and awaits it.
        kitBench.pads.awaited[p] = (awaited & padBit (pad)) != 0 && file != juce::File();
        if (kitBench.pads.awaited[p])
        {
            // The file is recorded without a wave, so the pad counts as waiting and the old
            // picture does not stay beside the new name.
            kitBench.pads.files[p] = file;
            kitBench.pads.waves[p] = nullptr;
            continue;
        }
        // A pad whose file is missing keeps its earlier record. When the file is there, it is
        // recorded only if a wave exists or can be cached, so file and wave always match.
        if (! engine->isPadLoaded (pad) || ! file.existsAsFile())
            continue;
        // A pad that keeps its file keeps the wave it has.
        if ((kitBench.pads.files[p] == file && kitBench.pads.waves[p] != nullptr) || cachePadWave (kitBench.pads, *engine, pad))
            kitBench.pads.files[p] = file;
    }
}

void DrumWindow::takeHeldDocument (const juce::var& held)
{
    // Anything but an object means the host holds no document, and the window stays as it is.
    if (documents == nullptr || engine == nullptr || ! saved_files::isObject (held))
        return;
    // Samples the engine already plays are the bench's before the document
    // is read, so its cells find them in place instead of loading them again.
    adoptEnginePads();
    // The document is what the engine plays already: the bench and the
    // controls take it in, the engine hears nothing, so opening the window or
    // taking a restore in never changes the sound. The model is the
    // processor's own, which this window edits in place: read back from its
    // text it could only lose what the text does not carry. A sample that was
    // not found stays the host's name, without a message.
    documents->adoptKitState (held);
    host.modelChanged();
}

// Takes over a sample the host set on a pad by itself. The name may resolve to a file that does
// not exist; it is still recorded, and only the wave is left out.
void DrumWindow::adoptHostSample (int pad, const juce::String& name)
{
    if (! PadSamples::validPad (pad))
        return;
    // The host's sample: the pads' record follows it, no edit of the user's.
    const DrumUiHost::NotAnEdit following (host);
    const auto p = static_cast<std::size_t> (pad);
    const auto file = resolveSampleRef (name);
    // The kit bench is what the project document reads: saves keep the
    // restored pads. The host's sample wins over a sound still on its way.
    kitBench.pads.files[p] = file;
    // Clearing both flags ends the pad's wait, so a sound still decoding for it finds no pad here.
    // followAwaitedSounds then lets go of a fetch that no other pad needs.
    kitBench.pads.awaited[p] = false;
    kitBench.pads.fetchedByWindow[p] = false;
    followAwaitedSounds();
    if (engine != nullptr && file.existsAsFile())
        cachePadWave (kitBench.pads, *engine, pad);
    if (pad == selectedPad)
        refreshInspector();
    // After the Sampler's refresh, which shows the engine's view of every pad:
    // a pad whose file is missing still holds the host's sample.
    padGrid.setPadLabel (pad, hostSampleLabel (name, file));
    padGrid.setPadLoaded (pad, true);
}

void DrumWindow::flashRingStep (RingStep step)
{
    ringDisplay.flash (step.ring, step.step);
}

// Registered in the constructor for the window and its nested children, so e.originalComponent is
// the control that was really pressed, which keysStayAfterPress needs to judge it.
void DrumWindow::KeysFollowPresses::mouseDown (const juce::MouseEvent& e)
{
    // Runs after the pressed control took the focus if it wanted it; a text
    // field or knob that did keeps it, and a dialog up keeps its own.
    if (window.isShowing() && ! window.isCurrentlyBlockedByAnotherModalComponent()
        && ! keysStayAfterPress (window, juce::Component::getCurrentlyFocusedComponent(), *e.originalComponent))
        window.grabKeyboardFocus();
}

// Turns a key into one action and carries it out. Returning true uses the key up; false lets JUCE
// offer it further. The undo and redo keys are used up even when there are no documents.
bool DrumWindow::keyPressed (const juce::KeyPress& key)
{
    // A dialog inside the window (a chooser, a card over its backdrop) is up:
    // the keys it leaves end here, not in the window's shortcuts.
    if (isCurrentlyBlockedByAnotherModalComponent())
        return true;
    // The meaning of a key depends on where the user is: on the Stutter page, and on whether the
    // focus is inside the library, which has keys of its own.
    const auto command = keyCommand (key, stutterShown, library.isParentOf (juce::Component::getCurrentlyFocusedComponent()));
    switch (command.action)
    {
        case KeyAction::themeNext: nextTheme(); return true;
        case KeyAction::themePrevious:
            ZibDesign::cycleActiveTheme (-1, &lookAndFeel());
            syncThemeCombo();
            themeSwitched();
            return true;
        case KeyAction::stutterPress:
            // A held key repeats its press. The link is told only when the slot was not held
            // already, and the key is used up either way; the release comes through
            // keyStateChanged.
            if (stutterKeys.press (command.slot))
                stutterLink.press (command.slot);
            return true;
        case KeyAction::clearSelectedPad:
            // Clears by the selected pad and not by a slot in the command, so it follows the last
            // pad chosen by mouse, offer or code.
            clearCell (selectedPad);
            return true;
        case KeyAction::hitPad:
            // The slot is the pad's number here, while for a stutter key it is the stutter slot;
            // the same field serves both.
            hitPad (command.slot, 1.0f);
            return true;
        case KeyAction::undo:
            if (documents != nullptr)
                documents->undo.undo();
            return true;
        case KeyAction::redo:
            if (documents != nullptr)
                documents->undo.redo();
            return true;
        case KeyAction::rescan:
            // One undo step when its sounds are in, whenever the poll would have run.
            rescanPack();
            return true;
        case KeyAction::none: break;
    }
    return false;
}

std::unique_ptr<juce::ComponentTraverser> DrumWindow::createKeyboardFocusTraverser()
{
    return std::make_unique<WindowFocusTraverser>();
}

bool DrumWindow::keyStateChanged (bool isKeyDown)
{
    // JUCE tells that some key changed but not which one, so each held slot is asked whether its
    // digit is still down. Those that are up are released, and the count decides whether the event
    // is used up or passed on.
    const int released = stutterKeys.releaseUp ([] (int slot) { return StutterKeys::digitDown (slot); },
                                                [this] (int slot) { stutterLink.release (slot); });
    return released > 0 || juce::Component::keyStateChanged (isKeyDown);
}
// ---------------------------------------------------------------------------
// Workspace and sample pack

void DrumWindow::chooseWorkspace()
{
    // Kept in a member because the dialog answers later, after this function has returned; a local
    // object would be gone by then. Opening another one replaces it.
    workspaceChooser_ = zib::ui::dialogs::makeChooser ("Choose drum pack workspace", workspaceFolder, "*", this);
    zib::ui::dialogs::launch (*workspaceChooser_, this, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                    [safe = juce::Component::SafePointer<DrumWindow> (this)] (const zib::ui::dialogs::FileDialog& chooser) {
                                        // The window may have been closed while the dialog was up,
                                        // so the safe pointer is tested before use. An empty
                                        // result means the user chose nothing, and the workspace
                                        // stays.
                                        const auto folder = chooser.getResult();
                                        if (safe == nullptr || folder == juce::File())
                                            return;
                                        safe->workspaceFolder = folder;
                                        safe->rescanPack();
                                    });
}

// Lists the folder, shows it in the library, tells the documents, and then loads the pads unless
// only a listing was asked for. The listing has to come first, because the plan for the pads is
// made from it.
void DrumWindow::rescanPack (bool listingOnly)
{
    workspaceSounds = WorkspaceRescan::listSounds (workspaceFolder);
    if (libraryWiring != nullptr)
        libraryWiring->syncLibraryRoot (workspaceFolder);
    if (documents != nullptr)
        documents->workspaceScanned();
    if (! listingOnly)
        loadWorkspacePads();
    refreshInspector();
    updateStatus();
}

// Turns the workspace into one change of all pads. The plan says which kit and which files;
// DocumentSounds puts on the pads what is at hand and has the others await their sounds.
void DrumWindow::loadWorkspacePads()
{
    if (documents == nullptr || engine == nullptr)
        return;
    const auto plan = WorkspacePads::of (workspaceSounds, documents->kits.kitFiles());
    // Selected even when unreadable: it is the workspace's kit.
    if (plan.kitIndex >= 0)
        documents->kits.showApplied (plan.kitIndex);
    // Copied from startingUp_, which is true only while the constructor runs its own rescan.
    const bool startUp = startingUp_;
    DocumentSounds::Change rescan;
    rescan.pads = kAllPads;
    // Both functions hold their own copy of the plan, so they do not depend on this function's
    // locals or on a later scan changing the listing.
    rescan.wanted = [this, plan] { return plan.wanted (*kitActions); };
    rescan.apply = [this, plan] (KitActions& loads) {
        // The actions passed in are the change's own and not kitActions: they install a sound at
        // hand and leave the other pads awaiting theirs. Using kitActions here would go round
        // that.
        const auto report = plan.apply (kitBench, *engine, loads);
        // As after a kit loaded: the benches and the mixer follow it.
        if (saved_files::isObject (plan.kit))
            syncPadControls();
        refreshInspector();
        updateStatus();
        documents->reportMissing (report);
    };
    // The start-up's is the base of undo (the window resets it after); any
    // other is a step from the moment it is made.
    const UndoHistory::Operation step (startUp ? nullptr : undoHistory(), "Rescan");
    // Runs while the undo operation above is alive, so what the change does at once falls into the
    // one step named Rescan.
    documents->change (std::move (rescan));
}

// Reads the folder from disk now, for callers that have just changed the workspace or what is
// loading.
void DrumWindow::updateStatus() { showStatus (true); }

void DrumWindow::showStatus (bool readFolder)
{
    // The folder is read from the disk when asked and a few times a second
    // on the tick, not on every frame.
    const auto now = juce::Time::getMillisecondCounter();
    // Three reasons to read: asked to, another folder, or the last reading is too old. The answer
    // is kept, so ticks in between use the stored result.
    if (readFolder || workspaceFolder != statusFolder || now - statusReadAt >= kStatusReadMs)
    {
        statusFolder = workspaceFolder;
        statusFolderExists = workspaceFolder.isDirectory();
        statusReadAt = now;
    }
    static const juce::String noWorkspace ("No drum pack workspace set - click Change to pick a folder containing WAV files");
    // A folder that exists but held no sounds when it was listed counts as not set, and the user
    // is asked to choose one.
    const bool ready = statusFolderExists && ! workspaceSounds.isEmpty();
    const int loading = soundsLoading();
    auto text = ready ? workspaceFolder.getFullPathName() : noWorkspace;
    // Loading wins over both other texts: one sound gives "Loading 1 sound..." and three give
    // "Loading 3 sounds...". While something loads the alert colour is not used, even without a
    // workspace.
    if (loading > 0)
        text = "Loading " + juce::String (loading) + (loading == 1 ? " sound..." : " sounds...");
    const auto colour = ready || loading > 0 ? ZIBColors::COLOR_TEXT : ZIBColors::COLOR_ACCENT_ALERT;
    // Setting a label's colour costs even when it is unchanged.
    if (statusShown && text == statusText && colour == statusColour)
        return;
    workspacePathLabel.setText (text, juce::dontSendNotification);
    workspacePathLabel.setColour (juce::Label::textColourId, colour);
    statusShown = true;
    statusText = text;
    statusColour = colour;
}

// Starts the install in the default place; when it is done, onInstalled from the constructor makes
// the pack the workspace and scans it.
void DrumWindow::downloadSamplePack()
{
    installSamplePackInto (defaultSamplePackTarget());
}

void DrumWindow::installSamplePackInto (const juce::File& targetFolder)
{
    samplePack.installInto (targetFolder);
}

void DrumWindow::promptForSamplePack()
{
    // Passes on whether the workspace already has sounds and where packs are looked for by
    // default, which is what the offer has to go by.
    samplePack.prompt (! workspaceSounds.isEmpty(), defaultPackDir());
}
} // namespace zib::velka
