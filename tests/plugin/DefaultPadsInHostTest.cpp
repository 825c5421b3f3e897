// The plug-in in a VST3 host, its pack holding sounds longer than a new
// instance decodes at once: whether its editor opened and closed at an early
// moment, opened again or never opened, and whether the host restored an
// empty or unreadable state before they landed, once the default pads are
// in the instance saves what one that never saw a window saves; a save
// before they are in holds them already. A pack whose default kit names a
// long sound outside its first sixteen files too.

#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/FlacBytes.h"
#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace zib::test;
using velka::test::pumpUntil;

constexpr int kLongFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 48000;
constexpr double kLongSeconds = (kLongFrames - 1) / kTestRate;
constexpr int kAttempts = 20;

struct Pack
{
    const char* name;
    std::function<void (PackFolder&)> fill;
    juce::StringArray landed; // references every save holds once the pads are in
};

void twoLongOnes (PackFolder& pack)
{
    pack.add ("kick.wav", 4000);
    pack.add ("snare.wav", 3000);
    pack.add ("take one.wav", kLongFrames);
    pack.add ("take two.wav", kLongFrames);
}

// Eighteen drum hits, and a default kit giving pad 5 a long sound that sorts last.
void kitNamesALongOneBeyondSixteen (PackFolder& pack)
{
    for (int i = 0; i < 18; ++i)
        pack.add ("hit " + juce::String (i).paddedLeft ('0', 2) + ".wav", 2000 + i);
    pack.add ("zz long.wav", kLongFrames);
    juce::StringArray cells;
    for (int pad = 0; pad < 16; ++pad)
        cells.add (pad == 5 ? "zz long.wav" : "hit " + juce::String (pad).paddedLeft ('0', 2) + ".wav");
    ASSERT_TRUE (pack.folder().getChildFile ("Roduvod Ozuvur.zkit").replaceWithText (zib::test::window::padsNaming (cells)));
}

struct Moment
{
    const char* name;
    // Runs the host's first blocks, opening and closing the editor between them.
    std::function<void (Vst3TestHost&)> early;
};

void blocks (Vst3TestHost& host, int count)
{
    for (int i = 0; i < count; ++i)
        host.process (kTestBlock);
}

class DefaultPadsInHost : public ::testing::TestWithParam<Pack>
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
        GetParam().fill (pack);
    }

    static std::unique_ptr<Vst3TestHost> loaded()
    {
        auto host = std::make_unique<Vst3TestHost>();
        const auto result = host->load (juce::File (VELKA_VST3_BUNDLE));
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        host->prepareAsAHostDoes (kTestRate, kTestBlock);
        return host;
    }

    // Whether a save names every sound that lands on its pad.
    static bool namesEverySound (const std::string& saved)
    {
        const auto lines = padLinesOf (saved);
        for (const auto& reference : GetParam().landed)
            if (lines.find ("=" + reference.toStdString() + "\n") == std::string::npos)
                return false;
        return true;
    }

    // Saves, running blocks and the message loop, until the long sounds play
    // (the tail the host hears is theirs) and the pads hold every sound that
    // lands; what the last save held.
    static std::string savedOnceLanded (Vst3TestHost& host)
    {
        std::string saved;
        const bool landed = pumpUntil ([&] {
            host.process (kTestBlock);
            // The tail first: the host may run the message loop inside a save.
            if (host.instance().getTailLengthSeconds() < kLongSeconds)
                return false;
            saved = textOf (host.getPluginState());
            return namesEverySound (saved);
        });
        EXPECT_TRUE (landed) << padLinesOf (saved) << "tail " << host.instance().getTailLengthSeconds() << " s";
        return saved;
    }

    PackFolder pack;
};

TEST_P (DefaultPadsInHost, WhateverBecomesOfTheEditorTheStateIsTheSame)
{
    const auto reference = [] {
        auto host = loaded();
        blocks (*host, 3);
        return savedOnceLanded (*host);
    }();

    const Moment moments[] = {
        { "opened before the first block, closed after the third",
          [] (Vst3TestHost& h) { h.openEditor(); blocks (h, 3); h.closeEditor(); } },
        { "opened after the first block, closed at once", [] (Vst3TestHost& h) { blocks (h, 1); h.openEditor(); h.closeEditor(); blocks (h, 2); } },
        { "closed early and opened again", [] (Vst3TestHost& h) {
             h.openEditor();
             blocks (h, 3);
             h.closeEditor();
             blocks (h, 1);
             h.openEditor();
         } },
        { "two editors in turn", [] (Vst3TestHost& h) {
             for (int i = 0; i < 2; ++i)
             {
                 h.openEditor();
                 pumpMessages (50);
                 blocks (h, 2);
                 h.closeEditor();
             }
         } },
        { "open throughout", [] (Vst3TestHost& h) { h.openEditor(); blocks (h, 3); } },
    };
    for (const auto& moment : moments)
    {
        SCOPED_TRACE (moment.name);
        auto host = loaded();
        moment.early (*host);
        const auto saved = savedOnceLanded (*host);
        host->closeEditor();
        EXPECT_EQ (differencesOf (textOf (host->getPluginState()), reference), "");
        EXPECT_EQ (host->dirtyCalls(), 0) << "the start-up and the editor tell the host of no edit";
    }
}

TEST_P (DefaultPadsInHost, ARestoreOfNothingBeforeTheyLandLeavesThemComing)
{
    const auto reference = [] {
        auto host = loaded();
        return savedOnceLanded (*host);
    }();
    for (const std::string& state : { std::string(), std::string ("\x01 not a state"), std::string ("{\"format\":\"another\"}") })
    {
        SCOPED_TRACE ("state \"" + state + "\"");
        auto host = loaded();
        host->setPluginState (blockOf (state));
        blocks (*host, 2);
        EXPECT_EQ (differencesOf (savedOnceLanded (*host), reference), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Packs, DefaultPadsInHost,
                          ::testing::Values (Pack { "TwoLongSounds", twoLongOnes, { "kick.wav", "take one.wav", "take two.wav", "snare.wav" } },
                                             Pack { "AKitNamingALongSoundBeyondSixteen", kitNamesALongOneBeyondSixteen,
                                                    { "hit 00.wav", "zz long.wav", "hit 15.wav" } }),
                          [] (const ::testing::TestParamInfo<Pack>& pack) { return std::string (pack.param.name); });

// A save at the host's first block, a long sound still on its way, names it
// on its pad with its settings: an instance restored from it plays the same
// pads as the first once the sound is in, and the first saves the same then.
// The sound is a FLAC whose length only its decode tells, so a state saved
// before it landed says so (its region's end is still 0) and a slow decode
// leaves the host's own message loop (loading, saving) time to run first.
// (The editor's moments are the gated processor tests'.)
TEST (DefaultPadsInHostEarly, ASaveBeforeTheyLandHoldsThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
    constexpr std::uint64_t kTakeFrames = 5 * 60 * 48000;
    constexpr int kLandingCeilingMs = 120000; // two decodes of five minutes, on a loaded machine
    PackFolder pack;
    pack.add ("kick.wav", 4000);
    const auto flac = velka::test::flac_bytes::silence (48000, kTakeFrames, 0);
    ASSERT_TRUE (pack.folder().getChildFile ("take.wav").replaceWithData (flac.data(), flac.size()));

    const auto loadedHost = [] {
        auto host = std::make_unique<Vst3TestHost>();
        const auto result = host->load (juce::File (VELKA_VST3_BUNDLE));
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        host->prepareAsAHostDoes (kTestRate, kTestBlock);
        return host;
    };
    const auto takeEnd = [] (const std::string& saved) {
        return static_cast<int> (documentOf (saved).getProperty ("pads", {})[1].getProperty ("end", -1));
    };
    const auto onceLanded = [&takeEnd] (Vst3TestHost& host) {
        std::string saved;
        EXPECT_TRUE (pumpUntil ([&] {
            host.process (kTestBlock);
            saved = textOf (host.getPluginState());
            return takeEnd (saved) == static_cast<int> (kTakeFrames);
        }, kLandingCeilingMs)) << padLinesOf (saved);
        return saved;
    };
    const auto reference = [&] {
        auto host = loadedHost();
        return onceLanded (*host);
    }();

    std::unique_ptr<Vst3TestHost> first;
    std::string early;
    for (int attempt = 0; attempt < kAttempts && early.empty(); ++attempt)
    {
        first = loadedHost();
        blocks (*first, 1);
        if (const auto saved = textOf (first->getPluginState()); takeEnd (saved) == 0)
            early = saved;
    }
    ASSERT_FALSE (early.empty()) << "the sound landed before every save of " << kAttempts << " instances";
    EXPECT_NE (padLinesOf (early).find ("1=take.wav\n"), std::string::npos) << padLinesOf (early);

    auto restored = loadedHost();
    restored->setPluginState (blockOf (early));
    EXPECT_EQ (differencesOf (onceLanded (*restored), reference), "");
    EXPECT_EQ (differencesOf (onceLanded (*first), reference), "");
    EXPECT_EQ (first->dirtyCalls(), 0);
}
} // namespace
