#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

using zib::velka::DrumEngine;

namespace
{
double stressSeconds()
{
    if (const char* s = std::getenv ("VELKA_STRESS_SECONDS"))
        return std::atof (s);
    return 10.0;
}

// Ends every use of the engine's buffers from the message thread, with the
// audio thread stopped, and returns how many retired buffers are left. The
// ring may be full (a starved audio thread), so a stop or clear queued now
// could be dropped: one block drains it first. After every pad is cleared,
// every voice stopped and blocks published, nothing uses any retired buffer.
size_t retiredBuffersLeftAfterClearingEverything (DrumEngine& engine)
{
    zib::test::StereoBlock out;
    out.render (engine, 1024);
    EXPECT_GE (engine.bank.freeSlots(), 1 + DrumEngine::kNumPads) << "room for the stop and every clear";
    engine.bank.stopAll();
    for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
        engine.clearPad (pad);
    for (int i = 0; i < 4; ++i)
        out.render (engine, 1024);
    engine.collectGraveyard();
    return engine.graveyard.size();
}
} // namespace

// The message thread loads, clears, sets and previews while the audio thread
// renders and triggers. Run under AddressSanitizer (a voice reading a freed
// buffer) and ThreadSanitizer (an unsynchronised hand-over).
TEST (EngineStress, MessageAndAudioThreadsShareTheEngineSafely)
{
    auto engine = std::make_unique<DrumEngine>();
    engine->prepare (48000.0f);
    std::atomic<bool> running { true };
    std::atomic<bool> nonFinite { false };
    std::atomic<long> blocks { 0 };

    std::thread audio ([&] {
        std::vector<float> l (128), r (128);
        float* ch[] = { l.data(), r.data() };
        std::minstd_rand rng (7);
        while (running.load (std::memory_order_acquire))
        {
            engine->bank.beginBlock();
            for (int i = 0; i < 3; ++i)
                engine->triggerPadAudioThread (static_cast<int> (rng() % 16), 0.9f, static_cast<int> (rng() % 128));
            if (rng() % 50 == 0)
                engine->bank.startStutterAudioThread (0.02f, 0, 0.1f, 0.5f);
            engine->process (ch, 2, 128);
            for (float x : l)
                if (! std::isfinite (x))
                    nonFinite.store (true, std::memory_order_relaxed);
            blocks.fetch_add (1, std::memory_order_relaxed);
        }
    });

    std::minstd_rand rng (11);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (stressSeconds());
    long loads = 0;
    while (std::chrono::steady_clock::now() < until)
    {
        const int pad = static_cast<int> (rng() % 16);
        switch (rng() % 10)
        {
            case 0:
            case 1:
                loads += engine->loadPad (pad, zib::test::constantSound (100 + static_cast<int> (rng() % 4000), 0.3f), 44100.0f) ? 1 : 0;
                break;
            case 2:
                // Another pad's frames, shared: retired from one pad while another plays them.
                if (auto frames = engine->sharedFrames (static_cast<int> (rng() % 16)))
                    loads += engine->loadPad (pad, std::move (frames), 44100.0f) ? 1 : 0;
                break;
            case 3: engine->clearPad (pad); break;
            case 4: engine->setPadGain (pad, static_cast<float> (rng() % 100) / 50.0f); break;
            case 5: engine->triggerPad (pad, 1.0f, (rng() % 2) ? 0.0 : 0.01); break;
            case 6: engine->playPreview (zib::test::constantSound (2000, 0.1f), 48000.0f); break;
            case 7:
            {
                auto fx = engine->getEffectsState();
                fx.filterEnabled = ! fx.filterEnabled;
                fx.masterComp.enabled = (rng() % 2) != 0;
                engine->setEffectsState (fx);
                engine->setPadSend (pad, static_cast<int> (rng() % 2), 0.5f);
                break;
            }
            case 8:
                engine->setVolume (0.9f);
                (void) engine->activeVoiceCount();
                (void) engine->debugPadVoices (pad);
                (void) engine->bank.padPlayhead[pad].load (std::memory_order_relaxed);
                (void) engine->previewProgress();
                break;
            default:
                engine->stopPreview();
                engine->bank.releaseAll();
                break;
        }
        if (rng() % 64 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    running.store (false, std::memory_order_release);
    audio.join();

    EXPECT_GT (loads, 0);
    EXPECT_GT (blocks.load(), 0);
    EXPECT_FALSE (nonFinite.load());

    EXPECT_EQ (retiredBuffersLeftAfterClearingEverything (*engine), 0u) << "buffers left";
}

// The stress loop's end on a loaded machine, made certain: the audio thread
// stalls with the ring full and voices sounding while the message thread
// clears, loads and triggers every pad.
TEST (EngineStress, EveryRetiredBufferIsFreedAfterAStallOnAFullRing)
{
    auto engine = std::make_unique<DrumEngine>();
    engine->prepare (48000.0f);
    zib::test::StereoBlock out;
    for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
        ASSERT_TRUE (engine->loadPad (pad, zib::test::constantSound (48000, 0.1f), 44100.0f));
    for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
        engine->triggerPad (pad, 1.0f, 0.0);
    out.render (*engine, 128);

    // The ring ends full with a delayed hit pending on every pad.
    while (engine->bank.freeSlots() > DrumEngine::kNumPads)
        engine->setPadGain (0, 1.0f);
    for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
        engine->triggerPad (pad, 1.0f, 0.01);
    ASSERT_EQ (engine->bank.freeSlots(), 0);
    for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
    {
        engine->clearPad (pad);
        EXPECT_FALSE (engine->loadPad (pad, zib::test::constantSound (4000, 0.1f), 44100.0f)) << "no room";
    }

    EXPECT_EQ (retiredBuffersLeftAfterClearingEverything (*engine), 0u) << "buffers left";
}
