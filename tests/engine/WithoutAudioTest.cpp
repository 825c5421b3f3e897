// The engine while no audio block runs (no audio device, a host that stopped
// or released its audio): its owner applies the queued commands on the
// message thread instead, keeping blocks out as a host's callback lock does.
// Replaced sounds go back then, not when blocks start again, and a pad played
// meanwhile never sounds later; every setting still takes effect.

#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using zib::test::EngineTest;
using zib::velka::DrumEngine;

namespace
{
constexpr int kPadsReplaced = 8;
constexpr int kCycles = 24;
constexpr int kBlock = 256;

std::size_t retiredBytes (const DrumEngine& e)
{
    std::size_t bytes = 0;
    for (const auto& r : e.graveyard)
        bytes += r.buffer->size() * sizeof (float);
    return bytes;
}

class WithoutAudio : public EngineTest
{
protected:
    // What the owner does on the message thread while no block runs.
    void standIn()
    {
        engine->applyCommandsWithoutAudio();
        engine->collectGraveyard();
    }

    // A fresh sound on each of the first kPadsReplaced pads, as a window's
    // landings give them; each landing plays its pad.
    void replaceAndPlay (int frames)
    {
        for (int pad = 0; pad < kPadsReplaced; ++pad)
        {
            ASSERT_TRUE (engine->loadPad (pad, zib::test::constantSound (frames, 0.25f), 48000.0f));
            engine->triggerPad (pad, 1.0f, 0.0);
        }
    }
};
} // namespace

TEST_F (WithoutAudio, ReplacedSoundsGoBackBeforeBlocksStartAgain)
{
    constexpr int kFrames = 48000;
    const std::size_t oneCycle = std::size_t { kPadsReplaced } * kFrames * sizeof (float);
    ASSERT_NO_FATAL_FAILURE (replaceAndPlay (kFrames));
    standIn();
    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        SCOPED_TRACE (cycle);
        ASSERT_NO_FATAL_FAILURE (replaceAndPlay (kFrames));
        standIn();
        // No voice plays them (no block ever ran): every one goes back.
        EXPECT_TRUE (engine->graveyard.empty());
        EXPECT_LE (retiredBytes (*engine), oneCycle);
    }
}

// Audio that stops while voices sound (a host that stops calling its blocks):
// those voices still read their sounds when blocks come back, so those stay;
// every sound replaced after them goes.
TEST_F (WithoutAudio, OnlyTheSoundsOfVoicesStillSoundingStay)
{
    constexpr int kFrames = 48000; // a second: the voices outlive the blocks below
    ASSERT_NO_FATAL_FAILURE (replaceAndPlay (kFrames));
    render (kBlock);
    ASSERT_EQ (engine->activeVoiceCount(), kPadsReplaced);

    // The audio stops; replace cycles go on.
    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        ASSERT_NO_FATAL_FAILURE (replaceAndPlay (kFrames));
        standIn();
    }
    EXPECT_EQ (engine->graveyard.size(), static_cast<std::size_t> (kPadsReplaced)) << "the sounding voices' sounds, no more";
    EXPECT_EQ (retiredBytes (*engine), std::size_t { kPadsReplaced } * kFrames * sizeof (float));

    // The audio comes back: the old voices play on, and nothing else.
    render (kBlock);
    EXPECT_EQ (engine->activeVoiceCount(), kPadsReplaced);
}

TEST_F (WithoutAudio, PadsPlayedMeanwhileNeverSoundWhenBlocksStart)
{
    struct Case
    {
        const char* name;
        std::function<void (DrumEngine&)> play;
    };
    const Case cases[] = {
        { "a pad hit", [] (DrumEngine& e) { e.triggerPad (2, 1.0f, 0.0); } },
        { "a pad hit for later", [] (DrumEngine& e) { e.triggerPad (2, 1.0f, 0.002); } },
        { "its note", [] (DrumEngine& e) { e.triggerNote (39, 1.0f); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        engine = std::make_unique<DrumEngine>();
        engine->prepare (48000.0f);
        loadConstant (2, 0.5f);
        loadConstant (3, 0.5f);
        standIn();

        // With no audio: plays and settings, interleaved.
        c.play (*engine);
        engine->setPadGain (3, 0.5f);
        c.play (*engine);
        engine->setPadMute (4, true);
        standIn();
        c.play (*engine); // queued after the last stand-in, before audio returns
        standIn();

        // The audio comes back, and the user plays pad 3 once.
        engine->triggerPad (3, 1.0f, 0.0);
        render (kBlock);
        EXPECT_EQ (engine->activeVoiceCount(), 1);
        EXPECT_EQ (engine->debugPadVoices (2), 0);
        // Every setting made meanwhile took effect.
        EXPECT_EQ (engine->bank.padSlot (3).gain, 0.5f);
        EXPECT_TRUE (engine->debugPadMuted (4));
        EXPECT_EQ (block.left[kBlock - 1], 0.25f);
    }
}

// The host's audio thread runs blocks and stops for a while now and then,
// under a lock, as a host's callback lock keeps its blocks apart from whoever
// stands in for them; the message thread replaces and plays pads throughout,
// stands in while it finds the audio stopped, and collects. The audio comes
// back while the message thread may be standing in. Run under
// ThreadSanitizer (an unsynchronised hand-over) and AddressSanitizer (a voice
// reading a sound given back).
TEST (WithoutAudioRace, BlocksStopAndStartWhileSoundsAreReplaced)
{
    constexpr int kStops = 40;
    constexpr int kRoundsPerPhase = 25;
    auto engine = std::make_unique<DrumEngine>();
    engine->prepare (48000.0f);
    std::mutex callbackLock;
    std::atomic<bool> stopWanted { false };
    std::atomic<bool> stopped { false };
    std::atomic<bool> running { true };
    std::atomic<bool> nonFinite { false };

    std::thread audio ([&] {
        std::vector<float> l (128), r (128);
        float* ch[] = { l.data(), r.data() };
        std::minstd_rand rng (3);
        while (running.load (std::memory_order_acquire))
        {
            // Set only between blocks: a thread that reads true may stand in.
            stopped.store (stopWanted.load (std::memory_order_acquire), std::memory_order_release);
            if (stopped.load (std::memory_order_relaxed))
            {
                std::this_thread::yield();
                continue;
            }
            const std::lock_guard<std::mutex> block (callbackLock);
            engine->bank.beginBlock();
            engine->triggerPadAudioThread (static_cast<int> (rng() % 16), 0.9f, static_cast<int> (rng() % 128));
            engine->process (ch, 2, 128);
            for (float x : l)
                if (! std::isfinite (x))
                    nonFinite.store (true, std::memory_order_relaxed);
        }
    });

    std::minstd_rand rng (5);
    // One round of the window's work; true when it stood in for the audio.
    const auto round = [&] {
        const int pad = static_cast<int> (rng() % 16);
        engine->loadPad (pad, zib::test::constantSound (200 + static_cast<int> (rng() % 2000), 0.2f), 48000.0f);
        engine->triggerPad (pad, 1.0f, 0.0);
        engine->setPadGain (pad, 0.5f + static_cast<float> (rng() % 10) / 20.0f);
        bool stoodIn = false;
        if (stopped.load (std::memory_order_acquire))
        {
            const std::unique_lock<std::mutex> standingIn (callbackLock, std::try_to_lock);
            if (standingIn.owns_lock())
                engine->applyCommandsWithoutAudio();
            stoodIn = standingIn.owns_lock();
        }
        engine->collectGraveyard();
        return stoodIn;
    };
    for (int stop = 0; stop < kStops; ++stop)
    {
        for (int i = 0; i < kRoundsPerPhase; ++i)
            round();
        stopWanted.store (true, std::memory_order_release);
        while (! stopped.load (std::memory_order_acquire))
            std::this_thread::yield();
        int sounding = -1;
        for (int i = 0; i < kRoundsPerPhase; ++i)
        {
            SCOPED_TRACE ("stop " + std::to_string (stop) + ", round " + std::to_string (i));
            ASSERT_TRUE (round()) << "no block runs: nothing keeps this thread out";
            // The voices that sounded when the audio stopped, no more: the
            // pads played meanwhile start none, and only those voices'
            // sounds are still held.
            sounding = sounding < 0 ? engine->activeVoiceCount() : sounding;
            ASSERT_EQ (engine->activeVoiceCount(), sounding);
            ASSERT_LE (engine->graveyard.size(), static_cast<std::size_t> (sounding));
        }
        stopWanted.store (false, std::memory_order_release);
    }
    running.store (false, std::memory_order_release);
    audio.join();
    EXPECT_FALSE (nonFinite.load());
}
