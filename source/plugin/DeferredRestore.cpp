/*
 * Keeps at most one waiting text; the asynchronous callback empties the slot before restoring, and
 * finds it empty when drop came first.
 */
#include "plugin/DeferredRestore.h"

namespace zib::velka
{
DeferredRestore::DeferredRestore (juce::CriticalSection& stateLock, std::function<void (const std::string&)> restore)
    : lock_ (stateLock), restore_ (std::move (restore))
{
}

// An AsyncUpdater must have no update pending when it is destroyed.
DeferredRestore::~DeferredRestore() { cancelPendingUpdate(); }

void DeferredRestore::defer (std::string text)
{
    {
        const juce::ScopedLock hold (lock_);
        text_ = std::move (text);
    }
    triggerAsyncUpdate();
}

void DeferredRestore::drop()
{
    const juce::ScopedLock hold (lock_);
    text_.reset();
}

void DeferredRestore::handleAsyncUpdate()
{
    const juce::ScopedLock hold (lock_);
    if (! text_.has_value())
        return;
    const auto text = std::move (*text_);
    text_.reset();
    restore_ (text);
}
} // namespace zib::velka
