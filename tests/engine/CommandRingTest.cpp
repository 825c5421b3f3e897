#include "EngineTestKit.h"

#include "dsp/engine/SampleBank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <limits>
#include <memory>

using zib::dsp::SampleBank;
using zib::dsp::SampleCommand;

static_assert (sizeof (SampleCommand) == 64);
static_assert (alignof (SampleCommand) == 64);

namespace
{
// Packs a record of each kind and checks that dispatch hands it, pad
// included, to the handler of its own type and to no other. (What each
// handler does with the fields the bank tests show through the setters.)
template <typename... Records>
void expectEachKindReachesItsHandler (zib::dsp::command::List<Records...>)
{
    const auto check = [] (auto record) {
        using Record = decltype (record);
        if constexpr (requires { record.pad; })
            record.pad = 7;
        const auto command = SampleCommand::of (record);
        EXPECT_EQ (command.type, Record::kType);
        int calls = 0;
        zib::dsp::dispatch (command, [&] (const auto& got) {
            using Got = std::decay_t<decltype (got)>;
            ++calls;
            EXPECT_TRUE ((std::is_same_v<Got, Record>)) << static_cast<int> (Record::kType);
            if constexpr (std::is_same_v<Got, Record> && requires { got.pad; })
            {
                EXPECT_EQ (got.pad, 7) << static_cast<int> (Record::kType);
            }
        });
        EXPECT_EQ (calls, 1) << static_cast<int> (Record::kType);
    };
    (check (Records {}), ...);
}

std::unique_ptr<SampleBank> makeBank()
{
    auto bank = std::make_unique<SampleBank>();
    bank->prepare (48000.0f);
    return bank;
}

void renderBank (SampleBank& bank, int n = 64)
{
    std::vector<float> out (static_cast<size_t> (n));
    float* ch[] = { out.data() };
    bank.process (ch, 1, n);
}
} // namespace

TEST (CommandRing, HoldsAtMost1023AndRefusesTheNewest)
{
    auto bank = makeBank();
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE (bank->pushCommand (SampleCommand::of (zib::dsp::command::PadGain {}))) << i;
    EXPECT_EQ (bank->freeSlots(), 0);
    EXPECT_FALSE (bank->pushCommand (SampleCommand::of (zib::dsp::command::StopAll {})));
    EXPECT_FALSE (bank->setPadSample (0, nullptr, 0, 48000.0f));
    EXPECT_EQ (bank->pushCount, 1023u);

    bank->drainCommands();
    EXPECT_EQ (bank->freeSlots(), 1023);
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE (bank->pushCommand (SampleCommand::of (zib::dsp::command::StopAll {}))) << i;
    EXPECT_FALSE (bank->pushCommand (SampleCommand::of (zib::dsp::command::StopAll {})));
}

TEST (CommandRing, DropsOnFullRingKeepOlderSettings)
{
    auto bank = makeBank();
    bank->setPadGain (2, 0.5f);
    for (int i = 0; i < 1022; ++i)
        bank->setPadPitch (2, 1.0f);
    bank->setPadGain (2, 3.0f); // dropped
    bank->drainCommands();
    EXPECT_EQ (bank->padSlot (2).gain, 0.5f);
    EXPECT_EQ (bank->padSlot (2).pitch, 1.0f);
}

// With a room maker (the owner applying the queued commands on the
// producer's thread, no block running) a full ring drops nothing: the last
// setting is the one the pad plays. When it cannot help right now the
// command waits for the next drain; the observer hears every command queued,
// and only those.
TEST (CommandRing, AFullRingAsksItsOwnerForRoomBeforeItDrops)
{
    auto bank = makeBank();
    int asked = 0, queued = 0;
    bool canHelp = true;
    bank->setRoomMaker ([&] {
        ++asked;
        if (canHelp)
            bank->drainCommands();
        return canHelp;
    });
    bank->setQueueObserver ([&] { ++queued; });

    bank->setPadGain (2, 0.5f);
    for (int i = 0; i < 1022; ++i)
        bank->setPadPitch (2, 1.0f);
    EXPECT_EQ (asked, 0) << "room is asked for only when the ring is full";
    bank->setPadGain (2, 3.0f);
    EXPECT_EQ (asked, 1);
    bank->drainCommands();
    EXPECT_EQ (bank->padSlot (2).gain, 3.0f) << "the setting that found the ring full";
    EXPECT_EQ (queued, 1024);

    for (int i = 0; i < 1023; ++i)
        bank->setPadPitch (2, 2.0f);
    canHelp = false;
    bank->setPadGain (2, 4.0f); // no room now: it waits for the next drain
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (queued, 1024 + 1024);
    bank->drainCommands();
    EXPECT_EQ (bank->padSlot (2).gain, 4.0f);
}

// The owner cannot always make room (a host edits from inside an audio
// block, where emptying the ring would run its commands in the middle of
// the block): the commands wait, in order, and only a full spill drops.
TEST (CommandRing, CommandsThatFindNoRoomWaitInOrderForTheNextDrain)
{
    auto bank = makeBank();
    bool canHelp = false;
    bank->setRoomMaker ([&] {
        if (canHelp)
            bank->drainCommands();
        return canHelp;
    });

    for (int i = 0; i < 1023; ++i)
        bank->setPadGain (1, 0.1f);
    // Full: these wait in the spill, and so does one made once the ring
    // has room again, so that it cannot overtake them.
    bank->setPadGain (1, 0.2f);
    bank->setPadGain (1, 0.3f);
    bank->drainCommands(); // the ring, then the spill
    EXPECT_EQ (bank->padSlot (1).gain, 0.3f);
    EXPECT_TRUE (bank->spillEmpty());

    for (int i = 0; i < 1023; ++i)
        bank->setPadGain (1, 0.4f);
    bank->setPadGain (1, 0.5f); // spilled
    bank->setPadGain (1, 0.6f); // spilled: the spill is not empty
    EXPECT_FALSE (bank->spillEmpty());
    bank->drainCommands();
    EXPECT_EQ (bank->padSlot (1).gain, 0.6f) << "the ring's commands, then the spill's, in the order made";

    // A spill full as well drops the newest: the oldest spilled (a pitch)
    // and every gain up to the last one taken land, in order; no gain
    // refused does. Each command's value is its own.
    for (int i = 0; i < 1023; ++i)
        bank->setPadGain (1, 0.7f);
    ASSERT_TRUE (bank->pushCommand (SampleCommand::of (zib::dsp::command::PadPitch { 1, 5.0f })));
    constexpr int kTries = 1024; // more than the spill holds
    const auto gainOf = [] (int i) { return 1.0f + static_cast<float> (i) / kTries; };
    int taken = 0;
    for (int i = 0; i < kTries; ++i)
    {
        if (! bank->pushCommand (SampleCommand::of (zib::dsp::command::PadGain { 1, gainOf (i) })))
            continue;
        ASSERT_EQ (taken++, i) << "a command was taken after one was refused";
    }
    ASSERT_GT (taken, 0);
    EXPECT_LT (taken, kTries) << "the spill never filled";
    bank->drainCommands();
    EXPECT_EQ (bank->padSlot (1).pitch, 5.0f) << "the oldest spilled command was dropped";
    EXPECT_EQ (bank->padSlot (1).gain, gainOf (taken - 1)) << "the last command taken is the last applied";
    EXPECT_TRUE (bank->spillEmpty());

    // Once the owner can help again, the spill is applied before anything newer.
    for (int i = 0; i < 1023; ++i)
        bank->setPadGain (1, 0.1f);
    bank->setPadGain (1, 0.2f); // spilled
    canHelp = true;
    bank->setPadGain (1, 0.9f); // the owner applies the ring and the spill first
    EXPECT_TRUE (bank->spillEmpty());
    bank->drainCommands();
    EXPECT_EQ (bank->padSlot (1).gain, 0.9f);
}

TEST (CommandRing, ProducerChecksAndConversions)
{
    auto bank = makeBank();
    bank->setPadPolyphony (1, 0);
    bank->setPadPolyphony (2, 20);
    bank->setPadEnvelope (3, -5.0f, -1.0f, -2.0f, -3.0f);
    bank->setPadPan (4, 7.0f);
    bank->setPadSend (5, 1, 1.5f);
    bank->setPadSend (5, 2, 0.3f);  // no such bus
    bank->setPadGain (16, 2.0f);    // no such pad
    bank->setPadPitch (6, 60.0f);
    bank->setPadGain (7, 9.0f);
    bank->drainCommands();

    EXPECT_EQ (bank->padSlot (1).polyphony, 1);
    EXPECT_EQ (bank->padSlot (2).polyphony, 8);
    EXPECT_EQ (bank->padSlot (3).startMs, 0.0f);
    EXPECT_EQ (bank->padSlot (3).endMs, -1.0f);
    EXPECT_EQ (bank->padSlot (3).fadeInMs, 0.0f);
    EXPECT_EQ (bank->padSlot (3).fadeOutMs, 0.0f);
    EXPECT_EQ (bank->padSlot (4).pan, 1.0f);
    EXPECT_EQ (bank->padSlot (5).send[1], 1.0f);
    EXPECT_EQ (bank->padSlot (5).send[0], 0.0f);
    EXPECT_EQ (bank->padSlot (6).pitch, 24.0f);
    EXPECT_EQ (bank->padSlot (7).gain, 4.0f);
}

TEST (CommandRing, NonFiniteValuesNeverReachTheAudioSide)
{
    auto bank = makeBank();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    bank->setPadGain (0, nan);
    bank->setPadPitch (0, inf);
    bank->setPadEnvelope (0, nan, 0.0f, 0.0f, 0.0f);
    bank->setPadFilterCutoff (0, -inf);
    bank->setFilterCutoff (nan);
    bank->setDistortionDrive (inf);
    bank->setPadSend (0, 0, nan);
    bank->triggerPad (0, nan);
    EXPECT_EQ (bank->pushCount, 0u);

    zib::dsp::MasterCompSettings comp;
    comp.width = nan;
    bank->setMasterComp (comp);
    zib::dsp::BusDelaySettings delay;
    delay.feedback = inf;
    bank->setBusDelay (delay);
    EXPECT_EQ (bank->pushCount, 0u);
}

TEST (CommandRing, EmptySamplePointerLeavesThePadUnloaded)
{
    auto bank = makeBank();
    ASSERT_TRUE (bank->setPadSample (0, nullptr, 100, 44100.0f));
    bank->triggerPad (0, 1.0f);
    renderBank (*bank);
    EXPECT_FALSE (bank->isPadLoaded (0));
    EXPECT_EQ (bank->activeVoiceCount(), 0);
    EXPECT_FALSE (bank->setPadSample (-1, nullptr, 0, 0.0f));
}

TEST (CommandRing, ImmediateTriggersOncePerDrainDelayedAlways)
{
    const auto sound = zib::test::constantSound (48000);
    struct Case
    {
        const char* name;
        bool delayed;
        int expectedVoices;
    };
    for (const Case c : { Case { "immediate", false, 1 }, Case { "delayed", true, 2 } })
    {
        auto bank = makeBank();
        bank->setPadSample (3, sound.data(), static_cast<int> (sound.size()), 48000.0f);
        for (int i = 0; i < 2; ++i)
        {
            if (c.delayed)
                bank->triggerPadDelayed (3, 1.0f, 0.001f, 0.0f);
            else
                bank->triggerPad (3, 1.0f);
        }
        renderBank (*bank);
        EXPECT_EQ (bank->activeVoicesOnPad (3), c.expectedVoices) << c.name;

        bank->triggerPad (3, 1.0f); // the next drain takes a new immediate hit
        renderBank (*bank);
        EXPECT_EQ (bank->activeVoicesOnPad (3), c.expectedVoices + 1) << c.name;
    }
}

TEST (CommandRing, DelayedTriggerWaitsAtMostTenSeconds)
{
    // At 1 kHz ten seconds are 10000 samples.
    auto bank = std::make_unique<SampleBank>();
    bank->prepare (1000.0f);
    const auto sound = zib::test::constantSound (20000, 0.5f);
    bank->setPadSample (0, sound.data(), static_cast<int> (sound.size()), 1000.0f);
    bank->setPadEnvelope (0, 0.0f, 0.0f, 0.0f, 0.0f);
    bank->triggerPadDelayed (0, 2.0f, 12.0f, 0.0f);

    std::vector<float> out (10001);
    float* ch[] = { out.data() };
    bank->process (ch, 1, 10001);
    EXPECT_EQ (out[9999], 0.0f);
    EXPECT_EQ (out[10000], 0.5f); // velocity 2 played at 1
}

TEST (BufferLifetime, GenerationMustBePublishedBeforeABufferIsFree)
{
    auto bank = makeBank();
    const auto sound = zib::test::constantSound (48000);
    const float* buffer = sound.data();

    bank->setPadSample (0, buffer, 48000, 48000.0f);
    renderBank (*bank);
    bank->setPadSample (0, nullptr, 0, 48000.0f);
    const std::uint32_t stamp = bank->pushCount;
    EXPECT_FALSE (bank->isBufferFree (stamp, buffer)) << "swap not yet applied";
    bank->drainCommands();
    EXPECT_FALSE (bank->isBufferFree (stamp, buffer)) << "applied but not yet published";
    renderBank (*bank);
    EXPECT_TRUE (bank->isBufferFree (stamp, buffer));
    EXPECT_TRUE (bank->isBufferFree (stamp, nullptr));
}

TEST (BufferLifetime, PlayingVoiceKeepsItsBufferInUse)
{
    auto bank = makeBank();
    const auto first = zib::test::constantSound (2000);
    const auto second = zib::test::constantSound (2000);
    bank->setPadSample (0, first.data(), 2000, 48000.0f);
    bank->triggerPad (0, 1.0f);
    renderBank (*bank, 256);
    bank->setPadSample (0, second.data(), 2000, 48000.0f);
    const std::uint32_t stamp = bank->pushCount;
    renderBank (*bank, 256);
    EXPECT_FALSE (bank->isBufferFree (stamp, first.data())) << "the voice still plays it";
    renderBank (*bank, 2048);
    EXPECT_EQ (bank->activeVoiceCount(), 0);
    EXPECT_TRUE (bank->isBufferFree (stamp, first.data()));
    EXPECT_FALSE (bank->isBufferFree (stamp, second.data())) << "the pad points at it";
}

TEST (BufferLifetime, GenerationCheckSurvivesCounterWrap)
{
    for (std::uint32_t start : { std::numeric_limits<std::uint32_t>::max() - 2u, std::numeric_limits<std::uint32_t>::max() })
    {
        auto bank = makeBank();
        bank->setCommandCountersForTest (start);
        const auto sound = zib::test::constantSound (100);
        bank->setPadSample (0, sound.data(), 100, 48000.0f);
        for (int i = 0; i < 4; ++i)
            bank->setPadGain (0, 1.0f);
        bank->setPadSample (0, nullptr, 0, 48000.0f);
        const std::uint32_t stamp = bank->pushCount;
        ASSERT_LT (stamp, start) << "the counter wrapped";
        EXPECT_FALSE (bank->isBufferFree (stamp, sound.data()));
        renderBank (*bank);
        EXPECT_TRUE (bank->isBufferFree (stamp, sound.data()));
        EXPECT_FALSE (bank->isBufferFree (stamp + 1u, sound.data())) << "a generation not yet reached";
    }
}

TEST (CommandRing, EveryKindTravelsToItsOwnHandler)
{
    expectEachKindReachesItsHandler (zib::dsp::command::All {});

    zib::dsp::SampleCommand unknown;
    unknown.type = static_cast<zib::dsp::CommandType> (200);
    int calls = 0;
    zib::dsp::dispatch (unknown, [&] (const auto&) { ++calls; });
    EXPECT_EQ (calls, 0);
}

// Each pad setter's values arrive in their own fields of the bank's pad
// record, and a filter or distortion setter changes its one field only.
TEST (CommandRing, PadSettersLandInTheirOwnFields)
{
    using namespace zib::dsp;
    auto bank = makeBank();
    const float sound[8] {};
    constexpr int p = 9;
    bank->setPadSample (p, sound, 8, 44100.0f);
    bank->setPadPitch (p, -3.5f);
    bank->setPadGain (p, 1.75f);
    bank->setPadPan (p, 0.25f);
    bank->setPadMuteGroup (p, 5);
    bank->setPadPolyphony (p, 3);
    bank->setPadSolo (p, true);
    bank->setPadEnvelope (p, 12.0f, 340.0f, 5.5f, 7.25f);
    bank->setPadPlayback (p, true, SampleLoop::PingPong);
    bank->setPadFilterType (p, FilterType::BandPass);
    bank->setPadFilterStyle (p, FilterStyle::Ladder);
    bank->setPadFilterCutoff (p, 2345.0f);
    bank->setPadFilterResonance (p, 3.25f);
    bank->setPadFilterMix (p, 0.375f);
    bank->setPadFilterEnabled (p, true);
    bank->setPadDistortionStyle (p, DistortionStyle::Foldback);
    bank->setPadDistortionDrive (p, 2.5f);
    bank->setPadDistortionMix (p, 0.625f);
    bank->setPadDistortionLevel (p, 0.875f);
    bank->setPadDistortionEnabled (p, true);
    bank->setPadChainOrderFilterFirst (p, true);
    bank->setPadSend (p, 1, 0.4375f);
    bank->setPadSendPre (p, 1, true);
    bank->drainCommands();

    const auto& s = bank->padSlot (p);
    EXPECT_EQ (s.data, sound);
    EXPECT_EQ (s.frames, 8);
    EXPECT_EQ (s.sampleRate, 44100.0f);
    EXPECT_EQ (s.pitch, -3.5f);
    EXPECT_EQ (s.gain, 1.75f);
    EXPECT_EQ (s.pan, 0.25f);
    EXPECT_EQ (s.muteGroup, 5);
    EXPECT_EQ (s.polyphony, 3);
    EXPECT_FALSE (s.mute);
    EXPECT_TRUE (s.solo);
    EXPECT_EQ (s.startMs, 12.0f);
    EXPECT_EQ (s.endMs, 340.0f);
    EXPECT_EQ (s.fadeInMs, 5.5f);
    EXPECT_EQ (s.fadeOutMs, 7.25f);
    EXPECT_TRUE (s.reverse);
    EXPECT_EQ (s.loop, SampleLoop::PingPong);
    EXPECT_EQ (s.filterType, FilterType::BandPass);
    EXPECT_EQ (s.filterStyle, FilterStyle::Ladder);
    EXPECT_EQ (s.filterCutoff, 2345.0f);
    EXPECT_EQ (s.filterResonance, 3.25f);
    EXPECT_EQ (s.filterMix, 0.375f);
    EXPECT_TRUE (s.filterEnabled);
    EXPECT_EQ (s.distortionStyle, DistortionStyle::Foldback);
    EXPECT_EQ (s.distortionDrive, 2.5f);
    EXPECT_EQ (s.distortionMix, 0.625f);
    EXPECT_EQ (s.distortionLevel, 0.875f);
    EXPECT_TRUE (s.distortionEnabled);
    EXPECT_TRUE (s.chainOrderFilterFirst);
    EXPECT_EQ (s.send[0], 0.0f);
    EXPECT_EQ (s.send[1], 0.4375f);
    EXPECT_FALSE (s.sendPre[0]);
    EXPECT_TRUE (s.sendPre[1]);

    // The other pads are untouched.
    EXPECT_EQ (bank->padSlot (p - 1).gain, 1.0f);
    EXPECT_EQ (bank->padSlot (p + 1).filterCutoff, 1000.0f);
}
