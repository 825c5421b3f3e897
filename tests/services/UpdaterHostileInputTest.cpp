// What a hostile server or a damaged settings file can hand the updater:
// replies nested deep enough to overflow a recursive parser, arrays where
// objects belong, wrong types and huge numbers, a reply that trickles below
// the network layer's low-speed limit, and quitting in the middle of a
// download. Nothing may crash, report success, or stay in the temp folder.

#include "UpdateTestSupport.h"
#include "support/HostileJson.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/JsonReading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using zib::update::Updater;
using namespace velka::test;

namespace
{
juce::String textOf (const std::string& s) { return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())); }

bool waitForCheck (Updater& updater, int timeoutMs = kWaitCeilingMs)
{
    return pumpUntil ([&updater] { return ! updater.isChecking(); }, timeoutMs);
}
} // namespace

// Anything in Updates.json that is not an object reads as an empty object,
// and every setter still writes a proper file over it.
TEST (UpdaterHostileInput, SettingsFileThatIsNoObjectCountsAsEmpty)
{
    const SigningKey signer;
    auto cases = hostileJson (R"({"checks_enabled": true, "vst3_folder": ""})");
    for (auto& c : wrongTypes ({ "checks_enabled", "vst3_folder", "last_check_velka", "update_server", "update_public_key" }))
        cases.push_back (std::move (c));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempFolder tmp ("settings");
        auto options = testOptions (tmp, signer, "http://127.0.0.1:1");
        std::atomic<int> asked { 0 };
        options.transport = [&asked] (const juce::String&, const juce::String&, const juce::var&)
        {
            ++asked;
            return zib::update::HttpResponse { 200, juce::var() };
        };
        options.settingsFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (options.settingsFile.replaceWithText (textOf (c.text)));

        // Nothing in any of these turns checks off or dates the last one.
        Updater updater (options);
        EXPECT_TRUE (updater.checksEnabled());
        EXPECT_FALSE (updater.hasCustomVst3Folder()) << "only a text names a folder";
        EXPECT_EQ (updater.vst3Folder(), updater.defaultVst3Folder());
        updater.checkIfDue();
        ASSERT_TRUE (waitForCheck (updater));
        EXPECT_EQ (asked.load(), 1);

        updater.setChecksEnabled (false);
        const auto folder = tmp["plugins"];
        updater.setVst3Folder (folder);
        const auto written = zib::ui::json::parseFile (options.settingsFile);
        ASSERT_TRUE (zib::ui::json::isObject (written)) << options.settingsFile.loadFileAsString();
        EXPECT_FALSE (static_cast<bool> (written["checks_enabled"]));
        EXPECT_EQ (written["vst3_folder"].toString(), folder.getFullPathName());
        EXPECT_FALSE (updater.checksEnabled());
        EXPECT_EQ (updater.vst3Folder(), folder);
    }
}

// Replies the server could send: parsed on the worker before any signature
// is looked at, so none of them may crash it or start a download.
TEST (UpdaterHostileInput, HostileRepliesAreNoUpdateAndAskForNoPackage)
{
    const SigningKey signer;
    auto cases = hostileJson (R"({"latest": "1.0.0", "update_available": false})");
    // The 120 KB reply that used to take the process down.
    cases.push_back ({ "60,000 nested arrays", nested (60000) });
    for (auto& c : wrongTypes ({ "latest", "url", "sha512", "update_available", "product", "signed" }))
        cases.push_back (std::move (c));

    std::mutex mutex;
    std::string body;
    StandInServer server (
        [&] (const juce::String& path)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (! path.startsWith ("/v1/update"))
                return StandInServer::text ("", 404);
            StandInServer::Reply reply;
            reply.body.append (body.data(), body.size());
            return reply;
        },
        static_cast<int> (cases.size()) + 4, 60000);
    ASSERT_TRUE (server.isListening());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            body = c.text;
        }
        TempFolder tmp ("replies");
        Updater updater (testOptions (tmp, signer, server.base()));
        updater.checkNow();
        ASSERT_TRUE (waitForCheck (updater));
        EXPECT_EQ (updater.state(), Updater::State::idle);
        EXPECT_EQ (updater.statusText(), "Up To Date");
        EXPECT_FALSE (updater.info().updateAvailable && updater.info().url.isNotEmpty());
    }
    for (const auto& path : server.paths())
        EXPECT_TRUE (path.startsWith ("/v1/update")) << path;
}

// A correctly signed block whose payload is itself a hostile document.
TEST (UpdaterHostileInput, SignedPayloadsThatAreNoObjectAreRefused)
{
    const SigningKey signer;
    for (const auto& c : hostileJson (R"({"v": 1, "kind": "update"})"))
    {
        SCOPED_TRACE (c.name);
        const auto block = signedBlock (signer, textOf (c.text));
        const auto payload = zib::update::verifySignedBlock (block, signer.key());
        const bool accepted = zib::ui::json::isObject (payload);
        EXPECT_EQ (accepted, c.name == "trailing noise" || c.name == "two documents") << c.text.substr (0, 80);
    }
    EXPECT_TRUE (zib::update::verifySignedBlock (signedBlock (signer, "[{\"v\": 1}]"), signer.key()).isVoid());
}

// The app's transport (its time-out and the network layer's low-speed
// abort), against a server that sends 10 bytes a second: the body is cut off
// by the low-speed abort after about kCheckTimeoutMs, and a cut reply is no
// answer, never "Up To Date".
TEST (UpdaterHostileInput, AReplyTricklingBelowTheLowSpeedLimitCannotReachTheServer)
{
    const SigningKey signer;
    // A whole, valid reply once it arrived (in about 42 s): only the cut
    // makes it no answer. The server outlives it.
    StandInServer::Reply trickle = StandInServer::text (juce::String::repeatedString (" ", 400)
                                                        + "{\"latest\": \"1.0.0\"}");
    trickle.trickleMs = 100;
    StandInServer server ([&trickle] (const juce::String&) { return trickle; }, 2, 180000);
    ASSERT_TRUE (server.isListening());

    TempFolder tmp ("trickle");
    auto options = testOptions (tmp, signer, server.base());
    // The app's transport with its deadline out of reach: what cuts the reply
    // off can only be the low-speed abort.
    constexpr int kNoDeadlineMs = 600000;
    options.transport = zib::update::httpTransport (server.base(), kNoDeadlineMs);
    Updater updater (options);
    updater.checkNow();
    // Past the whole reply's arrival, so a missing abort shows as its answer.
    ASSERT_TRUE (waitForCheck (updater, 150000));
    EXPECT_EQ (updater.statusText(), "Can't Reach The Update Server") << "the reply was not cut off";
}

// Quitting (the last window closing) while a package downloads: the partial
// file and the private download folder go with the updater.
TEST (UpdaterHostileInput, QuittingDuringADownloadLeavesNothingInTheTempFolder)
{
    const SigningKey signer;
    juce::MemoryBlock package;
    for (int i = 0; i < 200000; ++i)
        package.append ("0123456789", 10);
    Release release;
    StandInServer server (
        [&] (const juce::String& path)
        {
            if (path.startsWith ("/pkg/"))
            {
                StandInServer::Reply reply;
                reply.body = package;
                reply.holdAfterBytes = 300000;
                return reply;
            }
            return StandInServer::text (juce::JSON::toString (replyFor (release, signedBlock (signer, payloadJson (release)))));
        },
        4, 30000);
    release.url = server.base() + "/pkg/ZIB%20Velka%201.1.0.zip";
    release.sha512 = sha512Hex (package);

    TempFolder tmp ("quit");
    auto options = testOptions (tmp, signer, server.base());
    options.downloadFolder = juce::File();   // the private folder the app makes in the temp folder
    options.downloadDeadlineMs = 60000;
    auto updater = std::make_unique<Updater> (options);
    updater->checkNow();
    ASSERT_TRUE (pumpUntil ([&] { return updater->state() == Updater::State::downloading && updater->statusText() != "Downloading 0%"; }))
        << updater->statusText();
    const auto folder = updater->options().downloadFolder;
    ASSERT_TRUE (folder.getFileName().startsWith ("zib-updates-")) << folder.getFullPathName();
    ASSERT_TRUE (folder.getChildFile ("ZIB Velka 1.1.0.zip.part").existsAsFile());

    updater.reset();
    EXPECT_FALSE (folder.exists()) << "left behind: " << folder.getFullPathName();
    server.release();
}
