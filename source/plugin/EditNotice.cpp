#include "plugin/EditNotice.h"

namespace zib::velka
{
EditNotice::EditNotice (std::function<void()> tell) : tell_ (std::move (tell)) {}

EditNotice::~EditNotice()
{
    stopTimer();
    cancelPendingUpdate();
}

void EditNotice::edited() noexcept
{
    // Told already and not saved since: the host still counts its project modified.
    if (toldSinceHostHad_.load (std::memory_order_acquire))
        return;
    pending_.store (true, std::memory_order_release);
    // Never from inside the edit: the caller may hold the state lock, and a
    // host may answer by saving at once.
    triggerAsyncUpdate();
}

void EditNotice::hostHasState() noexcept { toldSinceHostHad_.store (false, std::memory_order_release); }

void EditNotice::timerCallback()
{
    stopTimer();
    tellWhenDue();
}

void EditNotice::tellWhenDue()
{
    if (! pending_.load (std::memory_order_acquire) || isTimerRunning())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (toldEver_ && now - lastToldMs_ < static_cast<juce::uint32> (kMinGapMs))
    {
        startTimer (static_cast<int> (static_cast<juce::uint32> (kMinGapMs) - (now - lastToldMs_)));
        return;
    }
    pending_.store (false, std::memory_order_release);
    toldSinceHostHad_.store (true, std::memory_order_release);
    lastToldMs_ = now;
    toldEver_ = true;
    if (tell_)
        tell_();
}
} // namespace zib::velka
