#pragma once

// A small VST3 host for tests, built on JUCE's own VST3 hosting: it loads a
// built bundle and drives it the way a DAW does (play head, blocks of any size,
// automation, state, MIDI in and out), capturing audio and MIDI output.
//
// Loading, preparing, parameters, state and the editor belong to the JUCE
// message thread (see JuceTestEnvironment.h). process() is the audio callback:
// call it from the message thread or from one other thread playing the audio
// thread, never from two at once. After prepare() it allocates nothing itself,
// so a RealtimeScope around it sees only what JUCE's wrappers and the plug-in do.

#include "support/HostTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velka::test
{
class ScopedDisplayLock;
}

namespace zib::test
{
// A play head that reports a transport: the test host's own, or one a test
// drives by hand around a processor it holds.
class TransportPlayHead final : public juce::AudioPlayHead
{
public:
    TransportPlayHead (const Transport& transport, const double& sampleRate) : transport_ (transport), sampleRate_ (sampleRate) {}
    juce::Optional<PositionInfo> getPosition() const override;

private:
    const Transport& transport_;
    const double& sampleRate_;
};

class Vst3TestHost
{
public:
    // One host-side view of a parameter. Values are normalised 0..1; the texts
    // are the plug-in's own display of a value, so plain ranges read from them.
    struct Parameter
    {
        int index = 0;
        juce::String id;      // the VST3 parameter id, in decimal
        juce::String name;
        float defaultValue = 0.0f;
        float value = 0.0f;
        int numSteps = 0;
        bool automatable = false;
        juce::String minText, maxText, defaultText, valueText;
    };

    // A MIDI event the plug-in produced, at its absolute sample position on the
    // host's clock (samples processed since prepare()).
    struct MidiEvent
    {
        juce::MidiMessage message;
        int64_t samplePosition = 0;
    };

    Vst3TestHost();
    ~Vst3TestHost();

    Vst3TestHost (const Vst3TestHost&) = delete;
    Vst3TestHost& operator= (const Vst3TestHost&) = delete;

    // Scans and instantiates the bundle; the result says why when it cannot.
    juce::Result load (const juce::File& bundle);

    bool isLoaded() const { return instance_ != nullptr; }
    juce::AudioPluginInstance& instance();
    const juce::PluginDescription& description() const { return description_; }
    // The names in the plug-in's program lists, as the format's unit
    // interface gives them to a host's preset menu.
    std::vector<juce::String> programNames() const;

    // Prepares the plug-in and preallocates the capture (captureSeconds of
    // stereo audio, maxMidiEvents of MIDI output). Resets the host clock.
    // Before the final prepare it runs one stopped block of note-offs through
    // the plug-in to grow JUCE's own event lists (see kWarmUpMidiEvents).
    void prepare (double sampleRate, int maxBlockSize, double captureSeconds = 30.0, int maxMidiEvents = 8192);
    // The same as a host starting playback does it: prepareToPlay once, and
    // no block before the test's first (the plug-in's first block is the
    // first it hears of the host's audio).
    void prepareAsAHostDoes (double sampleRate, int maxBlockSize, double captureSeconds = 30.0, int maxMidiEvents = 8192);
    void release();

    double sampleRate() const { return sampleRate_; }
    int maxBlockSize() const { return maxBlockSize_; }

    // The play head: set it whole or change fields between blocks.
    Transport& transport() { return transport_; }
    void setTransport (const Transport& t) { transport_ = t; }
    void play (double bpm, double ppqPosition = 0.0);
    void stop() { transport_.playing = false; }
    void setPosition (double ppqPosition);

    // Queues a MIDI input event at an absolute host sample; it is delivered in
    // the block containing that sample (events in the past go out at offset 0).
    void addMidiInput (const juce::MidiMessage& message, int64_t samplePosition);
    // Queues one at `offset` samples into the next block.
    void addMidiInputNext (const juce::MidiMessage& message, int offset = 0);

    // Runs one block of numSamples (1..maxBlockSize), appending the stereo
    // output and MIDI output to the capture. A looping transport that wraps
    // inside the block runs it as two calls or more (see Transport).
    void process (int numSamples);
    // Runs totalSamples as consecutive blocks of blockSize (the last may be short).
    void processInBlocks (int64_t totalSamples, int blockSize);

    int64_t samplesProcessed() const { return samplesProcessed_; }
    // The host samples at which the transport wrapped its loop, since
    // prepare() or clearCapture().
    const std::vector<int64_t>& loopWraps() const { return loopWraps_; }

    // The output of the last call (2 channels, its length).
    const juce::AudioBuffer<float>& lastBlock() const { return block_; }
    // Everything captured since prepare() or clearCapture().
    int64_t capturedSamples() const { return capturedSamples_; }
    const float* capturedChannel (int channel) const { return capture_.getReadPointer (channel); }
    bool captureOverflowed() const { return captureOverflowed_; }
    const std::vector<MidiEvent>& capturedMidi() const { return midiOut_; }
    bool midiCaptureOverflowed() const { return midiOverflowed_; }
    void clearCapture();
    // Largest absolute sample value captured on either channel.
    float capturedPeak() const;

    // Parameters as the host lists them, in the plug-in's order.
    std::vector<Parameter> parameters() const;
    // Finds a parameter by its VST3 id (decimal), by the plug-in's own string
    // id (mapped the way JUCE's wrapper derives VST3 ids) or by its name.
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrName) const;
    // Automation as a host does it: the value reaches the plug-in with the next block.
    void setParameter (int index, float normalised);
    void setParameter (const juce::String& idOrName, float normalised);
    // Automation as a lane plays it, from the thread that runs process():
    // the value goes with the next block, and no listener of the host's
    // hears of it. Lock-free.
    void automate (int index, float normalised);
    // Sets a plain value by handing its text to the plug-in, as a host's entry field does.
    void setParameterPlain (const juce::String& idOrName, double plainValue);
    float parameterValue (const juce::String& idOrName) const;

    // The host's opaque state blob (what a DAW stores in its project).
    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);
    // The bytes the plug-in itself wrote in getStateInformation, with JUCE's
    // wrapper data removed; setPluginState delivers such bytes back unchanged.
    juce::MemoryBlock getPluginState();
    void setPluginState (const juce::MemoryBlock& pluginState);

    // Opens the plug-in's editor in a desktop window; null when it has none.
    juce::AudioProcessorEditor* openEditor();
    void closeEditor();
    // The desktop window the open editor sits in (null while none is open);
    // hiding it is what a host does that keeps the editor while its window is closed.
    juce::DocumentWindow* editorWindow() noexcept { return editorWindow_.get(); }

    // The plug-in's "my state changed, the project needs saving" calls
    // (IComponentHandler2::setDirty (true), which JUCE's hosting answers for
    // the host), counted since load() or the last resetDirtyCalls(). They
    // arrive on the message thread.
    int dirtyCalls() const noexcept { return dirtyCalls_; }
    void resetDirtyCalls() noexcept { dirtyCalls_ = 0; }
    // When the last of them came (Time::getMillisecondCounterHiRes), 0 before any.
    double lastDirtyCallMs() const noexcept { return lastDirtyCallMs_; }

    // Mutex locks JUCE's VST3 hosting and wrapper take by themselves in one
    // process() call (host side and plug-in side together). Their MIDI event
    // lists lock on every access, so the count grows with the MIDI events
    // that cross the bus either way. A plug-in that adds no lock of its own
    // shows exactly this many inside a RealtimeScope around process().
    static constexpr std::size_t wrapperLocksPerBlock (std::size_t eventsIn = 0, std::size_t eventsOut = 0)
    {
        return kWrapperLocksPerBlock + kWrapperLocksPerEvent * (eventsIn + eventsOut);
    }
    // The same for the last block, from its calls and the events they carried.
    std::size_t lastBlockWrapperLocks() const
    {
        return kWrapperLocksPerBlock * lastCalls_ + kWrapperLocksPerEvent * (lastEventsIn_ + lastEventsOut_);
    }

private:
    // Per block: the callback lock, clearing both event lists and counting
    // each list once. Per event: one add, and a size check plus a read.
    static constexpr std::size_t kWrapperLocksPerBlock = 5;
    static constexpr std::size_t kWrapperLocksPerEvent = 3;
    // MIDI events pushed through once in prepare(), so JUCE's event lists have
    // grown before any measured block (they start empty and grow on demand).
    static constexpr int kWarmUpMidiEvents = 1024;

    void warmUpEventLists();
    // Sizes the buffers and the capture and prepares the plug-in once.
    void prepareOnce (double sampleRate, int maxBlockSize, double captureSeconds, int maxMidiEvents);
    // One call of the plug-in's processBlock.
    void processCall (int numSamples);

    struct QueuedMidi
    {
        juce::MidiMessage message;
        int64_t samplePosition = 0;
    };

    struct DirtyCounter;

    juce::AudioPluginFormatManager formats_;
    int dirtyCalls_ = 0;
    double lastDirtyCallMs_ = 0.0;
    std::unique_ptr<DirtyCounter> dirtyCounter_;
    juce::PluginDescription description_;
    std::unique_ptr<juce::AudioPluginInstance> instance_;
    std::unique_ptr<TransportPlayHead> playHead_;
    // A real desktop window, and the window posts alerts of its own: while it
    // lives no focus test runs beside it.
    std::unique_ptr<::velka::test::ScopedDisplayLock> displayLock_;
    std::unique_ptr<juce::DocumentWindow> editorWindow_;

    Transport transport_;
    double sampleRate_ = 44100.0;
    int maxBlockSize_ = 0;
    bool prepared_ = false;
    int64_t samplesProcessed_ = 0;

    std::size_t lastCalls_ = 0;
    std::size_t lastEventsIn_ = 0;
    std::size_t lastEventsOut_ = 0;
    std::vector<int64_t> loopWraps_;

    juce::AudioBuffer<float> block_;
    juce::MidiBuffer blockMidi_;
    std::vector<QueuedMidi> midiIn_;

    juce::AudioBuffer<float> capture_;
    int64_t capturedSamples_ = 0;
    bool captureOverflowed_ = false;
    std::vector<MidiEvent> midiOut_;
    std::size_t maxMidiEvents_ = 0;
    bool midiOverflowed_ = false;
};
} // namespace zib::test
