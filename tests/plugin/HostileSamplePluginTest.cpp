// The table of hostile sample files through the processor's own ways in: the
// default pads of a new instance (the file in VELKA_PACK_DIR), an older
// state's pad references and a project document's cells. And a pad of NaN,
// infinities and 1e38 on the kick, played through the VST3 test host beside
// a good pad: the output stays finite and the good pad keeps sounding.

#include "plugin/ProcessorTestKit.h"
#include "support/HostileSamples.h"
#include "support/PreparedProcessor.h"
#include "support/ScratchFolder.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace zib::test;
using velka::test::forEachHostileSample;
using velka::test::HostileSample;
using zib::velka::DrumEngine;

// A pad the case's file was offered to, empty before.
void expectHostilePad (DrumEngine& engine, int pad, const HostileSample& sample)
{
    velka::test::expectPadAfter (engine, pad, sample, 0);
}

// The longest a default pad's decode on the worker may take here: a ceiling
// against a hang, far above what a loaded machine needs.
constexpr int kDefaultPadsLandMs = 120000;

// An instance built the way a host builds one, with the folder as its pack
// for as long as the object lives.
struct InstanceOver
{
    explicit InstanceOver (const juce::File& pack)
        : packEnv ("VELKA_PACK_DIR", pack.getFullPathName().toStdString()),
          processor (preparedProcessor (nullptr, kTestRate, kTestBlock))
    {
    }
    // Longer sounds of the pack, or of a restored state, land from a worker.
    void waitForAwaitedPads() const
    {
        EXPECT_TRUE (velka::test::pumpUntil ([this] { return processor->padsAwaitingSounds() == 0; }, kDefaultPadsLandMs))
            << "the awaited pads still decode";
        processor->applyEngineCommandsWithoutAudio();
    }
    ScopedEnv packEnv;
    PreparedProcessor processor;
};

// The bundle in a host, prepared, with the folder as its pack.
void loadWithPack (Vst3TestHost& host, const juce::File& pack)
{
    const ScopedEnv packEnv ("VELKA_PACK_DIR", pack.getFullPathName().toStdString());
    const auto loadedBundle = host.load (juce::File (VELKA_VST3_BUNDLE));
    ASSERT_TRUE (loadedBundle.wasOk()) << loadedBundle.getErrorMessage();
    host.prepare (kTestRate, kTestBlock, 1.0);
}

// Values of the left channel that are not finite, over a few blocks played.
int wildSamplesPlaying (Vst3TestHost& host)
{
    host.play (120.0, 0.0);
    host.processInBlocks (8 * kTestBlock, kTestBlock);
    int wild = 0;
    for (int64_t i = 0; i < host.capturedSamples(); ++i)
        wild += std::isfinite (host.capturedChannel (0)[i]) ? 0 : 1;
    return wild;
}

class HostileSampleProcessor : public ::testing::Test
{
protected:
    zib::test::ScratchFolder scratch;
    ScopedEnv home { "HOME", scratch.folder().getChildFile ("home").getFullPathName().toStdString() };
};

TEST_F (HostileSampleProcessor, DefaultPadsOfANewInstance)
{
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        InstanceOver instance (good.getParentDirectory());
        const auto& processor = instance.processor;
        ASSERT_NE (processor, nullptr);
        instance.waitForAwaitedPads();
        auto& engine = *processor->engine();
        // The kick first, then the case's file when the pack lists it.
        velka::test::expectPadHolds (engine, 0, velka::test::kGoodSampleFrames);
        expectHostilePad (engine, 1, sample);
        EXPECT_EQ (processor->padSampleName (1), sample.loads() ? file.getFileName() : juce::String());
    });
}

TEST_F (HostileSampleProcessor, PadReferencesOfAnOlderState)
{
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File&) {
        const InstanceOver instance (file.getParentDirectory());
        const auto& processor = instance.processor;
        ASSERT_NE (processor, nullptr);
        const auto text = stateText (doublesModel(), "2=Good Kick.wav\n3=" + file.getFileName().toStdString() + "\n");
        processor->setStateInformation (text.data(), static_cast<int> (text.size()));
        instance.waitForAwaitedPads();
        auto& engine = *processor->engine();
        velka::test::expectPadHolds (engine, 2, velka::test::kGoodSampleFrames);
        expectHostilePad (engine, 3, sample);
        // The reference stays, to be saved again, whether or not it loaded.
        EXPECT_EQ (processor->padSampleName (3), file.getFileName());
    });
}

TEST_F (HostileSampleProcessor, CellsOfAProjectDocumentState)
{
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File&) {
        const InstanceOver instance (file.getParentDirectory());
        const auto& processor = instance.processor;
        ASSERT_NE (processor, nullptr);
        juce::Array<juce::var> cells;
        for (const auto& name : { juce::String(), juce::String(), juce::String ("Good Kick.wav"), file.getFileName() })
        {
            auto* cell = new juce::DynamicObject();
            cell->setProperty ("file", name);
            cells.add (juce::var (cell));
        }
        auto* document = new juce::DynamicObject();
        document->setProperty ("model", juce::String (zib::velka::savePresetText (doublesModel())));
        document->setProperty ("pads", cells);
        const auto text = juce::JSON::toString (juce::var (document), true).toStdString();
        processor->setStateInformation (text.data(), static_cast<int> (text.size()));
        instance.waitForAwaitedPads();
        auto& engine = *processor->engine();
        velka::test::expectPadHolds (engine, 2, velka::test::kGoodSampleFrames);
        expectHostilePad (engine, 3, sample);
    });
}

// A host loads the VST3 bundle with each file of the table in VELKA_PACK_DIR
// beside the good kick: the instance loads, plays finite audio and names the
// file among its pads only when it took it. (The bundle holds the real pad
// limits: the sounds too long for the table's alone go through the ways in
// above.)
TEST_F (HostileSampleProcessor, TheVst3LoadsInAHostWithEachFileInItsPack)
{
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        if (sample.tooLongOnlyForTheTable())
            return;
        // The pack stays the instance's while a longer sound lands from a worker.
        const ScopedEnv packEnv ("VELKA_PACK_DIR", good.getParentDirectory().getFullPathName().toStdString());
        Vst3TestHost host;
        ASSERT_NO_FATAL_FAILURE (loadWithPack (host, good.getParentDirectory()));
        EXPECT_EQ (wildSamplesPlaying (host), 0);
        const auto expected = "0=Good Kick.wav\n" + (sample.loads() ? "1=" + file.getFileName().toStdString() + "\n" : std::string());
        velka::test::pumpUntil ([&] { return padLinesOf (textOf (host.getPluginState())) == expected; }, kDefaultPadsLandMs);
        EXPECT_EQ (padLinesOf (textOf (host.getPluginState())), expected);
    });
}

// A host restores a saved state naming the case's file on a pad of the VST3
// bundle: the restore returns (the watchdog bounds time and memory), the
// good pad loads, the output stays finite and the reference is kept. (As
// above, the sounds too long for the table's limits alone go through the
// processor's ways in.)
TEST_F (HostileSampleProcessor, TheVst3RestoresAStateNamingEachFile)
{
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        if (sample.tooLongOnlyForTheTable())
            return;
        Vst3TestHost host;
        ASSERT_NO_FATAL_FAILURE (loadWithPack (host, good.getParentDirectory()));
        const auto named = "3=" + file.getFileName().toStdString() + "\n";
        host.setPluginState (blockOf (stateText (doublesModel(), "2=Good Kick.wav\n" + named)));
        EXPECT_EQ (wildSamplesPlaying (host), 0);
        // The pads the instance found in its pack at start stay beside them.
        const auto lines = padLinesOf (textOf (host.getPluginState()));
        EXPECT_NE (lines.find ("2=Good Kick.wav\n" + named), std::string::npos) << lines;
    });
}

// The kick pad holds NaN, infinities and 1e38; ring 0 hits it at the start of
// every bar, ring 1 hits the good snare half a bar later.
class WildKickInTheHost : public PluginFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (velka::test::hostile::write (pack->folder().getChildFile ("NaN Kick.wav"), velka::test::hostile::wildFloatWav()));
        ASSERT_TRUE (velka::test::writeGoodSample (pack->folder().getChildFile ("Snare.wav")));
        load();
    }
};

TEST_F (WildKickInTheHost, OutputStaysFiniteAndTheGoodPadKeepsSounding)
{
    auto model = doublesModel();
    for (auto& ring : model.rings)
        ring.pads = ring.padInverts = 0;
    model.centre.pad = -1;
    model.rings[0] = { .n = 16, .k = 1, .rotate = 0 };
    model.rings[0].pads = 0b01;
    model.rings[1] = { .n = 16, .k = 1, .rotate = 8 };
    model.rings[1].pads = 0b10;
    restore (model);

    constexpr int kBars = 4;
    constexpr int64_t kBar = 4 * 24000; // 120 BPM at 48 kHz
    host.clearCapture();
    host.play (120.0, 0.0);
    host.processInBlocks (kBars * kBar, kTestBlock);
    host.stop();
    ASSERT_GE (host.capturedSamples(), kBars * kBar);

    for (int channel = 0; channel < 2; ++channel)
    {
        const float* out = host.capturedChannel (channel);
        int64_t wild = 0;
        for (int64_t i = 0; i < kBars * kBar; ++i)
            wild += std::isfinite (out[i]) ? 0 : 1;
        EXPECT_EQ (wild, 0) << "channel " << channel;
        // The snare's half of every bar, after the kick has played.
        for (int bar = 0; bar < kBars; ++bar)
        {
            double energy = 0.0;
            for (int64_t i = bar * kBar + kBar / 2; i < bar * kBar + kBar / 2 + velka::test::kGoodSampleFrames; ++i)
                energy += static_cast<double> (out[i]) * out[i];
            EXPECT_GT (energy, 1.0) << "channel " << channel << ", bar " << bar;
        }
    }
}
} // namespace

