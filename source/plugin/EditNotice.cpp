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
    // A save this count leaves out reads the snapshot the caller took: the
    // snapshot's lock orders its read after the take.
    const auto begun = savesBegun_.load (std::memory_order_acquire);
    // Told with no save near it, and no save begun since: the host still
    // counts its project modified.
    if (heldAt_.load (std::memory_order_acquire) == begun)
        return;
    auto latest = editedAt_.load (std::memory_order_relaxed);
    while (latest < begun && ! editedAt_.compare_exchange_weak (latest, begun, std::memory_order_release, std::memory_order_relaxed))
    {
    }
    // The exchange orders the raise before the telling that clears it.
    if (! pending_.exchange (true, std::memory_order_acq_rel))
        askedAt_.store (begun, std::memory_order_release);
    // Never from inside the edit: the caller may hold the state lock, and a
    // host may answer by saving at once.
    triggerAsyncUpdate();
}

std::uint64_t EditNotice::saveBegins() noexcept { return savesBegun_.fetch_add (1, std::memory_order_acq_rel) + 1; }

void EditNotice::saveEnds (std::uint64_t ordinal) noexcept
{
    savesEnded_.fetch_add (1, std::memory_order_acq_rel);
    // A notice told across this save of an edit made after it began: the
    // host's mark once the save is done would cover that edit. A notice
    // this misses is told after the save ended.
    if (toldAt_.load (std::memory_order_acquire) >= ordinal)
    {
        owedAgain_.store (true, std::memory_order_release);
        triggerAsyncUpdate();
    }
}

void EditNotice::hostHasState() noexcept
{
    // Numbered as a save is, so the edits after it tell again; it ends as it
    // begins, and no notice runs across it.
    savesBegun_.fetch_add (1, std::memory_order_acq_rel);
    savesEnded_.fetch_add (1, std::memory_order_acq_rel);
}

void EditNotice::timerCallback()
{
    stopTimer();
    tellWhenDue();
}

void EditNotice::tellWhenDue()
{
    if (! owed() || isTimerRunning())
        return;
    const auto now = juce::Time::getMillisecondCounter();
    if (toldEver_ && now - lastToldMs_ < static_cast<juce::uint32> (kMinGapMs))
    {
        startTimer (static_cast<int> (static_cast<juce::uint32> (kMinGapMs) - (now - lastToldMs_)));
        return;
    }
    // An older saves count read here only keeps the next edit from being
    // held back. The ended count is read first: equal to the begun count
    // read after it, no save ran in between.
    const auto asked = askedAt_.load (std::memory_order_acquire);
    owedAgain_.store (false, std::memory_order_release);
    // Every edit this notice tells of raised editedAt_ before its exchange.
    pending_.exchange (false, std::memory_order_acq_rel);
    const auto edited = editedAt_.load (std::memory_order_acquire);
    const auto ended = savesEnded_.load (std::memory_order_acquire);
    const auto begun = savesBegun_.load (std::memory_order_acquire);
    // Held before telling: a host may save from inside the notice.
    heldAt_.store (begun == ended && begun == asked ? begun : kNotHeld, std::memory_order_release);
    toldAt_.store (edited, std::memory_order_release);
    lastToldMs_ = now;
    toldEver_ = true;
    if (tell_)
        tell_();
}
} // namespace zib::velka
