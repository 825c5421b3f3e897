// The host hears "the project changed" (the state a save writes) from every
// user edit in the window, once until it saves again, and from nothing else:
// restores, the window opening and closing, the start-up, saves, playback,
// host automation and the window's own browsing tell it nothing. Counted on
// the processor's own listener: JUCE's VST3 wrapper turns exactly these calls
// into IComponentHandler2::setDirty (true) (HostToldOfEditsInBundleTest
// counts those). The processor and its editor are built in this process and
// the window is driven through its controls: mouse gestures of the widget
// test kit where a control takes them, its callbacks where a drop or a file
// dialog stands in front.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"
#include "window/DocumentTestKit.h"
#include "window/DrumWindow.h"
#include "window/ProjectFiles.h"
#include "window/RingPresetFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;
using zib::velka::DrumUiHost;
using zib::velka::DrumWindow;
using zib::velka::Model;

constexpr int kLandMs = 60000; // against a hang; loads take milliseconds
constexpr int kLongWavFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;

// The model a preset text holds.
Model modelOf (const std::string& presetText)
{
    Model model;
    zib::velka::restorePresetText (model, presetText);
    return model;
}

// One instance: a pack of synthesised sounds, kit and ring-preset files in
// it, the processor with its listener, its editor open or not.
class Scene
{
public:
    struct Options
    {
        bool open = true;
        // The pack holds a sound too long to load while the instance is
        // built: it decodes on a worker, held at the gate until the test opens it.
        bool longDefaultPad = false;
    };

    Scene() : Scene (Options {}) {}
    explicit Scene (Options options)
    {
        velka::test::lookAndFeel();
        pack.add ("00 kick.wav", 4000);
        pack.add ("01 snare.wav", 3000);
        pack.add ("02 hat.wav", 2000);
        pack.add ("03 clap.wav", 2500);
        // Outside the pack: on no pad until an action brings it.
        EXPECT_TRUE (writeWav (tom(), 3500));
        pack.add ("Extra/11 rim.wav", 1500);
        if (options.longDefaultPad)
        {
            pack.add ("04 long.wav", kLongWavFrames);
            gate.close();
        }
        writeKit();
        writeRingPreset();
        processor = preparedProcessor (&playHead, kTestRate, kTestBlock);
        processor->addListener (&counter);
        processor->applyEngineCommandsWithoutAudio();
        if (options.open)
            openWindow (! options.longDefaultPad);
    }

    ~Scene()
    {
        gate.open();
        editor.reset();
        if (processor != nullptr)
            processor->removeListener (&counter);
        processor.reset();
    }

    Scene (const Scene&) = delete;
    Scene& operator= (const Scene&) = delete;

    void openWindow (bool settled = true)
    {
        editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
        editor->setVisible (true);
        if (settled)
            settle();
    }
    void closeWindow() { editor.reset(); }

    DrumWindow& window() { return editor->window(); }
    int told() const noexcept { return counter.told; }
    std::string save() { return savedStateOf (*processor); }

    // Until nothing the window loads is on its way, and what that posted has run.
    void settle()
    {
        if (editor != nullptr)
        {
            ASSERT_TRUE (pumpUntil ([this] { return ! window().padLoadsPending(); }, kLandMs));
        }
        processor->applyEngineCommandsWithoutAudio();
        EXPECT_TRUE (velka::test::pumpPosted());
    }

    // A notice owed by now has come when this returns: the state is compared
    // once more as the window's frame compares it (the processor's own
    // snapshot without a window), and the message loop runs until the
    // processor owes the host nothing, also a notice that waits out the
    // minimum gap after an earlier one: a notice too many is counted.
    void letNoticeArrive()
    {
        if (editor != nullptr)
            window().tick();
        else
            processor->takeSnapshot();
        EXPECT_TRUE (velka::test::pumpPosted());
        EXPECT_TRUE (pumpUntil ([this] { return ! processor->hostNoticeOwed(); })) << "a notice never came";
        EXPECT_TRUE (velka::test::pumpPosted());
    }

    // Dialogs that answer from the test, for the window's file buttons.
    velka::test::ScriptedDialogs& dialogs()
    {
        if (dialogs_ == nullptr)
        {
            auto scripted = std::make_unique<velka::test::ScriptedDialogs>();
            dialogs_ = scripted.get();
            window().documents->setDialogs (std::move (scripted));
        }
        return *dialogs_;
    }

    juce::File file (const juce::String& relative) const { return pack.folder().getChildFile (relative); }
    juce::File tom() const { return pack.outside().getChildFile ("10 tom.wav"); }

    // A project file: the window's project with ring 1's hits moved and the tom on pad 1.
    juce::File writeProject()
    {
        auto model = *window().model;
        model.rings[0].k = model.rings[0].k % model.rings[0].n + 1;
        auto document = zib::velka::project_files::buildState (model, window().documents->buildKitState());
        if (auto* cells = document.getProperty ("pads", {}).getArray())
            if (auto* cell = cells->getReference (0).getDynamicObject())
                cell->setProperty ("file", tom().getFullPathName());
        const auto project = file ("Groove.zdrums");
        EXPECT_TRUE (project.replaceWithText (zib::velka::saved_files::jsonLine (document)));
        return project;
    }

    juce::File writeRhythm()
    {
        auto model = *window().model;
        model.bpm = 97.0;
        model.rings[1].k = model.rings[1].k % model.rings[1].n + 1;
        const auto rhythm = file ("Groove.zrythm");
        EXPECT_TRUE (rhythm.replaceWithText (zib::velka::project_files::rhythmText (model)));
        return rhythm;
    }

    // Holds the automation and playback rows' transport.
    SetPlayHead playHead;
    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    velka::test::DecodeGate gate;
    ToldCounter counter;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;

private:
    void writeKit()
    {
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("file", tom().getFullPathName());
        cell->setProperty ("gain", 0.5);
        auto* kit = new juce::DynamicObject();
        kit->setProperty ("pads", juce::Array<juce::var> { juce::var (cell) });
        EXPECT_TRUE (file ("Other.zkit").replaceWithText (juce::JSON::toString (juce::var (kit))));
    }

    void writeRingPreset()
    {
        Model model;
        model.applyConfig (zib::velka::configAll16());
        model.rings[2].k = 7;
        model.rings[3].rotate = 3;
        EXPECT_TRUE (file ("Offbeat.zrings").replaceWithText (zib::velka::saved_files::jsonLine (zib::velka::ring_presets::buildState (model))));
    }

    velka::test::ScriptedDialogs* dialogs_ = nullptr;
};

// ---- the user's gestures on the window's controls ----

juce::Point<float> inWindow (DrumWindow& w, juce::Component& c, juce::Point<float> local) { return w.getLocalPoint (&c, local); }

bool within (juce::Component* hit, juce::Component& c) { return hit == &c || (hit != nullptr && c.isParentOf (hit)); }

// A click on the control (on an area of it), through the window's hit-testing.
void clickOn (DrumWindow& w, juce::Component& c, std::optional<juce::Rectangle<float>> area = std::nullopt)
{
    const auto local = area ? area->getCentre() : c.getLocalBounds().toFloat().getCentre();
    auto* hit = velka::test::click (w, inWindow (w, c, local));
    EXPECT_TRUE (within (hit, c)) << "the click landed on " << (hit != nullptr ? hit->getName() : juce::String ("nothing")) << " instead";
}

void clickIn (DrumWindow& w, juce::Component& c, juce::Rectangle<int> area) { clickOn (w, c, area.toFloat()); }

// The + of a stepper.
void stepUp (DrumWindow& w, zib::ui::ValueStepper& stepper) { clickOn (w, stepper, stepper.incrementBounds()); }

// The segment of a segmented control other than the one selected; a control
// too narrow for its labels shows them in a drop-down, whose menu's choice
// this makes.
void chooseOther (DrumWindow& w, zib::ui::SegmentedControl& control)
{
    const int next = control.selectedIndex() == 1 ? 0 : 1;
    if (control.isCollapsed())
    {
        auto* dropDown = velka::test::findChild<juce::ComboBox> (control);
        ASSERT_NE (dropDown, nullptr);
        dropDown->setSelectedId (next + 1, juce::sendNotificationSync);
    }
    else
    {
        clickOn (w, control, control.segmentBounds (next));
    }
    EXPECT_EQ (control.selectedIndex(), next);
}

// A vertical drag on a knob: up, or down when up moves it no further.
void turn (DrumWindow& w, zib::ui::RingKnob& knob)
{
    const auto was = knob.value();
    const auto centre = inWindow (w, knob, knob.ringBounds().getCentre());
    EXPECT_TRUE (within (velka::test::drag (w, centre, centre.translated (0.0f, -40.0f)), knob));
    if (knob.value() == was)
        velka::test::drag (w, centre, centre.translated (0.0f, 40.0f));
    EXPECT_NE (knob.value(), was) << "the knob did not turn";
}

void turn (DrumWindow& w, juce::Slider& knob)
{
    const auto was = knob.getValue();
    const auto centre = inWindow (w, knob, knob.getLocalBounds().toFloat().getCentre());
    EXPECT_TRUE (within (velka::test::drag (w, centre, centre.translated (0.0f, -40.0f)), knob));
    if (knob.getValue() == was)
        velka::test::drag (w, centre, centre.translated (0.0f, 40.0f));
    EXPECT_NE (knob.getValue(), was) << "the knob did not turn";
}

void showTab (DrumWindow& w, int tab)
{
    clickOn (w, w.tabs, w.tabs.segmentBounds (tab));
    EXPECT_EQ (w.tabs.selectedIndex(), tab);
}

// The Sampler card reports a user's edit of the selected pad's record, as
// its inspector does at the end of a drag on a handle.
void editSelectedPad (DrumWindow& w, const std::function<void (zib::ui::SamplePadCard::Pad&)>& edit)
{
    auto pad = w.padCard.pad();
    edit (pad);
    ASSERT_NE (pad, w.padCard.pad());
    w.padCard.onChange (pad);
}

void key (DrumWindow& w, const juce::KeyPress& press) { EXPECT_NE (velka::test::pressKey (w, press), nullptr); }

// The digital delay follows the tempo: a right click on its Time knob.
void syncTheDelay (Scene& s)
{
    auto& w = s.window();
    showTab (w, DrumWindow::fxBusTab);
    auto& time = w.digitalDelayCard.time;
    const bool was = w.digitalDelayCard.sync.getToggleState();
    EXPECT_TRUE (within (velka::test::rightClick (w, inWindow (w, time, time.ringBounds().getCentre())), time));
    ASSERT_NE (w.digitalDelayCard.sync.getToggleState(), was);
}

// The automatic stutter's controls take edits while it is on.
void stutterAutoOn (Scene& s)
{
    showTab (s.window(), DrumWindow::stutterTab);
    clickOn (s.window(), s.window().stutterCard.autoSwitch);
    ASSERT_TRUE (s.window().stutterCard.state().automatic.on);
}

// The undo history past its settling polls, with one step (ring 1's hits) recorded.
void recordAStep (Scene& s)
{
    auto& w = s.window();
    auto& undo = w.documents->undo;
    while (undo.settlePollsLeft() > 0)
        undo.poll();
    stepUp (w, w.ringsCard.hitsControl (0));
    undo.poll();
    ASSERT_TRUE (undo.canUndo());
}

// ---------------------------------------------------------------------------
// Every action the window offers that changes what a save writes tells the
// host once it has landed, on the message thread, and the save after holds it.

struct Action
{
    const char* name;
    std::function<void (Scene&)> act;
    // Before the host's save; marked as no edit of the user's, so nothing is told.
    std::function<void (Scene&)> setup = {};
    // The action brings in a sound no pad plays: held at the gate, saves
    // hold it and the host has heard of it before the sound lands.
    bool decodes = false;
    // The window after it, into the test output.
    bool shot = false;
};

std::ostream& operator<< (std::ostream& os, const Action& a) { return os << a.name; }

using W = DrumWindow;

const std::vector<Action>& actions()
{
    static const std::vector<Action> rows {
        // ---- header ----
        { "VolumeKnob", [] (Scene& s) { turn (s.window(), s.window().volumeKnob); } },
        { "SwingKnob", [] (Scene& s) { turn (s.window(), s.window().swingKnob); } },
        { "MonoRings", [] (Scene& s) { clickOn (s.window(), s.window().monoRingsSwitch); } },
        { "Outer", [] (Scene& s) { clickOn (s.window(), s.window().outerButton); } },
        { "Inner", [] (Scene& s) { clickOn (s.window(), s.window().innerButton); },
          [] (Scene& s) { clickOn (s.window(), s.window().outerButton); } },
        { "Velocity", [] (Scene& s) { clickOn (s.window(), s.window().velocitySwitch); } },
        { "RingPresetNext", [] (Scene& s) { clickOn (s.window(), s.window().ringsNextButton); }, {}, false, true },
        { "RingPresetPrevious", [] (Scene& s) { clickOn (s.window(), s.window().ringsPrevButton); } },
        { "RingPresetChosenInTheList",
          [] (Scene& s) {
              auto& combo = s.window().ringsCombo;
              combo.setSelectedItemIndex (combo.getNumItems() - 1, juce::sendNotificationSync); // the workspace's file
          } },
        { "RingPresetLoadedFromAFile",
          [] (Scene& s) {
              s.dialogs().openAnswer = s.file ("Offbeat.zrings");
              clickOn (s.window(), s.window().ringsLoadButton);
          } },
        { "KitChosenAndLoaded",
          [] (Scene& s) {
              auto& w = s.window();
              clickOn (w, w.kitNextButton);
              auto* backdrop = w.documents->kits.backdrop();
              ASSERT_NE (backdrop, nullptr) << "the kit card did not open";
              clickOn (w, backdrop->card.loadButton());
          },
          {}, true, true },
        { "KitLoadedFromAFile",
          [] (Scene& s) {
              auto& w = s.window();
              s.dialogs().openAnswer = s.file ("Other.zkit");
              clickOn (w, w.kitLoadButton);
              auto* backdrop = w.documents->kits.backdrop();
              ASSERT_NE (backdrop, nullptr) << "the kit card did not open";
              clickOn (w, backdrop->card.loadButton());
          },
          {}, true },
        // Load Project's menu item.
        { "ProjectLoaded",
          [] (Scene& s) {
              s.dialogs().openAnswer = s.writeProject();
              s.window().documents->loadProject();
          },
          {}, true, true },
        // Load Rhythm's menu item.
        { "RhythmLoaded",
          [] (Scene& s) {
              s.dialogs().openAnswer = s.writeRhythm();
              s.window().documents->loadRhythm();
          } },
        { "Undo", [] (Scene& s) { clickOn (s.window(), s.window().undoButton); }, recordAStep },
        { "UndoKey", [] (Scene& s) { key (s.window(), juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z')); }, recordAStep },
        { "Redo", [] (Scene& s) { clickOn (s.window(), s.window().redoButton); },
          [] (Scene& s) {
              recordAStep (s);
              s.window().documents->undo.undo();
              ASSERT_TRUE (s.window().documents->undo.canRedo());
          } },
        { "RedoKey",
          [] (Scene& s) {
              key (s.window(), juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'Z'));
          },
          [] (Scene& s) {
              recordAStep (s);
              s.window().documents->undo.undo();
          } },

        // ---- the rings and the centre ----
        { "CentrePad", [] (Scene& s) { stepUp (s.window(), s.window().centrePadStepper); } },
        { "CentreRate", [] (Scene& s) { stepUp (s.window(), s.window().centreRateStepper); } },
        { "CentreMute", [] (Scene& s) { clickOn (s.window(), s.window().centreMuteChip); } },
        { "CentreSolo", [] (Scene& s) { clickOn (s.window(), s.window().centreSoloChip); } },
        { "RingSteps", [] (Scene& s) { stepUp (s.window(), s.window().ringsCard.stepsControl (0)); } },
        { "RingHits", [] (Scene& s) { stepUp (s.window(), s.window().ringsCard.hitsControl (0)); }, {}, false, true },
        { "RingRotate", [] (Scene& s) { stepUp (s.window(), s.window().ringsCard.rotateControl (2)); } },
        { "RingMultiply", [] (Scene& s) { stepUp (s.window(), s.window().ringsCard.multiplyControl (3)); } },
        { "RingMute", [] (Scene& s) { clickOn (s.window(), s.window().ringsCard.muteChip (1)); } },
        { "RingSolo", [] (Scene& s) { clickOn (s.window(), s.window().ringsCard.soloChip (1)); } },

        // ---- the pads ----
        { "MultiSource", [] (Scene& s) { clickOn (s.window(), s.window().multiSourceButton); } },
        { "MultiInput", [] (Scene& s) { clickOn (s.window(), s.window().multiInputButton); } },
        { "PlayOnSelect", [] (Scene& s) { clickOn (s.window(), s.window().playOnSelectButton); } },
        { "PadMuteInTheGrid", [] (Scene& s) { clickIn (s.window(), s.window().padGrid, s.window().padGrid.muteBounds (2)); } },
        { "PadSoloInTheGrid", [] (Scene& s) { clickIn (s.window(), s.window().padGrid, s.window().padGrid.soloBounds (2)); } },
        { "RingAssignmentDot", [] (Scene& s) { clickIn (s.window(), s.window().padGrid, s.window().padGrid.ringHitBounds (5, 1)); } },
        // The grid's pad drag (a swap) is the callback: the window does not let pads be dragged.
        { "SwapPads", [] (Scene& s) { s.window().padGrid.onPadsSwapped (0, 1); } },
        { "SampleDroppedOnAPad", [] (Scene& s) { s.window().padGrid.onSampleDropped (3, s.tom()); }, {}, true },
        { "ClearPadKey", [] (Scene& s) { key (s.window(), juce::KeyPress (juce::KeyPress::deleteKey)); } },

        // ---- Sampler card (pad 1 selected) ----
        { "SamplerSlice", [] (Scene& s) { editSelectedPad (s.window(), [] (auto& p) { p.params.startFrame += 200; }); } },
        { "SamplerFadeIn", [] (Scene& s) { editSelectedPad (s.window(), [] (auto& p) { p.params.fadeInMs += 5.0; }); } },
        { "SamplerFadeOut", [] (Scene& s) { editSelectedPad (s.window(), [] (auto& p) { p.params.fadeOutMs += 5.0; }); } },
        { "SamplerLevel", [] (Scene& s) { editSelectedPad (s.window(), [] (auto& p) { p.params.levelDb -= 3.0f; }); } },
        { "SamplerPlayType", [] (Scene& s) { chooseOther (s.window(), s.window().padCard.typeControl()); } },
        { "SamplerDirection", [] (Scene& s) { chooseOther (s.window(), s.window().padCard.directionControl()); } },
        { "SamplerChoke", [] (Scene& s) { chooseOther (s.window(), s.window().padCard.chokeControl()); } },
        { "SamplerVoices", [] (Scene& s) { chooseOther (s.window(), s.window().padCard.voicesControl()); } },
        { "SamplerSemitones", [] (Scene& s) { stepUp (s.window(), s.window().padCard.semitoneStepper()); }, {}, false, true },
        { "SamplerCents", [] (Scene& s) { stepUp (s.window(), s.window().padCard.centStepper()); } },

        // ---- the pad's effect rack ----
        { "PadFilterCutoff", [] (Scene& s) { turn (s.window(), s.window().padFxRack.filterCard.cutoff); } },
        { "PadFilterPower", [] (Scene& s) { clickOn (s.window(), s.window().padFxRack.filterCard.power); } },
        { "PadFilterType", [] (Scene& s) { chooseOther (s.window(), s.window().padFxRack.filterCard.typeControl); } },
        { "PadDistortionDrive", [] (Scene& s) { turn (s.window(), s.window().padFxRack.distortionCard.drive); } },
        { "PadDistortionPower", [] (Scene& s) { clickOn (s.window(), s.window().padFxRack.distortionCard.power); } },
        { "PadDistortionStyle", [] (Scene& s) { chooseOther (s.window(), s.window().padFxRack.distortionCard.styleControl); } },
        // The rack's order handle reports a drag that changed the order.
        { "PadEffectOrder", [] (Scene& s) { s.window().padFxRack.onOrderChanged (! s.window().padFxRack.isFilterFirst()); } },

        // ---- Library page ----
        { "RandomFill",
          [] (Scene& s) {
              showTab (s.window(), W::libraryTab);
              clickOn (s.window(), s.window().randomFillButton);
          },
          {}, false, true },
        { "ClearGrid",
          [] (Scene& s) {
              showTab (s.window(), W::libraryTab);
              clickOn (s.window(), s.window().clearGridButton);
          } },
        { "LoadToPad",
          [] (Scene& s) {
              showTab (s.window(), W::libraryTab);
              s.window().library.onLoadToPad (s.tom());
          },
          {}, true },

        // ---- Stutter page ----
        { "StutterGateKnob",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              turn (s.window(), s.window().stutterCard.gateKnob);
          },
          {}, false, true },
        { "StutterLatch",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              clickOn (s.window(), s.window().stutterCard.latchSwitch);
          } },
        { "StutterStart",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              chooseOther (s.window(), s.window().stutterCard.startControl);
          } },
        { "StutterReverse",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              chooseOther (s.window(), s.window().stutterCard.reverseControl);
          } },
        { "StutterAuto",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              clickOn (s.window(), s.window().stutterCard.autoSwitch);
          } },
        { "StutterAutoEvery",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              chooseOther (s.window(), s.window().stutterCard.everyControl);
          },
          stutterAutoOn },
        { "StutterChance",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              stepUp (s.window(), s.window().stutterCard.chanceStepper);
          },
          stutterAutoOn },
        // A stutter pad pressed chooses the stutter's rate, which a save holds.
        { "StutterPadPressed",
          [] (Scene& s) {
              showTab (s.window(), W::stutterTab);
              clickIn (s.window(), s.window().stutterCard, s.window().stutterCard.padBounds (6));
          } },

        // ---- Mixer page (pad 2's strip) ----
        { "MixerLevel",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              turn (s.window(), s.window().mixer.volumeSlider (1));
          },
          {}, false, true },
        { "MixerPan",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              turn (s.window(), s.window().mixer.panSlider (1));
          } },
        { "MixerSendA",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              turn (s.window(), s.window().mixer.sendSlider (1, 0));
          } },
        { "MixerSendB",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              turn (s.window(), s.window().mixer.sendSlider (1, 1));
          } },
        { "MixerCutoff",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              turn (s.window(), s.window().mixer.cutoffSlider (1));
          } },
        { "MixerFilter",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              clickOn (s.window(), s.window().mixer.filterButton (1));
          } },
        { "MixerMute",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              clickOn (s.window(), s.window().mixer.muteButton (1));
          } },
        { "MixerSolo",
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              clickOn (s.window(), s.window().mixer.soloButton (1));
          } },

        // ---- FX Bus page ----
        { "DelayType",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              chooseOther (s.window(), s.window().delayTypeControl);
          } },
        { "DigitalDelayTime",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              turn (s.window(), s.window().digitalDelayCard.time);
          },
          {}, false, true },
        { "DigitalDelayFeedback",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              turn (s.window(), s.window().digitalDelayCard.feedback);
          } },
        { "DigitalDelayTone",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              turn (s.window(), s.window().digitalDelayCard.tone);
          } },
        { "DigitalDelayPower",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              clickOn (s.window(), s.window().digitalDelayCard.power);
          } },
        { "DigitalDelaySync",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              syncTheDelay (s);
          } },
        { "AnalogDelayWarmth",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              turn (s.window(), s.window().analogDelayCard.warmth);
          },
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              chooseOther (s.window(), s.window().delayTypeControl);
          } },
        { "AnalogDelayFreeze",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              clickOn (s.window(), s.window().analogDelayCard.freeze);
          },
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              chooseOther (s.window(), s.window().delayTypeControl);
          } },
        { "ReverbSize",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              turn (s.window(), s.window().reverbCard.size);
          } },
        { "ReverbDecay",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              turn (s.window(), s.window().reverbCard.decay);
          } },
        { "ReverbLowCut",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              turn (s.window(), s.window().reverbCard.lowCut);
          } },
        { "ReverbPower",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              clickOn (s.window(), s.window().reverbCard.power);
          } },
        { "AuxATap",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              chooseOther (s.window(), s.window().auxAStrip.tapControl);
          } },
        { "AuxBTap",
          [] (Scene& s) {
              showTab (s.window(), W::fxBusTab);
              chooseOther (s.window(), s.window().auxBStrip.tapControl);
          } },

        // ---- Main Out page ----
        { "MasterFilterCutoff",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              turn (s.window(), s.window().masterFilterCard.cutoff);
          },
          {}, false, true },
        { "MasterFilterPower",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              clickOn (s.window(), s.window().masterFilterCard.power);
          } },
        { "MasterFilterType",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              chooseOther (s.window(), s.window().masterFilterCard.typeControl);
          } },
        { "MultibandThreshold",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              turn (s.window(), s.window().multibandCard.thresholdKnob (0));
          } },
        { "MultibandPower",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              clickOn (s.window(), s.window().multibandCard.power);
          } },
        { "MultibandSolo",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              clickOn (s.window(), s.window().multibandCard.soloChip (0));
          } },
        { "SaturationDrive",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              turn (s.window(), s.window().saturationCard.drive);
          } },
        { "SaturationMode",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              chooseOther (s.window(), s.window().saturationCard.modeControl);
          } },
        { "SaturationPower",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              clickOn (s.window(), s.window().saturationCard.power);
          } },
        { "OutputGain",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              turn (s.window(), s.window().outputCard.output);
          } },
        { "OutputCeiling",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              turn (s.window(), s.window().outputCard.ceiling);
          } },
        { "OutputAutoGain",
          [] (Scene& s) {
              showTab (s.window(), W::mainOutTab);
              clickOn (s.window(), s.window().outputCard.autoGain);
          } },

        // ---- workspace ----
        // "R": the workspace's sounds back on the pads (pad 1 held another).
        { "RescanKey", [] (Scene& s) { key (s.window(), juce::KeyPress ('r', {}, 'r')); },
          [] (Scene& s) { ASSERT_TRUE (s.window().loadWavIntoPad (0, s.tom())); }, true },
        // Settings' Change: the chooser's folder becomes the workspace and is rescanned.
        { "WorkspaceChanged",
          [] (Scene& s) {
              auto& w = s.window();
              w.workspaceFolder = s.tom().getParentDirectory();
              w.rescanPack();
          },
          {}, true },
    };
    return rows;
}

class WindowActionTellsTheHost : public ::testing::TestWithParam<Action>
{
};

TEST_P (WindowActionTellsTheHost, AsItIsMadeAndTheSaveHoldsIt)
{
    if (! hasDisplay())
        GTEST_FAIL() << "no X display; the test command runs this under xvfb-run";
    const auto& row = GetParam();
    Scene s;
    if (row.setup)
    {
        {
            const DrumUiHost::NotAnEdit setUp (s.window().host);
            row.setup (s);
        }
        s.settle();
    }
    const auto before = s.save();
    s.letNoticeArrive();
    const int toldBefore = s.told();

    if (row.decodes)
        s.gate.close();
    row.act (s);
    if (row.decodes)
    {
        ASSERT_TRUE (pumpUntil ([&s] { return s.gate.held() > 0; })) << "the sound did not decode off the message thread";
        s.letNoticeArrive();
        EXPECT_GT (s.told(), toldBefore) << "not told while its sound loads";
        const auto loading = s.save();
        EXPECT_TRUE (loading != before) << "a save while its sound loads holds the state before it";
        const int toldLoading = s.told();
        s.gate.open();
        s.settle();
        EXPECT_EQ (padLinesOf (s.save()), padLinesOf (loading)) << "the pads it went to are not those the save named";
        s.letNoticeArrive();
        EXPECT_EQ (s.told(), toldLoading) << "its sound landing was told as one more edit";
    }
    EXPECT_TRUE (pumpUntil ([&s, toldBefore] { return s.told() > toldBefore; }, kLandMs)) << "the host was not told";
    s.settle();
    EXPECT_TRUE (s.save() != before) << "the action changed nothing a save writes";
    EXPECT_EQ (s.counter.offMessageThread, 0) << "told off the message thread";
    if (row.shot)
        velka::test::renderToTestOutput (s.window(), juce::String ("plugin/host_told_after_") + row.name);
}

INSTANTIATE_TEST_SUITE_P (Table, WindowActionTellsTheHost, ::testing::ValuesIn (actions()),
                          [] (const ::testing::TestParamInfo<Action>& row) { return std::string (row.param.name); });

// ---------------------------------------------------------------------------
// Nothing that is not the user's edit tells the host, with the window open
// and closed: each row waits until its work is done, then gives a notice
// the chance to come.

// The state the instance saves, with ring 1's hits, the tempo and the volume moved.
std::string movedState (Scene& s, double bpm = 133.0)
{
    auto document = documentOf (s.save());
    auto model = modelOf (document.getProperty ("model", {}).toString().toStdString());
    model.rings[0].k = model.rings[0].k % model.rings[0].n + 1;
    model.bpm = bpm;
    auto* root = document.getDynamicObject();
    const auto text = zib::velka::savePresetText (model);
    root->setProperty ("model", juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    root->setProperty ("volume", 0.5);
    root->removeProperty ("hostValues");
    return textOfDocument (document);
}

bool holdsMovedState (Scene& s) { return s.processor->model().bpm == 133.0; }

// A preset from a host's preset menu: the model's preset text alone.
std::string presetText()
{
    Model model;
    model.applyConfig (zib::velka::configPrime());
    model.swing = 0.6;
    return zib::velka::savePresetText (model);
}

juce::AudioProcessorParameter& parameter (Scene& s, const char* id)
{
    auto* p = s.processor->parameters().getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Blocks of a rolling transport at the tempo, through the processor as the host's audio thread runs them.
void playBlocks (Scene& s, double bpm, int blocks)
{
    s.playHead.info.setIsPlaying (true);
    s.playHead.info.setBpm (bpm);
    juce::AudioBuffer<float> audio (2, kTestBlock);
    juce::MidiBuffer midi;
    double ppq = s.playHead.info.getPpqPosition().orFallback (0.0);
    for (int b = 0; b < blocks; ++b)
    {
        s.playHead.info.setPpqPosition (ppq);
        s.processor->processBlock (audio, midi);
        midi.clear();
        ppq += kTestBlock / kTestRate * bpm / 60.0;
    }
    s.playHead.info.setPpqPosition (ppq);
}


struct NonEdit
{
    const char* name;
    bool open;
    std::function<void (Scene&)> act;
    std::function<void (Scene&)> setup = {};
    Scene::Options options = {};
};

std::ostream& operator<< (std::ostream& os, const NonEdit& n) { return os << n.name; }

const std::vector<NonEdit>& nonEdits()
{
    static const std::vector<NonEdit> rows {
        // ---- restores ----
        { "RestoreOnTheMessageThreadOpen", true,
          [] (Scene& s) {
              restoreInto (*s.processor, movedState (s));
              ASSERT_TRUE (holdsMovedState (s));
              ASSERT_TRUE (pumpUntil ([&s] { return s.window().volumeKnob.value() == 50.0; }));
          } },
        { "RestoreOnTheMessageThreadClosed", false,
          [] (Scene& s) {
              restoreInto (*s.processor, movedState (s));
              ASSERT_TRUE (holdsMovedState (s));
          } },
        // Handed over to the open window, which runs it on the message thread.
        { "RestoreFromAnotherThreadOpen", true,
          [] (Scene& s) {
              const auto state = movedState (s);
              std::thread host ([&] { restoreInto (*s.processor, state); });
              host.join();
              ASSERT_TRUE (pumpUntil ([&s] { return holdsMovedState (s) && s.window().volumeKnob.value() == 50.0; }));
          } },
        { "RestoreFromAnotherThreadClosed", false,
          [] (Scene& s) {
              const auto state = movedState (s);
              std::thread host ([&] { restoreInto (*s.processor, state); });
              host.join();
              ASSERT_TRUE (holdsMovedState (s));
          } },
        { "PresetFromTheHostsMenuOpen", true,
          [] (Scene& s) {
              restoreInto (*s.processor, presetText());
              ASSERT_TRUE (pumpUntil ([&s] { return s.window().model->swing == 0.6; }));
          } },
        { "PresetFromTheHostsMenuClosed", false,
          [] (Scene& s) {
              restoreInto (*s.processor, presetText());
              ASSERT_EQ (s.processor->model().swing, 0.6);
          } },
        // An older state: preset text, marker and pad lines.
        { "OlderStateWithPadLinesOpen", true,
          [] (Scene& s) {
              restoreInto (*s.processor, stateText (modelOf (presetText()), "0=02 hat.wav\n"));
              ASSERT_TRUE (pumpUntil ([&s] { return s.window().kitBench.pads.files[0].getFileName() == "02 hat.wav"; }));
          } },
        // A restore gives another tempo while the delay follows it.
        { "RestoreWithAnotherTempoWhileTheDelayIsSynced", true,
          [] (Scene& s) {
              restoreInto (*s.processor, movedState (s));
              ASSERT_TRUE (pumpUntil ([&s] { return s.window().busWiring->delayTempoSeen == 133.0; }));
          },
          syncTheDelay },

        // ---- the window ----
        { "WindowOpens", false,
          [] (Scene& s) {
              s.openWindow();
              s.window().tick();
          } },
        { "WindowCloses", true, [] (Scene& s) { s.closeWindow(); } },
        { "WindowReopens", true,
          [] (Scene& s) {
              s.closeWindow();
              s.letNoticeArrive();
              s.openWindow();
          } },
        { "WindowOpensOverARestoredState", false,
          [] (Scene& s) {
              restoreInto (*s.processor, movedState (s));
              s.openWindow();
              s.window().tick();
          } },
        // The window closed and opened again over what it was left with
        // (levels, pans, sends, a slice, effects, mutes on several pads).
        { "WindowReopensOverEditsOnEveryPage", true,
          [] (Scene& s) {
              s.closeWindow();
              s.letNoticeArrive();
              s.openWindow();
              s.window().tick();
          },
          [] (Scene& s) {
              auto& w = s.window();
              editSelectedPad (w, [] (auto& p) {
                  p.params.startFrame += 200;
                  p.params.fadeOutMs += 5.0;
                  p.semitones = 3;
              });
              turn (w, w.padFxRack.filterCard.cutoff);
              clickIn (w, w.padGrid, w.padGrid.muteBounds (3));
              clickIn (w, w.padGrid, w.padGrid.ringHitBounds (2, 0));
              showTab (w, W::mixerTab);
              turn (w, w.mixer.panSlider (1));
              turn (w, w.mixer.sendSlider (2, 1));
              auto& level = w.mixer.volumeSlider (3);
              const auto centre = inWindow (w, level, level.getLocalBounds().toFloat().getCentre());
              velka::test::drag (w, centre, centre.translated (0.0f, 600.0f));
              showTab (w, W::fxBusTab);
              turn (w, w.reverbCard.decay);
              syncTheDelay (s);
              showTab (w, W::stutterTab);
              turn (w, w.stutterCard.gateKnob);
          } },
        { "WindowResizes", true,
          [] (Scene& s) {
              const auto area = s.editor->getBounds();
              s.editor->setSize (area.getWidth() * 3 / 4, area.getHeight() * 3 / 4);
              s.editor->setSize (area.getWidth(), area.getHeight());
          } },
        { "ThemeKeys", true,
          [] (Scene& s) {
              key (s.window(), juce::KeyPress (']', {}, ']'));
              key (s.window(), juce::KeyPress ('[', {}, '['));
          } },
        { "NextThemeButton", true,
          [] (Scene& s) {
              showTab (s.window(), W::settingsTab);
              clickOn (s.window(), s.window().nextThemeButton);
          } },
        { "FontChosen", true,
          [] (Scene& s) {
              auto& fonts = s.window().fontCombo;
              fonts.setSelectedItemIndex (fonts.getSelectedItemIndex() == 0 ? 1 : 0, juce::sendNotificationSync);
          } },
        { "TabsSwitched", true,
          [] (Scene& s) {
              for (const int tab : { W::libraryTab, W::stutterTab, W::mixerTab, W::fxBusTab, W::mainOutTab, W::settingsTab, W::samplerTab })
                  showTab (s.window(), tab);
          } },
        { "PadSelected", true,
          [] (Scene& s) {
              auto& grid = s.window().padGrid;
              clickIn (s.window(), grid, grid.padRect (2).withSizeKeepingCentre (8, 8));
              ASSERT_EQ (s.window().selectedPad, 2);
          } },
        { "PadSelectedAfterAMixerLevel", true,
          [] (Scene& s) {
              auto& grid = s.window().padGrid;
              clickIn (s.window(), grid, grid.padRect (1).withSizeKeepingCentre (8, 8));
              ASSERT_EQ (s.window().selectedPad, 1);
          },
          [] (Scene& s) {
              showTab (s.window(), W::mixerTab);
              turn (s.window(), s.window().mixer.volumeSlider (1));
              showTab (s.window(), W::samplerTab);
          } },
        // The Sampler shows levels from -24 dB: the pad's level below it,
        // set in the mixer, is what the pad keeps when it is selected.
        { "PadSelectedAfterAMixerLevelBelowTheSamplersRange", true,
          [] (Scene& s) {
              auto& grid = s.window().padGrid;
              clickIn (s.window(), grid, grid.padRect (1).withSizeKeepingCentre (8, 8));
              ASSERT_EQ (s.window().selectedPad, 1);
          },
          [] (Scene& s) {
              auto& w = s.window();
              showTab (w, W::mixerTab);
              auto& level = w.mixer.volumeSlider (1);
              const auto centre = inWindow (w, level, level.getLocalBounds().toFloat().getCentre());
              velka::test::drag (w, centre, centre.translated (0.0f, 600.0f));
              ASSERT_LT (level.getValue(), -24.0);
              showTab (w, W::samplerTab);
          } },
        // Play on Select: a click on the selected pad plays it.
        { "PadPlayedByAClick", true,
          [] (Scene& s) {
              auto& grid = s.window().padGrid;
              clickIn (s.window(), grid, grid.padRect (0).withSizeKeepingCentre (8, 8));
          } },
        { "PadPlayedByItsKey", true, [] (Scene& s) { key (s.window(), juce::KeyPress ('3', {}, '3')); } },
        { "KitCardCancelled", true,
          [] (Scene& s) {
              auto& w = s.window();
              clickOn (w, w.kitNextButton);
              auto* backdrop = w.documents->kits.backdrop();
              ASSERT_NE (backdrop, nullptr) << "the kit card did not open";
              clickOn (w, backdrop->card.cancelButton());
          } },
        { "ShowInLibrary", true, [] (Scene& s) { clickOn (s.window(), s.window().showInLibraryButton); } },
        { "LibraryPreview", true,
          [] (Scene& s) {
              auto& w = s.window();
              showTab (w, W::libraryTab);
              w.library.onPreview (s.file ("01 snare.wav"));
              ASSERT_TRUE (pumpUntil ([&w] { return ! w.library.isPreviewDecoding(); }));
              w.library.onStopPreview();
          } },
        { "LibraryBrowsing", true,
          [] (Scene& s) {
              auto& w = s.window();
              showTab (w, W::libraryTab);
              w.library.openFolder (s.file ("Extra"));
              ASSERT_TRUE (w.library.canGoUp());
              w.library.goUp();
              w.library.openFavorites();
              if (auto* search = velka::test::findChild<juce::TextEditor> (w.library))
                  search->setText ("snare", true);
          } },
        // The window's own files: the host's project is not edited by them.
        { "SavesToFiles", true,
          [] (Scene& s) {
              auto& w = s.window();
              auto& d = s.dialogs();
              for (const char* name : { "Saved.zdrums", "Saved.zrythm", "Saved.zkit", "Saved.zrings" })
              {
                  d.saveAnswer = s.file (juce::String ("Saved/") + name);
                  d.saveAnswer.getParentDirectory().createDirectory();
                  if (juce::String (name).endsWith ("zdrums"))
                      w.documents->saveProject();
                  else if (juce::String (name).endsWith ("zrythm"))
                      w.documents->saveRhythm();
                  else if (juce::String (name).endsWith ("zkit"))
                      w.documents->saveKit();
                  else
                      w.documents->rings.save (d, w.workspaceFolder);
                  ASSERT_TRUE (d.saveAnswer.existsAsFile()) << name;
              }
          } },

        // ---- saves ----
        { "SaveOnTheMessageThreadOpen", true, [] (Scene& s) { s.save(); } },
        { "SaveOnTheMessageThreadClosed", false, [] (Scene& s) { s.save(); } },
        { "SaveFromAnotherThreadOpen", true,
          [] (Scene& s) {
              std::thread host ([&s] { s.save(); });
              host.join();
          } },
        { "SaveFromAnotherThreadClosed", false,
          [] (Scene& s) {
              std::thread host ([&s] { s.save(); });
              host.join();
          } },

        // ---- the host's parameters and playback ----
        { "AutomationOnTheMessageThreadOpen", true,
          [] (Scene& s) {
              parameter (s, "k0").setValueNotifyingHost (0.9f);
              parameter (s, "swing").setValueNotifyingHost (0.7f);
              ASSERT_TRUE (pumpUntil ([&s] { return s.window().swingKnob.value() > 50.0; }));
          } },
        { "AutomationOnTheMessageThreadClosed", false,
          [] (Scene& s) {
              parameter (s, "k0").setValueNotifyingHost (0.9f);
              parameter (s, "swing").setValueNotifyingHost (0.7f);
              ASSERT_GT (s.processor->model().swing, 0.5);
          } },
        // From the host's audio thread: queued, taken in by the window's frame.
        { "AutomationFromTheAudioThreadOpen", true,
          [] (Scene& s) {
              std::thread audio ([&s] {
                  parameter (s, "n1").setValueNotifyingHost (0.2f);
                  parameter (s, "swing").setValueNotifyingHost (0.7f);
              });
              audio.join();
              ASSERT_TRUE (pumpUntil ([&s] { return s.window().swingKnob.value() > 50.0; }));
          } },
        // Taken in by the processor's drain timer.
        { "AutomationFromTheAudioThreadClosed", false,
          [] (Scene& s) {
              std::thread audio ([&s] {
                  parameter (s, "n1").setValueNotifyingHost (0.2f);
                  parameter (s, "swing").setValueNotifyingHost (0.7f);
              });
              audio.join();
              ASSERT_TRUE (pumpUntil ([&s] { return s.processor->model().swing > 0.5; }));
          } },
        { "PlaybackOpen", true,
          [] (Scene& s) {
              playBlocks (s, 120.0, 200);
              ASSERT_TRUE (pumpUntil ([&s] {
                  s.window().tick();
                  return s.window().lastHostTick() > 0;
              }));
          } },
        { "PlaybackClosed", false, [] (Scene& s) { playBlocks (s, 120.0, 200); } },
        // The host's tempo moves under a synced delay: the model's tempo,
        // which the delay follows, is the project's and stays.
        { "HostTempoChangeWithTheDelaySyncedOpen", true,
          [] (Scene& s) {
              playBlocks (s, 120.0, 20);
              playBlocks (s, 90.0, 40);
              s.window().tick();
          },
          syncTheDelay },
        { "HostTempoChangeClosed", false,
          [] (Scene& s) {
              playBlocks (s, 120.0, 20);
              playBlocks (s, 90.0, 40);
          } },

        // ---- a new instance's default pads landing ----
        { "DefaultPadLandsClosed", false,
          [] (Scene& s) {
              s.gate.open();
              ASSERT_TRUE (pumpUntil ([&s] {
                  s.processor->applyEngineCommandsWithoutAudio();
                  return s.processor->engine()->isPadLoaded (4) && s.processor->padSampleName (4).isNotEmpty();
              }));
          },
          {}, { .open = false, .longDefaultPad = true } },
        // The window opened while it decoded: the window brings it in itself.
        { "DefaultPadLandsOpen", true,
          [] (Scene& s) {
              ASSERT_TRUE (pumpUntil ([&s] { return s.gate.held() > 0; }));
              s.gate.open();
              ASSERT_TRUE (pumpUntil ([&s] { return ! s.window().padLoadsPending() && s.processor->engine()->isPadLoaded (4); }));
          },
          {}, { .open = true, .longDefaultPad = true } },
    };
    return rows;
}

class NothingElseTellsTheHost : public ::testing::TestWithParam<NonEdit>
{
};

TEST_P (NothingElseTellsTheHost, NoNoticeOnceItsWorkIsDone)
{
    if (! hasDisplay())
        GTEST_FAIL() << "no X display; the test command runs this under xvfb-run";
    const auto& row = GetParam();
    auto options = row.options;
    options.open = row.open;
    Scene s (options);
    if (row.setup)
    {
        {
            const DrumUiHost::NotAnEdit setUp (s.window().host);
            row.setup (s);
        }
        s.settle();
    }
    s.letNoticeArrive();
    ASSERT_EQ (s.told(), 0) << "told before the row (the instance's start-up, its window opening or the set-up)";
    s.save();

    row.act (s);
    if (! options.longDefaultPad)
        s.settle();
    s.letNoticeArrive();
    EXPECT_EQ (s.told(), 0) << "the host was told of what is no edit of the user's";
    if (std::string (row.name) == "RestoreFromAnotherThreadOpen" || std::string (row.name) == "DefaultPadLandsOpen")
        velka::test::renderToTestOutput (s.window(), juce::String ("plugin/host_not_told_after_") + row.name);
}

INSTANTIATE_TEST_SUITE_P (Table, NothingElseTellsTheHost, ::testing::ValuesIn (nonEdits()),
                          [] (const ::testing::TestParamInfo<NonEdit>& row) { return std::string (row.param.name); });

// ---------------------------------------------------------------------------

TEST (HostToldOfEdits, OnceUntilTheHostSavesThenAgain)
{
    Scene s;
    auto& w = s.window();
    s.save();
    stepUp (w, w.ringsCard.hitsControl (0));
    ASSERT_TRUE (pumpUntil ([&s] { return s.told() == 1; }));
    // More edits before the host saves: it counts its project modified already.
    stepUp (w, w.centreRateStepper);
    clickOn (w, w.monoRingsSwitch);
    turn (w, w.volumeKnob);
    s.letNoticeArrive();
    EXPECT_EQ (s.told(), 1);

    s.save();
    s.letNoticeArrive();
    EXPECT_EQ (s.told(), 1) << "a save is no edit";
    stepUp (w, w.ringsCard.hitsControl (1));
    EXPECT_TRUE (pumpUntil ([&s] { return s.told() == 2; })) << "an edit after the save tells again (at most a second later)";
    s.letNoticeArrive();
    EXPECT_EQ (s.told(), 2);

    // A restore hands the host its own state: the next edit tells again.
    restoreInto (*s.processor, s.save());
    s.settle();
    clickOn (w, w.velocitySwitch);
    EXPECT_TRUE (pumpUntil ([&s] { return s.told() == 3; }));
}

// A real mouse drag of a hundred steps on the swing knob, a frame of the
// window between steps as at a drag's pace: one notice without a save, and
// with a host that saves on every notice no more than one per minimum gap;
// that host's last save holds where the drag ended.
class KnobDrag : public ::testing::TestWithParam<bool>
{
};

TEST_P (KnobDrag, AHundredStepsTellABoundedNumberOfTimes)
{
    const bool hostSavesOnNotice = GetParam();
    Scene s;
    auto& w = s.window();
    std::string lastSave;
    if (hostSavesOnNotice)
        s.counter.hostAnswers = [&] { lastSave = s.save(); };
    lastSave = s.save();

    auto& knob = w.swingKnob;
    const auto start = inWindow (w, knob, knob.ringBounds().getCentre());
    velka::test::MouseGesture gesture (w);
    ASSERT_TRUE (within (gesture.down (start), knob));
    const auto began = juce::Time::getMillisecondCounterHiRes();
    double lastValue = knob.value();
    int moves = 0;
    for (int step = 1; step <= 100; ++step)
    {
        gesture.dragTo (start.translated (0.0f, -static_cast<float> (step)));
        moves += knob.value() != lastValue ? 1 : 0;
        lastValue = knob.value();
        // The frames a user's drag leaves between its events.
        velka::test::pump (16);
    }
    gesture.up();
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - began;
    ASSERT_GT (moves, 20) << "the drag hardly turned the knob";

    if (! hostSavesOnNotice)
    {
        s.letNoticeArrive();
        EXPECT_EQ (s.told(), 1) << "a drag without a save in between is one notice";
        return;
    }
    const double finalSwing = w.model->swing;
    // The edits after the last notice are told once the gap is over.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (modelOf (presetTextOf (lastSave)).swing - finalSwing) < 1.0e-6; }))
        << "the host's last save misses where the drag ended: " << modelOf (presetTextOf (lastSave)).swing << " for " << finalSwing;
    const int ceiling = 2 + static_cast<int> (elapsedMs / zib::velka::EditNotice::kMinGapMs);
    EXPECT_GE (s.told(), 2);
    EXPECT_LE (s.told(), ceiling) << "over " << elapsedMs << " ms";
    EXPECT_LT (s.told(), moves) << "told per frame";
}

INSTANTIATE_TEST_SUITE_P (Host, KnobDrag, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& saving) { return saving.param ? "SavingOnEveryNotice" : "NotSaving"; });

// ---------------------------------------------------------------------------
// The host works on the instance while the user edits: what the host does
// meanwhile never hides an edit of the user's.

// The host sets ring 1's velocity (an automation lane playing, or its own
// control) just before the user clicks ring 1's Hits +, on either thread.
class RingEditBesideAHostValue : public ::testing::TestWithParam<bool>
{
};

TEST_P (RingEditBesideAHostValue, IsToldAndTheSaveHoldsBoth)
{
    const bool fromAudioThread = GetParam();
    Scene s;
    auto& w = s.window();
    s.save();
    s.letNoticeArrive();
    ASSERT_EQ (s.told(), 0);
    const int hits = w.model->rings[0].k;
    auto* velocity = s.processor->parameters().getParameter ("level0");
    ASSERT_NE (velocity, nullptr);
    const float value = velocity->getValue() > 0.5f ? 0.3f : 0.7f;
    const auto setVelocity = [velocity, value] { velocity->setValueNotifyingHost (value); };
    if (fromAudioThread)
        std::thread (setVelocity).join();
    else
        setVelocity();

    stepUp (w, w.ringsCard.hitsControl (0));
    s.letNoticeArrive();
    EXPECT_EQ (s.told(), 1) << "the host was not told of the click";
    const auto saved = modelOf (presetTextOf (s.save()));
    EXPECT_EQ (saved.rings[0].k, hits + 1);
    EXPECT_EQ (saved.rings[0].gain, juce::roundToInt (velocity->convertFrom0to1 (value)));
}

INSTANTIATE_TEST_SUITE_P (Host, RingEditBesideAHostValue, ::testing::Values (false, true),
                          [] (const ::testing::TestParamInfo<bool>& audio) { return audio.param ? "FromTheAudioThread" : "OnTheMessageThread"; });

// A host that saves on a thread of its own marks its project unmodified
// once its save is done, which may come after a notice the message thread
// told meanwhile: the edit after that tells again.
TEST (HostToldOfEdits, AnEditAfterAHostThreadsSaveIsToldThoughANoticeCrossedIt)
{
    Scene s;
    auto& w = s.window();
    bool modified = false;
    s.counter.hostAnswers = [&modified] { modified = true; };
    s.save();
    clickOn (w, w.ringsCard.muteChip (0)); // its notice is posted, not told yet
    std::thread ([&s] { s.save(); }).join();
    ASSERT_TRUE (pumpUntil ([&s] { return s.told() == 1; })) << "the first click told nothing";
    modified = false; // the host is done saving

    clickOn (w, w.ringsCard.muteChip (1));
    s.letNoticeArrive();
    EXPECT_TRUE (modified) << "the click after the save told the host nothing";
    EXPECT_EQ (s.told(), 2);
}

// A host saving in a loop on a thread of its own while the user edits, its
// saving stopped by a notice (which the last save may have run across):
// the host hears of the edit after its last save.
TEST (HostToldOfEdits, SavesInALoopOnAHostThreadLeaveNoEditUntold)
{
    Scene s;
    auto& w = s.window();
    std::atomic<bool> modified { false };
    std::atomic<bool> stop { false };
    s.counter.hostAnswers = [&] {
        modified = true;
        stop = true;
    };
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        stop = false;
        std::atomic<bool> saving { true };
        std::thread host ([&] {
            while (! stop)
            {
                s.save();
                modified = false; // the host's save is done
            }
            saving = false;
        });
        const bool stopped = velka::test::stepUntil (
            [&] {
                clickOn (w, w.ringsCard.muteChip (0));
                velka::test::pump (5);
            },
            [&] { return ! saving; });
        stop = true;
        host.join();
        ASSERT_TRUE (stopped) << "no notice came while the host saved";

        clickOn (w, w.ringsCard.muteChip (2)); // after the last save
        s.letNoticeArrive();
        EXPECT_TRUE (modified) << "the host holds its project unmodified after the last edit";
    }
}

// A host restores a preset (the rhythm alone) from a thread of its own
// while the window is open: the restore waits for the message thread, and
// a mixer edit made meanwhile, which the restore leaves as it is, is told
// once the restore has run.
TEST (HostToldOfEdits, AMixerEditWhileARestoreWaitsIsTold)
{
    Scene s;
    auto& w = s.window();
    showTab (w, W::mixerTab);
    const auto levelSaved = [&s] { return static_cast<double> (documentOf (s.save()).getProperty ("pads", {})[1].getProperty ("gain", {})); };
    const auto before = levelSaved();
    s.letNoticeArrive();
    ASSERT_EQ (s.told(), 0);

    std::thread ([&s] { restoreInto (*s.processor, presetText()); }).join();
    turn (w, w.mixer.volumeSlider (1)); // before the message thread runs the restore
    ASSERT_TRUE (pumpUntil ([&s] { return s.window().model->swing == 0.6; })) << "the restore did not run";
    s.letNoticeArrive();
    EXPECT_EQ (s.told(), 1) << "the host was not told of the mixer edit";
    EXPECT_NE (levelSaved(), before) << "the restore replaced the mixer edit";
}
} // namespace
