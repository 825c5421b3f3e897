// The look-and-feel: the theme's colours under JUCE's colour ids after an
// activation, the window text rule, and stock controls drawn in those
// colours (rendered, written as PNG snapshots and read back).

#include "ui/theme/ActiveTheme.h"
#include "ui/theme/BundledFonts.h"
#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ZibLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
using namespace ZIBColors;

// Gives each test its own look-and-feel and puts the starting theme back afterwards. The theme
// colours are globals shared by all tests in the process, so a test that switched themes would
// otherwise change what the next one sees.
class LookAndFeelTest : public ::testing::Test
{
protected:
    // The seams are installed before the theme is first asked for, and the look-and-feel is made
    // last, once the starting theme is active. Several tests use it without activating a theme
    // again.
    void SetUp() override
    {
        zib::velka::installVelkaThemeSeams();
        startTheme = std::string (ZibDesign::activeThemeId());
        ZibDesign::setActiveTheme (startTheme, nullptr);
        lookAndFeel = std::make_unique<ZibLookAndFeel>();
    }

    // Activation gets a null look-and-feel here, so restoring the theme does not involve the
    // object destroyed on the next line.
    void TearDown() override
    {
        ZibDesign::setActiveTheme (startTheme, nullptr);
        lookAndFeel.reset();
    }

    // A listed theme whose window and slider colours differ from the current ones.
    std::string otherTheme() const
    {
        // Takes the first theme that passes two tests. Its window colour must differ from the
        // current global, so that activating it shows. Its own slider track and fill must differ
        // from each other, or pixels on the two sides of a thumb could not be told apart.
        for (const auto& info : ZibDesign::allThemes())
        {
            const auto& colours = ZibDesign::colorsFor (info.id);
            if (colours.window != COLOR_WINDOW && colours.sliderTrack != colours.sliderFill)
                return info.id;
        }
        // An empty id means that no listed theme qualifies.
        return {};
    }

    // Draws the component with the fixture's look-and-feel, which is attached only for the
    // drawing, so the component keeps no pointer to it afterwards. At scale 1 a pixel position in
    // the image equals a position in the component, and the tests rely on that for their
    // coordinates.
    juce::Image snapshot (juce::Component& component, const juce::String& name)
    {
        component.setLookAndFeel (lookAndFeel.get());
        auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        component.setLookAndFeel (nullptr);

        // Written as PNG and read back, so a failing run leaves a picture to look at.
        const auto folder = juce::File (VELKA_TEST_OUTPUT_DIR).getChildFile ("ui").getChildFile ("look_and_feel");
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        // juce::FileOutputStream appends to a file that already exists. Without the delete, the
        // picture from an earlier run would stay at the front and be the one read back.
        file.deleteFile();
        {
            // The inner block closes the stream, which flushes it, before the file is opened for
            // reading.
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
        }
        auto readBack = juce::ImageFileFormat::loadFrom (file);
        EXPECT_TRUE (readBack.isValid()) << file.getFullPathName();
        return readBack;
    }

    std::string startTheme;
    std::unique_ptr<ZibLookAndFeel> lookAndFeel;
};

// Theme colour with its alpha forced to full, for comparison with pixels that are expected to be
// fully covered.
juce::Colour opaque (juce::Colour c) { return c.withAlpha (1.0f); }
} // namespace

TEST_F (LookAndFeelTest, ActivatedThemeColoursFillTheColourIds)
{
    const auto other = otherTheme();
    ASSERT_FALSE (other.empty());

    // The starting theme comes second, so its pass also shows that activation replaces the colours
    // left by the other theme.
    for (const auto& id : { other, startTheme })
    {
        // The look-and-feel is passed in so that activation refreshes its colour ids as well as
        // the globals.
        ZibDesign::setActiveTheme (id, lookAndFeel.get());
        struct Case
        {
            int colourId;
            juce::Colour expected;
            const char* what;
        };
        // Built inside the loop because the COLOR_ globals are read when the table is filled;
        // built before the activation, it would hold the previous theme's colours. The text box
        // outline and the highlighted text are fixed colours that stay the same in both passes.
        const Case cases[] = {
            { juce::ResizableWindow::backgroundColourId, COLOR_WINDOW, "window" },
            { juce::Slider::thumbColourId, COLOR_SLIDER_THUMB, "slider thumb" },
            { juce::Slider::trackColourId, COLOR_SLIDER_TRACK, "slider track" },
            { juce::Slider::rotarySliderOutlineColourId, COLOR_KNOB_TRACK, "knob track" },
            { juce::ComboBox::backgroundColourId, COLOR_CONTROL_INACTIVE, "combo" },
            { juce::PopupMenu::highlightedBackgroundColourId, COLOR_ACCENT, "menu highlight" },
            { juce::PopupMenu::headerTextColourId, COLOR_TEXT_DIM, "menu header" },
            { juce::TextButton::buttonOnColourId, COLOR_CONTROL_ACTIVE, "button on" },
            { juce::TextButton::textColourOnId, zib::ui::ThemeRegistry::instance().resolve ("text.onActive"), "text on active" },
            { juce::TextEditor::highlightColourId, COLOR_SELECTION, "selection" },
            { juce::ToggleButton::tickDisabledColourId, COLOR_CHORD_BORDER, "tick disabled" },
            { juce::ScrollBar::thumbColourId, COLOR_SCROLLBAR_HANDLE, "scrollbar" },
            { juce::TooltipWindow::backgroundColourId, COLOR_SURFACE, "tooltip" },
            { juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000), "textbox outline" },
            { juce::TextEditor::highlightedTextColourId, juce::Colours::white, "highlighted text" },
            { juce::CaretComponent::caretColourId, COLOR_TEXT, "caret" },
        };
        for (const auto& c : cases)
            EXPECT_EQ (lookAndFeel->findColour (c.colourId), c.expected) << id << ": " << c.what;
    }
}

TEST_F (LookAndFeelTest, WindowTextIsTheAccentOnlyWhenItReadsOnTheWindow)
{
    // This test writes to the colour globals directly, so it keeps their values to put back at the
    // end.
    const auto savedWindow = COLOR_WINDOW;
    const auto savedAccent = COLOR_ACCENT;
    COLOR_WINDOW = juce::Colour (0xff000000);

    // Greys just below and just at/above a ratio of 3 against black.
    juce::Colour below, above;
    // Walks up from black and stops at the first grey that reaches the ratio. That leaves below
    // and above as neighbouring grey levels, one on each side of the limit.
    for (int v = 0; v < 256; ++v)
    {
        const auto grey = juce::Colour::greyLevel (static_cast<float> (v) / 255.0f);
        const auto ratio = contrastRatio (grey, COLOR_WINDOW);
        if (ratio >= 3.0f)
        {
            above = grey;
            break;
        }
        below = grey;
    }
    // Confirms that below really lies close under 3, so the two checks that follow pin the limit
    // to the narrow range from 2.8 to 3.
    ASSERT_GE (contrastRatio (below, COLOR_WINDOW), 2.8f);

    COLOR_ACCENT = above;
    // Writing a global does not change a colour id already set in the look-and-feel, so the
    // colours are applied again after each change.
    lookAndFeel->applyThemeColours();
    EXPECT_EQ (lookAndFeel->findColour (juce::DocumentWindow::textColourId), above);

    COLOR_ACCENT = below;
    lookAndFeel->applyThemeColours();
    // Repeats the expected fallback: of two colours derived from the window, the one with the
    // higher contrast ratio wins, and a tie goes to strong.
    const auto strong = COLOR_WINDOW.contrasting (0.95f);
    const auto weak = COLOR_WINDOW.contrasting (0.05f);
    const auto better = contrastRatio (weak, COLOR_WINDOW) > contrastRatio (strong, COLOR_WINDOW) ? weak : strong;
    EXPECT_EQ (lookAndFeel->findColour (juce::DocumentWindow::textColourId), better);
    // If the fallback happened to equal the rejected accent, the check above could not tell the
    // two outcomes apart.
    EXPECT_NE (better, below);

    COLOR_WINDOW = savedWindow;
    COLOR_ACCENT = savedAccent;
    lookAndFeel->applyThemeColours();
}

TEST_F (LookAndFeelTest, RenderedButtonAndSliderShowTheThemeColours)
{
    ZibDesign::setActiveTheme (otherTheme(), lookAndFeel.get());

    juce::TextButton button ("Load");
    button.setBounds (0, 0, 120, 30);
    auto buttonImage = snapshot (button, "button");
    // The point (10, 15) lies at mid height, well left of the centred label, so it shows plain
    // button fill. The point (60, 0) is in the middle of the top edge, where the border runs.
    EXPECT_EQ (buttonImage.getPixelAt (10, 15), opaque (COLOR_CONTROL_INACTIVE));
    EXPECT_EQ (buttonImage.getPixelAt (60, 0), opaque (COLOR_CONTROL_BORDER));

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    // Half of the range puts the thumb near x = 100 on the 200-pixel slider. That makes x = 40
    // part of the filled side and x = 170 part of the bare track.
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 200, 30);
    auto sliderImage = snapshot (slider, "slider");
    EXPECT_EQ (sliderImage.getPixelAt (40, 15), opaque (COLOR_SLIDER_FILL));
    EXPECT_EQ (sliderImage.getPixelAt (170, 15), opaque (COLOR_SLIDER_TRACK));
    EXPECT_EQ (sliderImage.getPixelAt (100, 10), opaque (COLOR_SLIDER_THUMB)); // above the track, inside the thumb
    EXPECT_EQ (sliderImage.getPixelAt (40, 4).getAlpha(), 0); // nothing drawn outside track and thumb

    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    knob.setValue (1.0, juce::dontSendNotification);
    knob.setBounds (0, 0, 60, 60);
    auto knobImage = snapshot (knob, "knob");
    // Only the presence of the knob colour is checked, not its place. Both loops test the flag, so
    // the scan ends at the first match.
    bool sawKnob = false;
    for (int y = 0; y < 60 && ! sawKnob; ++y)
        for (int x = 0; x < 60 && ! sawKnob; ++x)
            sawKnob = knobImage.getPixelAt (x, y) == opaque (COLOR_KNOB);
    EXPECT_TRUE (sawKnob);
}

// For a disabled button, the theme's disabled colours win over a colour set on the component
// itself.
TEST_F (LookAndFeelTest, DisabledControlsUseTheChordColoursWhateverTheyAskFor)
{
    juce::TextButton button ("Off");
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setEnabled (false);
    button.setBounds (0, 0, 120, 30);
    auto image = snapshot (button, "button-disabled");
    EXPECT_EQ (image.getPixelAt (10, 15), opaque (COLOR_CHORD_BG));
    EXPECT_EQ (image.getPixelAt (60, 0), opaque (COLOR_CHORD_BORDER));

    // The red comes back once the button is enabled, so the component's own colour was passed over
    // while disabled, not erased.
    button.setEnabled (true);
    EXPECT_EQ (snapshot (button, "button-own").getPixelAt (10, 15), juce::Colours::red);

    juce::ToggleButton toggle ("Sync");
    toggle.setToggleState (false, juce::dontSendNotification);
    toggle.setEnabled (false);
    toggle.setBounds (0, 0, 100, 24);
    // Mid height near the left edge, where the tick box is drawn, not the label.
    EXPECT_EQ (snapshot (toggle, "toggle-disabled").getPixelAt (9, 12), opaque (COLOR_CHORD_BG));

    // The editor is left empty so that its centre shows background and no text.
    juce::TextEditor editor;
    editor.setEnabled (false);
    editor.setBounds (0, 0, 100, 24);
    EXPECT_EQ (snapshot (editor, "editor-disabled").getPixelAt (50, 12), opaque (COLOR_CHORD_BG));
}

// The opposite of the disabled button: a background set on the combo itself still shows when it is
// disabled, and the disabled colour appears only once that setting is removed. The sampled point
// is near the top and to the right of the short text.
TEST_F (LookAndFeelTest, ComboKeepsItsOwnBackgroundWhenDisabled)
{
    juce::ComboBox combo;
    combo.addItem ("One", 1);
    combo.setBounds (0, 0, 140, 26);
    combo.setColour (juce::ComboBox::backgroundColourId, juce::Colours::blue);
    combo.setEnabled (false);
    EXPECT_EQ (snapshot (combo, "combo-own-disabled").getPixelAt (100, 5), juce::Colours::blue);

    combo.removeColour (juce::ComboBox::backgroundColourId);
    EXPECT_EQ (snapshot (combo, "combo-disabled").getPixelAt (100, 5), opaque (COLOR_CHORD_BG));
}

TEST_F (LookAndFeelTest, WaveformMenuItemsAreTallOthersAreNot)
{
    struct Case
    {
        const char* text;
        bool separator;
        int standard;
        int expectedHeight;
    };
    // The 36 is a minimum, not a fixed height: a standard height of 20 is raised to 36, while 40
    // stays 40. An expected height of -1 stands for whatever the base class returns. Names have to
    // match exactly, so a trailing space or a lower-case letter makes an ordinary item, and so
    // does the separator flag.
    const Case cases[] = {
        { "Sine", false, 20, 36 }, { "Square", false, 40, 40 }, { "Sawtooth", false, 20, 36 },
        { "Triangle", true, 20, -1 }, { "Sine ", false, 20, -1 }, { "sine", false, 20, -1 },
    };
    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        lookAndFeel->getIdealPopupMenuItemSize (c.text, c.separator, c.standard, width, height);
        int baseWidth = 0, baseHeight = 0;
        // The qualified name skips the override and asks the JUCE base class, which supplies the
        // height expected for ordinary items.
        lookAndFeel->juce::LookAndFeel_V4::getIdealPopupMenuItemSize (c.text, c.separator, c.standard, baseWidth, baseHeight);
        EXPECT_EQ (height, c.expectedHeight < 0 ? baseHeight : c.expectedHeight) << c.text;
    }

    // A wave item draws a wave across its height, not a line of text.
    juce::Image image (juce::Image::ARGB, 120, 36, true);
    juce::Graphics g (image);
    lookAndFeel->drawPopupMenuItem (g, { 0, 0, 120, 36 }, false, true, false, false, false, "Square", {}, nullptr, nullptr);
    // Counts rows with at least one pixel that is not transparent; the break moves on to the next
    // row, so each row counts once. The image starts out clear, so any alpha comes from the
    // drawing.
    int inkRows = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 120; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                ++inkRows;
                break;
            }
    // Ink has to reach 20 of the 36 rows, more than a single line of menu text would be expected
    // to cover.
    EXPECT_GE (inkRows, 20);
}

TEST_F (LookAndFeelTest, TabsAreAtLeastEightyWideAndAFlatBarDrawsNoLine)
{
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (lookAndFeel.get());
    bar.addTab ("Kit", COLOR_SURFACE, 0);
    bar.addTab ("Long tab n", COLOR_SURFACE, 1);
    auto* shortTab = bar.getTabButton (0);
    ASSERT_NE (shortTab, nullptr);
    EXPECT_EQ (lookAndFeel->getTabButtonBestWidth (*shortTab, 24), 80);
    const auto longWidth = lookAndFeel->getTabButtonBestWidth (*bar.getTabButton (1), 24);
    // The width is the text at size 14, rounded up, plus 48 pixels, with the same minimum of 80
    // that the short tab gets.
    EXPECT_EQ (longWidth, std::max (80, static_cast<int> (std::ceil (getDefaultFont (14.0f).getStringWidthFloat ("Long tab n"))) + 48));
    EXPECT_EQ (lookAndFeel->getTabButtonOverlap (24), 4);

    // The bar has no height while the image has four rows, which leaves a row below the bar where
    // a stray line or an unfilled area would show.
    bar.setBounds (0, 0, 200, 0);
    juce::Image empty (juce::Image::ARGB, 200, 4, true);
    {
        juce::Graphics g (empty);
        lookAndFeel->drawTabbedButtonBarBackground (bar, g);
    }
    EXPECT_EQ (empty.getPixelAt (10, 3), opaque (COLOR_WINDOW)); // filled, no border line anywhere
    // With a height of 4 the bar's last row is y = 3, the very pixel that held the window colour
    // before, and it now has to hold the border. The second drawing goes over the first in the
    // same image.
    bar.setBounds (0, 0, 200, 4);
    {
        juce::Graphics g (empty);
        lookAndFeel->drawTabbedButtonBarBackground (bar, g);
    }
    EXPECT_EQ (empty.getPixelAt (10, 3), opaque (COLOR_BORDER));
    // Detaches the bar from the look-and-feel, which the fixture owns and destroys in TearDown.
    bar.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, VerticalSliderAtItsLowestDrawsNoFillBelowTheTrack)
{
    juce::Image image (juce::Image::ARGB, 30, 120, true);
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    {
        juce::Graphics g (image);
        // Called directly so that the positions are exact. The track starts at y = 10 and is 100
        // high, so it ends at 110, and the lowest value also sits at 110 because y grows
        // downwards. The fill between the two has no length.
        lookAndFeel->drawLinearSlider (g, 0, 10, 30, 100, 110.0f, 110.0f, 10.0f, juce::Slider::LinearVertical, slider);
    }
    // Starts at 112, so the two rows just below the end of the track are not checked.
    for (int y = 112; y < 120; ++y)
        EXPECT_EQ (image.getPixelAt (15, y).getAlpha(), 0) << y;
    EXPECT_EQ (image.getPixelAt (15, 50), opaque (COLOR_SLIDER_TRACK));
}

