#pragma once

// The range a setting is kept in, for the effects that clamp their settings
// and for every copy of those settings that must hold the same values.

namespace zib::dsp
{
struct SettingRange
{
    float low;
    float high;

    // Like std::clamp; a NaN passes through, so callers decide what it becomes.
    constexpr float clamp (float v) const noexcept { return v < low ? low : (high < v ? high : v); }
};
} // namespace zib::dsp
