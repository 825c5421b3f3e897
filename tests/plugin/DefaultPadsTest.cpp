// A new instance's pads from the pack: drum hits load while it is built, so
// it plays at once; a longer sound decodes on a worker, once, and lands when
// it is in, so neither the host nor the first window waits for it; a
// restore or a window that takes the pads over makes it land nowhere. The
// long decodes are held at a gate while the test looks.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/FlacBytes.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;

constexpr int kKickFrames = 4000;
constexpr int kLongWavFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;
constexpr std::uint64_t kLongFlacFrames = 3 * 48000 * 60; // three minutes, its length untold

class DefaultPads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        // The kick goes first; the FLAC has a name a pack could give it.
        pack.add ("00 kick.wav", kKickFrames);
        pack.add ("01 long.wav", kLongWavFrames);
        const auto flac = velka::test::flac_bytes::silence (48000, kLongFlacFrames, 0);
        ASSERT_TRUE (pack.folder().getChildFile ("02 long flac.wav").replaceWithData (flac.data(), flac.size()));
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        gate.close();
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        processor->applyEngineCommandsWithoutAudio();
    }

    void TearDown() override
    {
        gate.open();
        editor.reset();
        processor.reset();
    }

    zib::velka::DrumEngine& engine() { return *processor->engine(); }

    bool longPadsLoaded()
    {
        processor->applyEngineCommandsWithoutAudio();
        return engine().sampleFrames (1) == kLongWavFrames && engine().sampleFrames (2) == static_cast<int> (kLongFlacFrames);
    }

    // Built with both long decodes held: the kick plays, the long pads wait.
    void expectBuiltWithoutWaiting()
    {
        EXPECT_EQ (engine().sampleFrames (0), kKickFrames) << "the drum hit loads while the instance is built";
        EXPECT_FALSE (engine().isPadLoaded (1));
        EXPECT_FALSE (engine().isPadLoaded (2));
        EXPECT_TRUE (pumpUntil ([this] { return gate.held() == 1; })) << "the long sounds decode on a worker";
    }

    std::string save() { return savedStateOf (*processor); }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    velka::test::DecodeGate gate;
    PreparedProcessor processor;
    std::unique_ptr<zib::velka::DrumPluginEditor> editor;
};

TEST_F (DefaultPads, LongSoundsLandFromAWorkerDecodedOnce)
{
    expectBuiltWithoutWaiting();
    EXPECT_EQ (padLinesOf (save()).find ("01 long.wav"), std::string::npos) << "a save meanwhile holds what plays";

    gate.open();
    ASSERT_TRUE (pumpUntil ([this] { return longPadsLoaded(); }));
    EXPECT_EQ (gate.decodedNames().joinIntoString (", "), "01 long.wav, 02 long flac.wav") << "each decoded once, off the message thread";
    const auto lines = padLinesOf (save());
    EXPECT_NE (lines.find ("1=01 long.wav"), std::string::npos) << lines;
    EXPECT_NE (lines.find ("2=02 long flac.wav"), std::string::npos) << lines;
    EXPECT_GE (processor->getTailLengthSeconds(), static_cast<double> (kLongFlacFrames) / 48000.0 - 1e-6);
}

TEST_F (DefaultPads, TheFirstWindowOpensWhileTheyDecodeAndTakesThemOver)
{
    expectBuiltWithoutWaiting();
    editor = std::make_unique<zib::velka::DrumPluginEditor> (*processor);
    editor->setVisible (true);
    auto& window = editor->window();
    EXPECT_TRUE (pumpUntil ([&window] { return window.padGrid.padState (1).label == zib::velka::DrumWindow::kLoadingLabel; }))
        << "the long pads say they are loading";
    velka::test::renderToTestOutput (*editor, "plugin/editor_while_default_pads_decode");

    gate.open();
    ASSERT_TRUE (pumpUntil ([this, &window] { return longPadsLoaded() && ! window.padLoadsPending(); }));
    EXPECT_EQ (window.kitBench.pads.files[1].getFileName(), "01 long.wav");
    EXPECT_EQ (window.kitBench.pads.files[2].getFileName(), "02 long flac.wav");
    EXPECT_EQ (window.kitBench.pads.files[0].getFileName(), "00 kick.wav") << "the kick plays already: taken, not loaded again";
    const auto lines = padLinesOf (save());
    EXPECT_NE (lines.find ("2=02 long flac.wav"), std::string::npos) << lines;
    velka::test::renderToTestOutput (*editor, "plugin/editor_after_default_pads_landed");
}

TEST_F (DefaultPads, ARestoreBeforeTheyLandKeepsItsOwnPads)
{
    expectBuiltWithoutWaiting();
    auto document = documentOf (save());
    document.getDynamicObject()->removeProperty ("hostValues");
    const auto state = textOfDocument (document); // the kick alone
    restoreInto (*processor, state);

    gate.open();
    pumpMessages (500);
    processor->applyEngineCommandsWithoutAudio();
    EXPECT_FALSE (engine().isPadLoaded (1)) << "a default pad landed over the restored state";
    EXPECT_FALSE (engine().isPadLoaded (2));
    EXPECT_EQ (engine().sampleFrames (0), kKickFrames);
    EXPECT_EQ (padLinesOf (save()).find ("long"), std::string::npos);
}
} // namespace
