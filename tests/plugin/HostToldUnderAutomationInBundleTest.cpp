// The built bundle in JUCE's VST3 hosting, its editor open, while the
// host's audio thread rolls the transport and gives one of Ring 1's eight
// host values a new value in every block, as a DAW playing an automation
// lane does. The user clicks Ring 1's Steps, Hits, Rotate and Multiply +
// and its mute chip through the X server, with each value automated in
// turn: every click tells the host once (IComponentHandler2::setDirty), and
// the host's save after it holds the edit. A click on the value the lane
// writes is left out: the lane's next value replaces it. Runs in a child
// process on an X display of its own, with openbox on it.

#include "plugin/DrumPluginEditor.h"
#include "plugin/EditNotice.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/PrivateDesktop.h"
#include "support/Vst3TestHost.h"
#include "support/WidgetTestKit.h"
#include "support/XDesk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::RingVoice;

constexpr const char* kChildRunVariable = "VELKA_TOLD_UNDER_AUTOMATION_CHILD_RUN";
constexpr juce::Point<int> kPlace { 40, 40 };
// How far a lane moves its value each block (normalised): every value
// moves the model, and none clamps what the clicks set.
constexpr float kLaneSwing = 0.4f;

RingVoice ringOneIn (const juce::MemoryBlock& state)
{
    zib::velka::Model model;
    zib::velka::restorePresetText (model, presetTextOf (textOf (state)));
    return model.rings[0];
}

// Where a click lands: a control and an area of it.
struct Spot
{
    juce::Component* control;
    juce::Rectangle<float> area;
};

Spot plusOf (zib::ui::ValueStepper& stepper) { return { &stepper, stepper.incrementBounds() }; }
Spot wholeOf (juce::Component& control) { return { &control, control.getLocalBounds().toFloat() }; }

// A click of the window on Ring 1: where it lands and what it changes in the ring.
struct Click
{
    const char* name;
    const char* paramId; // the host value it edits; null: none
    std::function<Spot (zib::ui::RingStepCard&)> spot;
    std::function<bool (const RingVoice& before, const RingVoice& after)> landed;
};

const std::vector<Click>& clicks()
{
    using Card = zib::ui::RingStepCard;
    static const std::vector<Click> rows {
        { "Steps +", "n0", [] (Card& c) { return plusOf (c.stepsControl (0)); },
          [] (const RingVoice& b, const RingVoice& a) { return a.n == b.n + 1; } },
        { "Hits +", "k0", [] (Card& c) { return plusOf (c.hitsControl (0)); },
          [] (const RingVoice& b, const RingVoice& a) { return a.k == b.k + 1; } },
        { "Rotate +", "rot0", [] (Card& c) { return plusOf (c.rotateControl (0)); },
          [] (const RingVoice& b, const RingVoice& a) { return a.rotate == b.rotate + 1; } },
        { "Multiply +", "mult0", [] (Card& c) { return plusOf (c.multiplyControl (0)); },
          [] (const RingVoice& b, const RingVoice& a) { return a.mult == b.mult + 1; } },
        { "Mute", nullptr, [] (Card& c) { return wholeOf (c.muteChip (0)); },
          [] (const RingVoice& b, const RingVoice& a) { return a.mute != b.mute; } },
    };
    return rows;
}

constexpr const char* kRingOneValues[] { "n0", "k0", "rot0", "mult0", "note0", "chan0", "level0", "gate0" };

// Where each click lands on an editor of the given size.
std::vector<juce::Point<int>> clickPoints (juce::Point<int> size)
{
    auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
    zib::velka::DrumPluginEditor editor (*processor);
    editor.setSize (size.x, size.y);
    auto& card = editor.window().ringsCard;
    std::vector<juce::Point<int>> points;
    for (const auto& click : clicks())
    {
        const auto spot = click.spot (card);
        points.push_back (editor.getLocalArea (spot.control, spot.area).getCentre().roundToInt());
    }
    return points;
}

// The host's audio thread: blocks at the pace of the audio, each carrying
// a new value of one parameter (between its value at the start and one
// kLaneSwing away). The message thread meanwhile saves, restores and
// handles the editor.
class AutomationLane
{
public:
    AutomationLane (Vst3TestHost& host, int parameter) : host_ (host)
    {
        const float start = host.instance().getParameters()[parameter]->getValue();
        const float other = start < 0.5f ? start + kLaneSwing : start - kLaneSwing;
        thread_ = std::thread ([this, parameter, start, other] {
            const auto blockMs = static_cast<int> (1000.0 * kTestBlock / kTestRate);
            for (bool flip = false; ! stop_.load(); flip = ! flip)
            {
                host_.automate (parameter, flip ? other : start);
                host_.process (kTestBlock);
                blocks_.fetch_add (1);
                juce::Thread::sleep (blockMs); // the audio clock's pace
            }
        });
    }

    ~AutomationLane()
    {
        stop_.store (true);
        thread_.join();
    }

    int blocks() const noexcept { return blocks_.load(); }

private:
    Vst3TestHost& host_;
    std::atomic<bool> stop_ { false };
    std::atomic<int> blocks_ { 0 };
    std::thread thread_;
};

int parameterIndex (Vst3TestHost& host, const char* id)
{
    auto* p = host.findParameter (id);
    return p != nullptr ? p->getParameterIndex() : -1;
}

void everyClickIsToldAndSavedWhileARingValueIsAutomated()
{
    PackFolder pack; // a workspace with a sound: no start-up offer over the window
    pack.add ("00 kick.wav", 12000);
    Vst3TestHost host;
    ASSERT_TRUE (host.load (juce::File (VELKA_VST3_BUNDLE)).wasOk());
    host.prepare (kTestRate, kTestBlock);
    host.play (120.0);
    const auto start = host.getPluginState();
    XDesk desk;
    ASSERT_TRUE (desk.ready()) << "Xlib and XTest";

    ASSERT_NE (host.openEditor(), nullptr);
    auto* window = host.editorWindow();
    window->setTopLeftPosition (kPlace.x, kPlace.y);
    const auto screenArea = [window] { return window->getContentComponent()->getScreenBounds(); };
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return desk.settledAt (*window, kPlace); }));
    const auto drawn = desk.picture (screenArea());
    const auto points = clickPoints (screenArea().getBottomRight() - screenArea().getPosition());

    // The host marks its project unmodified with each save: a notice from
    // the click after it is owed.
    const auto save = [&host] { return ringOneIn (host.getPluginState()); };
    // Long enough after the last notice that a second one for the same
    // click would have come (the notices keep a minimum gap).
    const auto pastTheGap = [&host] {
        return juce::Time::getMillisecondCounterHiRes() - host.lastDirtyCallMs() > zib::velka::EditNotice::kMinGapMs;
    };

    for (const auto* automated : kRingOneValues)
    {
        SCOPED_TRACE (juce::String ("automating ") + automated);
        host.setPluginState (start);
        ASSERT_TRUE (velka::test::pumpPosted());
        const int parameter = parameterIndex (host, automated);
        ASSERT_GE (parameter, 0);
        const AutomationLane lane (host, parameter);
        ASSERT_TRUE (velka::test::pumpUntil ([&] { return lane.blocks() > 10 && desk.picture (screenArea()) != drawn; }))
            << "the transport did not roll, or the window drew nothing";

        for (std::size_t c = 0; c < clicks().size(); ++c)
        {
            const auto& click = clicks()[c];
            if (click.paramId != nullptr && std::string (click.paramId) == automated)
                continue;
            SCOPED_TRACE (click.name);
            ASSERT_TRUE (velka::test::pumpUntil (pastTheGap));
            const auto before = save();
            const int told = host.dirtyCalls();
            desk.click (screenArea().getPosition() + points[c]);
            ASSERT_TRUE (velka::test::pumpUntil ([&] { return host.dirtyCalls() > told; })) << "the host was not told";
            const auto after = save();
            EXPECT_TRUE (click.landed (before, after)) << "the save misses the click";
            ASSERT_TRUE (velka::test::pumpUntil (pastTheGap));
            EXPECT_EQ (host.dirtyCalls(), told + 1) << "a click is one notice";
        }
    }
    desk.record (screenArea(), "plugin/host_told_under_automation_bundle");
    host.closeEditor();
}

const bool kRegistered = registerChildTest (kChildRunVariable, "HostToldUnderAutomationInBundle",
                                            "EveryClickIsToldAndSavedWhileARingValueIsAutomated", __FILE__, __LINE__,
                                            everyClickIsToldAndSavedWhileARingValueIsAutomated);

TEST (HostToldUnderAutomationInBundle, ChildRunEveryClickIsToldAndSavedWhileARingValueIsAutomated)
{
    expectChildPassesOnPrivateDesktop (kChildRunVariable,
                                       "HostToldUnderAutomationInBundle.EveryClickIsToldAndSavedWhileARingValueIsAutomated");
}
} // namespace
