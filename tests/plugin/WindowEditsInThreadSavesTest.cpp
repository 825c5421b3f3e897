// Every edit the window makes of the rhythm model is in a save a host makes
// on its own thread as soon as the edit's call has returned: nothing waits
// for the window's next frame to publish it.

#include "core/PresetDocument.h"
#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using namespace zib::test;
using zib::velka::DrumWindow;
using zib::velka::Model;

// The model a save made on another thread right now holds.
Model modelSavedOnAHostThread (zib::velka::ZibVelkaAudioProcessor& processor)
{
    // The join keeps the calling thread blocked for the whole save, so no timer or queued message
    // can run on it in between, and `saved` is read only after its writer has ended.
    std::string saved;
    std::thread ([&] { saved = savedStateOf (processor); }).join();
    Model model;
    // Text that fails to load is recorded as a failure, yet the model is still returned.
    // ASSERT_TRUE would not compile here, as it returns no value.
    EXPECT_TRUE (zib::velka::loadPresetText (model, presetTextOf (saved)).ok);
    return model;
}

void clickOn (juce::Component& c) { velka::test::click (c, c.getLocalBounds().toFloat().getCentre()); }

TEST (WindowEditsInThreadSaves, EachModelEditIsSavedOnceItsCallReturns)
{
    velka::test::lookAndFeel();
    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
    ASSERT_NE (processor, nullptr);
    // Declared after the processor it refers to, so it is destroyed first.
    auto editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
    auto& w = editor->window();
    // The one tick comes before the edits. Calling it in the loop below would let a frame publish
    // an edit, and the test would no longer prove anything.
    w.tick();

    struct Case
    {
        const char* name;
        std::function<void()> edit; // no message is pumped after it
        std::function<bool (const Model&)> saved;
    };
    // The cases share one window and run in order, so edits pile up. Outer expects priority 0 and
    // Inner then expects 1, so Inner has to make a real change. Synchronous notifications and
    // direct onClick calls finish inside the edit, while an asynchronous one would wait for a
    // message that is never pumped. The pad dot case passes pad 3 and ring 0, so it looks for bit
    // 3, value 8, in the pads of ring 0.
    const Case cases[] = {
        { "swing knob", [&] { w.swingKnob.setValue (40.0, juce::sendNotificationSync); }, [] (const Model& m) { return std::abs (m.swing - 0.6) < 1e-6; } },
        { "Mono Rings", [&] { w.monoRingsSwitch.onClick(); }, [] (const Model& m) { return m.monoRings; } },
        { "Outer", [&] { w.outerButton.onClick(); }, [] (const Model& m) { return m.ringPriority == 0; } },
        { "Inner", [&] { w.innerButton.onClick(); }, [] (const Model& m) { return m.ringPriority == 1; } },
        { "Velocity", [&] { w.velocitySwitch.onClick(); }, [] (const Model& m) { return ! m.accentOn; } },
        { "centre mute", [&] { clickOn (w.centreMuteChip); }, [] (const Model& m) { return m.centre.mute; } },
        { "centre solo", [&] { clickOn (w.centreSoloChip); }, [] (const Model& m) { return m.centre.solo; } },
        { "centre rate", [&] { w.centreRateStepper.setValue (7, juce::sendNotificationSync); }, [] (const Model& m) { return m.centre.rate == 7; } },
        { "centre pad", [&] { w.centrePadStepper.setValue (9, juce::sendNotificationSync); }, [] (const Model& m) { return m.centre.pad == 9; } },
        { "ring steps", [&] { w.ringsCard.stepsControl (2).setValue (11, juce::sendNotificationSync); }, [] (const Model& m) { return m.rings[2].n == 11; } },
        { "ring hits", [&] { w.ringsCard.hitsControl (2).setValue (5, juce::sendNotificationSync); }, [] (const Model& m) { return m.rings[2].k == 5; } },
        { "ring mute", [&] { clickOn (w.ringsCard.muteChip (1)); }, [] (const Model& m) { return m.rings[1].mute; } },
        { "pad mute in the grid", [&] { w.padGrid.onPadMuteChanged (4, true); }, [] (const Model& m) { return m.padMute[4]; } },
        { "pad solo in the grid", [&] { w.padGrid.onPadSoloChanged (6, true); }, [] (const Model& m) { return m.padSolo[6]; } },
        { "a ring's pad dot", [&] { w.padGrid.onRingAssign (3, 0, 1); }, [] (const Model& m) { return (m.rings[0].pads & (1u << 3)) != 0; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.edit();
        // Judged on a model reloaded from the saved text, not on the window's own state. EXPECT
        // lets the later cases run after a miss.
        EXPECT_TRUE (c.saved (modelSavedOnAHostThread (*processor))) << "the save missed the edit";
    }
    velka::test::renderToTestOutput (*editor, "plugin/window_edits_saved_on_a_host_thread");
}
} // namespace
