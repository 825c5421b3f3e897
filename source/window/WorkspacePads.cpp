#include "window/WorkspacePads.h"

#include "services/WorkspaceRescan.h"
#include "window/SavedFiles.h"

namespace zib::velka
{
namespace
{
bool kept (std::uint32_t keep, int pad) noexcept { return ((keep >> pad) & 1u) != 0; }

const juce::Array<juce::var>* cellsOf (const juce::var& kit) { return kit.getProperty ("pads", {}).getArray(); }

// The kit with the kept pads' cells as they are now, so applying it leaves them.
juce::var withCellsKept (const juce::var& kit, std::uint32_t keep, const KitBench& bench, const DrumEngine& engine,
                         const KitActions& actions)
{
    if (keep == 0 || cellsOf (kit) == nullptr)
        return kit;
    auto copy = kit.clone();
    const auto current = kit_document::build (bench, engine, actions);
    auto* cells = copy.getProperty ("pads", {}).getArray();
    const auto* now = cellsOf (current);
    if (cells == nullptr || now == nullptr)
        return copy;
    for (int pad = 0; pad < std::min ({ cells->size(), now->size(), WorkspacePads::kPads }); ++pad)
        if (kept (keep, pad))
            cells->set (pad, now->getReference (pad));
    return copy;
}
} // namespace

WorkspacePads WorkspacePads::of (const juce::Array<juce::File>& sounds, const juce::Array<juce::File>& kitFiles)
{
    WorkspacePads pads;
    pads.files = WorkspaceRescan::padFiles (sounds);
    pads.kitIndex = WorkspaceRescan::defaultKitIndex (kitFiles);
    if (pads.kitIndex >= 0)
        if (const auto kit = saved_files::parseSavedJson (kitFiles.getReference (pads.kitIndex)); saved_files::isObject (kit))
            pads.kit = kit;
    return pads;
}

WorkspacePads WorkspacePads::of (const juce::File& workspace)
{
    return of (WorkspaceRescan::listSounds (workspace), saved_files::listDocuments (workspace, kKitExtension));
}

std::vector<PadFile> WorkspacePads::wanted (const KitActions& actions) const
{
    std::array<juce::File, kPads> ending = files;
    if (const auto* cells = cellsOf (kit))
        for (int pad = 0; pad < std::min (cells->size(), kPads); ++pad)
        {
            // A cell decides its pad: a reference that finds no file leaves it empty.
            const auto ref = cells->getReference (pad).getProperty ("file", {}).toString();
            const auto file = ref.isEmpty() ? juce::File() : actions.resolveSampleRef (ref);
            ending[static_cast<std::size_t> (pad)] = file.existsAsFile() ? file : juce::File();
        }
    std::vector<PadFile> list;
    for (int pad = 0; pad < kPads; ++pad)
        if (ending[static_cast<std::size_t> (pad)] != juce::File())
            list.push_back ({ pad, ending[static_cast<std::size_t> (pad)] });
    return list;
}

KitLoadReport WorkspacePads::apply (KitBench& bench, DrumEngine& engine, KitActions& loads, std::uint32_t keep, Part part) const
{
    KitLoadReport report;
    const auto* cells = cellsOf (kit);
    for (int pad = 0; pad < kPads; ++pad)
    {
        // Where the kit has a cell it decides the pad; only all of it at once
        // loads the pad's own file first, as a rescan always did.
        if (kept (keep, pad) || (part == Part::padsOnly && cells != nullptr && pad < cells->size()))
            continue;
        const auto& file = files[static_cast<std::size_t> (pad)];
        juce::String refusal;
        if (file == juce::File())
        {
            loads.clearPadSample (pad);
        }
        else if (! loads.loadWavIntoPad (pad, file, &refusal))
        {
            report.unloadedSamples.add (pad, loads.sampleRef (file), refusal);
            loads.clearPadSample (pad);
        }
    }
    if (saved_files::isObject (kit))
    {
        const bool everything = part == Part::everything;
        report.append (kit_document::apply (withCellsKept (kit, keep, bench, engine, loads),
                                            { .mixer = everything, .rhythm = everything, .mainOut = false }, bench, engine, loads));
    }
    return report;
}
} // namespace zib::velka
