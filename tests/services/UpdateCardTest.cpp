// The Updates card over a real updater talking to a loopback stand-in: what
// it shows in each state, its buttons, two cards on one updater, the VST3
// row, and its layout when cramped. Every state is rendered to PNG.

#include "services/UpdateCard.h"
#include "UpdateTestSupport.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <mutex>

using zib::ui::UpdateCard;
using zib::update::Updater;
using namespace velka::test;

namespace
{
// Looks at direct children and compares the exact button text. A hidden button is found too, so
// callers check visibility separately; null means that the card has no such button at all.
juce::Component* childNamed (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return child;
    return nullptr;
}

// A zip holding one stored (uncompressed) entry.
juce::MemoryBlock zipWith (const juce::String& name, const juce::MemoryBlock& data)
{
    // Compression level 0 stores the bytes as they are, so the archive is slightly larger than its
    // entry. The builder takes ownership of the stream, which keeps its own copy of the data.
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (data, true), 0, name, juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

// Relies on the card's child order: child 0 is the switch for checks, child 1 this button. Adding
// a child before them would break the tests that count on it.
juce::Button& updateButton (UpdateCard& card)
{
    return *dynamic_cast<juce::Button*> (card.getChildComponent (1));
}

// Joins a real updater, its card and a loopback server. Member order matters: the server is
// declared after the mutex and replies its handler reads, so it is destroyed before them, and the
// card is declared after the updater and broadcaster it refers to, so it goes first.
class UpdateCardTest : public ::testing::Test
{
protected:
    // The handler looks up the reply at each request, so a test can change the next answer while
    // the server runs. Options are filled in the body because they need the address of the server
    // already started.
    UpdateCardTest()
        : server ([this] (const juce::String& path)
                  {
                      const std::lock_guard<std::mutex> lock (mutex);
                      // Paths under /pkg/ get the package; any other path counts as the update
                      // check and gets the JSON with the current status.
                      if (path.startsWith ("/pkg/"))
                          return packageReply;
                      return StandInServer::text (juce::JSON::toString (reply), replyStatus);
                  },
                  32)
    {
        options = testOptions (tmp, signer, server.base());
        options.foldersToBackUp.add (tmp["settings"]);
        tmp["settings"].createDirectory();
        tmp["settings/prefs.json"].replaceWithText ("{}");
    }

    // The stand-in announces 1.1.0 with this package; hash of `hashOf`.
    void announce (const juce::MemoryBlock& package, const juce::MemoryBlock& hashOf, int holdAfterBytes = -1)
    {
        // The server may be answering at this moment, so the package and the announcement change
        // under one lock and a request cannot see half of the change.
        const std::lock_guard<std::mutex> lock (mutex);
        // Starts from a fresh reply so that nothing set for an earlier package carries over.
        packageReply = {};
        packageReply.body = package;
        packageReply.holdAfterBytes = holdAfterBytes;
        Release release;
        release.url = server.base() + "/pkg/ZIB%20Velka%201.1.0.zip";
        // Passing different blocks for package and hashOf announces a hash the served bytes cannot
        // match, which is how a damaged download is staged.
        release.sha512 = sha512Hex (hashOf);
        // The address and hash are filled in before the payload is built and signed; a change to
        // the release after this line would not be in the signed text.
        reply = replyFor (release, signedBlock (signer, payloadJson (release)));
    }

    // Options are handed over here, so tests must change them before this call. Changes travel
    // from the updater through the broadcaster to every card listening on it, and the broadcast is
    // asynchronous, hence the pumpPosted() calls in the tests.
    void makeUpdater()
    {
        updater = std::make_unique<Updater> (options);
        updater->onChange = [this] { broadcaster.sendChangeMessage(); };
        card = std::make_unique<UpdateCard> (*updater, broadcaster);
        card->setBounds (0, 0, 460, 150);
    }

    // Checking also covers the download that follows a newer release, so after this the updater
    // can already be ready or failed. Without the last pump the card's button could still show the
    // state before.
    void checkAndWait()
    {
        updater->checkNow();
        ASSERT_TRUE (pumpUntil ([this] { return ! updater->isChecking(); }));
        pumpPosted(); // the broadcast refresh
    }

    ScopedTestTheme theme;
    TempFolder tmp { "card" };
    SigningKey signer;
    // Guards packageReply, reply and replyStatus, which the test writes and the server's handler
    // reads.
    std::mutex mutex;
    StandInServer::Reply packageReply;
    juce::var reply;
    int replyStatus = 200;
    // Keep it below the members its handler uses, so that they are built before it and outlive it.
    StandInServer server;
    Updater::Options options;
    // Shared by all cards on one updater; the updater's onChange sends through it.
    juce::ChangeBroadcaster broadcaster;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<UpdateCard> card;
};
} // namespace

TEST_F (UpdateCardTest, StatusAndButtonFollowTheUpdater)
{
    // Announces the version that counts as current, with no package, so the check ends as up to
    // date and downloads nothing.
    reply = juce::JSON::parse ("{\"latest\": \"1.0.0\"}");
    makeUpdater();
    EXPECT_EQ (updateButton (*card).getButtonText(), "Check Now");
    EXPECT_TRUE (updateButton (*card).isEnabled());
    renderToTestOutput (*card, "services/update_card_idle");

    // Pressing the button shows "Checking" at once.
    click (*card, updateButton (*card).getBounds().getCentre().toFloat());
    EXPECT_EQ (updater->statusText(), "Checking");
    renderToTestOutput (*card, "services/update_card_checking");
    ASSERT_TRUE (pumpUntil ([this] { return ! updater->isChecking(); }));
    pumpPosted();
    EXPECT_EQ (updater->statusText(), "Up To Date");
    renderToTestOutput (*card, "services/update_card_up_to_date");

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The JSON stays as it was and the status alone changes, so it is the 404 that makes the
        // server count as unreachable.
        replyStatus = 404;
    }
    checkAndWait();
    EXPECT_EQ (updater->statusText(), "Can't Reach The Update Server");
    renderToTestOutput (*card, "services/update_card_unreachable");
}

TEST_F (UpdateCardTest, DownloadingDisablesTheButtonAndReadyOffersTheInstall)
{
    // An archive without the bundle, large enough that the first 64 KiB
    // chunk arrives before the stand-in holds the rest back.
    juce::MemoryBlock noise;
    // A fixed seed gives the same bytes on each run, and with them the same archive size.
    juce::Random random (3);
    for (int i = 0; i < 100000; ++i)
    {
        const auto byte = static_cast<char> (random.nextInt (256));
        noise.append (&byte, 1);
    }
    const auto package = zipWith ("README.txt", noise);
    // The hash is that of the package itself, so the download will verify once released. The
    // server holds it at 65536 bytes, which keeps the updater in its downloading state for as long
    // as the checks need.
    announce (package, package, 65536);
    makeUpdater();
    updater->checkNow();
    // The archive is a little over 100000 bytes, so 65536 of them come to about 65 percent. The
    // figure is worked out from the real size, because the zip headers count too.
    const auto expected = "Downloading " + juce::String (juce::roundToInt (65536.0 * 100.0 / static_cast<double> (package.getSize()))) + "%";
    ASSERT_TRUE (pumpUntil ([this, expected] { return updater->statusText() == expected; })) << updater->statusText();
    card->repaint();
    EXPECT_FALSE (updateButton (*card).isEnabled());
    renderToTestOutput (*card, "services/update_card_downloading");

    server.release();
    ASSERT_TRUE (pumpUntil ([this] { return ! updater->isChecking(); }));
    pumpPosted();
    // Ready means that the bytes match the announced hash, not that the bundle is inside; this
    // archive holds just README.txt and gets this far.
    ASSERT_EQ (updater->state(), Updater::State::ready);
    EXPECT_EQ (updateButton (*card).getButtonText(), "Install Update");
    EXPECT_TRUE (dynamic_cast<zib::ui::RuledButton&> (updateButton (*card)).isPrimary());
    EXPECT_TRUE (updateButton (*card).isEnabled());
    renderToTestOutput (*card, "services/update_card_ready");

    // Not an archive holding the bundle: nothing was opened or installed, the
    // status says what is missing and the install is no longer offered.
    click (*card, updateButton (*card).getBounds().getCentre().toFloat());
    EXPECT_EQ (card->note(), "");
    EXPECT_EQ (updater->state(), Updater::State::failed);
    EXPECT_EQ (updater->statusText(), "No ZIB Velka.vst3 In The Update");
    EXPECT_EQ (updateButton (*card).getButtonText(), "Check Now");
    renderToTestOutput (*card, "services/update_card_no_bundle");
}

TEST_F (UpdateCardTest, AFailedDownloadShowsItsTextUntilTheNextCheckEnds)
{
    // The served bytes are "damaged" while the hash belongs to other content, so verification has
    // to fail.
    announce (bytesOf ("damaged"), bytesOf ("the real package"));
    makeUpdater();
    checkAndWait();
    ASSERT_EQ (updater->state(), Updater::State::failed);
    EXPECT_EQ (updater->statusText(), "Download Was Damaged, Try Again");
    EXPECT_EQ (updateButton (*card).getButtonText(), "Check Now");
    renderToTestOutput (*card, "services/update_card_failed");

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The next check finds nothing newer, so it needs no download and can end the failed
        // state.
        reply = juce::JSON::parse ("{\"latest\": \"1.0.0\"}");
    }
    const int before = server.requests();
    click (*card, updateButton (*card).getBounds().getCentre().toFloat());
    // The old failure text stays while the new check runs and gives way when the check ends, so
    // the user does not lose the reason at the press.
    EXPECT_EQ (updater->statusText(), "Download Was Damaged, Try Again");
    ASSERT_TRUE (pumpUntil ([this] { return ! updater->isChecking(); }));
    // One request more is the check itself; a second would mean that a package had been fetched.
    EXPECT_EQ (server.requests(), before + 1);
    EXPECT_EQ (updater->statusText(), "Up To Date");
}

// The verified download was removed before the install: nothing can be
// opened or installed, so the card says the install failed instead of
// claiming the download was opened, and the next check fetches it again.
TEST_F (UpdateCardTest, ADownloadGoneBeforeTheInstallFailsIt)
{
    // This archive does hold the bundle and carries its own hash, so the missing file is the one
    // reason for the install to fail.
    const auto package = zipWith ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so", bytesOf ("new build"));
    announce (package, package);
    makeUpdater();
    checkAndWait();
    ASSERT_EQ (updater->state(), Updater::State::ready);
    // Deleted after verification and before the press, while the updater still believes the
    // package is ready.
    ASSERT_TRUE (updater->downloadedFile().deleteFile());

    click (*card, updateButton (*card).getBounds().getCentre().toFloat());
    pumpPosted();
    EXPECT_EQ (card->note(), "") << "nothing was opened";
    EXPECT_EQ (updater->state(), Updater::State::failed);
    EXPECT_EQ (updater->statusText(), "Install Failed");
    EXPECT_EQ (updateButton (*card).getButtonText(), "Check Now");
    renderToTestOutput (*card, "services/update_card_download_gone");

    const int before = server.requests();
    checkAndWait();
    EXPECT_EQ (updater->state(), Updater::State::ready);
    EXPECT_EQ (server.requests(), before + 2) << "the check and the package";
    EXPECT_TRUE (updater->downloadedFile().existsAsFile());
}

TEST_F (UpdateCardTest, TwoCardsOnOneUpdaterFollowEachOther)
{
    makeUpdater();
    // Declared after makeUpdater(), and a local, so it is gone before the fixture destroys the
    // updater and broadcaster it refers to.
    UpdateCard second (*updater, broadcaster);
    second.setBounds (0, 0, 460, 150);
    auto* secondSwitch = dynamic_cast<juce::Button*> (second.getChildComponent (0));
    ASSERT_NE (secondSwitch, nullptr);
    EXPECT_TRUE (secondSwitch->getToggleState());

    auto* firstSwitch = card->getChildComponent (0);
    click (*card, firstSwitch->getBounds().getCentre().toFloat());
    EXPECT_FALSE (updater->checksEnabled());
    // The click changes the updater at once, but the second card hears of it through the
    // broadcast, so its switch needs a wait.
    ASSERT_TRUE (pumpUntil ([secondSwitch] { return ! secondSwitch->getToggleState(); }));
    renderToTestOutput (second, "services/update_card_checks_off");
}

TEST_F (UpdateCardTest, TheVst3RowShowsTheFolderAndOffersTheDefaultBack)
{
    makeUpdater();
    ASSERT_NE (childNamed (*card, "Choose"), nullptr);
    // The button exists from the start and is merely hidden while the default folder is in use, so
    // the pointer stays good for the whole test.
    auto* defaultButton = childNamed (*card, "Default");
    ASSERT_NE (defaultButton, nullptr);
    EXPECT_FALSE (defaultButton->isVisible());
    EXPECT_FALSE (card->vst3Row().isEmpty());

    updater->setVst3Folder (tmp["my plug-ins"]);
    pumpPosted();
    EXPECT_TRUE (defaultButton->isVisible());
    // Default sits to the left of Choose with a gap between them.
    EXPECT_TRUE (childNamed (*card, "Choose")->getBounds().getX() > defaultButton->getBounds().getRight());
    renderToTestOutput (*card, "services/update_card_custom_folder");

    click (*card, defaultButton->getBounds().getCentre().toFloat());
    EXPECT_FALSE (updater->hasCustomVst3Folder());
    EXPECT_FALSE (defaultButton->isVisible());
}

TEST_F (UpdateCardTest, OnMacThereIsNoFolderRow)
{
    // Set before makeUpdater(), which passes the options on. On this system the folder buttons
    // must be absent, not just hidden, and the row must take no space.
    options.os = "mac";
    makeUpdater();
    EXPECT_EQ (childNamed (*card, "Choose"), nullptr);
    EXPECT_EQ (childNamed (*card, "Default"), nullptr);
    EXPECT_TRUE (card->vst3Row().isEmpty());
    renderToTestOutput (*card, "services/update_card_mac");
}

TEST_F (UpdateCardTest, CrampedSizesGiveNoNegativeBounds)
{
    // Built by hand instead of through makeUpdater() so that the custom folder is set before the
    // card exists; the row then has its Default button to fit in as well, the most crowded case.
    updater = std::make_unique<Updater> (options);
    updater->setVst3Folder (tmp["custom"]);
    card = std::make_unique<UpdateCard> (*updater, broadcaster);
    // Seven widths by five heights give 35 sizes, from nothing at all up to the usual 460 x 150.
    for (int w : { 0, 10, 28, 60, 140, 250, 460 })
        for (int h : { 0, 20, 44, 80, 150 })
        {
            SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
            card->setBounds (0, 0, w, h);
            for (auto* child : card->getChildren())
            {
                EXPECT_GE (child->getWidth(), 0);
                EXPECT_GE (child->getHeight(), 0);
                // A child must lie wholly inside the card or be empty; one that has no room may
                // vanish but may not stick out.
                EXPECT_TRUE (card->getLocalBounds().contains (child->getBounds()) || child->getBounds().isEmpty());
            }
            EXPECT_GE (card->statusArea().getWidth(), 0);
            EXPECT_GE (card->noteArea().getHeight(), 0);
            render (*card);
        }
    card->setBounds (0, 0, 250, 100);
    renderToTestOutput (*card, "services/update_card_cramped");
}

// Installing on Linux swaps the bundle at once: the card says so, in words
// for the DAW or for the Standalone, and stops offering the same install.
TEST_F (UpdateCardTest, AnInstalledUpdateSaysSoAndIsNotOfferedAgain)
{
    struct Case
    {
        const char* name;
        bool standalone;
        const char* ready;
        const char* installed;
    };
    const Case cases[] = {
        { "plug-in", false, "Update 1.1.0 Ready, Close Your DAW To Install",
          "Update 1.1.0 Installed, Restart Your DAW To Load It" },
        { "standalone", true, "Update 1.1.0 Ready To Install",
          "Plug-In 1.1.0 Installed, Restart Your DAW To Load It" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own plug-in folder with an old build in it, so the second case cannot
        // pass on the file the first one installed.
        const auto vst3 = tmp["plugins-" + juce::String (c.name)];
        vst3.getChildFile ("ZIB Velka.vst3/Contents/x86_64-linux").createDirectory();
        vst3.getChildFile ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so").replaceWithText ("old build");
        const auto package = zipWith ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so", bytesOf ("new build"));
        announce (package, package);
        options.isStandalone = c.standalone;
        // A settings file per case keeps whatever the first updater stored away from the second.
        options.settingsFile = tmp["data/Updates-" + juce::String (c.name) + ".json"];
        makeUpdater();
        updater->setVst3Folder (vst3);
        checkAndWait();
        ASSERT_EQ (updater->state(), Updater::State::ready);
        EXPECT_EQ (updater->statusText(), c.ready);
        // Counted after the package was fetched, as the base for the check at the end of the loop.
        const int requests = server.requests();

        click (*card, updateButton (*card).getBounds().getCentre().toFloat());
        pumpPosted();
        // The file's content proves the swap: "old build" has to be "new build" right after the
        // press, with no DAW restarted.
        EXPECT_EQ (vst3.getChildFile ("ZIB Velka.vst3/Contents/x86_64-linux/ZIB Velka.so").loadFileAsString(), "new build");
        EXPECT_EQ (updater->statusText(), c.installed);
        EXPECT_EQ (card->note(), "") << "nothing was opened";
        EXPECT_EQ (updateButton (*card).getButtonText(), "Check Now");
        EXPECT_FALSE (dynamic_cast<zib::ui::RuledButton&> (updateButton (*card)).isPrimary());
        card->setBounds (0, 0, 760, 150);   // wide enough to show the whole status
        renderToTestOutput (*card, "services/update_card_installed_" + juce::String (c.name));

        // The same release announced again is what is installed now.
        checkAndWait();
        // Idle, not ready: 1.1.0 is still announced but counts as installed, and the text keeps
        // asking for the restart.
        EXPECT_EQ (updater->state(), Updater::State::idle);
        EXPECT_EQ (updater->statusText(), c.installed);
        EXPECT_EQ (server.requests(), requests + 1) << "the check only, no package";
        // The card goes first because it refers to the updater. Left to makeUpdater() in the next
        // round, the old updater would be replaced while the old card was still alive.
        card.reset();
        updater.reset();
    }
}
