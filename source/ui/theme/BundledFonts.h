#pragma once

// Registration of the embedded fonts ("JetBrains Mono" and "DejaVu Sans",
// regular and bold), once per process per face (again only after JUCE has
// shut down and dropped its typefaces). JUCE on Linux does not make
// an in-memory typeface findable by family name, so the registered faces are
// kept here and served by name (ZibLookAndFeel::getTypefaceForFont asks
// keptTypefaceFor). Message thread.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace zib::ui
{
// The font data to register; a slot with a null pointer or size 0 is skipped.
struct BundledAssets
{
    struct Font
    {
        const void* data = nullptr;
        std::size_t size = 0;
    };

    Font monoRegular;   // "JetBrains Mono"
    Font letterRegular; // "DejaVu Sans"
    Font monoBold;      // "JetBrains Mono" bold
    Font letterBold;    // "DejaVu Sans" bold
};

// Registers each slot whose data is present and that was not registered
// before in this process.
void loadBundledFonts (const BundledAssets& assets);

// Registers the font files found by fontPath (mono regular) and
// fontPathFallback (letter regular), sharing the once-flags of those slots.
void loadBundledFonts();

// The embedded fonts as compiled into the plug-in.
BundledAssets embeddedFontAssets();

juce::String fontPath();
juce::String fontPathFallback();
juce::String iconPath();

// The first existing file among the asset candidates near the executable
// (see BundledFonts.cpp), else an empty string.
juce::String resolveAssetPath (const juce::String& folder, const juce::String& fileName);

// A registered embedded face for this family and weight, or null. A bold
// request falls back to the regular face of the family when no bold one was
// registered.
juce::Typeface::Ptr keptTypefaceFor (const juce::String& family, bool bold);

// Whether a family name is one of the embedded families.
bool isEmbeddedFamily (const juce::String& family);

inline constexpr const char* kMonoFamily = "JetBrains Mono";
inline constexpr const char* kLetterFamily = "DejaVu Sans";
} // namespace zib::ui
