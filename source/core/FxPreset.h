#pragma once

// The master effects that kit and project files store: the global filter and
// distortion with their order, and the saved part of the master compressor
// (three bands, saturation, output stage). Message thread; both functions
// allocate.

#include "core/JsonValue.h"
#include "dsp/SettingRange.h"

#include <cstdint>

namespace zib::velka
{
// The ranges the stored global chain is kept in, by the reader below and by
// whoever turns a record into the engine's effects. The compressor's part
// keeps the compressor's own ranges (zib::dsp::comp_range).
namespace fx_range
{
inline constexpr std::int32_t kLastFilterType = 2;
inline constexpr std::int32_t kLastFilterStyle = 3;
inline constexpr std::int32_t kLastDistortionStyle = 4;
inline constexpr dsp::SettingRange filterCutoff { 20.0f, 20000.0f }; // Hz
inline constexpr dsp::SettingRange filterResonance { 0.5f, 12.0f };
inline constexpr dsp::SettingRange distortionDrive { 0.0f, 5.0f };
inline constexpr dsp::SettingRange unit { 0.0f, 1.0f }; // mixes and the distortion level
} // namespace fx_range

struct FxPreset
{
    std::int32_t filterType = 0;
    std::int32_t filterStyle = 3;
    float filterCutoff = 1000.0f;
    float filterResonance = 0.5f;
    float filterMix = 1.0f;
    bool filterEnabled = false;
    std::int32_t distortionStyle = 1;
    float distortionDrive = 1.0f;
    float distortionMix = 1.0f;
    float distortionLevel = 1.0f;
    bool distortionEnabled = false;
    bool filterFirst = false;
    bool multibandEnabled = true;
    float lowSplit = 150.0f;
    float highSplit = 2500.0f;
    float bandThreshold[3] = { -18.0f, -16.0f, -18.0f };
    float bandRatio[3] = { 2.5f, 2.0f, 2.0f };
    float bandGain[3] = { 0.0f, 0.0f, 0.0f };
    bool bandSolo[3] = { false, false, false };
    bool saturationEnabled = true;
    std::int32_t saturationMode = 1;
    float saturationDrive = 4.0f;
    float saturationTone = 18000.0f;
    float saturationMix = 1.0f;
    bool autoGain = true;
    float outputGain = 0.0f;
    float ceiling = -0.3f;

    bool operator== (const FxPreset&) const = default;
};

// Every member, unclamped.
JsonValue fxToJson (const FxPreset& fx);

// Reads an object written by fxToJson into fx, clamping each value; members
// that are absent or of the wrong type leave their field as it was. False
// (fx untouched) when the value is not an object.
bool fxFromJson (FxPreset& fx, const JsonValue& json);
} // namespace zib::velka
