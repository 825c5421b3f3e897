// The studio is readable in every embedded theme: each piece of text it
// draws (its labels, the colour editor's channel names and value fields,
// the search field, the tree rows, a dialog's name field) stands out from
// what it is drawn on by a contrast of at least 4.5:1, read from the
// rendered pixels.

#include "StudioTestSupport.h"

#include <map>

namespace velka::studio_test
{
namespace
{
constexpr float kMinimumContrast = 4.5f;
constexpr float kScale = 2.0f; // whole text stems, so anti-aliasing does not hide a colour

// The strongest contrast of any pixel in the area against the area's most
// common colour (what the text is drawn on).
float textContrast (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto scaled = (area.toFloat() * kScale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;
    for (int y = scaled.getY(); y < scaled.getBottom(); ++y)
        for (int x = scaled.getX(); x < scaled.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];
    if (counts.empty())
        return 0.0f;
    auto background = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > background->second)
            background = it;
    float best = 1.0f;
    for (const auto& [argb, count] : counts)
        best = std::max (best, ZIBColors::contrastRatio (juce::Colour (argb), juce::Colour (background->first)));
    return best;
}

struct TextArea
{
    juce::String what;
    juce::Rectangle<int> area; // in the rendered component's coordinates
};

// The studio over its window's background, as its window shows it.
juce::Image renderOnWindow (juce::Component& c)
{
    const auto studio = velka::test::render (c, kScale);
    juce::Image shown (juce::Image::ARGB, studio.getWidth(), studio.getHeight(), true);
    juce::Graphics g (shown);
    g.fillAll (ZIBColors::COLOR_WINDOW);
    g.drawImageAt (studio, 0, 0);
    return shown;
}

class StudioContrastTest : public StudioTest
{
protected:
    // The areas of the studio that hold text, as the studio shows them now.
    std::vector<TextArea> studioText (ZibThemeStudio& s)
    {
        std::vector<TextArea> areas;
        auto add = [&] (const juce::String& what, const juce::Component& c, juce::Rectangle<int> local) {
            if (c.isShowing() && ! local.isEmpty())
                areas.push_back ({ what, s.getLocalArea (&c, local) });
        };
        for (auto* label : { &s.headerLabel, &s.titleLabel, &s.subtitleLabel, &s.badgeLabel, &s.statusLabel })
            if (label->getText().isNotEmpty())
                add ("label \"" + label->getText() + "\"", *label, label->getLocalBounds());

        // The colour editor: each channel's name left of its slider, and its value field.
        auto& selector = *s.colourSelector;
        for (auto* child : selector.getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->isVisible())
            {
                add ("channel name " + slider->getName(), selector, { 0, slider->getY(), slider->getX() - 8, slider->getHeight() });
                for (auto* part : slider->getChildren())
                    if (auto* field = dynamic_cast<juce::Label*> (part))
                        add ("value field " + slider->getName(), *field, field->getLocalBounds());
            }

        // The tree: the selected row and the first group's title row.
        if (auto* root = s.tree.getRootItem(); root != nullptr && root->getNumSubItems() > 0)
            add ("group row", s.tree, root->getSubItem (0)->getItemPosition (true).withTrimmedRight (40));
        if (auto* selected = s.tree.getSelectedItem (0))
            add ("selected row", s.tree, selected->getItemPosition (true).withWidth (120));
        return areas;
    }
};

TEST_F (StudioContrastTest, TextAndFieldsReadInEveryEmbeddedTheme)
{
    auto& s = makeStudio (1040, 760);
    std::vector<std::string> themes;
    for (const auto& entry : s.library().entries())
        if (entry.builtIn)
            themes.push_back (entry.id);
    ASSERT_EQ (themes.size(), 8u);

    for (const auto& id : themes)
    {
        SCOPED_TRACE (id);
        ASSERT_TRUE (s.selectTheme (id));
        selectSlot (0); // the colour editor shows
        s.searchBox.setText ("");
        velka::test::pump (40);
        ASSERT_TRUE (s.colourSelector->isShowing());
        const auto image = renderOnWindow (s);
        for (const auto& text : studioText (s))
            EXPECT_GE (textContrast (image, text.area), kMinimumContrast) << text.what;

        // The search field with something typed into it.
        s.searchBox.setText ("Window", false);
        const auto searched = renderOnWindow (s);
        EXPECT_GE (textContrast (searched, s.getLocalArea (&s.searchBox, s.searchBox.getLocalBounds().reduced (3))), kMinimumContrast)
            << "search field";
        s.searchBox.setText ("", false);

        // A dialog's name field, its text selected, and its caption.
        s.showNewThemeDialog();
        auto* dialog = s.openDialog();
        ASSERT_NE (dialog, nullptr);
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        field->selectAll();
        const auto shown = velka::test::render (*dialog, kScale);
        EXPECT_GE (textContrast (shown, field->getBounds().reduced (3)), kMinimumContrast) << "dialog name field";
        EXPECT_GE (textContrast (shown, field->getBounds().translated (0, -18).withHeight (16)), kMinimumContrast) << "dialog caption";
        answer (s, "Cancel");

        if (id == "natural" || id == "granny")
            velka::test::renderToTestOutput (s, "studio/theme_studio_colour_editor_" + juce::String (id));
    }
}
} // namespace
} // namespace velka::studio_test
