// A host browsing presets whose samples are gone restores one state after
// another into the open window: the user meets one notice, naming what the
// latest restore missed, never a queue of them to click through. The other
// notices (a kit the user loaded, the missing audio device) are neither
// replaced nor overtaken by a restore's.

#include "PackWindowFixture.h"
#include "PadLoadWaits.h"

#include "services/SamplePackTestSupport.h"
#include "support/HostileSamples.h"
#include "ui/theme/JuceDialogs.h"
#include "window/SavedFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using velka::test::alertsOnScreen;
using zib::velka::DrumWindow;
using zib::velka::KitLoadReport;
namespace sf = zib::velka::saved_files;
namespace dialogs = zib::ui::dialogs;
namespace kit = velka::test;

// The restore of the n-th preset: its sample on pad n is gone.
KitLoadReport presetReport (int n)
{
    KitLoadReport report;
    report.missingSamples.add (n, "Presets/" + juce::String (n) + "/snare.wav");
    return report;
}

juce::String presetLine (int n) { return "Pad " + juce::String (n + 1) + ": Presets/" + juce::String (n) + "/snare.wav - not found"; }

class RestoreNotices : public kit::PackWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (pack.createDirectory().wasOk());
        ASSERT_TRUE (kit::writeGoodSample (pack.getChildFile ("Good Kick.wav"))); // no sample-pack offer
        openWindow();
        window->setSize (DrumWindow::kDesignWidth / 2, DrumWindow::kDesignHeight / 2);
        window->documents->setDialogs (std::make_unique<zib::velka::NativeFileDialogs> (window.get()));
        peer = std::make_unique<kit::ScopedDesktopPeer> (*window);
    }

    void TearDown() override
    {
        for (int i = 0; i < 20 && juce::Component::getCurrentlyModalComponent() != nullptr; ++i)
        {
            juce::Component::getCurrentlyModalComponent()->exitModalState (0);
            kit::pump (20);
        }
        kit::pumpUntil ([] { return alertsOnScreen().empty(); });
        peer.reset();
        PackWindowTest::TearDown();
    }

    void restore (int n) { window->takeHostState (window->documents->buildState(), presetReport (n)); }

    // The one alert on the screen, its title and message.
    static juce::String shownText()
    {
        const auto shown = alertsOnScreen();
        if (shown.size() != 1)
            return juce::String (static_cast<int> (shown.size())) + " alerts on the screen";
        return shown.front()->getName() + ": " + kit::pack::messageOf (*shown.front());
    }

    std::unique_ptr<kit::ScopedDesktopPeer> peer;
};

TEST_F (RestoreNotices, TenRestoresInARowLeaveOneNoticeNamingTheLatest)
{
    for (int n = 1; n <= 10; ++n)
    {
        SCOPED_TRACE (n);
        restore (n);
        ASSERT_TRUE (kit::pumpUntil ([] { return alertsOnScreen().size() == 1; }));
        EXPECT_EQ (shownText(), juce::String (sf::kSamplesNotLoadedTitle) + ": These pads were left without a sample:\n" + presetLine (n));
        EXPECT_EQ (dialogs::noticesWaiting(), 0);
    }
    kit::pumpPosted();
    EXPECT_EQ (alertsOnScreen().size(), 1u) << "one notice on the screen";
    EXPECT_EQ (dialogs::noticesWaiting(), 0) << "none queued";
    auto* shown = alertsOnScreen().front();
    EXPECT_LE (shown->getScreenBounds().getCentre().getDistanceFrom (window->getScreenBounds().getCentre()), 2);
    kit::renderToTestOutput (*shown, "window/restore_report_after_ten_restores");

    velka::test::closeTheAlertOnScreen();
    kit::pumpPosted();
    EXPECT_TRUE (alertsOnScreen().empty()) << shownText();
    EXPECT_EQ (dialogs::noticesWaiting(), 0);
    EXPECT_FALSE (window->isCurrentlyBlockedByAnotherModalComponent());

    // A restore that met nothing says nothing.
    window->takeHostState (window->documents->buildState(), {});
    kit::pumpPosted();
    EXPECT_TRUE (alertsOnScreen().empty());
    EXPECT_EQ (dialogs::noticesWaiting(), 0);
}

// A kit the user loaded names its own gone sample; the host's restores
// meanwhile wait behind it as one notice, the latest, which follows it.
TEST_F (RestoreNotices, TheReportOfAKitTheUserLoadedIsNotReplaced)
{
    const auto kitFile = pack.getChildFile ("Gone.zkit");
    ASSERT_TRUE (kitFile.replaceWithText (zib::test::window::padsNaming ({ "Good Kick.wav", "Gone/clap.wav" })));
    window->documents->kits.askKitLoad (kitFile);
    window->documents->kits.backdrop()->card.onLoad ({ true, true });
    kit::waitForPadLoads (*window);
    ASSERT_TRUE (kit::pumpUntil ([] { return alertsOnScreen().size() == 1; }));
    const auto kitReport = shownText();
    EXPECT_TRUE (kitReport.contains ("Pad 2: Gone/clap.wav - not found")) << kitReport;

    for (int n = 1; n <= 10; ++n)
        restore (n);
    kit::pumpPosted();
    EXPECT_EQ (shownText(), kitReport) << "the user's kit report stays";
    EXPECT_EQ (dialogs::noticesWaiting(), 1) << "the restores wait as one";

    velka::test::closeTheAlertOnScreen();
    ASSERT_TRUE (kit::pumpUntil ([] { return alertsOnScreen().size() == 1; }));
    EXPECT_TRUE (shownText().endsWith (presetLine (10))) << shownText();
    EXPECT_EQ (dialogs::noticesWaiting(), 0);
    kit::renderToTestOutput (*alertsOnScreen().front(), "window/restore_report_after_a_kit_report");

    // A kit report after a restore's follows it, as it did before.
    window->documents->dialogs().showLoadReport (presetReport (12));
    kit::pumpPosted();
    EXPECT_TRUE (shownText().endsWith (presetLine (10))) << shownText();
    EXPECT_EQ (dialogs::noticesWaiting(), 1);
}

TEST_F (RestoreNotices, TheMissingAudioDeviceNoticeIsNotReplaced)
{
    dialogs::showNotice (dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon, DrumWindow::kNoAudioTitle, "silent"), window.get(),
                         {});
    ASSERT_TRUE (kit::pumpUntil ([] { return alertsOnScreen().size() == 1; }));
    restore (1);
    restore (2);
    kit::pumpPosted();
    EXPECT_EQ (shownText(), juce::String (DrumWindow::kNoAudioTitle) + ": silent");
    EXPECT_EQ (dialogs::noticesWaiting(), 1);

    velka::test::closeTheAlertOnScreen();
    ASSERT_TRUE (kit::pumpUntil ([] { return alertsOnScreen().size() == 1; }));
    EXPECT_TRUE (shownText().endsWith (presetLine (2))) << shownText();
    EXPECT_EQ (dialogs::noticesWaiting(), 0);
}
} // namespace
