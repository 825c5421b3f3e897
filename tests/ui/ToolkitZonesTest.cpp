// The toolkit's handlers that are profiler zones: each pass through one is
// counted under the class's name and the handler's, while statistics run.

#include "support/JuceTestEnvironment.h"
#include "support/WidgetTestKit.h"
#include "support/ZonePasses.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/RefreshButton.h"
#include "ui/toolkit/ScaleToFit.h"
#include "ui/toolkit/Trace.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace kit = velka::test;
namespace trace = zib::ui::trace;

TEST (ToolkitZones, EachHandlerCountsItsPasses)
{
    zib::ui::RefreshButton button;
    button.setSize (24, 24);
    AccidentalTextLabel label;
    label.setText ("F# minor", juce::dontSendNotification);
    label.setSize (120, 24);
    juce::Component content;
    // The content is declared before the component that refers to it, so it is destroyed after it.
    zib::ui::ScaleToFit fit (content, 1440, 932);

    struct Case
    {
        const char* zone;
        // Drives the handler once or more. The lambdas refer to the locals above, so they may run
        // only inside this test.
        std::function<void()> pass;
    };
    // The timer row only pumps messages until a pass is counted, so the timer must already be
    // running when its turn comes. Keep the order of the rows.
    const Case cases[] = {
        { "ZibLookAndFeel::applyThemeColours", [] { kit::lookAndFeel().applyThemeColours(); } },
        { "AccidentalTextLabel::paint", [&] { kit::render (label); } },
        { "RefreshButton::paint", [&] { kit::render (button); } },
        { "RefreshButton::mouseDown", [&] { kit::click (button, { 12, 12 }); } },
        { "RefreshButton::timerCallback", [&] { kit::pumpUntil ([&] { return kit::passesOf ("RefreshButton::timerCallback") > 0; }); } },
        { "ScaleToFit::resized", [&] { fit.setSize (720, 466); } },
    };

    trace::setEnabled (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.zone);
        // Clears the counts of the row before, so that a pass counted here belongs to this row's
        // action.
        trace::reset();
        c.pass();
        // At least one, not exactly one: an action may run its handler several times.
        EXPECT_GE (kit::passesOf (c.zone), 1u);
    }
    // The statistics are shared state, so they are switched off and emptied for the tests that
    // follow.
    trace::setEnabled (false);
    trace::reset();
}
} // namespace
