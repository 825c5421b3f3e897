// Pushes to the parameter queue racing its drains, many times over: however
// a push falls against a drain, the last value pushed reaches the model and
// what the audio side hears. The ThreadSanitizer build runs it too.

#include "core/Model.h"
#include "core/ParameterMirror.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace zib::velka
{
namespace
{
// Parameters whose range holds every value pushed below (1..96), so each
// reads back from the model as it was pushed.
constexpr const char* kRaced[] = { "note0", "level1", "gate2", "note3", "cNote", "cLevel", "cGate" };
constexpr int kRounds = 500;
constexpr int kBurst = 16; // values per parameter and round, all different; the last one stays

float pushedValue (int round, int j) { return static_cast<float> (1 + (round * kBurst) % 80 + j); }

Model doubles()
{
    Model m;
    m.applyConfig (configDoubles());
    return m;
}

// A host thread sets each parameter and then pushes it (as the processor's
// listener does) in bursts; this thread drains and publishes meanwhile, as the
// message side does. After each round it checks, before and after one more
// drain, that the model and the audio side carry every parameter's last value.
TEST (ParameterQueue, PushesRacingDrainsNeverLoseTheLastValue)
{
    struct Case
    {
        const char* drain;
        bool readsParameter;
    };
    const Case cases[] = { { "the queued values", false }, { "each parameter as it is now", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.drain);
        ParameterQueue queue;
        std::array<std::atomic<float>, kNumParameters> parameters {};
        std::atomic<int> pushedRound { 0 };
        std::atomic<int> checkedRound { 0 };

        std::thread host ([&] {
            for (int round = 1; round <= kRounds; ++round)
            {
                for (int j = 0; j < kBurst; ++j)
                    for (const char* id : kRaced)
                    {
                        const int index = parameterIndex (id);
                        parameters[static_cast<std::size_t> (index)].store (pushedValue (round, j));
                        queue.push (index, pushedValue (round, j));
                    }
                pushedRound.store (round, std::memory_order_release);
                while (checkedRound.load (std::memory_order_acquire) < round)
                    std::this_thread::yield();
            }
        });

        Model message = doubles();
        Model published = message;
        const auto drainAndPublish = [&] {
            const auto mask = c.readsParameter
                                ? queue.drainInto (message, [&] (int i) { return parameters[static_cast<std::size_t> (i)].load(); })
                                : queue.drainInto (message);
            published = message;
            queue.markPublished (mask);
        };
        const auto heard = [&] {
            Model audio = published;
            queue.applyQueued (audio);
            return audio;
        };

        int lost = 0;
        for (int round = 1; round <= kRounds && lost == 0; ++round)
        {
            while (pushedRound.load (std::memory_order_acquire) < round)
                drainAndPublish();
            // The last of those drains may have overlapped the pushes.
            const Model audioBefore = heard();
            drainAndPublish();
            const Model audioAfter = heard();
            const float last = pushedValue (round, kBurst - 1);
            for (const char* id : kRaced)
            {
                const int index = parameterIndex (id);
                const std::pair<const char*, float> seen[] = {
                    { "heard before the next drain", parameterValueFromModel (audioBefore, index) },
                    { "taken by the next drain", parameterValueFromModel (message, index) },
                    { "heard after the next drain", parameterValueFromModel (audioAfter, index) },
                };
                for (const auto& [where, value] : seen)
                    if (value != last)
                    {
                        ++lost;
                        ADD_FAILURE() << id << " " << where << " in round " << round << ": " << value << ", want " << last;
                    }
            }
            checkedRound.store (round, std::memory_order_release);
        }
        checkedRound.store (kRounds, std::memory_order_release); // lets the host finish after a failure
        host.join();
    }
}
} // namespace
} // namespace zib::velka
