// The built plug-in as a VST3 host sees it: identity, buses, MIDI flags and
// parameters, silent blocks of any size with MIDI passing through, the
// real-time guard across the loaded bundle, and a Standalone that starts.

#include "support/RealtimeGuard.h"
#include "support/Vst3TestHost.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using zib::test::Vst3TestHost;

constexpr double kSampleRate = 48000.0;
constexpr int kMaxBlock = 4096;

class LoadedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        host.prepare (kSampleRate, kMaxBlock);
    }

    Vst3TestHost host;
};

// JUCE's VST3 wrapper builds the component class id from two fixed words and
// the manufacturer and plug-in codes; hosts identify the plug-in by it.
int expectedUniqueId (const char* manufacturerCode, const char* pluginCode)
{
    const uint32_t words[] = { 0xABCDEF01u, 0x9182FAEBu,
                               static_cast<uint32_t> (juce::ByteOrder::bigEndianInt (manufacturerCode)),
                               static_cast<uint32_t> (juce::ByteOrder::bigEndianInt (pluginCode)) };
    uint32_t hash = 0;
    for (auto w : words)
        hash = hash * 31u + w;
    return static_cast<int> (hash);
}
} // namespace

TEST (HostIdentity, LoadingAMissingBundleSaysWhere)
{
    Vst3TestHost host;
    const auto result = host.load (juce::File ("/nonexistent/Nothing.vst3"));
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("/nonexistent/Nothing.vst3")) << result.getErrorMessage();
    EXPECT_FALSE (host.isLoaded());
}

TEST (HostIdentity, TheModuleExportsItsEntryPointsOnly)
{
    // Two builds in one host must not bind to each other's code: the module's
    // own dynamic symbols are the VST3 entry points and nothing else.
    const auto binary = juce::File (VELKA_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/ZIB Velka.so");
    ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
    juce::ChildProcess nm;
    ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", "--format=just-symbols", binary.getFullPathName() }));
    const auto output = nm.readAllProcessOutput();
    ASSERT_TRUE (nm.waitForProcessToFinish (30000));
    ASSERT_EQ (nm.getExitCode(), 0u) << output;
    auto symbols = juce::StringArray::fromLines (output.trim());
    symbols.sort (false);
    EXPECT_EQ (symbols, (juce::StringArray { "GetPluginFactory", "ModuleEntry", "ModuleExit" })) << output;
}

TEST_F (LoadedPlugin, DescribesItselfAsTheInstrument)
{
    const auto& d = host.description();
    EXPECT_EQ (d.name, "ZIB Velka");
    EXPECT_EQ (d.manufacturerName, "ZIB Labs");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);
    EXPECT_EQ (d.uniqueId, expectedUniqueId ("ZiBx", "Vlk2"));

    EXPECT_EQ (host.instance().getName(), "ZIB Velka");
}

TEST_F (LoadedPlugin, HasOneStereoOutputNamedOutputAndNoInput)
{
    auto& plugin = host.instance();
    EXPECT_EQ (plugin.getBusCount (true), 0);
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);
    ASSERT_EQ (plugin.getBusCount (false), 1);
    auto* output = plugin.getBus (false, 0);
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getNumberOfChannels(), 2);
    EXPECT_TRUE (output->isEnabled());
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST_F (LoadedPlugin, TakesAndSendsMidiButIsNoMidiEffect)
{
    auto& plugin = host.instance();
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_TRUE (plugin.producesMidi());
    EXPECT_FALSE (plugin.isMidiEffect());
}

TEST_F (LoadedPlugin, ListsOnlyItsOwnParametersAndBypass)
{
    // The processor's own list, read through its public interface.
    std::unique_ptr<juce::AudioProcessor> own (createPluginFilter());
    juce::StringArray expected;
    for (auto* p : own->getParameters())
        expected.add (p->getName (1024));
    expected.add ("Bypass");

    juce::StringArray listed;
    for (const auto& p : host.parameters())
    {
        listed.add (p.name);
        EXPECT_FALSE (p.name.startsWith ("MIDI CC")) << "wrapper exposes MIDI controllers as parameters";
    }
    EXPECT_EQ (listed, expected);
}

TEST_F (LoadedPlugin, BlocksOfAnySizeAreSilentAndMidiPassesThrough)
{
    // With the transport stopped the instrument plays nothing of its own, so
    // its output is exactly what came in.
    host.stop();
    const int blockSizes[] = { 1, 64, 441, 512, 4096 };
    for (const int blockSize : blockSizes)
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        host.clearCapture();

        const auto start = host.samplesProcessed();
        const int lastOffset = blockSize - 1;
        const juce::MidiMessage sent[] = {
            juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)),
            juce::MidiMessage::noteOn (10, 42, static_cast<juce::uint8> (1)),
            juce::MidiMessage::noteOff (1, 36, static_cast<juce::uint8> (64)),
        };
        host.addMidiInputNext (sent[0], 0);
        host.addMidiInputNext (sent[1], lastOffset / 2);
        // Into the second block: events keep their absolute position.
        host.addMidiInput (sent[2], start + blockSize + lastOffset);

        host.process (blockSize);
        host.process (blockSize);

        EXPECT_EQ (host.capturedSamples(), 2 * blockSize);
        EXPECT_EQ (host.capturedPeak(), 0.0f);

        const auto& out = host.capturedMidi();
        ASSERT_EQ (out.size(), 3u);
        const int64_t positions[] = { start, start + lastOffset / 2, start + blockSize + lastOffset };
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ (out[i].samplePosition, positions[i]) << "event " << i;
            EXPECT_EQ (out[i].message.getDescription(), sent[i].getDescription()) << "event " << i;
            EXPECT_EQ (out[i].message.getVelocity(), sent[i].getVelocity()) << "event " << i;
        }
    }
}

TEST_F (LoadedPlugin, PlayHeadAdvancesWhilePlayingAndHoldsWhenStopped)
{
    host.play (150.0, 4.0);
    host.processInBlocks (static_cast<int64_t> (kSampleRate), 441); // one second
    EXPECT_NEAR (host.transport().ppqPosition, 4.0 + 2.5, 1e-9);
    EXPECT_EQ (host.transport().timeInSamples, static_cast<int64_t> (4.0 * 60.0 / 150.0 * kSampleRate + kSampleRate));

    host.stop();
    host.process (512);
    EXPECT_NEAR (host.transport().ppqPosition, 6.5, 1e-9);

    host.setPosition (16.0);
    EXPECT_EQ (host.transport().ppqPosition, 16.0);
}

TEST_F (LoadedPlugin, StateSurvivesARoundTrip)
{
    const auto hostState = host.getState();
    ASSERT_GT (hostState.getSize(), 0u);
    host.setState (hostState);
    EXPECT_EQ (host.getState(), hostState);

    // The plug-in's own bytes arrive without JUCE's wrapper data: a fresh
    // instance writes the same as a fresh processor built here.
    std::unique_ptr<juce::AudioProcessor> fresh (createPluginFilter());
    juce::MemoryBlock expected;
    fresh->getStateInformation (expected);
    const auto own = host.getPluginState();
    EXPECT_EQ (own, expected);
    host.setPluginState (own);
    EXPECT_EQ (host.getPluginState(), own);
}

TEST_F (LoadedPlugin, RealtimeGuardSeesOnlyTheWrapperLocks)
{
    ZIB_REQUIRE_REALTIME_GUARD();

    struct Case
    {
        const char* what;
        int blockSize;
        int notes;
        bool playing;
        bool automate;
    };
    const Case cases[] = {
        { "first block", 512, 0, false, false },
        { "stopped", 512, 0, false, false },
        { "one note", 64, 1, false, false },
        { "many notes", 441, 40, false, false },
        { "one sample", 1, 3, false, false },
        { "automated", 128, 0, false, true },
        { "playing", 256, 0, true, false },
        { "playing with notes", 512, 5, true, true },
    };
    for (const auto& c : cases)
    {
        for (int i = 0; i < c.notes; ++i)
            host.addMidiInputNext (juce::MidiMessage::noteOn (1, 40 + i % 40, 0.5f), i % c.blockSize);
        c.playing ? host.play (120.0, 8.0) : host.stop();
        if (c.automate)
            host.setParameter ("Bypass", 0.0f);

        zib::test::RealtimeScope scope;
        host.process (c.blockSize);
        const auto counts = scope.counts();
        EXPECT_EQ (counts.allocations, 0u) << c.what;
        // The callback lock and the plug-in side's event-list locks are taken
        // inside the loaded bundle: exact counts show the guard sees across dlopen.
        EXPECT_EQ (counts.locks, host.lastBlockWrapperLocks()) << c.what;
        if (! c.playing) // stopped, the notes pass through: each crosses the bus twice
        {
            EXPECT_EQ (counts.locks, Vst3TestHost::wrapperLocksPerBlock (static_cast<std::size_t> (c.notes), static_cast<std::size_t> (c.notes))) << c.what;
        }
    }
}

TEST (Standalone, StartsHeadlessAndKeepsRunning)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";

    const juce::File app (VELKA_STANDALONE);
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    // Its window goes on the shared display, where it can take the focus.
    velka::test::ScopedDisplayLock display;
    // A private home keeps the app's settings file out of the real one.
    juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "env", "HOME=" + home.getFile().getFullPathName(),
                                                    app.getFullPathName() },
                                0));

    juce::Thread::sleep (2000);
    EXPECT_TRUE (process.isRunning()) << "exited with " << process.getExitCode();
    process.kill();
    home.getFile().deleteRecursively();
}
