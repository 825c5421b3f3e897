// The audio thread's drain of the command ring takes one look at the
// producer's index: a message thread that keeps queueing cannot keep it
// draining beyond what was queued when the drain began.

#include "dsp/engine/SampleBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using zib::dsp::SampleBank;

TEST (CommandRingDrain, AKeepsQueueingProducerCannotHoldTheConsumer)
{
    auto bank = std::make_unique<SampleBank>();
    bank->prepare (48000.0f);

    // Each command stores its serial number as pad 0's frame count, so the
    // consumer sees how many commands one drain applied.
    std::atomic<bool> stop { false };
    std::thread producer ([&] {
        int serial = 1;
        while (! stop.load (std::memory_order_relaxed))
            if (bank->setPadSample (0, nullptr, serial, 48000.0f))
                ++serial;
    });

    // Drains until many ring-fulls went through, or for a few seconds should
    // a loaded machine hardly let the producer run.
    constexpr int kEnough = 200 * zib::dsp::kRingSlots;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    int last = 0;
    int largest = 0;
    while (last < kEnough && std::chrono::steady_clock::now() < deadline)
    {
        bank->drainCommands();
        const int now = bank->padSlot (0).frames;
        largest = std::max (largest, now - last);
        last = now;
    }
    stop.store (true);
    producer.join();

    EXPECT_GE (last, 4 * zib::dsp::kRingSlots) << "the drains applied the producer's commands";
    EXPECT_LE (largest, zib::dsp::kRingSlots - 1) << "one drain applied more than the ring held when it began";
}
