#include "plugin/DeferredRestore.h"

namespace zib::velka
{
DeferredRestore::DeferredRestore (juce::CriticalSection& stateLock, std::function<void (const std::string&)> restore)
    : lock_ (stateLock), restore_ (std::move (restore))
{
}

DeferredRestore::~DeferredRestore() { cancelPendingUpdate(); }

void DeferredRestore::defer (std::string text)
{
    {
        const juce::ScopedLock hold (lock_);
        text_ = std::move (text);
    }
    triggerAsyncUpdate();
}

std::optional<std::string> DeferredRestore::pending() const
{
    const juce::ScopedLock hold (lock_);
    return text_;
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
    // The text stays pending while it is restored, so a save meanwhile (the
    // restore's own callbacks) writes it.
    const auto text = *text_;
    restore_ (text);
    text_.reset();
}
} // namespace zib::velka
