/*
 * Loads a VST3 bundle through JUCE's hosting and plays it like a sequencer would, recording the
 * sound, MIDI and loop wraps that come out. The order of calls is load, then one of the two
 * prepare methods, then process. Queued MIDI waits on a running sample clock until the block that
 * covers it; that block goes through the plug-in and into preallocated stores, and then the
 * transport moves on. The play head answers the plug-in's questions from that same transport.
 * Parameters, states and the editor work on the loaded instance and need no prepare.
 */
#include "support/Vst3TestHost.h"

#include "support/WidgetTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The SDK's unit interface, for the program lists JUCE's hosting reads only
// when a plug-in has several programs.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace zib::test
{
namespace
{
constexpr int kOutputChannels = 2;
constexpr double kSecondsPerMinute = 60.0;
constexpr std::size_t kMaxLoopWraps = 4096; // wraps recorded, kept without allocating

// JUCE's host wraps the plug-in's component and controller states in this
// XML; its VST3 wrapper appends its own private data after the plug-in's bytes.
constexpr const char* kHostStateTag = "VST3PluginState";
constexpr const char* kComponentStateTag = "IComponent";
constexpr const char* kWrapperDataMagic = "JUCEPrivateData";

// The wrapper derives VST3 ids from string ids by hash, with the top bit
// cleared (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS, on by default).
juce::String vst3IdForStringId (const juce::String& stringId)
{
    // The mask also keeps the decimal text free of a minus sign: a hash of -1 becomes 0xffffffff,
    // then 2147483647.
    const auto hash = static_cast<uint32_t> (stringId.hashCode()) & 0x7fffffffu;
    return juce::String (hash);
}

// Strips what JUCE's VST3 wrapper appends to the plug-in's own state: an
// int64 0, the private data, its int64 size, then the magic text.
juce::MemoryBlock stripWrapperData (const juce::MemoryBlock& state)
{
    const auto magicSize = std::strlen (kWrapperDataMagic);
    const auto* bytes = static_cast<const char*> (state.getData());
    auto size = state.getSize();
    // The length test has to come first, or the compare could read before the start of the block.
    // The magic text is 15 bytes, so a state under 31 bytes, an empty one included, comes back
    // unchanged.
    if (size < magicSize + 2 * sizeof (int64_t) || std::memcmp (bytes + size - magicSize, kWrapperDataMagic, magicSize) != 0)
        return state;

    uint64_t privateSize = 0;
    // Copied rather than read through a pointer, since the size can sit at any offset and need not
    // be aligned.
    std::memcpy (&privateSize, bytes + size - magicSize - sizeof (uint64_t), sizeof (uint64_t));
    // The two extra words are the leading zero and the size itself. With 20 private bytes the
    // trailer is 20 + 15 + 16 = 51, so a 100-byte state keeps its first 49.
    const auto trailer = privateSize + magicSize + 2 * sizeof (uint64_t);
    if (trailer > size)
        return state;
    return juce::MemoryBlock (bytes, size - trailer);
}

// JUCE's host turns controllers, pitch bend and channel pressure into
// parameter changes of a MIDI mapping (dropped when the plug-in has none);
// everything else travels as a VST3 event.
bool travelsAsEvent (const juce::MidiMessage& m)
{
    // Used for counting only: the excluded messages are still put in the block, but lastEventsIn_
    // leaves them out.
    return ! (m.isController() || m.isPitchWheel() || m.isChannelPressure());
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    const auto& t = transport_;
    const double ppq = t.reportedPpq (sampleRate_);
    PositionInfo info;
    info.setBpm (t.bpm);
    info.setTimeSignature (TimeSignature { t.numerator, t.denominator });
    info.setTimeInSamples (t.timeInSamples);
    info.setPpqPosition (ppq);
    // In quarter notes, the unit of ppq: 4/4 gives 4.0 and 6/8 gives 3.0. The max keeps a zero
    // denominator from dividing by zero.
    const double barLength = 4.0 * t.numerator / std::max (1, t.denominator);
    // floor rounds towards minus infinity, so a position before zero also gets the start of its
    // own bar: in 4/4, 7.5 gives 4.0 and -1.0 gives -4.0.
    info.setPpqPositionOfLastBarStart (std::floor (ppq / barLength) * barLength);
    info.setIsPlaying (t.playing);
    info.setIsRecording (false);
    info.setIsLooping (t.looping);
    if (t.looping)
        info.setLoopPoints (LoopPoints { t.reported (t.loopStartQ), t.reported (t.loopEndQ) });
    return info;
}

// Counts the plug-in's reports that state outside its parameters has changed. It writes through
// references into the host's own counters, so the host must outlive it and has to remove it as a
// listener before it is destroyed.
struct Vst3TestHost::DirtyCounter final : juce::AudioProcessorListener
{
    DirtyCounter (int& count, double& lastMs) : calls (count), lastCallMs (lastMs) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other changes, such as latency or parameter info, arrive through the same callback and
        // must not count.
        if (! details.nonParameterStateChanged)
            return;
        ++calls;
        lastCallMs = juce::Time::getMillisecondCounterHiRes();
    }
    int& calls;
    double& lastCallMs;
};

Vst3TestHost::Vst3TestHost()
    : playHead_ (std::make_unique<TransportPlayHead> (transport_, sampleRate_))
{
    // The manager takes ownership of the format. It is the only one added, which is why load can
    // ask for index 0.
    formats_.addFormat (new juce::VST3PluginFormat());
}

Vst3TestHost::~Vst3TestHost()
{
    // The editor refers to its processor, so it has to be gone before the instance is.
    closeEditor();
    if (instance_ != nullptr)
    {
        release();
        // The listener is detached while both it and the instance still exist.
        instance_->removeListener (dirtyCounter_.get());
        instance_.reset();
    }
}

juce::Result Vst3TestHost::load (const juce::File& bundle)
{
    if (! bundle.exists())
        return juce::Result::fail ("no VST3 bundle at " + bundle.getFullPathName() + " (build the ZibVelka_VST3 target first)");

    auto* format = formats_.getFormat (0);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
        return juce::Result::fail ("the VST3 bundle at " + bundle.getFullPathName() + " holds no loadable plug-in class");

    // When a bundle holds several classes, the first one found is used.
    description_ = *found.getFirst();
    juce::String error;
    // The block size here is only a starting value; prepareOnce sets the real one before any audio
    // runs.
    instance_ = formats_.createPluginInstance (description_, sampleRate_, 512, error);
    if (instance_ == nullptr)
        return juce::Result::fail ("could not instantiate " + description_.name + ": " + error);

    instance_->setPlayHead (playHead_.get());
    // Zeroed before the listener is added, so the count starts at the end of loading and leaves
    // out whatever the plug-in reported while it was being created.
    dirtyCalls_ = 0;
    lastDirtyCallMs_ = 0.0;
    dirtyCounter_ = std::make_unique<DirtyCounter> (dirtyCalls_, lastDirtyCallMs_);
    instance_->addListener (dirtyCounter_.get());
    return juce::Result::ok();
}

std::vector<juce::String> Vst3TestHost::programNames() const
{
    std::vector<juce::String> names;
    if (instance_ == nullptr)
        return names;
    // JUCE gives out the raw VST3 component only through a visitor. The pointer is borrowed, so it
    // is not released here, and it stays null if no VST3 client is visited.
    struct FindComponent : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance_->getExtensions (visitor);
    auto* component = visitor.component;
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful query adds a reference, which the release after the loops gives back. A plug-in
    // without the interface yields an empty list.
    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
        || units == nullptr)
        return names;
    for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
    {
        Steinberg::Vst::ProgramListInfo info {};
        if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
            continue;
        for (Steinberg::int32 program = 0; program < info.programCount; ++program)
        {
            Steinberg::Vst::String128 name {};
            // VST3 names are zero-terminated UTF-16, hence the cast to JUCE's 16-bit character
            // type. A program whose name can't be read is left out, so positions in the result may
            // not match program numbers.
            if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                names.push_back (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
        }
    }
    units->release();
    return names;
}

juce::AudioPluginInstance& Vst3TestHost::instance()
{
    jassert (instance_ != nullptr);
    return *instance_;
}

void Vst3TestHost::prepare (double sampleRate, int maxBlockSize, double captureSeconds, int maxMidiEvents)
{
    // The plug-in is prepared twice: the warm-up block needs a running plug-in, and the release
    // and second prepareToPlay then restart it for the test.
    prepareOnce (sampleRate, maxBlockSize, captureSeconds, maxMidiEvents);
    warmUpEventLists();
    release();
    instance_->prepareToPlay (sampleRate, maxBlockSize);
    prepared_ = true;

    // The warm-up moved the clock by one sample and may have recorded output; both are undone so
    // the test starts at sample 0 with empty stores.
    samplesProcessed_ = 0;
    clearCapture();
}

// Prepares once and runs no warm-up block, so the first process call of the test is also the first
// block the plug-in gets after prepareToPlay.
void Vst3TestHost::prepareAsAHostDoes (double sampleRate, int maxBlockSize, double captureSeconds, int maxMidiEvents)
{
    prepareOnce (sampleRate, maxBlockSize, captureSeconds, maxMidiEvents);
    samplesProcessed_ = 0;
    clearCapture();
}

void Vst3TestHost::prepareOnce (double sampleRate, int maxBlockSize, double captureSeconds, int maxMidiEvents)
{
    jassert (instance_ != nullptr && maxBlockSize > 0);
    if (prepared_)
        release();

    sampleRate_ = sampleRate;
    maxBlockSize_ = maxBlockSize;
    // At least two channels, even for a mono plug-in, since the capture copies two. Inputs and
    // outputs share the one buffer, so it takes the larger count.
    const int channels = std::max ({ kOutputChannels, instance_->getTotalNumInputChannels(), instance_->getTotalNumOutputChannels() });
    block_.setSize (channels, maxBlockSize);
    // All stores are sized here so that processing need not allocate: about 16 bytes for each MIDI
    // event in the block buffer, and one slot for each in the queues.
    blockMidi_.ensureSize (static_cast<size_t> (maxMidiEvents) * 16);
    midiIn_.reserve (static_cast<size_t> (maxMidiEvents));

    // Rounded up so that a fraction of a sample still fits, and never empty: 0.5 s at 44100 Hz
    // gives 22050 samples, 0 s gives 1.
    capture_.setSize (kOutputChannels, std::max (1, static_cast<int> (std::ceil (captureSeconds * sampleRate))));
    maxMidiEvents_ = static_cast<size_t> (maxMidiEvents);
    midiOut_.reserve (maxMidiEvents_);
    loopWraps_.reserve (kMaxLoopWraps);

    instance_->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    instance_->prepareToPlay (sampleRate, maxBlockSize);
    prepared_ = true;
}

// Sends one large batch of note-offs through the plug-in, so that the event lists on the way have
// met that many events before a test measures anything. The transport is stopped for it and
// restored afterwards.
void Vst3TestHost::warmUpEventLists()
{
    const auto saved = transport_;
    transport_.playing = false;
    midiIn_.clear();
    // Spread over channels and notes: event 17 goes to channel 2, note 17. Position 0 is always
    // due, because processCall moves late events to the start of the block.
    for (int i = 0; i < kWarmUpMidiEvents; ++i)
        addMidiInput (juce::MidiMessage::noteOff (1 + i % 16, i % 128), 0);
    process (1);
    midiIn_.clear();
    transport_ = saved;
}

void Vst3TestHost::release()
{
    if (instance_ != nullptr && prepared_)
        instance_->releaseResources();
    prepared_ = false;
}

void Vst3TestHost::play (double bpm, double ppqPosition)
{
    transport_.bpm = bpm;
    // The tempo has to be set first, because setPosition uses it to turn quarter notes into
    // samples: at 120 bpm and 48 kHz, position 4 is sample 96000.
    setPosition (ppqPosition);
    transport_.playing = true;
}

void Vst3TestHost::setPosition (double ppqPosition)
{
    transport_.ppqPosition = ppqPosition;
    // Tests also report absurd positions and tempos: keep the sample clock
    // defined for them.
    const double samples = ppqPosition * kSecondsPerMinute / transport_.bpm * sampleRate_;
    // Just under the largest int64, about 9.22e18, so the rounding can't overflow. Infinite, NaN
    // or larger results give sample 0.
    constexpr double kLimit = 9.0e18;
    transport_.timeInSamples = std::isfinite (samples) && std::abs (samples) < kLimit ? static_cast<int64_t> (std::llround (samples)) : 0;
}

// Positions count samples processed since the last prepare, not the transport's time, so a jump or
// loop does not move them. They may be queued in any order.
void Vst3TestHost::addMidiInput (const juce::MidiMessage& message, int64_t samplePosition)
{
    midiIn_.push_back ({ message, samplePosition });
}

void Vst3TestHost::addMidiInputNext (const juce::MidiMessage& message, int offset)
{
    addMidiInput (message, samplesProcessed_ + offset);
}

void Vst3TestHost::process (int numSamples)
{
    jassert (prepared_ && numSamples > 0 && numSamples <= maxBlockSize_);
    // The assertion is gone in release builds, so the size is also clamped to what the buffers
    // hold.
    numSamples = juce::jlimit (1, maxBlockSize_, numSamples);

    // These are totals over all the plug-in calls that one process call makes.
    lastCalls_ = 0;
    lastEventsIn_ = 0;
    lastEventsOut_ = 0;
    while (numSamples > 0)
    {
        // A block that crosses the loop end is split there, so each plug-in call sees one unbroken
        // stretch of time. If 200 of 512 samples come before the wrap, the calls are 200 and then
        // up to 312. Each part must be at least 1, or the loop would not end.
        const int part = transport_.samplesBeforeWrap (numSamples, sampleRate_);
        processCall (part);
        numSamples -= part;
    }
}

void Vst3TestHost::processCall (int numSamples)
{
    // setSize within the preallocated capacity only moves pointers.
    block_.setSize (block_.getNumChannels(), numSamples, false, false, true);
    // The buffer still holds the last call's output, which would otherwise be fed back in as
    // input.
    block_.clear();

    blockMidi_.clear();
    const int64_t blockEnd = samplesProcessed_ + numSamples;
    // With 1000 samples done and a block of 256, an event at 1100 gets offset 100, one at 900 is
    // late and gets 0, and one at 1300 stays queued.
    for (const auto& queued : midiIn_)
        if (queued.samplePosition < blockEnd)
            blockMidi_.addEvent (queued.message, static_cast<int> (std::max<int64_t> (0, queued.samplePosition - samplesProcessed_)));
    // remove_if compacts in place; stable_partition would take a heap buffer.
    for (const auto metadata : blockMidi_)
        if (travelsAsEvent (metadata.getMessage()))
            ++lastEventsIn_;
    midiIn_.erase (std::remove_if (midiIn_.begin(), midiIn_.end(),
                                   [blockEnd] (const QueuedMidi& q) { return q.samplePosition < blockEnd; }),
                   midiIn_.end());

    // The MIDI buffer is both input and output: after this call it holds what the plug-in sent, so
    // incoming events have to be counted before it.
    instance_->processBlock (block_, blockMidi_);
    ++lastCalls_;
    lastEventsOut_ += static_cast<std::size_t> (blockMidi_.getNumEvents());

    for (const auto metadata : blockMidi_)
    {
        // Stops at the reserved size, as growing the list would allocate during processing. The
        // flag tells a test that events are missing.
        if (midiOut_.size() >= maxMidiEvents_)
        {
            midiOverflowed_ = true;
            break;
        }
        midiOut_.push_back ({ metadata.getMessage(), samplesProcessed_ + metadata.samplePosition });
    }

    const auto room = static_cast<int64_t> (capture_.getNumSamples()) - capturedSamples_;
    // When the capture is nearly full, only the start of the block is kept and the flag is set:
    // with room for 100, a block of 256 stores 100.
    const int toCopy = static_cast<int> (std::min<int64_t> (room, numSamples));
    if (toCopy < numSamples)
        captureOverflowed_ = true;
    for (int ch = 0; ch < kOutputChannels && toCopy > 0; ++ch)
        capture_.copyFrom (ch, static_cast<int> (capturedSamples_), block_, std::min (ch, block_.getNumChannels() - 1), 0, toCopy);
    capturedSamples_ += toCopy;

    // Both values have to be read before advance moves the transport, which would change the
    // distance to the wrap.
    const auto firstWrap = samplesProcessed_ + transport_.samplesToWrap (sampleRate_);
    const auto loopLength = transport_.loopSamples (sampleRate_);
    samplesProcessed_ = blockEnd;
    const int wraps = transport_.advance (numSamples, sampleRate_);
    // Wraps are logged on the running sample clock: a first wrap at 1000 with a loop of 300
    // samples and two wraps gives 1000 and 1300. Those beyond the reserved capacity are dropped.
    for (int w = 0; w < wraps && loopWraps_.size() < loopWraps_.capacity(); ++w)
        loopWraps_.push_back (firstWrap + w * loopLength);
}

void Vst3TestHost::processInBlocks (int64_t totalSamples, int blockSize)
{
    while (totalSamples > 0)
    {
        // The last block may be shorter: 1000 samples in blocks of 256 run as three of 256 and one
        // of 232. blockSize must be positive and within the prepared maximum.
        const int n = static_cast<int> (std::min<int64_t> (totalSamples, blockSize));
        process (n);
        totalSamples -= n;
    }
}

// Empties the recordings but keeps their memory, and leaves the sample clock and queued input
// alone, so a test can call it between blocks.
void Vst3TestHost::clearCapture()
{
    loopWraps_.clear();
    capture_.clear();
    capturedSamples_ = 0;
    captureOverflowed_ = false;
    midiOut_.clear();
    midiOverflowed_ = false;
}

float Vst3TestHost::capturedPeak() const
{
    float peak = 0.0f;
    for (int ch = 0; ch < kOutputChannels; ++ch)
        peak = std::max (peak, capture_.getMagnitude (ch, 0, static_cast<int> (capturedSamples_)));
    return peak;
}

std::vector<Vst3TestHost::Parameter> Vst3TestHost::parameters() const
{
    std::vector<Parameter> result;
    if (instance_ == nullptr)
        return result;

    for (auto* p : instance_->getParameters())
    {
        Parameter info;
        info.index = p->getParameterIndex();
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            info.id = hosted->getParameterID();
        info.name = p->getName (1024);
        info.defaultValue = p->getDefaultValue();
        info.value = p->getValue();
        info.numSteps = p->getNumSteps();
        info.automatable = p->isAutomatable();
        info.minText = p->getText (0.0f, 1024);
        info.maxText = p->getText (1.0f, 1024);
        info.defaultText = p->getText (info.defaultValue, 1024);
        info.valueText = p->getText (info.value, 1024);
        result.push_back (info);
    }
    return result;
}

juce::AudioProcessorParameter* Vst3TestHost::findParameter (const juce::String& idOrName) const
{
    if (instance_ == nullptr)
        return nullptr;

    const auto hashedId = vst3IdForStringId (idOrName);
    // Ids are tried on all parameters before any name, so a parameter whose name equals another's
    // id can't win. The hashed form lets a test use the plug-in's own string id although the host
    // sees only the number.
    for (const bool byName : { false, true })
    {
        for (auto* p : instance_->getParameters())
        {
            if (byName)
            {
                if (p->getName (1024) == idOrName)
                    return p;
                continue;
            }
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (hosted->getParameterID() == idOrName || hosted->getParameterID() == hashedId)
                    return p;
        }
    }
    return nullptr;
}

void Vst3TestHost::setParameter (int index, float normalised)
{
    auto& params = instance().getParameters();
    // Out of range, JUCE's array returns null, so a release build does nothing.
    jassert (juce::isPositiveAndBelow (index, params.size()));
    if (auto* p = params[index])
        p->setValueNotifyingHost (normalised);
}

void Vst3TestHost::setParameter (const juce::String& idOrName, float normalised)
{
    auto* p = findParameter (idOrName);
    jassert (p != nullptr);
    if (p != nullptr)
        p->setValueNotifyingHost (normalised);
}

void Vst3TestHost::automate (int index, float normalised)
{
    auto& params = instance().getParameters();
    jassert (juce::isPositiveAndBelow (index, params.size()));
    // Unlike setParameter, this sets the value without telling the listeners.
    if (auto* p = params[index])
        p->setValue (normalised);
}

void Vst3TestHost::setParameterPlain (const juce::String& idOrName, double plainValue)
{
    auto* p = findParameter (idOrName);
    jassert (p != nullptr);
    // The plug-in's own text parsing maps the plain value to 0..1; 0.5 is passed as "0.500000".
    if (p != nullptr)
        p->setValueNotifyingHost (p->getValueForText (juce::String (plainValue, 6)));
}

float Vst3TestHost::parameterValue (const juce::String& idOrName) const
{
    auto* p = findParameter (idOrName);
    // Real values lie in 0..1, so -1 clearly means there is no such parameter.
    return p != nullptr ? p->getValue() : -1.0f;
}

juce::MemoryBlock Vst3TestHost::getState()
{
    juce::MemoryBlock state;
    instance().getStateInformation (state);
    return state;
}

void Vst3TestHost::setState (const juce::MemoryBlock& state)
{
    instance().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

juce::MemoryBlock Vst3TestHost::getPluginState()
{
    const auto hostState = getState();
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    if (xml == nullptr)
        return {};
    juce::MemoryBlock component;
    // JUCE's own base64 form, not the standard one, so it has to be decoded by MemoryBlock.
    // Without this element the block stays empty and so does the result.
    if (auto* element = xml->getChildByName (kComponentStateTag))
        component.fromBase64Encoding (element->getAllSubText());
    return stripWrapperData (component);
}

void Vst3TestHost::setPluginState (const juce::MemoryBlock& pluginState)
{
    // Without the wrapper's trailer the wrapper hands every byte to the plug-in.
    juce::XmlElement xml (kHostStateTag);
    // Only the component state is written; the controller's element is left out.
    xml.createNewChildElement (kComponentStateTag)->addTextElement (pluginState.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (xml, hostState);
    setState (hostState);
}

juce::AudioProcessorEditor* Vst3TestHost::openEditor()
{
    if (editorWindow_ != nullptr)
        return dynamic_cast<juce::AudioProcessorEditor*> (editorWindow_->getContentComponent());

    auto* editor = instance().createEditorIfNeeded();
    if (editor == nullptr)
        return nullptr;

    // Taken before the window is made and given back in closeEditor after it is gone, so it covers
    // the window's whole life.
    displayLock_ = std::make_unique<::velka::test::ScopedDisplayLock>();
    editorWindow_ = std::make_unique<juce::DocumentWindow> (description_.name, juce::Colours::black, 0, true);
    editorWindow_->setUsingNativeTitleBar (true);
    // The window does not own the editor, so closeEditor has to delete it.
    editorWindow_->setContentNonOwned (editor, true);
    editorWindow_->setVisible (true);
    return editor;
}

void Vst3TestHost::closeEditor()
{
    if (editorWindow_ == nullptr)
        return;
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (editorWindow_->getContentComponent());
    // The editor is detached first, so the window is destroyed without touching it and the delete
    // below is the only one.
    editorWindow_->clearContentComponent();
    editorWindow_.reset();
    delete editor; // its destructor tells the processor
    displayLock_.reset();
}
} // namespace zib::test
