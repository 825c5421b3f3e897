// How the plug-in calls back into its host, seen by a bare VST3 host of the
// test's own (support/RawVst3Host.h): a preset restore never calls back into
// the host from inside the restore, where the host holds its lock (Ardour
// hangs there), and the host still learns that the values changed; and the
// run loop every view shares keeps serving the instances whose views are open
// when another's closes, in every order of opening and closing.

#include "support/RawVst3Host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using zib::test::RawVst3Instance;

constexpr int kParamValuesChanged = 1 << 2; // Steinberg::Vst::kParamValuesChanged
constexpr int kWaitMs = 5000;

juce::File bundle() { return juce::File (VELKA_VST3_BUNDLE); }

// Restores the state as a host loading a preset does and waits until the
// host hears that the values changed, turning the host's run loop when a
// view is open (the host's thread runs the plug-in's messages then).
bool restoreIsHeardAfterwards (RawVst3Instance& instance, const juce::MemoryBlock& state, bool turnRunLoop)
{
    const int before = instance.restarts().afterwards.load();
    instance.restoreUnderHostLock (state);
    const auto end = juce::Time::getMillisecondCounter() + kWaitMs;
    while (instance.restarts().afterwards.load() == before && juce::Time::getMillisecondCounter() < end)
    {
        if (turnRunLoop)
            RawVst3Instance::runLoop().dispatchFor (20);
        else
            juce::Thread::sleep (20);
    }
    return instance.restarts().afterwards.load() > before;
}

TEST (HostCallbacks, APresetRestoreNeverCallsBackUnderTheHostsLock)
{
    for (const bool viewOpen : { false, true })
    {
        SCOPED_TRACE (viewOpen ? "editor open" : "no editor");
        RawVst3Instance instance (bundle());
        ASSERT_TRUE (instance.error().isEmpty()) << instance.error();
        if (viewOpen)
        {
            ASSERT_TRUE (instance.openView());
        }
        const auto state = instance.componentState();
        ASSERT_GT (state.getSize(), 0u);

        EXPECT_TRUE (restoreIsHeardAfterwards (instance, state, viewOpen)) << "the host is told the values changed";
        EXPECT_EQ (instance.restarts().whileLocked.load(), 0) << "restartComponent from inside the restore: the host would hang";
        EXPECT_NE (instance.restarts().flags.load() & kParamValuesChanged, 0);
        instance.closeView();
    }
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
                    EXPECT_TRUE (restoreIsHeardAfterwards (*instances[static_cast<std::size_t> (i)], state, true))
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
    EXPECT_TRUE (restoreIsHeardAfterwards (*instances[0], state, true));
    instances[0]->closeView();
}
} // namespace
