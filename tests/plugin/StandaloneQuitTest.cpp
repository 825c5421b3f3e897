// The Standalone closed by its own close button while a long default sound
// still decodes: the session it keeps names that sound on its pad, and the
// next start, restored from it, plays it there.

#include "StandaloneScene.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/StandaloneSettings.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/DecodeWaits.h"
#include "support/FlacBytes.h"
#include "support/PreparedProcessor.h"
#include "support/RiffBytes.h"
#include "support/ScratchFolder.h"
#include "support/StandaloneCapture.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{
namespace kit = velka::test;
using namespace zib::test;

// Without a window manager JUCE frames the window itself: a 4-pixel border
// and a 26-pixel title bar whose close button, 31 pixels wide, is last on the right.
constexpr int kBorder = velka::test::kWindowBorder, kTitleBar = velka::test::kWindowTitleBar, kCloseButtonWidth = 31;
// A FLAC named as a WAV, as packs name them, whose length only its decode tells.
constexpr std::uint64_t kLongFrames = 5 * 60 * 48000;
constexpr const char* kLongName = "long take.wav";
constexpr int kAttempts = 10;
// How long a close may take to end the app: a ceiling against a hang.
constexpr int kCloseCeilingMs = 20000;

// An ALSA configuration whose default device discards the sound: no notice
// of a missing device stands in front of the window.
constexpr const char* kNullAlsa = R"(pcm.!default {
    type null
    hint { show on description "Discards the sound" }
}
)";

// The session the app kept in its settings ("filterState"), as state text.
std::string keptSession (const juce::File& home)
{
    auto options = zib::velka::standalone_settings::options ("ZIB Velka");
    juce::PropertiesFile settings (home.getChildFile (".config/ZIB Velka.settings"), options);
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (settings.getValue ("filterState")))
        return {};
    return state.toString().toStdString();
}

// The next start: an instance over the same pack, restored from the
// session, plays the sound of that many frames on the pad, and saves it
// there. It decodes the sounds the session's pads await one after another:
// `sounds` of them, each as long as this one.
void expectTheNextStartPlays (const std::string& session, const juce::File& pack, const juce::File& scratch, int pad,
                              std::uint64_t frames, std::uint64_t sounds = 1)
{
    const ScopedEnv packEnv ("VELKA_PACK_DIR", pack.getFullPathName().toStdString());
    const ScopedEnv homeEnv ("HOME", scratch.getChildFile ("next").getFullPathName().toStdString());
    auto next = preparedProcessor (nullptr, kTestRate, kTestBlock);
    ASSERT_NE (next, nullptr);
    restoreInto (*next, session);
    EXPECT_TRUE (kit::pumpUntil ([&next, pad, frames] {
        next->applyEngineCommandsWithoutAudio();
        return next->engine()->sampleFrames (pad) == static_cast<int> (frames);
    }, velka::test::decodeCeilingMs (sounds * frames))) << "the long sound is not on its pad";
    EXPECT_EQ (padLinesOf (savedStateOf (*next)), padLinesOf (session));
}

// The region's end a session keeps for a pad: 0 while its sound's length
// was not known yet (it had not landed), its frames once it had.
int keptEnd (const std::string& session, int pad)
{
    return static_cast<int> (documentOf (session).getProperty ("pads", {})[pad].getProperty ("end", -1));
}
} // namespace

TEST (StandaloneQuit, ClosedWhileADefaultSoundDecodesItKeepsItForTheNextStart)
{
    ASSERT_TRUE (kit::toolExists ("xdotool")) << "xdotool clicks the close button (scripts/setup-deps.sh installs it)";
    ASSERT_TRUE (kit::toolExists ("xwininfo"));
    ScratchFolder scratch ("velka-quit");
    const auto alsa = scratch.folder().getChildFile ("null-alsa.conf");
    ASSERT_TRUE (alsa.replaceWithText (kNullAlsa));
    const auto flac = velka::test::flac_bytes::silence (48000, kLongFrames, 0);

    // The app runs until its close button ends it, asked again where a click
    // is lost; a run whose sound landed before the close is started again.
    std::string session;
    juce::File pack;
    for (int attempt = 0; attempt < kAttempts && session.empty(); ++attempt)
    {
        const auto home = scratch.folder().getChildFile ("home " + juce::String (attempt));
        ASSERT_TRUE (home.createDirectory());
        ::setenv ("ALSA_CONFIG_PATH", alsa.getFullPathName().toRawUTF8(), 1);
        kit::StandaloneRun app (home);
        const auto failed = app.start (juce::File (VELKA_STANDALONE), [&flac] (const juce::File& prepared) {
            ASSERT_TRUE (prepared.getChildFile ("pack").getChildFile (kLongName).replaceWithData (flac.data(), flac.size()));
        });
        ::unsetenv ("ALSA_CONFIG_PATH");
        ASSERT_TRUE (failed.isEmpty()) << failed;
        const auto window = app.findWindow();
        ASSERT_TRUE (kit::pollUntil ([&] {
            app.run ({ "xdotool", "mousemove", "--window", window.id, juce::String (window.width - kBorder - kCloseButtonWidth / 2),
                       juce::String (kBorder + kTitleBar / 2), "click", "1" });
            return kit::pollUntil ([&] { return ! app.isRunning(); }, 2000);
        })) << "the close button did not end the app";
        const auto kept = keptSession (home);
        ASSERT_FALSE (kept.empty()) << "the app kept no session";
        pack = home.getChildFile ("pack");
        if (keptEnd (kept, 1) == 0)
            session = kept;
    }
    ASSERT_FALSE (session.empty()) << "the sound landed before every close of " << kAttempts << " runs";
    EXPECT_NE (padLinesOf (session).find (std::string ("1=") + kLongName), std::string::npos) << padLinesOf (session);

    expectTheNextStartPlays (session, pack, scratch.folder(), 1, kLongFrames);
}

namespace
{
// The window as import captures it (invalid when it could not).
juce::Image capture (kit::StandaloneRun& app, const juce::String& id, const juce::File& shot)
{
    shot.deleteFile();
    app.run ({ "import", "-window", id, shot.getFullPathName() });
    return juce::ImageFileFormat::loadFrom (shot);
}

using velka::test::samePixels;

// The app on a display of its own with a home made for the attempt, the
// window on screen and given the keys (a click on its margin), as a user
// starts it and clicks into it.
struct QuitRun
{
    QuitRun (const juce::File& scratch, int attempt, const std::function<void (const juce::File& home)>& prepare)
        : home (scratch.getChildFile ("home " + juce::String (attempt))), app (home)
    {
        home.createDirectory();
        const auto alsa = scratch.getChildFile ("null-alsa.conf");
        alsa.replaceWithText (kNullAlsa);
        ::setenv ("ALSA_CONFIG_PATH", alsa.getFullPathName().toRawUTF8(), 1);
        failed = app.start (juce::File (VELKA_STANDALONE), prepare);
        ::unsetenv ("ALSA_CONFIG_PATH");
        if (failed.isNotEmpty())
            return;
        window = app.findWindow();
        const auto display = app.run ({ "sh", "-c", "echo $DISPLAY" }).trim();
        if (! kit::pollUntil ([&] {
                click (kBorder + 6, kTitleBar + kBorder + 6);
                return kit::hasInputFocus (display, window.id);
            }))
            failed = "the window never took the keys";
    }

    void click (int x, int y) const
    {
        app.run ({ "xdotool", "mousemove", "--window", window.id, juce::String (x), juce::String (y), "click", "1" });
    }
    // A point of the window's 1440 x 932 design, as the editor scales it into the window.
    juce::Point<int> onDesign (int x, int y) const { return velka::test::onDesign (window.width, window.height, x, y); }
    void clickOnDesign (int x, int y) const
    {
        const auto at = onDesign (x, y);
        click (at.x, at.y);
    }
    // What the window shows in a rectangle of the design now (invalid when
    // it could not be captured).
    juce::Image shows (juce::Rectangle<int> design)
    {
        const auto shot = capture (app, window.id, home.getChildFile ("window.png"));
        if (! shot.isValid())
            return {};
        const auto from = onDesign (design.getX(), design.getY()), to = onDesign (design.getRight(), design.getBottom());
        return shot.getClippedImage ({ from.x, from.y, to.x - from.x, to.y - from.y });
    }
    void press (const juce::String& key) const { app.run ({ "xdotool", "key", key }); }
    // Whether the window shows something else within a few seconds of the step.
    bool changes (const std::function<void()>& step)
    {
        const auto shot = home.getChildFile ("window.png");
        const auto before = capture (app, window.id, shot);
        step();
        return kit::pollUntil ([&] { return ! samePixels (capture (app, window.id, shot), before); }, 5000);
    }
    // One press of the close button: the app ends, keeping its session.
    ::testing::AssertionResult closes()
    {
        click (window.width - kBorder - kCloseButtonWidth / 2, kBorder + kTitleBar / 2);
        if (! kit::pollUntil ([&] { return ! app.isRunning(); }, kCloseCeilingMs))
            return ::testing::AssertionFailure() << "the close was ignored";
        return ::testing::AssertionSuccess();
    }

    juce::File home;
    kit::StandaloneRun app;
    juce::String failed;
    kit::XWindowInfo window;
};

// Ten minutes at 192 kHz: seconds of decoding.
constexpr std::uint64_t kTakeFrames = 10 * 60 * 192000;

// The Undo and Redo buttons' words on the design: the buttons light up as
// there is a step to take back or to bring back.
const juce::Rectangle<int> kUndoWords { 1052, 40, 42, 16 };
const juce::Rectangle<int> kRedoWords { 1122, 40, 42, 16 };
// The fifth pad of the grid, its name or "Loading" on it.
const juce::Rectangle<int> kFifthPad { 1044, 406, 87, 87 };
} // namespace

// The user clears the selected pad (Delete) and takes it back (Ctrl+Z),
// whose long sound then decodes again, and closes the app by its close
// button half a second later: the session it keeps names the sound on its
// pad, and the next start plays it there. A close always closes.
TEST (StandaloneQuit, ClosedWhileAnUndoReloadsAPadItKeepsTheUndoForTheNextStart)
{
    ASSERT_TRUE (kit::toolExists ("xdotool"));
    ASSERT_TRUE (kit::toolExists ("xwininfo"));
    ASSERT_TRUE (kit::toolExists ("import")) << "ImageMagick's import shows the key was taken";
    ScratchFolder scratch ("velka-undo-quit");
    // On pad 1, the pad selected at the start (the pack's kick is first).
    constexpr const char* kTakeName = "808 Kick.wav";
    const auto take = velka::test::flac_bytes::silence (192000, kTakeFrames, 0);

    std::string session;
    juce::File pack;
    for (int attempt = 0; attempt < kAttempts && session.empty(); ++attempt)
    {
        SCOPED_TRACE ("attempt " + std::to_string (attempt));
        QuitRun run (scratch.folder(), attempt, [&take] (const juce::File& prepared) {
            ASSERT_TRUE (prepared.getChildFile ("pack").getChildFile (kTakeName).replaceWithData (take.data(), take.size()));
            ASSERT_TRUE (writeWav (prepared.getChildFile ("pack").getChildFile ("01 snare.wav"), 3000));
        });
        ASSERT_TRUE (run.failed.isEmpty()) << run.failed;
        if (! run.changes ([&run] { run.press ("Delete"); }))
            continue; // the key was lost: the pad was never cleared
        run.press ("ctrl+z");
        juce::Thread::sleep (500);
        ASSERT_TRUE (run.closes());
        session = keptSession (run.home);
        ASSERT_FALSE (session.empty()) << "the app kept no session";
        pack = run.home.getChildFile ("pack");
    }
    ASSERT_FALSE (session.empty()) << "Delete never reached the window in " << kAttempts << " runs";
    EXPECT_NE (padLinesOf (session).find (std::string ("0=") + kTakeName), std::string::npos)
        << "the undo still loading at the close is not in the session:\n" << padLinesOf (session);

    expectTheNextStartPlays (session, pack, scratch.folder(), 0, kTakeFrames);
}

// A kit of two long takes chosen from the kit chooser's card (Return loads
// it) and the app closed by its close button at once, while the takes load:
// the close closes, the session names the takes on their pads, and the next
// start plays them there.
TEST (StandaloneQuit, ClosedAsAChosenKitLoadsItKeepsTheKitForTheNextStart)
{
    ASSERT_TRUE (kit::toolExists ("xdotool"));
    ASSERT_TRUE (kit::toolExists ("xwininfo"));
    ASSERT_TRUE (kit::toolExists ("import")) << "ImageMagick's import shows the card came up";
    ScratchFolder scratch ("velka-kit-quit");
    const auto take = velka::test::flac_bytes::silence (192000, kTakeFrames, 0);
    const auto takes = scratch.folder().getChildFile ("takes");
    juce::Array<juce::var> cells { juce::var (new juce::DynamicObject()) }; // pad 1 emptied
    for (int i = 1; i <= 2; ++i)
    {
        const auto file = takes.getChildFile ("take " + juce::String (i) + ".wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory() && file.replaceWithData (take.data(), take.size()));
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("file", file.getFullPathName());
        cells.add (juce::var (cell));
    }
    auto* kitObject = new juce::DynamicObject();
    kitObject->setProperty ("pads", cells);
    const auto kitText = juce::JSON::toString (juce::var (kitObject));

    std::string session;
    juce::File pack;
    for (int attempt = 0; attempt < kAttempts && session.empty(); ++attempt)
    {
        SCOPED_TRACE ("attempt " + std::to_string (attempt));
        QuitRun run (scratch.folder(), attempt, [&kitText] (const juce::File& prepared) {
            ASSERT_TRUE (prepared.getChildFile ("pack").getChildFile ("long takes.zkit").replaceWithText (kitText));
        });
        ASSERT_TRUE (run.failed.isEmpty()) << run.failed;
        // The kit chooser's next button: the kit's card over the window.
        if (! run.changes ([&run] { run.clickOnDesign (1266, 124); }))
            continue; // the click was lost: no card came up
        run.press ("Return");
        ASSERT_TRUE (run.closes());
        session = keptSession (run.home);
        ASSERT_FALSE (session.empty()) << "the app kept no session";
        pack = run.home.getChildFile ("pack");
    }
    ASSERT_FALSE (session.empty()) << "the kit's card never came up in " << kAttempts << " runs";
    const auto lines = padLinesOf (session);
    EXPECT_NE (lines.find ("1=" + takes.getChildFile ("take 1.wav").getFullPathName().toStdString()), std::string::npos)
        << "the kit still loading at the close is not in the session:\n" << lines;
    EXPECT_NE (lines.find ("2=" + takes.getChildFile ("take 2.wav").getFullPathName().toStdString()), std::string::npos) << lines;

    expectTheNextStartPlays (session, pack, scratch.folder(), 2, kTakeFrames, 2);
}

// A kit of four long takes chosen from the kit chooser's card (Return loads
// it), taken back once the takes are in (Ctrl+Z) and brought back (Ctrl+Y),
// whose takes then decode again, and the app closed by its close button half
// a second later: the close takes no longer than any other, whatever the
// undo put aside meanwhile, and the session names the takes on their pads.
TEST (StandaloneQuit, ClosedHalfASecondAfterARedoOfLongTakesItClosesAsAnyClose)
{
    ASSERT_TRUE (kit::toolExists ("xdotool"));
    ASSERT_TRUE (kit::toolExists ("xwininfo"));
    ASSERT_TRUE (kit::toolExists ("import")) << "ImageMagick's import shows the buttons light up";
    ScratchFolder scratch ("velka-redo-quit");
    // WAV takes (their length in their header, read in one pass), sparse on disk.
    constexpr int kTakes = 4;
    juce::StringArray takes;
    for (int i = 1; i <= kTakes; ++i)
    {
        const auto file = scratch.file ("takes/take " + juce::String (i) + ".wav");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (velka::test::riff_bytes::writeSparseWave (file.getFullPathName().toStdString(), 192000, kTakeFrames));
        takes.add (file.getFullPathName());
    }

    std::string session;
    for (int attempt = 0; attempt < kAttempts && session.empty(); ++attempt)
    {
        SCOPED_TRACE ("attempt " + std::to_string (attempt));
        QuitRun run (scratch.folder(), attempt, [&takes] (const juce::File& prepared) {
            // The pack's kick stays on pad 1, so the undo has nothing to
            // decode and applies as its key is taken.
            juce::StringArray files (prepared.getChildFile ("pack/808 Kick.wav").getFullPathName());
            files.addArray (takes);
            juce::Array<juce::var> cells;
            for (const auto& file : files)
            {
                auto* cell = new juce::DynamicObject();
                cell->setProperty ("file", file);
                cells.add (juce::var (cell));
            }
            auto* kitObject = new juce::DynamicObject();
            kitObject->setProperty ("pads", cells);
            ASSERT_TRUE (prepared.getChildFile ("pack/long takes.zkit").replaceWithText (juce::JSON::toString (juce::var (kitObject))));
        });
        ASSERT_TRUE (run.failed.isEmpty()) << run.failed;
        const auto undoOff = run.shows (kUndoWords), redoOff = run.shows (kRedoWords);
        ASSERT_TRUE (undoOff.isValid() && redoOff.isValid());
        if (! run.changes ([&run] { run.clickOnDesign (1266, 124); }))
            continue; // the click was lost: no card came up
        run.press ("Return");
        // Undo lights up as the kit applies; the fifth pad says "Loading"
        // until its take, the last of the four to decode, is in.
        ASSERT_TRUE (kit::pollUntil ([&] { return ! samePixels (run.shows (kUndoWords), undoOff); }, 5000, 100))
            << "the kit was not applied";
        juce::Thread::sleep (700);
        const auto loading = run.shows (kFifthPad);
        ASSERT_TRUE (kit::pollUntil ([&] { return ! samePixels (run.shows (kFifthPad), loading); },
                                     velka::test::decodeCeilingMs (kTakes * kTakeFrames), 500))
            << "the kit's takes never landed";
        run.press ("ctrl+z");
        if (! kit::pollUntil ([&] { return ! samePixels (run.shows (kRedoWords), redoOff); }, 5000))
            continue; // the key was lost: nothing to redo
        run.press ("ctrl+y");
        juce::Thread::sleep (500);
        ASSERT_TRUE (run.closes());
        const auto kept = keptSession (run.home);
        ASSERT_FALSE (kept.empty()) << "the app kept no session";
        // A session without the takes: the key was lost, again.
        if (padLinesOf (kept).find ("1=" + takes[0].toStdString()) != std::string::npos)
            session = kept;
    }
    ASSERT_FALSE (session.empty()) << "no session of " << kAttempts << " runs held the redo";
    const auto lines = padLinesOf (session);
    for (int i = 0; i < kTakes; ++i)
        EXPECT_NE (lines.find (std::to_string (i + 1) + "=" + takes[i].toStdString()), std::string::npos)
            << "the redo still loading at the close is not in the session:\n" << lines;
}
