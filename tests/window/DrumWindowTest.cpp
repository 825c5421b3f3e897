// The main window: construction over a test bridge and over the real
// processor, the start-up rule (fresh against held state, the master volume
// kept), the tab strip, the layout at the design size and when cramped, the
// theme and font controls, and renders of every page.

#include "WindowTestBridge.h"

#include "core/PresetDocument.h"
#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"
#include "window/DrumWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Opens the window and reads its members back: which page shows, where components lie, and what
// the model and engine hold afterwards. WindowTest prepares a fake host first and then calls
// open(), because the start-up rule runs while the window is constructed. ProcessorWindowTest goes
// through this factory and the editor instead, so state can pass from one editor to the next. Both
// fixtures rely on the static initialiser that moves HOME before the tests run.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using zib::velka::DrumWindow;
using velka::test::FakeDrumUiHost;
using Rect = juce::Rectangle<int>;

// Preferences, themes and the pack folder go to a private home.
const bool privateHome = [] {
    // mkdtemp() replaces the six X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/velka-window-home-XXXXXX";
    // If no folder can be made, HOME stays as it was.
    if (const char* dir = ::mkdtemp (pattern))
        ::setenv ("HOME", dir, 1);
    // The value itself carries nothing. Initialising the constant is what runs the lambda before
    // the tests.
    return true;
}();

// Indexed by the DrumWindow tab constants, so the order must match theirs. The names label the
// traces and the rendered page files.
const char* const kTabNames[] = { "library", "sampler", "stutter", "mixer", "fxbus", "mainout", "settings" };

// Walks depth first, visiting each child before that child's own children. The root itself is not
// visited.
void forEachDescendant (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachDescendant (*child, visit);
    }
}

// Returns a std::string, so the comparisons below are of text.
std::string configName (const zib::velka::Model& model) { return model.config; }

// Leaves opening to each test, so the bridge can be given a model, engine settings or a held state
// first. The windows are locals of the tests and the bridge is a member, so the bridge outlives
// them.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override { velka::test::lookAndFeel(); }

    std::unique_ptr<DrumWindow> open() { return std::make_unique<DrumWindow> (bridge); }

    // Sends the notification, because the page change depends on it. The tests read the result
    // right after this call without running messages.
    void selectTab (DrumWindow& window, int index) { window.tabs.setSelectedIndex (index, juce::sendNotification); }

    velka::test::ScopedTestTheme theme;
    FakeDrumUiHost bridge;
};

// ---------------------------------------------------------------------------
// Construction and start-up

TEST_F (WindowTest, FreshInstanceStartsOnDoublesAtSeventyFivePercentOnTheSamplerPage)
{
    // A different configuration goes in first, so finding "doubles" afterwards shows that the
    // start-up replaced it.
    bridge.model().applyConfig (zib::velka::configByName ("prime"));
    auto window = open();

    EXPECT_TRUE (window->startedFresh());
    EXPECT_EQ (configName (bridge.model()), "doubles");
    EXPECT_EQ (bridge.model().rings[3].n, 32);
    EXPECT_FLOAT_EQ (bridge.engine()->volume, 0.75f);
    // The knob counts in percent and the engine in fractions, so 0.75 reads as 75.
    EXPECT_DOUBLE_EQ (window->volumeKnob.value(), 75.0);
    EXPECT_EQ (window->volumeKnob.valueText(), "75%");
    EXPECT_EQ (window->tabs.selectedIndex(), DrumWindow::samplerTab);
    EXPECT_TRUE (window->padCard.isVisible());
    EXPECT_EQ (window->playButton.getButtonText(), "Play");
    // Nothing has been edited yet, so both buttons are disabled, and they are dimmed to 0.4 as
    // well.
    for (auto* b : { &window->undoButton, &window->redoButton })
    {
        EXPECT_FALSE (b->isEnabled());
        EXPECT_FLOAT_EQ (b->getAlpha(), 0.4f);
    }
    for (auto* b : { &window->multiSourceButton, &window->multiInputButton, &window->playOnSelectButton })
        EXPECT_TRUE (b->getToggleState()) << b->getButtonText();
    // A new engine's master chain is switched on with the start-up settings.
    const auto& comp = bridge.engine()->getEffectsState().masterComp;
    EXPECT_TRUE (comp.enabled);
    EXPECT_TRUE (comp.multibandEnabled);
    EXPECT_FLOAT_EQ (comp.bandThreshold[1], -16.0f);
    EXPECT_FLOAT_EQ (comp.ceiling, -0.3f);
    EXPECT_FALSE (bridge.engine()->getEffectsState().distortionEnabled);
}

TEST_F (WindowTest, HeldStateKeepsItsRhythmVolumeAndEffects)
{
    bridge.model().applyConfig (zib::velka::configByName ("prime"));
    bridge.model().rings[1].rotate = 3;
    // The model's master volume (0.5) and the engine's volume (0.3) differ, so copying one over
    // the other would show. The knob follows the engine and must read 30.
    bridge.model().masterVol = 0.5f;
    bridge.engine()->setVolume (0.3f);
    // The effects are changed on a copy and handed back whole, so settings not touched here keep
    // their values.
    auto fx = bridge.engine()->getEffectsState();
    fx.masterComp.enabled = true;
    fx.masterComp.ceiling = -2.0f;
    bridge.engine()->setEffectsState (fx);
    // Has to be set before open(), since the window decides between a fresh and a held start while
    // it is built.
    bridge.setHoldsState (true);

    auto window = open();

    EXPECT_FALSE (window->startedFresh());
    EXPECT_EQ (configName (bridge.model()), "prime");
    EXPECT_EQ (bridge.model().rings[1].rotate, 3);
    EXPECT_FLOAT_EQ (bridge.model().masterVol, 0.5f);
    EXPECT_FLOAT_EQ (bridge.engine()->volume, 0.3f);
    EXPECT_DOUBLE_EQ (window->volumeKnob.value(), 30.0);
    // A fresh start would have written -0.3 here, so -2.0 shows that the master chain was left
    // alone.
    EXPECT_FLOAT_EQ (bridge.engine()->getEffectsState().masterComp.ceiling, -2.0f);
}

TEST_F (WindowTest, VolumeKnobDrivesTheEngineAndTheTimerPublishes)
{
    auto window = open();
    window->volumeKnob.setValue (40.0, juce::sendNotification);
    EXPECT_FLOAT_EQ (bridge.engine()->volume, 0.4f);

    // Counted just before the tick, because opening the window or moving the knob may already have
    // published.
    const int before = bridge.publications;
    window->tick();
    EXPECT_EQ (bridge.publications, before + 1);
}

// ---------------------------------------------------------------------------
// Tabs

TEST_F (WindowTest, TabSwitchShowsExactlyItsPage)
{
    auto window = open();
    // Pairs each tab with the one component its page shows. The inner loop compares all seven in
    // every case, so a page left visible by the previous switch fails.
    struct Case
    {
        int tab;
        juce::Component* shown;
    };
    const std::vector<Case> cases { { DrumWindow::libraryTab, &window->library },     { DrumWindow::samplerTab, &window->padCard },
                                    { DrumWindow::stutterTab, &window->stutterCard }, { DrumWindow::mixerTab, &window->mixer },
                                    { DrumWindow::fxBusTab, &window->fxBusPage },     { DrumWindow::mainOutTab, &window->mainOutPage },
                                    { DrumWindow::settingsTab, &window->settingsPage } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (kTabNames[c.tab]);
        selectTab (*window, c.tab);
        EXPECT_EQ (window->tabs.selectedIndex(), c.tab);
        for (const auto& other : cases)
            EXPECT_EQ (other.shown->isVisible(), other.shown == c.shown) << kTabNames[other.tab];
        // The rack and these buttons are not the component listed for their tab, so their
        // visibility is checked separately.
        EXPECT_EQ (window->padFxRack.isVisible(), c.tab == DrumWindow::samplerTab);
        EXPECT_EQ (window->showInLibraryButton.isVisible(), c.tab == DrumWindow::samplerTab);
        EXPECT_EQ (window->randomFillButton.isVisible(), c.tab == DrumWindow::libraryTab);
        EXPECT_EQ (window->clearGridButton.isVisible(), c.tab == DrumWindow::libraryTab);
    }
}

TEST_F (WindowTest, LeavingTheLibraryStopsThePreviewOnEverySwitch)
{
    auto window = open();
    auto* engine = bridge.engine();
    engine->prepare (48000.0f);
    std::vector<float> left (256), right (256);
    float* channels[] = { left.data(), right.data() };
    // The audio thread confirms a stop in its next block.
    const auto block = [&] { engine->process (channels, 2, 256); };
    // The preview lasts 48000 frames, while the whole test processes three blocks of 256. A
    // preview that ends was therefore stopped and did not run out.
    const auto preview = [&] { engine->playPreview (std::vector<float> (48000, 0.1f), 48000.0f); };

    selectTab (*window, DrumWindow::libraryTab);
    preview();
    ASSERT_GE (engine->previewProgress(), 0.0f);
    selectTab (*window, DrumWindow::libraryTab); // staying on the Library keeps it
    block();
    EXPECT_GE (engine->previewProgress(), 0.0f);
    selectTab (*window, DrumWindow::mixerTab);
    block();
    EXPECT_LT (engine->previewProgress(), 0.0f);

    // The Mixer page is showing when this second preview starts, so a switch between two other
    // pages must stop it too.
    preview();
    selectTab (*window, DrumWindow::settingsTab);
    block();
    EXPECT_LT (engine->previewProgress(), 0.0f);
}

TEST_F (WindowTest, TabSwitchLaysOutAgainAtTheSameSize)
{
    auto window = open();
    // The bounds are wiped while the window keeps its size, so no resize can bring them back and
    // the tab switch has to lay out again.
    window->randomFillButton.setBounds ({});
    window->library.setBounds ({});
    selectTab (*window, DrumWindow::libraryTab);
    EXPECT_FALSE (window->randomFillButton.getBounds().isEmpty());
    // The page starts 10 px below the tab strip (616 + 28 + 10 = 654) and ends at the 16 px margin
    // (932 - 16 = 916), which leaves 262 px of height.
    EXPECT_EQ (window->library.getBounds(), Rect (16, 654, 1408, 262));
    EXPECT_EQ (window->randomFillButton.getRight(), 1424);
    EXPECT_EQ (window->clearGridButton.getRight(), window->randomFillButton.getX() - 8);
}

// ---------------------------------------------------------------------------
// Layout

TEST_F (WindowTest, DesignSizeLayout)
{
    auto window = open();
    ASSERT_EQ (window->getBounds(), Rect (0, 0, 1440, 932));
    // A margin of 16 px on each side takes 32 from both dimensions: 1440 x 932 becomes 1408 x 900.
    EXPECT_EQ (window->layoutArea(), Rect (16, 16, 1408, 900));

    // Bands.
    EXPECT_EQ (window->header.getBounds(), Rect (16, 16, 1408, 136));
    // The bands are 16 px apart: the header ends at 152 and the panel starts at 168, then the
    // panel ends at 600 and the tabs start at 616.
    EXPECT_EQ (window->mainPanel.getBounds(), Rect (16, 168, 1408, 432));
    EXPECT_EQ (window->tabs.getY(), 616);
    EXPECT_EQ (window->tabs.getHeight(), 28);
    EXPECT_EQ (window->tabs.getX(), 16);

    // Header rows and the Play button.
    EXPECT_EQ (window->header.topRow, Rect (0, 0, 1408, 64));
    // Rows are relative to the header: 64 px, a gap of 16, then 56 px, which together fill its
    // 136.
    EXPECT_EQ (window->header.bottomRow, Rect (0, 80, 1408, 56));
    // A control 28 px high is centred in the 64 px row: (64 - 28) / 2 = 18.
    EXPECT_EQ (window->playButton.getY(), 18);
    EXPECT_EQ (window->playButton.getWidth(), 88);
    EXPECT_EQ (window->playButton.getHeight(), 28);
    // Centred in the second row, 80 + (56 - 28) / 2 = 94, and inset 14 px at both ends, so the
    // right edge is at 1394.
    EXPECT_EQ (window->captionLayer.getBounds(), Rect (14, 94, 1380, 28));
    EXPECT_EQ (window->loadProjectButton.getRight(), 1394);
    EXPECT_LT (window->volumeKnob.getRight(), window->exportButton.getX());

    // Main panel: pad block, pad grid, boxes.
    EXPECT_EQ (window->padGrid.getBounds(), Rect (1019, 43, 384, 384));
    // Stops the test here if a box is missing, since both are indexed below.
    ASSERT_EQ (window->mainPanel.boxes.size(), 2u);
    // The pad box ends at the panel's right edge (1014 + 394 = 1408). The grid sits 5 px inside
    // its left, right and bottom edges.
    EXPECT_EQ (window->mainPanel.boxes[1], Rect (1014, 0, 394, 432));
    EXPECT_EQ (window->mainPanel.boxes[0].getRight() + 16, window->ringsCard.getX());
    EXPECT_EQ (window->ringsCard.getRight(), 1014 - 16);
    EXPECT_EQ (window->cycleBar.getBounds().withWidth (0), Rect (14, 14, 0, 28));

    // The ring column follows ring 3's row of the rings card.
    auto& chip = window->ringsCard.muteChip (3);
    // The chip's centre is converted to main panel coordinates, because the boxes and the ring
    // column are measured in those.
    const int cy = window->mainPanel.getLocalArea (&chip, chip.getLocalBounds()).getCentreY();
    EXPECT_EQ (window->mainPanel.boxes[0], Rect (0, 0, cy + 4, 432));
    // The bar is inset 14 px on each side of a box that is cy + 4 wide, hence the 28.
    EXPECT_EQ (window->cycleBar.getWidth(), cy + 4 - 28);
    // The ring diameter and its top both derive from cy. If cy were 300, d would be 236 / 0.826 =
    // 285.7, rounded to 286, and the top would be 126 - 143 + 60 = 43.
    const int d = static_cast<int> (std::nearbyint ((cy - 64) / 0.826));
    EXPECT_EQ (window->ringDisplay.getWidth(), d);
    EXPECT_EQ (window->ringDisplay.getY(), (cy - 48) / 2 - d / 2 + 60);
    EXPECT_EQ (window->centreMuteChip.getY(), window->mainPanel.getLocalArea (&chip, chip.getLocalBounds()).getY());
    EXPECT_EQ (window->centreSoloChip.getRight(), 14 + window->cycleBar.getWidth());
    EXPECT_FALSE (window->centrePadLabel.isVisible());

    // Sampler page: pad card and rack.
    EXPECT_EQ (window->padCard.getBounds(), Rect (16, 654, 640, 262));
    // The card, a gap of 8 and the rack fill the page width: 640 + 8 + 760 = 1408.
    EXPECT_EQ (window->padFxRack.getBounds(), Rect (664, 654, 760, 262));

    // Main Out cards, FX Bus strips, Settings.
    EXPECT_EQ (window->masterFilterCard.getBounds(), Rect (0, 0, 340, 262));
    // Positions are relative to the page. The four cards with gaps of 16 fill it exactly: 340 +
    // 422 + 299 + 299 + 3 * 16 = 1408.
    EXPECT_EQ (window->multibandCard.getBounds(), Rect (356, 0, 422, 262));
    EXPECT_EQ (window->saturationCard.getBounds(), Rect (794, 0, 299, 262));
    EXPECT_EQ (window->outputCard.getBounds(), Rect (1109, 0, 299, 262));
    EXPECT_EQ (window->auxAStrip.getBounds(), Rect (0, 0, 556, 262));
    EXPECT_EQ (window->auxBStrip.getBounds(), Rect (572, 0, 836, 262));
    // The reverb card lies inside the second strip with 8 px free above, below and to the right:
    // 136 + 692 = 828 of 836.
    EXPECT_EQ (window->reverbCard.getBounds(), Rect (136, 8, 836 - 144, 262 - 16));
    EXPECT_EQ (window->updatesGroup.getBounds(), Rect (888, 0, 520, 262));
    EXPECT_EQ (window->themeSection.getBounds(), Rect (0, 0, 872, 123));
    // The two sections and their gap fill the height, 123 + 16 + 123 = 262. Across, 872 + 16 + 520
    // makes 1408.
    EXPECT_EQ (window->workspaceSection.getBounds(), Rect (0, 139, 872, 123));
    EXPECT_EQ (window->nextThemeButton.getButtonText(), "Next Theme");
    EXPECT_EQ (window->nextThemeButton.getRight(), 872 - 14);
    EXPECT_EQ (window->getPackButton.getRight(), 872 - 14);
}

TEST_F (WindowTest, SamplerRackAppearsFromWidth1256)
{
    auto window = open();
    struct Case
    {
        int width, padCard, rack;
    };
    // Below 1256 the pad card takes the whole width. From there on the rack gets what the card and
    // a gap of 8 leave: 1256 - 640 - 8 = 608, and 1600 - 784 - 8 = 808.
    for (const auto& c : { Case { 1255, 1255, 0 }, Case { 1256, 640, 608 }, Case { 1408, 640, 760 }, Case { 1600, 784, 808 } })
    {
        SCOPED_TRACE (c.width);
        // The case gives the width of the content, so the two 16 px margins are added.
        window->setSize (c.width + 32, 932);
        EXPECT_EQ (window->padCard.getWidth(), c.padCard);
        EXPECT_EQ (window->padFxRack.getWidth(), c.rack);
        if (c.rack > 0)
        {
            EXPECT_EQ (window->padFxRack.getRight(), 16 + c.width);
        }
    }
}

TEST_F (WindowTest, CrampedSizesGiveNoNegativeSizes)
{
    auto window = open();
    // Covers an empty window, sizes smaller than the margins and bands need, and two extreme
    // shapes, very wide and very tall.
    const Rect sizes[] = { { 0, 0, 0, 0 }, { 0, 0, 60, 40 }, { 0, 0, 232, 150 }, { 0, 0, 400, 300 }, { 0, 0, 700, 480 },
                           { 0, 0, 1100, 600 }, { 0, 0, 3000, 260 }, { 0, 0, 300, 1400 } };
    for (const auto& size : sizes)
        for (int tab = 0; tab < 7; ++tab)
        {
            SCOPED_TRACE (size.toString() + " " + kTabNames[tab]);
            // The size is set before the tab, so the switch lays the page out at the cramped size.
            window->setSize (size.getWidth(), size.getHeight());
            selectTab (*window, tab);
            // Hidden components are visited too, since getChildren() does not depend on
            // visibility. The type name in the message identifies those without a name.
            forEachDescendant (*window, [] (juce::Component& c) {
                EXPECT_GE (c.getWidth(), 0) << c.getName() << " " << typeid (c).name();
                EXPECT_GE (c.getHeight(), 0) << c.getName() << " " << typeid (c).name();
            });
        }

    // A content area 136 tall or less is all header.
    window->setSize (232, 150);
    // The margins leave 150 - 32 = 118 px, less than the header's usual 136, so the bands below it
    // get nothing.
    EXPECT_EQ (window->header.getHeight(), 118);
    EXPECT_EQ (window->mainPanel.getHeight(), 0);
    EXPECT_EQ (window->tabs.getHeight(), 0);

    // A Settings page narrower than 520 is all Updates group.
    window->setSize (432, 932);
    selectTab (*window, DrumWindow::settingsTab);
    // The content is 432 - 32 = 400 px wide, so the group shrinks to that and the theme section is
    // left with no width.
    EXPECT_EQ (window->updatesGroup.getWidth(), 400);
    EXPECT_EQ (window->themeSection.getWidth(), 0);
    // Captions depend on the width too: the button that reads "Next Theme" at the design size is
    // shortened here.
    EXPECT_EQ (window->nextThemeButton.getButtonText(), "Next");
    EXPECT_EQ (window->editThemeButton.getButtonText(), "Edit");
}

TEST_F (WindowTest, NarrowHeaderSqueezesTheMiddleNotTheRightHandButtons)
{
    auto window = open();
    window->setSize (700, 932);
    EXPECT_LE (window->playButton.getRight(), window->exportButton.getX());
    for (auto* knob : { &window->swingKnob, &window->volumeKnob })
        EXPECT_LE (knob->getRight(), window->exportButton.getX());
    // The header is 700 - 32 = 668 px wide, and the button keeps its 14 px inset from the right
    // edge.
    EXPECT_EQ (window->loadProjectButton.getRight(), 700 - 32 - 14);
}

TEST_F (WindowTest, CardsCastHardShadows)
{
    auto window = open();
    const auto image = velka::test::render (*window);
    // Right of the header's first row, 5 px out: the shadow; 6 px out: the window.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { 1426.5f, 40.5f }), ZIBColors::COLOR_BORDER));
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { 1430.5f, 40.5f }), ZIBColors::COLOR_WINDOW));
    // This point lies in the window's margin, away from the cards, so it must show the plain
    // window colour.
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, { 4.5f, 4.5f }), ZIBColors::COLOR_WINDOW));
}

// ---------------------------------------------------------------------------
// Theme and font

TEST_F (WindowTest, NextThemeWrapsAndTheChooserFollows)
{
    auto window = open();
    const auto& themes = ZibDesign::allThemes();
    const int count = static_cast<int> (themes.size());
    // With a single theme the button would come back to the same one, and the test for a changed
    // id could not hold.
    ASSERT_GE (count, 2);
    const std::string first (ZibDesign::activeThemeId());

    window->nextThemeButton.onClick();
    const std::string second (ZibDesign::activeThemeId());
    EXPECT_NE (second, first);
    EXPECT_EQ (window->themeCombo.getText(), juce::String (ZibDesign::themeDisplayName (second).data()));

    // One press is already made, so count - 1 more complete the round. That also leaves the first
    // theme active for the tests that follow.
    for (int i = 1; i < count; ++i)
        window->nextThemeButton.onClick();
    EXPECT_EQ (std::string (ZibDesign::activeThemeId()), first);
    EXPECT_EQ (window->themeCombo.getText(), juce::String (ZibDesign::themeDisplayName (first).data()));
}

TEST_F (WindowTest, ThemeChooserActivatesItsEntryAndIgnoresOthers)
{
    auto window = open();
    const std::string first (ZibDesign::activeThemeId());
    const std::string target = ZibDesign::allThemes().back().id;
    // The ids start at 1, so the last entry's id equals the number of themes. The selection is
    // made silently and onChange() is then called by hand, so the handler runs once and at once.
    window->themeCombo.setSelectedId (static_cast<int> (ZibDesign::allThemes().size()), juce::dontSendNotification);
    window->themeCombo.onChange();
    EXPECT_EQ (std::string (ZibDesign::activeThemeId()), target);
    // The active theme is shared by the whole process, so the earlier one is put back.
    ZibDesign::setActiveTheme (first, &window->lookAndFeel());
}

TEST_F (WindowTest, FontChooserListsEmbeddedFamiliesFirstAndPersistsTheChoice)
{
    std::map<std::string, std::string> saved;
    // Stored values land in the local map, which the callback holds by reference. It must be
    // replaced before the map goes out of scope.
    ZibDesign::setPersistence ({ {}, [&] (const std::string& key, const std::string& value) { saved[key] = value; } });
    const std::string original (ZibDesign::appFont());

    auto window = open();
    ASSERT_GE (window->fontChoices.size(), 2);
    EXPECT_EQ (window->fontChoices[0], "DejaVu Sans");
    EXPECT_EQ (window->fontChoices[1], "JetBrains Mono");
    EXPECT_EQ (window->fontCombo.getNumItems(), window->fontChoices.size());
    EXPECT_TRUE (window->fontChoices.contains (juce::String (original)));
    EXPECT_EQ (window->fontCombo.getText(), juce::String (original));

    // The font already in use changes nothing and stores nothing.
    window->applyAppFont (juce::String (original));
    EXPECT_TRUE (saved.empty());

    // A label on the old UI font follows; one on another font keeps it.
    const juce::String other = original == "JetBrains Mono" ? "DejaVu Sans" : "JetBrains Mono";
    juce::Label follower, keeper;
    follower.setFont (juce::Font (juce::String (original), 15.0f, juce::Font::bold));
    keeper.setFont (juce::Font ("Nimbus Sans", 13.0f, juce::Font::plain));
    // Both labels have to be in the window's component tree to be reached by the font change.
    // addChildComponent() adds them without showing them.
    window->addChildComponent (follower);
    window->addChildComponent (keeper);

    // The list counts from 0 and the combo's ids from 1, hence the + 1.
    const int id = window->fontChoices.indexOf (other) + 1;
    window->fontCombo.setSelectedId (id, juce::dontSendNotification);
    window->fontCombo.onChange();
    EXPECT_EQ (juce::String (std::string (ZibDesign::appFont())), other);
    EXPECT_EQ (juce::String (saved["app_font"]), other);
    EXPECT_EQ (follower.getFont().getTypefaceName(), other);
    // Only the typeface may change: the size and the bold style have to survive.
    EXPECT_FLOAT_EQ (follower.getFont().getHeight(), 15.0f);
    EXPECT_TRUE (follower.getFont().isBold());
    EXPECT_EQ (keeper.getFont().getTypefaceName(), "Nimbus Sans");

    window->removeChildComponent (&follower);
    window->removeChildComponent (&keeper);
    // The font is restored while the map still receives what is stored, and only then are the
    // callbacks removed.
    window->applyAppFont (juce::String (original));
    ZibDesign::setPersistence ({});
}

// ---------------------------------------------------------------------------
// Renders

TEST_F (WindowTest, RendersEveryPage)
{
    auto window = open();
    for (int tab = 0; tab < 7; ++tab)
    {
        SCOPED_TRACE (kTabNames[tab]);
        selectTab (*window, tab);
        const auto file = velka::test::renderToTestOutput (*window, juce::String ("window/page_") + kTabNames[tab]);
        EXPECT_TRUE (file.existsAsFile());
    }
    window->setSize (900, 600);
    // Selected after the resize, so the Sampler page is laid out at the smaller size before it is
    // drawn.
    selectTab (*window, DrumWindow::samplerTab);
    EXPECT_TRUE (velka::test::renderToTestOutput (*window, "window/cramped_900x600").existsAsFile());
}

// ---------------------------------------------------------------------------
// Over the real processor

class ProcessorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { velka::test::lookAndFeel(); }

    // The factory returns the base type and the caller owns the result. The cast gives null if it
    // made some other kind of processor.
    static std::unique_ptr<zib::velka::ZibVelkaAudioProcessor> makeProcessor()
    {
        return std::unique_ptr<zib::velka::ZibVelkaAudioProcessor> (
            dynamic_cast<zib::velka::ZibVelkaAudioProcessor*> (createPluginFilter()));
    }

    // The editor refers to the processor it came from, so it must be destroyed first. The tests
    // declare it after the processor, which gives that order.
    static std::unique_ptr<zib::velka::DrumPluginEditor> openEditor (zib::velka::ZibVelkaAudioProcessor& processor)
    {
        return std::unique_ptr<zib::velka::DrumPluginEditor> (dynamic_cast<zib::velka::DrumPluginEditor*> (processor.createEditor()));
    }
};

TEST_F (ProcessorWindowTest, ReopeningKeepsTheVolumeTheUserSet)
{
    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    {
        // The end of this block destroys the editor, as closing the window does, while the
        // processor and its state live on.
        auto editor = openEditor (*processor);
        ASSERT_NE (editor, nullptr);
        // The processor set the new instance up itself: the first window
        // opens over that, as every later one does.
        EXPECT_FALSE (editor->window().startedFresh());
        EXPECT_EQ (configName (processor->model()), "doubles");
        EXPECT_FLOAT_EQ (processor->engine()->volume, 0.75f);
        editor->window().volumeKnob.setValue (40.0, juce::sendNotification);
        // Written straight to the processor's model, so it must still be there when the second
        // editor opens.
        processor->model().rings[0].rotate = 2;
    }
    auto editor = openEditor (*processor);
    EXPECT_FALSE (editor->window().startedFresh());
    EXPECT_FLOAT_EQ (processor->engine()->volume, 0.4f);
    EXPECT_DOUBLE_EQ (editor->window().volumeKnob.value(), 40.0);
    EXPECT_EQ (processor->model().rings[0].rotate, 2);
}

TEST_F (ProcessorWindowTest, RestoredStateIsShownAndSavedUnchanged)
{
    auto source = makeProcessor();
    source->setConfig ("prime");
    source->model().rings[2].rotate = 4;
    // The rotation was written directly to the model, so the processor is told of the change
    // before its state is read.
    source->notifyModelChanged();
    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto restored = makeProcessor();
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // Taken from the restored processor and not from the source, so the comparison shows only what
    // opening the window and one tick change.
    juce::MemoryBlock before;
    restored->getStateInformation (before);

    auto editor = openEditor (*restored);
    EXPECT_FALSE (editor->window().startedFresh());
    EXPECT_EQ (configName (restored->model()), "prime");
    EXPECT_EQ (restored->model().rings[2].rotate, 4);
    // A tick also publishes, so a window that wrote values of its own back would alter the saved
    // bytes.
    editor->window().tick();

    juce::MemoryBlock after;
    restored->getStateInformation (after);
    EXPECT_EQ (before, after);
}
} // namespace
