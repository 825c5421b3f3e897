#pragma once

// The host bridge window tests use, and the audio block and undo settling
// that they run by hand.

#include "dsp/engine/DrumEngine.h"
#include "support/FakeDrumUiHost.h"
#include "window/UndoHistory.h"

#include <vector>

namespace velka::test
{
// Polls an undo history past its settling polls, by hand (its timer
// stopped), so that the next change is recorded as one step.
inline void settleUndoByHand (zib::velka::UndoHistory& history)
{
    history.mouseButtonHeld = [] { return false; };
    history.stop();
    while (history.settlePollsLeft() > 0)
        history.poll();
}

// One block of the audio side, which alone empties the engine's command ring.
inline void runAudioBlock (zib::velka::DrumEngine& engine)
{
    std::vector<float> left (64), right (64);
    float* channels[] = { left.data(), right.data() };
    engine.process (channels, 2, 64);
}
} // namespace velka::test
