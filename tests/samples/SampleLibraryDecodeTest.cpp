// decodeMono over every format the library reads, mono and stereo, and over
// broken files; the thumbnail peaks and length text; and the worker, which
// must hand results back only to a browser that still exists and must stop
// cleanly when the browser goes away mid-work. The detail header's whole
// length for every format.

#include "samples/SampleLibraryTestKit.h"
#include "support/HostileSamples.h"
#include "support/WidgetTestKit.h"
#include "ui/samples/SampleLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace kit = velka::test;
using namespace velka::test::samples;
using zib::ui::SampleLibrary;

float peakOf (const std::vector<float>& frames)
{
    float peak = 0.0f;
    for (const float f : frames)
        peak = std::max (peak, std::abs (f));
    return peak;
}

// A 44-byte PCM WAV header with whatever it claims, then `dataBytes` bytes of
// a ramp.
juce::MemoryBlock wavBytes (int channels, juce::uint32 rate, int bits, juce::uint32 claimedData, int dataBytes)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = static_cast<juce::uint16> (channels * bits / 8);
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (std::min<juce::uint64> (juce::uint64 (claimedData) + 36, 0xffffffffu)));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (static_cast<int> (rate));
    out.writeInt (static_cast<int> (rate * blockAlign));
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (claimedData));
    for (int i = 0; i < dataBytes; ++i)
        out.writeByte (static_cast<char> (i * 7));
    return out.getMemoryBlock();
}

TEST (SampleLibraryDecode, EveryFormatMonoAndStereo)
{
    TempFolder temp;
    struct Case
    {
        Format format;
        const char* name;
        int channels;
        bool lossy;
    };
    const Case cases[] = { { Format::wav, "m.wav", 1, false },   { Format::wav, "s.wav", 2, false },
                           { Format::aiff, "m.aiff", 1, false }, { Format::aiff, "s.AIF", 2, false },
                           { Format::flac, "m.flac", 1, false }, { Format::flac, "s.flac", 2, false },
                           { Format::ogg, "m.ogg", 1, true },    { Format::ogg, "s.OGG", 2, true } };
    constexpr int kFrames = 22050;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.root().getChildFile (c.name);
        ASSERT_TRUE (writeSound (file, c.format, c.channels, kFrames));

        std::vector<float> frames { 1.0f, 2.0f }; // emptied first
        double rate = 0.0;
        ASSERT_TRUE (SampleLibrary::decodeMono (file, frames, rate, 30.0));
        EXPECT_DOUBLE_EQ (rate, 44100.0);
        EXPECT_EQ (static_cast<int> (frames.size()), kFrames);

        // Stereo is the average of 0.5 and 0.25 sines: 0.375, not either channel.
        const float expectedPeak = c.channels == 1 ? 0.5f : 0.375f;
        EXPECT_NEAR (peakOf (frames), expectedPeak, c.lossy ? 0.05f : 0.001f);
        if (! c.lossy)
        {
            for (int i = 0; i < kFrames; i += 997)
                EXPECT_NEAR (frames[static_cast<std::size_t> (i)], expectedPeak / 0.5f * testFrame (0, i, 44100.0), 0.001f);
        }

        // At most the time asked for.
        ASSERT_TRUE (SampleLibrary::decodeMono (file, frames, rate, 0.1));
        EXPECT_EQ (static_cast<int> (frames.size()), 4410);
    }
}

TEST (SampleLibraryDecode, OppositeChannelsCancelAndZeroTimeReadsNothing)
{
    TempFolder temp;
    const auto file = temp.root().getChildFile ("opposite.wav");
    ASSERT_TRUE (writeSound (file, Format::wav, 2, 1000, 48000.0,
                             [] (int c, int i) { return (c == 0 ? 0.5f : -0.5f) * std::sin (0.05f * static_cast<float> (i)); }));
    std::vector<float> frames;
    double rate = 0.0;
    ASSERT_TRUE (SampleLibrary::decodeMono (file, frames, rate, 10.0));
    EXPECT_EQ (frames.size(), 1000u);
    EXPECT_LT (peakOf (frames), 1.0e-4f); // 16-bit steps are not quite symmetric

    for (const double seconds : { 0.0, -1.0, std::nan (""), 1.0 / 96000.0 })
    {
        SCOPED_TRACE (seconds);
        EXPECT_TRUE (SampleLibrary::decodeMono (file, frames, rate, seconds));
        EXPECT_TRUE (frames.empty());
        EXPECT_DOUBLE_EQ (rate, 48000.0);
    }
}

TEST (SampleLibraryDecode, BrokenAndLyingFilesFailCleanly)
{
    TempFolder temp;
    const auto good = temp.root().getChildFile ("good.wav");
    ASSERT_TRUE (writeWav (good, 4410));
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Case failing[] = {
        { "empty.wav", {} },
        { "text.wav", juce::MemoryBlock ("just some text, not a sound", 27) },
        { "truncated header.wav", juce::MemoryBlock (goodBytes.getData(), 30) },
        { "claims data it lacks.wav", wavBytes (1, 44100, 16, 0xfffffff0u, 0) },
        { "rate zero.wav", wavBytes (1, 0, 16, 800, 800) },
        { "rate two billion.wav", wavBytes (1, 2000000000u, 16, 800, 800) },
        { "thousand channels.wav", wavBytes (1000, 44100, 16, 2000 * 64, 2000 * 64) },
    };
    for (const auto& c : failing)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.root().getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        std::vector<float> frames { 1.0f };
        double rate = -1.0;
        EXPECT_FALSE (SampleLibrary::decodeMono (file, frames, rate, 1.0e9));
        EXPECT_TRUE (frames.empty());
    }
    std::vector<float> frames;
    double rate = 0.0;
    EXPECT_FALSE (SampleLibrary::decodeMono (temp.root().getChildFile ("missing.wav"), frames, rate, 1.0));

    // A header that claims 4 GB over 100 real frames gives those frames and no more.
    const auto liar = temp.root().getChildFile ("liar.wav");
    const auto liarBytes = wavBytes (1, 44100, 16, 0xfffffff0u, 200);
    ASSERT_TRUE (liar.replaceWithData (liarBytes.getData(), liarBytes.getSize()));
    ASSERT_TRUE (SampleLibrary::decodeMono (liar, frames, rate, 1.0e9));
    EXPECT_EQ (frames.size(), 100u);

    // A file cut in its data decodes what is there.
    const auto cut = temp.root().getChildFile ("cut.wav");
    ASSERT_TRUE (cut.replaceWithData (goodBytes.getData(), goodBytes.getSize() / 2));
    ASSERT_TRUE (SampleLibrary::decodeMono (cut, frames, rate, 10.0));
    EXPECT_LT (frames.size(), 4410u);
    EXPECT_GT (frames.size(), 2000u);
}

TEST (SampleLibraryDecode, LengthIsCappedWhateverTheCallerAsks)
{
    // A real (sparse) file with more frames than the cap: a huge time asked
    // for reads the cap and no more.
    TempFolder temp;
    const auto big = temp.root().getChildFile ("big.wav");
    const juce::int64 frames = SampleLibrary::kMaxDecodeFrames + 1000;
    const auto header = wavBytes (1, 768000, 16, static_cast<juce::uint32> (frames * 2), 0);
    ASSERT_TRUE (big.replaceWithData (header.getData(), header.getSize()));
    std::filesystem::resize_file (big.getFullPathName().toStdString(), static_cast<std::uintmax_t> (44 + frames * 2));

    std::vector<float> out;
    double rate = 0.0;
    ASSERT_TRUE (SampleLibrary::decodeMono (big, out, rate, 1.0e12));
    EXPECT_EQ (static_cast<juce::int64> (out.size()), SampleLibrary::kMaxDecodeFrames);
}

TEST (SampleLibraryThumbs, PeaksAndLengths)
{
    // 0.25 s at 48 kHz: step 100, column 0 covers frames 0..99.
    std::vector<float> frames (12000, 0.1f);
    frames[99] = -0.5f;
    frames[100] = 0.25f;
    frames[11999] = 1.0f;
    const auto thumb = SampleLibrary::makeThumb (frames, 48000.0);
    ASSERT_EQ (thumb.peaks.size(), 120u);
    EXPECT_FLOAT_EQ (thumb.peaks[0], 0.5f);
    EXPECT_FLOAT_EQ (thumb.peaks[1], 0.25f);
    EXPECT_FLOAT_EQ (thumb.peaks[2], 0.1f);
    EXPECT_FLOAT_EQ (thumb.peaks[119], 1.0f);
    EXPECT_EQ (SampleLibrary::formatLength (thumb.seconds), "250 ms");

    // 60 frames: every frame feeds two columns.
    std::vector<float> shortSound (60);
    for (int i = 0; i < 60; ++i)
        shortSound[static_cast<std::size_t> (i)] = static_cast<float> (i + 1) / 60.0f;
    const auto shortThumb = SampleLibrary::makeThumb (shortSound, 48000.0);
    for (int i = 0; i < 120; ++i)
        EXPECT_FLOAT_EQ (shortThumb.peaks[static_cast<std::size_t> (i)], static_cast<float> (i / 2 + 1) / 60.0f) << i;

    // Silence: no division, all zero, length still there.
    const auto silent = SampleLibrary::makeThumb (std::vector<float> (4800, 0.0f), 48000.0);
    EXPECT_EQ (peakOf (silent.peaks), 0.0f);
    EXPECT_EQ (SampleLibrary::formatLength (silent.seconds), "100 ms");

    struct Case
    {
        double seconds;
        const char* text;
    };
    for (const auto& c : { Case { 0.0, "" }, Case { -1.0, "" }, Case { 0.25, "250 ms" }, Case { 0.9996, "1000 ms" },
                           Case { 1.0, "1.00 s" }, Case { 1.5, "1.50 s" }, Case { 60.0, "60.00 s" } })
        EXPECT_EQ (SampleLibrary::formatLength (c.seconds), c.text) << c.seconds;

    // The detail header's whole length: minutes and seconds from a minute up.
    for (const auto& c : { Case { 0.25, "250 ms" }, Case { 59.9, "59.90 s" }, Case { 60.0, "1:00.0" }, Case { 61.25, "1:01.3" },
                           Case { 599.96, "10:00.0" }, Case { 600.0, "10:00.0" }, Case { 3599.9, "59:59.9" }, Case { 7200.0, "120:00.0" } })
        EXPECT_EQ (SampleLibrary::formatWholeLength (c.seconds), c.text) << c.seconds;
}

class ThumbWorkerTest : public ::testing::Test
{
protected:
    ThumbWorkerTest() { kit::lookAndFeel(); }

    kit::ScopedTestTheme theme;
    TempFolder temp;
};

TEST_F (ThumbWorkerTest, RowsGetTheirThumbnailsAndBrokenFilesStayEmpty)
{
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Quarter.wav"), 12000, 2, 48000.0));
    temp.touch ("Not Audio.wav");
    SampleLibrary library;
    library.setBounds (0, 0, 1200, 400);
    library.setRootFolder (temp.root());
    ASSERT_EQ (library.entries().size(), 2u);
    const auto broken = library.entries()[0].key;
    const auto quarter = library.entries()[1].key;

    EXPECT_EQ (library.thumbFor (quarter), nullptr);
    kit::render (library); // painting the rows asks for their thumbnails
    ASSERT_TRUE (kit::pumpUntil ([&] { return library.thumbFor (quarter) && library.thumbFor (broken); }));
    EXPECT_EQ (library.thumbFor (quarter)->peaks.size(), 120u);
    EXPECT_EQ (library.lengthText (quarter), "250 ms");
    EXPECT_TRUE (library.thumbFor (broken)->peaks.empty());
    EXPECT_EQ (library.lengthText (broken), "");
    EXPECT_TRUE (kit::renderToTestOutput (library, "samples/sample_library_thumbnails").existsAsFile());
}

TEST_F (ThumbWorkerTest, TwoHundredRequestsThenDestroyingTheBrowserAtOnce)
{
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (writeWav (temp.root().getChildFile ("Hit " + juce::String (i) + ".wav"), 44100 / 4));
    ASSERT_TRUE (writeWav (temp.root().getChildFile ("Long.wav"), 44100 * 60)); // a decode in progress at the end

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        auto library = std::make_unique<SampleLibrary>();
        library->setBounds (0, 0, 1200, 26 * 210 + 80); // every row is painted
        library->setRootFolder (temp.root());
        ASSERT_EQ (library->entries().size(), 201u);
        kit::render (*library);
        kit::pump (round * 20); // the worker mid-queue, and (round 0) right at its start
        library.reset();
        kit::pump (100); // results still in flight find no browser
    }

    // And results do land while the browser lives.
    SampleLibrary library;
    library.setBounds (0, 0, 1200, 26 * 210 + 80);
    library.setRootFolder (temp.root());
    kit::render (library);
    EXPECT_TRUE (kit::pumpUntil ([&]
                                 {
                                     for (const auto& e : library.entries())
                                         if (library.thumbFor (e.key) == nullptr)
                                             return false;
                                     return true;
                                 },
                                 30000));
    EXPECT_EQ (library.lengthText (temp.root().getChildFile ("Long.wav").getFullPathName()), "60.00 s");
}

// The selected sound's detail view is decoded on the worker, ahead of the
// rows' thumbnails: selecting a long FLAC returns at once with the decode
// under way, a newer selection wins, and the browser can be destroyed while
// the selection still decodes.
TEST_F (ThumbWorkerTest, TheSelectionDecodesOffTheMessageThreadAheadOfTheRows)
{
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (writeWav (temp.root().getChildFile ("Hit " + juce::String (i) + ".wav"), 44100));
    const auto longFlac = temp.root().getChildFile ("Long.flac");
    ASSERT_TRUE (writeSound (longFlac, Format::flac, 2, 44100 * 40));
    const auto hit = temp.root().getChildFile ("Hit 7.wav");

    auto library = std::make_unique<SampleLibrary>();
    library->setBounds (0, 0, 1200, 600);
    library->setRootFolder (temp.root());
    kit::render (*library); // the rows ask for their thumbnails

    library->selectFile (longFlac);
    EXPECT_EQ (library->shownKey(), longFlac.getFullPathName());
    EXPECT_TRUE (library->isDecodingShown());
    ASSERT_TRUE (kit::pumpUntil ([&] { return ! library->isDecodingShown(); }));
    EXPECT_TRUE (kit::renderToTestOutput (*library, "samples/sample_library_detail_flac").existsAsFile());

    // A newer selection replaces one still decoding.
    library->selectFile (longFlac.getSiblingFile ("Hit 3.wav"));
    library->selectFile (hit);
    ASSERT_TRUE (kit::pumpUntil ([&] { return ! library->isDecodingShown(); }));
    EXPECT_EQ (library->shownKey(), hit.getFullPathName());

    // Closing while the long sound decodes neither waits for it nor hears
    // from it afterwards.
    library->selectFile (longFlac);
    EXPECT_TRUE (library->isDecodingShown());
    library.reset();
    kit::pump (200);
}

// The detail header shows the selected sound's whole length, whatever its
// format: for Ogg Vorbis and FLAC what decodes, on past the 30 seconds its
// wave shows; for WAV and MP3 what the file's bytes and frame headers hold.
// A sound longer than a pad holds shows why a pad refuses it in place of a
// length, so ten minutes exactly and a frame more read differently, for
// every format and whatever a header claims.
TEST_F (ThumbWorkerTest, TheDetailHeaderShowsTheWholeLengthOfEveryFormat)
{
    namespace hostile = velka::test::hostile;
    namespace flac = velka::test::flac_bytes;
    namespace longs = velka::test::long_sounds;
    constexpr std::uint64_t kMinute = 60 * 8000;
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        const char* info;
        const char* render; // a test-output name, or null
    };
    const Case cases[] = {
        { "Minute.ogg", hostile::bytes (longs::silentOgg (8000, kMinute)), "8.0 kHz  Mono  1:00.0", "samples/sample_library_detail_ogg_minute" },
        { "Minute.flac", hostile::bytes (flac::silence (8000, kMinute)), "8.0 kHz  Mono  1:00.0", nullptr },
        { "Hours.ogg", hostile::bytes (longs::silentOgg (8000, 180 * kMinute)), "8.0 kHz  Mono  longer than 10 minutes",
          "samples/sample_library_detail_past_ten_minutes" },
        { "Hours.flac", hostile::bytes (flac::silence (8000, 180 * kMinute)), "8.0 kHz  Mono  longer than 10 minutes", nullptr },
        { "Hours Untold.flac", hostile::bytes (flac::silence (8000, 180 * kMinute, 0)), "8.0 kHz  Mono  longer than 10 minutes", nullptr },
        { "Hours Claiming a Second.flac", hostile::bytes (flac::silence (8000, 180 * kMinute, 8000)), "8.0 kHz  Mono  longer than 10 minutes",
          nullptr },
        { "Ten Minutes.flac", hostile::bytes (flac::silence (8000, 10 * kMinute)), "8.0 kHz  Mono  10:00.0", nullptr },
        { "Ten Minutes and a Frame.flac", hostile::bytes (flac::silence (8000, 10 * kMinute + 1)), "8.0 kHz  Mono  longer than 10 minutes", nullptr },
        { "Ten Minutes.wav", hostile::sparseWav (8000, 10 * kMinute), "8.0 kHz  Mono  10:00.0", "samples/sample_library_detail_ten_minutes" },
        { "Ten Minutes and a Frame.wav", hostile::sparseWav (8000, 10 * kMinute + 1), "8.0 kHz  Mono  longer than 10 minutes",
          "samples/sample_library_detail_ten_minutes_and_a_frame" },
        { "Hours.wav", hostile::sparseWav (8000, 180 * kMinute), "8.0 kHz  Mono  longer than 10 minutes", nullptr },
        { "Hours.mp3", hostile::bytes (longs::tinyMp3Frames (static_cast<int> (120 * kMinute / longs::kTinyMp3FrameSamples))),
          "8.0 kHz  Mono  longer than 10 minutes", nullptr },
        { "Three Minutes 768k.wav", hostile::sparseWav (768000, 180 * 768000), "768.0 kHz  Mono  longer than 2.5 minutes at 768 kHz", nullptr },
    };
    for (const auto& c : cases)
        ASSERT_TRUE (c.make (temp.root().getChildFile (c.name))) << c.name;

    SampleLibrary library;
    library.setBounds (0, 0, 1200, 400);
    library.setRootFolder (temp.root());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        library.selectFile (temp.root().getChildFile (c.name));
        ASSERT_TRUE (kit::pumpUntil ([&] { return ! library.isDecodingShown(); }));
        EXPECT_EQ (library.shownInfo().trim(), c.info);
        if (c.render != nullptr)
            kit::renderToTestOutput (library, c.render);
    }
}

// Measuring a long sound's length must not hold up a preview: a preview asked
// for while the selection decodes on goes first, and the selection is then
// decoded again and shown.
TEST_F (ThumbWorkerTest, APreviewGoesBeforeTheSelectionsLength)
{
    const auto drone = temp.root().getChildFile ("Drone.flac");
    ASSERT_TRUE (velka::test::hostile::write (drone, velka::test::flac_bytes::silence (192000, 3 * 3600 * 192000ULL)));
    SampleLibrary library;
    library.setBounds (0, 0, 1200, 400);
    library.setRootFolder (temp.root());

    library.selectFile (drone);
    ASSERT_TRUE (library.isDecodingShown());
    bool detailWasDecoding = false, previewed = false;
    library.decodePreview ([] (const std::function<bool()>&) { return zib::ui::sample_file::Decoded {}; },
                           [&] (zib::ui::sample_file::Decoded)
                           {
                               previewed = true;
                               detailWasDecoding = library.isDecodingShown();
                           });
    ASSERT_TRUE (kit::pumpUntil ([&] { return previewed && ! library.isDecodingShown(); }));
    EXPECT_TRUE (detailWasDecoding) << "the preview waited for the length";
    EXPECT_EQ (library.shownInfo().trim(), "192.0 kHz  Mono  longer than 10 minutes");
}
} // namespace
