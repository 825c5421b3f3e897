// A pad's decode that nobody wants any more stops at once, whatever stage it
// is in: reading and converting the file's blocks (the second pass over a
// sound whose length only decoding told too) or summarising its wave. Each
// stage looks for a stop request before each step, and after a look that
// finds one it takes no step more: the looks are counted, never timed. So
// the pad loads' worker, destroyed mid-decode (a window closing), returns
// without reading or summarising another block.

#include "DecodeGate.h"
#include "PackWindowFixture.h"
#include "PadLoadWaits.h"
#include "WindowTestFiles.h"

#include "support/FlacBytes.h"
#include "support/Watchdog.h"
#include "window/PadLoads.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
using zib::velka::PadLoads;
using zib::velka::PadSamples;
using Stage = PadSamples::DecodeStage;
namespace files = zib::test::window;
namespace sample_file = zib::ui::sample_file;

// Long enough for many looks in every stage: 48 stretches of the wave.
constexpr int kLongFrames = 48 * zib::ui::SampleWave::kStopLookFrames;

int index (Stage stage) { return stage == Stage::reading ? 0 : 1; }

// A decode of the file for a pad with every look counted, stopped (when
// stopAt is given) from the stopAt-th look of the stage on.
struct CountedDecode
{
    CountedDecode (const juce::File& file, Stage stage = Stage::reading, int stopAt = 0)
    {
        PadSamples::DecodeWatch watch;
        watch.beforeLook = [&] (Stage at) {
            if (asked)
                ++looksAfterStop;
            else if (++looks[static_cast<std::size_t> (index (at))] == stopAt && at == stage)
                asked = true;
        };
        PadSamples::watchDecodes (&watch);
        sound = PadSamples::decodeForPad (file, [this] { return asked; });
        PadSamples::watchDecodes (nullptr);
    }
    int looksAt (Stage stage) const { return looks[static_cast<std::size_t> (index (stage))]; }

    std::array<int, 2> looks {};
    bool asked = false;
    int looksAfterStop = 0;
    PadSamples::PadSound sound;
};

class DecodesStopWhenUnwanted : public ::testing::Test
{
protected:
    files::ScratchFolder scratch;
    const juce::File wav = files::writeSparseWav (scratch.file ("Long.wav"), kLongFrames, 48000);
};

// Where each stage looks, against a decode of the same file let run whole in
// the same test: the looks are as many as its blocks, and a request at any
// of them ends the decode there, refused as stopped and holding nothing.
TEST_F (DecodesStopWhenUnwanted, EachStageStopsAtTheLookAfterTheRequest)
{
    // Its length untold and longer than a decode keeps until it knows, so it
    // is read twice: counted, then kept.
    const auto flac = scratch.file ("Untold.flac");
    const auto flacBytes = velka::test::flac_bytes::silence (48000, kLongFrames, 0);
    ASSERT_TRUE (flac.replaceWithData (flacBytes.data(), flacBytes.size()));

    struct Case
    {
        const char* name;
        juce::File file;
        Stage stage;
        std::function<int (const CountedDecode& whole)> stopAt;
    };
    const Case cases[] = {
        { "reading a WAV", wav, Stage::reading, [] (const CountedDecode& whole) { return whole.looksAt (Stage::reading) / 2; } },
        { "reading the first pass of a FLAC", flac, Stage::reading,
          [] (const CountedDecode& whole) { return whole.looksAt (Stage::reading) / 4; } },
        { "reading the second pass of a FLAC", flac, Stage::reading,
          [] (const CountedDecode& whole) { return whole.looksAt (Stage::reading) - 3; } },
        { "summarising", wav, Stage::summarising, [] (const CountedDecode&) { return 3; } },
        { "summarising the last stretch", flac, Stage::summarising,
          [] (const CountedDecode& whole) { return whole.looksAt (Stage::summarising); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const CountedDecode whole (c.file);
        ASSERT_TRUE (whole.sound.ok()) << whole.sound.refusal;
        ASSERT_NE (whole.sound.wave, nullptr);
        EXPECT_EQ (whole.sound.wave->numFrames(), kLongFrames);
        // A look before every stretch of the wave; a look at least every
        // block the largest FLAC frame holds, over both passes.
        EXPECT_EQ (whole.looksAt (Stage::summarising), kLongFrames / zib::ui::SampleWave::kStopLookFrames);
        EXPECT_GE (whole.looksAt (Stage::reading), kLongFrames / velka::test::flac_bytes::kMaxBlock);

        const int stopAt = c.stopAt (whole);
        ASSERT_GT (stopAt, 0);
        const CountedDecode stopped (c.file, c.stage, stopAt);
        ASSERT_TRUE (stopped.asked) << "the decode never came to the look";
        EXPECT_EQ (stopped.looksAfterStop, 0) << "a step was taken after the request";
        EXPECT_EQ (stopped.sound.refusal, juce::String (sample_file::kStopped));
        EXPECT_EQ (stopped.sound.frames, nullptr);
        EXPECT_EQ (stopped.sound.wave, nullptr);
        if (c.stage == Stage::reading)
        {
            EXPECT_EQ (stopped.looksAt (Stage::summarising), 0) << "summarised a sound that was given up";
        }
    }
}

// The pad loads' worker destroyed while a decode waits at a look: it stops
// there, for a pad's load or a set's, reading or summarising, and nothing
// lands.
TEST_F (DecodesStopWhenUnwanted, DestroyingThePadLoadsStopsTheirDecodeAtItsNextLook)
{
    struct Case
    {
        const char* name;
        Stage stage;
        bool set;
    };
    const Case cases[] = {
        { "a fetch, reading", Stage::reading, false },
        { "a fetch, summarising", Stage::summarising, false },
        { "a set, reading", Stage::reading, true },
        { "a set, summarising", Stage::summarising, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        velka::test::DecodeGate gate;
        gate.holdAtLook (c.stage, 3);
        int landed = 0;
        auto loads = std::make_unique<PadLoads>();
        if (c.set)
            loads->loadSet ({ wav }, [&landed] (std::vector<PadLoads::Sound>) { ++landed; });
        else
            loads->fetch (wav, [&landed] (PadLoads::Sound) { ++landed; });
        ASSERT_TRUE (velka::test::pumpUntil ([&gate] { return gate.heldAtLook(); })) << "the decode never came to the look";

        {
            const velka::test::Watchdog hang ("destroying the pad loads", std::chrono::seconds (60), 1LL << 30);
            loads.reset();
        }
        EXPECT_EQ (gate.releasedAtLook(), 1) << "the stop request did not reach the held decode";
        EXPECT_EQ (gate.looksAfterRelease(), 0) << "a step was taken after the request";
        EXPECT_EQ (gate.looks (Stage::summarising), c.stage == Stage::summarising ? 3 : 0);
        bool flushed = false;
        juce::MessageManager::callAsync ([&flushed] { flushed = true; });
        ASSERT_TRUE (velka::test::pumpUntil ([&flushed] { return flushed; }));
        EXPECT_EQ (landed, 0);
    }
}

// The window closed while a redo's sounds are summarised, as a quit does:
// the close does not wait for the summary, and nothing lands.
class DecodesStopWhenTheWindowCloses : public velka::test::PackWindowTest
{
};

TEST_F (DecodesStopWhenTheWindowCloses, ARedoBeingSummarisedStopsAtItsNextLook)
{
    const auto drone = files::writeSparseWav (scratch.file ("Long/Drone.wav"), kLongFrames, 48000);
    ASSERT_TRUE (pack.createDirectory().wasOk());
    openWindow();
    velka::test::dropAndWait (*window, 2, drone);
    velka::test::undoAndWait (*window);
    ASSERT_FALSE (engine().isPadLoaded (2));

    velka::test::DecodeGate gate;
    gate.holdAtLook (Stage::summarising, 3);
    window->redoButton.onClick();
    ASSERT_TRUE (velka::test::pumpUntil ([&gate] { return gate.heldAtLook(); })) << "the redo's sound was not summarised";
    {
        const velka::test::Watchdog hang ("closing the window", std::chrono::seconds (60), 1LL << 30);
        window.reset();
    }
    EXPECT_EQ (gate.releasedAtLook(), 1);
    EXPECT_EQ (gate.looksAfterRelease(), 0) << "summarised on after the close";
    velka::test::pump (50);
    audioBlock();
    EXPECT_FALSE (engine().isPadLoaded (2));
}
} // namespace
