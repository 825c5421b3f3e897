#pragma once

// The real processor with its editor open, driven as a host drives it: audio
// blocks at a play position the caller moves, playing or stopped, at 120 BPM.
// Plain C++ (no test framework), so the benchmarks use it too. Message
// thread only: the blocks run on the caller's thread.

#include "plugin/DrumPluginEditor.h"
#include "support/PreparedProcessor.h"
#include "window/DrumWindow.h"

#include <memory>

namespace velka::test
{
class PlayingEditor
{
public:
    static constexpr double kSampleRate = 48000.0;
    static constexpr int kBlock = 512;
    static constexpr double kBpm = 120.0;

    PlayingEditor()
    {
        audio_.setSize (2, kBlock);
        editor_.reset (dynamic_cast<zib::velka::DrumPluginEditor*> (processor_->createEditorIfNeeded()));
    }

    zib::velka::ZibVelkaAudioProcessor& processor() noexcept { return *processor_; }
    zib::velka::DrumPluginEditor& editor() noexcept { return *editor_; }
    zib::velka::DrumWindow& window() noexcept { return editor_->window(); }

    // One block at the play position, in quarter notes.
    void block (double ppq, bool playing)
    {
        playHead_.info.setBpm (kBpm);
        playHead_.info.setIsPlaying (playing);
        playHead_.info.setPpqPosition (ppq);
        playHead_.info.setTimeInSamples (static_cast<juce::int64> (ppq * kSampleRate * 60.0 / kBpm));
        playHead_.info.setTimeSignature (juce::AudioPlayHead::TimeSignature {});
        audio_.clear();
        midi_.clear();
        processor_->processBlock (audio_, midi_);
    }

    // The blocks of the next `seconds` of a running transport.
    void play (double seconds)
    {
        for (double done = 0.0; done < seconds; done += kBlock / kSampleRate)
        {
            block (ppq_, true);
            ppq_ += kBlock / kSampleRate * kBpm / 60.0;
        }
    }

    // A stopped transport where the play position stands.
    void stop() { block (ppq_, false); }

    // Every ring fires on all its steps but one and plays a pad on each,
    // onset or rest; the centre plays four sub-hits on every step.
    void makeBusy()
    {
        auto& model = processor_->model();
        for (int ring = 0; ring < zib::velka::kNumRings; ++ring)
        {
            auto& voice = model.rings[ring];
            voice.n = 8 + 8 * ring;
            voice.k = voice.n - 1;
            voice.pads = 1u << (ring * 4);
            voice.padInverts = 2u << (ring * 4);
        }
        model.centre.pad = 2;
        model.centre.rate = zib::velka::kNumCentreRates - 1;
    }

private:
    // Declared in the order they are built: the editor goes first, the play head last.
    zib::test::SetPlayHead playHead_;
    zib::test::PreparedProcessor processor_ = zib::test::preparedProcessor (&playHead_, kSampleRate, kBlock);
    std::unique_ptr<zib::velka::DrumPluginEditor> editor_;
    juce::AudioBuffer<float> audio_;
    juce::MidiBuffer midi_;
    double ppq_ = 0.0;
};
} // namespace velka::test
