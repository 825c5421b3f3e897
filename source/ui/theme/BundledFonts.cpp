/*
 * Registers font faces with JUCE and hands them out again by family name. Both loaders end in the
 * same four slots: a flag per slot lets the first data win, and the face is kept in a JUCE
 * singleton from which keptTypefaceFor serves it. When JUCE shuts down, the singleton clears the
 * flags, so a later start begins afresh. Until a loader has run, lookups give null.
 */
#include "ui/theme/BundledFonts.h"

#include "VelkaAssets.h"

#include <array>
#include <atomic>

namespace zib::ui
{
namespace
{
enum Slot
{
    kMonoRegularSlot = 0,
    kLetterRegularSlot,
    kMonoBoldSlot,
    kLetterBoldSlot,
    kSlotCount
};

std::array<std::atomic<bool>, kSlotCount> registeredSlots {};

// The registered faces live until JUCE shuts down, like JUCE's own typeface
// list; a later start-up in the same process (a host that unloads its last
// instance and creates another) registers them again.
struct KeptFaces : private juce::DeletedAtShutdown
{
    ~KeptFaces() override
    {
        // Without this reset, a later start-up would find the slots taken and have no faces.
        for (auto& flag : registeredSlots)
            flag.store (false, std::memory_order_release);
        clearSingletonInstance();
    }

    std::array<juce::Typeface::Ptr, kSlotCount> faces;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (KeptFaces)
};

JUCE_IMPLEMENT_SINGLETON (KeptFaces)

KeptFaces& kept() { return *KeptFaces::getInstance(); }

void registerSlot (Slot slot, const void* data, std::size_t size)
{
    // Checked before the flag is claimed, so an empty asset leaves its slot free for a later call
    // with data.
    if (data == nullptr || size == 0)
        return;

    // exchange sets the flag and returns its old value in one step, so only the first caller gets
    // past.
    if (registeredSlots[slot].exchange (true, std::memory_order_acq_rel))
        return;

    kept().faces[slot] = juce::Typeface::createSystemTypefaceFor (data, size);
}

void registerFile (Slot slot, const juce::String& path)
{
    if (path.isEmpty())
        return;

    // The file is read before the slot is claimed: a missing or unreadable file must not block a
    // later attempt.
    const juce::File file (path);
    juce::MemoryBlock content;
    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return;

    if (registeredSlots[slot].exchange (true, std::memory_order_acq_rel))
        return;

    kept().faces[slot] = juce::Typeface::createSystemTypefaceFor (content.getData(), content.getSize());
}

// A face that failed to load has no name of its own.
bool hasGlyphs (const juce::Typeface::Ptr& face)
{
    return face != nullptr && face->getName().isNotEmpty();
}
} // namespace

void loadBundledFonts (const BundledAssets& assets)
{
    registerSlot (kMonoRegularSlot, assets.monoRegular.data, assets.monoRegular.size);
    registerSlot (kLetterRegularSlot, assets.letterRegular.data, assets.letterRegular.size);
    registerSlot (kMonoBoldSlot, assets.monoBold.data, assets.monoBold.size);
    registerSlot (kLetterBoldSlot, assets.letterBold.data, assets.letterBold.size);
}

// Fills no bold slots, so bold requests get the regular face unless the other overload has
// registered a bold one.
void loadBundledFonts()
{
    registerFile (kMonoRegularSlot, fontPath());
    registerFile (kLetterRegularSlot, fontPathFallback());
}

BundledAssets embeddedFontAssets()
{
    // A negative int cast to size_t would become a huge size; clamping turns -1 into 0, which
    // registerSlot skips.
    const auto sizeOf = [] (int bytes) { return static_cast<std::size_t> (juce::jmax (bytes, 0)); };

    BundledAssets assets;
    assets.monoRegular = { VelkaAssets::JetBrainsMonoRegular_ttf, sizeOf (VelkaAssets::JetBrainsMonoRegular_ttfSize) };
    assets.letterRegular = { VelkaAssets::DejaVuSans_ttf, sizeOf (VelkaAssets::DejaVuSans_ttfSize) };
    assets.monoBold = { VelkaAssets::JetBrainsMonoBold_ttf, sizeOf (VelkaAssets::JetBrainsMonoBold_ttfSize) };
    assets.letterBold = { VelkaAssets::DejaVuSansBold_ttf, sizeOf (VelkaAssets::DejaVuSansBold_ttfSize) };
    return assets;
}

juce::String fontPath() { return resolveAssetPath ("fonts", "JetBrainsMono-Regular.ttf"); }
juce::String fontPathFallback() { return resolveAssetPath ("fonts", "DejaVuSans.ttf"); }
juce::String iconPath() { return resolveAssetPath ("icons", "app_icon.ico"); }

juce::String resolveAssetPath (const juce::String& folder, const juce::String& fileName)
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    // Bases are tried in order, each with and then without an assets folder. For an executable in
    // /app/bin, a font is looked for in /app/bin/assets/fonts, /app/bin/fonts, /app/assets/fonts
    // and so on to /app/source/fonts; the first hit wins.
    const std::array<juce::File, 3> bases { exeFolder, exeFolder.getChildFile (".."), exeFolder.getChildFile ("../source") };

    for (const auto& base : bases)
    {
        for (const auto& candidate : { base.getChildFile ("assets").getChildFile (folder).getChildFile (fileName),
                                       base.getChildFile (folder).getChildFile (fileName) })
            if (candidate.existsAsFile())
                return candidate.getFullPathName();
    }

    // The layout of a macOS bundle, tried only when no base had the file.
    const auto contents = juce::File::getSpecialLocation (juce::File::currentApplicationFile).getChildFile ("Contents");
    if (contents.isDirectory())
    {
        const auto candidate = contents.getChildFile ("Resources").getChildFile (folder).getChildFile (fileName);
        if (candidate.existsAsFile())
            return candidate.getFullPathName();
    }
    return {};
}

juce::Typeface::Ptr keptTypefaceFor (const juce::String& family, bool bold)
{
    // Does not create the singleton, so a lookup before any registration finds no faces and gives
    // null.
    auto* faces = KeptFaces::getInstanceWithoutCreating();
    const auto pick = [faces] (Slot slot) -> juce::Typeface::Ptr
    { return faces != nullptr && hasGlyphs (faces->faces[slot]) ? faces->faces[slot] : nullptr; };

    if (family.equalsIgnoreCase (kMonoFamily))
    {
        if (bold)
            if (auto face = pick (kMonoBoldSlot))
                return face;
        return pick (kMonoRegularSlot);
    }
    if (family.equalsIgnoreCase (kLetterFamily))
    {
        if (bold)
            if (auto face = pick (kLetterBoldSlot))
                return face;
        return pick (kLetterRegularSlot);
    }
    return nullptr;
}

// Looks at the name alone, so it can be true while keptTypefaceFor still returns null.
bool isEmbeddedFamily (const juce::String& family)
{
    return family.equalsIgnoreCase (kMonoFamily) || family.equalsIgnoreCase (kLetterFamily);
}
} // namespace zib::ui
