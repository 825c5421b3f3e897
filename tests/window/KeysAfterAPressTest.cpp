// The window's keys after a press in it, sent the way the desktop sends them:
// to the focused component, else to the top-level window that holds the
// editor (the Standalone's window, a host's frame). A press on a control
// that takes no focus of its own (a pad, a page tab) still lets the window
// hear Delete, also right after the search field had the keys; a press on
// a text field leaves the keys with the field.

#include "PackWindowFixture.h"

#include "ui/toolkit/ValueEntry.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
namespace files = zib::test::window;
namespace kit = velka::test;

class KeysAfterAPress : public kit::PackWindowTest
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "01 Kick", "02 Snare", "03 Hat", "04 Tom", "05 Clap", "06 Rim" })
            files::writeWav (pack.getChildFile (juce::String (name) + ".wav"), { 0.5f }, 2400);
        openWindow();
        // The window inside a frame of its own, as a plug-in's editor or the
        // Standalone's content sits.
        frame.setSize (window->getWidth(), window->getHeight());
        frame.addAndMakeVisible (*window);
        elsewhere.setWantsKeyboardFocus (true);
        elsewhere.setBounds (0, 0, 1, 1);
        frame.addAndMakeVisible (elsewhere);
        desk = std::make_unique<kit::ScopedDesktopPeer> (frame);
        ASSERT_TRUE (desk->focusWindow()) << "the frame did not get the X focus";
        settleUndo();
    }

    void TearDown() override
    {
        desk.reset();
        frame.removeAllChildren();
        kit::PackWindowTest::TearDown();
    }

    // Down and up through the frame's peer, as the X server delivers a click.
    void pressPad (int pad) { kit::clickOnScreen (window->padGrid, window->padGrid.padRect (pad).getCentre().toFloat()); }

    void pressTab (int index) { kit::clickOnScreen (window->tabs, window->tabs.segmentBounds (index).getCentre()); }

    // Presses a point of a control where the control itself is hit, not a child of it.
    void pressOwnPart (juce::Component& control, juce::Point<int> at)
    {
        ASSERT_EQ (control.getComponentAt (at), &control) << "the point lies on a child, not on the control";
        kit::clickOnScreen (control, at.toFloat());
    }

    bool padLoaded (int pad)
    {
        audioBlock();
        return engine().isPadLoaded (pad);
    }

    juce::Component frame;
    juce::Component elsewhere; // a control of the frame's beside the window
    std::unique_ptr<kit::ScopedDesktopPeer> desk;
};

TEST_F (KeysAfterAPress, DeleteClearsTheSelectedPadAfterAPressAnywhere)
{
    struct Case
    {
        const char* name;
        std::function<void()> press;
        int pad; // the selected pad when Delete comes
    };
    const Case cases[] = {
        { "a pad, nothing focused before", [this] { pressPad (2); }, 2 },
        { "a pad, a control outside the window focused before",
          [this] {
              elsewhere.grabKeyboardFocus();
              ASSERT_TRUE (elsewhere.hasKeyboardFocus (false));
              pressPad (1);
          },
          1 },
        { "a page tab, pad 4 selected before, nothing focused",
          [this] {
              window->padGrid.onPadSelected (3);
              pressTab (2);
          },
          3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component::unfocusAllComponents();
        ASSERT_TRUE (padLoaded (c.pad));
        c.press();
        ASSERT_EQ (window->selectedPad, c.pad);
        kit::typeKey (frame, juce::KeyPress (juce::KeyPress::deleteKey));
        EXPECT_FALSE (padLoaded (c.pad)) << "Delete left the pad loaded";
        EXPECT_TRUE (window->hasKeyboardFocus (true));
    }
    velka::test::renderToTestOutput (*window, "window/keys_after_a_press");
}

TEST_F (KeysAfterAPress, ATextFieldPressedKeepsItsKeys)
{
    window->padGrid.onPadSelected (0);
    pressTab (0); // the Library page, where the search field shows
    auto& search = window->library.searchField();
    ASSERT_TRUE (search.isShowing());
    kit::clickOnScreen (search, search.getLocalBounds().getCentre().toFloat());
    ASSERT_TRUE (search.hasKeyboardFocus (true)) << "the field took the focus of its own press";

    kit::typeKey (frame, juce::KeyPress ('k', {}, 'k'));
    kit::typeKey (frame, juce::KeyPress (juce::KeyPress::deleteKey));
    kit::typeKey (frame, juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_TRUE (search.hasKeyboardFocus (true));
    EXPECT_TRUE (padLoaded (0)) << "Delete and Backspace edit the field, not the pad";
    velka::test::renderToTestOutput (*window, "window/keys_with_the_search_field");
}

TEST_F (KeysAfterAPress, APressAfterTheSearchFieldTakesTheKeysWhereItLands)
{
    auto& search = window->library.searchField();
    auto& steps = window->ringsCard.stepsControl (0);
    struct Case
    {
        const char* name;
        const char* shot; // the PNG's name
        int pad;          // selected before the search field is typed into
        std::function<void()> press;
        std::function<juce::Component&()> keysGoTo;
        bool clearsPad;
        const char* searchAfter; // after Delete and Backspace
    };
    const auto toWindow = [this]() -> juce::Component& { return *window; };
    const Case cases[] = {
        { "a pad", "pad", 0, [this] { pressPad (0); }, toWindow, true, "xyz" },
        // The display takes no clicks: the press lands on what lies under it.
        { "the ring display", "ring_display", 1,
          [this] { kit::clickOnScreen (window->ringDisplay, window->ringDisplay.getLocalBounds().getCentre().toFloat()); }, toWindow,
          true, "xyz" },
        { "the Rings card's background", "rings_card", 2, [this] { pressOwnPart (window->ringsCard, { 6, 6 }); }, toWindow, true, "xyz" },
        { "the Sampler tab", "sampler_tab", 3, [this] { pressTab (1); }, toWindow, true, "xyz" },
        { "Ring 1's Steps field", "steps_field", 4, [&] { kit::clickOnScreen (steps, steps.valueBounds().getCentre()); },
          [&]() -> juce::Component& { return steps; }, false, "xyz" },
        // Beside the first click, so the two make no double click (which selects a word).
        { "the search field again", "search_field", 5,
          [&] { kit::clickOnScreen (search, search.getLocalBounds().getCentre().toFloat() + juce::Point<float> { 40.0f, 0.0f }); },
          [&]() -> juce::Component& { return search; }, false, "xy" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component::unfocusAllComponents();
        window->padGrid.onPadSelected (c.pad);
        pressTab (0); // the Library page, where the search field shows
        ASSERT_TRUE (padLoaded (c.pad));
        kit::clickOnScreen (search, search.getLocalBounds().getCentre().toFloat());
        kit::typeText (frame, "xyz");
        ASSERT_EQ (search.getText(), "xyz") << "the field took what was typed";

        c.press();
        ASSERT_EQ (window->selectedPad, c.pad);
        kit::typeKey (frame, juce::KeyPress (juce::KeyPress::deleteKey));
        kit::typeKey (frame, juce::KeyPress (juce::KeyPress::backspaceKey));
        EXPECT_EQ (! padLoaded (c.pad), c.clearsPad) << "Delete cleared the selected pad";
        EXPECT_EQ (search.getText(), c.searchAfter);
        auto& holder = c.keysGoTo();
        EXPECT_TRUE (holder.hasKeyboardFocus (true)) << "the keys went where the press landed";
        if (&holder == window.get())
        {
            EXPECT_FALSE (search.hasKeyboardFocus (true));
        }
        velka::test::renderToTestOutput (*window, juce::String ("window/keys_after_the_search_field_") + c.shot);
        zib::ui::ValueEntry::cancelOpen();
    }
}
} // namespace
