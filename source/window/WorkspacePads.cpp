/*
 * Works out which sample each pad gets from a workspace and puts it there. Both of() overloads
 * gather the sound files and the default kit, then wanted() lists the result without touching the
 * engine, while apply() loads it. Both follow one rule: a pad the kit has a cell for belongs to
 * the kit, and the other pads take the sound file at their own index. That rule has to stay the
 * same in both, or the list and the loaded pads drift apart.
 */
#include "window/WorkspacePads.h"

#include "services/WorkspaceRescan.h"
#include "window/SavedFiles.h"

namespace zib::velka
{
namespace
{
// Null when the kit is void or its "pads" is no array. The array is reference counted, so the
// pointer outlives the temporary var for as long as the kit holds it.
const juce::Array<juce::var>* cellsOf (const juce::var& kit) { return kit.getProperty ("pads", {}).getArray(); }

} // namespace

WorkspacePads WorkspacePads::of (const juce::Array<juce::File>& sounds, const juce::Array<juce::File>& kitFiles)
{
    WorkspacePads pads;
    pads.files = WorkspaceRescan::padFiles (sounds);
    pads.kitIndex = WorkspaceRescan::defaultKitIndex (kitFiles);
    // kitIndex stays set even when the file does not parse to an object; only kit is left void
    // then.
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
    std::array<PadFile, kPads> ending;
    for (int pad = 0; pad < kPads; ++pad)
        ending[static_cast<std::size_t> (pad)] = { pad, files[static_cast<std::size_t> (pad)], {} };
    // A cell decides its pad: a reference that finds no file leaves it empty.
    if (const auto* cells = cellsOf (kit))
        for (int pad = 0; pad < std::min (cells->size(), kPads); ++pad)
            ending[static_cast<std::size_t> (pad)].file = juce::File();
    // Runs after the blanking above, so only cells with a found sample fill their pad again. With
    // 4 cells, pads 0 to 3 come from here and pads 4 and up keep their sound file.
    for (const auto& named : kit_document::samplesNamed (kit, actions))
        ending[static_cast<std::size_t> (named.pad)] = named;
    std::vector<PadFile> list;
    for (const auto& want : ending)
        if (want.file != juce::File())
            list.push_back (want);
    return list;
}

KitLoadReport WorkspacePads::apply (KitBench& bench, DrumEngine& engine, KitActions& loads) const
{
    KitLoadReport report;
    const auto* cells = cellsOf (kit);
    for (int pad = 0; pad < kPads; ++pad)
    {
        // Where the kit has a cell, the cell decides the pad.
        if (cells != nullptr && pad < cells->size())
            continue;
        const auto& file = files[static_cast<std::size_t> (pad)];
        juce::String refusal;
        if (file == juce::File())
        {
            loads.clearPadSample (pad);
        }
        else if (! loads.loadWavIntoPad (pad, file, &refusal))
        {
            // The refusal is recorded, then the pad is cleared so that it does not go on playing
            // its earlier sample.
            report.unloadedSamples.add (pad, loads.sampleRef (file), refusal);
            loads.clearPadSample (pad);
        }
    }
    if (saved_files::isObject (kit))
    {
        report.append (kit_document::apply (kit, { .mixer = true, .rhythm = true, .mainOut = false }, bench, engine, loads));
    }
    return report;
}
} // namespace zib::velka
