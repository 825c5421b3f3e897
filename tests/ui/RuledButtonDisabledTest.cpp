// A disabled ruled button looks disabled in every embedded theme: its label
// stands out from its face at most half as much as an enabled button's
// does (in the log of the contrast ratio), so Undo, Redo and Reset with
// nothing to do read as unavailable, in Natural too.

#include "support/WidgetTestKit.h"
#include "ui/theme/ActiveTheme.h"
#include "ui/theme/ThemeStartup.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/RuledButton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace
{
namespace kit = velka::test;

// The colour drawn most in the button's middle other than its face: the text.
juce::Colour textColourOf (const juce::Image& image, juce::Colour face)
{
    std::map<juce::uint32, int> counts;
    for (int y = 10; y < 22; ++y)
        for (int x = 20; x < 100; ++x)
            if (const auto c = image.getPixelAt (x, y); ! kit::sameColour (c, face, 6))
                ++counts[c.getARGB()];
    juce::uint32 best = face.getARGB();
    int most = 0;
    for (const auto& [argb, n] : counts)
        if (n > most)
            best = argb, most = n;
    return juce::Colour (best);
}

TEST (RuledButtonDisabled, LooksDisabledInEveryEmbeddedTheme)
{
    kit::lookAndFeel();
    zib::velka::installVelkaThemeSeams();
    const std::string was (ZibDesign::activeThemeId());
    std::vector<std::string> ids;
    for (const auto& info : ZibDesign::allThemes())
        ids.push_back (info.id);
    ASSERT_FALSE (ids.empty());

    for (const auto& id : ids)
    {
        SCOPED_TRACE (id);
        ZibDesign::setActiveTheme (id, nullptr);
        zib::ui::RuledButton enabled ("Undo"), disabled ("Undo");
        enabled.setSize (120, 32);
        disabled.setSize (120, 32);
        disabled.setEnabled (false);

        const auto on = kit::render (enabled), off = kit::render (disabled);
        const auto onFace = on.getPixelAt (4, 16), offFace = off.getPixelAt (4, 16);
        const float onContrast = ZIBColors::contrastRatio (textColourOf (on, onFace), onFace);
        const float offContrast = ZIBColors::contrastRatio (textColourOf (off, offFace), offFace);
        EXPECT_GE (onContrast, 3.0f) << "an enabled button reads";
        // Half as much on the eye's logarithmic scale; a little room for the
        // renderer's rounding.
        EXPECT_LE (std::log (offContrast), 0.5f * std::log (onContrast) + 0.02f)
            << "enabled " << onContrast << ", disabled " << offContrast;
        EXPECT_GT (offContrast, 1.3f) << "the disabled label is still there";
        if (id == "natural")
        {
            kit::renderToTestOutput (enabled, "ui/ruled_button_natural_enabled");
            kit::renderToTestOutput (disabled, "ui/ruled_button_natural_disabled");
        }
    }
    ZibDesign::setActiveTheme (was, nullptr);
}
} // namespace
