// Which windows a stack of dialogs holds back: each window-modal dialog its
// own window only, nested ones in one window each over the one below, a
// dialog with no window (or JUCE's own) every window, and one whose window
// has gone nothing (it closes); and a key typed in a window held back goes
// to that window's own dialog. Two windows on the desktop, as two instances
// of the plug-in in one host share JUCE's modal state.

#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/theme/WindowModal.h"
#include "ui/toolkit/DialogBackdrop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
namespace kit = velka::test;
using Alert = zib::ui::WindowModalDialog<juce::AlertWindow>;

struct Window
{
    juce::Component root;
    juce::TextButton button { "Press" };
    zib::ui::DialogBackdrop backdrop;
    juce::Component card;
    std::unique_ptr<kit::ScopedDesktopPeer> peer;

    explicit Window (int x)
    {
        root.setBounds (x, 100, 400, 300);
        button.setBounds (20, 20, 100, 30);
        root.addAndMakeVisible (button);
        root.addChildComponent (backdrop);
        card.setBounds (100, 100, 200, 100);
        backdrop.addAndMakeVisible (card);
        peer = std::make_unique<kit::ScopedDesktopPeer> (root);
    }

    ~Window() { backdrop.hide(); }

    bool heldBack() const { return button.isCurrentlyBlockedByAnotherModalComponent(); }
};

// An alert on the desktop, modal until closed.
std::unique_ptr<juce::AlertWindow> showAlert (std::unique_ptr<juce::AlertWindow> alert, juce::Component* over)
{
    if (auto* modal = dynamic_cast<zib::ui::WindowModal*> (alert.get()))
        modal->belongTo (over);
    alert->addButton ("OK", 0);
    alert->setVisible (true);
    alert->enterModalState (false);
    return alert;
}

class WindowModalTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        kit::pump (20);
    }

    Window a { 40 }, b { 600 };
};

TEST_F (WindowModalTest, NestedDialogsHoldBackTheirOwnWindowEachOverTheOneBelow)
{
    // A card over A, then an alert over A's card, then a card over B.
    a.backdrop.showOver (a.card);
    auto alert = showAlert (std::make_unique<Alert> ("Question", "?", juce::MessageBoxIconType::NoIcon), &a.card);
    b.backdrop.showOver (b.card);
    EXPECT_TRUE (a.heldBack());
    EXPECT_TRUE (a.card.isCurrentlyBlockedByAnotherModalComponent()) << "A's card waits for the alert over it";
    EXPECT_FALSE (alert->isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (b.heldBack());
    EXPECT_FALSE (b.card.isCurrentlyBlockedByAnotherModalComponent());
    kit::renderToTestOutput (*alert, "ui/window_modal_alert_over_card");

    // B's card goes: B is free, A as it was.
    b.backdrop.hide();
    EXPECT_FALSE (b.heldBack());
    EXPECT_TRUE (a.card.isCurrentlyBlockedByAnotherModalComponent());

    // The alert goes: A's card takes input again, A's window still waits for it.
    alert->exitModalState (0);
    EXPECT_FALSE (a.card.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (a.heldBack());
    EXPECT_FALSE (b.heldBack());
}

TEST_F (WindowModalTest, ADialogWithNoWindowOrJucesOwnHoldsBackEveryWindow)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<juce::AlertWindow>()> make;
    };
    const Case cases[] = {
        { "window-modal with no window", [] { return std::make_unique<Alert> ("Notice", "!", juce::MessageBoxIconType::NoIcon); } },
        { "JUCE's own", [] { return std::make_unique<juce::AlertWindow> ("Notice", "!", juce::MessageBoxIconType::NoIcon); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        for (bool onTop : { true, false })
        {
            SCOPED_TRACE (onTop ? "on top of A's card" : "under A's card");
            std::unique_ptr<juce::AlertWindow> alert;
            if (onTop)
                a.backdrop.showOver (a.card);
            alert = showAlert (c.make(), nullptr);
            if (! onTop)
                a.backdrop.showOver (a.card);
            EXPECT_TRUE (a.heldBack());
            EXPECT_TRUE (b.heldBack());
            alert->exitModalState (0);
            a.backdrop.hide();
            EXPECT_FALSE (a.heldBack());
            EXPECT_FALSE (b.heldBack());
        }
    }
}

TEST_F (WindowModalTest, ADialogWhoseWindowHasGoneClosesAndHoldsBackNothing)
{
    auto owner = std::make_unique<juce::Component>();
    a.root.addAndMakeVisible (*owner);
    juce::Component::SafePointer<juce::AlertWindow> alert (
        showAlert (std::make_unique<Alert> ("Question", "?", juce::MessageBoxIconType::NoIcon), owner.get()).release());
    EXPECT_TRUE (a.heldBack());
    EXPECT_FALSE (b.heldBack());

    owner.reset();
    EXPECT_FALSE (alert->isCurrentlyModal (false)) << "it closes with its window";
    EXPECT_FALSE (a.heldBack());
    EXPECT_FALSE (b.heldBack());
    delete alert.getComponent();
}

// JUCE hands a key typed in any held-back window to the process's frontmost
// dialog. With B's card or alert open and A's in front of it, Escape typed in
// B's window must close B's dialog and leave A's alone; typed in A's window
// it still reaches A's. The keys start from the focused component, which
// needs the X focus: this runs on a desktop of its own.
constexpr const char* kKeysChildRunVariable = "VELKA_WINDOW_MODAL_KEYS_CHILD_RUN";

void keysTypedInAHeldBackWindowReachItsOwnDialog()
{
    struct Case
    {
        const char* name;
        bool aAlert; // A's dialog: an alert, else a card
        bool bAlert;     // B's dialog: an alert, else a card
        bool typedInB;
    };
    const Case cases[] = {
        { "A's card in front of B's card, typed in B", false, false, true },
        { "A's alert in front of B's card, typed in B", true, false, true },
        { "A's card in front of B's alert, typed in B", false, true, true },
        { "A's alert in front of B's alert, typed in B", true, true, true },
        { "A's card in front of B's card, typed in A", false, false, false },
        { "A's alert in front of B's alert, typed in A", true, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Window a { 40 }, b { 600 };
        int aClosed = 0, bClosed = 0;
        const auto open = [] (Window& w, bool alert, int& closed)
        {
            w.backdrop.onClick = [&w, &closed]
            {
                ++closed;
                w.backdrop.hide();
            };
            if (alert)
                zib::ui::dialogs::askOkCancel (&w.root, juce::MessageBoxIconType::NoIcon, "Question", "?", "OK", "Cancel",
                                               [&closed] (bool) { ++closed; });
            else
                w.backdrop.showOver (w.card);
        };
        // B's dialog, then A's: A's is the frontmost of the process.
        open (b, c.bAlert, bClosed);
        open (a, c.aAlert, aClosed);
        auto* front = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (front, nullptr);
        ASSERT_TRUE (front == &a.backdrop || zib::ui::WindowModal::holdsBack (*front, &a.root)) << "A's dialog is in front";

        // The focus on a button in the window the key is typed in, behind its
        // dialog. (A new alert takes the desktop's focus once it is shown: ask
        // again until the window has it.)
        auto& window = c.typedInB ? b : a;
        ASSERT_TRUE (kit::pumpUntil ([&] {
            if (! window.button.hasKeyboardFocus (false))
                window.button.grabKeyboardFocus();
            return window.button.hasKeyboardFocus (false);
        })) << "no focus on the button";
        kit::renderToTestOutput (window.root, c.typedInB ? "ui/window_modal_key_typed_behind_own_dialog"
                                                         : "ui/window_modal_key_typed_behind_front_dialog");

        window.root.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        // An alert's answer comes from the message loop.
        kit::pumpUntil ([&] { return (c.typedInB ? bClosed : aClosed) > 0; });
        kit::pumpPosted();
        EXPECT_EQ (c.typedInB ? bClosed : aClosed, 1) << "the dialog of the window typed in takes the key";
        EXPECT_EQ (c.typedInB ? aClosed : bClosed, 0) << "the other window's dialog is left alone";

        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        kit::pump (50);
    }
}

const bool kRegisteredKeys = zib::test::registerChildTest (kKeysChildRunVariable, "WindowModalKeys", "KeysTypedInAHeldBackWindowReachItsOwnDialog",
                                                           __FILE__, __LINE__, keysTypedInAHeldBackWindowReachItsOwnDialog);

TEST (WindowModalKeys, AKeyTypedInAWindowHeldBackGoesToThatWindowsDialog)
{
    zib::test::expectChildPassesOnPrivateDesktop (kKeysChildRunVariable, "WindowModalKeys.KeysTypedInAHeldBackWindowReachItsOwnDialog");
}

// JUCE brought every modal component of the process to the front, the
// frontmost taking the focus, when one of them closed, and a window coming
// to the front brought the frontmost one up after it (activating its
// window): with a card open in A's window and a card or alert in B's,
// closing B's put A's window in front with the focus. Desktop focus: a
// desktop of its own.
constexpr const char* kFocusChildRunVariable = "VELKA_WINDOW_MODAL_FOCUS_CHILD_RUN";

bool focusIsIn (const juce::Component& window)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &window || window.isParentOf (focused));
}

void anotherWindowsCardStaysBackWhenADialogCloses()
{
    for (const bool bAlert : { false, true })
    {
        SCOPED_TRACE (bAlert ? "B's alert closes, A's card open" : "B's card closes, A's card open");
        Window a { 40 }, b { 600 };
        a.backdrop.showOver (a.card);
        juce::Component::SafePointer<juce::Component> alert;
        if (bAlert)
        {
            zib::ui::dialogs::askOkCancel (&b.root, juce::MessageBoxIconType::NoIcon, "Question", "?", "OK", "Cancel", [] (bool) {});
            alert = juce::Component::getCurrentlyModalComponent();
        }
        else
        {
            b.backdrop.showOver (b.card);
        }
        ASSERT_TRUE (kit::pumpUntil ([&] {
            if (! bAlert && ! focusIsIn (b.root))
                b.card.grabKeyboardFocus();
            return bAlert ? alert != nullptr && alert->getPeer() != nullptr && alert->getPeer()->isFocused() : focusIsIn (b.root);
        })) << "B's dialog has the focus";
        kit::renderToTestOutput (b.root, bAlert ? "ui/window_modal_alert_closing_beside_a_card" : "ui/window_modal_card_closing_beside_a_card");

        if (bAlert)
            alert->exitModalState (0);
        else
            b.backdrop.hide();
        kit::pump (500);
        EXPECT_FALSE (a.root.getPeer()->isFocused()) << "A's window took the focus";
        EXPECT_FALSE (focusIsIn (a.root));
        EXPECT_TRUE (a.heldBack()) << "A's card is still open";

        for (int i = 0; i < 10 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        kit::pump (50);
    }
}

const bool kRegisteredFocus = zib::test::registerChildTest (kFocusChildRunVariable, "WindowModalFocus", "AnotherWindowsCardStaysBack", __FILE__,
                                                            __LINE__, anotherWindowsCardStaysBackWhenADialogCloses);

TEST (WindowModalFocus, AnotherWindowsCardStaysBackWhenADialogCloses)
{
    zib::test::expectChildPassesOnPrivateDesktop (kFocusChildRunVariable, "WindowModalFocus.AnotherWindowsCardStaysBack");
}
} // namespace
