#include "ui/theme/ZibDesign.h"

#include "ui/theme/Palette.h"

#include <algorithm>

namespace ZIBColors
{
namespace
{
// WCAG's allowance for ambient light on the screen.
constexpr float kContrastFlare = 0.05f;
} // namespace

float contrastRatio (juce::Colour a, juce::Colour b) noexcept
{
    const float la = zib::ui::relativeLuminance (a);
    const float lb = zib::ui::relativeLuminance (b);
    return (std::max (la, lb) + kContrastFlare) / (std::min (la, lb) + kContrastFlare);
}
} // namespace ZIBColors
