#pragma once

// One change or trigger on its way from the message thread to the sample bank:
// a plain 64-byte record copied by value through the bank's command ring.
// Arguments live in fixed slots: four bytes, a mask, an optional sample
// pointer and nine 32-bit words that hold either floats or int32s.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace zib::dsp
{
// Command types; the numbers are the wire format of the ring.
enum class CommandType : std::uint8_t
{
    PadSample = 0,
    PadPitch = 1,
    PadGain = 2,
    PadMuteGroup = 3,
    PadPolyphony = 4,
    PadPan = 5,
    PadMute = 6,
    PadSolo = 7,
    PadEnvelope = 8,
    PadPlayback = 9,
    Trigger = 10,
    ChokePad = 11,
    StopAll = 12,
    GlobalFilter = 13,
    GlobalFilterEnabled = 14,
    GlobalDistortion = 15,
    GlobalChainOrder = 16,
    PadFilter = 17,
    PadFilterEnabled = 18,
    PadDistortion = 19,
    PadChainOrder = 20,
    PadSend = 21,
    PadSendPre = 22,
    BusReverb = 23,
    BusDelay = 24,
    StutterSettings = 25,
    StutterStart = 26,
    StutterStop = 27,
    ReleaseAll = 28,
    Panic = 29,
    CompMain = 30,
    CompBand = 31,
    CompGlue = 32,
};

// Field-mask bits of the filter commands (13, 17) and distortion commands (15, 19).
inline constexpr std::uint8_t kMaskFilterType = 1;
inline constexpr std::uint8_t kMaskFilterStyle = 2;
inline constexpr std::uint8_t kMaskFilterCutoff = 4;
inline constexpr std::uint8_t kMaskFilterResonance = 8;
inline constexpr std::uint8_t kMaskFilterMix = 16;
inline constexpr std::uint8_t kMaskDistortionStyle = 1;
inline constexpr std::uint8_t kMaskDistortionDrive = 2;
inline constexpr std::uint8_t kMaskDistortionMix = 4;
inline constexpr std::uint8_t kMaskDistortionLevel = 8;
inline constexpr std::uint8_t kMaskDistortionEnabled = 16;
inline constexpr std::uint8_t kMaskDistortionOn = 32;

struct alignas (64) SampleCommand
{
    static constexpr int kWords = 9;

    std::uint8_t type = 0;
    std::uint8_t mask = 0;
    std::uint8_t bytes[4] {}; // bytes[0] is the pad wherever a command has one
    const float* sample = nullptr;
    std::uint32_t words[kWords] {};

    std::uint8_t pad() const noexcept { return bytes[0]; }
    float f (int i) const noexcept { return std::bit_cast<float> (words[i]); }
    std::int32_t i32 (int i) const noexcept { return std::bit_cast<std::int32_t> (words[i]); }
    void setF (int i, float v) noexcept { words[i] = std::bit_cast<std::uint32_t> (v); }
    void setI32 (int i, std::int32_t v) noexcept { words[i] = std::bit_cast<std::uint32_t> (v); }

    static SampleCommand make (CommandType t) noexcept
    {
        SampleCommand c;
        c.type = static_cast<std::uint8_t> (t);
        return c;
    }

    static SampleCommand forPad (CommandType t, int pad) noexcept
    {
        SampleCommand c = make (t);
        c.bytes[0] = static_cast<std::uint8_t> (pad);
        return c;
    }
};

static_assert (sizeof (SampleCommand) == 64, "one command fills one ring slot");
static_assert (alignof (SampleCommand) == 64, "ring slots are cache-line aligned");
} // namespace zib::dsp
