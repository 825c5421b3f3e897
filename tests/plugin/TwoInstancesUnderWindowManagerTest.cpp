// Two instances of the plug-in loaded from one bundle in the VST3 test host,
// both editors open side by side under a window manager, driven the way a
// user does it (the pointer and the keys through the X server): removing
// one instance leaves the other's window live (its timer repaints it while
// the transport rolls, and it takes a click), in every order of closing and
// opening; a click acts in the window it lands in and in no other; a card
// open in one window leaves the other its clicks and keys. Each runs in a
// child process on an X display of its own, with openbox on it.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/PrivateDesktop.h"
#include "support/RealKeys.h"
#include "support/StandaloneCapture.h"
#include "support/Vst3TestHost.h"
#include "support/WidgetTestKit.h"
#include "support/XDesk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_TWO_INSTANCES_CHILD_RUN";
constexpr const char* kScreen = "3200x1200x24"; // two editors side by side
// How long a window has to show it is live (it repaints, a click acts): a
// ceiling, generous for a loaded machine; a live window shows it at once.
constexpr int kLiveMs = velka::test::kWaitCeilingMs;
// How long a click that must change nothing is watched.
constexpr int kNoChangeMs = 800;

// A point of the editor and the colour an open dialog draws there.
struct Sample
{
    juce::Point<int> at;
    juce::Colour colour;
};

// Where the window's controls are, in editor coordinates: read from an
// editor of this process laid out at the plug-in's size (the same code).
struct Layout
{
    juce::Point<int> rateUp;
    juce::Point<int> exportButton;
    juce::Point<int> saveProjectButton;
    // The export card's area while it is open, and what it draws near its corners.
    juce::Rectangle<int> exportCard;
    std::vector<Sample> exportCardSamples;
    // What the chooser Save Project opens draws near its corners, and a
    // point inside its file-name box with the box's fill while it has no
    // focus (a focused box fills in the theme's active colour).
    std::vector<Sample> chooserSamples;
    Sample nameBoxUnfocused;

    // No field of the dialog drawn with the focus (a window of this
    // process's own may have it).
    static void giveAwayFocus (juce::Component& dialog)
    {
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && dialog.isParentOf (focused))
            focused->giveAwayKeyboardFocus();
    }

    static Layout at (juce::Point<int> size)
    {
        auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        zib::velka::DrumPluginEditor editor (*processor);
        editor.setSize (size.x, size.y);
        auto& w = editor.window();
        auto centreOf = [&editor] (juce::Component& c, juce::Rectangle<float> area) {
            return editor.getLocalArea (&c, area).getCentre().roundToInt();
        };
        const auto rateUp = centreOf (w.centreRateStepper, w.centreRateStepper.incrementBounds());
        const auto exportButton = centreOf (w.exportButton, w.exportButton.getLocalBounds().toFloat());
        const auto saveProjectButton = centreOf (w.saveProjectButton, w.saveProjectButton.getLocalBounds().toFloat());
        w.exportFlow.exportLoop();
        const auto card = editor.getLocalArea (&w.exportFlow.card, w.exportFlow.card.getLocalBounds());
        const auto shown = velka::test::render (editor);
        std::vector<Sample> samples;
        for (const auto& at : { card.getTopLeft() + juce::Point<int> { 10, 10 }, card.getTopRight() + juce::Point<int> { -10, 10 },
                                card.getBottomLeft() + juce::Point<int> { 10, -10 } })
            samples.push_back ({ at, shown.getPixelAt (at.x, at.y) });
        // Closed again: open, it is this process's modal dialog and would hold the host's windows.
        w.exportFlow.card.onCancel();
        pumpMessages (50);

        w.documents->saveProject();
        std::vector<Sample> chooserSamples;
        Sample nameBox;
        if (auto* chooser = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        {
            giveAwayFocus (*chooser);
            const auto drawn = velka::test::render (editor);
            const auto area = editor.getLocalArea (chooser, chooser->getLocalBounds());
            for (const auto& at : { area.getTopLeft() + juce::Point<int> { 6, 6 }, area.getTopRight() + juce::Point<int> { -6, 6 },
                                    area.getBottomLeft() + juce::Point<int> { 6, -6 } })
                chooserSamples.push_back ({ at, drawn.getPixelAt (at.x, at.y) });
            if (auto* browser = velka::test::findChild<juce::FileBrowserComponent> (*chooser))
                for (auto* child : browser->getChildren())
                    if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                    {
                        const auto boxArea = editor.getLocalArea (box, box->getLocalBounds());
                        const juce::Point<int> inside { boxArea.getRight() - 6, boxArea.getCentreY() };
                        nameBox = { inside, drawn.getPixelAt (inside.x, inside.y) };
                    }
            chooser->exitModalState (0);
        }
        pumpMessages (50);
        return { rateUp, exportButton, saveProjectButton, card, samples, chooserSamples, nameBox };
    }
};

// One instance with its editor open at a place on the screen.
struct Instance
{
    Vst3TestHost host;
    juce::Point<int> place;
    std::optional<Layout> layout_;
    juce::Point<int> layoutSize_;

    explicit Instance (juce::Point<int> at) : place (at)
    {
        const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        host.prepare (kTestRate, kTestBlock);
        host.play (120.0);
    }

    bool open()
    {
        if (host.openEditor() == nullptr)
            return false;
        host.editorWindow()->setTopLeftPosition (place.x, place.y);
        return true;
    }

    juce::Rectangle<int> screenArea() { return host.editorWindow()->getContentComponent()->getScreenBounds(); }
    juce::Point<int> onScreen (juce::Point<int> inEditor) { return screenArea().getPosition() + inEditor; }

    // Where the controls of this editor are at its size now: editors of one
    // process may open at different sizes (the display's work area read at
    // different times), so each has its own.
    const Layout& layout()
    {
        const auto size = screenArea().getBottomRight() - screenArea().getPosition();
        if (! layout_ || layoutSize_ != size)
        {
            layout_ = Layout::at (size);
            layoutSize_ = size;
        }
        return *layout_;
    }

    // The host's window is at its place, where the X server has it, and the
    // plug-in's own window covers the editor there (it is what a click on
    // the editor reaches). The window manager may place and frame the window
    // a while after it opened or moved, and put it where it likes when it
    // mapped it after it was asked to move: it is asked again.
    bool settled (XDesk& desk)
    {
        auto* window = host.editorWindow();
        return window != nullptr && desk.settledAt (*window, place) && desk.windowAt (screenArea().getCentre()) == screenArea();
    }
};

class Desk
{
public:
    std::vector<Instance*> rolling;

    // Blocks of a playing transport for every instance while the message loop turns.
    void runFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < end)
        {
            for (auto* i : rolling)
                i->host.process (kTestBlock);
            pumpMessages (10);
        }
    }

    // Runs the transport and the message loop until the condition holds or
    // the time is up; returns its last value.
    bool until (const std::function<bool()>& condition, int waitMs = velka::test::kWaitCeilingMs)
    {
        return velka::test::stepUntil ([this] { runFor (100); }, condition, waitMs);
    }

    // The window repaints on its own while the transport rolls.
    bool repaints (XDesk& desk, Instance& instance)
    {
        const auto area = instance.screenArea();
        const auto before = desk.picture (area);
        return until ([&] { return desk.picture (area) != before; }, kLiveMs);
    }

    // A click on the rate's + changes the instance's state. The click waits
    // for the plug-in's window to be where the X server has it: a window
    // manager places a window a while after it opens.
    ::testing::AssertionResult takesAClick (XDesk& desk, Instance& instance)
    {
        if (const auto settled = settle (desk); ! settled)
            return settled;
        const auto at = instance.onScreen (instance.layout().rateUp);
        if (! changes (instance, [&] { desk.click (at); }))
            return ::testing::AssertionFailure() << "a click at " << at.toString() << " changed nothing; the editor at "
                                                 << instance.screenArea().toString() << "; " << desk.describeWindowAt (at);
        return ::testing::AssertionSuccess();
    }

    // Clicks a point of the instance's editor once the open windows are settled.
    ::testing::AssertionResult clickOn (XDesk& desk, Instance& instance, juce::Point<int> inEditor)
    {
        if (const auto settled = settle (desk); ! settled)
            return settled;
        desk.click (instance.onScreen (inEditor));
        return ::testing::AssertionSuccess();
    }

    // Until every open editor's window is settled. Each is looked at (and
    // asked again) every time: a window the window manager left elsewhere,
    // over another's place say, must be moved before the other can be.
    ::testing::AssertionResult settle (XDesk& desk)
    {
        const auto allSettled = [&] {
            bool all = true;
            for (auto* instance : rolling)
                if (instance->host.editorWindow() != nullptr)
                    all = instance->settled (desk) && all;
            return all;
        };
        if (until (allSettled))
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure() << "the windows did not settle";
        for (auto* instance : rolling)
            if (auto* window = instance->host.editorWindow())
                failure << "\nthe one meant for " << instance->place.toString() << ": " << desk.describeWindow (*window) << "; "
                        << desk.describeWindowAt (instance->screenArea().getCentre());
        return failure;
    }

    // Whether the instance's saved state changes after an action, waiting up
    // to waitMs for it: a ceiling where it must change, the time watched
    // where it must not.
    bool changes (Instance& instance, const std::function<void()>& act, int waitMs = kLiveMs)
    {
        const auto before = instance.host.getPluginState();
        act();
        return until ([&] { return instance.host.getPluginState() != before; }, waitMs);
    }

    // Until the screen shows what the instance's window draws at the samples.
    bool shows (XDesk& desk, Instance& instance, const std::vector<Sample>& samples)
    {
        return until ([&] {
            for (const auto& sample : samples)
            {
                const auto at = instance.onScreen (sample.at);
                const auto onScreen = desk.grab ({ at.x, at.y, 1, 1 }).getPixelAt (0, 0);
                if (! velka::test::sameColour (onScreen.withAlpha (1.0f), sample.colour.withAlpha (1.0f), 8))
                    return false;
            }
            return true;
        });
    }

    // Until the screen shows the chooser up, its name box with the focus
    // (filled otherwise than without it).
    bool nameBoxFocused (XDesk& desk, Instance& instance)
    {
        const auto& layout = instance.layout();
        if (! shows (desk, instance, layout.chooserSamples))
            return false;
        return until ([&] {
            const auto at = instance.onScreen (layout.nameBoxUnfocused.at);
            const auto onScreen = desk.grab ({ at.x, at.y, 1, 1 }).getPixelAt (0, 0);
            return ! velka::test::sameColour (onScreen.withAlpha (1.0f), layout.nameBoxUnfocused.colour.withAlpha (1.0f), 24);
        });
    }

    // Until the plug-in's menu (a window of its own, which JUCE names so) is
    // on screen.
    bool menuShows()
    {
        const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        return until ([&] { return velka::test::isViewable (display, velka::test::findWindowNamed (display, "menu").id); });
    }
};

// The saved state of instances, to tell whether they were left alone.
class Untouched
{
public:
    explicit Untouched (std::vector<Instance*> watched) : watched_ (std::move (watched))
    {
        for (auto* i : watched_)
            states_.push_back (i->host.getPluginState());
    }

    bool stillSo()
    {
        for (std::size_t n = 0; n < watched_.size(); ++n)
            if (watched_[n]->host.getPluginState() != states_[n])
                return false;
        return true;
    }

private:
    std::vector<Instance*> watched_;
    std::vector<juce::MemoryBlock> states_;
};

// The two windows as the screen shows them, into the test output.
void recordDesk (XDesk& desk, Instance& a, Instance& b, const juce::String& name)
{
    desk.record (a.host.editorWindow()->getScreenBounds().getUnion (b.host.editorWindow()->getScreenBounds()),
                 "plugin/two_instances_" + name);
}

void removingOneLeavesTheOtherLive()
{
    XDesk desk;
    ASSERT_TRUE (desk.ready()) << "Xlib and XTest";
    PackFolder pack;
    pack.add ("kick.wav", 12000);

    auto a = std::make_unique<Instance> (juce::Point<int> { 20, 40 });
    auto b = std::make_unique<Instance> (juce::Point<int> { 1620, 40 });
    Desk run;
    run.rolling = { a.get(), b.get() };
    ASSERT_TRUE (a->open());
    ASSERT_TRUE (b->open());
    run.runFor (800);
    ASSERT_TRUE (run.repaints (desk, *a));
    ASSERT_TRUE (run.takesAClick (desk, *a)) << "the test's own click must work before anything is removed";

    // B's window closed, then reopened and closed: A stays live each time.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("B's editor closed, round " + std::to_string (round));
        b->host.closeEditor();
        run.runFor (300);
        EXPECT_TRUE (run.repaints (desk, *a));
        EXPECT_TRUE (run.takesAClick (desk, *a));
        ASSERT_TRUE (b->open());
        run.runFor (500);
        EXPECT_TRUE (run.repaints (desk, *b));
    }

    // A closed and reopened while B stays open, then B removed with its editor open.
    a->host.closeEditor();
    run.runFor (300);
    EXPECT_TRUE (run.repaints (desk, *b));
    EXPECT_TRUE (run.takesAClick (desk, *b));
    ASSERT_TRUE (a->open());
    run.runFor (500);

    run.rolling = { a.get() };
    b.reset();
    run.runFor (300);
    {
        SCOPED_TRACE ("B removed with its editor open");
        EXPECT_TRUE (run.repaints (desk, *a));
        EXPECT_TRUE (run.takesAClick (desk, *a));
    }
    // Closed and opened again after the removal: live, not blank.
    a->host.closeEditor();
    run.runFor (200);
    ASSERT_TRUE (a->open());
    run.runFor (500);
    EXPECT_TRUE (run.repaints (desk, *a));
    EXPECT_TRUE (run.takesAClick (desk, *a));
    a->host.closeEditor();
    run.runFor (200);
}

// Two instances, the transport rolling, their editors open side by side.
struct OpenPair
{
    static constexpr juce::Point<int> kLeft { 20, 40 }, kRight { 1620, 160 };

    std::unique_ptr<Instance> a = std::make_unique<Instance> (kLeft), b = std::make_unique<Instance> (kRight);
    Desk run;

    // A's editor (on the left) opened first, or B's.
    ::testing::AssertionResult open (XDesk& desk, bool aFirst)
    {
        run.rolling = { a.get(), b.get() };
        if (! (aFirst ? a : b)->open())
            return ::testing::AssertionFailure() << "the first editor did not open";
        run.runFor (300);
        if (! (aFirst ? b : a)->open())
            return ::testing::AssertionFailure() << "the second editor did not open";
        return settle (desk);
    }

    // Waits for both host windows to be in place.
    ::testing::AssertionResult settle (XDesk& desk)
    {
        run.runFor (800);
        return run.settle (desk);
    }

    ~OpenPair()
    {
        a->host.closeEditor();
        b->host.closeEditor();
        run.runFor (200);
    }
};

// Runs a check on a fresh pair of open editors, for each order of opening them.
void inEachOpeningOrder (const std::function<void (XDesk&, OpenPair&, bool aFirst)>& check)
{
    XDesk desk;
    ASSERT_TRUE (desk.ready()) << "Xlib and XTest";
    PackFolder pack; // a workspace with a sound: no start-up offer over the windows
    pack.add ("kick.wav", 12000);

    for (const bool aFirst : { true, false })
    {
        SCOPED_TRACE (aFirst ? "A opened first" : "B opened first");
        OpenPair pair;
        ASSERT_TRUE (pair.open (desk, aFirst));
        check (desk, pair, aFirst);
    }
}

// A click through the X server on a control of one window acts in that
// window's instance and in no other, wherever the pointer came from, in
// whichever order the windows were opened, and after they swapped places.
void clicksActWhereTheyLand()
{
    inEachOpeningOrder ([] (XDesk& desk, OpenPair& pair, bool aFirst) {
        auto& a = *pair.a;
        auto& b = *pair.b;

        auto clicksActOnlyWhereTheyLand = [&] (const std::string& order) {
            for (const auto c : order)
            {
                SCOPED_TRACE (std::string ("click in ") + c + " of " + order);
                Untouched other ({ c == 'A' ? &b : &a });
                const auto acted = pair.run.takesAClick (desk, c == 'A' ? a : b);
                EXPECT_TRUE (acted);
                EXPECT_TRUE (other.stillSo());
                if (! acted || ! other.stillSo())
                    recordDesk (desk, a, b, juce::String ("failed_click_") + c);
            }
        };
        // The pointer goes straight from one window to the other and back.
        clicksActOnlyWhereTheyLand ("ABBAAB");

        // The host windows swap places.
        a.place = OpenPair::kRight;
        b.place = OpenPair::kLeft;
        a.host.editorWindow()->setTopLeftPosition (a.place.x, a.place.y);
        b.host.editorWindow()->setTopLeftPosition (b.place.x, b.place.y);
        ASSERT_TRUE (pair.settle (desk));
        if (! aFirst)
            recordDesk (desk, a, b, "swapped");
        clicksActOnlyWhereTheyLand ("BAAB");
    });
}

// With the export card open in one window, the other window keeps its clicks
// and its keys (an undo typed there undoes there), and the card stays open
// until its own window closes it; with the roles swapped, in either order of
// opening.
void cardInOneLeavesTheOtherItsInput()
{
    inEachOpeningOrder ([] (XDesk& desk, OpenPair& pair, bool aFirst) {
        for (auto* instance : { pair.a.get(), pair.b.get() })
            ASSERT_FALSE (instance->layout().exportCard.contains (instance->layout().rateUp))
                << "the rate's + must lie beside the card, on its backdrop";
        auto& run = pair.run;

        for (const bool cardInA : { true, false })
        {
            auto& withCard = cardInA ? *pair.a : *pair.b;
            auto& other = cardInA ? *pair.b : *pair.a;
            SCOPED_TRACE (cardInA ? "card in A" : "card in B");

            Untouched cardSide ({ &withCard });
            ASSERT_TRUE (run.clickOn (desk, withCard, withCard.layout().exportButton));
            ASSERT_TRUE (run.shows (desk, withCard, withCard.layout().exportCardSamples)) << "the export card did not open";

            EXPECT_TRUE (run.takesAClick (desk, other)) << "the other window takes a click";
            const auto afterClick = other.host.getPluginState();
            EXPECT_TRUE (run.changes (other, [] { EXPECT_TRUE (velka::test::pressRealKeys ({ "ctrl+z" })); }))
                << "an undo typed in the other window undoes there";
            EXPECT_NE (other.host.getPluginState(), afterClick);
            EXPECT_TRUE (run.takesAClick (desk, other)) << "and it still takes clicks";
            EXPECT_TRUE (cardSide.stillSo());
            if (aFirst)
                recordDesk (desk, *pair.a, *pair.b, cardInA ? "card_in_a" : "card_in_b");

            // The card is still open: a click beside it closes it and changes nothing.
            EXPECT_FALSE (run.changes (
                withCard, [&] { EXPECT_TRUE (run.clickOn (desk, withCard, withCard.layout().rateUp)); }, kNoChangeMs))
                << "the card was closed before its own window closed it";
            EXPECT_TRUE (run.takesAClick (desk, withCard)) << "the card's window takes clicks once it is closed";
        }
    });
}

// The keys that type a text on a keyboard, as xdotool names them.
juce::StringArray keysTyping (const juce::String& text)
{
    juce::StringArray keys;
    for (const auto c : text)
    {
        if (c == ' ')
            keys.add ("space");
        else if (juce::CharacterFunctions::isUpperCase (c))
            keys.add ("shift+" + juce::String::charToString (juce::CharacterFunctions::toLowerCase (c)));
        else
            keys.add (juce::String::charToString (c));
    }
    return keys;
}

// With the export card open in one window, the other window's Save Project
// opens its own chooser, and a name typed there through the keyboard lands
// there: the project is saved under that name in the workspace. The card
// stays open, its instance untouched, until its own window closes it; with
// the roles swapped, in either order of opening.
void chooserInOneWhileACardIsOpenInTheOther()
{
    inEachOpeningOrder ([] (XDesk& desk, OpenPair& pair, bool aFirst) {
        const juce::File workspace (juce::String (std::getenv ("VELKA_PACK_DIR")));
        ASSERT_TRUE (workspace.isDirectory());
        auto& run = pair.run;

        for (const bool cardInA : { true, false })
        {
            auto& withCard = cardInA ? *pair.a : *pair.b;
            auto& saving = cardInA ? *pair.b : *pair.a;
            SCOPED_TRACE (cardInA ? "card in A, chooser in B" : "card in B, chooser in A");
            const auto saved = workspace.getChildFile ("Second Groove.zdrums");
            saved.deleteFile();

            Untouched cardSide ({ &withCard });
            ASSERT_TRUE (run.clickOn (desk, withCard, withCard.layout().exportButton));
            ASSERT_TRUE (run.shows (desk, withCard, withCard.layout().exportCardSamples)) << "the export card did not open";

            // Save Project offers a menu at the pointer; its first item saves
            // the whole project. A menu opens on the side of the pointer
            // towards the middle of the screen, its first item level with it.
            // JUCE's menu takes no click in its first quarter second.
            const auto button = saving.onScreen (saving.layout().saveProjectButton);
            ASSERT_TRUE (run.clickOn (desk, saving, saving.layout().saveProjectButton));
            ASSERT_TRUE (run.menuShows()) << "Save Project's menu did not open";
            run.runFor (400);
            const auto middle = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (button)->userArea.getCentreX();
            desk.click (button + juce::Point<int> { button.x < middle ? 30 : -30, 10 });

            // The chooser opens inside the window, its name box focused: all
            // of it in this process's message loop, which runs meanwhile.
            // Keys typed before then would reach the window's shortcuts.
            ASSERT_TRUE (run.nameBoxFocused (desk, saving)) << "the chooser's name box did not show the focus";

            EXPECT_TRUE (velka::test::pressRealKeys (keysTyping ("Second Groove")));
            run.runFor (200);
            if (aFirst)
                recordDesk (desk, *pair.a, *pair.b, cardInA ? "chooser_in_b_card_in_a" : "chooser_in_a_card_in_b");
            EXPECT_TRUE (velka::test::pressRealKey ("Return"));
            EXPECT_TRUE (run.until ([&] { return saved.existsAsFile() && saved.getSize() > 0; }))
                << "the name typed in the chooser did not land there";
            EXPECT_GT (saved.getSize(), 0);
            EXPECT_TRUE (cardSide.stillSo());

            EXPECT_TRUE (run.takesAClick (desk, saving)) << "the saving window takes clicks once its chooser is closed";
            // The card is still open: a click beside it closes it and changes nothing.
            EXPECT_FALSE (run.changes (
                withCard, [&] { EXPECT_TRUE (run.clickOn (desk, withCard, withCard.layout().rateUp)); }, kNoChangeMs))
                << "the card was closed before its own window closed it";
            EXPECT_TRUE (run.takesAClick (desk, withCard)) << "the card's window takes clicks once it is closed";
            saved.deleteFile();
        }
    });
}

const bool kRegisteredClicks = registerChildTest (kChildRunVariable, "TwoInstancesUnderWindowManager", "ClicksActWhereTheyLand", __FILE__,
                                                  __LINE__, clicksActWhereTheyLand);
const bool kRegisteredCard = registerChildTest (kChildRunVariable, "TwoInstancesUnderWindowManager", "CardInOneLeavesTheOtherItsInput",
                                                __FILE__, __LINE__, cardInOneLeavesTheOtherItsInput);
const bool kRegisteredChooser =
    registerChildTest (kChildRunVariable, "TwoInstancesUnderWindowManager", "ChooserInOneWhileACardIsOpenInTheOther", __FILE__, __LINE__,
                       chooserInOneWhileACardIsOpenInTheOther);

const bool kRegisteredRemoval = registerChildTest (kChildRunVariable, "TwoInstancesUnderWindowManager", "RemovingOneLeavesTheOtherLive",
                                                   __FILE__, __LINE__, removingOneLeavesTheOtherLive);

// Each child run on a desktop of its own.
void runOnPrivateDesktop (const char* childTest)
{
    expectChildPassesOnPrivateDesktop (kChildRunVariable, juce::String ("TwoInstancesUnderWindowManager.") + childTest, kScreen);
}

TEST (TwoInstancesUnderWindowManager, ChildRunRemovingOneLeavesTheOtherLive) { runOnPrivateDesktop ("RemovingOneLeavesTheOtherLive"); }
TEST (TwoInstancesUnderWindowManager, ChildRunClicksActWhereTheyLand) { runOnPrivateDesktop ("ClicksActWhereTheyLand"); }
TEST (TwoInstancesUnderWindowManager, ChildRunCardInOneLeavesTheOtherItsInput) { runOnPrivateDesktop ("CardInOneLeavesTheOtherItsInput"); }
TEST (TwoInstancesUnderWindowManager, ChildRunChooserInOneWhileACardIsOpenInTheOther)
{
    runOnPrivateDesktop ("ChooserInOneWhileACardIsOpenInTheOther");
}
} // namespace
