// Pads share their frames instead of copying them: two pads of one engine,
// a pad given a buffer back before its old retirement was collected, and an
// offline copy of the engine. Each holder lets a buffer go only once its own
// audio side has published that it no longer reads it, so the memory lives
// until the last holder is done, and never longer; a long one's memory goes
// back on the releaser's thread. A weak reference watches the buffer's life
// without holding it.

#include "EngineTestKit.h"
#include "support/ReleasedMemory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using zib::test::EngineTest;
using zib::velka::DrumEngine;

namespace
{
constexpr int kSoundFrames = 4800; // 100 ms at 48 kHz: a voice outlives a few blocks
constexpr int kBlock = 256;

class SharedFrames : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        zib::test::switchBusesOff (*engine);
        for (int pad = 0; pad < DrumEngine::kNumPads; ++pad)
            zib::test::makeHard (*engine, pad);
    }

    // A constant sound only the engine holds; the watch sees when it is freed.
    DrumEngine::SharedFrames sound (float level, std::weak_ptr<const std::vector<float>>& watch)
    {
        auto frames = DrumEngine::share (zib::test::constantSound (kSoundFrames, level));
        watch = frames;
        return frames;
    }

    // Renders until every voice has ended and the end is published, then collects.
    void renderUntilSilentAndCollect()
    {
        for (int i = 0; i < 4 * kSoundFrames / kBlock && engine->activeVoiceCount() > 0; ++i)
            render (kBlock);
        render (kBlock);
        render (kBlock);
        ASSERT_EQ (engine->activeVoiceCount(), 0);
        engine->collectGraveyard();
    }

    int entriesFor (const float* data) const
    {
        int n = 0;
        for (const auto& r : engine->graveyard)
            n += r.buffer->data() == data ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (SharedFrames, ABufferRetiredFromOnePadLivesWhileAnotherPadPlaysIt)
{
    std::weak_ptr<const std::vector<float>> watch;
    {
        auto frames = sound (0.25f, watch);
        ASSERT_TRUE (engine->loadPad (0, frames, 48000.0f));
        ASSERT_TRUE (engine->loadPad (1, frames, 48000.0f));
    }
    const float* data = engine->sampleData (0);
    EXPECT_EQ (engine->sampleData (1), data) << "shared, not copied";
    render (16);

    // Pad 0 moves on while a voice of its old sound still plays; pad 1 keeps it.
    engine->triggerPadAudioThread (0, 1.0f, 0);
    render (kBlock);
    ASSERT_TRUE (engine->loadPad (0, zib::test::constantSound (kSoundFrames, 0.5f), 48000.0f));
    EXPECT_EQ (entriesFor (data), 1);
    renderUntilSilentAndCollect();
    EXPECT_EQ (entriesFor (data), 1) << "pad 1 still reads it: the entry waits";
    EXPECT_FALSE (watch.expired());

    engine->triggerPadAudioThread (1, 1.0f, 0);
    render (kBlock);
    EXPECT_EQ (block.left[kBlock / 2], 0.25f) << "pad 1 plays the shared frames";

    // Retired a second time: still one entry, let go once its voice ended.
    ASSERT_TRUE (engine->clearPad (1));
    EXPECT_EQ (entriesFor (data), 1) << "one entry per buffer, however often it is retired";
    EXPECT_FALSE (watch.expired()) << "the voice on pad 1 still reads it";
    renderUntilSilentAndCollect();
    EXPECT_EQ (entriesFor (data), 0);
    EXPECT_TRUE (watch.expired()) << "the last holder let go";
}

TEST_F (SharedFrames, ABufferGivenBackBeforeItsRetirementWasCollectedStaysUntilThePadLetsGo)
{
    std::weak_ptr<const std::vector<float>> watch;
    auto frames = sound (0.25f, watch);
    const float* data = frames->data();
    ASSERT_TRUE (engine->loadPad (3, frames, 48000.0f));
    render (16);
    engine->triggerPadAudioThread (3, 1.0f, 0);
    render (kBlock);

    // Replaced and given back again and again while its voice still plays.
    std::weak_ptr<const std::vector<float>> otherWatch;
    auto other = sound (0.5f, otherWatch);
    for (int round = 0; round < 8; ++round)
    {
        ASSERT_TRUE (engine->loadPad (3, other, 48000.0f));
        ASSERT_TRUE (engine->loadPad (3, frames, 48000.0f));
        render (16);
    }
    EXPECT_LE (engine->graveyard.size(), 2u) << "the graveyard holds each buffer once";
    frames.reset();
    other.reset();
    EXPECT_EQ (engine->sampleData (3), data);

    renderUntilSilentAndCollect();
    EXPECT_FALSE (watch.expired()) << "the pad plays it again";
    EXPECT_TRUE (otherWatch.expired()) << "nothing reads the other one any more";
    engine->triggerPadAudioThread (3, 1.0f, 0);
    render (kBlock);
    EXPECT_EQ (block.left[kBlock / 2], 0.25f);

    ASSERT_TRUE (engine->clearPad (3));
    EXPECT_FALSE (watch.expired()) << "its voice still reads it";
    renderUntilSilentAndCollect();
    EXPECT_TRUE (engine->graveyard.empty());
    EXPECT_TRUE (watch.expired());
}

TEST_F (SharedFrames, AnOfflineCopySharesThePadsAndEachEngineLetsGoForItsOwnAudioSide)
{
    std::weak_ptr<const std::vector<float>> watch;
    ASSERT_TRUE (engine->loadPad (0, sound (0.25f, watch), 48000.0f));
    render (16);

    auto offline = std::make_unique<DrumEngine>();
    offline->prepare (48000.0f);
    offline->copySettingsForOffline (*engine, false);
    EXPECT_EQ (offline->sampleData (0), engine->sampleData (0)) << "shared, not copied";

    // The live engine moves on while its voice still plays the frames and
    // the offline engine renders them.
    engine->triggerPadAudioThread (0, 1.0f, 0);
    render (kBlock);
    ASSERT_TRUE (engine->clearPad (0));
    renderUntilSilentAndCollect();
    EXPECT_TRUE (engine->graveyard.empty()) << "the live engine let go";
    ASSERT_FALSE (watch.expired()) << "the offline engine still holds them";

    zib::test::StereoBlock out;
    offline->triggerPadAudioThread (0, 1.0f, 0);
    out.render (*offline, kBlock);
    EXPECT_EQ (out.left[kBlock / 2], 0.25f);
    offline.reset();
    EXPECT_TRUE (watch.expired()) << "freed with its last holder";
}

TEST_F (SharedFrames, TheLiveAudioSideKeepsFramesAnOfflineCopyDropped)
{
    std::weak_ptr<const std::vector<float>> watch;
    ASSERT_TRUE (engine->loadPad (5, sound (0.25f, watch), 48000.0f));
    render (16);
    engine->triggerPadAudioThread (5, 1.0f, 0);
    render (kBlock);
    {
        DrumEngine offline;
        offline.prepare (48000.0f);
        offline.copySettingsForOffline (*engine, true);
        ASSERT_TRUE (engine->clearPad (5));
    }
    // Gone from both engines' pads; the live voice still reads them.
    EXPECT_FALSE (watch.expired());
    render (kBlock);
    EXPECT_EQ (block.left[0], 0.25f);
    renderUntilSilentAndCollect();
    EXPECT_TRUE (watch.expired());
}

TEST_F (SharedFrames, ASharedLoadRefusesNothingToPlayAndCopiesNothing)
{
    EXPECT_FALSE (engine->loadPad (0, DrumEngine::SharedFrames {}, 48000.0f));
    EXPECT_FALSE (engine->loadPad (0, std::make_shared<const std::vector<float>>(), 48000.0f));
    EXPECT_FALSE (engine->loadPad (16, DrumEngine::share (zib::test::constantSound (10)), 48000.0f));
    EXPECT_FALSE (engine->isPadLoaded (0));
    EXPECT_EQ (engine->sharedFrames (0), nullptr);
    EXPECT_EQ (engine->sharedFrames (-1), nullptr);

    auto frames = DrumEngine::share (zib::test::constantSound (10));
    ASSERT_TRUE (engine->loadPad (0, frames, 44100.0f));
    EXPECT_EQ (engine->sampleData (0), frames->data());
    EXPECT_EQ (engine->sharedFrames (0), frames);
    EXPECT_EQ (engine->rates[0], 44100.0f);
}

TEST_F (SharedFrames, ALongSoundsMemoryGoesBackOffTheThreadThatLetsGoLast)
{
    // Collecting the graveyard is the message thread's (or a host's) work: a
    // long take let go there must not cost it the free.
    ZIB_REQUIRE_REALTIME_GUARD();
    zib::test::expectOnlyShortSoundsFreedHere ([this] (int frames) {
        std::weak_ptr<const std::vector<float>> watch;
        {
            auto shared = DrumEngine::share (zib::test::constantSound (frames, 0.25f));
            watch = shared;
            ASSERT_TRUE (engine->loadPad (3, std::move (shared), 48000.0f));
        }
        ASSERT_TRUE (engine->clearPad (3));
        renderUntilSilentAndCollect();
        EXPECT_TRUE (watch.expired()) << "the last holder let go";
    });
}
