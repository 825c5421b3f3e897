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
    // Told with no save near it, and no save begun since: the host still
    // counts its project modified.
    if (heldAt_.load (std::memory_order_acquire) == savesBegun_.load (std::memory_order_acquire))
        return;
    if (! pending_.exchange (true, std::memory_order_acq_rel))
        askedAt_.store (savesBegun_.load (std::memory_order_acquire), std::memory_order_release);
    // Never from inside the edit: the caller may hold the state lock, and a
    // host may answer by saving at once.
    triggerAsyncUpdate();
}

void EditNotice::saveBegins() noexcept { savesBegun_.fetch_add (1, std::memory_order_acq_rel); }

void EditNotice::saveEnds() noexcept { savesEnded_.fetch_add (1, std::memory_order_acq_rel); }

void EditNotice::hostHasState() noexcept
{
    saveBegins();
    saveEnds();
}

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
    // An older count read anywhere here only keeps the next edit from being
    // held back. The ended count is read first: equal to the begun count
    // read after it, no save ran in between.
    const auto asked = askedAt_.load (std::memory_order_acquire);
    pending_.store (false, std::memory_order_release);
    const auto ended = savesEnded_.load (std::memory_order_acquire);
    const auto begun = savesBegun_.load (std::memory_order_acquire);
    // Held before telling: a host may save from inside the notice.
    heldAt_.store (begun == ended && begun == asked ? begun : kNotHeld, std::memory_order_release);
    lastToldMs_ = now;
    toldEver_ = true;
    if (tell_)
        tell_();
}
} // namespace zib::velka
