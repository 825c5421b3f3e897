#pragma once

// Hands the message side's model to the audio thread without ever making the
// audio thread wait: the message side publishes a whole copy under a small
// spin lock and bumps a version; the audio thread, once per block, tries the
// lock once and copies the record only when the version moved.
//
// Threads: publish and published on the message side (one publisher at a
// time); adopt on the audio thread; requestReadoption while the audio
// callback is stopped (host set-up).

#include "core/Model.h"

#include <atomic>
#include <cstdint>

namespace zib::velka
{
// A spin lock on one atomic flag: the publisher waits, the audio thread only
// ever tries once.
class SpinLock
{
public:
    void lock() noexcept;
    bool tryLock() noexcept { return ! flag_.test_and_set (std::memory_order_acquire); }
    void unlock() noexcept { flag_.clear (std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class ModelHandOver
{
public:
    explicit ModelHandOver (const Model& initial) noexcept : pending_ (initial) {}

    // Message side: copies model into the published record, then bumps the
    // version, so a block that sees the new version finds the new record.
    void publish (const Model& model) noexcept;

    // Audio thread: takes the published record into audioModel when the
    // version moved and the lock is free; true when it copied.
    bool adopt (Model& audioModel) noexcept;

    // Host set-up: the next adopt takes the published record again.
    void requestReadoption() noexcept;

    // Message side: a copy of the published record.
    Model published() noexcept;

    std::int32_t version() const noexcept { return version_.load (std::memory_order_acquire); }
    std::int32_t adoptedVersion() const noexcept { return audioVersion_; }

    // The publication lock itself, for callers that must hold it (tests).
    SpinLock& lock() noexcept { return lock_; }

private:
    SpinLock lock_;
    Model pending_;                       // guarded by lock_
    std::atomic<std::int32_t> version_ { 0 };
    std::int32_t audioVersion_ = -1;      // audio thread (and set-up) only
};
} // namespace zib::velka
