// A card over one window holds back that window only: two windows in one
// process (as two instances of the plug-in in one host share JUCE's modal
// state), each with its own card, opened and closed in every order. Clicks
// and keys go through the windows' peers, as the desktop sends them.

#include "support/WidgetTestKit.h"
#include "ui/toolkit/DialogBackdrop.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Gives a component of a window on the desktop the keyboard focus; whether it has it.
bool pumpUntilFocused (juce::Component& component)
{
    return velka::test::pumpUntil ([&component] {
        if (! component.hasKeyboardFocus (false))
            component.grabKeyboardFocus();
        return component.hasKeyboardFocus (false);
    });
}

// A window with a text field and a button, and a card with a field of its
// own that comes up over it on its backdrop.
struct CardWindow
{
    juce::Component window;
    juce::TextEditor field;
    juce::TextButton button { "Press" };
    zib::ui::DialogBackdrop backdrop;
    juce::Component card;
    juce::TextEditor cardField;
    int presses = 0, besideCard = 0;
    std::unique_ptr<velka::test::ScopedDesktopPeer> peer;

    explicit CardWindow (int x)
    {
        window.setBounds (x, 100, 400, 300);
        window.setWantsKeyboardFocus (true);
        field.setBounds (20, 20, 200, 24);
        button.setBounds (20, 60, 120, 30);
        button.onClick = [this] { ++presses; };
        window.addAndMakeVisible (field);
        window.addAndMakeVisible (button);
        window.addChildComponent (backdrop);
        backdrop.onClick = [this] { ++besideCard; };
        card.setBounds (100, 120, 200, 80);
        cardField.setBounds (10, 10, 180, 24);
        card.addAndMakeVisible (cardField);
        backdrop.addAndMakeVisible (card);
        peer = std::make_unique<velka::test::ScopedDesktopPeer> (window);
    }

    ~CardWindow() { backdrop.hide(); }

    void openCard() { backdrop.showOver (card); }
    void closeCard() { backdrop.hide(); }
    bool cardOpen() const { return backdrop.isVisible(); }
    bool heldBack() const { return button.isCurrentlyBlockedByAnotherModalComponent(); }
};

class DialogBackdropWindows : public ::testing::Test
{
protected:
    CardWindow a { 40 }, b { 600 };

    // Each window is held back exactly when its own card is open; its
    // button takes a click when it is not.
    void expectEachHeldBackByItsOwnCardOnly()
    {
        for (auto* w : { &a, &b })
        {
            SCOPED_TRACE (w == &a ? "window A" : "window B");
            EXPECT_EQ (w->heldBack(), w->cardOpen());
            if (w->cardOpen())
                continue;
            const int before = w->presses;
            velka::test::clickOnScreen (w->button, w->button.getLocalBounds().getCentre().toFloat());
            EXPECT_EQ (w->presses, before + 1) << "a click on the window's own button";
        }
    }
};

TEST_F (DialogBackdropWindows, ACardHoldsBackItsOwnWindowInEveryOrder)
{
    struct Step
    {
        int window; // 0 is A, 1 is B
        bool open;
    };
    const std::vector<std::vector<Step>> orders {
        { { 0, true }, { 0, false } },
        { { 0, true }, { 1, true }, { 1, false }, { 0, false } },
        { { 0, true }, { 1, true }, { 0, false }, { 1, false } },
        { { 1, true }, { 0, true }, { 1, false }, { 0, true }, { 0, false } },
    };
    for (std::size_t o = 0; o < orders.size(); ++o)
    {
        for (std::size_t s = 0; s < orders[o].size(); ++s)
        {
            SCOPED_TRACE ("order " + std::to_string (o) + ", step " + std::to_string (s));
            auto& w = orders[o][s].window == 0 ? a : b;
            if (orders[o][s].open)
                w.openCard();
            else
                w.closeCard();
            expectEachHeldBackByItsOwnCardOnly();
        }
    }
}

TEST_F (DialogBackdropWindows, KeysTypedInAWindowStayInIt)
{
    ASSERT_TRUE (a.peer->grabFocus());
    a.openCard();
    ASSERT_TRUE (pumpUntilFocused (a.cardField));
    a.cardField.setText ("A's card", juce::dontSendNotification);

    // B's field, clicked, takes what is typed in B; A's card keeps its text
    // and stays open (Escape typed in B is not A's).
    ASSERT_TRUE (b.peer->grabFocus());
    velka::test::clickOnScreen (b.field, { 10.0f, 10.0f });
    ASSERT_TRUE (pumpUntilFocused (b.field));
    velka::test::typeText (b.field, "zed");
    velka::test::typeKey (b.field, juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (b.field.getText(), "zed");
    EXPECT_EQ (a.cardField.getText(), "A's card");
    EXPECT_TRUE (a.cardOpen());
    EXPECT_EQ (a.besideCard, 0);

    // A press on A's window, beside its card, still reaches A's backdrop.
    velka::test::clickOnScreen (a.window, { 5.0f, 5.0f });
    EXPECT_EQ (a.besideCard, 1);
    velka::test::renderToTestOutput (a.window, "ui/backdrop_window_a_card_open");
    velka::test::renderToTestOutput (b.window, "ui/backdrop_window_b_typed_beside");
}
} // namespace
