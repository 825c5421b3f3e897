#include "ui/widgets/DrumPadWidget.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Width of the grid whose pads are padWidth wide: cw = (w - 12) / 4, pad = cw - 6.
int gridWidthForPad (int padWidth) { return 4 * (padWidth + 6) + 12; }

struct Drop
{
    int pad;
    juce::File file;
};

struct DropFixture : testing::Test
{
    DropFixture()
    {
        grid.setSize (412, 412);
        grid.setAcceptsSampleDrops (true);
        grid.onSampleDropped = [this] (int pad, const juce::File& file) { drops.push_back ({ pad, file }); };
    }

    juce::Point<int> centreOf (int pad) const { return grid.padRect (pad).getCentre(); }

    DrumPadWidget grid;
    std::vector<Drop> drops;
};

TEST (DrumPadWidgetLayout, PadRectanglesAtTheDesignSize)
{
    DrumPadWidget grid;
    grid.setSize (412, 412);
    struct Case
    {
        int pad;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { 0, { 9, 309, 94, 97 } },   // the bottom row takes the remainder
        { 3, { 309, 309, 94, 97 } },
        { 4, { 9, 209, 94, 94 } },
        { 12, { 9, 9, 94, 94 } },
        { 15, { 309, 9, 94, 94 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pad);
        EXPECT_EQ (grid.padRect (c.pad), c.expected);
    }
    EXPECT_EQ (grid.padArea(), juce::Rectangle<int> (9, 9, 394, 397));
    EXPECT_EQ (grid.padIndexAt ({ 9, 309 }), 0);
    EXPECT_EQ (grid.padIndexAt ({ 103, 309 }), -1); // right edge is exclusive
    EXPECT_EQ (grid.padIndexAt ({ 5, 5 }), -1);
}

TEST (DrumPadWidgetLayout, CrampedGridsNeverGetNegativeSizes)
{
    for (const auto size : { juce::Point<int> (0, 0), juce::Point<int> (10, 5), juce::Point<int> (30, 13), juce::Point<int> (413, 415) })
    {
        SCOPED_TRACE (size.toString());
        DrumPadWidget grid;
        grid.setSize (size.x, size.y);
        for (int p = 0; p < DrumPadWidget::kPadCount; ++p)
        {
            EXPECT_GE (grid.padRect (p).getWidth(), 0);
            EXPECT_GE (grid.padRect (p).getHeight(), 0);
        }
        EXPECT_GE (grid.padRect (0).getHeight(), grid.padRect (4).getHeight());
    }
}

TEST (DrumPadWidgetLayout, RingMarkersGrowWithThePad)
{
    struct Case
    {
        int padWidth;
        int size;
        int gap;
    };
    const Case cases[] = { { 94, 16, 3 }, { 99, 16, 3 }, { 100, 16, 3 }, { 150, 24, 4 }, { 200, 26, 4 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.padWidth);
        DrumPadWidget grid;
        grid.setSize (gridWidthForPad (c.padWidth), 412);
        ASSERT_EQ (grid.padRect (5).getWidth(), c.padWidth);
        const auto first = grid.ringDotBounds (5, 0);
        const auto second = grid.ringDotBounds (5, 1);
        EXPECT_EQ (first.getWidth(), c.size);
        EXPECT_EQ (first.getHeight(), c.size);
        EXPECT_EQ (second.getX() - first.getRight(), c.gap);
        EXPECT_EQ (first.getY(), grid.padRect (5).getY() + 5);
        // The four markers are centred on the pad.
        const auto pad = grid.padRect (5);
        EXPECT_EQ (first.getX(), pad.getX() + pad.getWidth() / 2 - (3 * c.gap + 4 * c.size) / 2);
        EXPECT_EQ (grid.ringHitBounds (5, 0), juce::Rectangle<int> (first.getX() - 2, first.getY(), c.size + c.gap / 2 + 2, c.size));
    }
}

TEST (DrumPadWidgetLayout, OutOfRangeQueriesGiveEmptyRectangles)
{
    DrumPadWidget grid;
    grid.setSize (412, 412);
    EXPECT_EQ (grid.ringDotBounds (16, 0), juce::Rectangle<int>());
    EXPECT_EQ (grid.ringDotBounds (0, 4), juce::Rectangle<int>());
    EXPECT_EQ (grid.muteBounds (-1), juce::Rectangle<int>());
    EXPECT_EQ (grid.soloBounds (16), juce::Rectangle<int>());
    EXPECT_EQ (grid.muteBounds (12), juce::Rectangle<int> (15, 79, 26, 18));
    EXPECT_EQ (grid.soloBounds (12), juce::Rectangle<int> (71, 79, 26, 18));
}

TEST (DrumPadWidgetLayout, BoundsForAreaIsTheCentredSquare)
{
    EXPECT_EQ (DrumPadWidget::boundsForArea ({ 10, 20, 300, 200 }), juce::Rectangle<int> (60, 20, 200, 200));
    EXPECT_EQ (DrumPadWidget::boundsForArea ({ 0, 0, 101, 50 }), juce::Rectangle<int> (25, 0, 50, 50));
}

TEST (DrumPadWidgetFiles, SampleFileTest)
{
    struct Case
    {
        const char* path;
        bool expected;
    };
    const Case cases[] = {
        { "/s/kick.wav", true },   { "/s/KICK.WAV", true },  { "/s/a.Aif", true },    { "/s/a.aiff", true },
        { "/s/a.flac", true },     { "/s/a.ogg", true },     { "/s/a.mp3", true },    { "/s/._kick.wav", false },
        { "/s/notes.txt", false }, { "/s/wav", false },      { "/s/kick.wav.bak", false }, { "/s/a.wave", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (DrumPadWidget::isSampleFile (juce::File (c.path)), c.expected);
    }
}

TEST_F (DropFixture, SystemFileDropsAcceptOnlySampleFiles)
{
    const auto at = centreOf (6);
    grid.filesDropped ({ "/tmp/samples/._kick.wav" }, at.x, at.y);
    grid.filesDropped ({ "/tmp/samples/notes.txt" }, at.x, at.y);
    EXPECT_TRUE (drops.empty());

    grid.filesDropped ({ "/tmp/samples/KICK.WAV" }, at.x, at.y);
    ASSERT_EQ (drops.size(), 1u);
    EXPECT_EQ (drops[0].pad, 6);
    EXPECT_EQ (drops[0].file, juce::File ("/tmp/samples/KICK.WAV"));
}

TEST_F (DropFixture, FirstSampleFileOfTheListIsOffered)
{
    const juce::StringArray list { "/tmp/samples/readme.txt", "/tmp/samples/snare.flac", "/tmp/samples/hat.wav" };
    EXPECT_TRUE (grid.isInterestedInFileDrag (list));
    EXPECT_FALSE (grid.isInterestedInFileDrag ({ "/tmp/samples/readme.txt" }));

    const auto at = centreOf (0);
    grid.fileDragEnter (list, at.x, at.y);
    EXPECT_EQ (grid.dropPadIndex(), 0);
    grid.filesDropped (list, at.x, at.y);
    EXPECT_EQ (grid.dropPadIndex(), -1);
    ASSERT_EQ (drops.size(), 1u);
    EXPECT_EQ (drops[0].file.getFileName(), "snare.flac");
}

TEST_F (DropFixture, LibraryDragsNameTheirFileAfterThePrefix)
{
    const auto at = centreOf (15);
    const juce::DragAndDropTarget::SourceDetails library (juce::var ("zib-sample:/tmp/lib/Clap 1.wav"), nullptr, at);
    const juce::DragAndDropTarget::SourceDetails other (juce::var ("/tmp/lib/Clap 1.wav"), nullptr, at);
    const juce::DragAndDropTarget::SourceDetails notSample (juce::var ("zib-sample:/tmp/lib/cover.png"), nullptr, at);
    const juce::DragAndDropTarget::SourceDetails relative (juce::var ("zib-sample:lib/Clap.wav"), nullptr, at);

    EXPECT_TRUE (grid.isInterestedInDragSource (library));
    EXPECT_TRUE (grid.isInterestedInDragSource (notSample)); // the type is tested on drop
    EXPECT_FALSE (grid.isInterestedInDragSource (other));
    EXPECT_FALSE (grid.isInterestedInDragSource (relative));

    grid.itemDragEnter (library);
    EXPECT_EQ (grid.dropPadIndex(), 15);
    grid.itemDropped (notSample);
    EXPECT_TRUE (drops.empty());
    EXPECT_EQ (grid.dropPadIndex(), -1);

    grid.itemDropped (library);
    ASSERT_EQ (drops.size(), 1u);
    EXPECT_EQ (drops[0].pad, 15);
    EXPECT_EQ (drops[0].file, juce::File ("/tmp/lib/Clap 1.wav"));
}

TEST_F (DropFixture, RefusedDropsAndDropsBetweenPadsAreIgnored)
{
    const juce::DragAndDropTarget::SourceDetails library (juce::var ("zib-sample:/tmp/kick.wav"), nullptr, centreOf (1));
    grid.filesDropped ({ "/tmp/kick.wav" }, 4, 4); // the margin, outside every pad
    EXPECT_TRUE (drops.empty());

    grid.setDropPad (3);
    grid.setAcceptsSampleDrops (false);
    EXPECT_EQ (grid.dropPadIndex(), -1);
    EXPECT_FALSE (grid.isInterestedInDragSource (library));
    EXPECT_FALSE (grid.isInterestedInFileDrag ({ "/tmp/kick.wav" }));
    grid.itemDropped (library);
    EXPECT_TRUE (drops.empty());
}

TEST (DrumPadWidgetState, SettersIgnorePadsOutOfRangeAndNeverCallBack)
{
    DrumPadWidget grid;
    int calls = 0;
    grid.onPadSelected = [&] (int) { ++calls; };
    grid.onPadMuteChanged = [&] (int, bool) { ++calls; };
    grid.onPadSoloChanged = [&] (int, bool) { ++calls; };

    grid.setSelectedPad (16);
    grid.setSelectedPad (-1);
    EXPECT_EQ (grid.selectedPadIndex(), 0);
    grid.setPadLabel (-1, "Nope");
    EXPECT_EQ (grid.padState (0).label, "Kick");
    EXPECT_EQ (grid.padState (15).label, "Crash 2");

    grid.setSelectedPad (9);
    grid.setPadMuted (2, true);
    grid.setPadSoloed (2, true);
    grid.setPadRings (2, 0x35, 0xf2);
    EXPECT_EQ (grid.selectedPadIndex(), 9);
    EXPECT_TRUE (grid.padState (2).muted);
    EXPECT_EQ (grid.padState (2).onsetRings, 0x5);
    EXPECT_EQ (grid.padState (2).restRings, 0x2);
    EXPECT_EQ (calls, 0);
}

TEST (DrumPadWidgetFlash, FlashWithoutColourReturnsToTheAccent)
{
    DrumPadWidget grid;
    grid.flashPad (4, juce::Colours::red);
    EXPECT_EQ (grid.padState (4).flashColour, juce::Colours::red);
    grid.flashPad (4);
    EXPECT_TRUE (grid.padState (4).flashColour.isTransparent());
    EXPECT_FLOAT_EQ (grid.padState (4).flash, 1.0f);
    grid.stopTimer();
}

TEST (DrumPadWidgetFlash, FadeStopsAfterEightTicks)
{
    DrumPadWidget grid;
    grid.flashPad (7);
    grid.flashPad (8);
    EXPECT_TRUE (grid.isFading());
    int ticks = 0;
    while (grid.isFading() && ticks < 100)
    {
        grid.timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 8);
    EXPECT_EQ (grid.padState (7).flash, 0.0f);

    // A pad flashed midway keeps the timer running for its own eight ticks.
    grid.flashPad (1);
    for (int i = 0; i < 4; ++i)
        grid.timerCallback();
    grid.flashPad (2);
    ticks = 0;
    while (grid.isFading() && ticks < 100)
    {
        grid.timerCallback();
        ++ticks;
    }
    EXPECT_EQ (ticks, 8);
}
} // namespace
