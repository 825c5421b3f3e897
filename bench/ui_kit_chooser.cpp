// The kit chooser's part of an Undo or Redo step: naming the kit the pads
// hold over a workspace of 200 kits, none of them held (after a Random Fill
// or a dropped sound every kit is asked). The chooser asks about the kits as
// read when listed, a stat of each file; the yardstick is reading and parsing
// every kit file on each step, as the chooser did before.
// Goal: well under a millisecond for 200 kits, so a step stays inside a
// 60 Hz frame however many kits the workspace has.

#include "UiBenchKit.h"

#include "window/KitPresets.h"
#include "window/SavedFiles.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kKits = 200;
constexpr int kPads = 16;

// A kit as the window saves one: sixteen cells naming their samples, with levels.
juce::String kitText (int kit)
{
    juce::Array<juce::var> cells;
    for (int pad = 0; pad < kPads; ++pad)
    {
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("file", "Sounds/kit " + juce::String (kit) + " pad " + juce::String (pad) + ".wav");
        cell->setProperty ("gain", 0.5 + 0.01 * pad);
        cell->setProperty ("semitones", pad - 8);
        cell->setProperty ("pan", 0.0);
        cells.add (juce::var (cell));
    }
    auto* kitObject = new juce::DynamicObject();
    kitObject->setProperty ("pads", cells);
    kitObject->setProperty ("centrePad", 1);
    return zib::velka::saved_files::jsonLine (juce::var (kitObject));
}

// A workspace folder of kKits kits for the program's life.
const juce::File& workspace()
{
    struct Folder
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velka-kit-bench-" + juce::Uuid().toString());

        Folder()
        {
            folder.createDirectory();
            for (int n = 0; n < kKits; ++n)
                folder.getChildFile ("Kit " + juce::String (n).paddedLeft ('0', 3) + ".zkit").replaceWithText (kitText (n));
        }
        ~Folder() { folder.deleteRecursively(); }
    };
    static Folder made;
    return made.folder;
}

// Pads that hold none of the kits: the first cell's sample is never theirs.
bool padsHold (const juce::var& kit)
{
    const auto* cells = kit.getProperty ("pads", {}).getArray();
    return cells != nullptr && ! cells->isEmpty() && cells->getReference (0).getProperty ("file", {}).toString() == "Sounds/held.wav";
}

void BM_KitHeldYardstickReadEveryKit (benchmark::State& state)
{
    const auto files = zib::velka::saved_files::listDocuments (workspace(), "zkit");
    for (auto _ : state)
    {
        int held = -1;
        for (int i = 0; held < 0 && i < files.size(); ++i)
            if (padsHold (zib::velka::saved_files::parseSavedJson (files[i])))
                held = i;
        benchmark::DoNotOptimize (held);
    }
    state.counters["kits"] = files.size();
}
BENCHMARK (BM_KitHeldYardstickReadEveryKit)->Unit (benchmark::kMicrosecond);

void BM_ShowKitHeld (benchmark::State& state)
{
    velka::bench::ensureUi();
    juce::Component window;
    juce::ComboBox chooser;
    zib::velka::KitPresets kits (chooser, window);
    kits.refresh (workspace());
    for (auto _ : state)
        kits.showKitHeld (padsHold);
    state.counters["kits"] = kits.kitFiles().size();
}
BENCHMARK (BM_ShowKitHeld)->Unit (benchmark::kMicrosecond);
} // namespace
