// What an export job writes: the WAV file's header and samples, the MIDI
// file read back by mido with the length soxi gives the WAV, failures that
// leave existing files alone, and a loop too large for memory.

#include "export/ExportTestKit.h"
#include "export/LoopExportFlow.h"
#include "support/JuceTestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace zib::velka;
using namespace velka::test::exporting;
using Flow = LoopExportFlow;

namespace
{
// Runs export jobs into a temporary folder and reads the results back. Each test has a live engine
// with a loaded kit; job() turns a rhythm and options into a job with its own offline engine,
// which runJob renders and writes. The results are then judged by the header reader, by decoded
// samples, or by mido and soxi as outside readers. The folder can be locked to make writes fail,
// and is unlocked and removed at the end of each test.
struct LoopExportFiles : ::testing::Test
{
    LoopExportFiles()
    {
        // This only picks an unused name; the folder itself is made by the next call.
        folder = juce::File::createTempFile ("velka-export");
        folder.createDirectory();
    }
    ~LoopExportFiles() override
    {
        // Must come before the delete, which cannot remove entries from a locked folder. It also
        // covers a test that an ASSERT ended early.
        unlockFolder();
        folder.deleteRecursively();
    }

    // Read-only for this user; root ignores modes, so it gets the immutable flag.
    void lockFolder()
    {
        // chattr prints nothing when it succeeds, hence the check for empty output. The test that
        // relies on the lock still probes the folder with a file of its own.
        if (geteuid() == 0)
            locked = runTool ({ "chattr", "+i", folder.getFullPathName() }, nullptr).isEmpty();
        else
            locked = chmod (folder.getFullPathName().toRawUTF8(), 0500) == 0;
    }
    void unlockFolder()
    {
        // Makes the destructor's call harmless for tests that never locked the folder.
        if (! locked)
            return;
        if (geteuid() == 0)
            runTool ({ "chattr", "-i", folder.getFullPathName() });
        else
            chmod (folder.getFullPathName().toRawUTF8(), 0700);
        locked = false;
    }

    // A job as the flow builds it, over the live engine.
    Flow::Job job (const Model& model, const Flow::Options& options, const juce::File& target)
    {
        Flow::Job j;
        j.model = model;
        // Ticks are quarters of a quarter note, so a 4/4 bar has 16. Ticks and passes are set
        // before collect(), which needs both.
        j.ticks = static_cast<std::int64_t> (loop_export::loopTicks (model, options.lengthBars));
        j.passes = std::clamp (options.loops, 1, 8);
        j.events = std::make_shared<const std::vector<loop_export::PadEvent>> (loop_export::collect (model, j.ticks, j.passes));
        j.sampleRate = live->getSampleRate();
        // A separate engine renders the job, so the live one is only read. It is prepared at the
        // live rate before it takes over the settings.
        j.engine = std::make_shared<DrumEngine>();
        j.engine->prepare (live->getSampleRate());
        j.engine->copySettingsForOffline (*live, options.withFx);
        j.target = target;
        // The loop's length in quarter notes without any tail: 32 ticks x 0.25 x 3 passes = 24.
        j.lengthQ = static_cast<double> (j.ticks) * 0.25 * j.passes;
        j.options = options;
        return j;
    }

    std::vector<std::vector<float>> readSamples (const juce::File& file)
    {
        juce::WavAudioFormat format;
        // The reader takes over the released stream; the true argument has the stream deleted if
        // no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
        // An unreadable file gives no channels, which the callers' channel counts or peak checks
        // then fail on.
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        std::vector<std::vector<float>> out;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            out.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
        return out;
    }

    juce::File folder;
    bool locked = false;
    // Loaded at 48 kHz with 0.3-second sounds. job() reads this engine when called, so a test that
    // wants another kit must replace it first.
    std::unique_ptr<DrumEngine> live = liveEngine();
};
} // namespace

TEST_F (LoopExportFiles, WavHeaderForEachFormat)
{
    struct Case
    {
        int bits, tag;
    };
    const std::vector<std::vector<float>> channels { std::vector<float> (1000, 0.25f), std::vector<float> (1000, -0.25f) };
    // Format tag 1 is integer PCM and 3 is floating point, so only the 32-bit file holds floats.
    for (const auto c : { Case { 16, 1 }, Case { 24, 1 }, Case { 32, 3 } })
    {
        SCOPED_TRACE (c.bits);
        const auto file = folder.getChildFile ("f" + juce::String (c.bits) + ".wav");
        ASSERT_TRUE (Flow::writeLoopWav (file, channels, 44100.0, c.bits));
        const auto info = readWavInfo (file);
        ASSERT_TRUE (info.valid);
        EXPECT_EQ (info.formatTag, c.tag);
        EXPECT_EQ (info.channels, 2);
        EXPECT_EQ (info.sampleRate, 44100u);
        EXPECT_EQ (info.bits, c.bits);
        // Frames x channels x bytes per sample: 6000 bytes at 24 bits.
        EXPECT_EQ (info.dataBytes, 1000u * 2u * static_cast<unsigned> (c.bits / 8));
        EXPECT_FALSE (info.hasOtherChunks); // no metadata
        const auto back = readSamples (file);
        ASSERT_EQ (back.size(), 2u);
        // Opposite signs would show swapped channels. The tolerance is about three 16-bit steps of
        // 1/32768.
        EXPECT_NEAR (back[0][500], 0.25f, 1e-4);
        EXPECT_NEAR (back[1][500], -0.25f, 1e-4);
    }
    // No temporary files are left beside the targets.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (LoopExportFiles, DefaultStateFramesAndEqualChannels)
{
    Flow::Options options; // 3 loops of one cycle, with effects, tail, 24 bits
    options.tail = false;
    const auto wav = folder.getChildFile ("default.wav");
    ASSERT_TRUE (Flow::runJob (job (defaultRhythm(), options, wav)).ok);

    // 3 passes of the 32-tick cycle at 120 BPM: 3 x 8 quarters x 24000 samples.
    const auto info = readWavInfo (wav);
    ASSERT_TRUE (info.valid);
    // The last two factors are 2 channels and 3 bytes per sample, so a frame takes 6 bytes.
    EXPECT_EQ (info.dataBytes, 3u * 8u * 24000u * 2u * 3u);
    const auto samples = readSamples (wav);
    ASSERT_EQ (samples.size(), 2u);
    EXPECT_EQ (samples[0], samples[1]);
    float peak = 0.0f;
    for (float x : samples[0])
        peak = std::max (peak, std::fabs (x));
    // Two silent channels would also be equal, so the loop must be heard as well.
    EXPECT_GT (peak, 0.05f);
    EXPECT_TRUE (wav.withFileExtension ("mid").existsAsFile());

    // With the tail the file ends on a whole quarter note after the loop.
    options.tail = true;
    // Writes to the same target again, so this also replaces an existing file.
    ASSERT_TRUE (Flow::runJob (job (defaultRhythm(), options, wav)).ok);
    const auto tailed = readWavInfo (wav);
    const auto frames = tailed.dataBytes / 6u;
    EXPECT_GE (frames, 3u * 8u * 24000u);
    EXPECT_EQ (frames % 24000u, 0u);
}

TEST_F (LoopExportFiles, NormalisedPeakIsMinusOneDecibel)
{
    Flow::Options options;
    options.normalize = true;
    // The float format stores the peak without rounding it to an integer step, which allows the
    // tight tolerance below.
    options.bitDepth = 32;
    options.midiFile = false;
    const auto wav = folder.getChildFile ("loud.wav");
    ASSERT_TRUE (Flow::runJob (job (defaultRhythm(), options, wav)).ok);
    EXPECT_FALSE (wav.withFileExtension ("mid").exists());
    float peak = 0.0f;
    for (const auto& ch : readSamples (wav))
        for (float x : ch)
            peak = std::max (peak, std::fabs (x));
    // -1 dB is 10^(-1/20) = 0.891251, taken over both channels.
    EXPECT_NEAR (peak, 0.891251f, 1e-6);
}

TEST_F (LoopExportFiles, MidoReadsTheMidiFileAsLongAsTheWav)
{
    live = liveEngine (48000.0f, 1.0f); // sounds that ring past the loop
    Model model = defaultRhythm();
    model.rings[2].sends = 1u << 8; // ring 2 also on channel 9
    Flow::Options options;
    options.loops = 2;
    options.lengthBars = 1;
    const auto wav = folder.getChildFile ("groove.wav");
    ASSERT_TRUE (Flow::runJob (job (model, options, wav)).ok);
    const auto mid = wav.withFileExtension ("mid");
    ASSERT_TRUE (mid.existsAsFile());

    // Prints one line for the file, then name|notes|channels for each track. mido numbers channels
    // from 0, hence the + 1. Each note_on counts whatever its velocity, so the totals match the
    // events only if notes end with note_off.
    const char* script = "import sys, mido\n"
                         "f = mido.MidiFile(sys.argv[1])\n"
                         "print('%d %d %.6f' % (f.type, f.ticks_per_beat, f.length))\n"
                         "for t in f.tracks:\n"
                         "    ons = [m for m in t if m.type == 'note_on']\n"
                         "    print('%s|%d|%s' % (t.name, len(ons), ','.join(sorted({str(m.channel + 1) for m in ons}))))\n";
    // runTool leaves this untouched when the program cannot start, so -1 makes the check below
    // fail then.
    int exitCode = -1;
    const auto midoOut = runTool ({ python(), "-c", script, mid.getFullPathName() }, &exitCode);
    ASSERT_EQ (exitCode, 0) << midoOut;
    auto lines = juce::StringArray::fromLines (midoOut.trim());
    ASSERT_EQ (lines.size(), 1 + 1 + 7) << midoOut; // tempo track, then 7 channels

    const auto header = juce::StringArray::fromTokens (lines[0], " ", "");
    EXPECT_EQ (header[0], "1");
    EXPECT_EQ (header[1], "480");

    const auto soxiOut = runTool ({ "soxi", "-D", wav.getFullPathName() }, &exitCode);
    ASSERT_EQ (exitCode, 0) << soxiOut;
    // mido adds up the time to the end of the longest track, so the MIDI file has to cover the
    // tail too, to within a millisecond.
    EXPECT_NEAR (header[2].getDoubleValue(), soxiOut.trim().getDoubleValue(), 1e-3);
    EXPECT_GT (soxiOut.trim().getDoubleValue(), 4.0); // two bars at 120 BPM, plus the tail

    EXPECT_EQ (lines[1], "ZIB Velka|0|");
    const juce::StringArray names { "All Voices", "Centre", "Ring 1", "Ring 2", "Ring 3", "Ring 4", "Channel 9" };
    // The same span as the job: one bar of 16 ticks, played twice.
    const auto events = loop_export::collect (model, 16, 2);
    for (int t = 0; t < names.size(); ++t)
    {
        SCOPED_TRACE (names[t]);
        const auto fields = juce::StringArray::fromTokens (lines[2 + t], "|", "");
        EXPECT_EQ (fields[0], names[t]);
        EXPECT_GT (fields[1].getIntValue(), 0);
        // The first six tracks use channels 1 to 6 in order; the last belongs to the extra send
        // and keeps channel 9.
        const int channel = t < 6 ? t + 1 : 9;
        EXPECT_EQ (fields[2], juce::String (channel));
    }
    // Every event is on channel 1: the first track holds one note each (no two share a pitch and tick).
    EXPECT_EQ (juce::StringArray::fromTokens (lines[2], "|", "")[1].getIntValue(), static_cast<int> (events.size()));
}

TEST_F (LoopExportFiles, FailedWritesLeaveExistingFilesAlone)
{
    const auto wav = folder.getChildFile ("kept.wav");
    const auto mid = wav.withFileExtension ("mid");
    // Both files must exist before the folder is locked, since nothing can be created in it
    // afterwards.
    ASSERT_TRUE (wav.replaceWithText ("old audio"));
    ASSERT_TRUE (mid.replaceWithText ("old notes"));
    lockFolder();
    // If a file can still be created, the checks below would prove nothing, so the test stops
    // here.
    ASSERT_FALSE (folder.getChildFile ("probe").create().wasOk()) << "the folder could not be made read-only";

    const auto outcome = Flow::runJob (job (defaultRhythm(), Flow::Options {}, wav));
    EXPECT_FALSE (outcome.ok);
    EXPECT_TRUE (outcome.message.isEmpty()); // the flow shows "Could not write <path>"
    EXPECT_EQ (wav.loadFileAsString(), "old audio");
    EXPECT_EQ (mid.loadFileAsString(), "old notes");
}

TEST_F (LoopExportFiles, TooLargeForMemoryFailsWithAMessage)
{
    Model slow = defaultRhythm();
    // 64 bars x 4 quarters x 8 loops = 2048 minutes, or about 5.9 billion frames at 48 kHz; two
    // float channels of that need some 47 GB.
    slow.bpm = 0.0; // rendered as 1 BPM: 64 bars x 8 loops last days
    Flow::Options options;
    options.loops = 8;
    options.lengthBars = 64;
    const auto wav = folder.getChildFile ("huge.wav");
    const auto outcome = Flow::runJob (job (slow, options, wav));
    EXPECT_FALSE (outcome.ok);
    // Unlike a failed write, which leaves the message empty, this failure has to explain itself.
    EXPECT_TRUE (outcome.message.contains ("too long"));
    EXPECT_FALSE (wav.exists());
}
