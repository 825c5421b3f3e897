/*
 * Checks the drum engine through the values it reports and the samples it renders, after a first
 * look at the table from notes to pads. Pad setters store a value in the engine's own record and
 * queue it as a command; the bank takes it up when a block is rendered, so tests render before
 * they read the bank or expect a sound. Loading over a pad sends the old buffer to a graveyard
 * until no voice needs it. Later tests set up a second engine and compare it with the first, twice
 * bit for bit.
 */
#include "EngineTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using zib::test::EngineTest;
using zib::velka::DrumEngine;
using zib::velka::PadMap;

TEST (PadMap, NotesAndNames)
{
    struct Case
    {
        int note;
        int pad;
    };
    // Several notes can share a pad, such as 51, 53 and 59 on pad 12. The notes are not covered
    // without gaps: 54, 56 and 58 lie between mapped ones and still give -1, like 34 and 127
    // outside them.
    const Case cases[] = { { 35, 0 }, { 36, 0 }, { 38, 1 }, { 39, 2 }, { 42, 3 }, { 44, 3 }, { 46, 4 }, { 37, 5 },
                           { 40, 6 }, { 41, 7 }, { 43, 7 }, { 45, 8 }, { 47, 9 }, { 50, 9 }, { 48, 10 }, { 49, 11 },
                           { 51, 12 }, { 53, 12 }, { 59, 12 }, { 52, 13 }, { 55, 14 }, { 57, 15 },
                           { 34, -1 }, { 54, -1 }, { 56, -1 }, { 58, -1 }, { 60, -1 }, { -1, -1 }, { 127, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (PadMap::padForNote (c.note), c.pad) << "note " << c.note;

    EXPECT_STREQ (PadMap::padName (0), "Kick");
    EXPECT_STREQ (PadMap::padName (9), "Lo Tom 2");
    EXPECT_STREQ (PadMap::padName (15), "Crash 2");
    EXPECT_STREQ (PadMap::padName (16), "");
    EXPECT_STREQ (PadMap::padName (-1), "");
}

TEST_F (EngineTest, LoadRefusesBadPadsAndEmptySamples)
{
    std::vector<float> empty;
    EXPECT_FALSE (engine->loadPad (0, std::move (empty), 48000.0f));
    auto sound = zib::test::constantSound (10);
    // std::move is only a cast, so the vector loses its samples only if the engine takes them. The
    // pad is checked before that, and the caller can go on using the sound, as the lines below do.
    EXPECT_FALSE (engine->loadPad (16, std::move (sound), 48000.0f));
    EXPECT_EQ (sound.size(), 10u) << "a refused vector is left as it was";
    EXPECT_FALSE (engine->loadPad (-1, sound.data(), 10, 48000.0f));
    EXPECT_FALSE (engine->loadPad (0, nullptr, 10, 48000.0f));
    EXPECT_FALSE (engine->loadPad (0, sound.data(), 0, 48000.0f));
    EXPECT_FALSE (engine->isPadLoaded (0));

    EXPECT_TRUE (engine->loadPad (0, sound.data(), 10, 44100.0f));
    EXPECT_TRUE (engine->isPadLoaded (0));
    EXPECT_EQ (engine->sampleFrames (0), 10);
    EXPECT_NE (engine->sampleData (0), sound.data()) << "the pointer form copies";
    EXPECT_EQ (engine->rates[0], 44100.0f);
    EXPECT_EQ (engine->sampleData (16), nullptr);
    EXPECT_EQ (engine->sampleFrames (16), 0);
}

TEST_F (EngineTest, LoadIsRefusedWhenTheRingCannotTakeAllItsCommands)
{
    ASSERT_TRUE (engine->loadPad (2, zib::test::constantSound (100, 0.1f), 48000.0f));
    render (16);
    const float* old = engine->sampleData (2);
    // Stops at 24 free slots: the ring still has room, but not for all the commands of one load.
    // The load must refuse before it queues the first, or the pad would get the new samples with
    // only part of its settings.
    while (engine->bank.freeSlots() >= 25)
        engine->setPadGain (5, 1.0f);

    EXPECT_FALSE (engine->loadPad (2, zib::test::constantSound (200, 0.2f), 48000.0f));
    EXPECT_EQ (engine->sampleData (2), old);
    EXPECT_EQ (engine->sampleFrames (2), 100);

    render (16); // drains the ring
    EXPECT_TRUE (engine->loadPad (2, zib::test::constantSound (200, 0.2f), 48000.0f));
    EXPECT_EQ (engine->sampleFrames (2), 200);
}

TEST_F (EngineTest, ReplacedBufferLivesUntilItsLastVoiceEnds)
{
    loadConstant (3, 0.25f, 4800); // 100 ms
    render (16);
    engine->triggerPadAudioThread (3, 1.0f, 0);
    render (256);

    loadConstant (3, 0.5f, 4800);
    ASSERT_EQ (engine->graveyard.size(), 1u);
    const float* first = engine->graveyard[0].buffer->data();
    render (256);
    // The block just rendered has applied the swap and published its generation, so the playing
    // voice is all that still holds the old buffer back.
    engine->collectGraveyard();
    EXPECT_EQ (engine->graveyard.size(), 1u) << "the old voice still plays it";
    EXPECT_EQ (block.left[0], 0.25f) << "and it still sounds from the old samples";

    // The voice has played 512 of its 4800 samples, so 4288 are left; 20 blocks of 256 make 5120
    // and carry it past its end.
    for (int i = 0; i < 20; ++i)
        render (256);
    EXPECT_EQ (engine->activeVoiceCount(), 0);
    engine->clearPad (7); // any clear collects
    EXPECT_TRUE (engine->graveyard.empty());
    (void) first;
}

TEST_F (EngineTest, ClearKeepsTheConfigurationAndReloadSendsIt)
{
    engine->setPadGain (4, 0.5f);
    loadConstant (4, 0.5f);
    render (16);
    engine->clearPad (4);
    EXPECT_FALSE (engine->isPadLoaded (4));
    EXPECT_EQ (engine->padConfig (4).gain, 0.5f);
    engine->clearPad (-3); // ignored
    render (16);
    EXPECT_FALSE (engine->bank.isPadLoaded (4));

    loadConstant (4, 0.5f);
    render (16);
    engine->triggerPadAudioThread (4, 1.0f, 0);
    render (16);
    // A sample of 0.5 at the stored gain of 0.5 gives 0.25: the gain set before the first load
    // outlived the clear.
    EXPECT_EQ (block.left[5], 0.25f);
}

TEST_F (EngineTest, SettersStoreWhatTheWindowReadsBack)
{
    engine->setPadSend (1, 0, 1.5f);
    engine->setPadSend (1, 1, -2.0f);
    engine->setPadSend (1, 2, 0.5f);
    engine->setPadPolyphony (1, 12);
    engine->setPadEnvelope (1, -4.0f, 30.0f, -1.0f, 9.0f);
    engine->setVolume (1.5f);
    engine->setSendPreFader (1, true);
    engine->setSendPreFader (2, true);
    render (16);

    const auto& c = engine->padConfig (1);
    EXPECT_EQ (c.send[0], 1.0f);
    EXPECT_EQ (c.send[1], 0.0f);
    EXPECT_EQ (c.polyphony, 12);
    EXPECT_EQ (c.startMs, -4.0f) << "stored unclamped";
    EXPECT_EQ (c.fadeInMs, -1.0f);
    EXPECT_EQ (engine->volume, 1.5f);
    EXPECT_EQ (engine->bank.volume.load(), 1.0f);
    EXPECT_TRUE (engine->sendPreFader[1]);
    EXPECT_FALSE (engine->sendPreFader[0]);

    // The bank holds the limited values where the engine's record keeps what was asked for:
    // polyphony 12 is stored but plays as 8, and a start of -4 ms plays from 0. Sends differ, as
    // they are limited to 0..1 in the record too.
    const auto& slot = engine->bank.padSlot (1);
    EXPECT_EQ (slot.send[0], 1.0f);
    EXPECT_EQ (slot.polyphony, 8);
    EXPECT_EQ (slot.startMs, 0.0f);
    EXPECT_TRUE (slot.sendPre[1]);
    // Pre-fader is one switch per bus for the whole engine, so setting it for bus 1 reaches pad 15
    // as well as pad 1.
    EXPECT_TRUE (engine->bank.padSlot (15).sendPre[1]);
}

TEST_F (EngineTest, NonFiniteValuesAreIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine->setPadGain (0, nan);
    engine->setPadPitch (0, inf);
    // One bad value refuses the whole envelope: the start of 1.0 is finite, yet the record keeps
    // its 0.0, so a pad never ends up with half an envelope.
    engine->setPadEnvelope (0, 1.0f, nan, 1.0f, 1.0f);
    engine->setPadFilterCutoff (0, nan);
    engine->setFilterCutoff (inf);
    engine->setVolume (nan);
    EXPECT_EQ (engine->padConfig (0).gain, 1.0f);
    EXPECT_EQ (engine->padConfig (0).pitch, 0.0f);
    EXPECT_EQ (engine->padConfig (0).startMs, 0.0f);
    EXPECT_EQ (engine->getEffectsState().filterCutoff, 1000.0f);
    EXPECT_EQ (engine->volume, 1.0f);

    zib::dsp::MasterCompSettings comp;
    comp.enabled = true;
    comp.ceiling = nan;
    comp.width = 1.5f;
    // Unlike the envelope, a settings record is filtered field by field: the bad ceiling falls
    // back to the value before it, while the width beside it is accepted.
    engine->setMasterComp (comp);
    EXPECT_EQ (engine->getEffectsState().masterComp.ceiling, -0.3f) << "keeps the previous value";
    EXPECT_EQ (engine->getEffectsState().masterComp.width, 1.5f);

    zib::dsp::BusReverbSettings reverb;
    reverb.decaySec = inf;
    engine->setBusReverb (reverb);
    EXPECT_EQ (engine->busReverb.decaySec, 2.0f);
}

TEST_F (EngineTest, AbsurdEnvelopeTimesPlaySafely)
{
    ASSERT_TRUE (engine->loadPad (0, zib::test::constantSound (1000, 0.5f), 48000.0f));
    // 3.0e38 is close to the largest float, so turning it from milliseconds into samples, times 48
    // at this rate, no longer fits one. The loops try all 64 mixes of start, end and fade,
    // including ends before starts. The sound is a constant 0.5, so a larger output would mean a
    // fade gain above 1 or a read outside the sample.
    const float values[] = { 3.0e38f, -3.0e38f, 1.0e12f, 0.0f };
    for (float start : values)
        for (float end : values)
            for (float fade : values)
            {
                engine->setPadEnvelope (0, start, end, fade, fade);
                render (16);
                engine->triggerPadAudioThread (0, 1.0f, 0);
                render (64);
                for (float x : block.left)
                    ASSERT_TRUE (std::isfinite (x) && std::fabs (x) <= 0.5f) << start << " " << end << " " << fade;
                // Voices left over from this round could add to the next one's and break the 0.5
                // limit, so they are stopped and given time to fall silent.
                engine->bank.stopAll();
                render (128);
            }
}

TEST_F (EngineTest, TriggerDelayChoosesTheCommand)
{
    zib::test::switchBusesOff (*engine);
    loadConstant (0, 0.25f);
    render (16);
    engine->triggerPad (0, 1.0f, 0.25);   // 12000 samples later
    engine->triggerPad (0, 1.0f, 0.0);    // immediate
    engine->triggerPad (0, 1.0f, -1.0);   // immediate too: dropped as the second of this drain
    // One sample more than the delay, so that index 12000 is still inside the block. Up to 11999
    // only the immediate hit sounds, at 0.25; at 12000 the delayed one joins it and they add up to
    // 0.5.
    render (12001);
    EXPECT_EQ (block.left[11999], 0.25f);
    EXPECT_EQ (block.left[12000], 0.5f);
    EXPECT_EQ (engine->debugPadVoices (0), 2);

    // Note 36 is pad 0 and adds a third voice; note 54 has no pad and starts nothing.
    engine->triggerNote (36, 1.0f);
    engine->triggerNote (54, 1.0f);
    render (16);
    EXPECT_EQ (engine->debugPadVoices (0), 3);
}

TEST_F (EngineTest, DefaultRecordsOutsideThePadRange)
{
    const auto& d = engine->padConfig (-1);
    EXPECT_EQ (d.gain, 1.0f);
    EXPECT_EQ (d.polyphony, 4);
    EXPECT_EQ (d.fadeInMs, 0.7f);
    EXPECT_EQ (d.fadeOutMs, 2.7f);
    EXPECT_EQ (d.filterCutoff, 1000.0f);
    EXPECT_EQ (d.filterResonance, 0.7f);
    EXPECT_EQ (d.filterStyle, zib::dsp::FilterStyle::Smooth);
    EXPECT_EQ (d.distortionStyle, zib::dsp::DistortionStyle::HardClip);
    // Compares addresses: both ends out of range return the same default record, not equal copies.
    EXPECT_EQ (&engine->padConfig (16), &d);
    EXPECT_FALSE (engine->isPadLoaded (99));
    EXPECT_FALSE (engine->debugPadMuted (16));
    EXPECT_EQ (engine->debugPadVoices (-2), 0);
    EXPECT_EQ (engine->getSampleRate(), 48000.0f);
    engine->prepare (0.0f);
    EXPECT_EQ (engine->getSampleRate(), 48000.0f);
    EXPECT_EQ (engine->previewProgress(), -1.0f);
}

TEST (EngineRecords, AFreshEnginePlaysTheGlobalEffectsItReports)
{
    // One engine only switches the global filter and distortion on; the
    // other is first given every value the engine reports. What the window
    // reads back must be what the first one plays.
    auto switchedOn = std::make_unique<DrumEngine>();
    auto setWhole = std::make_unique<DrumEngine>();
    for (auto* e : { switchedOn.get(), setWhole.get() })
    {
        e->prepare (48000.0f);
        zib::test::switchBusesOff (*e);
        ASSERT_TRUE (e->loadPad (0, zib::test::sineSound (12000, 180.0f), 48000.0f));
    }
    // Read before anything is switched on, so it holds the engine's starting values. Sending them
    // all to the other engine shows up any starting value that differs between the engine's record
    // and the bank.
    auto reported = switchedOn->getEffectsState();
    reported.filterEnabled = true;
    reported.distortionEnabled = true;
    setWhole->setEffectsState (reported);
    switchedOn->setFilterEnabled (true);
    switchedOn->setDistortionEnabled (true);

    zib::test::StereoBlock a, b;
    std::vector<float> heardA, heardB;
    for (int i = 0; i < 20; ++i)
    {
        // Block 0 passes without a hit so that the queued settings and the sample are in place
        // when the pads are struck.
        if (i == 1)
        {
            switchedOn->triggerPadAudioThread (0, 1.0f, 0);
            setWhole->triggerPadAudioThread (0, 1.0f, 0);
        }
        a.render (*switchedOn, 256);
        b.render (*setWhole, 256);
        heardA.insert (heardA.end(), a.left.begin(), a.left.end());
        heardB.insert (heardB.end(), b.left.begin(), b.left.end());
    }
    // Two silent engines would also compare equal, so the output must be audible first.
    EXPECT_GT (*std::max_element (heardA.begin(), heardA.end()), 0.05f);
    EXPECT_EQ (std::memcmp (heardA.data(), heardB.data(), heardA.size() * sizeof (float)), 0);
}

namespace
{
// A live engine set up the way the window leaves it.
void configureLive (DrumEngine& e)
{
    e.prepare (48000.0f);
    DrumEngine::EffectsState fx;
    fx.filterEnabled = true;
    fx.filterCutoff = 3000.0f;
    fx.distortionEnabled = true;
    fx.masterComp.enabled = true;
    fx.masterComp.multibandEnabled = true;
    fx.masterComp.saturationEnabled = true;
    e.setEffectsState (fx);
    e.setSendPreFader (0, true);
    for (int pad = 0; pad < 4; ++pad)
    {
        e.setPadGain (pad, 0.5f + 0.1f * static_cast<float> (pad));
        e.setPadSend (pad, 0, 0.4f);
        e.setPadSend (pad, 1, 0.6f);
        e.setPadFilterEnabled (pad, pad % 2 == 0);
        e.setPadFilterCutoff (pad, 800.0f);
        // On failure ASSERT_TRUE returns from this helper only, and the calling test goes on. The
        // sounds are loaded at 44100 Hz into an engine running at 48000, so the comparison covers
        // the rate conversion too.
        ASSERT_TRUE (e.loadPad (pad, zib::test::sineSound (9600, 110.0f * static_cast<float> (pad + 1)), 44100.0f));
    }
    e.setVolume (0.8f);
}

std::vector<float> renderHits (DrumEngine& e, int blocks)
{
    std::vector<float> all;
    zib::test::StereoBlock b;
    for (int i = 0; i < blocks; ++i)
    {
        // Strikes in blocks 1, 5, 9 and so on, with the pads at samples 0, 17, 34 and 51 of the
        // block. A hit comes every 1024 samples while a sound of 9600 frames lasts about 10449 at
        // 48000 Hz, so hits on a pad overlap beyond its default polyphony of 4 and the handling of
        // that limit is compared as well.
        if (i % 4 == 1) // block 0 lets the live engine apply its queued commands first
            for (int pad = 0; pad < 4; ++pad)
                e.triggerPadAudioThread (pad, 0.9f, 17 * pad);
        b.render (e, 256);
        all.insert (all.end(), b.left.begin(), b.left.end());
    }
    return all;
}
} // namespace

TEST (OfflineCopy, RendersBitIdenticallyToTheLiveEngine)
{
    auto live = std::make_unique<DrumEngine>();
    configureLive (*live);
    auto offline = std::make_unique<DrumEngine>();
    offline->prepare (live->getSampleRate());
    // The live engine has not rendered yet and its settings still wait in its ring, so the copy
    // has to come from the engine's records; its bank would give old values.
    offline->copySettingsForOffline (*live, true);

    // The live engine's queued commands reach its bank in its first block.
    const auto a = renderHits (*live, 40);
    const auto b = renderHits (*offline, 40);
    ASSERT_EQ (a.size(), b.size());
    size_t firstDiff = 0;
    while (firstDiff < a.size() && a[firstDiff] == b[firstDiff])
        ++firstDiff;
    EXPECT_EQ (firstDiff, a.size()) << "live " << a[std::min (firstDiff, a.size() - 1)] << " offline " << b[std::min (firstDiff, a.size() - 1)];
    // The search above uses ==, which takes 0.0 and -0.0 for equal; comparing the bytes does not.
    EXPECT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    float peak = 0.0f;
    for (float x : a)
        peak = std::max (peak, std::fabs (x));
    EXPECT_GT (peak, 0.05f);
}

TEST (OfflineCopy, WithoutEffectsEverythingButThePadsIsOff)
{
    auto live = std::make_unique<DrumEngine>();
    configureLive (*live);
    // Leaves an empty pad between loaded ones, so that the copy is seen to keep each pad's place.
    live->clearPad (2);
    live->setMuted (true);
    auto offline = std::make_unique<DrumEngine>();
    offline->prepare (48000.0f);
    offline->copySettingsForOffline (*live, false);

    for (int pad = 0; pad < 16; ++pad)
    {
        const auto& c = offline->padConfig (pad);
        EXPECT_EQ (c.send[0], 0.0f);
        EXPECT_EQ (c.send[1], 0.0f);
        EXPECT_EQ (c.gain, live->padConfig (pad).gain);
        EXPECT_EQ (offline->isPadLoaded (pad), live->isPadLoaded (pad)) << pad;
        EXPECT_EQ (offline->sampleFrames (pad), live->sampleFrames (pad));
        EXPECT_EQ (offline->bank.padSlot (pad).send[0], 0.0f);
    }
    EXPECT_EQ (offline->sampleData (1), live->sampleData (1)) << "the pads' frames are shared, not copied";
    EXPECT_EQ (std::memcmp (offline->sampleData (1), live->sampleData (1), 9600 * sizeof (float)), 0);
    EXPECT_EQ (offline->rates[1], 44100.0f);
    // Read without rendering a block on the offline engine: the copy itself must have applied the
    // commands it queued.
    EXPECT_TRUE (offline->bank.isPadLoaded (1)) << "commands applied at once";
    EXPECT_FALSE (offline->bank.isPadLoaded (2));

    const auto& fx = offline->getEffectsState();
    EXPECT_FALSE (fx.filterEnabled);
    EXPECT_FALSE (fx.distortionEnabled);
    EXPECT_FALSE (fx.masterComp.enabled);
    // Only the compressor's main switch is cleared. The settings under it, like the filter's
    // cutoff of 3000, are carried over unchanged.
    EXPECT_TRUE (fx.masterComp.multibandEnabled);
    EXPECT_EQ (fx.filterCutoff, 3000.0f);
    EXPECT_FALSE (offline->busReverb.enabled);
    EXPECT_FALSE (offline->busDelay.enabled);
    EXPECT_TRUE (offline->sendPreFader[0]);
    EXPECT_EQ (offline->volume, 0.8f);
    // Mute and volume are not counted as effects, so they are copied even when effects are left
    // out.
    EXPECT_TRUE (offline->isMuted());
    // 1023 is all the ring can hold, so nothing from the copy is left waiting for the first block.
    EXPECT_EQ (offline->bank.freeSlots(), 1023);
}
