#pragma once

// The host's play head as the audio callback uses it: tempo and position are
// outside input, so they are bounded before any tick arithmetic, and the
// sixteenth ticks of each block are walked so that each fires once while the
// host's blocks follow on from each other.

#include <cstdint>
#include <limits>
#include <optional>

namespace zib::velka
{
inline constexpr double kMinHostBpm = 1.0; // the transport clock's range
inline constexpr double kMaxHostBpm = 999.0;
inline constexpr double kHostJumpToleranceQ = 0.02; // larger gaps between blocks count as a jump
// Tick numbers the sequencer handles, with room to spare above and below for
// a block's span and the ticks it looks at around it.
inline constexpr long long kMaxHostTick = 1LL << 30;

// The tempo bounded to 1..999 BPM; nullopt when there is none to use (not a
// number, 0 or below).
std::optional<double> usableHostTempo (double bpm) noexcept;

// Whether the position (quarter notes) is finite and its tick number lies in
// the range the sequencer handles.
bool usableHostPosition (double ppq) noexcept;

// floor(ppq × 4): the sixteenth under the play head; 0 for an unusable position.
std::int32_t hostTickOf (double ppq) noexcept;

// One synced block in quarter notes and samples.
struct HostBlock
{
    double ppq = 0.0;            // start
    double end = 0.0;            // start + the block's length
    double bpm = 120.0;          // bounded
    double samplesPerQuarter = 0.0;
    int numSamples = 0;
    // The end of the range the host loops (infinity: none). Hosts play their
    // latency past it before they wrap; a tick there belongs to the next
    // repeat, which the host plays from the loop start.
    double loopEnd = std::numeric_limits<double>::infinity();
};

// The block, or nullopt when the host's values cannot be synced to: no usable
// tempo, a position (or the block's end) out of range, or no sample rate.
std::optional<HostBlock> hostBlock (double bpm, double ppq, double sampleRate, int numSamples) noexcept;

// One tick that fires in the block.
struct BlockTick
{
    std::int32_t tick = 0;
    double pos = 0.0; // swung position, quarter notes
    int offset = 0;   // sample in the block, 0..numSamples-1
};

// Walks the ticks of consecutive host blocks. A tick belongs to the block
// whose half-sample-shifted range holds its position. While blocks follow on
// within the jump tolerance, a tick that already fired does not fire again
// (hosts' blocks may overlap slightly), and one that fell into a small gap
// between two blocks fires at the start of the second. The first block, and
// the first after a jump, take their own ticks and those lying at most the
// jump tolerance before their start, which fire at sample 0: hosts start a
// block (and a loop's every repeat) a latency's worth past the position they
// mean, and the downbeat there must still sound, once. While the host loops,
// no tick at or after the loop's end fires.
class HostTickWalker
{
public:
    // Starts a block; swingDelayQ delays the odd ticks (0..0.25 quarter note
    // exclusive). Returns true when the block jumped away from the last one
    // (false for the first block and for blocks that follow on).
    bool begin (const HostBlock& block, double swingDelayQ) noexcept;

    // The next tick to fire in the block, in order; false when there is none.
    bool next (BlockTick& out) noexcept;

    // The next block starts afresh (playback start, stop, release).
    void forget() noexcept { haveLast_ = false; }

private:
    double positionOf (long long tick) const noexcept;

    HostBlock block_;
    double swing_ = 0.0;
    bool continuous_ = false;
    bool haveLast_ = false;
    double lastEnd_ = 0.0;
    double leadIn_ = 0.5; // samples before the block start a tick may lie and still fire here
    long long nextTick_ = 0; // first tick not yet fired, while continuous
    long long tick_ = 0;     // next candidate
    long long lastCandidate_ = -1;
};
} // namespace zib::velka
