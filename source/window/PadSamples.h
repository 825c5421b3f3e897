#pragma once

// The window's record of the sixteen pads' samples: file, waveform summary,
// decoded rate and Sampler settings, and how those settings reach the engine.
// Grid and host bridge updates stay with the window. Message thread only.

#include "dsp/engine/DrumEngine.h"
#include "ui/samples/SampleFile.h"
#include "ui/samples/SamplePadCard.h"
#include "ui/samples/SampleWave.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace zib::velka
{
class PadSamples
{
public:
    static constexpr int kNumPads = DrumEngine::kNumPads;
    static constexpr float kLoadLevelDb = -6.0f;
    static constexpr float kLoadGain = 0.5011872f;

    // Installs the file's first channel (decoded through ui/samples/SampleFile.h)
    // on the pad: region the whole file, level -6 dB, fades, direction and
    // play type reset; pitch, choke and voice mode kept. False (pad untouched)
    // when the pad number is out of range or the file is refused; refusal
    // (when given) then hears why, in words for the user.
    bool loadWavIntoPad (DrumEngine& engine, int pad, const juce::File& file, juce::String* refusal = nullptr);

    // The same load in two halves, for a decode away from the message
    // thread: decodeForPad (any thread) and install (message thread), which
    // does everything else loadWavIntoPad does.
    // A sound is shared, never copied: its frames are the engine's buffer
    // for every pad (and every engine) that plays it, and the frames of its
    // wave too, so a copy of a PadSound costs the same for ten minutes as
    // for a hit.
    struct PadSound
    {
        DrumEngine::SharedFrames frames; // the first channel; null when refused
        double sampleRate = 0.0;
        std::shared_ptr<const zib::ui::SampleWave> wave; // made with the decode: it reads every frame
        juce::String refusal;                            // why there is no sound; empty when there is one
        // What the decode learnt of a refused file: its whole length, and
        // whether it was refused for that alone.
        juce::int64 framesInFile = 0;
        bool longerThanKept = false;

        bool ok() const noexcept { return refusal.isEmpty(); }
        int numFrames() const noexcept { return frames != nullptr ? static_cast<int> (frames->size()) : 0; }
    };
    // shouldStop is looked at before every block read and every stretch of
    // the wave summarised; true gives the sound up (refused as
    // sample_file::kStopped), so nobody waits for a sound nobody wants.
    // maxFrames: a longer sound is refused (Decoded::longerThanKept) as soon
    // as that is known, within the ten minutes every pad is held to.
    static PadSound decodeForPad (const juce::File& file, std::function<bool()> shouldStop = {},
                                  juce::int64 maxFrames = std::numeric_limits<juce::int64>::max());
    bool install (DrumEngine& engine, int pad, const juce::File& file, PadSound sound, juce::String* refusal = nullptr);
    static constexpr const char* kEngineBusy = "the sound engine was busy";

    // A pad can hold a file whose sound is still on its way (a new instance's
    // long default sounds): its record is whole from the start, so saves,
    // undo steps and swaps carry it, and only the sound comes later.
    // awaitSound sets the pad up as install would, without a sound (frames:
    // the sound's length when its file tells it, else 0: the whole sound once
    // it lands). Anything else put on the pad, or a clear, ends the wait.
    void awaitSound (DrumEngine& engine, int pad, const juce::File& file, int frames);
    // The awaited sound arrived: the pad plays it with its settings as they
    // are (the region limited to the sound). False, pad unchanged, when the
    // pad does not await that file or the engine refused the sound.
    bool land (DrumEngine& engine, int pad, const juce::File& file, PadSound sound, juce::String* refusal = nullptr);
    bool awaits (int pad) const noexcept { return validPad (pad) && awaited[static_cast<std::size_t> (pad)]; }
    // The pads awaiting a sound, bit p for pad p.
    std::uint32_t awaitedPads() const noexcept;
    // A pad awaiting the file's sound (-1 for none).
    int padAwaiting (const juce::File& file) const noexcept;
    // Whether a pad plays the file or awaits its sound: other pads given the
    // file take it from there, never decoding it again.
    bool soundAtHand (const DrumEngine& engine, const juce::File& file) const noexcept
    {
        return padPlaying (engine, file) >= 0 || padAwaiting (file) >= 0;
    }
    // The frames a region of the pad is read against: its sound's, or
    // kFramesUnknown while it awaits one (the region is limited when it
    // lands) or holds none (an empty pad keeps the region it is given, as a
    // cleared pad keeps its settings).
    int regionFrames (int pad) const noexcept;
    static constexpr int kFramesUnknown = std::numeric_limits<int>::max();

    // A pad whose sample, as the engine plays it, is the file (-1 for none),
    // and that sound as a decode would give it, shared with the pad: what
    // another pad takes of the file without decoding or copying it.
    int padPlaying (const DrumEngine& engine, const juce::File& file) const noexcept;
    PadSound soundOf (const DrumEngine& engine, int pad) const;

    // The wave of what the engine's pad plays: the one made with its sound
    // wherever that was decoded (this instance's processor or a window), so
    // a window opening on held pads or taking a restored state in summarises
    // nothing; made here only for frames no decode made a wave of. Null for
    // an empty pad. Any thread that may read the engine.
    static std::shared_ptr<const zib::ui::SampleWave> waveOf (const DrumEngine& engine, int pad);

    // What decodeForPad does between two looks for a stop request.
    enum class DecodeStage
    {
        reading,    // a block of the file read and converted
        summarising // a stretch of the wave summarised
    };
    // Counts every decode of decodeForPad by the thread it ran on, so a test
    // can hold the message thread to none. Set it while no decode runs.
    struct DecodeWatch
    {
        std::atomic<int> onMessageThread { 0 };
        std::atomic<int> elsewhere { 0 };
        // Called on the decoding thread before each decode.
        std::function<void (const juce::File&)> beforeDecode;
        // Called on the decoding thread just before each look for a stop
        // request; the stage's next step follows a look that finds none.
        std::function<void (DecodeStage)> beforeLook;
    };
    static void watchDecodes (DecodeWatch* watch) noexcept;
    void clearPadSample (DrumEngine& engine, int pad);

    // Sends the pad's settings to the engine; the gain only when withGain.
    // A looping pad is choked on every push, and once more when it goes back
    // to One-Shot.
    void pushPadParams (DrumEngine& engine, int pad, bool withGain);

    // Voices the engine gets: 4 for Poly in One-Shot, else 1.
    static int polyphonyFor (const zib::ui::SamplePadCard::Pad& settings) noexcept;

    // Engine gain in dB for the Sampler's level: -60 for silence, limited to -24..+6.
    static float levelDbForGain (float gain) noexcept;

    // For a sample the processor loaded itself: the Sampler's pitch, choke
    // and voice mode from the engine's settings, the region the decoded
    // frames. Level, fades, direction and play type stay.
    static void adoptEngineSettings (zib::ui::SamplePadCard::Pad& settings, const DrumEngine::PadConfig& config, int frames) noexcept;

    static bool validPad (int pad) noexcept { return pad >= 0 && pad < kNumPads; }

    std::array<juce::File, kNumPads> files;
    std::array<std::shared_ptr<const zib::ui::SampleWave>, kNumPads> waves;
    std::array<double, kNumPads> sampleRates {};
    std::array<zib::ui::SamplePadCard::Pad, kNumPads> settings {};
    std::array<bool, kNumPads> looping {};
    std::array<bool, kNumPads> awaited {};
    // Pads awaiting a sound the open window fetches itself (one of its
    // changes made them wait); the instance brings in the others' sounds.
    // Anything put on the pad, or a new wait, ends it.
    std::array<bool, kNumPads> fetchedByWindow {};

private:
    // The decoded sound into the engine and the pad's wave and rate; false,
    // with the reason, when refused.
    bool takeSound (DrumEngine& engine, int pad, PadSound& sound, juce::String* refusal);
    // The file's settings as a load sets them up (region the whole sound).
    void takeFile (DrumEngine& engine, int pad, const juce::File& file, int frames);
};

// Sets of pads as masks, bit p for pad p.
constexpr std::uint32_t padBit (int pad) noexcept { return 1u << pad; }
inline constexpr std::uint32_t kAllPads = (std::uint32_t { 1 } << PadSamples::kNumPads) - 1u;
} // namespace zib::velka
