#include "plugin/DeferredRestore.h"

namespace zib::velka
{
DeferredRestore::DeferredRestore (std::function<void (const std::string&)> restore) : restore_ (std::move (restore)) {}

DeferredRestore::~DeferredRestore() { cancelPendingUpdate(); }

void DeferredRestore::defer (std::string text)
{
    {
        const juce::ScopedLock hold (lock_);
        text_ = std::move (text);
        ++generation_;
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
    ++generation_;
}

void DeferredRestore::handleAsyncUpdate()
{
    std::optional<std::string> text;
    std::uint64_t taken = 0;
    {
        const juce::ScopedLock hold (lock_);
        text = text_;
        taken = generation_;
    }
    if (! text.has_value())
        return;
    // The text stays pending while it is restored, so a save meanwhile
    // writes it; one deferred meanwhile stays for its own turn.
    restore_ (*text);
    const juce::ScopedLock hold (lock_);
    if (generation_ == taken)
        text_.reset();
}
} // namespace zib::velka
