/*
 * Collects sample files from a folder tree and, as a separate step, deals a list of sounds out to
 * the pads in random order.
 */
#include "window/LibrarySounds.h"

#include "ui/samples/SampleFile.h"
#include "ui/widgets/DrumPadWidget.h"

namespace zib::velka
{
juce::Array<juce::File> LibrarySounds::list (const juce::File& root, int limit)
{
    juce::Array<juce::File> sounds;
    if (! root.isDirectory())
        return sounds;
    // noCycles: a link back up the tree must not make the walk endless.
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::noCycles))
    {
        // Checked before adding, so a limit of 0 gives an empty list.
        if (sounds.size() >= limit)
            break;
        const auto file = entry.getFile();
        if (! file.getFileName().startsWith (".") && DrumPadWidget::isSampleFile (file) && zib::ui::sample_file::isRegularFile (file))
            sounds.add (file);
    }
    return sounds;
}

// Takes the list by value, so the shuffle leaves the caller's order alone.
std::array<juce::File, LibrarySounds::kNumPads> LibrarySounds::fillOrder (juce::Array<juce::File> sounds, juce::Random& random)
{
    std::array<juce::File, kNumPads> pads;
    const int n = sounds.size();
    // Also keeps pad % n below from dividing by zero.
    if (n == 0)
        return pads;
    for (int k = n; k >= 2; --k)
        sounds.swap (k - 1, random.nextInt (k));
    // With 5 sounds, pad 7 gets shuffled sound 2; with 16 or more, no list entry is used twice.
    for (int pad = 0; pad < kNumPads; ++pad)
        pads[static_cast<std::size_t> (pad)] = sounds[pad % n];
    return pads;
}
} // namespace zib::velka
