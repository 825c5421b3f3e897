// The host changes parameters while the editor is open (automation on the
// audio thread, a control surface or the host's own controls on the message
// thread): the window shows the values within one timer tick, in every
// control that shows them, and a window edit of another control afterwards
// keeps them, in the model, the next save, the host's parameters and the
// window. The processor and its editor are built in this process.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/RhythmControls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::DrumWindow;
using zib::velka::Model;

// The swing travels as a single-precision percentage.
constexpr double kSlack = 0.01;

// One host parameter: the value the host sets, where the model keeps it and
// what the window shows of it.
struct HostValue
{
    const char* id;
    float plain;
    std::function<double (const Model&)> kept;
    std::function<double (DrumWindow&)> shown;
};

double lit (bool on) { return on ? 1.0 : 0.0; }

const std::vector<HostValue>& hostValues()
{
    static const std::vector<HostValue> table {
        { "k0", 3.0f, [] (const Model& m) { return m.rings[0].k; },
          [] (DrumWindow& w) { return w.ringsCard.hitsControl (0).value(); } },
        { "k1", 7.0f, [] (const Model& m) { return m.rings[1].k; },
          [] (DrumWindow& w) { return w.ringsCard.hitsControl (1).value(); } },
        { "rot3", 5.0f, [] (const Model& m) { return m.rings[3].rotate; },
          [] (DrumWindow& w) { return w.ringsCard.rotateControl (3).value(); } },
        { "swing", 40.0f, [] (const Model& m) { return zib::velka::swingPercent (m.swing); },
          [] (DrumWindow& w) { return w.swingKnob.value(); } },
        { "accent", 0.0f, [] (const Model& m) { return lit (m.accentOn); },
          [] (DrumWindow& w) { return lit (w.velocitySwitch.getToggleState()); } },
        { "monoRings", 1.0f, [] (const Model& m) { return lit (m.monoRings); },
          [] (DrumWindow& w) { return lit (w.monoRingsSwitch.getToggleState()); } },
        { "priority", 1.0f, [] (const Model& m) { return lit (m.ringPriority == 0); },
          [] (DrumWindow& w) { return lit (w.outerButton.getToggleState()); } },
        { "cRate", 9.0f, [] (const Model& m) { return m.centre.rate; },
          [] (DrumWindow& w) { return w.centreRateStepper.value(); } },
    };
    return table;
}

class HostEditsInEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        pack.add ("kick.wav", 12000);
        pack.add ("snare.wav", 9000);
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
    }

    void open()
    {
        editor.reset();
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
        editor->setVisible (true);
        pumpMessages (100);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    DrumWindow& window() { return editor->window(); }

    void setHostValue (const HostValue& value)
    {
        auto* p = processor->parameters().getParameter (value.id);
        ASSERT_NE (p, nullptr) << value.id;
        p->setValueNotifyingHost (p->convertTo0to1 (value.plain));
    }

    Model savedModel()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        Model model;
        EXPECT_TRUE (zib::velka::loadPresetText (model, presetTextOf (textOf (block))).ok);
        return model;
    }

    float hostPlain (const char* id)
    {
        auto* p = processor->parameters().getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
};

TEST_F (HostEditsInEditor, HostValuesReachEveryControlAndSurviveAWindowEdit)
{
    struct Case
    {
        const char* what;
        bool fromAudioThread;
        bool tickBetween; // a timer tick runs between the host's change and the window's edit
    };
    const Case cases[] = {
        { "host controls on the message thread, a tick between", false, true },
        { "automation on the audio thread, a tick between", true, true },
        { "host controls on the message thread, the edit at once", false, false },
        { "automation on the audio thread, the edit at once", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open();
        const int ring3Hits = window().ringsCard.hitsControl (2).value();
        for (const auto& value : hostValues())
            ASSERT_GT (std::abs (value.kept (processor->model()) - value.plain), kSlack) << value.id << " must change";

        const auto setAll = [this] {
            for (const auto& value : hostValues())
                setHostValue (value);
        };
        if (c.fromAudioThread)
            std::thread (setAll).join();
        else
            setAll();

        if (c.tickBetween)
        {
            window().tick();
            for (const auto& value : hostValues())
                EXPECT_NEAR (value.shown (window()), value.plain, kSlack) << "shown after one tick: " << value.id;
        }

        // The user steps Ring 3's hits up once.
        window().ringsCard.hitsControl (2).step (1, juce::sendNotificationSync);
        pumpMessages (100);
        velka::test::pumpUntil ([&] { return savedModel().rings[2].k == ring3Hits + 1; });

        const auto saved = savedModel();
        EXPECT_EQ (saved.rings[2].k, ring3Hits + 1);
        EXPECT_EQ (window().ringsCard.hitsControl (2).value(), ring3Hits + 1);
        for (const auto& value : hostValues())
        {
            EXPECT_NEAR (value.kept (processor->model()), value.plain, kSlack) << "model " << value.id;
            EXPECT_NEAR (value.kept (saved), value.plain, kSlack) << "saved " << value.id;
            EXPECT_NEAR (value.shown (window()), value.plain, kSlack) << "shown " << value.id;
            EXPECT_NEAR (hostPlain (value.id), value.plain, kSlack) << "host " << value.id;
        }
    }
    velka::test::renderToTestOutput (*editor, "plugin/editor_host_values_after_window_edit");
}
} // namespace
