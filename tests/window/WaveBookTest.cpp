// The book of waves made for pads' frames: one entry per frames however
// often pads are given the same held sound again (swaps, Random Fill, undo
// steps), found by any holder of those frames and by no other; and a pad an
// older state restored (the processor decoded it without a wave) summarised
// over the engine's own frames, one copy of the sound in memory, whose long
// buffer still goes back off the thread that lets go last.

#include "PackWindowFixture.h"
#include "PadLoadWaits.h"
#include "WindowTestBridge.h"

#include "support/JuceTestEnvironment.h"
#include "support/RealtimeGuard.h"
#include "support/ReleasedMemory.h"
#include "window/PadSamples.h"
#include "window/WaveBook.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using zib::ui::SampleWave;
using zib::velka::DrumEngine;
using zib::velka::PadSamples;
using zib::velka::WaveBook;
namespace files = zib::test::window;

constexpr int kPads = DrumEngine::kNumPads;

std::vector<float> decayingSine (int frames)
{
    std::vector<float> v (static_cast<std::size_t> (frames));
    for (int i = 0; i < frames; ++i)
        v[static_cast<std::size_t> (i)] = 0.8f * std::exp (-i / 20000.0f) * std::sin (i * 0.05f);
    return v;
}

DrumEngine::SharedFrames someFrames (int frames = 1000) { return DrumEngine::share (decayingSine (frames)); }

// Frames at a fixed address, each call with an owner of its own: what a
// buffer freed and another allocated at the same place look like.
DrumEngine::SharedFrames framesAt (const std::vector<float>& place) { return DrumEngine::SharedFrames (std::make_shared<int> (0), &place); }

TEST (WaveBook, FramesRememberedAgainKeepOneEntryAndTheirFirstWave)
{
    WaveBook book;
    const auto frames = someFrames();
    const auto wave = SampleWave::fromShared (frames, 48000.0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (book.remember (frames, wave), wave);
    EXPECT_EQ (book.size(), 1u);
    EXPECT_EQ (book.find (frames), wave);

    // A second wave made for the same frames (two threads summarising at
    // once) is not taken: every holder sees the first.
    const auto other = SampleWave::fromShared (frames, 48000.0);
    EXPECT_EQ (book.remember (frames, other), wave);
    EXPECT_EQ (book.find (frames), wave);
    EXPECT_EQ (book.size(), 1u);

    // Nothing to remember: the wave given comes back, the book is unchanged.
    EXPECT_EQ (book.remember (nullptr, other), other);
    EXPECT_EQ (book.remember (frames, nullptr), nullptr);
    EXPECT_EQ (book.find (nullptr), nullptr);
    EXPECT_EQ (book.size(), 1u);
}

TEST (WaveBook, AnEntryWhoseFramesOrWaveWentFindsNothingAndTakesTheNextWave)
{
    // The wave let go while its frames play on (it is made again), or the
    // buffer freed and another made at its address while a wave that does
    // not hold its frames lives on.
    const std::vector<float> place (512, 0.25f);
    for (const bool framesGo : { false, true })
    {
        SCOPED_TRACE (framesGo ? "the frames went" : "the wave went");
        WaveBook book;
        auto frames = framesAt (place);
        auto wave = SampleWave::fromMono (place.data(), static_cast<int> (place.size()), 48000.0);
        book.remember (frames, wave);
        if (framesGo)
            frames = framesAt (place);
        else
            wave.reset();
        EXPECT_EQ (book.find (frames), nullptr) << "a wave gone, or another buffer's";

        const auto next = SampleWave::fromShared (frames, 48000.0);
        EXPECT_EQ (book.remember (frames, next), next);
        EXPECT_EQ (book.find (frames), next);
        EXPECT_EQ (book.size(), 1u);
    }
}

TEST (WaveBook, EntriesOfSoundsGoneLeaveAsNewSoundsCome)
{
    WaveBook book;
    const auto kept = someFrames();
    const auto keptWave = SampleWave::fromShared (kept, 48000.0);
    book.remember (kept, keptWave);
    for (int i = 0; i < 100; ++i)
    {
        const auto frames = someFrames (300);
        book.remember (frames, SampleWave::fromShared (frames, 48000.0));
    }
    // The kept sound and the last one gone, not yet swept out.
    EXPECT_LE (book.size(), 2u);
    EXPECT_EQ (book.find (kept), keptWave);
}

// A PadSamples over an engine of its own, as the processor holds its pads.
class WaveBookPads : public ::testing::Test
{
protected:
    void SetUp() override { engine.prepare (48000.0f); }

    // Applies queued commands, so the next installs find room.
    void render() { velka::test::runAudioBlock (engine); }

    files::ScratchFolder scratch;
    DrumEngine engine;
    PadSamples pads;
};

TEST_F (WaveBookPads, InstallsOfAHeldSoundAddNoEntry)
{
    const auto file = files::writeWav (scratch.file ("kick.wav"), { 0.5f }, 4800);
    ASSERT_TRUE (pads.loadWavIntoPad (engine, 0, file));
    render();
    const auto wave = pads.waves[0];
    ASSERT_NE (wave, nullptr);
    auto& book = WaveBook::ofProcess();
    const auto entries = book.size();

    // The held sound moved between pads, cleared and given back, as swaps,
    // fills and undo steps do.
    const auto held = pads.soundOf (engine, 0);
    for (int i = 0; i < 300; ++i)
    {
        const int pad = i % kPads;
        if (i % 7 == 3)
            pads.clearPadSample (engine, pad);
        ASSERT_TRUE (pads.install (engine, pad, file, i % 2 == 0 ? held : pads.soundOf (engine, 0))) << i;
        render();
    }
    EXPECT_EQ (book.size(), entries) << "installs of the same sound added entries";
    for (int pad = 0; pad < kPads; ++pad)
    {
        SCOPED_TRACE ("pad " + std::to_string (pad));
        EXPECT_EQ (pads.waves[static_cast<std::size_t> (pad)], wave);
        EXPECT_EQ (PadSamples::waveOf (engine, pad), wave);
        EXPECT_EQ (engine.sampleData (pad), wave->frames().data());
    }
}

TEST_F (WaveBookPads, AnOlderStatesPadIsSummarisedOverTheEnginesOwnFrames)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    constexpr int kFrames = 10 * 48000;
    constexpr long long kBytes = kFrames * static_cast<long long> (sizeof (float));
    const auto signal = decayingSine (kFrames);
    // As the processor restores an older state's pad: the decoded frames
    // handed to the engine, no wave made.
    ASSERT_TRUE (engine.loadPad (0, std::vector<float> (signal), 44100.0f));
    render();
    const float* played = engine.sampleData (0);

    std::shared_ptr<const SampleWave> wave;
    {
        const zib::test::HeapWatch heap;
        wave = PadSamples::waveOf (engine, 0);
        EXPECT_LT (heap.heldBytes(), kBytes / 4) << "the wave holds a copy of the frames";
        EXPECT_LT (heap.largestBytes(), static_cast<std::size_t> (kBytes / 4));
    }
    ASSERT_NE (wave, nullptr);
    EXPECT_EQ (wave->frames().data(), played) << "not the engine's frames";
    EXPECT_EQ (wave->numFrames(), kFrames);
    EXPECT_DOUBLE_EQ (wave->sampleRate(), 44100.0);
    const auto [lowest, highest] = std::minmax_element (signal.begin(), signal.end());
    EXPECT_FLOAT_EQ (wave->peak(), std::max (-*lowest, *highest));

    // Found from then on, by the processor's record and by a window alike,
    // and shared by the pads given the sound.
    EXPECT_EQ (PadSamples::waveOf (engine, 0), wave);
    const auto sound = pads.soundOf (engine, 0);
    EXPECT_EQ (sound.wave, wave);
    ASSERT_TRUE (pads.install (engine, 1, {}, sound));
    render();
    EXPECT_EQ (engine.sampleData (1), played);
    EXPECT_EQ (PadSamples::waveOf (engine, 1), wave);
}

TEST_F (WaveBookPads, ARestoredLongSoundsMemoryGoesBackOffTheThreadThatLetsItsWaveGoLast)
{
    // The window lets go of a replaced pad's wave on the message thread:
    // when the wave is the frames' last holder, the free of a long one is
    // still not that thread's work.
    ZIB_REQUIRE_REALTIME_GUARD();
    zib::test::expectOnlyShortSoundsFreedHere ([] (int frames) {
        std::shared_ptr<const SampleWave> wave;
        {
            DrumEngine restored;
            restored.prepare (48000.0f);
            ASSERT_TRUE (restored.loadPad (0, std::vector<float> (static_cast<std::size_t> (frames), 0.25f), 48000.0f));
            wave = PadSamples::waveOf (restored, 0);
            ASSERT_NE (wave, nullptr);
        }
        ASSERT_EQ (wave->numFrames(), frames); // the wave holds them last
    });
}

// Swaps, Random Fill, undo and redo in a window over sounds its pads hold.
class WaveBookWindow : public velka::test::PackWindowTest
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            files::writeWav (pack.getChildFile ("Sound " + juce::String (i + 1) + ".wav"), { 0.125f * static_cast<float> (i + 1) }, 4800);
        openWindow();
        audioBlock();
        settleUndo();
    }

    void settle()
    {
        velka::test::waitForPadLoads (*window);
        EXPECT_TRUE (velka::test::pumpPosted());
        audioBlock();
        undo().poll();
    }
};

TEST_F (WaveBookWindow, StepsBetweenHeldSoundsAddNoEntry)
{
    for (int pad = 0; pad < 4; ++pad)
        ASSERT_TRUE (engine().isPadLoaded (pad)) << pad;
    auto& book = WaveBook::ofProcess();
    const auto entries = book.size();

    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        window->swapPads (round % 4, (round + 1) % 4);
        settle();
        window->randomFill();
        settle();
        window->undoButton.onClick();
        settle();
        window->redoButton.onClick();
        settle();
    }
    EXPECT_LE (book.size(), entries) << "steps over held sounds added entries";
    for (int pad = 0; pad < kPads; ++pad)
    {
        if (engine().isPadLoaded (pad))
        {
            EXPECT_EQ (window->kitBench.pads.waves[static_cast<std::size_t> (pad)], PadSamples::waveOf (engine(), pad)) << pad;
        }
    }
}
} // namespace
