#pragma once

// One change or trigger on its way from the message thread to the sample bank:
// a plain 64-byte record copied by value through the bank's command ring. It
// holds its kind and the typed argument record of that kind (namespace
// command); SampleCommand::of packs a record, dispatch hands it back to a
// handler by its own type, so a packer and its unpacker cannot disagree about
// where an argument lives.

#include "dsp/Distortion.h"
#include "dsp/DigitalDelay.h"
#include "dsp/Filter.h"
#include "dsp/MasterCompressor.h"
#include "dsp/PlateReverb.h"
#include "dsp/SampleVoice.h"
#include "dsp/StutterTiming.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zib::dsp
{
// Command kinds; the numbers are the wire format of the ring.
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

// Field bits of a filter change and a distortion change: one setter changes
// one field and leaves the others as they are.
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

// The argument record of each command kind. Pads and buses are indices the
// producer has checked; the bank checks them again before use.
namespace command
{
    template <CommandType T>
    struct PadValue
    {
        static constexpr CommandType kType = T;
        std::uint8_t pad = 0;
        float value = 0.0f;
    };

    template <CommandType T>
    struct PadFlag
    {
        static constexpr CommandType kType = T;
        std::uint8_t pad = 0;
        bool on = false;
    };

    template <CommandType T>
    struct Flag
    {
        static constexpr CommandType kType = T;
        bool on = false;
    };

    template <CommandType T>
    struct Signal
    {
        static constexpr CommandType kType = T;
    };

    // ---- pad settings
    struct PadSample
    {
        static constexpr CommandType kType = CommandType::PadSample;
        std::uint8_t pad = 0;
        const float* data = nullptr;
        std::int32_t frames = 0;
        float sampleRate = 0.0f;
    };
    using PadPitch = PadValue<CommandType::PadPitch>;
    using PadGain = PadValue<CommandType::PadGain>;
    using PadPan = PadValue<CommandType::PadPan>;
    using PadMute = PadFlag<CommandType::PadMute>;
    using PadSolo = PadFlag<CommandType::PadSolo>;
    struct PadMuteGroup
    {
        static constexpr CommandType kType = CommandType::PadMuteGroup;
        std::uint8_t pad = 0;
        std::uint8_t group = 0;
    };
    struct PadPolyphony
    {
        static constexpr CommandType kType = CommandType::PadPolyphony;
        std::uint8_t pad = 0;
        std::int32_t voices = 1;
    };
    struct PadEnvelope
    {
        static constexpr CommandType kType = CommandType::PadEnvelope;
        std::uint8_t pad = 0;
        float startMs = 0.0f, endMs = 0.0f, fadeInMs = 0.0f, fadeOutMs = 0.0f;
    };
    struct PadPlayback
    {
        static constexpr CommandType kType = CommandType::PadPlayback;
        std::uint8_t pad = 0;
        bool reverse = false;
        SampleLoop loop = SampleLoop::Off;
    };
    struct PadSend
    {
        static constexpr CommandType kType = CommandType::PadSend;
        std::uint8_t pad = 0;
        std::uint8_t bus = 0;
        float level = 0.0f;
    };
    struct PadSendPre
    {
        static constexpr CommandType kType = CommandType::PadSendPre;
        std::uint8_t pad = 0;
        std::uint8_t bus = 0;
        bool pre = false;
    };

    // ---- filters and distortions, of a pad or the global ones
    struct FilterChange
    {
        std::uint8_t fields = 0; // kMaskFilter* bits
        FilterType type {};
        FilterStyle style {};
        float cutoff = 0.0f, resonance = 0.0f, mix = 0.0f;
    };
    struct DistortionChange
    {
        std::uint8_t fields = 0; // kMaskDistortion* bits
        DistortionStyle style {};
        bool enabled = false;
        float drive = 0.0f, mix = 0.0f, level = 0.0f;
    };
    struct PadFilter
    {
        static constexpr CommandType kType = CommandType::PadFilter;
        std::uint8_t pad = 0;
        FilterChange change;
    };
    struct PadDistortion
    {
        static constexpr CommandType kType = CommandType::PadDistortion;
        std::uint8_t pad = 0;
        DistortionChange change;
    };
    using PadFilterEnabled = PadFlag<CommandType::PadFilterEnabled>;
    using PadChainOrder = PadFlag<CommandType::PadChainOrder>;
    struct GlobalFilter
    {
        static constexpr CommandType kType = CommandType::GlobalFilter;
        FilterChange change;
    };
    struct GlobalDistortion
    {
        static constexpr CommandType kType = CommandType::GlobalDistortion;
        DistortionChange change;
    };
    using GlobalFilterEnabled = Flag<CommandType::GlobalFilterEnabled>;
    using GlobalChainOrder = Flag<CommandType::GlobalChainOrder>;

    // ---- voices
    struct Trigger
    {
        static constexpr CommandType kType = CommandType::Trigger;
        std::uint8_t pad = 0;
        float velocity = 0.0f;    // 0..1
        std::int32_t delay = 0;   // samples; below 1 at the block's start
        float pitch = 0.0f;       // semitones
    };
    struct ChokePad
    {
        static constexpr CommandType kType = CommandType::ChokePad;
        std::uint8_t pad = 0;
    };
    using StopAll = Signal<CommandType::StopAll>;
    using ReleaseAll = Signal<CommandType::ReleaseAll>;
    using Panic = Signal<CommandType::Panic>;

    // ---- buses and the stutter
    struct BusReverb
    {
        static constexpr CommandType kType = CommandType::BusReverb;
        BusReverbSettings settings;
    };
    struct BusDelay
    {
        static constexpr CommandType kType = CommandType::BusDelay;
        BusDelaySettings settings;
    };
    struct StutterSettings
    {
        static constexpr CommandType kType = CommandType::StutterSettings;
        stutter::Settings settings;
    };
    struct StutterStart
    {
        static constexpr CommandType kType = CommandType::StutterStart;
        std::int32_t sliceFrames = 0, delayFrames = 0, runFrames = -1, framesPerQuarter = 0;
    };
    struct StutterStop
    {
        static constexpr CommandType kType = CommandType::StutterStop;
        std::int32_t delayFrames = 0;
    };

    // ---- the master compressor, in three parts (its settings outgrow one slot)
    struct CompMain
    {
        static constexpr CommandType kType = CommandType::CompMain;
        bool enabled = false, bassMono = false, multibandEnabled = false, saturationEnabled = false, autoGain = false;
        SaturationMode saturationMode {};
        float monoFrequency = 0.0f, lowSplit = 0.0f, highSplit = 0.0f;
        float saturationDrive = 0.0f, saturationTone = 0.0f, saturationMix = 0.0f;
        float outputGain = 0.0f, width = 0.0f, ceiling = 0.0f;
    };
    struct CompBand
    {
        static constexpr CommandType kType = CommandType::CompBand;
        std::uint8_t band = 0;
        bool solo = false;
        float threshold = 0.0f, ratio = 0.0f, gain = 0.0f;
    };
    struct CompGlue
    {
        static constexpr CommandType kType = CommandType::CompGlue;
        bool enabled = false;
        float threshold = 0.0f, ratio = 0.0f, attack = 0.0f, release = 0.0f, makeup = 0.0f, mix = 0.0f;
    };

    template <typename... Records>
    struct List
    {
    };
    // Every kind's record, in wire order.
    using All = List<PadSample, PadPitch, PadGain, PadMuteGroup, PadPolyphony, PadPan, PadMute, PadSolo, PadEnvelope,
                     PadPlayback, Trigger, ChokePad, StopAll, GlobalFilter, GlobalFilterEnabled, GlobalDistortion,
                     GlobalChainOrder, PadFilter, PadFilterEnabled, PadDistortion, PadChainOrder, PadSend, PadSendPre,
                     BusReverb, BusDelay, StutterSettings, StutterStart, StutterStop, ReleaseAll, Panic, CompMain,
                     CompBand, CompGlue>;
} // namespace command

struct alignas (64) SampleCommand
{
    static constexpr std::size_t kArgBytes = 56;

    CommandType type = CommandType::StopAll;
    alignas (8) unsigned char args[kArgBytes] {};

    // Whether a record can travel in a command; checked for every kind below.
    template <typename Args>
    static constexpr bool fits = std::is_trivially_copyable_v<Args> && sizeof (Args) <= kArgBytes && alignof (Args) <= 8;

    template <typename Args>
    static SampleCommand of (const Args& a) noexcept
    {
        static_assert (fits<Args>, "a command's record is trivially copyable and fits the slot");
        SampleCommand c;
        c.type = Args::kType;
        std::memcpy (c.args, &a, sizeof a);
        return c;
    }

    // The record; only for the record of this command's type.
    template <typename Args>
    Args as() const noexcept
    {
        static_assert (fits<Args>, "a command's record is trivially copyable and fits the slot");
        Args a;
        std::memcpy (&a, args, sizeof a);
        return a;
    }
};

static_assert (sizeof (SampleCommand) == 64, "one command fills one ring slot");
static_assert (alignof (SampleCommand) == 64, "ring slots are cache-line aligned");
static_assert (std::is_trivially_copyable_v<SampleCommand>);

namespace command
{
    template <typename... Records>
    constexpr bool inWireOrder (List<Records...>) noexcept
    {
        int expected = 0;
        return ((static_cast<int> (Records::kType) == expected++) && ...);
    }
    template <typename... Records>
    constexpr bool allFit (List<Records...>) noexcept
    {
        return (SampleCommand::fits<Records> && ...);
    }
    static_assert (inWireOrder (All {}), "one record per kind, in the order of CommandType");
    static_assert (allFit (All {}), "every record is trivially copyable and fits the slot");

    template <typename Handler, typename... Records>
    void dispatchAmong (List<Records...>, const SampleCommand& c, Handler& handler) noexcept
    {
        (void) ((c.type == Records::kType ? (handler (c.template as<Records>()), true) : false) || ...);
    }
} // namespace command

// Calls handler with the record of the command's kind; an unknown kind calls nothing.
template <typename Handler>
void dispatch (const SampleCommand& c, Handler&& handler) noexcept
{
    command::dispatchAmong (command::All {}, c, handler);
}
} // namespace zib::dsp
