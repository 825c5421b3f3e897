/*
 * Drives a mixer widget through its setters, typed text and simulated mouse input, then checks
 * getters, field texts, reported callbacks, repaint requests and rendered pixels. The text
 * conversions are static functions and run from plain tables without a widget. One fixture owns a
 * mixer and a log of its callbacks, and a second adds a theme and a coordinate helper for mouse
 * and pixel checks. GoogleTest builds a new fixture for each test, so the log starts empty and a
 * count of calls covers that test alone. Repaint requests and drawing after a change are checked
 * on mixers created inside the tests.
 */
#include "ui/widgets/MixerWidget.h"

#include "support/WidgetTestKit.h"
#include "widgets/RepaintProbe.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using zib::ui::MixerWidget;

struct Call
{
    // Points at a string literal, so it stays valid as the vector grows. Compare it by content
    // with EXPECT_STREQ, since equal literals need not share an address.
    const char* what;
    int channel;
    int send;
    float value;
};

// A mixer at its design size that records every callback.
struct MixerFixture : testing::Test
{
    MixerFixture()
    {
        mixer.setSize (1400, 420);
        mixer.onVolumeChange = [this] (int ch, float v) { calls.push_back ({ "volume", ch, -1, v }); };
        mixer.onPanChange = [this] (int ch, float v) { calls.push_back ({ "pan", ch, -1, v }); };
        mixer.onSendChange = [this] (int ch, int s, float v) { calls.push_back ({ "send", ch, s, v }); };
        mixer.onCutoffChange = [this] (int ch, float v) { calls.push_back ({ "cutoff", ch, -1, v }); };
        mixer.onFilterToggle = [this] (int ch, bool on) { calls.push_back ({ "filter", ch, -1, on ? 1.0f : 0.0f }); };
        mixer.onMuteChange = [this] (int ch, bool on) { calls.push_back ({ "mute", ch, -1, on ? 1.0f : 0.0f }); };
        mixer.onSoloChange = [this] (int ch, bool on) { calls.push_back ({ "solo", ch, -1, on ? 1.0f : 0.0f }); };
    }

    // Types a text into a value field the way a user does: open, type, Return.
    void type (int channel, int row, const juce::String& text)
    {
        // The assertion below returns from this helper, not from the test that called it. After
        // such a failure the caller still runs its own checks.
        auto& field = mixer.valueField (channel, row);
        field.showEditor();
        auto* editor = field.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        // The false suppresses the editor's change message, so nothing is committed until the
        // editor closes.
        editor->setText (text, false);
        // The false means "do not discard": the text is committed as Return would do. Passing true
        // would drop the typed text and the owner would hear nothing.
        field.hideEditor (false);
    }

    MixerWidget mixer;
    std::vector<Call> calls;
};

// Maps a frequency to a knob position from 0 to 1 on a logarithmic scale, the inverse of 20 *
// 1000^position. 20 Hz gives 0, 20000 Hz gives 1 and 1000 Hz gives ln 50 / ln 1000, about 0.5663.
// The frequency must be above zero for the logarithm to exist.
double cutoffPosition (double hz) { return std::log (hz / 20.0) / std::log (1000.0); }

TEST (MixerValues, FormatTable)
{
    struct Case
    {
        int row;
        double value;
        const char* expected;
    };
    // The close pairs pin down the rounding. -59.995 dB already reads as "-inf" while -59.5 keeps
    // its number, and a pan of 0.004 is under half a percent, so it reads as centred. Position
    // 0.5663 is about 999.8 Hz, which rounds to 1000 and takes the "k" form, whereas 999.4 Hz
    // rounds down and stays "999".
    const Case cases[] = {
        { MixerWidget::volumeRow, -60.0, "-inf" },  { MixerWidget::volumeRow, -59.995, "-inf" },
        { MixerWidget::volumeRow, -59.5, "-59.5" }, { MixerWidget::volumeRow, -6.0, "-6.0" },
        { MixerWidget::volumeRow, 6.0, "6.0" },     { MixerWidget::panRow, 0.0, "C" },
        { MixerWidget::panRow, -0.35, "L35" },      { MixerWidget::panRow, 1.0, "R100" },
        { MixerWidget::panRow, 0.004, "C" },        { MixerWidget::sendARow, 0.5, "50%" },
        { MixerWidget::sendBRow, 1.0, "100%" },     { MixerWidget::cutoffRow, 0.0, "20" },
        { MixerWidget::cutoffRow, 0.5663, "1.0k" }, { MixerWidget::cutoffRow, 1.0, "20.0k" },
        { MixerWidget::cutoffRow, cutoffPosition (440.0), "440" },
        { MixerWidget::cutoffRow, cutoffPosition (999.4), "999" },
        { 7, 0.0, "20" }, // any other row reads as a cutoff
    };
    for (const auto& c : cases)
    {
        // The loop shares one expectation, so the trace is what tells which row of the table
        // failed.
        SCOPED_TRACE (testing::Message() << "row " << c.row << " value " << c.value);
        EXPECT_EQ (MixerWidget::formatValue (c.row, c.value), juce::String (c.expected));
    }
}

TEST (MixerValues, ParseTable)
{
    struct Case
    {
        int row;
        const char* text;
        bool accepted;
        double expected;
    };
    // Numbers outside a row's range are accepted and clamped: "+12" becomes 6 dB, "r300" a full
    // right pan, "10" the 20 Hz end. A pan of "0.5" or "-0.25" is taken as a position, but "1" is
    // one percent and gives 0.01, not full right. Text without a number is rejected unless it is a
    // known word such as "inf" or "centre". The 0.0 in a rejected row only fills the struct and is
    // not compared.
    const Case cases[] = {
        { MixerWidget::volumeRow, "-3 dB", true, -3.0 },   { MixerWidget::volumeRow, "inf", true, -60.0 },
        { MixerWidget::volumeRow, "-INF", true, -60.0 },   { MixerWidget::volumeRow, "+12", true, 6.0 },
        { MixerWidget::volumeRow, " -80db ", true, -60.0 }, { MixerWidget::volumeRow, "loud", false, 0.0 },
        { MixerWidget::volumeRow, "", false, 0.0 },        { MixerWidget::volumeRow, "   ", false, 0.0 },
        { MixerWidget::panRow, "centre", true, 0.0 },      { MixerWidget::panRow, "Center", true, 0.0 },
        { MixerWidget::panRow, "c", true, 0.0 },           { MixerWidget::panRow, "L100", true, -1.0 },
        { MixerWidget::panRow, "l50", true, -0.5 },        { MixerWidget::panRow, "R 25", true, 0.25 },
        { MixerWidget::panRow, "0.5", true, 0.5 },         { MixerWidget::panRow, "50", true, 0.5 },
        { MixerWidget::panRow, "1", true, 0.01 },          { MixerWidget::panRow, "-0.25", true, -0.25 },
        { MixerWidget::panRow, "L", false, 0.0 },          { MixerWidget::panRow, "r300", true, 1.0 },
        { MixerWidget::sendARow, "50%", true, 0.5 },       { MixerWidget::sendBRow, "150 %", true, 1.0 },
        { MixerWidget::sendARow, "-5", true, 0.0 },        { MixerWidget::sendARow, "%", false, 0.0 },
        { MixerWidget::cutoffRow, "1.5k", true, cutoffPosition (1500.0) },
        { MixerWidget::cutoffRow, "1000 Hz", true, cutoffPosition (1000.0) },
        { MixerWidget::cutoffRow, "10", true, 0.0 },       { MixerWidget::cutoffRow, "25 kHz", true, 1.0 },
        { MixerWidget::cutoffRow, "20", true, 0.0 },       { MixerWidget::cutoffRow, "khz", false, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << " text '" << c.text << "'");
        const auto value = MixerWidget::parseValue (c.row, c.text);
        // Must be an ASSERT: the value is dereferenced below, and an empty optional holds nothing
        // to read. A mismatch therefore ends the whole table, not just this case.
        ASSERT_EQ (value.has_value(), c.accepted);
        if (c.accepted)
        {
            EXPECT_NEAR (*value, c.expected, 1e-9);
        }
    }
}

TEST_F (MixerFixture, TypedValuesSetTheKnobAndCallTheOwner)
{
    // The starting value differs from the typed one, so the edit is a real change. The setter
    // itself logs nothing, which is why the single call expected below can only come from the
    // typing.
    mixer.setVolumeDb (3, -12.0f);
    type (3, MixerWidget::volumeRow, "-3 dB");
    EXPECT_FLOAT_EQ (mixer.volumeDb (3), -3.0f);
    // Stops the test before calls[0] is read from an empty log.
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_STREQ (calls[0].what, "volume");
    EXPECT_EQ (calls[0].channel, 3);
    EXPECT_FLOAT_EQ (calls[0].value, -3.0f);
    // The field shows the value formatted anew, not the typed text: "-3 dB" comes back as "-3.0".
    EXPECT_EQ (mixer.valueField (3, MixerWidget::volumeRow).getText(), "-3.0");

    type (3, MixerWidget::panRow, "L100");
    EXPECT_FLOAT_EQ (mixer.pan (3), -1.0f);
    type (3, MixerWidget::cutoffRow, "1.5k");
    // The knob moves in steps of 0.0001, so a typed frequency can land up to half a step away.
    // 1500 Hz is position 0.62502 and snaps to 0.6250, well within this tolerance.
    EXPECT_NEAR (mixer.cutoff (3), cutoffPosition (1500.0), 1e-4);
    type (3, MixerWidget::sendBRow, "40%");
    EXPECT_FLOAT_EQ (mixer.send (3, 1), 0.4f);
    // One call for each of the four edits, volume, pan, cutoff and send, so the send is the last
    // entry at index 3.
    ASSERT_EQ (calls.size(), 4u);
    EXPECT_STREQ (calls[3].what, "send");
    EXPECT_EQ (calls[3].send, 1);
    velka::test::renderToTestOutput (mixer, "widgets/mixer_typed");
}

TEST_F (MixerFixture, RejectedTextRestoresTheValue)
{
    mixer.setVolumeDb (0, -12.0f);
    type (0, MixerWidget::volumeRow, "loud");
    EXPECT_FLOAT_EQ (mixer.volumeDb (0), -12.0f);
    EXPECT_EQ (mixer.valueField (0, MixerWidget::volumeRow).getText(), "-12.0");
    // Covers both steps: neither the setter nor the refused text may reach the owner.
    EXPECT_TRUE (calls.empty());
}

TEST_F (MixerFixture, AFieldBeingEditedIsNeverRewritten)
{
    mixer.setVolumeDb (0, -12.0f);
    auto& field = mixer.valueField (0, MixerWidget::volumeRow);
    field.showEditor();
    // Without an open editor getCurrentTextEditor() returns null, and the next lines would
    // dereference it.
    ASSERT_TRUE (field.isBeingEdited());
    field.getCurrentTextEditor()->setText ("-2", false);
    mixer.setVolumeDb (0, -20.0f); // the owner pushes a value while the user types
    EXPECT_EQ (field.getCurrentTextEditor()->getText(), "-2");
    EXPECT_EQ (mixer.valueField (0, MixerWidget::panRow).getText(), "C"); // the other fields follow
    field.hideEditor (false);
    // The typed text wins over the -20 pushed in the meantime, because closing the editor commits
    // it as a new value.
    EXPECT_FLOAT_EQ (mixer.volumeDb (0), -2.0f);
    EXPECT_EQ (field.getText(), "-2.0");
    EXPECT_EQ (field.getTooltip(), "Click to type a value");
}

TEST_F (MixerFixture, SettersClampSnapAndNeverCallBack)
{
    mixer.setVolumeDb (1, 12.0f);
    // -6.3 lies 0.2 from -6.5 and 0.3 from -6.0, so the nearest step is the lower one.
    mixer.setVolumeDb (2, -6.3f);
    mixer.setPan (1, -0.35f);
    mixer.setSend (1, 0, 0.5f);
    // Sends are numbered 0 and 1, so this index is out of range. It must be dropped silently, and
    // the empty log below covers that too.
    mixer.setSend (1, 2, 0.5f);
    mixer.setCutoff (1, 0.5663f);
    mixer.setFilterEnabled (1, true);
    mixer.setMute (1, true);
    mixer.setSolo (1, true);
    // Checked after the whole run of setters, before anything else could add to the log. An owner
    // can therefore push state into the mixer from its own handler without starting a loop.
    EXPECT_TRUE (calls.empty());

    EXPECT_FLOAT_EQ (mixer.volumeDb (1), 6.0f);
    EXPECT_FLOAT_EQ (mixer.volumeDb (2), -6.5f); // snapped to the 0.5 dB step
    EXPECT_EQ (mixer.valueField (1, MixerWidget::panRow).getText(), "L35");
    EXPECT_EQ (mixer.valueField (1, MixerWidget::cutoffRow).getText(), "1.0k");
    EXPECT_EQ (mixer.valueField (1, MixerWidget::sendARow).getText(), "50%");
    EXPECT_TRUE (mixer.isFilterEnabled (1));
    EXPECT_TRUE (mixer.isMuted (1));
    EXPECT_TRUE (mixer.isSoloed (1));
    velka::test::renderToTestOutput (mixer, "widgets/mixer_setters");
}

TEST_F (MixerFixture, InvalidChannelsAndSendsAreIgnoredAndGettersGiveDefaults)
{
    // With four channels the valid indices are 0 to 3, so 4 below is the first one out of range.
    mixer.setChannelCount (4);
    mixer.setVolumeDb (4, -20.0f);
    mixer.setMute (7, true);
    // The ignored -20 does not show up here: an invalid channel reads as 0 dB, which is neither
    // the value passed in nor the knob's -6 dB reset value.
    EXPECT_FLOAT_EQ (mixer.volumeDb (4), 0.0f);
    EXPECT_FALSE (mixer.isMuted (7));
    EXPECT_FLOAT_EQ (mixer.cutoff (-1), 1.0f);
    EXPECT_FLOAT_EQ (mixer.send (0, 5), 0.0f);
    EXPECT_EQ (mixer.sendName (2), juce::String());
    // Accessors clamp instead.
    EXPECT_EQ (&mixer.volumeSlider (99), &mixer.volumeSlider (15));
    // Comparing addresses proves that both calls return the same slider, not just two with equal
    // settings. For channels the clamp above goes to 15 although four are shown, so it follows the
    // strips that exist and not the current count.
    EXPECT_EQ (&mixer.sendSlider (0, -3), &mixer.sendSlider (0, 0));
    EXPECT_EQ (&mixer.sendSlider (0, 9), &mixer.sendSlider (0, 1));
    // A row past the end falls back to the cutoff knob, matching formatValue, which reads an
    // unknown row as a cutoff.
    EXPECT_EQ (&mixer.knobForRow (0, 9), &mixer.cutoffSlider (0));
    velka::test::renderToTestOutput (mixer, "widgets/mixer_4_channels");
}

TEST_F (MixerFixture, ChannelCountIsClampedAndHidesTheRest)
{
    mixer.setChannelCount (0);
    EXPECT_EQ (mixer.channelCount(), 1);
    mixer.setChannelCount (40);
    EXPECT_EQ (mixer.channelCount(), 16);

    mixer.setSize (876, 420);
    mixer.setChannelCount (8);
    // A column of 76 px on the left holds the captions, and the strips share the rest: (876 - 76)
    // / 8 = 100.
    EXPECT_EQ (mixer.stripWidth(), 100);
    // The light is centred in its strip: the first strip runs from 76 to 176 with its centre at
    // 126, and half of the 28 px light to the left of that is 112.
    EXPECT_EQ (mixer.lightBounds (0), juce::Rectangle<int> (112, 10, 28, 28));
    EXPECT_TRUE (mixer.volumeSlider (7).isVisible());
    EXPECT_FALSE (mixer.volumeSlider (8).isVisible());
    EXPECT_FALSE (mixer.muteButton (15).isVisible());
    EXPECT_FALSE (mixer.valueField (12, 0).isVisible());

    // With eight channels shown, index 9 is out of range although its strip still exists, so the
    // light is not stored.
    mixer.setChannelLight (9, 1.0f, juce::Colours::red);
    EXPECT_FLOAT_EQ (mixer.lightLevel (9), 0.0f);
}

TEST_F (MixerFixture, CrampedStripsDropTheValueFields)
{
    struct Case
    {
        int width;
        int height;
        bool fields;
    };
    // Design size: fields shown. A short widget (R < 20) or narrow strips: the knob alone, at least 8 px.
    const Case cases[] = { { 1400, 420, true }, { 1400, 200, false }, { 300, 420, false }, { 80, 120, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);
        // JUCE calls resized() from within setSize when the size changes, so the bounds read below
        // already belong to the new layout.
        mixer.setSize (c.width, c.height);
        EXPECT_EQ (mixer.valueField (0, 0).isVisible(), c.fields);
        const auto knob = mixer.volumeSlider (0).getBounds();
        EXPECT_GE (knob.getWidth(), 8);
        EXPECT_EQ (knob.getWidth(), knob.getHeight());
        // The narrowest case leaves 80 - 76 = 4 px for sixteen strips. A width found by
        // subtracting margins from that could turn negative, and this guards against it.
        for (auto* button : { &mixer.muteButton (0), &mixer.soloButton (0), &mixer.filterButton (0) })
            EXPECT_GE (button->getWidth(), 0);
        velka::test::renderToTestOutput (mixer, "widgets/mixer_size_" + juce::String (c.width) + "x" + juce::String (c.height));
        if (! c.fields)
        {
            // The knob's centre must match the strip's centre, which starts after the 76 px
            // caption column. With the value field shown the two share the strip, so this holds
            // only when the field is dropped.
            EXPECT_EQ (knob.getX(), 76 + mixer.stripWidth() / 2 - knob.getWidth() / 2); // centred alone
        }
    }
}

TEST_F (MixerFixture, LightsClampAndTransparentMeansAccent)
{
    mixer.setChannelLight (0, 2.0f, juce::Colours::transparentBlack);
    EXPECT_FLOAT_EQ (mixer.lightLevel (0), 1.0f);
    mixer.setChannelLight (1, -1.0f, juce::Colours::red);
    EXPECT_FLOAT_EQ (mixer.lightLevel (1), 0.0f);
    // NaN compares false with both bounds, so an ordinary clamp would let it through and it would
    // then reach the drawing. It has to end up as an unlit 0.
    mixer.setChannelLight (2, std::numeric_limits<float>::quiet_NaN(), juce::Colours::red);
    EXPECT_FLOAT_EQ (mixer.lightLevel (2), 0.0f);
    // Has to come before clearLights(), or the picture would show no lit light at all.
    velka::test::renderToTestOutput (mixer, "widgets/mixer_lights");
    mixer.clearLights();
    EXPECT_FLOAT_EQ (mixer.lightLevel (0), 0.0f);
}

TEST_F (MixerFixture, SendNamesCaptionsAndEnabling)
{
    mixer.setSendName (0, "Aux A");
    // There is no send 3, so the name goes nowhere and the checks below still see the names of
    // sends 0 and 1 unaffected.
    mixer.setSendName (3, "Nope");
    EXPECT_EQ (mixer.sendName (0), "Aux A");
    // A send's name belongs to the whole row, so the tooltip must change on every strip. The loop
    // runs to kMaxChannels so that a strip that is hidden now is right once it is shown.
    for (int ch = 0; ch < MixerWidget::kMaxChannels; ++ch)
        EXPECT_EQ (mixer.sendSlider (ch, 0).getTooltip(), "Aux A level");
    EXPECT_EQ (mixer.sendSlider (0, 1).getTooltip(), "Send B level");

    mixer.setSendCaption (1, "Pre Fader");
    EXPECT_EQ (mixer.sendCaption (1), "Pre Fader");

    mixer.setSendEnabled (1, false);
    EXPECT_FALSE (mixer.isSendEnabled (1));
    for (int ch = 0; ch < MixerWidget::kMaxChannels; ++ch)
    {
        EXPECT_FALSE (mixer.sendSlider (ch, 1).isEnabled());
        // JUCE stores a component's alpha in eight bits, so 0.35 comes back slightly off, by up to
        // a step of about 0.004.
        EXPECT_NEAR (mixer.sendSlider (ch, 1).getAlpha(), 0.35f, 0.01f);
        EXPECT_FALSE (mixer.valueField (ch, MixerWidget::sendBRow).isEnabled());
        // Disabling one send must leave the other row alone.
        EXPECT_TRUE (mixer.sendSlider (ch, 0).isEnabled());
    }
    velka::test::renderToTestOutput (mixer, "widgets/mixer_sends");
}

TEST_F (MixerFixture, KnobsCarryTheirRangesResetValuesAndRoles)
{
    struct Case
    {
        int row;
        const char* role;
        double min, max, interval, reset;
    };
    // The cutoff reset is written as a float widened to double, because the default has passed
    // through a float. 0.5663 as a double differs from it by far more than the few units in the
    // last place that EXPECT_DOUBLE_EQ allows.
    const Case cases[] = {
        { MixerWidget::volumeRow, "volume", -60.0, 6.0, 0.5, -6.0 },
        { MixerWidget::panRow, "pan", -1.0, 1.0, 0.01, 0.0 },
        { MixerWidget::sendARow, "sendA", 0.0, 1.0, 0.01, 0.0 },
        { MixerWidget::sendBRow, "sendB", 0.0, 1.0, 0.01, 0.0 },
        { MixerWidget::cutoffRow, "cutoff", 0.0, 1.0, 0.0001, (double) 0.5663f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.role);
        auto& knob = mixer.knobForRow (5, c.row);
        // The role is a property on the component, where drawing code can look it up without
        // knowing the mixer's type. Renaming one here means changing whatever reads "zibMixerRole"
        // too.
        EXPECT_EQ (knob.getProperties()["zibMixerRole"].toString(), c.role);
        EXPECT_DOUBLE_EQ (knob.getMinimum(), c.min);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), c.max);
        EXPECT_DOUBLE_EQ (knob.getInterval(), c.interval);
        EXPECT_DOUBLE_EQ (knob.defaultValue, c.reset);
    }
    EXPECT_EQ (mixer.muteButton (0).getProperties()["zibMixerRole"].toString(), "mute");
    EXPECT_EQ (mixer.filterButton (0).getProperties()["zibMixerRole"].toString(), "filter");
}
} // namespace

// ---------------------------------------------------------------------------
// Mouse, repaint and drawing, with the test kit and its theme.

namespace
{
using namespace velka::test;

// Adds what mouse and pixel tests need. The theme is a member of the derived struct, so it is
// created after the mixer and destroyed before it.
struct MixerKitFixture : MixerFixture
{
    // Converts the centre from the child's own coordinates to the mixer's, since the mouse helpers
    // take positions relative to the component they are given, here the mixer.
    juce::Point<float> centreOf (juce::Component& c) { return mixer.getLocalPoint (&c, c.getLocalBounds().toFloat().getCentre()); }

    ScopedTestTheme theme;
};

TEST_F (MixerKitFixture, DoubleClickResetsAKnobAndTellsTheOwner)
{
    // Away from the -6 dB reset value, so that the double click causes a change worth reporting.
    mixer.setVolumeDb (2, -30.0f);
    doubleClick (mixer, centreOf (mixer.volumeSlider (2)));
    EXPECT_FLOAT_EQ (mixer.volumeDb (2), -6.0f);
    // The knob has its new value at once, but the callback arrives through the message loop.
    // Reading calls.back() without this wait could hit an empty vector.
    ASSERT_TRUE (pumpUntil ([this] { return ! calls.empty(); }));
    EXPECT_STREQ (calls.back().what, "volume");
    EXPECT_EQ (calls.back().channel, 2);
    EXPECT_FLOAT_EQ (calls.back().value, -6.0f);
    EXPECT_EQ (mixer.valueField (2, MixerWidget::volumeRow).getText(), "-6.0");

    mixer.setCutoff (2, 0.1f);
    doubleClick (mixer, centreOf (mixer.cutoffSlider (2)));
    EXPECT_FLOAT_EQ (mixer.cutoff (2), 0.5663f);
    // The reset notifies asynchronously, like any slider change by the user.
    EXPECT_TRUE (pumpUntil ([this] { return mixer.valueField (2, MixerWidget::cutoffRow).getText() == "1.0k"; }));
}

TEST_F (MixerKitFixture, SingleClickDragsAndRightClickNeverMoves)
{
    const auto knob = centreOf (mixer.panSlider (1));
    // Upwards on screen is negative y, and dragging a rotary knob upwards raises its value, here
    // from centre to the right.
    drag (mixer, knob, knob.translated (0.0f, -40.0f));
    EXPECT_GT (mixer.pan (1), 0.0f);
    ASSERT_TRUE (pumpUntil ([this] { return ! calls.empty(); }));
    EXPECT_STREQ (calls.back().what, "pan");

    // The menu opens a real window, so the mixer gets one too.
    const float before = mixer.pan (1);
    {
        // Limited to this block, so the window is gone again before the menu is examined directly
        // below.
        ScopedDesktopPeer peer (mixer);
        rightClick (mixer, knob);
        pump (20);
        EXPECT_FLOAT_EQ (mixer.pan (1), before);
        // An open menu would outlive this block and take later mouse events. The pump after it
        // lets the dismissal be processed while the window still exists.
        juce::PopupMenu::dismissAllActiveMenus();
        pump (20);
    }

    // The menu holds exactly one item, which resets.
    auto menu = mixer.panSlider (1).resetMenu();
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back (it.getItem());
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, "Reset to Default");
    // Runs the item's action directly, without opening the menu, and the knob must be reset as
    // soon as it returns.
    items[0].action();
    EXPECT_FLOAT_EQ (mixer.pan (1), 0.0f);
}

TEST_F (MixerKitFixture, ButtonsReportTheirNewStates)
{
    // Starting muted makes the click switch the mute off, so the reported 0.0 shows that the
    // callback carries the new state and not the old one.
    mixer.setMute (4, true);
    EXPECT_TRUE (calls.empty()); // setters never call back
    click (mixer, centreOf (mixer.muteButton (4)));
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_STREQ (calls[0].what, "mute");
    EXPECT_EQ (calls[0].channel, 4);
    EXPECT_EQ (calls[0].value, 0.0f);
    EXPECT_FALSE (mixer.isMuted (4));

    click (mixer, centreOf (mixer.soloButton (4)));
    click (mixer, centreOf (mixer.filterButton (4)));
    // The log was not cleared, so the mute call stays at index 0 and the two clicks add indices 1
    // and 2.
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_STREQ (calls[1].what, "solo");
    EXPECT_EQ (calls[1].value, 1.0f);
    EXPECT_STREQ (calls[2].what, "filter");
    EXPECT_EQ (calls[2].value, 1.0f);
    EXPECT_TRUE (mixer.isFilterEnabled (4));
    EXPECT_TRUE (mixer.filterButton (4).getToggleState());
}

TEST (MixerRepaint, UnchangedLightRepaintsNothingAndAChangeOnlyItsSquare)
{
    MixerWidget mixer;
    mixer.setSize (1400, 420);
    mixer.setChannelLight (5, 0.5f, juce::Colours::transparentBlack);
    // Declared after the mixer so that it is destroyed first: its destructor takes the recorder
    // off the component, which must still be alive. Attaching it here also leaves the first light
    // change out of the count.
    RepaintProbe probe (mixer);

    mixer.setChannelLight (5, 0.5f, juce::Colours::transparentBlack);
    mixer.setChannelLight (5, 0.5f, juce::Colours::transparentBlack);
    EXPECT_EQ (probe.requests(), 0);

    mixer.setChannelLight (5, 0.75f, juce::Colours::transparentBlack);
    EXPECT_EQ (probe.requests(), 1);
    EXPECT_EQ (probe.area(), mixer.lightBounds (5));

    probe.reset();
    mixer.setChannelLight (5, 0.75f, juce::Colours::red); // a new colour alone counts as a change
    mixer.setChannelLight (6, 2.0f, juce::Colours::red);
    mixer.setChannelLight (6, 1.0f, juce::Colours::red); // 2 was stored as 1
    // Three calls but two requests: the colour change on light 5 and the first call on light 6.
    // The third asks for the level and colour already stored, so it repaints nothing.
    EXPECT_EQ (probe.requests(), 2);
    EXPECT_EQ (probe.area(), mixer.lightBounds (5).getUnion (mixer.lightBounds (6)));

    probe.reset();
    mixer.clearLights();
    EXPECT_EQ (probe.requests(), 2); // only the lit ones
    mixer.clearLights();
    // The count was not reset, so an unchanged 2 means that clearing lights that are already dark
    // asks for no repaint.
    EXPECT_EQ (probe.requests(), 2);
}

TEST_F (MixerKitFixture, KnobArcsButtonsAndLightsDrawInTheirRoleColours)
{
    auto& pan = mixer.panSlider (0);
    const auto knob = pan.getBounds().toFloat();
    const float d = std::min (knob.getWidth(), knob.getHeight());
    const auto c = knob.getCentre();
    // Gives the point on the knob's ring at an angle measured clockwise from the top. The cosine
    // is negated because y grows downwards: angle 0 gives (0, -1), straight above the centre.
    // 0.435 of the diameter is the radius at which the arc is sampled.
    const auto onTrack = [&] (float angle) { return c + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (0.435f * d); };
    const auto params = pan.getRotaryParameters();
    // Halfway through the knob's travel, which is where a centred pan points and where its arc
    // starts.
    const float middle = (params.startAngleRadians + params.endAngleRadians) / 2.0f;
    const auto leftOfTop = onTrack (middle - 0.2f);

    const auto image = render (mixer);
    const auto track = pixelAt (image, leftOfTop);
    // This first picture also supplies the bare track colour that the check to the right of the
    // top compares with later.
    EXPECT_FALSE (sameColour (track, token ("series.1"), 20)); // a centred pan shows no arc

    // All the states are set before one render, so the checks below read a single picture. The pan
    // to the left must fill the ring left of the top and leave the right side as bare track.
    mixer.setPan (0, -0.5f);
    mixer.setVolumeDb (0, -60.0f);
    mixer.setMute (0, true);
    mixer.setChannelLight (0, 1.0f, juce::Colours::transparentBlack);
    mixer.setChannelLight (1, 1.0f, token ("series.2"));
    const auto lit = render (mixer);
    EXPECT_TRUE (sameColour (pixelAt (lit, leftOfTop), token ("series.1"), 2));
    EXPECT_TRUE (sameColour (pixelAt (lit, onTrack (middle + 0.2f)), track, 2)); // nothing right of the top
    const auto mute = mixer.muteButton (0).getBounds().toFloat();
    EXPECT_TRUE (sameColour (pixelAt (lit, mute.getTopLeft().translated (3.0f, 3.0f)), ZIBColors::COLOR_ACCENT_ALERT));
    EXPECT_TRUE (sameColour (pixelAt (lit, mixer.lightBounds (0).toFloat().getTopLeft().translated (4.0f, 4.0f)), ZIBColors::COLOR_ACCENT));
    EXPECT_TRUE (sameColour (pixelAt (lit, mixer.lightBounds (1).toFloat().getTopLeft().translated (4.0f, 4.0f)), token ("series.2")));

    // A volume knob at its minimum shows no arc at its start.
    const auto vol = mixer.volumeSlider (0).getBounds().toFloat();
    const auto vc = vol.getCentre();
    const float vd = std::min (vol.getWidth(), vol.getHeight());
    // Just past the start of the travel, where an arc of any length would show first. The start
    // angle comes from the pan knob, so this relies on both knobs using the same rotary range.
    const auto nearStart = vc + juce::Point<float> (std::sin (params.startAngleRadians + 0.15f), -std::cos (params.startAngleRadians + 0.15f)) * (0.435f * vd);
    EXPECT_FALSE (sameColour (pixelAt (lit, nearStart), token ("series.0"), 20));
    renderToTestOutput (mixer, "widgets/mixer_states");
}

TEST_F (MixerKitFixture, DisabledSendDrawsItsArcGreyed)
{
    // At full level the arc spans the whole travel, so the point sampled in the middle of it is
    // sure to lie on the arc.
    mixer.setSend (0, 1, 1.0f);
    const auto knob = mixer.sendSlider (0, 1).getBounds().toFloat();
    const float d = std::min (knob.getWidth(), knob.getHeight());
    const auto params = mixer.sendSlider (0, 1).getRotaryParameters();
    const float angle = (params.startAngleRadians + params.endAngleRadians) / 2.0f;
    // Knobs and fields fade to 0.35 alpha when disabled; read the arc with the fade undone.
    const auto point = knob.getCentre() + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (0.435f * d);
    // Proves that the sampled point shows the arc in its full colour before the send is disabled.
    // Otherwise a wrong position could go unnoticed.
    EXPECT_TRUE (sameColour (sampleAt (mixer, point), token ("series.3"), 2));
    mixer.setSendEnabled (1, false);
    mixer.sendSlider (0, 1).setAlpha (1.0f);
    const auto grey = sampleAt (mixer, point);
    // A disabled arc keeps a fifth of its saturation, while hue and brightness stay the same.
    const auto expected = token ("series.3").withSaturation (token ("series.3").getSaturation() * 0.2f);
    EXPECT_TRUE (sameColour (grey, expected, 3)) << grey.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    // Puts the fade back so that the saved picture shows the send as a user would see it.
    mixer.sendSlider (0, 1).setAlpha (0.35f);
    renderToTestOutput (mixer, "widgets/mixer_send_disabled");
}

TEST_F (MixerKitFixture, RendersAtEveryChannelCountAndSize)
{
    // Every shown channel has its light: bordered, unlit (the surface colour).
    const auto expectLights = [&] (const juce::Image& image, int count) {
        for (int i = 0; i < count; ++i)
        {
            SCOPED_TRACE (i);
            const auto light = mixer.lightBounds (i).toFloat();
            EXPECT_LE (light.getRight(), (float) mixer.getWidth());
            EXPECT_TRUE (sameColour (pixelAt (image, { light.getX() + 3.5f, light.getBottom() - 0.5f }), ZIBColors::COLOR_BORDER));
            EXPECT_TRUE (sameColour (pixelAt (image, light.getTopLeft().translated (4.5f, 4.5f)), ZIBColors::COLOR_SURFACE));
        }
    };
    // Caption text low in a send row's caption column: only a two-line caption reaches there.
    const auto captionInk = [&] (const juce::Image& image, int row) {
        // Scans from 6 px below the row's centre to its lower edge, inside the 76 px caption
        // column, and counts the pixels that differ from the plain surface. A single centred line
        // stays above that band and gives 0.
        const int r = mixer.rowHeight();
        const int centre = mixer.knobForRow (0, row).getBounds().getCentreY();
        int ink = 0;
        for (int y = centre + 6; y < centre + r / 2; ++y)
            for (int x = 4; x < 66; ++x)
                ink += image.getPixelAt (x, y) == ZIBColors::COLOR_SURFACE ? 0 : 1;
        return ink;
    };

    const auto plain = render (mixer);
    expectLights (plain, 16);
    EXPECT_EQ (captionInk (plain, MixerWidget::sendARow), 0);
    EXPECT_EQ (captionInk (plain, MixerWidget::sendBRow), 0);
    renderToTestOutput (mixer, "widgets/mixer_default");

    mixer.setSendName (0, "Aux A");
    mixer.setSendName (1, "Aux B");
    mixer.setSendCaption (0, "Post Fader");
    mixer.setSendCaption (1, "Pre Fader");
    const auto captions = render (mixer);
    EXPECT_GT (captionInk (captions, MixerWidget::sendARow), 5);
    EXPECT_GT (captionInk (captions, MixerWidget::sendBRow), 5);
    // The volume row has no second line, so the send captions must not spill into it.
    EXPECT_EQ (captionInk (captions, MixerWidget::volumeRow), 0);
    renderToTestOutput (mixer, "widgets/mixer_captions");

    mixer.setSize (876, 420);
    mixer.setChannelCount (8);
    const auto eight = render (mixer);
    expectLights (eight, 8);
    EXPECT_FALSE (mixer.volumeSlider (8).isVisible());
    // Eight strips share the width: the last light sits in the last hundred pixels.
    EXPECT_GT (mixer.lightBounds (7).getX(), 876 - 100);
    renderToTestOutput (mixer, "widgets/mixer_8_channels");

    mixer.setSize (500, 200);
    mixer.setChannelCount (16);
    const auto cramped = render (mixer);
    expectLights (cramped, 16);
    EXPECT_FALSE (mixer.valueField (15, MixerWidget::volumeRow).isVisible());
    EXPECT_TRUE (mixer.volumeSlider (15).isVisible());
    // The frame all round.
    for (const auto& edge : { juce::Point<float> (1.0f, 100.0f), juce::Point<float> (498.5f, 100.0f), juce::Point<float> (250.0f, 198.5f) })
        EXPECT_TRUE (sameColour (pixelAt (cramped, edge), ZIBColors::COLOR_BORDER));
    renderToTestOutput (mixer, "widgets/mixer_cramped");
}
} // namespace

// The mixer keeps its strips in an image between paints: whatever changes
// afterwards shows exactly as on a mixer drawn for the first time.
TEST (MixerDrawing, ChangesAfterAPaintShowAsOnAFreshMixer)
{
    // Declared before the mixers so that it outlives all of them and applies to each render that
    // is compared.
    velka::test::ScopedTestTheme theme;
    // The edits build on each other, so their order matters: clearLights() needs the lights set
    // just before it. Each must also change the picture by itself, since a step that leaves it
    // identical fails the test.
    const std::vector<std::function<void (MixerWidget&)>> edits {
        [] (MixerWidget& m) { m.setVolumeDb (3, -30.0f); },
        [] (MixerWidget& m) { m.setPan (4, -1.0f); },
        [] (MixerWidget& m) { m.setSend (5, 0, 0.8f); },
        [] (MixerWidget& m) { m.setCutoff (6, 0.1f); },
        [] (MixerWidget& m) { m.setFilterEnabled (7, true); },
        [] (MixerWidget& m) { m.setMute (8, true); },
        [] (MixerWidget& m) { m.setSolo (9, true); },
        [] (MixerWidget& m) { m.setChannelLight (10, 1.0f, juce::Colours::red); },
        [] (MixerWidget& m) { m.setChannelLight (10, 0.5f, juce::Colours::red); },
        [] (MixerWidget& m) { m.clearLights(); },
        [] (MixerWidget& m) { m.setSendEnabled (1, false); },
        [] (MixerWidget& m) { m.setSendCaption (0, "Post Fader"); },
        [] (MixerWidget& m) { m.setSendName (1, "Aux B"); },
        [] (MixerWidget& m) { m.setChannelCount (12); },
    };
    // Both scales are run because an image kept between paints depends on the pixel density it was
    // made for.
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        MixerWidget shown;
        shown.setSize (1400, 420);
        // This first paint matters: it gives the mixer its stored image, so that the first edit
        // already has something that could be out of date.
        auto last = velka::test::render (shown, scale);
        for (std::size_t done = 1; done <= edits.size(); ++done)
        {
            SCOPED_TRACE (done);
            edits[done - 1] (shown);
            const auto now = velka::test::render (shown, scale);
            MixerWidget fresh;
            fresh.setSize (1400, 420);
            // Replays the edits up to this step on a mixer that has never been painted, which
            // cannot show anything left over from an earlier picture.
            for (std::size_t e = 0; e < done; ++e)
                edits[e] (fresh);
            // Guards the comparison that follows: if an edit had no visible effect, the two mixers
            // would match without proving anything.
            EXPECT_GT (velka::test::differingPixels (now, last), 0);
            EXPECT_EQ (velka::test::differingPixels (now, velka::test::render (fresh, scale)), 0);
            last = now;
        }
    }
}
