#pragma once

// The millisecond clock the animated cards read for hit ages and animation
// steps: JUCE's high-resolution counter, or a test's own.

#include <juce_core/juce_core.h>

#include <functional>

namespace zib::ui
{
using CardClock = std::function<double()>;

inline CardClock systemCardClock()
{
    return [] { return juce::Time::getMillisecondCounterHiRes(); };
}
} // namespace zib::ui
