#pragma once

// The host's play head as the audio callback uses it: tempo, position and loop
// points are outside input, so they are bounded before any tick arithmetic,
// and the sixteenth ticks of each block are walked so that each fires once
// while the host's blocks follow on from each other, a loop's wrap included.

#include <cstdint>
#include <limits>
#include <optional>

namespace zib::velka
{
inline constexpr double kMinHostBpm = 1.0; // the transport clock's range
inline constexpr double kMaxHostBpm = 999.0;
inline constexpr double kHostJumpToleranceQ = 0.02; // larger gaps between blocks count as a jump
// Some hosts report each block's position rounded to a beat grid while their
// sample clock runs exact (Ardour: 1/1920 quarter note). A report lies within
// one such step of the walk's own position (which carries the rounding of the
// report it went on from), within two at a loop's wrap (the loop's points are
// rounded too); anything further is a move of the host's. 1/240 of a
// sixteenth: too little to hear as a locate.
inline constexpr double kHostRoundingQ = 1.0 / 960.0;
// A loop's wrap moves the host back by the loop's length; a shorter loop than
// this could not be told from blocks that overlap within the tolerance.
inline constexpr double kMinHostLoopQ = 2.0 * kHostJumpToleranceQ;
// A host with output latency plays up to that latency past its loop's end
// before it wraps. One that goes on further without wrapping plays on: it
// reports a loop it does not play (or plays it no more).
inline constexpr double kMaxHostLatencySeconds = 0.25;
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

// The range a host repeats, in quarter notes.
struct HostLoop
{
    double start = 0.0;
    double end = 0.0;
    double length() const noexcept { return end - start; }
    bool operator== (const HostLoop&) const = default;
};

// The loop, or nullopt when its points cannot be followed: unusable
// positions, or a loop shorter than kMinHostLoopQ.
std::optional<HostLoop> usableHostLoop (double start, double end) noexcept;

// One synced block in quarter notes and samples.
struct HostBlock
{
    double ppq = 0.0;            // start
    double end = 0.0;            // start + the block's length
    double bpm = 120.0;          // bounded
    double samplesPerQuarter = 0.0;
    int numSamples = 0;
    // The range the host loops, while it reports one. A host with output
    // latency plays that latency past the loop's end before it wraps; what
    // it plays there is already the next repeat.
    std::optional<HostLoop> loop;
};

// The block, or nullopt when the host's values cannot be synced to: no usable
// tempo, a position (or the block's end) out of range, or no sample rate.
std::optional<HostBlock> hostBlock (double bpm, double ppq, double sampleRate, int numSamples) noexcept;

// How a block follows the last one.
enum class BlockJoin
{
    start,  // the first block, or the first after forget()
    follow, // on from the last block's end, within the jump tolerance
    wrap,   // a loop's length back from it: the host wrapped its loop
    jump,   // anywhere else
};

// One tick that fires in the block.
struct BlockTick
{
    std::int32_t tick = 0; // the sequencer's tick (past a loop's end, the next repeat's)
    double pos = 0.0;      // where it sounds, on the walker's timeline (quarter notes)
    int offset = 0;        // sample in the block, 0..numSamples-1
    // Where the tick lies from the block's start, in samples: below 0 for
    // one that fires at the first sample although it lay before it.
    double sample = 0.0;
    // Where playback arrived at the tick's pass, on the walker's timeline: a
    // start, a locate, a loop's wrap or a new state taking over. Only what the
    // tick leaves due there or later sounds. A tick before it (the one whose
    // sub-hits reach past the arrival) fires for those alone: its own step
    // sounded before, or not at all.
    double from = -std::numeric_limits<double>::infinity();
    // Where the loop's pass that this tick sounds in ends, on the walker's
    // timeline: the host wraps there, so what the tick would leave due there
    // or later (late sub-hits, a stutter run) belongs to no repeat, as when
    // the loop's range plays straight. Infinite while no loop is followed.
    double passEnd = std::numeric_limits<double>::infinity();

    // Whether the tick's own step sounds here (not only its later sub-hits).
    bool whole() const noexcept { return pos >= from; }
};

// Walks the ticks of consecutive host blocks. A tick belongs to the block
// whose half-sample-shifted range holds its position. While the host plays on
// and its report lies within kHostRoundingQ of where the last block ended (or
// where its loop's last wrap landed), the block starts there, on the walk's
// own position: so only the rounding of a start or a jump is left, the same
// for every repeat of a loop. While blocks follow on within the jump
// tolerance, a tick that already fired does not fire again (hosts' blocks may
// overlap slightly), and one that fell into a small gap between two blocks
// fires at the start of the second. The first block, and the first after a
// jump, take their own ticks and those lying at most the jump tolerance
// before their start, which fire at sample 0.
//
// Wherever playback arrives other than by playing through (a start, a
// locate, a loop's wrap to its start, a new state taking over), what sounds
// from there on is what sounds there when the timeline plays straight: the
// tick before the arrival fires too, at the arrival, for the sub-hits it
// leaves due there or later (BlockTick::from). For a start or a locate the
// arrival lies the jump tolerance before the block, for a wrap on the loop's
// start.
//
// While the host loops, what it plays at or past the loop's end before it
// wraps is the next repeat: the loop's own ticks follow on there, at the
// loop start + (position - loop end), repeat after repeat when the loop is
// shorter than the host's latency. What fired there is remembered across the
// wrap and does not fire again after it, so every repeat sounds alike. This
// holds once the host entered the loop's range by playing into it (a start or
// a jump before its end, or a wrap), and while it stays there: a host that
// jumps past the end, whose loop is edited to end behind its play head, or
// that plays on past the end further than its latency could take it, plays
// the timeline's own ticks. A move back by whole loop lengths is a wrap only
// after a block that reached the loop's end (not a locate from further on);
// a host that does not split its blocks at the wrap may wrap a loop shorter
// than a block several times in one, and each tick still fires once a repeat.
class HostTickWalker
{
public:
    // Starts the block the host reported (placed as block() says);
    // swingDelayQ delays the odd ticks (0..0.25 quarter note exclusive).
    BlockJoin begin (const HostBlock& reported, double swingDelayQ) noexcept;

    // Right after begin(): a new state takes over where the last block ended.
    // What already fired left its later sub-hits queued under the old state;
    // the caller drops them, and the tick that left them fires again for
    // what it leaves due after that point. Nothing for a start or a jump,
    // which arrive afresh anyway.
    void arriveAfresh() noexcept;

    // The next tick to fire in the block, in order; false when there is none.
    bool next (BlockTick& out) noexcept;

    // The block begin() started, where the walk places it: its start is the
    // walk's own position while the host's report lies within its rounding.
    const HostBlock& block() const noexcept { return block_; }

    // The next block starts afresh (playback start, stop, release).
    void forget() noexcept { haveLast_ = false; }

    // A host position on the walker's timeline: the host's own, moved on by
    // the loop's length at each wrap, so that it keeps rising while the host
    // loops. What is due at a later position (note-offs, late hits, the
    // stutter clock's run) counts on it.
    double timeline (double hostPos) const noexcept { return hostPos + wrappedQ_; }

    // The rhythm's position that sounds at a host position of the current
    // block: past a loop's end, the next repeat's.
    double rhythmPosition (double hostPos) const noexcept;

private:
    // The loop as the walk folds it. Walk indices up to lastTick are the
    // ticks themselves; past them come the ticks leadTick..lastTick of each
    // following repeat, numbered on. The lead is the tick before the start:
    // it opens each repeat, for its sub-hits at or after the start.
    struct Fold
    {
        bool active = false;
        double start = 0.0;
        double end = 0.0;
        double length = 0.0;
        long long leadTick = 0;  // the last tick before the start
        long long lastTick = 0;  // the last tick before the end
        long long perRepeat = 0; // at least 1: the lead
    };

    // A tick of a given repeat: 0 is the host's own position, 1 the first
    // repeat past the loop's end. Survives a change of swing.
    struct Place
    {
        long long repeat = 0;
        long long tick = 0;
    };

    double tickPosition (long long tick) const noexcept;
    long long firstTickAtOrAfter (double q) const noexcept;
    // Where a walk index's tick lies (host position), and where playback
    // arrived at its pass (timeline).
    double positionOf (long long index) const noexcept;
    double arrivalOf (long long index) const noexcept;
    // Where the walk takes it up: at its arrival when it lies before it.
    double walkPositionOf (long long index) const noexcept;
    // Where repeat 1, 2, ... past the loop's end starts (host position).
    double repeatStart (long long repeat) const noexcept;
    long long indexAtOrAfter (double hostPos) const noexcept;
    Place placeOf (long long index) const noexcept;
    long long indexOf (Place place) const noexcept;
    Fold foldFor (const HostBlock& block, bool armed) const noexcept;
    long long wrapsBefore (const HostBlock& reported) const noexcept;
    bool stillFollows (const HostBlock& block) const noexcept;
    double placedStart (const HostBlock& reported, BlockJoin join, long long wraps) noexcept;

    HostBlock block_;
    Fold fold_;
    double swing_ = 0.0;
    bool continuous_ = false;
    bool haveLast_ = false;
    bool armed_ = false; // the host entered the loop's range by playing into it
    double lastEnd_ = 0.0;
    double leftOffQ_ = 0.0; // where the last block ended, on the timeline, while continuous
    // Where playback last arrived, on the timeline (see BlockTick::from).
    double arrivalQ_ = -std::numeric_limits<double>::infinity();
    // Where the first wrap since the last start or jump landed, for the loop
    // it wrapped: every later wrap of it lands there too.
    std::optional<HostLoop> landedLoop_;
    double landing_ = 0.0;
    double wrappedQ_ = 0.0;
    long long nextIndex_ = 0; // first walk index not yet fired, while continuous
    long long index_ = 0;     // next candidate
    bool finished_ = true;
};
} // namespace zib::velka
