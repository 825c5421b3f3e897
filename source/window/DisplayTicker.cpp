#include "window/DisplayTicker.h"

#include <chrono>
#include <utility>

namespace zib::velka
{
namespace
{
// A blank this much early still runs the tick: a display at the tick's rate
// then runs it on every blank despite jitter.
constexpr double kEarlySlackSeconds = 0.002;
// While the display runs the tick the timer only checks, this often, that
// the blanks still come (a window taken off screen stops them).
constexpr int kWatchMs = 250;
constexpr double kBlanksStoppedSeconds = 0.1;
// Blanks further apart than this many tick periods cannot carry the tick.
constexpr double kSlowestBlankPeriods = 1.5;
} // namespace

bool TickPacer::due (double nowSeconds) noexcept
{
    if (started_ && nowSeconds + kEarlySlackSeconds < next_)
        return false;
    // Keep to the schedule, unless the blanks fell a whole period behind it.
    next_ = started_ && nowSeconds < next_ + period_ ? next_ + period_ : nowSeconds + period_;
    started_ = true;
    return true;
}

DisplayTicker::DisplayTicker (juce::Component& owner, int hz, std::function<void()> tick)
    : hz_ (hz), tick_ (std::move (tick)), pacer_ ((double) hz), attachment_ (&owner, [this] { blank(); })
{
    startTimerHz (hz_);
}

DisplayTicker::~DisplayTicker() { stopTimer(); }

double DisplayTicker::now()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

void DisplayTicker::blank()
{
    const double t = now();
    const double gap = t - std::exchange (lastBlank_, t);
    // A display slower than the tick (or a first blank) leaves it to the timer.
    if (gap > kSlowestBlankPeriods / (double) hz_)
    {
        if (followsDisplay_)
            runOnTimer();
        return;
    }
    if (! followsDisplay_)
    {
        followsDisplay_ = true;
        pacer_.restart();
        startTimer (kWatchMs);
    }
    if (pacer_.due (t))
        tick_();
}

void DisplayTicker::timerCallback()
{
    if (followsDisplay_)
    {
        if (now() - lastBlank_ < kBlanksStoppedSeconds)
            return;
        runOnTimer();
    }
    tick_();
}

void DisplayTicker::runOnTimer()
{
    followsDisplay_ = false;
    startTimerHz (hz_);
}
} // namespace zib::velka
