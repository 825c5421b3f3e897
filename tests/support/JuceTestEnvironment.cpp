#include "support/JuceTestEnvironment.h"

#include "support/WidgetTestKit.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class JuceTestEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        {
            // Before JUCE reads the display's atoms: windows of the plug-in's
            // own (the pack offer) wait for a window manager, and the tests'
            // display has none.
            const velka::test::WindowManagerAtoms atoms { "WM_STATE" };
            juce_ = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            // JUCE's own connection, which holds the name from here on.
            juce::Desktop::getInstance();
        }
        // Any test may open a window (an alert posted by the code under test
        // included): on a display without a window manager its X errors
        // must not end the process.
        velka::test::ignoreXErrors();
    }
    void TearDown() override { juce_.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce_;
};

// A modal window that a test left open (a prompt the code under test posted)
// is dismissed when the test ends, so it never reaches the next test.
class ModalSweeper final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestEnd (const ::testing::TestInfo&) override
    {
        auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        if (modal == nullptr || modal->getNumModalComponents() == 0)
            return;
        for (int i = modal->getNumModalComponents(); --i >= 0;)
            if (auto* c = modal->getModalComponent (i))
                c->exitModalState (0);
        // Their callbacks and deletions run from the message loop.
        for (int i = 0; i < 100 && modal->getNumModalComponents() > 0; ++i)
            zib::test::pumpMessages (5);
        zib::test::pumpMessages (5);
    }
};

// Registered before main runs; GoogleTest owns and deletes them.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment());
[[maybe_unused]] auto* const sweeper = [] {
    auto* listener = new ModalSweeper();
    ::testing::UnitTest::GetInstance()->listeners().Append (listener);
    return listener;
}();
} // namespace

namespace juce
{
// JUCE's Linux message loop step (modal loops, and with them
// runDispatchLoopUntil, are compiled out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zib::test
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
} // namespace zib::test
