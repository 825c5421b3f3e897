// A save a host asks for on its own thread holds every edit whose call
// returned before the save began (the window's, the host's parameters on the
// message thread, automation from another thread), and never part of one
// user action, with real threads racing the message thread's snapshots.
// The processor is built in this process; a watchdog ends a hang.

#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace zib::test;
using zib::velka::Model;

constexpr int kSaverThreads = 2;

class SaveOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pack.add ("kick.wav", 4000);
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
    }

    std::string save() { return savedStateOf (*processor); }

    void setHostValue (const char* id, float plain)
    {
        auto* p = processor->parameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Runs threads that save in a tight loop and check each save with
    // `check` while `edits` runs here, on the message thread; edits is given
    // a function that tells when the savers have made `wanted` saves.
    // Returns the faults found and counts the saves.
    template <typename Edits, typename Check>
    std::vector<std::string> raceSaves (Edits&& edits, Check&& check, int wanted, int& saves)
    {
        std::atomic<bool> stop { false };
        std::atomic<int> count { 0 }, faulty { 0 };
        std::mutex faultsLock;
        std::vector<std::string> faults;
        std::vector<std::thread> savers;
        for (int t = 0; t < kSaverThreads; ++t)
            savers.emplace_back ([&] {
                while (! stop.load())
                {
                    auto fault = check ([this] { return save(); });
                    count.fetch_add (1);
                    if (! fault.empty())
                    {
                        faulty.fetch_add (1);
                        const std::lock_guard<std::mutex> hold (faultsLock);
                        if (faults.size() < 10)
                            faults.push_back (std::move (fault));
                    }
                }
            });
        edits ([&] { return count.load() >= wanted; });
        // Every saver finishes at least a few saves after the edits, too.
        const int atEnd = count.load();
        while (count.load() < atEnd + 2 * kSaverThreads)
            std::this_thread::yield();
        stop.store (true);
        for (auto& t : savers)
            t.join();
        saves = count.load();
        faultySaves = faulty.load();
        return faults;
    }

    PackFolder pack;
    PreparedProcessor processor;
    int faultySaves = 0; // of the last race, all of them (only the first ten are kept)
};

// The swing percentage a saved model holds.
int swingPercentOf (const Model& model) { return static_cast<int> (std::lround ((model.swing - 0.5) * 400.0)); }

float gainAt (int edit) { return 0.05f + 0.9f * static_cast<float> (edit % 97) / 97.0f; }

// The message thread sets the swing as a host parameter and pad 1's level
// in the engine, then publishes as the window's frame does (a snapshot);
// another host thread automates the centre's gate. Each save must hold, of
// each, a value set at or after the last edit that had returned when the
// save began.
TEST_F (SaveOrder, EverySaveHoldsEveryEditThatReturnedBeforeItBegan)
{
    velka::test::Watchdog watchdog ("saves racing edits", std::chrono::minutes (4), 1LL << 30);
    // Enough saves for a lost edit to show: the old order lost about one
    // save in two to three thousand here.
    constexpr int kSaves = 12000;

    std::atomic<int> editStarted { 0 }, editDone { 0 };
    std::atomic<int> gateStarted { 0 }, gateDone { 0 };
    const auto swingAt = [] (int edit) { return edit % 101; };
    const auto gateAt = [] (int edit) { return 1 + edit % 100; };

    setHostValue ("swing", static_cast<float> (swingAt (0)));
    setHostValue ("cGate", static_cast<float> (gateAt (0)));
    processor->engine()->setPadGain (0, gainAt (0));
    processor->notifyModelChanged();

    // Whether `value` was set by one of the edits from..to.
    const auto setBetween = [] (int from, int to, auto&& valueAt, auto value) {
        for (int e = from; e <= to; ++e)
            if (valueAt (e) == value)
                return true;
        return false;
    };

    const auto check = [&] (auto&& saveNow) -> std::string {
        const int edit = editDone.load (std::memory_order_acquire);
        const int gate = gateDone.load (std::memory_order_acquire);
        const auto document = documentOf (saveNow());
        const int editNow = editStarted.load (std::memory_order_acquire);
        const int gateNow = gateStarted.load (std::memory_order_acquire);
        if (! document.isObject())
            return "not a whole document";
        Model saved;
        if (! zib::velka::loadPresetText (saved, document.getProperty ("model", {}).toString().toStdString()).ok)
            return "no model";
        const auto gain = static_cast<float> (static_cast<double> (document.getProperty ("pads", {})[0].getProperty ("gain", {})));
        std::string fault;
        if (! setBetween (edit, editNow, swingAt, swingPercentOf (saved)))
            fault += " swing " + std::to_string (swingPercentOf (saved)) + " older than edit " + std::to_string (edit) + ";";
        if (! setBetween (edit, editNow, [] (int e) { return gainAt (e); }, gain))
            fault += " level " + std::to_string (gain) + " older than edit " + std::to_string (edit) + ";";
        if (! setBetween (gate, gateNow, gateAt, saved.centre.gate))
            fault += " automated gate " + std::to_string (saved.centre.gate) + " older than edit " + std::to_string (gate) + ";";
        return fault;
    };

    int saves = 0;
    const auto faults = raceSaves (
        [&] (auto&& enough) {
            std::atomic<bool> editing { true };
            std::thread automation ([&] {
                for (int e = 1; editing.load(); ++e)
                {
                    gateStarted.store (e, std::memory_order_release);
                    setHostValue ("cGate", static_cast<float> (gateAt (e)));
                    gateDone.store (e, std::memory_order_release);
                    // Paced so that a save spans far fewer edits than the values repeat.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds (40);
                    while (std::chrono::steady_clock::now() < until)
                        ;
                }
            });
            for (int e = 1; ! enough(); ++e)
            {
                editStarted.store (e, std::memory_order_release);
                processor->engine()->setPadGain (0, gainAt (e));
                setHostValue ("swing", static_cast<float> (swingAt (e)));
                editDone.store (e, std::memory_order_release);
                // The window's frame: queued automation taken in, a snapshot.
                processor->notifyModelChanged();
            }
            editing.store (false);
            automation.join();
        },
        check, kSaves, saves);

    for (const auto& fault : faults)
        ADD_FAILURE() << fault;
    EXPECT_EQ (faultySaves, 0) << "of " << saves << " saves lost an edit";
}

// An action of many engine commands and a model change (as a kit load or
// an undo step makes them) is one step for saves: each save holds every
// pad's level and the swing from before the action or from after it.
TEST_F (SaveOrder, ASaveDuringAnActionHoldsTheStateBeforeItOrAfterIt)
{
    velka::test::Watchdog watchdog ("saves racing actions", std::chrono::minutes (4), 1LL << 30);
    constexpr int kSaves = 2000;
    auto& engine = *processor->engine();
    const auto levelOf = [] (int action, int pad) { return 0.1f + 0.05f * static_cast<float> ((action + pad) % 17); };
    const auto swingOf = [] (int action) { return 3 * (action % 17); };

    const auto act = [&] (int action) {
        // As the window opens one: through the host's bridge, nested.
        processor->beginAction();
        processor->beginAction();
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            engine.setPadGain (pad, levelOf (action, pad));
        processor->endAction();
        setHostValue ("swing", static_cast<float> (swingOf (action)));
        processor->notifyModelChanged();
        processor->endAction();
    };
    act (0);

    const auto check = [&] (auto&& saveNow) -> std::string {
        const auto document = documentOf (saveNow());
        Model saved;
        if (! zib::velka::loadPresetText (saved, document.getProperty ("model", {}).toString().toStdString()).ok)
            return "no model";
        const auto* cells = document.getProperty ("pads", {}).getArray();
        if (cells == nullptr || cells->size() != zib::velka::kNumPads)
            return "no pads";
        // The action whose levels pad 1 holds; every other value must agree.
        int action = -1;
        for (int a = 0; a < 17 && action < 0; ++a)
            if (std::abs (static_cast<float> (static_cast<double> (cells->getReference (0).getProperty ("gain", {}))) - levelOf (a, 0)) < 1e-6f
                && std::abs (static_cast<float> (static_cast<double> (cells->getReference (1).getProperty ("gain", {}))) - levelOf (a, 1)) < 1e-6f)
                action = a;
        if (action < 0)
            return "pad 1 holds a level no action set";
        std::string fault;
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
        {
            const auto gain = static_cast<float> (static_cast<double> (cells->getReference (pad).getProperty ("gain", {})));
            if (std::abs (gain - levelOf (action, pad)) > 1e-6f)
                fault += " pad " + std::to_string (pad + 1) + " from another action;";
        }
        if (swingPercentOf (saved) != swingOf (action))
            fault += " swing " + std::to_string (swingPercentOf (saved)) + " from another action;";
        return fault;
    };

    int saves = 0;
    int actions = 0;
    const auto faults = raceSaves (
        [&] (auto&& enough) {
            while (! enough())
                act (++actions);
        },
        check, kSaves, saves);
    for (const auto& fault : faults)
        ADD_FAILURE() << fault;
    EXPECT_EQ (faultySaves, 0) << "of " << saves << " saves held part of an action";

    // After the last action the state is whole again, and the same on the message thread.
    const auto document = documentOf (save());
    EXPECT_NEAR (static_cast<double> (document.getProperty ("pads", {})[15].getProperty ("gain", {})), levelOf (actions, 15), 1e-6);
}
} // namespace
