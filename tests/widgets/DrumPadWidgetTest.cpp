/*
 * Drives a four by four grid of pads through its public calls and checks its geometry, file drops,
 * fades, mouse handling and colours. Most tests use a 412 pixel square, where a cell is 100 wide
 * and a pad 94, so the expected coordinates follow from those numbers. Results come back through
 * callbacks, which the fixtures record in a list, or through the state getters. Fades are advanced
 * by calling timerCallback directly, so ticks are counted without waiting for real time. The
 * setters do not call back; mouse gestures and drops do.
 */
#include "ui/widgets/DrumPadWidget.h"

#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"
#include "widgets/RepaintProbe.h"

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

// Records accepted drops on a grid that takes samples. Dropping has to be switched on and the
// callback set before a test sends a drop, and an empty list then means the drop was refused.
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
    // Pads are numbered from the bottom left, row by row upwards, so pad 12 is the top left one.
    // The first pad starts at 6 + 3 = 9 and the next ones follow every 100 pixels. The bottom row
    // starts at 309 and runs to 406, 6 short of the grid's edge, hence 97 high and not 94.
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
    // The top left corner belongs to the pad. Pad 0 spans x from 9 up to but not including 103, so
    // 103 falls in the gap between two pads.
    EXPECT_EQ (grid.padIndexAt ({ 9, 309 }), 0);
    EXPECT_EQ (grid.padIndexAt ({ 103, 309 }), -1); // right edge is exclusive
    EXPECT_EQ (grid.padIndexAt ({ 5, 5 }), -1);
    velka::test::renderToTestOutput (grid, "widgets/drum_pads_412");
}

TEST (DrumPadWidgetLayout, CrampedGridsNeverGetNegativeSizes)
{
    // The first three sizes leave less than a pad's margins in at least one direction, where a
    // plain subtraction would go below zero. The last one does not divide evenly by four, so there
    // is a remainder to place.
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
        // The remainder goes to the bottom row, so pad 0 may be taller than pad 4 above it but not
        // shorter.
        EXPECT_GE (grid.padRect (0).getHeight(), grid.padRect (4).getHeight());
        if (size.x > 0 && size.y > 0)
            velka::test::renderToTestOutput (grid, "widgets/drum_pads_cramped_" + juce::String (size.x) + "x" + juce::String (size.y));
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
    // The size stays at 16 up to a pad 100 wide, is 24 at 150, and reaches just 26 at 200, so it
    // does not keep growing in proportion.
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
        // For a pad 94 wide the row takes 3 * 3 + 4 * 16 = 73 pixels, half of it cut to 36, so the
        // first marker starts 47 - 36 = 11 pixels into the pad.
        EXPECT_EQ (first.getX(), pad.getX() + pad.getWidth() / 2 - (3 * c.gap + 4 * c.size) / 2);
        // The clickable area is wider than the marker: 2 pixels more on the left and half the gap
        // on the right. At size 16 and gap 3 that is 16 + 1 + 2 = 19 pixels, which ends before the
        // next marker begins.
        EXPECT_EQ (grid.ringHitBounds (5, 0), juce::Rectangle<int> (first.getX() - 2, first.getY(), c.size + c.gap / 2 + 2, c.size));
        velka::test::renderToTestOutput (grid, "widgets/drum_pads_pad_width_" + juce::String (c.padWidth));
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
    // Pad 12 covers 9 to 103 both ways. Mute sits 6 pixels in from its left edge and solo 6 from
    // its right (71 + 26 = 97), both ending 6 above the bottom.
    EXPECT_EQ (grid.muteBounds (12), juce::Rectangle<int> (15, 79, 26, 18));
    EXPECT_EQ (grid.soloBounds (12), juce::Rectangle<int> (71, 79, 26, 18));
}

TEST (DrumPadWidgetLayout, BoundsForAreaIsTheCentredSquare)
{
    // The side is the shorter of the two, and the space left over is split: 10 + (300 - 200) / 2 =
    // 60. An odd remainder is cut down, so (101 - 50) / 2 gives 25.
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
    // The extension is compared whole and without regard to case, so .wave and .bak fail and a
    // file merely called wav has none. Names starting with a dot and underscore are refused even
    // with a good extension: macOS writes such companion files beside real ones.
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
    // Both names are dropped over the middle of a pad, so the refusal can come from the file alone
    // and not from the position.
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
    // The text file comes first on purpose: it must be skipped rather than make the whole list
    // refused, and snare.flac wins over hat.wav by its place in the list.
    const juce::StringArray list { "/tmp/samples/readme.txt", "/tmp/samples/snare.flac", "/tmp/samples/hat.wav" };
    EXPECT_TRUE (grid.isInterestedInFileDrag (list));
    EXPECT_FALSE (grid.isInterestedInFileDrag ({ "/tmp/samples/readme.txt" }));

    const auto at = centreOf (0);
    grid.fileDragEnter (list, at.x, at.y);
    EXPECT_EQ (grid.dropPadIndex(), 0);
    velka::test::renderToTestOutput (grid, "widgets/drum_pads_file_drag");
    grid.filesDropped (list, at.x, at.y);
    // The drop also ends the highlight that fileDragEnter set, otherwise the pad would stay marked
    // after the drag is over.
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
    // A juce::File needs an absolute path, so a relative one after the prefix is turned down as
    // soon as interest is asked.
    const juce::DragAndDropTarget::SourceDetails relative (juce::var ("zib-sample:lib/Clap.wav"), nullptr, at);

    EXPECT_TRUE (grid.isInterestedInDragSource (library));
    EXPECT_TRUE (grid.isInterestedInDragSource (notSample)); // the type is tested on drop
    EXPECT_FALSE (grid.isInterestedInDragSource (other));
    EXPECT_FALSE (grid.isInterestedInDragSource (relative));

    grid.itemDragEnter (library);
    EXPECT_EQ (grid.dropPadIndex(), 15);
    velka::test::renderToTestOutput (grid, "widgets/drum_pads_library_drag");
    // The refused file still clears the highlighted pad, though nothing is reported.
    grid.itemDropped (notSample);
    EXPECT_TRUE (drops.empty());
    EXPECT_EQ (grid.dropPadIndex(), -1);

    // No pad is highlighted at this point, so the 15 in the result has to come from the position
    // carried by the drag itself.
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

    // Switching drops off while a pad is highlighted must clear the highlight too.
    grid.setDropPad (3);
    grid.setAcceptsSampleDrops (false);
    EXPECT_EQ (grid.dropPadIndex(), -1);
    EXPECT_FALSE (grid.isInterestedInDragSource (library));
    EXPECT_FALSE (grid.isInterestedInFileDrag ({ "/tmp/kick.wav" }));
    // Sent without asking for interest first: the drop itself has to check the setting as well.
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

    // One past the last pad and one before the first: both are ignored rather than clamped, so the
    // selection stays on pad 0.
    grid.setSelectedPad (16);
    grid.setSelectedPad (-1);
    EXPECT_EQ (grid.selectedPadIndex(), 0);
    grid.setPadLabel (-1, "Nope");
    EXPECT_EQ (grid.padState (0).label, "Kick");
    EXPECT_EQ (grid.padState (15).label, "Crash 2");

    grid.setSelectedPad (9);
    grid.setPadMuted (2, true);
    grid.setPadSoloed (2, true);
    // Four rings mean four bits, and higher bits are dropped: 0x35 keeps 0x5, rings 0 and 2, and
    // 0xf2 keeps 0x2, ring 1.
    grid.setPadRings (2, 0x35, 0xf2);
    EXPECT_EQ (grid.selectedPadIndex(), 9);
    EXPECT_TRUE (grid.padState (2).muted);
    EXPECT_EQ (grid.padState (2).onsetRings, 0x5);
    EXPECT_EQ (grid.padState (2).restRings, 0x2);
    EXPECT_EQ (calls, 0);
    grid.setSize (412, 412);
    velka::test::renderToTestOutput (grid, "widgets/drum_pads_setters");
}

TEST (DrumPadWidgetFlash, FlashWithoutColourReturnsToTheAccent)
{
    DrumPadWidget grid;
    grid.flashPad (4, juce::Colours::red);
    EXPECT_EQ (grid.padState (4).flashColour, juce::Colours::red);
    // Leaving the colour out stores a transparent one, which stands for the accent. Without that
    // reset the red of the earlier flash would remain.
    grid.flashPad (4);
    EXPECT_TRUE (grid.padState (4).flashColour.isTransparent());
    EXPECT_FLOAT_EQ (grid.padState (4).flash, 1.0f);
    grid.stopTimer();
    grid.setSize (412, 412);
    velka::test::renderToTestOutput (grid, "widgets/drum_pads_flash_accent");
}

TEST (DrumPadWidgetFlash, FadeRepaintsOnlyTheFlashingPads)
{
    DrumPadWidget grid;
    grid.setSize (412, 412);
    velka::test::RepaintProbe probe (grid);
    grid.flashPad (7);
    grid.flashPad (12, juce::Colours::red);
    // The probe's area is one rectangle around all requests, so the expected value is the union of
    // the two pads, not the pads by themselves.
    EXPECT_EQ (probe.area(), grid.padRect (7).getUnion (grid.padRect (12)));

    probe.reset();
    grid.timerCallback();
    EXPECT_EQ (probe.area(), grid.padRect (7).getUnion (grid.padRect (12)));
    while (grid.isFading())
        grid.timerCallback();
    probe.reset();
    grid.timerCallback(); // nothing left to fade
    EXPECT_EQ (probe.requests(), 0);

    grid.setSelectedPad (3);
    // Moving the selection repaints the pad that loses it, pad 0 by default, and the one that
    // gains it. Selecting the same pad again asks for nothing.
    EXPECT_EQ (probe.area(), grid.padRect (0).getUnion (grid.padRect (3)));
    probe.reset();
    grid.setSelectedPad (3);
    EXPECT_EQ (probe.requests(), 0);
}

TEST (DrumPadWidgetFlash, FadeStopsAfterEightTicks)
{
    DrumPadWidget grid;
    grid.flashPad (7);
    grid.flashPad (8);
    EXPECT_TRUE (grid.isFading());
    int ticks = 0;
    // The limit of 100 makes a fade that does not end fail the count below instead of hanging the
    // test.
    while (grid.isFading() && ticks < 100)
    {
        grid.timerCallback();
        ++ticks;
    }
    // Both pads fade on the same ticks, so two flashes started together take 8 in all, not 16.
    EXPECT_EQ (ticks, 8);
    EXPECT_EQ (grid.padState (7).flash, 0.0f);

    // A pad flashed midway keeps the timer running for its own eight ticks.
    grid.flashPad (1);
    for (int i = 0; i < 4; ++i)
        grid.timerCallback();
    // Pad 1 has four ticks left and pad 2 needs eight. The count restarts here, so 8 shows that
    // the timer outlasts pad 1 and that the earlier flash adds nothing to pad 2's.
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

// ---------------------------------------------------------------------------
// Mouse and drawing, with the test kit and its theme.

namespace
{
using namespace velka::test;

// Writes the callbacks as short lines into one log, so a test can compare both what was reported
// and in which order. Comparing the whole log also catches a callback that should not have come.
struct GridFixture : testing::Test
{
    GridFixture()
    {
        grid.setSize (412, 412);
        grid.onPadPressed = [this] (int pad) { log.add ("pressed " + juce::String (pad)); };
        grid.onPadReleased = [this] (int pad) { log.add ("released " + juce::String (pad)); };
        grid.onPadSelected = [this] (int pad) { log.add ("selected " + juce::String (pad)); };
        grid.onPadMuteChanged = [this] (int pad, bool on) { log.add ("mute " + juce::String (pad) + (on ? " on" : " off")); };
        grid.onPadSoloChanged = [this] (int pad, bool on) { log.add ("solo " + juce::String (pad) + (on ? " on" : " off")); };
        grid.onRingAssign = [this] (int pad, int ring, int state)
        { log.add ("ring " + juce::String (pad) + " " + juce::String (ring) + " " + juce::String (state)); };
        grid.onPadsSwapped = [this] (int from, int to) { log.add ("swap " + juce::String (from) + " " + juce::String (to)); };
    }

    // Presses and flashes start the fade timer, and a test may end before the fade does.
    ~GridFixture() override { grid.stopTimer(); }

    static juce::Point<float> middle (juce::Rectangle<int> r) { return r.toFloat().getCentre(); }

    // Declared before the grid, so the theme is in place when the grid is built and is still there
    // when it is destroyed.
    ScopedTestTheme theme;
    DrumPadWidget grid;
    juce::StringArray log;
};

TEST_F (GridFixture, MuteButtonTogglesOnceWithoutSelectingOrPlaying)
{
    click (grid, middle (grid.muteBounds (3)));
    EXPECT_EQ (log, juce::StringArray ({ "mute 3 on" }));
    EXPECT_TRUE (grid.padState (3).muted);
    EXPECT_EQ (grid.selectedPadIndex(), 0);
    // A press on the pad's body would set the flash to 1 and start the fade; the button has to
    // take the click before that happens.
    EXPECT_EQ (grid.padState (3).flash, 0.0f);
    EXPECT_FALSE (grid.isFading());

    click (grid, middle (grid.soloBounds (3)));
    click (grid, middle (grid.muteBounds (3)));
    EXPECT_EQ (log, juce::StringArray ({ "mute 3 on", "solo 3 on", "mute 3 off" }));
    EXPECT_EQ (grid.selectedPadIndex(), 0);
}

TEST_F (GridFixture, RingMarkerClickReportsTheNextAssignment)
{
    struct Case
    {
        int onset, rest, expected;
    };
    // A click moves a ring round a cycle of three: off asks for 1, onset for 2, rest for 0. If
    // both bits are set the onset one decides, so the answer is 2.
    const Case cases[] = { { 1, 0, 2 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 1, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "onset " << c.onset << " rest " << c.rest);
        log.clear();
        // Shifted by 2 because the click goes to ring 2, whose bit is the third one.
        grid.setPadRings (9, c.onset << 2, c.rest << 2);
        click (grid, middle (grid.ringDotBounds (9, 2)));
        EXPECT_EQ (log, juce::StringArray ({ "ring 9 2 " + juce::String (c.expected) }));
        // The owner answers with setPadRings; the click alone changes nothing.
        EXPECT_EQ (grid.padState (9).onsetRings, c.onset << 2);
        EXPECT_EQ (grid.padState (9).restRings, c.rest << 2);
    }
    EXPECT_EQ (grid.selectedPadIndex(), 0);
}

TEST_F (GridFixture, BodyPressFlashesSelectsAndPlays)
{
    MouseGesture press (grid);
    press.down (middle (grid.padRect (10)));
    // The selection is reported before the press, so an owner hears about the new pad first. Both
    // come on mouse down, before the button is let go.
    EXPECT_EQ (log, juce::StringArray ({ "selected 10", "pressed 10" }));
    EXPECT_EQ (grid.selectedPadIndex(), 10);
    EXPECT_FLOAT_EQ (grid.padState (10).flash, 1.0f);
    EXPECT_TRUE (grid.isFading());
    press.up();
    EXPECT_EQ (log[2], "released 10");

    log.clear();
    click (grid, middle (grid.padRect (10)));
    EXPECT_EQ (log, juce::StringArray ({ "pressed 10", "released 10" })); // already selected
    // The margin ends at 9, so this click hits no pad and the log keeps its two lines.
    click (grid, { 4.0f, 4.0f });
    EXPECT_EQ (log.size(), 2);
}

TEST_F (GridFixture, PadDragsSwapOnlyWhenEnabled)
{
    drag (grid, middle (grid.padRect (0)), middle (grid.padRect (5)));
    EXPECT_FALSE (log.contains ("swap 0 5"));

    grid.setPadDragEnabled (true);
    log.clear();
    MouseGesture gesture (grid);
    gesture.down (middle (grid.padRect (0)));
    // Three pixels count as an unsteady click, not a drag, so no target is marked yet.
    gesture.dragTo (middle (grid.padRect (0)).translated (3.0f, 0.0f)); // under the threshold
    EXPECT_EQ (grid.dropPadIndex(), -1);
    gesture.dragTo (middle (grid.padRect (5)));
    EXPECT_EQ (grid.dropPadIndex(), 5);
    renderToTestOutput (grid, "widgets/drum_pads_dragging");
    gesture.up();
    EXPECT_TRUE (log.contains ("swap 0 5"));
    EXPECT_EQ (grid.dropPadIndex(), -1);

    log.clear();
    // Pad 2 is 94 wide, so 20 pixels from its middle is still inside it. Source and target are the
    // same pad, and no swap may be reported.
    drag (grid, middle (grid.padRect (2)), middle (grid.padRect (2)).translated (20.0f, 0.0f));
    EXPECT_FALSE (log.joinIntoString (",").contains ("swap"));
}

TEST_F (GridFixture, RingMarkersShowOnsetRestAndOffStates)
{
    grid.setPadRings (6, 0b0001, 0b0010); // ring 0 on onsets, ring 1 on rests, rings 2 and 3 off
    // The bounds stay in component units at both scales; pixelAt gets the scale to find the
    // matching pixel in the larger image.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = render (grid, scale);
        const auto onset = grid.ringDotBounds (6, 0).toFloat().reduced (3.0f);
        EXPECT_TRUE (sameColour (pixelAt (image, onset.getCentre(), scale), token ("series.0")));

        const auto rest = grid.ringDotBounds (6, 1).toFloat().reduced (3.0f);
        // A rest marker is split along its diagonal: the lower right takes the ring's colour and
        // the upper left keeps the surface. Both samples are 2 pixels in from opposite corners of
        // the inner square.
        EXPECT_TRUE (sameColour (pixelAt (image, rest.getBottomRight().translated (-2.0f, -2.0f), scale), token ("series.1")));
        EXPECT_TRUE (sameColour (pixelAt (image, rest.getTopLeft().translated (2.0f, 2.0f), scale), ZIBColors::COLOR_SURFACE));

        const auto off = grid.ringDotBounds (6, 2).toFloat();
        EXPECT_TRUE (sameColour (pixelAt (image, off.getCentre(), scale), ZIBColors::COLOR_SURFACE));
        // An unassigned marker is outlined in its ring colour, an assigned one in the text colour.
        EXPECT_TRUE (sameColour (pixelAt (image, { off.getX() + 1.5f, off.getCentreY() }, scale), token ("series.2"), 8));
        // The inner square was reduced by 3, so going back 1.5 lands on the outline, the same 1.5
        // pixels from the marker's edge as the sample above.
        EXPECT_TRUE (sameColour (pixelAt (image, { onset.getX() - 1.5f, onset.getCentreY() }, scale), ZIBColors::COLOR_TEXT, 8));
    }
    renderToTestOutput (grid, "widgets/drum_pads_rings");
}

TEST_F (GridFixture, PadFillsFollowLoadFlashMuteSoloSelectionAndDrop)
{
    // Seven pixels in at half height is clear of the markers, which start 11 in near the top, and
    // of the two buttons at the bottom, so the sample shows the pad's fill alone.
    const auto inside = [this] (int pad) { const auto r = grid.padRect (pad).toFloat(); return juce::Point<float> (r.getX() + 7.0f, r.getCentreY()); };
    renderToTestOutput (grid, "widgets/drum_pads_default");
    EXPECT_TRUE (sameColour (sampleAt (grid, inside (0)), ZIBColors::COLOR_SURFACE_HIGHER));
    EXPECT_TRUE (sameColour (sampleAt (grid, { 3.0f, 3.0f }), ZIBColors::COLOR_WINDOW));

    grid.setPadLoaded (0, true);
    grid.setPadLabel (0, "Kick 909");
    grid.setPadNumberText (1, "C1");
    grid.setPadMuted (2, true);
    grid.setPadSoloed (2, true);
    grid.flashPad (4, token ("series.1"));
    grid.setSelectedPad (7);
    grid.setDropPad (9);
    const auto image = render (grid);
    EXPECT_TRUE (sameColour (pixelAt (image, inside (0)), ZIBColors::COLOR_SURFACE));
    // No tick has run since flashPad, so the flash is at full strength, which mixes in 85 percent
    // of its colour and leaves some of the fill.
    EXPECT_TRUE (sameColour (pixelAt (image, inside (4)), ZIBColors::COLOR_SURFACE_HIGHER.interpolatedWith (token ("series.1"), 0.85f), 2));
    EXPECT_TRUE (sameColour (pixelAt (image, grid.muteBounds (2).toFloat().getTopLeft().translated (3.0f, 3.0f)), ZIBColors::COLOR_ACCENT_ALERT));
    EXPECT_TRUE (sameColour (pixelAt (image, grid.soloBounds (2).toFloat().getTopLeft().translated (3.0f, 3.0f)), ZIBColors::COLOR_CONTROL_ACTIVE));
    // The selection shows in the border, not in the fill, so this samples 2.5 pixels from the left
    // edge.
    EXPECT_TRUE (sameColour (pixelAt (image, grid.padRect (7).toFloat().getTopLeft().translated (2.5f, 30.0f)), ZIBColors::COLOR_ACCENT));
    EXPECT_TRUE (sameColour (pixelAt (image, inside (9)),
                             ZIBColors::COLOR_SURFACE_HIGHER.interpolatedWith (ZIBColors::COLOR_CONTROL_ACTIVE, 0.55f), 2));
    renderToTestOutput (grid, "widgets/drum_pads_states");
}
} // namespace
