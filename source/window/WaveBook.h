#pragma once

// The waves made for pads' frames, found again by any holder of the same
// frames: the processor's record and every window of the instance, which share
// the engine's buffers, so a sound is summarised once. One entry per frames,
// found by their address, however often pads are given them again (swaps,
// fills, undo steps); it keeps neither the frames nor the wave alive. Any
// thread.

#include "ui/samples/SampleWave.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace zib::velka
{
class WaveBook
{
public:
    using SharedFrames = zib::ui::SampleWave::SharedFrames;
    using Wave = std::shared_ptr<const zib::ui::SampleWave>;

    // The book every PadSamples of the process shares.
    static WaveBook& ofProcess();

    // The wave the frames have from now on: the one already remembered for
    // them while it lives, else `wave`. Null frames or wave: nothing is
    // remembered, and `wave` comes back.
    Wave remember (const SharedFrames& frames, Wave wave);
    // The frames' wave, null when none lives.
    Wave find (const SharedFrames& frames) const;

    // Entries held, those whose frames or wave have gone but are not yet
    // swept out included: for tests.
    std::size_t size() const;

private:
    struct Entry
    {
        std::weak_ptr<const std::vector<float>> frames;
        std::weak_ptr<const zib::ui::SampleWave> wave;
    };
    // The entry's wave if its frames and wave both live. The caller holds
    // frames at the entry's address: live frames there are the same buffer,
    // never an earlier one freed there.
    static Wave liveWave (const Entry& entry);

    mutable std::mutex mutex_;
    std::unordered_map<const std::vector<float>*, Entry> entries_;
};
} // namespace zib::velka
