#pragma once

// Drawings kept as images at the display's pixel scale, for parts of the
// interface that stay the same from one paint to the next. Both are used only
// at a whole-number pixel scale, where the image lands on the screen's pixels
// one to one and a copy shows exactly what a fresh drawing would; at any other
// scale they draw afresh every time, as without them. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

namespace zib::ui
{
// A component's own cache (setCachedComponentImage), as JUCE's buffered image
// (only what was repainted is drawn again, the rest copied) at a whole-number
// scale, and a plain paint at any other.
class WholeScaleImage final : public juce::CachedComponentImage
{
public:
    explicit WholeScaleImage (juce::Component& owner) noexcept : owner_ (owner) {}

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override
    {
        valid_.clear();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        valid_.subtract (area);
        return true;
    }
    void releaseResources() override { image_ = {}; }

private:
    juce::Component& owner_;
    juce::Image image_;
    juce::RectangleList<int> valid_;
};

// One layer of a paint, on an opaque background: drawn again only when its
// key, area or the scale change, copied otherwise.
class LayerCache
{
public:
    // The bytes of plain values, as a key for paint.
    template <typename... Values>
    static std::string keyOf (const Values&... values)
    {
        static_assert ((std::is_trivially_copyable_v<Values> && ...));
        std::string key;
        key.reserve ((sizeof (Values) + ... + 0));
        (key.append (reinterpret_cast<const char*> (&values), sizeof (Values)), ...);
        return key;
    }

    // Paints draw, clipped to area (in g's coordinates), over background: the
    // colour g already holds in area. draw paints in g's coordinates; key
    // stands for everything it shows.
    void paint (juce::Graphics& g, juce::Rectangle<int> area, const std::string& key, juce::Colour background,
                const std::function<void (juce::Graphics&)>& draw);
    // Forgets the image (a layer not shown for a while).
    void clear();
    // Whether the last paint came from the image without drawing.
    bool lastPaintWasCopy() const noexcept { return copied_; }

private:
    juce::Image image_;
    juce::Rectangle<int> area_;
    int scale_ = 0;
    std::string key_;
    juce::Colour background_;
    bool copied_ = false;
};

// The whole-number pixel scale of a context, or 0 for any other.
int wholePixelScale (const juce::Graphics& g);
} // namespace zib::ui
