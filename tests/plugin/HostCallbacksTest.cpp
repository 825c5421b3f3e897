// How the plug-in calls back into its host, seen by a bare VST3 host of the
// test's own (support/RawVst3Host.h): how a preset restore is told to hosts
// that hold a lock around it (Ardour hangs when told from inside) or crash
// when told from another thread (JUCE's, in pluginval); and the run loop
// every view shares keeps serving the instances whose views are open when
// another's closes, in every order of opening and closing.

#include "core/ParameterMirror.h"
#include "core/PresetDocument.h"
#include "support/RawVst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using zib::test::RawVst3Instance;

constexpr int kParamValuesChanged = 1 << 2; // Steinberg::Vst::kParamValuesChanged
// A ceiling for what must come (generous: a loaded machine runs the
// plug-in's threads late), and how long what must not come is watched.
constexpr int kWaitMs = 30000;
constexpr int kQuietMs = 300;

juce::File bundle() { return juce::File (VELKA_VST3_BUNDLE); }

// Waits until the host hears of a restart after the given count, turning
// the host's run loop meanwhile (its thread runs the plug-in's messages when
// a view is open) unless the plug-in calls from a thread of its own.
bool restartArrives (RawVst3Instance& instance, int countBefore, bool turnRunLoop = true)
{
    const auto end = juce::Time::getMillisecondCounter() + kWaitMs;
    while (instance.restarts().afterwards.load() == countBefore && juce::Time::getMillisecondCounter() < end)
    {
        if (turnRunLoop)
            RawVst3Instance::runLoop().dispatchFor (20);
        else
            juce::Thread::sleep (20);
    }
    return instance.restarts().afterwards.load() > countBefore;
}

// Restores the state as a host loading a preset does, with a view open, and
// waits until the host hears that the values changed.
bool restoreIsHeardAfterwards (RawVst3Instance& instance, const juce::MemoryBlock& state)
{
    const int before = instance.restarts().afterwards.load();
    instance.restoreUnderHostLock (state);
    return restartArrives (instance, before);
}

// Moves every automatable parameter away from where it is, as edits made
// after a preset was saved do.
void moveEveryParameter (RawVst3Instance& instance)
{
    for (const auto id : instance.automatableParameters())
        instance.setParameter (id, instance.parameter (id) < 0.5 ? 0.9 : 0.1);
}

// How a restore is told to the host, as a preset load does it: with the
// editor open, through the host's run loop once the call has returned; with
// none, Ardour (which takes its lock again in restartComponent) once the
// call has returned, from a thread of
// the plug-in's, where it waits for its lock; any other host from inside the
// call on its own thread, as JUCE always did (a JUCE host called from another
// thread crashed in pluginval). Never under Ardour's lock, never as an edit,
// and the controller holds the restored values whenever the host reads them.
TEST (HostCallbacks, APresetRestoreIsToldWhereTheHostCanTakeIt)
{
    enum class Told
    {
        afterwardsOnTheHostsThread,
        afterwardsFromThePlugIn,
        insideTheCallOnTheHostsThread,
    };
    struct Case
    {
        const char* name;
        const char* host;
        bool viewOpen;
        bool fromOtherThread;
        Told told;
    };
    const Case cases[] = {
        { "Ardour, no editor", "Ardour", false, false, Told::afterwardsFromThePlugIn },
        { "Ardour, no editor, restored off its message thread", "Ardour", false, true, Told::afterwardsFromThePlugIn },
        { "Ardour, editor open", "Ardour", true, false, Told::afterwardsOnTheHostsThread },
        { "Ardour, editor open, restored off its message thread", "Ardour", true, true, Told::afterwardsOnTheHostsThread },
        { "another host, no editor", "Raw test host", false, false, Told::insideTheCallOnTheHostsThread },
        { "another host, editor open", "Raw test host", true, false, Told::afterwardsOnTheHostsThread },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RawVst3Instance instance (bundle(), c.host);
        ASSERT_TRUE (instance.error().isEmpty()) << instance.error();
        if (c.viewOpen)
        {
            ASSERT_TRUE (instance.openView());
        }
        const auto ids = instance.automatableParameters();
        ASSERT_FALSE (ids.empty());
        std::vector<double> saved;
        for (const auto id : ids)
            saved.push_back (instance.parameter (id));
        const auto state = instance.componentState();
        ASSERT_GT (state.getSize(), 0u);
        moveEveryParameter (instance);
        const int editsBefore = instance.restarts().edits.load();
        const int gesturesBefore = instance.restarts().gestures.load();

        const int before = instance.restarts().afterwards.load();
        RawVst3Instance::HostRestore seen;
        if (c.fromOtherThread)
            std::thread ([&] { seen = instance.restoreUnderHostLock (state); }).join();
        else
            seen = instance.restoreUnderHostLock (state);

        // Ardour reads the values back inside its preset call only when the
        // controller answers success, then marks the preset unmodified; values
        // that arrive afterwards by the restart alone mark it modified again.
        EXPECT_TRUE (seen.controllerAnsweredOk) << "setComponentState answers success";
        ASSERT_EQ (seen.valuesInsideTheCall.size(), saved.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_NEAR (seen.valuesInsideTheCall[i], saved[i], 1.0e-6) << "parameter " << ids[i] << " holds its restored value inside the call";

        switch (c.told)
        {
            case Told::afterwardsOnTheHostsThread:
                EXPECT_TRUE (restartArrives (instance, before)) << "the host is told the values changed";
                RawVst3Instance::runLoop().dispatchFor (kQuietMs);
                EXPECT_EQ (instance.restarts().whileLocked.load(), 0) << "restartComponent from inside the restore: Ardour would hang";
                EXPECT_EQ (instance.restarts().offHostThread.load(), 0) << "restartComponent off the host's message thread";
                break;
            case Told::afterwardsFromThePlugIn:
                EXPECT_TRUE (restartArrives (instance, before, false)) << "Ardour is told the values changed";
                EXPECT_EQ (instance.restarts().whileLocked.load(), 0) << "restartComponent from inside the restore: Ardour would hang";
                break;
            case Told::insideTheCallOnTheHostsThread:
                juce::Thread::sleep (kQuietMs); // a late call from a thread of the plug-in's would land here
                EXPECT_EQ (instance.restarts().whileLocked.load(), 1) << "the host is told from inside the call";
                EXPECT_EQ (instance.restarts().afterwards.load(), before);
                EXPECT_EQ (instance.restarts().offHostThread.load(), 0) << "restartComponent off the host's message thread";
                break;
        }
        EXPECT_NE (instance.restarts().flags.load() & kParamValuesChanged, 0);
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_NEAR (instance.parameter (ids[i]), saved[i], 1.0e-6) << "parameter " << ids[i] << " reads back as restored";
        // A restore, wherever it ran, is no edit of the user's: a host in
        // automation write or touch mode would record it, and a preset would
        // show as changed.
        EXPECT_EQ (instance.restarts().edits.load(), editsBefore) << "the restore reached the host as edits";
        EXPECT_EQ (instance.restarts().gestures.load(), gesturesBefore) << "the restore reached the host as gestures";
        instance.closeView();
    }
}

// The plug-in's state as a project document (the text before the data
// JUCE's wrapper appends, which starts with a zero byte).
juce::var documentIn (const juce::MemoryBlock& state)
{
    const auto* text = static_cast<const char*> (state.getData());
    const auto length = std::find (text, text + state.getSize(), '\0') - text;
    juce::var document;
    if (juce::JSON::parse (juce::String::fromUTF8 (text, static_cast<int> (length)), document).failed())
        return {};
    return document;
}

// The saved model plays every host value the state keeps: applying one to
// it changes nothing.
void expectParametersAndModelAgree (const juce::var& document)
{
    zib::velka::Model model;
    ASSERT_TRUE (zib::velka::loadPresetText (model, document.getProperty ("model", {}).toString().toStdString()).ok);
    auto* values = document.getProperty ("hostValues", {}).getDynamicObject();
    ASSERT_NE (values, nullptr);
    for (const auto& value : values->getProperties())
    {
        const int index = zib::velka::parameterIndex (value.name.toString().toStdString());
        ASSERT_GE (index, 0) << value.name.toString();
        auto probe = model;
        zib::velka::applyParameter (probe, index, static_cast<float> (static_cast<double> (value.value)));
        EXPECT_EQ (zib::velka::parameterValueFromModel (probe, index), zib::velka::parameterValueFromModel (model, index))
            << value.name.toString() << ": the host holds " << static_cast<double> (value.value) << ", the model plays "
            << zib::velka::parameterValueFromModel (model, index);
    }
}

// With the editor open, a restore from a host's other thread waits for the
// message thread; the host changes a parameter before it has run. The
// restore then runs without telling the host anything as an edit, the host's
// later value stays, and the parameters and the model agree.
TEST (HostCallbacks, AHostsEditBeforeAWaitingRestoreRunsStaysAndNoEditIsHeard)
{
    RawVst3Instance instance (bundle(), "Ardour");
    ASSERT_TRUE (instance.error().isEmpty()) << instance.error();
    ASSERT_TRUE (instance.openView());
    const auto ids = instance.automatableParameters();
    ASSERT_GT (ids.size(), 2u);
    const auto state = instance.componentState();
    moveEveryParameter (instance);
    const int editsBefore = instance.restarts().edits.load();
    const int gesturesBefore = instance.restarts().gestures.load();

    std::thread ([&] { instance.restoreUnderHostLock (state); }).join();
    const auto edited = ids[1];
    const double hostValue = instance.parameter (edited) < 0.5 ? 0.75 : 0.25;
    instance.setParameter (edited, hostValue);
    RawVst3Instance::runLoop().dispatchFor (kQuietMs);

    EXPECT_NEAR (instance.parameter (edited), hostValue, 1.0e-6) << "the host's edit made after the restore";
    EXPECT_EQ (instance.restarts().edits.load(), editsBefore) << "the restore reached the host as edits";
    EXPECT_EQ (instance.restarts().gestures.load(), gesturesBefore) << "the restore reached the host as gestures";
    expectParametersAndModelAgree (documentIn (instance.componentState()));
    instance.closeView();
}

// Two instances, views opened and closed in every order: whenever a view is
// open the plug-in's messages reach the host's run loop (a restore's restart
// arrives through it), and once none is open nothing of it stays there.
TEST (HostCallbacks, TheSharedRunLoopServesEveryOpenViewInEveryOrder)
{
    std::vector<std::unique_ptr<RawVst3Instance>> instances;
    for (int i = 0; i < 2; ++i)
    {
        instances.push_back (std::make_unique<RawVst3Instance> (bundle()));
        ASSERT_TRUE (instances.back()->error().isEmpty()) << instances.back()->error();
    }
    const auto state = instances[0]->componentState();

    struct Step
    {
        int instance;
        bool open;
    };
    const std::vector<std::vector<Step>> orders {
        { { 0, true }, { 1, true }, { 1, false }, { 0, false } },
        { { 0, true }, { 1, true }, { 0, false }, { 1, false } },
        { { 1, true }, { 0, true }, { 0, false }, { 0, true }, { 1, false }, { 1, true }, { 0, false }, { 1, false } },
    };
    bool open[2] = { false, false };
    for (std::size_t o = 0; o < orders.size(); ++o)
        for (std::size_t s = 0; s < orders[o].size(); ++s)
        {
            SCOPED_TRACE ("order " + std::to_string (o) + ", step " + std::to_string (s));
            const auto [which, opening] = orders[o][s];
            if (opening)
            {
                ASSERT_TRUE (instances[static_cast<std::size_t> (which)]->openView());
            }
            else
            {
                instances[static_cast<std::size_t> (which)]->closeView();
            }
            open[which] = opening;
            RawVst3Instance::runLoop().dispatchFor (100);

            const bool anyOpen = open[0] || open[1];
            EXPECT_EQ (RawVst3Instance::runLoop().registeredDescriptors() > 0, anyOpen);
            for (int i = 0; i < 2; ++i)
                if (open[i])
                {
                    EXPECT_TRUE (restoreIsHeardAfterwards (*instances[static_cast<std::size_t> (i)], state))
                        << "instance " << i << ": its messages stopped";
                }
        }

    // An instance removed while the other's view is open (the host deletes a
    // track): the other keeps its run loop.
    ASSERT_TRUE (instances[0]->openView());
    ASSERT_TRUE (instances[1]->openView());
    instances[1].reset();
    RawVst3Instance::runLoop().dispatchFor (100);
    EXPECT_GT (RawVst3Instance::runLoop().registeredDescriptors(), 0);
    EXPECT_TRUE (restoreIsHeardAfterwards (*instances[0], state));
    instances[0]->closeView();
    EXPECT_EQ (instances[0]->restarts().offHostThread.load(), 0) << "restartComponent off the host's message thread";
}
} // namespace
