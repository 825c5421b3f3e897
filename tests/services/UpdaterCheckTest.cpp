// The update check: signed replies against a stand-in server, the query it
// sends, unreachable and trickling servers, and the daily schedule with an
// injected clock.

#include "UpdateTestSupport.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <mutex>

using zib::update::Updater;
using namespace velka::test;

namespace
{
// False means the time ran out. Tests read the ready status and the package count straight after
// this, so they rely on isChecking() staying true until the download is over as well.
bool waitForCheck (Updater& updater, int timeoutMs = kWaitCeilingMs)
{
    return pumpUntil ([&updater] { return ! updater.isChecking(); }, timeoutMs);
}

// The count runs from the server's start, so a test that shares one server between cases compares
// the values before and after.
int packageRequests (const StandInServer& server)
{
    int n = 0;
    for (const auto& path : server.paths())
        if (path.startsWith ("/pkg/"))
            ++n;
    return n;
}

// A stand-in that answers the update query with whatever reply the test set
// and serves one package.
class SignedReplyTest : public ::testing::Test
{
protected:
    // The handler uses package, mutex and reply through this, so those members are declared before
    // server: they exist before it can be asked and are destroyed after it. The release is filled
    // in the body because its address needs the base of a running server.
    SignedReplyTest()
        : server ([this] (const juce::String& path)
                  {
                      const std::lock_guard<std::mutex> lock (mutex);
                      if (path.startsWith ("/v1/update"))
                          return StandInServer::text (juce::JSON::toString (reply));
                      if (path.startsWith ("/pkg/"))
                      {
                          StandInServer::Reply r;
                          r.body = package;
                          return r;
                      }
                      return StandInServer::text ("", 404);
                  },
                  64)
    {
        release.url = server.base() + "/pkg/ZIB%20Velka%201.1.zip";
        release.sha512 = sha512Hex (package);
    }

    void setReply (const juce::var& r)
    {
        // The same mutex is taken by the server's handler, so a request sees either the old reply
        // or the new one, not a half-made change.
        const std::lock_guard<std::mutex> lock (mutex);
        reply = r;
    }

    juce::MemoryBlock package = bytesOf ("the new release");
    std::mutex mutex;
    juce::var reply;
    StandInServer server;
    SigningKey signer;
    Release release;
};
} // namespace

TEST_F (SignedReplyTest, OnlyABlockSignedForThisReleaseOfThisProductLetsThePackageDownload)
{
    ASSERT_TRUE (server.isListening());
    // Seed 9 gives a pair other than the fixture's default seed 7, so its signatures are well
    // formed but made by a key the updater does not hold.
    const SigningKey otherKey (9);
    const auto good = [this] { return signedBlock (signer, payloadJson (release)); };
    // The changed copy is signed properly while the reply keeps the original release. What such a
    // case tests is the comparison of the block with the reply, or with the running product, and
    // not the signature.
    const auto withPayload = [this] (auto change)
    {
        auto r = release;
        change (r);
        return signedBlock (signer, payloadJson (r));
    };

    struct Case
    {
        const char* name;
        // A function rather than a value, so that each reply is built when the loop reaches its
        // case.
        std::function<juce::var()> reply;
        const char* status;
        int packageRequests;
    };
    // The table keeps raw pointers into these two strings, so they must stay alive and unchanged
    // until the loop below has ended.
    const juce::String ready = "Update 1.1.0 Ready, Close Your DAW To Install";
    const juce::String refused = "No Download For This Computer";
    const Case cases[] = {
        { "signed", [&] { return replyFor (release, good()); }, ready.toRawUTF8(), 1 },
        { "hash in upper case in the block",
          [&] { return replyFor (release, withPayload ([] (Release& r) { r.sha512 = r.sha512.toUpperCase(); })); },
          ready.toRawUTF8(), 1 },
        { "tampered payload",
          [&]
          {
              const auto block = good();
              auto r = release;
              r.url = server.base() + "/pkg/evil.zip";
              // The reply agrees with the changed payload and keeps the old signature, dot
              // included, so only checking the signature can tell that the address was swapped.
              const auto evil = base64Url (payloadJson (r));
              return replyFor (r, evil + block.fromFirstOccurrenceOf (".", true, false));
          },
          refused.toRawUTF8(), 0 },
        { "tampered signature",
          [&]
          {
              // The first signature character: the last one also carries
              // leftover bits that decoding ignores.
              const auto block = good();
              const int at = block.indexOfChar ('.') + 1;
              // Choosing B when the character is already A makes sure that the text really
              // changes, whatever the signature starts with.
              const auto swapped = block[at] == 'A' ? "B" : "A";
              return replyFor (release, block.substring (0, at) + swapped + block.substring (at + 1));
          },
          refused.toRawUTF8(), 0 },
        { "wrong key", [&] { return replyFor (release, signedBlock (otherKey, payloadJson (release))); },
          refused.toRawUTF8(), 0 },
        { "extra dot", [&] { return replyFor (release, good() + ".AAAA"); }, refused.toRawUTF8(), 0 },
        { "leading dot", [&] { return replyFor (release, "." + good()); }, refused.toRawUTF8(), 0 },
        { "padding", [&] { return replyFor (release, good() + "="); }, refused.toRawUTF8(), 0 },
        { "short signature",
          [&]
          {
              const auto payload = base64Url (payloadJson (release));
              auto signature = signer.sign (payload);
              // 63 bytes encode to exactly 84 characters with no leftover bits, against 86 for the
              // full 64. The text is therefore valid base64url, and the length is what has to be
              // refused.
              signature.setSize (63);
              return replyFor (release, payload + "." + base64Url (signature));
          },
          refused.toRawUTF8(), 0 },
        { "version 2", [&] { return replyFor (release, signedBlock (signer, payloadJson (release, 2))); },
          refused.toRawUTF8(), 0 },
        { "wrong kind", [&] { return replyFor (release, signedBlock (signer, payloadJson (release, 1, "install"))); },
          refused.toRawUTF8(), 0 },
        { "block for another product",
          [&] { return replyFor (release, withPayload ([] (Release& r) { r.product = "tessel"; })); },
          refused.toRawUTF8(), 0 },
        { "reply and block both for another product",
          [&]
          {
              auto r = release;
              // Block and reply agree here and the signature is good, so the product has to be
              // compared with the updater's own, "velka", and not just between the two.
              r.product = "tessel";
              return replyFor (r, signedBlock (signer, payloadJson (r)));
          },
          refused.toRawUTF8(), 0 },
        { "other latest", [&] { return replyFor (release, withPayload ([] (Release& r) { r.latest = "1.2.0"; })); },
          refused.toRawUTF8(), 0 },
        { "other url",
          [&] { return replyFor (release, withPayload ([this] (Release& r) { r.url = server.base() + "/pkg/x.zip"; })); },
          refused.toRawUTF8(), 0 },
        { "other hash",
          [&] { return replyFor (release, withPayload ([] (Release& r) { r.sha512 = sha512Hex (bytesOf ("x")); })); },
          refused.toRawUTF8(), 0 },
        { "no signed block", [&] { return replyFor (release, ""); }, refused.toRawUTF8(), 0 },
        // A correctly signed older or equal release is a replay: nothing is offered.
        { "older release",
          [&]
          {
              auto r = release;
              // The reply still says that an update is available, because replyFor sets that flag
              // by default. The comparison of 0.9.0 with the running 1.0.0 has to win over the
              // flag.
              r.latest = "0.9.0";
              return replyFor (r, signedBlock (signer, payloadJson (r)));
          },
          "Up To Date", 0 },
        { "the running release",
          [&]
          {
              auto r = release;
              // The equal version is the edge of that comparison: 1.0.0 is not newer than 1.0.0,
              // so no package is asked for.
              r.latest = "1.0.0";
              return replyFor (r, signedBlock (signer, payloadJson (r)));
          },
          "Up To Date", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs its own folder. A package that an earlier case had verified would be
        // reused without a request, and the second case that expects 1 would count 0.
        TempFolder tmp ("reply");
        const int before = packageRequests (server);
        setReply (c.reply());
        Updater updater (testOptions (tmp, signer, server.base()));
        updater.checkNow();
        ASSERT_TRUE (waitForCheck (updater));
        EXPECT_EQ (updater.statusText(), juce::String (c.status));
        EXPECT_EQ (packageRequests (server) - before, c.packageRequests);
        // The version from the reply is kept even when its download is refused, so this holds for
        // the refused cases as well as the ready ones.
        EXPECT_EQ (updater.info().latest.isNotEmpty(), true);
    }
}

TEST_F (SignedReplyTest, TheUnconfiguredKeyTrustsNothingAndTheUnconfiguredServerIsNeverAsked)
{
    TempFolder tmp ("defaults");
    setReply (replyFor (release, signedBlock (signer, payloadJson (release))));

    // The right server but the built-in all-zero key: no package.
    auto options = testOptions (tmp, signer, server.base());
    options.publicKey = {};
    {
        Updater updater (options);
        updater.checkNow();
        ASSERT_TRUE (waitForCheck (updater));
        EXPECT_EQ (updater.statusText(), "No Download For This Computer");
    }

    // The built-in server: refused before any lookup, so nothing is reached.
    const int before = server.requests();
    options.serverAddress = {};
    options.transport = {};
    Updater updater (options);
    updater.checkNow();
    ASSERT_TRUE (waitForCheck (updater));
    EXPECT_EQ (updater.statusText(), "Can't Reach The Update Server");
    EXPECT_EQ (server.requests(), before);
}

TEST_F (SignedReplyTest, TheKeyAndServerCanComeFromTheSettingsFile)
{
    TempFolder tmp ("settings-key");
    setReply (replyFor (release, signedBlock (signer, payloadJson (release))));
    juce::String hex;
    // Each byte must give two digits. Without the padding a byte of 5 would add "5" instead of
    // "05", and the 32 bytes would no longer make 64 digits.
    for (auto b : signer.publicKey)
        hex << juce::String::toHexString (static_cast<int> (b)).paddedLeft ('0', 2);
    auto options = testOptions (tmp, signer, server.base());
    // Key, address and transport are all cleared, so the settings file is the one place left that
    // can supply them.
    options.publicKey = {};
    options.serverAddress = {};
    options.transport = {};
    options.settingsFile.getParentDirectory().createDirectory();
    options.settingsFile.replaceWithText ("{ \"update_server\": \"" + server.base() + "\", \"update_public_key\": \""
                                          + hex + "\" }");
    Updater updater (options);
    updater.checkNow();
    ASSERT_TRUE (waitForCheck (updater));
    EXPECT_EQ (updater.state(), Updater::State::ready);
}

TEST (UpdaterCheck, ServerAnswersThatAreNoUpdate)
{
    struct Case
    {
        const char* name;
        StandInServer::Reply reply;
        const char* status;
    };
    // 20 s in all, and no JSON once it has all come ("Up To Date"): only the
    // request's deadline (3 s) makes it no answer.
    StandInServer::Reply trickle = StandInServer::text (juce::String::repeatedString ("{", 200));
    trickle.trickleMs = 100;
    // The notes alone are 2,097,152 characters. The version 9.0.0 is newer than the running one,
    // so a reply that was read in spite of its size would not end in the status expected below.
    StandInServer::Reply huge = StandInServer::text ("{\"latest\": \"9.0.0\", \"notes\": \""
                                                     + juce::String::repeatedString ("x", 2 << 20) + "\"}");
    // The HTTP status is judged before the body: the 404 carries a version newer than 1.0.0 and
    // still counts as no answer. A reply that arrives whole but names no version counts as nothing
    // new, even when it is not JSON.
    const Case cases[] = {
        { "404", StandInServer::text ("{\"latest\":\"2.0.0\"}", 404), "Can't Reach The Update Server" },
        { "500", StandInServer::text ("", 500), "Can't Reach The Update Server" },
        { "no latest", StandInServer::text ("{\"notes\":\"x\"}"), "Up To Date" },
        { "not JSON", StandInServer::text ("<html>"), "Up To Date" },
        { "trickling reply", trickle, "Can't Reach The Update Server" },
        { "reply over the size cap", huge, "Can't Reach The Update Server" },
    };
    const SigningKey signer;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The server outlives the trickle, so what ends it is the client's.
        StandInServer server ([&c] (const juce::String&) { return c.reply; }, 2, 60000);
        // Server, folder and updater are made in this order and destroyed in reverse, so the
        // updater is gone before its folder is removed and before the server stops.
        TempFolder tmp ("answers");
        Updater updater (testOptions (tmp, signer, server.base()));
        updater.checkNow();
        ASSERT_TRUE (waitForCheck (updater));
        EXPECT_EQ (updater.statusText(), juce::String (c.status));
    }
}

TEST (UpdaterCheck, ServerDownReadsCantReach)
{
    const SigningKey signer;
    TempFolder tmp ("down");
    Updater updater (testOptions (tmp, signer, "http://127.0.0.1:" + juce::String (StandInServer::closedPort())));
    // Nothing has been checked yet, so the text is empty. That keeps the failure below from being
    // a starting value.
    EXPECT_EQ (updater.statusText(), "");
    updater.checkNow();
    ASSERT_TRUE (waitForCheck (updater));
    EXPECT_EQ (updater.statusText(), "Can't Reach The Update Server");
}

TEST (UpdaterCheck, TheQueryEscapesProductAndVersionButNotTheOs)
{
    const SigningKey signer;
    TempFolder tmp ("query");
    auto options = testOptions (tmp, signer, "http://127.0.0.1:1");
    options.product = "velka pro";
    // Unescaped, this version would end at the ampersand and add a parameter x of its own.
    // Escaped, & becomes %26 and = becomes %3D, so the whole text stays the value of version.
    options.version = "1.0.0&x=1";
    std::mutex mutex;
    juce::String method, path;
    // This replaces the HTTP transport, so the address given above is not contacted. The mutex and
    // both strings are declared before the updater, so they outlive any call it makes.
    options.transport = [&] (const juce::String& m, const juce::String& p, const juce::var&)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        method = m;
        path = p;
        // The answer names a version no newer than the running one, so the check ends without a
        // download.
        return zib::update::HttpResponse { 200, juce::JSON::parse ("{\"latest\":\"1.0.0\"}") };
    };
    Updater updater (options);
    updater.checkNow();
    ASSERT_TRUE (waitForCheck (updater));
    const std::lock_guard<std::mutex> lock (mutex);
    EXPECT_EQ (method, "GET");
    EXPECT_EQ (path, "/v1/update?product=velka%20pro&version=1.0.0%26x%3D1&os=linux");
}

TEST (UpdaterVersions, NewerIsComparedNumerically)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool newer;
    };
    // Parts are compared as numbers: 1.10.0 beats 1.9.9 because 10 is more than 9, though as text
    // it would sort first. A missing part counts as 0, so 1.0 equals 1.0.0. Text that is not plain
    // numbers between dots is not newer, even 2.0-beta against 1.0.0.
    const Case cases[] = {
        { "1.1.0", "1.0.0", true },  { "1.10.0", "1.9.9", true }, { "1.0.1", "1.0", true },
        { "1.0.0", "1.0.0", false }, { "1.0", "1.0.0", false },   { "0.9.9", "1.0.0", false },
        { "2.0-beta", "1.0.0", false }, { "", "1.0.0", false },   { "1..2", "1.0.0", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        EXPECT_EQ (zib::update::isNewerVersion (c.a, c.b), c.newer);
    }
}

// ---------------------------------------------------------------------------
// The daily check

namespace
{
// The clock and the transport both belong to the fixture, so a test can move time, hold a check in
// flight and see what was on disk at the moment of the request. The base address is not contacted.
class DailyCheckTest : public ::testing::Test
{
protected:
    DailyCheckTest()
    {
        options = testOptions (tmp, signer, "http://127.0.0.1:1");
        // The clock reads now at each call, so a test that changes now moves the time of an
        // updater that already exists.
        options.clock = [this] { return now.load(); };
        options.transport = [this] (const juce::String&, const juce::String&, const juce::var&)
        {
            // What the settings file holds while the request is made.
            const auto settings = juce::JSON::parse (options.settingsFile.loadFileAsString());
            // A file without this key gives 0, which differs from the starting -1 that means no
            // request was made.
            storedDuringRequest = static_cast<juce::int64> (settings["last_check_velka"]);
            // While hold is set the check stays in flight. A test must clear it before waiting for
            // the check, or the wait runs out.
            while (hold.load())
                juce::Thread::sleep (5);
            ++requests;
            // The version equals the running one, so no package download follows a check.
            return zib::update::HttpResponse { 200, juce::JSON::parse ("{\"latest\":\"1.0.0\"}") };
        };
    }

    void writeSettings (const juce::String& json)
    {
        options.settingsFile.getParentDirectory().createDirectory();
        options.settingsFile.replaceWithText (json);
    }

    TempFolder tmp { "daily" };
    SigningKey signer;
    Updater::Options options;
    // The transport runs off the test's thread: checkNow() returns to the test while a check is
    // still held there. The values that both sides touch are therefore atomic.
    std::atomic<std::int64_t> now { 1'000'000'000 };
    std::atomic<int> requests { 0 };
    std::atomic<bool> hold { false };
    std::atomic<juce::int64> storedDuringRequest { -1 };
};
} // namespace

TEST_F (DailyCheckTest, ChecksOnceADayWhileEnabled)
{
    struct Case
    {
        const char* name;
        const char* settings;
        // A negative number leaves the last check out of the settings, which is how a first start
        // looks.
        std::int64_t secondsSinceLast;
        int requests;
    };
    // The edge lies between the second and third rows: 86399 seconds is still too soon, and
    // exactly 86400 is due. The disabled row is ten days old, so only the switch can hold it back.
    const Case cases[] = {
        { "never checked", "{}", -1, 1 },
        { "86399 s ago", "{}", 86399, 0 },
        { "86400 s ago", "{}", 86400, 1 },
        { "enabled", "{\"checks_enabled\": true}", 86400, 1 },
        { "disabled", "{\"checks_enabled\": false}", 86400 * 10, 0 },
        { "damaged settings", "{ not json", -1, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        requests = 0;
        juce::String json (c.settings);
        // Adding the time needs settings that parse to an object. The damaged row has -1 and skips
        // this; a new row with broken JSON must do the same, or getDynamicObject() gives null.
        if (c.secondsSinceLast >= 0)
        {
            auto parsed = juce::JSON::parse (json);
            parsed.getDynamicObject()->setProperty ("last_check_velka",
                                                    static_cast<juce::int64> (now.load() - c.secondsSinceLast));
            json = juce::JSON::toString (parsed);
        }
        writeSettings (json);
        Updater updater (options);
        updater.checkIfDue();
        // When nothing is due no check starts, and the wait ends at once.
        ASSERT_TRUE (waitForCheck (updater));
        EXPECT_EQ (requests.load(), c.requests);
        if (c.requests > 0)
        {
            // Read inside the transport, so it shows that the new time was on disk before the
            // request went out and not only after the reply.
            EXPECT_EQ (storedDuringRequest.load(), now.load());
        }
    }
}

TEST_F (DailyCheckTest, CheckNowChecksWhileDisabledAndTwoQuickChecksMakeOneRequest)
{
    writeSettings ("{\"checks_enabled\": false}");
    Updater updater (options);
    EXPECT_FALSE (updater.checksEnabled());
    // Set before the first check, so that it is surely still running when the second call comes.
    // Otherwise it could finish in between, and a second request would be right.
    hold = true;
    updater.checkNow();
    EXPECT_EQ (updater.statusText(), "Checking");
    updater.checkNow();
    hold = false;
    ASSERT_TRUE (waitForCheck (updater));
    // Keeps events running a little longer, so a second check that was queued rather than dropped
    // would show up in the count.
    pump (50);
    EXPECT_EQ (requests.load(), 1);
    EXPECT_EQ (updater.statusText(), "Up To Date");
}

TEST_F (DailyCheckTest, TheTimeIsStoredBeforeTheCheckSoAFailedCheckWaitsADay)
{
    // Replaced before the updater is made, since its options are handed over on construction.
    options.transport = [this] (const juce::String&, const juce::String&, const juce::var&)
    {
        const auto settings = juce::JSON::parse (options.settingsFile.loadFileAsString());
        storedDuringRequest = static_cast<juce::int64> (settings["last_check_velka"]);
        ++requests;
        // An empty response counts as no answer from the server, as the status below shows.
        return zib::update::HttpResponse {};
    };
    Updater updater (options);
    updater.checkIfDue();
    ASSERT_TRUE (waitForCheck (updater));
    EXPECT_EQ (storedDuringRequest.load(), now.load());
    EXPECT_EQ (updater.statusText(), "Can't Reach The Update Server");

    // One second short of a day after the failed check, so the count must stay at 1. The single
    // second added next makes it 86400 and the check due.
    now += 86399;
    updater.checkIfDue();
    ASSERT_TRUE (waitForCheck (updater));
    EXPECT_EQ (requests.load(), 1);
    now += 1;
    updater.checkIfDue();
    ASSERT_TRUE (waitForCheck (updater));
    EXPECT_EQ (requests.load(), 2);
}

TEST_F (DailyCheckTest, SettingsAreWrittenWithCrLfAndKeepOtherKeys)
{
    writeSettings ("{\"vst3_folder\": \"\", \"last_check_velka\": 5}");
    Updater updater (options);
    int changes = 0;
    updater.onChange = [&changes] { ++changes; };
    updater.setChecksEnabled (false);
    // Read with no events run in between, so onChange has to be called from within
    // setChecksEnabled, and once only.
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (updater.checksEnabled());
    const auto text = options.settingsFile.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs taken out, any line feed that is left stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const auto parsed = juce::JSON::parse (text);
    // Turning checks off must not touch the stored time of the last check, here the 5 written
    // above.
    EXPECT_EQ (static_cast<int> (parsed["last_check_velka"]), 5);
    EXPECT_FALSE (static_cast<bool> (parsed["checks_enabled"]));
}

TEST (SharedUpdater, OneUpdaterWhileAnyWindowHoldsIt)
{
    auto first = zib::update::SharedUpdater::acquire();
    auto second = zib::update::SharedUpdater::acquire();
    EXPECT_EQ (first.get(), second.get());
    EXPECT_TRUE (first->updater.isPlugin());
    EXPECT_EQ (first->updater.options().product, "velka");
    EXPECT_EQ (first->updater.options().os, "linux");

    // A change of the updater reaches the broadcaster's listeners.
    struct Listener : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } listener;
    first->broadcaster.addChangeListener (&listener);
    first->updater.onChange();
    // Events are run while waiting, because a change message may be delivered later through the
    // message loop and not inside onChange().
    EXPECT_TRUE (pumpUntil ([&listener] { return listener.calls > 0; }));
    // The listener is a local and the broadcaster lives on in second, so it must be taken off
    // before it goes out of scope.
    first->broadcaster.removeChangeListener (&listener);

    // The last holder lets go: the next window makes a fresh one.
    std::weak_ptr<zib::update::SharedUpdater> watch = first;
    // The weak pointer does not keep the updater alive, so it shows the real end: still there
    // after the first reset because second holds it, gone after the next.
    first.reset();
    EXPECT_FALSE (watch.expired());
    second.reset();
    EXPECT_TRUE (watch.expired());
    EXPECT_NE (zib::update::SharedUpdater::acquire(), nullptr);
}
