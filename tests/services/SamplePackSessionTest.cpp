// The sample-pack session as the window uses it: the start-up offer, the
// modal progress panel while the stand-in serves the pack, the failure box,
// and results dropped once the session is gone.

#include "services/SamplePackSession.h"
#include "services/SamplePackTestSupport.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

namespace
{
using zib::velka::SamplePackSession;
using velka::test::pack::makeZip;
using velka::test::pack::PackServer;
using velka::test::pack::setVariable;
using velka::test::pack::buttonTexts;
using velka::test::pack::messageOf;
using velka::test::pack::shownAlert;

// Adds to the sandbox what real windows need: the display lock, held as a member for the fixture's
// whole life and so still held while TearDown closes windows, and a clean-up of modal boxes.
class SamplePackSessionTest : public velka::test::pack::PackSandbox
{
protected:
    // Windows go first, while the sandbox folder and its environment variables still exist; the
    // base then restores the variables and deletes the folder.
    void TearDown() override
    {
        // Leave no modal window behind for the next test.
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            // Closing one modal component can uncover another, so the loop asks again after giving
            // the message loop 20 ms to deal with this one.
            modal->exitModalState (0);
            velka::test::pump (20);
        }
        PackSandbox::TearDown();
    }

    // The session's windows go on the shared display and take the focus.
    velka::test::ScopedDisplayLock display;

    // Ends the box with a button's result code, without needing a click on the button itself.
    static void dismiss (juce::AlertWindow& alert, int result)
    {
        alert.exitModalState (result);
        velka::test::pumpPosted(); // its answer goes out from the message loop
    }
};

TEST_F (SamplePackSessionTest, PromptOnlyForAnEmptyWorkspace)
{
    SamplePackSession session;
    session.prompt (true, home.getChildFile ("Music/ZIB/Mossbank 1"));
    // Gives a box that opens late the time to appear before its absence is checked.
    velka::test::pump (20);
    EXPECT_EQ (shownAlert(), nullptr);

    session.prompt (false, home.getChildFile ("Music/ZIB/Mossbank 1"));
    auto* alert = shownAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "ZIB Mossbank 1");
    EXPECT_EQ (messageOf (*alert), "No drum samples were found. Install ZIB Mossbank 1 to:\n"
                                        + home.getChildFile ("Music/ZIB/Mossbank 1").getFullPathName() + "?");
    EXPECT_EQ (buttonTexts (*alert).joinIntoString (" | "), "Install | Change Folder... | Not Now");

    dismiss (*alert, SamplePackSession::notNow);
    EXPECT_EQ (shownAlert(), nullptr);
    EXPECT_FALSE (session.isInstalling());
    EXPECT_EQ (velka::test::pack::PackSandbox::filesBelow (tmp), "");
}

TEST_F (SamplePackSessionTest, InstallFromThePromptShowsProgressThenReportsThePack)
{
    // The zip wraps its sound in a "Mossbank" folder, yet the test expects "808 Kick.wav" directly
    // in the target, so the pack's outer folder must not be kept.
    PackServer server ({ 200, makeZip ({ { "Mossbank/808 Kick.wav", "kick" } }) });
    // The address reaches the installer through the environment, so it has to be set before the
    // installation starts. The sandbox saved the old value and puts it back.
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    SamplePackSession session;
    juce::File installed;
    session.onInstalled = [&] (const juce::File& pack) { installed = pack; };

    session.prompt (false, home.getChildFile ("Music/ZIB/Mossbank 1"));
    ASSERT_NE (shownAlert(), nullptr);
    shownAlert()->exitModalState (SamplePackSession::install);
    // The answer is handled from the message loop, so the panel does not exist yet when
    // exitModalState returns.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return session.progressPanel() != nullptr; }));
    EXPECT_TRUE (session.progressPanel()->isCurrentlyModal());
    EXPECT_TRUE (session.progressPanel()->isOnDesktop());

    // An empty File marks "not reported yet"; the callback replaces it with the installed folder.
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return installed != juce::File(); }));
    EXPECT_EQ (installed, home.getChildFile ("Music/ZIB/Mossbank 1"));
    EXPECT_TRUE (installed.getChildFile ("808 Kick.wav").existsAsFile());
    // By the time the pack is reported the panel must be gone, and success must open no box of its
    // own.
    EXPECT_EQ (session.progressPanel(), nullptr);
    EXPECT_EQ (shownAlert(), nullptr);
    EXPECT_EQ (filesBelow (tmp), "");
}

TEST_F (SamplePackSessionTest, FailureIsShownInAWarningAndNothingIsReported)
{
    PackServer server ({ 404, juce::MemoryBlock ("gone", 4) });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    SamplePackSession session;
    bool reported = false;
    session.onInstalled = [&] (const juce::File&) { reported = true; };
    // Starts the installation directly, with no prompt, so the first alert to appear is the
    // failure box.
    session.installInto (sandbox.getChildFile ("target"));
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return shownAlert() != nullptr; }));
    EXPECT_EQ (shownAlert()->getName(), "ZIB Mossbank 1");
    EXPECT_EQ (messageOf (*shownAlert()), "The sample pack download failed. The server answered 404.");
    EXPECT_FALSE (reported);
    EXPECT_FALSE (session.isInstalling());
    EXPECT_EQ (filesBelow (tmp), "");
}

TEST_F (SamplePackSessionTest, CancelFromTheProgressPanel)
{
    // The body is 1 MiB (1048576 bytes) but the server stalls after 40000, about 4 percent. The
    // download therefore cannot finish before Escape is pressed, and the panel is still there to
    // take the key.
    PackServer server ({ 200, juce::MemoryBlock (1 << 20), 40000 });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    SamplePackSession session;
    session.installInto (sandbox.getChildFile ("target"));
    ASSERT_NE (session.progressPanel(), nullptr);
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return session.progressPanel()->progress() > 0.0; }));
    velka::test::pressKey (*session.progressPanel(), juce::KeyPress::escapeKey);
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return shownAlert() != nullptr; }));
    // A cancelled download ends in the same box as a failed one, but with no server status in the
    // text.
    EXPECT_EQ (messageOf (*shownAlert()), "The sample pack download failed.");
    EXPECT_FALSE (sandbox.getChildFile ("target").exists());
}

TEST_F (SamplePackSessionTest, AnswerAfterTheSessionIsGoneIsIgnored)
{
    PackServer server ({ 200, makeZip ({ { "a.wav", "a" } }) });
    setVariable (zib::velka::kSamplePackUrlVariable, server.url());
    {
        // The session dies at the end of this block while its prompt stays open, so the answer
        // below arrives with nobody left to act on it.
        SamplePackSession session;
        session.prompt (false, home.getChildFile ("Music/ZIB/Mossbank 1"));
        ASSERT_NE (shownAlert(), nullptr);
    }
    shownAlert()->exitModalState (SamplePackSession::install);
    // Long enough for a download started by mistake to reach the server; the request count and the
    // missing folder then show that none was.
    velka::test::pump (200);
    EXPECT_EQ (server.requests(), 0);
    EXPECT_FALSE (home.getChildFile ("Music/ZIB").exists());
}

TEST_F (SamplePackSessionTest, PromptAndFailureRender)
{
    velka::test::ScopedTestTheme theme;
    // Both boxes come from static makers, so they can be drawn without a session, a server or a
    // modal state.
    auto prompt = SamplePackSession::makePrompt (home.getChildFile ("Music/ZIB/Mossbank 1"));
    velka::test::renderToTestOutput (*prompt, "services/sample_pack_prompt");
    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        { "failed_404", "The sample pack download failed. The server answered 404." },
        { "not_a_pack", "The sample pack download was not a valid pack." },
        { "unzip_failed", "Could not unzip the sample pack: the entry \"../x.wav\" lies outside the pack" },
        { "no_sounds", "The sample pack holds no sounds." },
    };
    for (const auto& c : cases)
    {
        auto failure = SamplePackSession::makeFailure (c.message);
        // The text is cut out after the first "<title>. ", so a message with a full stop of its
        // own, such as the 404 one, comes back whole.
        EXPECT_EQ (messageOf (*failure), c.message);
        velka::test::renderToTestOutput (*failure, juce::String ("services/sample_pack_failure_") + c.name);
    }
}
} // namespace
