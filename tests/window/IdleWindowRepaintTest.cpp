// The open editor on a desktop asks for no repaint once the host has stopped
// and the flashes of a busy pattern have faded: on every page whose drawing
// has nothing that moves by itself, its own 60 Hz tick runs without asking.

#include "support/JuceTestEnvironment.h"
#include "support/PlayingEditor.h"
#include "support/WidgetTestKit.h"
#include "widgets/RepaintProbe.h"

#include <gtest/gtest.h>

namespace
{
using velka::test::PlayingEditor;

TEST (IdleWindowRepaint, AStoppedHostAfterTheFlashesFadedRepaintsNothing)
{
    PlayingEditor host;
    velka::test::ScopedDesktopPeer peer (host.editor());
    auto& window = host.window();

    host.makeBusy();
    window.tick(); // publishes the busy pattern
    // Half a second of playing, with the window's own timer running between blocks.
    for (int round = 0; round < 30; ++round)
    {
        host.play (1.0 / 60.0);
        velka::test::pump (16);
    }
    ASSERT_GT (window.ringDisplay.state().tick, 0) << "the host played";
    host.stop();

    const auto& options = window.tabs.options();
    for (int page = 0; page < options.size(); ++page)
    {
        // The tape reels of the saturation card turn while it shows.
        if (options[page] == "Main Out")
            continue;
        SCOPED_TRACE (options[page]);
        window.tabs.setSelectedIndex (page, juce::sendNotification);
        ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! window.ringDisplay.isFading() && ! window.padGrid.isFading(); }))
            << "the flashes fade";
        velka::test::pump (100); // the page's first paints

        // About eighteen ticks without a request, once the page's first
        // paints are done (a loaded machine runs them late).
        velka::test::RepaintProbe probe (host.editor());
        velka::test::pumpUntil ([&] {
            probe.reset();
            velka::test::pump (300);
            return probe.requests() == 0;
        });
        EXPECT_EQ (probe.requests(), 0) << "asked for " << probe.pixels() << " pixels in " << probe.area().toString();
    }
    window.tabs.setSelectedIndex (1, juce::sendNotification);
    velka::test::renderToTestOutput (host.editor(), "window/idle_editor_after_a_busy_pattern");
}
} // namespace
