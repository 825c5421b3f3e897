/*
 * Picks the colours for the rings and for marks drawn on coloured fills, resolving theme tokens at
 * call time and keeping no state.
 */
#include "ui/widgets/WidgetSeriesAccent.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"

#include <algorithm>

namespace
{
const char* const kSeriesTokens[] = { "series.0", "series.1", "series.2", "series.3", "series.4" };
constexpr float kInaudibleTowardWindow = 0.5f;
} // namespace

juce::Colour WidgetSeriesAccent::ringAccent (int i)
{
    return zib::ui::ThemeRegistry::instance().resolve (kSeriesTokens[std::clamp (i, 0, 4)]);
}

juce::Colour WidgetSeriesAccent::inaudible (juce::Colour ringColour)
{
    const float window = zib::ui::ThemeRegistry::instance().resolve ("surface.window").getPerceivedBrightness();
    const float own = ringColour.getPerceivedBrightness();
    // Hue is dropped and only brightness counts: a colour at 0.8 on a window at 0.1 gives 0.8 +
    // (0.1 - 0.8) * 0.5 = 0.45.
    return juce::Colour::greyLevel (own + (window - own) * kInaudibleTowardWindow).withAlpha (ringColour.getFloatAlpha());
}

namespace zib::ui
{
juce::Colour readableOn (juce::Colour fill, juce::Colour normal, float threshold)
{
    // A normal colour exactly at the threshold is kept, even where a contrasting one would score
    // higher.
    if (ZIBColors::contrastRatio (normal, fill) >= threshold)
        return normal;
    const auto strong = fill.contrasting (0.95f);
    const auto weak = fill.contrasting (0.05f);
    return ZIBColors::contrastRatio (strong, fill) >= ZIBColors::contrastRatio (weak, fill) ? strong : weak;
}
} // namespace zib::ui
