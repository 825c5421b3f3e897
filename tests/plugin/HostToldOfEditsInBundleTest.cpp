// The built VST3 bundle in JUCE's own VST3 hosting: the plug-in calls
// IComponentHandler2::setDirty (true) for the user's clicks in its editor
// (Ring 1's Hits + and pad 1's mute, clicked through the X server) and for
// nothing the host does: loading, playback, automation, saving and
// restoring (setState and setPluginState) with the editor open and closed,
// opening, resizing, closing and reopening the editor. Runs in a child
// process on an X display of its own, with openbox on it.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/ChildRun.h"
#include "support/EditorLayout.h"
#include "support/JuceTestEnvironment.h"
#include "support/PrivateDesktop.h"
#include "support/Vst3TestHost.h"
#include "support/WidgetTestKit.h"
#include "support/XDesk.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_TOLD_IN_BUNDLE_CHILD_RUN";
constexpr juce::Point<int> kPlace { 40, 40 };

zib::velka::Model modelIn (const juce::MemoryBlock& state)
{
    zib::velka::Model model;
    zib::velka::restorePresetText (model, presetTextOf (textOf (state)));
    return model;
}

// Where the two controls are, in editor coordinates: read from an editor of
// this process laid out at the bundle's editor's size (the same code).
struct Layout
{
    juce::Point<int> ringOneHitsUp;
    juce::Point<int> padOneMute;

    static Layout at (juce::Point<int> size)
    {
        return readEditorAt (size, [] (zib::velka::DrumPluginEditor& editor) {
            auto& w = editor.window();
            const auto centreOf = [&editor] (juce::Component& c, juce::Rectangle<float> area) {
                return editor.getLocalArea (&c, area).getCentre().roundToInt();
            };
            auto& hits = w.ringsCard.hitsControl (0);
            return Layout { centreOf (hits, hits.incrementBounds()), centreOf (w.padGrid, w.padGrid.muteBounds (0).toFloat()) };
        });
    }
};

// The host: its transport rolls, its message loop turns, and it watches
// what the plug-in's window shows.
class Host
{
public:
    explicit Host (XDesk& desk) : desk_ (desk)
    {
        const auto loaded = vst3.load (juce::File (VELKA_VST3_BUNDLE));
        EXPECT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
        vst3.prepare (kTestRate, kTestBlock);
        vst3.play (120.0);
    }

    ~Host() { vst3.closeEditor(); }

    // Audio blocks of the rolling transport while the message loop turns.
    void runFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < end)
        {
            vst3.process (kTestBlock);
            pumpMessages (10);
        }
    }

    bool until (const std::function<bool()>& condition, int waitMs = velka::test::kWaitCeilingMs)
    {
        return velka::test::stepUntil ([this] { runFor (50); }, condition, waitMs);
    }

    // Opens the editor and waits until it is at its place at the size the
    // plug-in opened it at, and has drawn there.
    bool open()
    {
        if (vst3.openEditor() == nullptr)
            return false;
        // What the plug-in chose, before the window manager has had a say.
        openingSize_ = editor().getBounds().getBottomRight();
        vst3.editorWindow()->setTopLeftPosition (kPlace.x, kPlace.y);
        return until ([this] { return settledAt (openingSize_); }) && frameDrawn();
    }

    juce::Component& editor() { return *vst3.editorWindow()->getContentComponent(); }
    juce::Point<int> openingSize() const { return openingSize_; }
    juce::Rectangle<int> screenArea() { return editor().getScreenBounds(); }
    juce::Point<int> onScreen (juce::Point<int> inEditor) { return screenArea().getPosition() + inEditor; }

    // The host's window is at its place with the editor at the size wanted,
    // where and as the X server has them, and the plug-in's own window
    // covers the editor (it is what a click there reaches). A window manager
    // busy mapping or framing the window may place or size it otherwise than
    // asked, and JUCE may read it halfway (the editor shrank to its minimum
    // so): what is off is asked again.
    bool settledAt (juce::Point<int> size)
    {
        auto* window = vst3.editorWindow();
        return window != nullptr && holdsSize (size) && desk_.settledAt (*window, kPlace)
               && desk_.windowAt (screenArea().getCentre()) == screenArea();
    }

    // Whether the editor has the width wanted (within a pixel or two: the
    // plug-in keeps its aspect ratio); asked again while it has not.
    bool holdsSize (juce::Point<int> size)
    {
        if (std::abs (editor().getWidth() - size.x) <= 2)
            return true;
        if (desk_.askedAgain (&editor()))
            editor().setSize (size.x, size.y);
        return false;
    }

    // Clicks a point of the editor once the plug-in's window is there to take it.
    bool click (juce::Point<int> inEditor)
    {
        if (! until ([this] { return settledAt (openingSize_); }))
            return false;
        desk_.click (onScreen (inEditor));
        return true;
    }

    // What the desk shows at the editor, for a failure.
    juce::String describe()
    {
        return "the editor at " + screenArea().toString() + "; " + desk_.describeWindowAt (screenArea().getCentre());
    }

    // The window drew a frame since the call, twice: its frame tick (which
    // takes the state in and compares it) has run after whatever came before.
    bool frameDrawn()
    {
        for (int frame = 0; frame < 2; ++frame)
        {
            const auto before = desk_.picture (screenArea());
            if (! until ([&] { return desk_.picture (screenArea()) != before; }))
                return false;
        }
        return true;
    }

    // A notice owed by now has reached the host when this returns: the
    // plug-in posts it, and JUCE's wrapper hands it on from the message loop.
    void letNoticeArrive()
    {
        if (vst3.editorWindow() != nullptr)
        {
            EXPECT_TRUE (frameDrawn());
        }
        for (int hop = 0; hop < 3; ++hop)
            EXPECT_TRUE (velka::test::pumpPosted());
    }

    // The plug-in's state with ring 4's rotation and the tempo moved.
    juce::MemoryBlock movedState (double bpm)
    {
        auto document = documentOf (textOf (vst3.getPluginState()));
        auto model = modelIn (vst3.getPluginState());
        model.rings[3].rotate = (model.rings[3].rotate + 1) % model.rings[3].n;
        model.bpm = bpm;
        const auto text = zib::velka::savePresetText (model);
        document.getDynamicObject()->setProperty ("model", juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
        document.getDynamicObject()->removeProperty ("hostValues");
        return blockOf (textOfDocument (document));
    }

    bool holdsTempo (double bpm) { return modelIn (vst3.getPluginState()).bpm == bpm; }

    // What a host does that is no edit of the user's: saves, restores of
    // both kinds, automation, playback. Each waits until it shows in the
    // plug-in's state.
    void hostWork (double bpm, float swing)
    {
        vst3.getState();
        vst3.setPluginState (movedState (bpm));
        EXPECT_TRUE (until ([&] { return holdsTempo (bpm); })) << "setPluginState";
        vst3.setState (vst3.getState());
        const auto swingBefore = modelIn (vst3.getPluginState()).swing;
        vst3.setParameter ("swing", swing);
        EXPECT_TRUE (until ([&] { return modelIn (vst3.getPluginState()).swing != swingBefore; })) << "automation";
    }

    Vst3TestHost vst3;

private:
    XDesk& desk_;
    juce::Point<int> openingSize_;
};

void clicksTellTheHostAndNothingElseDoes()
{
    XDesk desk;
    ASSERT_TRUE (desk.ready()) << "Xlib and XTest";
    PackFolder pack; // a workspace with sounds: no start-up offer over the window
    pack.add ("00 kick.wav", 12000);
    pack.add ("01 snare.wav", 6000);

    Host host (desk);
    ASSERT_TRUE (host.vst3.isLoaded());

    // ---- no editor ----
    host.runFor (200);
    host.hostWork (101.0, 0.4f);
    host.letNoticeArrive();
    EXPECT_EQ (host.vst3.dirtyCalls(), 0) << "loading, playback, saves, restores or automation with the editor closed";

    // ---- the editor open: opening, the host's work, resizing, closing, reopening ----
    ASSERT_TRUE (host.open());
    host.letNoticeArrive();
    EXPECT_EQ (host.vst3.dirtyCalls(), 0) << "opening the editor";

    host.hostWork (111.0, 0.6f);
    host.letNoticeArrive();
    EXPECT_EQ (host.vst3.dirtyCalls(), 0) << "saves, restores or automation with the editor open";

    // Asked again while it does not hold: on a busy machine the window
    // manager's and the plug-in's answers to the first ask can cross.
    const auto resizedTo = [&] (juce::Point<int> wanted) { return host.until ([&] { return host.settledAt (wanted); }); };
    const auto size = host.openingSize();
    const juce::Point<int> smaller { size.x * 4 / 5, size.y * 4 / 5 };
    ASSERT_GE (smaller.x, zib::velka::DrumPluginEditor::kMinWidth) << "no smaller size for the editor than " << size.toString();
    EXPECT_TRUE (resizedTo (smaller)) << host.describe();
    host.letNoticeArrive();
    EXPECT_TRUE (resizedTo (size)) << host.describe();
    host.letNoticeArrive();
    EXPECT_EQ (host.vst3.dirtyCalls(), 0) << "resizing the editor";

    host.vst3.closeEditor();
    host.letNoticeArrive();
    EXPECT_EQ (host.vst3.dirtyCalls(), 0) << "closing the editor";
    ASSERT_TRUE (host.open());
    host.letNoticeArrive();
    EXPECT_EQ (host.vst3.dirtyCalls(), 0) << "reopening the editor";

    // ---- the user's clicks ----
    const auto layout = Layout::at (host.screenArea().getBottomRight() - host.screenArea().getPosition());
    desk.record (host.screenArea(), "plugin/host_told_bundle_before_clicks");
    const auto before = modelIn (host.vst3.getPluginState());
    ASSERT_FALSE (before.padMute[0]);

    ASSERT_TRUE (host.click (layout.ringOneHitsUp)) << host.describe();
    EXPECT_TRUE (host.until ([&] { return host.vst3.dirtyCalls() >= 1; })) << "Ring 1's Hits + told the host nothing";
    const auto afterHits = modelIn (host.vst3.getPluginState()); // the host saves
    EXPECT_EQ (afterHits.rings[0].k, before.rings[0].k + 1);
    const int toldForHits = host.vst3.dirtyCalls();

    ASSERT_TRUE (host.click (layout.padOneMute)) << host.describe();
    EXPECT_TRUE (host.until ([&] { return host.vst3.dirtyCalls() > toldForHits; }))
        << "pad 1's mute told the host nothing after it saved";
    EXPECT_TRUE (modelIn (host.vst3.getPluginState()).padMute[0]) << "pad 1 is not muted in the saved state";
    host.letNoticeArrive();
    desk.record (host.screenArea(), "plugin/host_told_bundle_after_clicks");
    EXPECT_EQ (host.vst3.dirtyCalls(), toldForHits + 1) << "a click is one notice";
}

const bool kRegistered = registerChildTest (kChildRunVariable, "HostToldOfEditsInBundle", "ClicksTellTheHostAndNothingElseDoes",
                                            __FILE__, __LINE__, clicksTellTheHostAndNothingElseDoes);

TEST (HostToldOfEditsInBundle, ChildRunClicksTellTheHostAndNothingElseDoes)
{
    expectChildPassesOnPrivateDesktop (kChildRunVariable, "HostToldOfEditsInBundle.ClicksTellTheHostAndNothingElseDoes");
}
} // namespace
