// The window's rhythm controls on a real window: the switches and chips edit
// the model and the next tick publishes it, the steppers wrap and publish at
// once, the rings card stores clamped values, held stutter digits press once,
// and assignments made elsewhere reach the centre row on the next tick.

#include "WindowTestBridge.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
using zib::velka::DrumWindow;

// Runs during static initialisation, before gtest starts a test, so every window built here finds
// HOME in a fresh folder rather than in the user's own. The returned true exists so that the
// initialiser has something to set.
const bool privateHome = [] {
    // mkdtemp writes the folder's real name over the X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/velka-rhythm-home-XXXXXX";
    if (const char* dir = ::mkdtemp (pattern))
        ::setenv ("HOME", dir, 1);
    return true;
}();

// Members are destroyed in reverse order: the window goes first, while the bridge it was built on
// and the theme still exist.
struct WindowRhythmWiring : ::testing::Test
{
    WindowRhythmWiring()
    {
        velka::test::lookAndFeel();
        window = std::make_unique<DrumWindow> (bridge);
        window->setBounds (0, 0, DrumWindow::kDesignWidth, DrumWindow::kDesignHeight);
    }

    zib::velka::Model& model() { return bridge.model(); }

    velka::test::ScopedTestTheme theme;
    velka::test::FakeDrumUiHost bridge;
    std::unique_ptr<DrumWindow> window;
};

TEST_F (WindowRhythmWiring, SwitchesEditTheModelAndPublishEachEdit)
{
    // The model already holds the value that Inner sets, so the click leaves it as it was and must
    // still publish once.
    model().ringPriority = 1;
    const int before = bridge.publications;
    window->innerButton.onClick();
    EXPECT_EQ (bridge.publications, before + 1) << "a host's save right after the click holds it";
    EXPECT_EQ (model().ringPriority, 1);
    EXPECT_TRUE (window->innerButton.getToggleState());
    window->outerButton.onClick();
    EXPECT_EQ (model().ringPriority, 0);
    EXPECT_TRUE (window->outerButton.getToggleState());
    EXPECT_FALSE (window->innerButton.getToggleState());

    const bool accent = model().accentOn;
    window->velocitySwitch.onClick();
    EXPECT_NE (model().accentOn, accent);
    EXPECT_EQ (window->velocitySwitch.getToggleState(), model().accentOn);

    // The chip is clicked twice, so the model ends where it started whatever the default is.
    const bool mute = model().centre.mute;
    velka::test::click (window->centreMuteChip, window->centreMuteChip.getLocalBounds().toFloat().getCentre());
    EXPECT_NE (model().centre.mute, mute);
    velka::test::click (window->centreMuteChip, window->centreMuteChip.getLocalBounds().toFloat().getCentre());
    EXPECT_EQ (model().centre.mute, mute);
    EXPECT_EQ (window->centreMuteChip.getToggleState(), mute);

    // Inner, Outer, Velocity and two clicks on the centre's mute: each one published as it was made.
    EXPECT_EQ (bridge.publications, before + 5);
}

TEST_F (WindowRhythmWiring, SwingKnobAndSync)
{
    const int before = bridge.publications;
    window->swingKnob.setValue (40.0, juce::sendNotification);
    // 40 and 100 on the knob go with 0.6 and 0.75 in the model, which fits 0.5 + percent * 0.0025.
    EXPECT_NEAR (model().swing, 0.6, 1e-7);
    EXPECT_EQ (bridge.publications, before + 1) << "the swing is published as it is turned";
    model().swing = 0.75;
    window->syncAllBenches();
    EXPECT_DOUBLE_EQ (window->swingKnob.value(), 100.0);
    model().swing = 0.7512; // less than half a percent away
    window->syncAllBenches();
    EXPECT_DOUBLE_EQ (window->swingKnob.value(), 100.0);
}

TEST_F (WindowRhythmWiring, CentreSteppersWrapAndPublishAtOnce)
{
    // 15 is the last of the 16 pads. It is set without a notification, so the one publication
    // counted below comes from the step, which wraps to index 0, shown as "1".
    window->centrePadStepper.setValue (15, juce::dontSendNotification);
    const int before = bridge.publications;
    window->centrePadStepper.step (1, juce::sendNotification);
    EXPECT_EQ (window->centrePadStepper.valueText(), "1");
    EXPECT_EQ (model().centre.pad, 0);
    EXPECT_EQ (bridge.publications, before + 1);

    // Index 10 is the last rate, so one step up wraps to index 0, "1/16".
    window->centreRateStepper.setValue (10, juce::dontSendNotification);
    EXPECT_EQ (window->centreRateStepper.valueText(), "4x");
    window->centreRateStepper.step (1, juce::sendNotification);
    EXPECT_EQ (window->centreRateStepper.valueText(), "1/16");
    EXPECT_EQ (model().centre.rate, 0);
    EXPECT_EQ (bridge.publications, before + 2);
}

TEST_F (WindowRhythmWiring, RingsCardStoresClampedValues)
{
    auto rings = window->ringsCard.rings();
    rings[0] = { 12, 7, 6, 1 };
    window->ringsCard.setRings (rings);
    const int before = bridge.publications;
    // With five steps, the 7 and the 6 set above both have to come down to 4, one below the step
    // count.
    window->ringsCard.stepsControl (0).setValue (5, juce::sendNotification);
    EXPECT_EQ (model().rings[0].n, 5);
    EXPECT_EQ (model().rings[0].k, 4);
    EXPECT_EQ (model().rings[0].rotate, 4);
    EXPECT_EQ (window->ringsCard.rings()[0].hits, 4) << "the card shows the clamped values";
    EXPECT_GE (bridge.publications, before + 1);

    velka::test::click (window->ringsCard.muteChip (1), window->ringsCard.muteChip (1).getLocalBounds().toFloat().getCentre());
    EXPECT_TRUE (model().rings[1].mute);
    // The ring display is checked after a tick, which carries the model's mute over to it.
    window->tick();
    EXPECT_FALSE (window->ringDisplay.state().rings[1].audible);
    velka::test::renderToTestOutput (*window, "window/rhythm_controls_edited");
}

TEST_F (WindowRhythmWiring, HeldStutterDigitPressesOnce)
{
    window->tabs.setSelectedIndex (DrumWindow::stutterTab, juce::sendNotification);
    const int before = bridge.publications;
    // The digits count from 1 and the slots from 0, so '4' holds slot 3. The repeat is still
    // reported as handled, though it publishes nothing.
    EXPECT_TRUE (window->keyPressed (juce::KeyPress ('4')));
    EXPECT_TRUE (window->keyPressed (juce::KeyPress ('4'))) << "key repeat";
    EXPECT_EQ (model().heldRate, 3);
    EXPECT_EQ (bridge.publications, before + 1);
    EXPECT_TRUE (window->keyStateChanged (false)) << "the key is up: slot 3 released";
    EXPECT_EQ (model().heldRate, -1);
    // Returning false leaves the space key unhandled, so JUCE can offer it to other components.
    EXPECT_FALSE (window->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
}

TEST_F (WindowRhythmWiring, AssignmentsMadeElsewhereReachTheCentreRow)
{
    model().centre.pad = 9;
    window->tick();
    EXPECT_EQ (window->centrePadStepper.value(), 9);
    // -1 is no pad index, and the stepper then shows its first pad; its text does not tell this
    // apart from pad 0.
    model().centre.pad = -1;
    window->tick();
    EXPECT_EQ (window->centrePadStepper.valueText(), "1");
}
} // namespace
