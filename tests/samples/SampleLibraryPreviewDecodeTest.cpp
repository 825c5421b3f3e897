// The owner's preview decode runs on the browser's worker: the message loop
// keeps running while it decodes, a newer preview wins over one still
// decoding, and stopping or destroying the browser mid-decode stops the
// decode and drops its result. The decodes here are held open by the test,
// so nothing depends on how fast a file reads.

#include "support/WidgetTestKit.h"
#include "ui/samples/SampleLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
namespace kit = velka::test;
using zib::ui::SampleLibrary;
using zib::ui::sample_file::Decoded;

constexpr int kWatchdogMs = 10000;

// A decode that runs until the test releases it or the browser stops it.
struct HeldDecode
{
    juce::WaitableEvent started, release;
    std::atomic<bool> stopped { false };

    SampleLibrary::PreviewDecode decode (float level)
    {
        return [this, level] (const std::function<bool()>& shouldStop)
        {
            started.signal();
            Decoded decoded;
            while (! release.wait (2))
                if (shouldStop())
                {
                    stopped = true;
                    decoded.refusal = "stopped";
                    return decoded;
                }
            decoded.samples.assign (100, level);
            decoded.sampleRate = 1000.0;
            return decoded;
        };
    }
};

struct Ticker : juce::Timer
{
    std::atomic<int> ticks { 0 };
    void timerCallback() override { ++ticks; }
};

class LibraryPreviewDecode : public ::testing::Test
{
protected:
    LibraryPreviewDecode()
    {
        kit::lookAndFeel();
        library->setBounds (0, 0, 1200, 520);
    }

    SampleLibrary::PreviewReady collect()
    {
        return [this] (Decoded decoded) { played.push_back (decoded.samples.empty() ? -1.0f : decoded.samples.front()); };
    }

    HeldDecode first, second; // outlive the browser, whose worker may hold them
    std::vector<float> played;
    std::unique_ptr<SampleLibrary> library = std::make_unique<SampleLibrary>();
};

TEST_F (LibraryPreviewDecode, TheMessageLoopRunsWhileAPreviewDecodes)
{
    Ticker ticker;
    ticker.startTimer (5);
    library->decodePreview (first.decode (0.5f), collect());
    ASSERT_TRUE (first.started.wait (kWatchdogMs)) << "the worker never took the preview";
    EXPECT_TRUE (library->isPreviewDecoding());

    EXPECT_TRUE (kit::pumpUntil ([&] { return ticker.ticks >= 5; }, kWatchdogMs)) << "timers stopped while decoding";
    EXPECT_TRUE (library->isPreviewDecoding());
    EXPECT_TRUE (played.empty());
    kit::renderToTestOutput (*library, "samples/library_preview_decoding");

    first.release.signal();
    ASSERT_TRUE (kit::pumpUntil ([&] { return ! played.empty(); }, kWatchdogMs));
    EXPECT_EQ (played, std::vector<float> { 0.5f });
    EXPECT_FALSE (library->isPreviewDecoding());
}

TEST_F (LibraryPreviewDecode, ANewerPreviewWinsOverOneStillDecoding)
{
    library->decodePreview (first.decode (0.25f), collect());
    ASSERT_TRUE (first.started.wait (kWatchdogMs));
    second.release.signal(); // the newer one decodes at once
    library->decodePreview (second.decode (0.75f), collect());

    ASSERT_TRUE (kit::pumpUntil ([&] { return ! played.empty(); }, kWatchdogMs));
    EXPECT_TRUE (first.stopped) << "the older decode ran on";
    kit::pump (50);
    EXPECT_EQ (played, std::vector<float> { 0.75f }) << "only the newest preview is handed over";
    EXPECT_FALSE (library->isPreviewDecoding());
}

TEST_F (LibraryPreviewDecode, StoppingOrDestroyingTheBrowserMidDecodeDropsTheResult)
{
    // The Stop button (and leaving the Library) while the sound decodes.
    library->decodePreview (first.decode (0.25f), collect());
    ASSERT_TRUE (first.started.wait (kWatchdogMs));
    library->stopPreview();
    EXPECT_FALSE (library->isPreviewDecoding());
    EXPECT_TRUE (kit::pumpUntil ([&] { return first.stopped.load(); }, kWatchdogMs));
    first.release.signal();

    // The browser going away: its worker stops the decode and is joined.
    library->decodePreview (second.decode (0.5f), collect());
    ASSERT_TRUE (second.started.wait (kWatchdogMs));
    library.reset();
    EXPECT_TRUE (second.stopped);
    kit::pump (50);
    EXPECT_TRUE (played.empty());
}
} // namespace
