// "Random Fill": which files count as library sounds, the cap on the walk, and
// the shuffled sounds repeating over the sixteen pads.

#include "support/JuceTestEnvironment.h"
#include "window/LibrarySounds.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

using zib::velka::LibrarySounds;
namespace files = zib::test::window;

namespace
{
TEST (LibrarySounds, ListsSampleFilesDeepAndSkipsHiddenAndOtherFiles)
{
    const files::ScratchFolder scratch;
    // The names cover an extension in capitals, two kinds of names starting with a dot, a file of
    // another type, and "mp3x", which only begins like a sound extension.
    for (const auto* name : { "kick.wav", "Hats/closed.AIFF", "Hats/Deep/open.flac", "._kick.wav", ".hidden.wav", "notes.txt", "Hats/loop.mp3x" })
        scratch.file (name).create();

    auto sounds = LibrarySounds::list (scratch.folder());
    juce::StringArray names;
    for (const auto& f : sounds)
        names.add (f.getRelativePathFrom (scratch.folder()));
    // Sorted because the order of the walk is not part of what is tested. The sort minds case,
    // which puts "Deep" before "closed" and "Hats" before "kick.wav".
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (","), "Hats/Deep/open.flac,Hats/closed.AIFF,kick.wav");

    EXPECT_EQ (LibrarySounds::list (scratch.folder(), 2).size(), 2) << "the walk stops at its limit";
    EXPECT_TRUE (LibrarySounds::list (scratch.file ("missing")).isEmpty());
    // A sound file given in place of a folder yields an empty list, not itself.
    EXPECT_TRUE (LibrarySounds::list (scratch.file ("kick.wav")).isEmpty());
}

TEST (LibrarySounds, FewerThanSixteenSoundsRepeatInShuffledOrder)
{
    juce::Array<juce::File> sounds;
    for (int i = 0; i < 5; ++i)
        sounds.add (juce::File ("/sounds/s" + juce::String (i) + ".wav"));

    juce::Random random (1234);
    const auto pads = LibrarySounds::fillOrder (sounds, random);

    // The same shuffle done by hand with the same seed.
    auto shuffled = sounds;
    juce::Random again (1234);
    // Each step swaps the last of the first k entries with one drawn from those k: entry 4 with
    // one of 0 to 4, then entry 3 with one of 0 to 3. fillOrder has to make the same draws in the
    // same order to match.
    for (int k = 5; k >= 2; --k)
        shuffled.swap (k - 1, again.nextInt (k));
    for (int pad = 0; pad < 16; ++pad)
    {
        SCOPED_TRACE (pad);
        // With five sounds, pads 0, 5, 10 and 15 share shuffled[0]. The order is shuffled once and
        // then repeated, not drawn anew for each round.
        EXPECT_EQ (pads[static_cast<std::size_t> (pad)], shuffled[pad % 5]);
    }
    EXPECT_NE (shuffled, sounds) << "this seed moves something";

    juce::Random any;
    // An empty list still fills the result, with an empty File for each pad.
    for (const auto& pad : LibrarySounds::fillOrder ({}, any))
        EXPECT_EQ (pad, juce::File());
}
} // namespace
