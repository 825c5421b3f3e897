// Which windows a stack of dialogs holds back: each window-modal dialog its
// own window only, nested ones in one window each over the one below, a
// dialog with no window (or JUCE's own) every window, and one whose window
// has gone nothing (it closes). Two windows on the desktop, as two
// instances of the plug-in in one host share JUCE's modal state.

#include "support/WidgetTestKit.h"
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
} // namespace
