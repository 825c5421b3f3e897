#pragma once

// How long a test may wait for sounds to decode: a ceiling against a hang,
// sized from the frames it waits for, so that a long take decoding on the
// slowest machine the tests run on (two shared cores, loaded past their
// count) is never taken for a hang. A wait by condition returns as soon as
// the sounds are in: only a hang takes this long. Plain C++.

#include <cstdint>

namespace velka::test
{
// The slowest a pad's decode is allowed to go. Measured for the tests'
// long take, a silent FLAC of ten minutes at 192 kHz whose length only its
// decode tells (read twice, counted then kept, and summarised): 17 million
// frames a second on one core, 11 million on one core shared with a busy
// loop, 3 million on two cores shared with twelve busy loops, the heaviest
// load the tests are run under. A third of that last, for what else runs
// beside a test (another test, the X server, a pumped message loop).
inline constexpr std::uint64_t kSlowestDecodeFramesPerSecond = 1'000'000;

// Room for everything in the wait that is not decoding (an instance or an
// app starting, messages delivered, a pad's settings applied).
inline constexpr int kDecodeWaitRoomMs = 30000;

// The ceiling for sounds of that many frames in all, decoded one after
// another (a set of sounds decodes on one worker).
inline constexpr int decodeCeilingMs (std::uint64_t frames)
{
    return kDecodeWaitRoomMs + static_cast<int> (frames * 1000 / kSlowestDecodeFramesPerSecond);
}
} // namespace velka::test
