// The processor as the window reaches it, in process: manual pad triggers,
// the pad-flash and ring-tick rings, the host position and stutter values,
// automation from another thread, and the voices a state sets sounding.

#include "plugin/ProcessorTestKit.h"
#include "core/Sequencer.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "plugin/PluginDrumHost.h"
#include "export/LoopExportFlow.h"
#include "services/PackFolders.h"
#include "support/PreparedProcessor.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
using namespace zib::test;
using zib::velka::ZibVelkaAudioProcessor;

// Stands in for the host's transport: a test sets the three fields between blocks, and the
// processor reads them through getPosition while it processes.
struct TestPlayHead : juce::AudioPlayHead
{
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;

    // A position is returned even while stopped, so the processor still gets a tempo and a place
    // to show. Time does not advance here; the fixture's block() moves ppq.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }
};

// Drives one prepared processor block by block on the test's own thread, so a test decides exactly
// what happens between two blocks.
class Bridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = preparedProcessor (&head, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        audio.setSize (2, kTestBlock);
    }

    // One block; returns its notes with offsets inside the block.
    std::vector<Note> block()
    {
        juce::MidiBuffer midi;
        processor->processBlock (audio, midi);
        // The position moves after the block, so the next block is told its own start. At 120 BPM
        // and 48 kHz, 512 samples add about 0.0213 quarter notes. A stopped host stays where it
        // is.
        if (head.playing)
            head.ppq += kTestBlock / kTestRate * head.bpm / 60.0;
        std::vector<Note> notes;
        for (const auto m : midi)
        {
            const auto msg = m.getMessage();
            // Other MIDI messages are left out. A note-off gets velocity 0 here whatever its
            // message carries, so expected notes can be written without a release velocity.
            if (msg.isNoteOnOrOff())
                notes.push_back ({ m.samplePosition, msg.isNoteOn(), msg.getChannel(), msg.getNoteNumber(), msg.isNoteOn() ? msg.getVelocity() : 0 });
        }
        return notes;
    }

    PackFolder pack;
    // Members are destroyed in reverse order, so the play head, whose address the processor was
    // given in SetUp, outlives the processor. Keep it declared first.
    TestPlayHead head;
    PreparedProcessor processor;
    juce::AudioBuffer<float> audio;
};

TEST_F (Bridge, ManualTriggersWhileStoppedSoundWithinTheBlock)
{
    struct Case
    {
        const char* what;
        int pad;
        float velocity;
        // -1 means no pad is muted or soloed in this case.
        int mutePad, soloPad;
        std::vector<Note> expected;
    };
    // While stopped, a trigger gives a note-on at sample 0 and its note-off at 511, the last
    // sample of the same block. The note is 36 plus the pad, so pad 3 gives 39. Velocity 0.5 gives
    // 0.5 × 127 = 63.5, rounded to 64, and velocity 0 is raised to 1, because a MIDI note-on with
    // velocity 0 counts as a note-off.
    const Case cases[] = {
        { "pad 3 at half", 3, 0.5f, -1, -1, { { 0, true, 1, 39, 64 }, { 511, false, 1, 39, 0 } } },
        { "velocity 0 still sounds", 0, 0.0f, -1, -1, { { 0, true, 1, 36, 1 }, { 511, false, 1, 36, 0 } } },
        { "velocity above 1 is clamped", 15, 1.5f, -1, -1, { { 0, true, 1, 51, 127 }, { 511, false, 1, 51, 0 } } },
        { "pad 16", 16, 1.0f, -1, -1, {} },
        { "pad -1", -1, 1.0f, -1, -1, {} },
        { "a muted pad", 4, 1.0f, 4, -1, {} },
        { "another pad soloed", 4, 1.0f, -1, 5, {} },
        { "the soloed pad", 5, 1.0f, -1, 5, { { 0, true, 1, 41, 127 }, { 511, false, 1, 41, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& m = processor->model();
        // The cases share one processor, so the mutes and solos of the case before are cleared
        // first.
        std::fill (std::begin (m.padMute), std::end (m.padMute), false);
        std::fill (std::begin (m.padSolo), std::end (m.padSolo), false);
        if (c.mutePad >= 0)
            m.padMute[c.mutePad] = true;
        if (c.soloPad >= 0)
            m.padSolo[c.soloPad] = true;
        // The audio side plays a published copy of the model, so the mute and solo edits must be
        // published before the trigger is processed.
        processor->notifyModelChanged();

        processor->queueManualTrigger (c.pad, c.velocity);
        // The trigger waits in a queue until this block takes it. The second block shows that
        // neither a repeat nor a late note-off is left over.
        expectNotes (block(), c.expected, 0);
        EXPECT_TRUE (block().empty()) << "nothing follows";
    }
}

TEST_F (Bridge, AManualTriggerWhilePlayingEndsAQuarterAfterItsBlock)
{
    processor->model().centre.mute = true; // only the manual note
    processor->notifyModelChanged();
    head.playing = true;
    // This block gets the sequencer's start at tick 0 over with, so the trigger below lands in the
    // middle of playback.
    block();
    processor->queueManualTrigger (7, 1.0f);
    const auto first = block(); // ends at 2 × 512 samples
    expectNotes (first, { { 0, true, 1, 43, 127 } }, 0);

    // The note-off is due 6000 samples after the block's end: sample 7024.
    std::vector<Note> later;
    // Blocks 2 to 15 cover samples 1024 to 8191. Adding b × 512 turns an offset inside a block
    // into a sample since the start: the expected 7024 is offset 368 in block 13, as 13 × 512 =
    // 6656.
    for (int b = 2; b < 16; ++b)
        for (auto n : block())
        {
            n.sample += b * kTestBlock;
            later.push_back (n);
        }
    expectNotes (later, { { 7024, false, 1, 43, 0 } });
}

TEST_F (Bridge, TheManualRingKeepsOneSlotFree)
{
    // No block runs in between, so nothing empties the ring. Of the 70 triggers, 63 are kept and
    // the other 7 are dropped without harm to those already waiting.
    for (int i = 0; i < 70; ++i)
        processor->queueManualTrigger (i % 16, 1.0f);
    EXPECT_EQ (onsOf (block()).size(), 63u);
}

TEST_F (Bridge, TicksAndFlashesReachTheWindowInOrder)
{
    head.playing = true;
    block(); // tick 0: every "doubles" ring has an onset, the centre plays pad 0

    zib::velka::VisualEvent ticks[16];
    const int tickCount = processor->drainVisualEvents (ticks, 16);
    ASSERT_EQ (tickCount, 5);
    // The rings report in order, ring 0 to ring 3, by their first cells 1, 9, 21 and 37; the
    // centre's cell 0 comes last.
    const int cells[] = { 1, 9, 21, 37, 0 };
    for (int i = 0; i < tickCount; ++i)
        EXPECT_EQ (ticks[i].cell, cells[i]) << i;
    EXPECT_FLOAT_EQ (ticks[4].velocity, 1.0f);

    ZibVelkaAudioProcessor::PadFlash flashes[8];
    // Asking for 8 returns the one flash there is, and the second drain returns 0, because reading
    // a flash removes it.
    ASSERT_EQ (processor->drainPadFlashes (flashes, 8), 1);
    EXPECT_EQ (flashes[0].pad, 0);
    EXPECT_EQ (flashes[0].voice, -1);
    EXPECT_FLOAT_EQ (flashes[0].velocity, 0.8f);
    EXPECT_EQ (processor->drainPadFlashes (flashes, 8), 0);

    // Unread events wait; a capacity below the count takes the oldest first.
    for (int b = 0; b < 60; ++b)
        block();
    const auto m = doublesModel();
    const zib::velka::Sequencer sequencer (m);
    zib::velka::Hit next[4];
    int tick = 1;
    // The test works out the next event itself: it steps on from tick 1 until a tick has a hit,
    // then compares that hit's cell with the oldest unread event.
    while (sequencer.hitsInto (tick, next, 4) == 0)
        ++tick;
    EXPECT_EQ (processor->drainVisualEvents (ticks, 3), 3);
    EXPECT_EQ (ticks[0].cell, next[0].cell) << "tick " << tick << " is the next event";
}

TEST_F (Bridge, HostPositionAndStutterValuesFollowTheBlocks)
{
    // Before the first block the host counts as stopped, and the three stutter values hold -1,
    // meaning that no stutter runs.
    EXPECT_FALSE (processor->hostIsPlaying());
    EXPECT_EQ (processor->stutterRate(), -1);
    EXPECT_EQ (processor->stutterSinceQ(), -1.0);
    EXPECT_EQ (processor->stutterHeardTick(), -1);

    head.ppq = 3.3;
    block(); // stopped: the position still shows
    // A tick is a quarter of a quarter note, so 3.3 × 4 = 13.2: the whole tick is 13 and the
    // fractional position 13.2.
    EXPECT_EQ (processor->hostTick(), 13);
    EXPECT_DOUBLE_EQ (processor->hostTickFrac(), 13.2);
    EXPECT_FALSE (processor->hostIsPlaying());

    head.playing = true;
    head.ppq = 8.0;
    block();
    EXPECT_TRUE (processor->hostIsPlaying());
    EXPECT_EQ (processor->hostTick(), 32);
    EXPECT_EQ (processor->stutterRate(), -1);

    head.playing = false;
    block();
    EXPECT_FALSE (processor->hostIsPlaying());
}

TEST_F (Bridge, TheHostTempoReachesTheWindowAndItsLoopExport)
{
    zib::velka::PluginDrumHost host (*processor);
    juce::Component window;
    zib::velka::LoopExportFlow flow (window, host);
    // This differs from every host tempo below, so a result of 133 can only come from the model,
    // the fallback when the host gives no usable tempo.
    processor->model().bpm = 133.0;

    struct Case
    {
        double hostBpm;
        bool reported;
        double expected;
    };
    // A huge tempo is still the host's but is capped at 999. NaN and 0 are refused, and as they
    // come after the capped case, a tempo left over from it would show up as 999 instead of 133.
    const Case cases[] = {
        { 97.0, true, 97.0 },
        { 1.0e9, true, 999.0 },
        { std::nan (""), false, 133.0 },
        { 0.0, false, 133.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostBpm);
        head.bpm = c.hostBpm;
        // The host stays stopped throughout: the tempo is taken from a block even when nothing
        // plays.
        block();
        const auto source = host.transport().source.load();
        EXPECT_EQ (source == zib::dsp::Transport::Source::Host, c.reported);
        EXPECT_DOUBLE_EQ (flow.exportTempo (processor->model()), c.expected);
    }
}

TEST_F (Bridge, AutomationFromAnotherThreadIsHeardAtOnceAndReachesTheModelLater)
{
    // This edit sits beside the automation to show that absorbing the queued parameter later
    // changes the centre's rate alone and does not put back an older k.
    processor->model().rings[2].k = 9; // a window edit, published
    processor->notifyModelChanged();

    std::thread automation ([this] {
        // A host automating on its own thread.
        auto* rate = processor->parameters().getParameter ("cRate");
        rate->setValueNotifyingHost (rate->convertTo0to1 (7.0f));
    });
    // Joining first makes the checks below certain: the parameter has been set by now, and no
    // write can race with the reads.
    automation.join();
    EXPECT_EQ (processor->model().centre.rate, 4) << "the message-side model is not written from that thread";

    head.playing = true;
    EXPECT_EQ (onsOf (block()).size(), 2u); // tick 0
    std::size_t ons = 0;
    // With the first block these make 12 × 512 = 6144 samples, just past tick 1 at sample 6000. At
    // the old rate of 4 the centre would be silent there.
    for (int b = 0; b < 11; ++b) // to sample 6144
        ons += onsOf (block()).size();
    EXPECT_EQ (ons, 2u) << "tick 1 fires: the audio side hears the new rate before the model has it";

    // The message side catches up here: the queued value goes into the model, and the preset text
    // saved afterwards carries it too.
    processor->absorbQueuedParameters();
    EXPECT_EQ (processor->model().centre.rate, 7);
    EXPECT_EQ (processor->model().rings[2].k, 9);
    const auto text = processor->currentPresetText();
    zib::velka::Model saved;
    ASSERT_TRUE (zib::velka::loadPresetText (saved, text).ok);
    EXPECT_EQ (saved.centre.rate, 7);
}

TEST_F (Bridge, TheParameterListenerNeitherAllocatesNorLocksOnAnyThread)
{
    ZIB_REQUIRE_REALTIME_GUARD();

    // The strings are built before counting starts, so their own allocations are not charged to
    // the listener. The last id matches no parameter and takes the path for an unknown one.
    const juce::String ids[] = { "n1", "swing", "not a parameter" }; // as the tree hands them over
    const auto listen = [&] (float value) {
        // The scope opens inside the lambda, on the thread that runs the listener, so the same
        // check serves the message thread and the other thread.
        zib::test::RealtimeScope scope;
        for (const auto& id : ids)
        {
            // The tree calls the listener once the parameter holds the value.
            if (auto* p = processor->parameters().getParameter (id))
                static_cast<juce::AudioProcessorParameter*> (p)->setValue (p->convertTo0to1 (value));
            // setValue stores a value without telling listeners, so the listener is called by
            // hand, as the tree would do it.
            processor->parameterChanged (id, value);
        }
        return scope.counts();
    };

    // On the message thread: written into the model and published.
    const auto here = listen (12.0f);
    EXPECT_EQ (here.allocations, 0u);
    EXPECT_EQ (here.locks, 0u);
    EXPECT_EQ (processor->model().rings[1].n, 12);

    // On a host's audio thread: only queued.
    zib::test::RealtimeCounts there;
    std::thread audioThread ([&] { there = listen (10.0f); });
    audioThread.join();
    EXPECT_EQ (there.allocations, 0u);
    EXPECT_EQ (there.locks, 0u);
    EXPECT_EQ (processor->model().rings[1].n, 12);
    processor->absorbQueuedParameters();
    EXPECT_EQ (processor->model().rings[1].n, 10);
}

TEST_F (Bridge, RingHitsOnEveryPadSoundThirtyTwoVoices)
{
    std::string lines;
    for (int p = 0; p < 16; ++p)
    {
        // At 48 kHz, 96000 frames last two seconds. The 40 blocks below cover 20480 samples, so no
        // voice ends before the count, and the tail length comes out as 2.0 seconds.
        pack.add ("pad" + juce::String (p) + ".wav", 96000);
        lines += std::to_string (p) + "=pad" + std::to_string (p) + ".wav\n";
    }
    auto m = doublesModel();
    for (auto& ring : m.rings)
        ring.pads = 0xFFFF; // every onset plays all sixteen pads
    const auto state = stateText (m, lines);
    processor->setStateInformation (state.data(), static_cast<int> (state.size()));

    // Tick 0 starts sixteen voices, ring 1's onset on tick 3 sixteen more.
    head.playing = true;
    // Tick 3 falls at sample 18000, inside the 20480 samples played, while tick 4 at 24000 does
    // not, so the count stops at two sets of sixteen voices.
    for (int b = 0; b < 40; ++b)
        block();
    ASSERT_NE (processor->engine(), nullptr);
    EXPECT_EQ (processor->engine()->activeVoiceCount(), 32);
    EXPECT_NEAR (processor->getTailLengthSeconds(), 2.0, 1e-9);
}
} // namespace

namespace
{
using zib::test::ScopedEnv;

// The window's lookup takes the folder named in the environment even if it does not exist. Without
// one it tries three folders under the music directory and, if none exists, returns the first.
TEST (PackFolders, TheWindowsPackFolderTakesTheEnvironmentAsItIs)
{
    const auto home = juce::File::createTempFile ("velka-home");
    ASSERT_TRUE (home.createDirectory());
    ScopedEnv homeEnv ("HOME", home.getFullPathName().toStdString());
    // The music directory depends on HOME, so it is looked up after HOME points to the temporary
    // folder. Looked up earlier, the test would create its folders in the user's real music
    // directory.
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto mossbank = music.getChildFile ("ZIB/Mossbank 1");
    const auto samplePack = music.getChildFile ("ZIB/ZIB Sample Pack 1");
    const auto drumPacks = music.getChildFile ("ZIB Drum Packs");

    {
        ScopedEnv pack ("VELKA_PACK_DIR", std::string ("/nonexistent/velka pack"));
        EXPECT_EQ (zib::velka::defaultPackDir(), juce::File ("/nonexistent/velka pack")) << "taken unchecked";
    }
    ScopedEnv pack ("VELKA_PACK_DIR", std::string());
    EXPECT_EQ (zib::velka::defaultPackDir(), mossbank) << "nothing exists: the first default";

    // The first existing folder of the three, in their order.
    ASSERT_TRUE (drumPacks.createDirectory());
    EXPECT_EQ (zib::velka::defaultPackDir(), drumPacks);
    ASSERT_TRUE (samplePack.createDirectory());
    EXPECT_EQ (zib::velka::defaultPackDir(), samplePack);
    ASSERT_TRUE (mossbank.createDirectory());
    EXPECT_EQ (zib::velka::defaultPackDir(), mossbank);
    home.deleteRecursively();
}

TEST (PackFolders, TheProcessorsPackFolderChecksTheEnvironmentAndFallsBackToDrumPacks)
{
    const auto home = juce::File::createTempFile ("velka-home");
    ASSERT_TRUE (home.createDirectory());
    ScopedEnv homeEnv ("HOME", home.getFullPathName().toStdString());
    ScopedEnv pack ("VELKA_PACK_DIR", std::string ("/nonexistent/velka pack"));
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto& processor = dynamic_cast<ZibVelkaAudioProcessor&> (*created);
    // The temporary home is empty, so this fallback is returned although it does not exist either.
    EXPECT_EQ (processor.drumPackDir(), music.getChildFile ("ZIB Drum Packs")) << "a missing folder in the environment is passed over";

    ASSERT_TRUE (music.getChildFile ("ZIB/ZIB Sample Pack 1").createDirectory());
    // The same processor gives a new answer once the folder exists, and again when the environment
    // changes below: the folder is worked out at each call, not kept from construction.
    EXPECT_EQ (processor.drumPackDir(), music.getChildFile ("ZIB/ZIB Sample Pack 1"));
    {
        ScopedEnv existing ("VELKA_PACK_DIR", home.getFullPathName().toStdString());
        EXPECT_EQ (processor.drumPackDir(), home);
    }
    home.deleteRecursively();
}

TEST_F (Bridge, ReleasingDropsWaitingNotesAndPreparingAdoptsThePublishedModelAgain)
{
    head.playing = true;
    block(); // tick 0's notes wait for their note-offs
    processor->releaseResources();
    processor->prepareToPlay (kTestRate, kTestBlock);
    // With the host stopped, a block could send only what was left over from before the release,
    // so an empty one proves the waiting note-offs are gone.
    head.playing = false;
    EXPECT_TRUE (block().empty()) << "released notes are not sent later";

    // Stopped after a release: still nothing, and a new start plays from scratch.
    head.playing = true;
    head.ppq = 0.0;
    const auto notes = block();
    EXPECT_EQ (onsOf (notes).size(), 2u);
    // Exactly the two note-ons of tick 0: a late note-off from the first run would make this
    // three.
    EXPECT_EQ (notes.size(), 2u);
}
} // namespace

namespace
{
TEST_F (Bridge, AHeldStutterShowsItsRunButLeavesTheMidiAlone)
{
    const auto playTwoQuarters = [this] {
        head.playing = true;
        head.ppq = 0.0;
        std::vector<Note> notes;
        // 93 × 512 = 47616 samples stops short of tick 8 at 48000, so exactly eight ticks play.
        // With the centre on every tick, each gives two notes, hence the 16 below.
        for (int b = 0; b < 93; ++b) // two quarter notes: ticks 0 to 7
            for (const auto& n : block())
                if (n.on)
                    notes.push_back (n);
        return notes;
    };

    processor->model().centre.rate = 7; // every tick
    processor->notifyModelChanged();
    const auto plain = playTwoQuarters();
    ASSERT_EQ (plain.size(), 16u);
    // A stopped block between the runs lets the second begin as a new start from 0, like the
    // first.
    head.playing = false;
    block();
    EXPECT_EQ (processor->stutterRate(), -1);

    constexpr int kHeldRate = 3;
    processor->model().heldRate = kHeldRate; // the window's stutter pad is down
    processor->notifyModelChanged();
    EXPECT_EQ (playTwoQuarters(), plain) << "the stutter repeats audio; the MIDI stays the sequencer's";
    EXPECT_EQ (processor->stutterRate(), kHeldRate);
    // The run began at position 0 and has lasted nearly the whole 47616 samples, about 1.98
    // quarter notes.
    EXPECT_GT (processor->stutterSinceQ(), 1.9);

    processor->model().heldRate = -1; // released: the run stops in the next block
    processor->notifyModelChanged();
    block();
    EXPECT_EQ (processor->stutterRate(), -1);
    EXPECT_EQ (processor->stutterSinceQ(), -1.0);
    EXPECT_EQ (processor->stutterHeardTick(), -1);
}
} // namespace

namespace
{
// Parameters hold values from 0 to 1; this converts one back to its own range, such as 16 steps.
// The id must exist, as the pointer is not checked.
float plainValue (ZibVelkaAudioProcessor& p, const char* id)
{
    auto* param = p.parameters().getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

TEST_F (Bridge, TheProcessorsOwnEditsPublishAndMirrorConfigurations)
{
    processor->setConfig ("all16");
    for (const char* id : { "n0", "n1", "n2", "n3" })
        EXPECT_EQ (plainValue (*processor, id), 16.0f) << id;
    EXPECT_EQ (plainValue (*processor, "k3"), 4.0f);
    EXPECT_EQ (processor->model().rings[0].n, 16);

    processor->setConfig ("no such name"); // falls back to "prime"
    EXPECT_EQ (plainValue (*processor, "n0"), 7.0f);
    EXPECT_EQ (plainValue (*processor, "n3"), 23.0f);

    processor->setRingMute (1, true);
    processor->setRingSolo (2, true);
    // Rings run from 0 to 3, so ring 4 here and ring -1 below must be ignored; the checks on rings
    // 0 and 3 show that no neighbour was changed.
    processor->setRingMute (4, true);
    processor->setRingSolo (-1, true);
    processor->setCentreMute (true);
    const auto& m = processor->model();
    EXPECT_TRUE (m.rings[1].mute);
    EXPECT_TRUE (m.rings[2].solo);
    EXPECT_FALSE (m.rings[0].mute || m.rings[0].solo || m.rings[3].mute || m.rings[3].solo);
    EXPECT_TRUE (m.centre.mute);

    // The audio side plays the published copy: only soloed ring 2 ticks.
    head.playing = true;
    block();
    zib::velka::VisualEvent ticks[8];
    const int count = processor->drainVisualEvents (ticks, 8);
    ASSERT_EQ (count, 1);
    // Ring 2's first cell is still 21 although ring 0 now has 7 steps: cell numbers do not shift
    // with the ring lengths.
    EXPECT_EQ (ticks[0].cell, 21);
}

TEST_F (Bridge, ARefusedPresetChangesNeitherModelNorParameters)
{
    // The model's k is now 2 while the parameter k0 still holds 1. That gap shows whether a
    // refused preset touches either side: the text must stay the same and k0 must stay 1.
    processor->model().rings[0].k = 2;
    processor->notifyModelChanged();
    const auto before = processor->currentPresetText();

    const auto result = processor->applyPresetText ("{ not json");
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (processor->currentPresetText(), before);
    EXPECT_EQ (plainValue (*processor, "k0"), 1.0f) << "window edits do not move the parameters";

    auto m = doublesModel();
    m.rings[0].k = 3;
    m.rings[0].n = 9;
    // An accepted preset, unlike a window edit, is copied to the parameters too, so the host sees
    // its 9 steps and k of 3.
    EXPECT_TRUE (processor->applyPresetText (zib::velka::savePresetText (m)).ok);
    EXPECT_EQ (plainValue (*processor, "n0"), 9.0f);
    EXPECT_EQ (plainValue (*processor, "k0"), 3.0f);
}
} // namespace
