// The table of hostile sample files through the sample reader as a pad asks
// it and through the sample library: the shared decoder (detail view,
// previews), the thumbnail worker, the detail view of a selected row and
// the favourites. No case hangs or floods the browser, and what it shows of
// a sound is what the file holds (the start of one too long for a pad).

#include "samples/SampleLibraryTestKit.h"
#include "support/HostileSamples.h"
#include "support/RealtimeGuard.h"
#include "support/WidgetTestKit.h"
#include "ui/samples/SampleFile.h"
#include "ui/samples/SampleLibrary.h"

#include <gtest/gtest.h>

namespace
{
namespace kit = velka::test;
using velka::test::forEachHostileSample;
using velka::test::HostileSample;
using zib::ui::SampleLibrary;
constexpr long long kFewMegabytes = 16LL << 20;

// A pad's decode takes what the case loads and refuses the rest in the
// case's words, which nest no brackets in the brackets callers put around
// them. A refusal costs a few megabytes of heap whatever the header says
// (the watch reads nothing where the guard is compiled out).
TEST (HostileSampleLibrary, APadTakesWhatLoadsAndRefusesTheRestInFewWords)
{
    zib::test::ScratchFolder scratch;
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File&) {
        zib::ui::sample_file::Decoded decoded;
        long long peak = 0;
        {
            const zib::test::HeapWatch heap;
            decoded = zib::ui::sample_file::decode (file);
            peak = heap.peakBytes();
        }
        EXPECT_EQ (decoded.ok(), sample.loads()) << decoded.refusal;
        if (decoded.ok())
        {
            kit::expectPlayable (decoded.samples.data(), static_cast<int> (decoded.samples.size()), sample);
            return;
        }
        EXPECT_TRUE (decoded.samples.empty());
        EXPECT_LE (peak, kFewMegabytes);
        if (sample.reason != nullptr)
        {
            EXPECT_EQ (decoded.refusal, sample.reason);
        }
        EXPECT_FALSE (decoded.refusal.containsAnyOf ("()")) << decoded.refusal;
    });
}

TEST (HostileSampleLibrary, DecoderTakesOnlyWhatPlays)
{
    zib::test::ScratchFolder scratch;
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        std::vector<float> frames;
        double rate = 0.0;
        const bool decoded = SampleLibrary::decodeMono (file, frames, rate, SampleLibrary::kDetailSeconds);
        EXPECT_EQ (decoded, sample.decodes());
        if (decoded)
            kit::expectPlayable (frames.data(), static_cast<int> (frames.size()), sample,
                                 static_cast<juce::int64> (SampleLibrary::kDetailSeconds * rate));
        EXPECT_TRUE (SampleLibrary::decodeMono (good, frames, rate, SampleLibrary::kDetailSeconds));
    });
}

class HostileSampleBrowser : public ::testing::Test
{
protected:
    HostileSampleBrowser() { kit::lookAndFeel(); }
    kit::ScopedTestTheme theme;
    zib::test::ScratchFolder scratch;
};

TEST_F (HostileSampleBrowser, RowsGetThumbnailsAndTheDetailViewShowsThem)
{
    forEachHostileSample (scratch.folder(), [] (const HostileSample& sample, const juce::File& file, const juce::File& good) {
        SampleLibrary library;
        library.setBounds (0, 0, 1200, 400);
        library.setRootFolder (good.getParentDirectory());

        bool listed = false;
        for (const auto& entry : library.entries())
            listed = listed || entry.file == file;
        // Only files are listed; a folder of that name is walked as a folder.
        if (! sample.regularFile)
        {
            EXPECT_FALSE (listed);
        }

        kit::render (library); // painting the rows asks for their thumbnails
        const auto goodKey = good.getFullPathName();
        const auto key = file.getFullPathName();
        ASSERT_TRUE (
            kit::pumpUntil ([&] { return library.thumbFor (goodKey) != nullptr && (! listed || library.thumbFor (key) != nullptr); }));
        EXPECT_EQ (library.thumbFor (goodKey)->peaks.size(), 120u);
        if (listed)
        {
            EXPECT_EQ (library.thumbFor (key)->peaks.empty(), ! sample.decodes());
        }

        // The detail view decodes the selection off the message thread.
        library.selectFile (file);
        if (listed)
        {
            EXPECT_EQ (library.shownKey(), key);
            ASSERT_TRUE (kit::pumpUntil ([&] { return ! library.isDecodingShown(); }));
        }
        kit::render (library);

        // A favourite is listed by the same rule, also when the path has
        // become a FIFO or a device since it was starred.
        library.setFavorites ({ key, goodKey });
        library.openFavorites();
        bool starred = false;
        for (const auto& entry : library.entries())
            starred = starred || entry.file == file;
        EXPECT_EQ (starred, sample.regularFile);
        EXPECT_EQ (library.entries().size(), sample.regularFile ? 2u : 1u);
    });
}
} // namespace
