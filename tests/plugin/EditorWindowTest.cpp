// The editor in the windows it is given: it fits inside a maximised
// Standalone window up to 4K, shows tooltips through its own themed tooltip
// window after a real hover, and the Standalone says once that no audio
// device could be opened, and only when none could.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/PrivateDesktop.h"
#include "support/WidgetTestKit.h"
#include "ui/theme/ZibDesign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using zib::velka::DrumPluginEditor;
using zib::velka::ZibVelkaAudioProcessor;

constexpr int kDesignWidth = 1440, kDesignHeight = 932;

std::unique_ptr<ZibVelkaAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    std::unique_ptr<ZibVelkaAudioProcessor> processor (dynamic_cast<ZibVelkaAudioProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// The alert windows on the desktop with the given title.
std::vector<juce::AlertWindow*> alertsTitled (const juce::String& title)
{
    std::vector<juce::AlertWindow*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title)
                found.push_back (alert);
    return found;
}

TEST (EditorWindow, FitsInsideAMaximisedStandaloneWindowUpTo4K)
{
    velka::test::lookAndFeel();
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_NE (processor, nullptr);
    auto editor = std::make_unique<DrumPluginEditor> (*processor);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1440.0 / 932.0, 1e-9) << "hosts still see the aspect ratio";

    // The Standalone's content component: it gives the editor its own size
    // with setBoundsConstrained whenever its window is resized; a window
    // manager maximises it with a 26-pixel title bar above.
    juce::Component content;
    content.addAndMakeVisible (*editor);
    struct Case
    {
        int width, height;
    };
    const Case cases[] = {
        { 1920, 1054 }, { 1900, 1040 }, { 1920, 1080 }, { 3840, 2134 }, { 3840, 2160 },
        { 2560, 1414 }, { 1366, 742 },  { 1000, 1000 }, { 864, 559 },
    };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> area (c.width, c.height);
        SCOPED_TRACE (area.toString());
        content.setSize (c.width, c.height);
        editor->setBoundsConstrained (area);
        const auto bounds = editor->getBounds();
        EXPECT_TRUE (area.contains (bounds)) << bounds.toString();
        // Keeps the aspect ratio and fills one side of the window.
        EXPECT_LE (std::abs (bounds.getWidth() * kDesignHeight - bounds.getHeight() * kDesignWidth), kDesignWidth);
        EXPECT_TRUE (bounds.getWidth() >= c.width - 1 || bounds.getHeight() >= c.height - 1) << bounds.toString();
        // The scaled design lies inside the editor.
        const auto design = editor->window().getBoundsInParent();
        EXPECT_TRUE (editor->getLocalBounds().expanded (1).contains (design)) << design.toString();

        // The Standalone window's own constrainer asks the editor's the same way.
        auto asked = area;
        constrainer->checkBounds (asked, editor->getBounds(), {}, false, false, false, false);
        EXPECT_TRUE (area.contains (asked)) << asked.toString();
    }

    // A dragged left edge keeps the right edge where it was.
    auto dragged = juce::Rectangle<int> (100, 0, 1900, 932);
    constrainer->checkBounds (dragged, { 200, 0, 1800, 932 }, {}, false, true, false, false);
    EXPECT_EQ (dragged.getRight(), 2000);
    EXPECT_EQ (dragged.getHeight(), 932);
    EXPECT_LE (dragged.getWidth(), 1441);
}

// The tip follows the X pointer and shows only while the process has the
// focus; on the shared test display other processes move both, so this runs
// on a desktop of its own.
constexpr const char* kTooltipChildRunVariable = "VELKA_EDITOR_TOOLTIP_CHILD_RUN";

void hoveringAButtonShowsItsTip()
{
    velka::test::ScopedTestTheme theme;
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    ASSERT_NE (processor, nullptr);
    auto editor = std::make_unique<DrumPluginEditor> (*processor);
    editor->setSize (kDesignWidth, kDesignHeight);
    velka::test::ScopedDesktopPeer peer (*editor);
    // The empty workspace's sample-pack offer would block the window's tips:
    // the window posts it as it is made, and it shows on a window on screen.
    velka::test::pumpPosted();
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);
    // Tips show only in the foreground application.
    ASSERT_TRUE (peer.activate()) << "the window did not get the focus";
    // The pointer moves onto "Undo" (the window hears of it, and the pointer
    // is there for the tooltip window's own polls), then rests: the tip shows.
    // Moved there again while the X server has it elsewhere: the window
    // manager may still move the window after it took the focus.
    auto& undo = editor->window().undoButton;
    const auto pointToUndo = [&] {
        if (juce::Desktop::getMousePosition() == undo.getScreenBounds().getCentre())
            return;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                             editor->getLocalPoint (&undo, undo.getLocalBounds().getCentre()).toFloat(), {}, 0.0f, 0.0f,
                                             juce::Time::currentTimeMillis());
        juce::Desktop::setMousePosition (undo.getScreenBounds().getCentre());
    };
    ASSERT_TRUE (velka::test::askUntil (pointToUndo, [&] { return editor->tooltips() != nullptr && editor->tooltips()->isVisible(); }))
        << "no tooltip appeared";
    auto& tips = *editor->tooltips();
    EXPECT_EQ (tips.getParentComponent(), &editor->window()) << "the window's look-and-feel and scale";
    EXPECT_EQ (tips.getTipFor (undo), "Undo (Cmd/Ctrl+Z)");
    EXPECT_GT (tips.getWidth(), 40);

    // Drawn by the look-and-feel in the theme's tooltip colours.
    const auto image = velka::test::render (tips);
    const auto area = tips.getLocalBounds().toFloat();
    EXPECT_TRUE (velka::test::sameColour (velka::test::pixelAt (image, area.getCentre().withX (3.0f)), ZIBColors::COLOR_SURFACE, 2));
    EXPECT_GT (velka::test::countPixels (image, ZIBColors::COLOR_TEXT, area, 1.0f, 8), 10) << "the tip's text";
    velka::test::renderToTestOutput (tips, "plugin/tooltip_undo");
}

const bool kRegisteredTooltip = zib::test::registerChildTest (kTooltipChildRunVariable, "EditorWindow", "HoveringAButtonShowsItsTip",
                                                              __FILE__, __LINE__, hoveringAButtonShowsItsTip);

TEST (EditorWindow, HoveringAButtonShowsItsTipInTheThemedTooltipWindow)
{
    zib::test::expectChildPassesOnPrivateDesktop (kTooltipChildRunVariable, "EditorWindow.HoveringAButtonShowsItsTip");
}

TEST (EditorWindow, StandaloneWithoutAudioDeviceSaysSoOnce)
{
    // Alerts the window posts (the pack offer over an empty workspace) are
    // windows of their own that take the focus: no focus test runs meanwhile.
    velka::test::ScopedDisplayLock display;
    velka::test::lookAndFeel();
    const juce::String title = DrumPluginEditor::kNoAudioTitle;

    // An opened device prepares the processor before the editor is built: nothing to say.
    {
        auto playing = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        playing->setRateAndBufferSizeDetails (48000.0, 512);
        playing->prepareToPlay (48000.0, 512);
        auto editor = std::make_unique<DrumPluginEditor> (*playing);
        velka::test::pump (200);
        EXPECT_TRUE (alertsTitled (title).empty());
        editor.reset();
        playing->releaseResources();
    }
    // A plug-in's host opens no device for the editor: nothing to say either.
    {
        auto plugin = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto editor = std::make_unique<DrumPluginEditor> (*plugin);
        velka::test::pump (200);
        EXPECT_TRUE (alertsTitled (title).empty());
    }
    // "Reset to default state" builds the new processor's editor first and
    // starts the open device on it right after: nothing failed, nothing to say.
    {
        auto reset = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        auto editor = std::make_unique<DrumPluginEditor> (*reset);
        reset->setRateAndBufferSizeDetails (48000.0, 512);
        reset->prepareToPlay (48000.0, 512);
        velka::test::pump (300);
        EXPECT_TRUE (alertsTitled (title).empty()) << "told of a failure that did not happen";
        editor.reset();
        reset->releaseResources();
    }

    auto silent = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto editor = std::make_unique<DrumPluginEditor> (*silent);
    ASSERT_TRUE (velka::test::pumpUntil ([&] { return ! alertsTitled (title).empty(); })) << "nothing was said";
    auto* notice = alertsTitled (title).front();
    EXPECT_EQ (alertsTitled (title).size(), 1u);
    velka::test::renderToTestOutput (*notice, "plugin/no_audio_device_notice");
    notice->exitModalState (0);
    velka::test::pump (200);

    // Once: a second editor of the process (reopened window) says nothing.
    editor.reset();
    editor = std::make_unique<DrumPluginEditor> (*silent);
    velka::test::pump (300);
    EXPECT_TRUE (alertsTitled (title).empty());
}
} // namespace
