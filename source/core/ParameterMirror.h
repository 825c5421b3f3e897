#pragma once

// The 41 host parameters of the instrument as plain data: their layout (ids,
// names, ranges, defaults taken from a model), how a value writes into the
// model, and how the model reads back as parameter values. Also the queue that
// carries values set off the message thread to the message side.
//
// Threads: the free functions are pure and allocation-free (any thread).
// ParameterQueue: push from any thread; drainInto and markPublished on the
// message thread only; applyQueued on the audio thread only.

#include "core/Model.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <string_view>

namespace zib::velka
{
inline constexpr int kNumParameters = 41;
inline constexpr int kParamsPerRing = 8;
inline constexpr int kFirstRingParam = 4;                                      // after the four switches
inline constexpr int kFirstCentreParam = kFirstRingParam + kNumRings * kParamsPerRing; // 36

enum class ParameterKind : std::uint8_t
{
    Float,
    Bool,
    Int
};

// One host parameter. Values are in the parameter's own range.
struct ParameterInfo
{
    char id[12] {};
    char name[32] {};
    ParameterKind kind = ParameterKind::Int;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 1.0f;
    float defaultValue = 0.0f;
    const char* label = "";
};

using ParameterLayout = std::array<ParameterInfo, kNumParameters>;

// The layout in host order; defaults of ring, centre and switch parameters
// come from model ("swing" and the multiply parameters default to 0).
ParameterLayout parameterLayout (const Model& model) noexcept;

// Index 0..40 of a parameter identifier, -1 when it names none. A ring
// identifier is a prefix followed by decimal digits only reading 0..3.
int parameterIndex (std::string_view id) noexcept;

// Writes a value (in the parameter's range) into the fields it drives; an
// index outside 0..40 changes nothing. Allocation-free: runs on any thread.
void applyParameter (Model& model, int index, float value) noexcept;

// The model's value of a parameter, in the parameter's range (unclamped).
float parameterValueFromModel (const Model& model, int index) noexcept;

// Parameter values set on a thread other than the message thread. Each
// parameter has one slot holding its latest value and a dirty bit: writers
// never wait or allocate; the message side moves dirty values into its model
// and publishes it, then tells the queue which values the published copy now
// carries. Until then the audio side reapplies them to its own copy, so
// automation is heard in the block it arrives in. A drain never overwrites a
// value pushed while it runs: that value stays for the audio side, and its
// dirty bit hands it to the next drain.
class ParameterQueue
{
public:
    ParameterQueue() noexcept;

    // Any thread. An index outside 0..40 is ignored.
    void push (int index, float value) noexcept;

    // Message thread: applies every dirty value to model and returns the mask
    // of parameters applied (0 when nothing was queued). Publish model, then
    // call markPublished with the mask.
    std::uint64_t drainInto (Model& model) noexcept;
    // The same with each dirty parameter's value read from current (index)
    // as it is taken, the parameter's own value now: two threads setting one
    // parameter may queue their values in the other order than they set
    // them, and the model then follows the parameter, never the value queued
    // last. The slot keeps what was taken, for the audio side meanwhile,
    // unless a push came after the slot was read.
    template <typename Current>
    std::uint64_t drainInto (Model& model, Current&& current) noexcept
    {
        const auto mask = takeDirty();
        for (int i = 0; i < kNumParameters; ++i)
            if ((mask >> i) & 1u)
            {
                auto& slot = slots_[static_cast<std::size_t> (i)];
                // Acquire: a push seen here set its parameter before, so
                // current reads that value or a later one.
                auto seen = slot.load (std::memory_order_acquire);
                const float value = current (i);
                // Every push stamps its slot anew, so the exchange fails
                // whenever one came in between (even with the same value).
                // Relaxed: the stored value carries nothing else with it.
                slot.compare_exchange_strong (seen, withValue (seen, value), std::memory_order_relaxed);
                applyParameter (model, i, value);
            }
        return mask;
    }
    void markPublished (std::uint64_t mask) noexcept;

    // Audio thread: applies every value not yet carried by a published model.
    void applyQueued (Model& audioModel) const noexcept;

    bool empty() const noexcept { return dirty_.load (std::memory_order_acquire) == 0; }
    // Any thread: the parameters whose queued value no published model may
    // carry yet (queued, or drained and not yet published).
    std::uint64_t pendingMask() const noexcept
    {
        return dirty_.load (std::memory_order_acquire) | inFlight_.load (std::memory_order_acquire);
    }

private:
    // A slot is one word: the push's stamp above the value's bits. Stamps
    // come from one counter, so no two pushes store the same word unless
    // 2^32 pushes fall between a drain's read of the slot and its exchange.
    using Slot = std::uint64_t;
    static_assert (std::atomic<Slot>::is_always_lock_free, "pushes run on the audio thread");
    static Slot packed (std::uint32_t stamp, float value) noexcept
    {
        return (Slot { stamp } << 32) | std::bit_cast<std::uint32_t> (value);
    }
    static Slot withValue (Slot s, float value) noexcept { return packed (static_cast<std::uint32_t> (s >> 32), value); }
    static float valueOf (Slot s) noexcept { return std::bit_cast<float> (static_cast<std::uint32_t> (s)); }

    // Marks the dirty values in flight and takes them.
    std::uint64_t takeDirty() noexcept;

    std::array<std::atomic<Slot>, kNumParameters> slots_;
    std::atomic<std::uint32_t> stamps_ { 0 };   // last stamp given to a push
    std::atomic<std::uint64_t> dirty_ { 0 };    // set by push, taken by drainInto
    std::atomic<std::uint64_t> inFlight_ { 0 }; // drained, not yet published
};
} // namespace zib::velka
