// Notices posted with a key replace rather than follow: a newer one takes
// the place of the one with its key over the same window, whether that one
// still waits in the queue or is on the screen (which closes unanswered).
// Notices without a key, with another key or over another window are never
// replaced. Windows on the test display, as the notices need them showing.

#include "support/WidgetTestKit.h"
#include "ui/theme/JuceDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using velka::test::alertsOnScreen;
namespace kit = velka::test;
namespace dialogs = zib::ui::dialogs;

constexpr const char* kKey = "report";

juce::String titleOnScreen()
{
    const auto shown = alertsOnScreen();
    return shown.size() == 1 ? shown.front()->getName() : juce::String ("(" + juce::String (shown.size()) + " alerts)");
}

class NoticeReplacement : public ::testing::Test
{
protected:
    struct Window
    {
        juce::Component root;
        std::unique_ptr<kit::ScopedDesktopPeer> peer;

        explicit Window (int x)
        {
            root.setBounds (x, 100, 480, 320);
            peer = std::make_unique<kit::ScopedDesktopPeer> (root);
        }
    };

    void SetUp() override { kit::lookAndFeel(); }

    void TearDown() override
    {
        for (int i = 0; i < 20 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            kit::pump (20);
        }
        kit::pumpUntil ([] { return alertsOnScreen().empty(); });
    }

    // A notice titled so over the window, keyed or not; its answers are counted.
    void post (const juce::String& title, juce::Component* over, const juce::String& key = {})
    {
        auto alert = dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, title, "What " + title + " met.");
        auto answer = [this, title] (int) { answered.add (title); };
        if (key.isEmpty())
            dialogs::showNotice (std::move (alert), over, answer);
        else
            dialogs::showNotice (std::move (alert), over, answer, key);
    }

    juce::StringArray answered;
};

TEST_F (NoticeReplacement, TenInARowLeaveTheLatestOnTheScreenAndNoneWaiting)
{
    Window window (100);
    for (int i = 1; i <= 10; ++i)
    {
        const auto title = "Report " + juce::String (i);
        SCOPED_TRACE (title);
        post (title, &window.root, kKey);
        EXPECT_EQ (titleOnScreen(), title) << "the newer one shows at once, in the older one's place";
        EXPECT_EQ (dialogs::noticesWaiting(), 0);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), alertsOnScreen().front());
    }
    auto* last = alertsOnScreen().front();
    EXPECT_LE (last->getScreenBounds().getCentre().getDistanceFrom (window.root.getScreenBounds().getCentre()), 2);
    kit::renderToTestOutput (*last, "theme/notice_replaced_ten_times");
    kit::pumpPosted(); // the replaced ones' answers, had they been given
    EXPECT_TRUE (answered.isEmpty()) << "a replaced notice is never answered: " << answered.joinIntoString (", ");

    velka::test::closeTheAlertOnScreen();
    EXPECT_EQ (answered, juce::StringArray ("Report 10"));
    EXPECT_TRUE (alertsOnScreen().empty());
    EXPECT_EQ (dialogs::noticesWaiting(), 0);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

// While another notice holds the window the keyed ones wait, one of them:
// the latest replaces the earlier one in the queue. The other notice stays.
TEST_F (NoticeReplacement, ANoticeOfAnotherKindIsNeitherReplacedNorOvertaken)
{
    Window window (100);
    post ("No Audio Device", &window.root);
    post ("Report 1", &window.root, kKey);
    post ("Another kind", &window.root, "other");
    for (int i = 2; i <= 10; ++i)
        post ("Report " + juce::String (i), &window.root, kKey);
    EXPECT_EQ (titleOnScreen(), "No Audio Device");
    EXPECT_EQ (dialogs::noticesWaiting(), 2) << "the latest report and the notice of another key";

    // Each in its turn: the report where the first one stood, before the later notice.
    for (const auto* next : { "Report 10", "Another kind" })
    {
        velka::test::closeTheAlertOnScreen();
        ASSERT_TRUE (kit::pumpUntil ([] { return alertsOnScreen().size() == 1; }));
        EXPECT_EQ (titleOnScreen(), next);
    }
    velka::test::closeTheAlertOnScreen();
    EXPECT_EQ (answered, juce::StringArray ({ "No Audio Device", "Report 10", "Another kind" }));
    EXPECT_EQ (dialogs::noticesWaiting(), 0);

    // A keyed notice on the screen is not replaced by one without the key.
    post ("Report 11", &window.root, kKey);
    post ("Sample pack offer", &window.root);
    EXPECT_EQ (titleOnScreen(), "Report 11");
    EXPECT_EQ (dialogs::noticesWaiting(), 1);
}

// Two windows (two instances of the plug-in): each keeps its own.
TEST_F (NoticeReplacement, TheKeyHoldsWithinOneWindow)
{
    Window a (40), b (640);
    post ("A's report", &a.root, kKey);
    post ("B's report", &b.root, kKey);
    ASSERT_EQ (alertsOnScreen().size(), 2u);
    post ("A's later report", &a.root, kKey);
    juce::StringArray titles;
    for (auto* alert : alertsOnScreen())
        titles.add (alert->getName());
    titles.sort (false);
    EXPECT_EQ (titles, juce::StringArray ({ "A's later report", "B's report" }));
    EXPECT_EQ (dialogs::noticesWaiting(), 0);
}
} // namespace
