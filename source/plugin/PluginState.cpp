// The processor's plug-in state (the project document; older states: preset
// text, marker, pad references), the start-up sound, the pack folders and the
// loading of pad samples from disk. Message thread.

#include "plugin/ZibVelkaAudioProcessor.h"

#include "dsp/engine/MasterEffects.h"
#include "plugin/PluginKit.h"
#include "plugin/StateEdits.h"
#include "services/PackFolders.h"
#include "ui/samples/SampleFile.h"
#include "ui/theme/JsonReading.h"
#include "window/PreparedLoads.h"
#include "window/ProjectFiles.h"
#include "window/WorkspacePads.h"
#include "window/SavedFiles.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace zib::velka
{
namespace
{
constexpr const char* kSamplesMarker = "==ZIB-SAMPLES==";
constexpr const char* kKickWord = "kick";
constexpr const char* kHiddenPrefix = "._"; // resource forks copied from other systems

// Keys the plug-in state adds to the project document.
constexpr const char* kModelKey = "model";
constexpr const char* kVolumeKey = "volume";
constexpr const char* kHostValuesKey = "hostValues";
constexpr float kStartVolume = 0.75f;

// The decimal number at the start of text (leading spaces and a sign allowed),
// 0 when there is none; values beyond the int range read as out of range.
long long leadingNumber (const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Digits past what 64 bits hold leave the value as it was: far out of
    // any range either way, and the product never overflows.
    constexpr long long kLastSafe = (LLONG_MAX - 9) / 10;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= kLastSafe)
            value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

// A project document: an object whose "model" holds the preset text (void
// for an older state: the preset text, the marker and the pad references).
juce::var projectDocumentIn (const std::string& text)
{
    if (text.find (kSamplesMarker) != std::string::npos)
        return {};
    auto document = zib::ui::json::parse (text.data(), text.size());
    return zib::ui::json::isObject (document) && document.getProperty (kModelKey, {}).isString() ? document : juce::var();
}

// An older state's preset text: all of it up to the marker.
std::string presetPartOf (const std::string& text) { return text.substr (0, text.find (kSamplesMarker)); }
} // namespace

// Unlike the window's first workspace, a VELKA_PACK_DIR folder that does not
// exist falls back to the defaults, and the last default is taken unchecked.
juce::File ZibVelkaAudioProcessor::drumPackDir() const
{
    if (const auto env = packFolderFromEnvironment(); env && env->isDirectory())
        return *env;

    const auto candidates = defaultPackFolders();
    if (candidates[0].isDirectory())
        return candidates[0];
    if (candidates[1].isDirectory())
        return candidates[1];
    return candidates[2];
}

bool ZibVelkaAudioProcessor::loadPadFromFile (int pad, const juce::File& file, juce::String* refusal)
{
    const auto refuse = [refusal] (const juce::String& why) {
        if (refusal != nullptr)
            *refusal = why;
        return false;
    };
    if (pad < 0 || pad >= kNumPads || engine_ == nullptr)
        return refuse ("no such pad");

    auto decoded = zib::ui::sample_file::decode (file);
    if (! decoded.ok())
        return refuse (decoded.refusal);

    const double rate = decoded.sampleRate;
    const auto length = static_cast<double> (decoded.samples.size());
    // A refused load (no room in the engine's queue) is not a success.
    if (! engine_->loadPad (pad, std::move (decoded.samples), static_cast<float> (rate)))
        return refuse (PadSamples::kEngineBusy);
    tailSeconds_.store (std::max (tailSeconds_.load (std::memory_order_relaxed), length / rate), std::memory_order_relaxed);
    return true;
}

void ZibVelkaAudioProcessor::loadDefaultDrumPads()
{
    const auto pack = drumPackDir();
    if (engine_ == nullptr || ! pack.isDirectory())
        return;

    const juce::ScopedLock hold (stateLock_);
    const auto plan = WorkspacePads::of (pack);
    {
        // The instance's start-up, not the user's edit; saves hold it whole,
        // the pads awaiting their sounds included. A drum hit is read now,
        // so a new instance plays at once; neither a host nor the
        // Standalone's first window waits for a longer sound.
        const NotAnEditScope start (*this);
        const ActionScope whole (*this);
        startUpReport_ = kit_->applyReading (plan.wanted (*kit_), kStartUpFrames,
                                             [&] (KitBench& bench, KitActions& loads) { return plan.apply (bench, *engine_, loads); });
        tailFollowsKit();
        publish();
    }
    fetchAwaitedSounds();
}

void ZibVelkaAudioProcessor::fetchAwaitedSounds() noexcept
{
    // The worker is the message thread's: its results arrive there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        if (fetchOnMessageThread_ != nullptr)
            fetchOnMessageThread_->triggerAsyncUpdate();
        return;
    }
    const juce::ScopedLock hold (stateLock_);
    if (kit_ == nullptr)
        return;
    try
    {
        const auto awaited = kit_->awaitedFiles();
        const auto in = [] (const std::vector<juce::File>& files, const juce::File& file) {
            return std::find (files.begin(), files.end(), file) != files.end();
        };
        // A sound that came in and is still awaited could not land (out of
        // memory part way, or an open window did not take it in): it is not
        // asked for again, unless pads await it anew later.
        delivered_.erase (std::remove_if (delivered_.begin(), delivered_.end(), [&] (const juce::File& f) { return ! in (awaited, f); }),
                          delivered_.end());
        std::vector<juce::File> wanted;
        for (const auto& file : awaited)
            if (! in (delivered_, file))
                wanted.push_back (file);
        if (wanted == fetching_)
            return;
        const bool loading = awaitedLoads_ != nullptr && awaitedLoads_->isLoadingSet();
        const bool onlyFewer = std::all_of (wanted.begin(), wanted.end(), [&] (const juce::File& file) { return in (fetching_, file); });
        if (loading && onlyFewer && ! wanted.empty())
        {
            // What no pad awaits any more stops between blocks; the rest goes on.
            for (const auto& file : fetching_)
                if (! in (wanted, file))
                    awaitedLoads_->dropFromSet (file);
            fetching_ = std::move (wanted);
            return;
        }
        fetching_.clear();
        if (wanted.empty())
        {
            if (loading)
                awaitedLoads_->forgetSet();
            return;
        }
        if (awaitedLoads_ == nullptr)
            awaitedLoads_ = std::make_unique<PadLoads>();
        awaitedLoads_->loadSet (wanted, [this] (std::vector<PadLoads::Sound> sounds) { awaitedSoundsArrived (std::move (sounds)); });
        fetching_ = std::move (wanted);
    }
    catch (...)
    {
        // Out of memory: the pads keep awaiting, and the next edit asks again.
    }
}

void ZibVelkaAudioProcessor::awaitedSoundsArrived (std::vector<PadLoads::Sound> sounds) noexcept
{
    const juce::ScopedLock hold (stateLock_);
    try
    {
        for (auto& file : fetching_)
            delivered_.push_back (std::move (file));
    }
    catch (...)
    {
    }
    fetching_.clear();
    try
    {
        // The instance's own sounds arriving, not the user's edit: every
        // save since names them on their pads already.
        const NotAnEditScope landing (*this);
        const ActionScope whole (*this);
        if (openWindow_.landSounds)
        {
            openWindow_.landSounds (std::move (sounds));
            if (openWindow_.lendKit)
                openWindow_.lendKit();
        }
        else
        {
            startUpReport_.append (kit_->applyWith ([&] (KitBench& bench, KitActions& actions) {
                return PreparedLoads::landAwaited (std::move (sounds), bench.pads, actions);
            }));
        }
        tailFollowsKit();
        publish();
    }
    catch (...)
    {
        // Out of memory part way: what landed stands, the scopes have
        // closed, so saves and edits go on; a pad still awaiting keeps its
        // file for a restore to load.
    }
}

KitLoadReport ZibVelkaAudioProcessor::takeStartUpReport()
{
    const juce::ScopedLock hold (stateLock_);
    return std::exchange (startUpReport_, {});
}

std::uint32_t ZibVelkaAudioProcessor::padsAwaitingSounds() const
{
    const juce::ScopedLock hold (stateLock_);
    return kit_->awaitedPads();
}

void ZibVelkaAudioProcessor::tailFollowsKit() noexcept
{
    tailSeconds_.store (std::max (tailSeconds_.load (std::memory_order_relaxed), kit_->longestSampleSeconds()), std::memory_order_relaxed);
}

void ZibVelkaAudioProcessor::applyStartUpSound()
{
    // A new instance's master effects and volume, which the window would
    // otherwise set only when it opens.
    if (engine_ == nullptr)
        return;
    kit_->settleEmptyPads();
    engine_->setEffectsState (effectsFromPreset (startPreset (engine_->getEffectsState())));
    engine_->setVolume (kStartVolume);
}

PresetResult ZibVelkaAudioProcessor::applyPresetText (const std::string& text)
{
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    // A whole saved model: what the text leaves out is a new instance's.
    auto result = restorePresetText (model_, text);
    if (result.ok)
    {
        editedElsewhere();
        settleParameters (HostParameters::fromRestore, {});
        publish();
    }
    return result;
}

juce::var ZibVelkaAudioProcessor::heldDocument()
{
    const juce::ScopedLock hold (stateLock_);
    absorbQueuedParameters();
    return withPadNames (project_files::buildState (model_, kit_->build()), padSampleNames_);
}

juce::var ZibVelkaAudioProcessor::withPadNames (juce::var document, const std::array<juce::String, kNumPads>& names)
{
    // The pads' references are the processor's, which the window keeps up to
    // date; they stay also for a sample that was not found.
    if (auto* cells = document.getProperty ("pads", {}).getArray())
        for (int pad = 0; pad < std::min (cells->size(), kNumPads); ++pad)
            if (auto* cell = cells->getReference (pad).getDynamicObject())
                cell->setProperty ("file", names[static_cast<std::size_t> (pad)]);
    return document;
}

void ZibVelkaAudioProcessor::takeSnapshot() noexcept
{
    const juce::ScopedLock hold (stateLock_);
    // An action under way is one step: its end takes the snapshot. A
    // restore on its way or under way is the state until it has run; an
    // edit made while it waits for the message thread is told once it has
    // run (which may have replaced the edit: a notice too many, never one
    // too few).
    if (actionDepth_ > 0)
        return;
    const bool restoreWaits = restoreUnderWay_ && restoreWaiting_.load (std::memory_order_seq_cst);
    if (restoreUnderWay_ && ! (restoreWaits && notAnEditDepth_ == 0 && ! editedWhileRestoreWaits_))
        return;
    bool edited = false;
    try
    {
        // An open window's pads and delay tempo are the kit's now.
        if (openWindow_.lendKit)
            openWindow_.lendKit();
        StateSnapshot::Parts parts { model_, kit_->bench(), kit_->delayTempo(), EngineRecord::of (*engine_), padSampleNames_ };
        const float volume = engine_->bank.volume.load (std::memory_order_relaxed);
        if (notAnEditDepth_ == 0 && editNotice_ != nullptr)
        {
            const auto before = snapshot_.read().parts;
            edited = volume != volumeSeen_ || (before != nullptr && state_edits::changedBeyondHost (*before, parts, hostOnly_));
        }
        if (restoreWaits)
        {
            editedWhileRestoreWaits_ = edited;
            return;
        }
        hostOnly_ = parts.model;
        snapshot_.take (std::move (parts));
        volumeSeen_ = volume;
    }
    catch (...)
    {
        // Out of memory: the edit stands; the drain timer, the window's next
        // frame or the next edit takes the snapshot it is owed.
        if (! restoreWaits)
            snapshotOwed_ = true;
        return;
    }
    // Cleared after the swap, once the snapshot carries them (see savedText).
    unsnapshotted_.store (0, std::memory_order_release);
    snapshotOwed_ = false;
    if (edited)
        editNotice_->edited();
    fetchAwaitedSounds();
}

void ZibVelkaAudioProcessor::beginNotAnEdit()
{
    const juce::ScopedLock hold (stateLock_);
    // Edits made before are the user's, whatever follows.
    if (notAnEditDepth_ == 0)
        takeSnapshot();
    ++notAnEditDepth_;
}

void ZibVelkaAudioProcessor::endNotAnEdit()
{
    const juce::ScopedLock hold (stateLock_);
    // The state it leaves is taken while it still counts as none.
    if (notAnEditDepth_ == 1)
        takeSnapshot();
    if (notAnEditDepth_ > 0)
        --notAnEditDepth_;
}

void ZibVelkaAudioProcessor::beginAction()
{
    const juce::ScopedLock hold (stateLock_);
    // What the action starts from, with every host value taken in so far:
    // saves meanwhile build on it.
    if (actionDepth_ == 0)
        takeSnapshot();
    ++actionDepth_;
}

void ZibVelkaAudioProcessor::endAction()
{
    const juce::ScopedLock hold (stateLock_);
    if (actionDepth_ > 0 && --actionDepth_ == 0)
        takeSnapshot();
}

ZibVelkaAudioProcessor::RestoreTurn::RestoreTurn (ZibVelkaAudioProcessor& owner, const std::string& text, bool waiting)
    : owner_ (&owner)
{
    const juce::ScopedLock hold (owner.stateLock_);
    owner.snapshot_.restoring (text, waiting);
    owner.restoreUnderWay_ = true;
    owner.restoreWaiting_.store (waiting, std::memory_order_seq_cst);
}

ZibVelkaAudioProcessor::RestoreTurn::~RestoreTurn()
{
    if (owner_ != nullptr)
        owner_->endRestore();
}

void ZibVelkaAudioProcessor::endRestore() noexcept
{
    const juce::ScopedLock hold (stateLock_);
    restoreUnderWay_ = false;
    restoreWaiting_.store (false, std::memory_order_seq_cst);
    // What a restore that failed part way left is the state now: it plays,
    // and saves hold it. The host gave it: no edit of the user's.
    ++notAnEditDepth_;
    publish();
    --notAnEditDepth_;
    if (editNotice_ != nullptr)
    {
        editNotice_->hostHasState();
        if (std::exchange (editedWhileRestoreWaits_, false))
            editNotice_->edited();
    }
    // Out of memory for the snapshot: at least the restore's text is no
    // longer the state (saves build on the last snapshot until the owed one).
    if (snapshotOwed_)
        snapshot_.endRestoring();
}

void ZibVelkaAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    try
    {
        // From here on the host holds what this save writes: a later edit
        // tells it again, and so does one after a notice told meanwhile.
        std::optional<EditNotice::Save> saving;
        if (editNotice_ != nullptr)
            saving.emplace (*editNotice_);
        // On the message thread, edits that told nobody yet (a pan, a switch)
        // are taken first, unless a host's thread is restoring right now.
        if (juce::MessageManager::existsAndIsCurrentThread())
            if (const juce::ScopedTryLock hold (stateLock_); hold.isLocked())
                takeSnapshot();
        const auto text = savedText();
        destination.replaceAll (text.data(), text.size());
    }
    catch (...)
    {
        // Out of memory: the host gets no state rather than losing the process.
        destination.reset();
    }
}

std::string ZibVelkaAudioProcessor::savedText() const
{
    // Which host values the snapshot may lack is read before the snapshot.
    // An edit whose call returned before this save began either still has
    // its bit in one of the masks, or a snapshot taken after the edit has
    // cleared it: the snapshot is swapped in before a bit leaves
    // unsnapshotted_ (takeSnapshot) or the queue's pending mask
    // (publishDrained marks values published after its snapshot, and
    // parameterChanged moves them to unsnapshotted_ first), and this
    // thread's acquire of the cleared mask makes that snapshot, or a later
    // one, the one read below. The queue's mask comes first because values
    // move from it to unsnapshotted_. A value in both a mask and the
    // snapshot is applied twice, to the same end.
    const auto queued = queuedParams_.pendingMask();
    const auto taken = unsnapshotted_.load (std::memory_order_acquire);
    const auto saved = snapshot_.read();
    if (saved.restoring)
        return saved.restoringFollowsHost ? restoredTextFollowingHost (*saved.restoring) : *saved.restoring;
    const auto& parts = *saved.parts;

    // Host values still on their way to the model, or in it since the
    // snapshot was taken, are in it.
    Model model = parts.model;
    const auto pending = queued | taken;
    for (int i = 0; i < kNumParameters; ++i)
        if ((pending >> i) & 1u)
            followingHostValues (model, [&] { applyParameter (model, i, hostValue (i)); });

    const auto kit = kit_document::build (parts.bench, parts.engine, parts.delay, [] (const juce::File&) { return juce::String(); });
    auto document = withPadNames (project_files::buildState (model, kit), parts.padNames);
    auto* root = document.getDynamicObject();
    root->setProperty (kVolumeKey, engine_ != nullptr ? engine_->bank.volume.load (std::memory_order_relaxed) : 1.0f);
    root->setProperty (kHostValuesKey, hostValuesObject (model));
    return saved_files::jsonLine (document).toStdString();
}

void ZibVelkaAudioProcessor::setStateInformation (const void* data, int size)
{
    try
    {
        std::string text = data != nullptr && size > 0 ? std::string (static_cast<const char*> (data), static_cast<std::size_t> (size))
                                                       : std::string();
        // Read from the text before the lock: a restore from a host's thread
        // while a window is open needs them, and the window's thread waits on
        // the lock meanwhile.
        const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        const auto parameterValues = onMessageThread ? std::nullopt : restoredParameterValues (text);
        // Held throughout: a window cannot open or close, nor a waiting restore
        // run, while this one decides and runs.
        const juce::ScopedLock hold (stateLock_);
        stateRestored_.store (true, std::memory_order_relaxed);
        // An open window edits the model and pads on the message thread: a
        // host restoring from another thread hands the state over to it.
        const bool handOver = ! onMessageThread && openWindow_.takeRestored;
        // Saved as the text restored until the restore has run.
        RestoreTurn turn (*this, text, handOver);
        if (handOver)
        {
            // The host reads the parameters back when this call returns, so
            // they take the state's values now; the old model does not.
            if (parameterValues)
                setParameterValues (*parameterValues);
            deferredRestore_->defer (std::move (text));
            turn.handOver();
            return;
        }
        deferredRestore_->drop(); // this later one wins
        if (onMessageThread)
            restoreState (text, HostParameters::fromRestore);
        else
            restoreStateText (text, HostParameters::fromRestore);
    }
    catch (...)
    {
        // Out of memory part way: the turn has made what the restore left
        // the state, and the host's process goes on.
    }
}

void ZibVelkaAudioProcessor::runHandedOverRestore (const std::string& text) noexcept
{
    try
    {
        // The turn setStateInformation began ends here, however this ends.
        struct TurnEnd
        {
            ZibVelkaAudioProcessor& owner;
            ~TurnEnd() { owner.endRestore(); }
        } turnEnd { *this };
        // Its start takes in what was edited while it waited.
        const NotAnEditScope restoring (*this);
        restoreState (text, HostParameters::setByHostCall);
    }
    catch (...)
    {
    }
}

std::string ZibVelkaAudioProcessor::restoredTextFollowingHost (const std::string& text) const
{
    auto document = projectDocumentIn (text);
    const auto preset = document.isVoid() ? presetPartOf (text) : document.getProperty (kModelKey, {}).toString().toStdString();
    Model model;
    if (! restorePresetText (model, preset).ok)
        return text;
    modelFollowsHost (model);
    const auto followed = savePresetText (model);
    if (document.isVoid())
        return followed + text.substr (preset.size()); // the marker and the pad lines as they were
    auto* root = document.getDynamicObject();
    root->setProperty (kModelKey, juce::String::fromUTF8 (followed.data(), static_cast<int> (followed.size())));
    root->setProperty (kHostValuesKey, hostValuesObject (model));
    return saved_files::jsonLine (document).toStdString();
}

void ZibVelkaAudioProcessor::modelFollowsHost (Model& model) const noexcept
{
    for (int i = 0; i < kNumParameters; ++i)
        followingHostValues (model, [&] { applyParameter (model, i, hostValue (i)); });
}

juce::var ZibVelkaAudioProcessor::hostValuesObject (const Model& model) const
{
    // The host's own values: a value that another parameter holds back (the
    // onsets of fewer steps) comes back as the host had it.
    auto* values = new juce::DynamicObject();
    const auto layout = parameterLayout (model);
    for (int i = 0; i < kNumParameters; ++i)
        values->setProperty (layout[static_cast<std::size_t> (i)].id, hostValue (i));
    return juce::var (values);
}


void ZibVelkaAudioProcessor::restoreStateText (const std::string& text, HostParameters parameters)
{
    const RestoreMark marking (restoreMarks_);
    editedElsewhere();
    restoreReport_ = {};
    if (const auto document = projectDocumentIn (text); ! document.isVoid())
    {
        restoreDocument (document, parameters);
        return;
    }

    {
        absorbQueuedParameters();
        // A whole saved model: what the text leaves out is a new instance's.
        if (restorePresetText (model_, presetPartOf (text)).ok)
        {
            settleParameters (parameters, {});
            publish();
        }
    }
    const auto marker = text.find (kSamplesMarker);
    if (marker == std::string::npos)
        return;

    const auto pack = drumPackDir();
    const bool packExists = pack.isDirectory();

    // Lines after the marker line; the marker line's own rest is not a pad line.
    std::size_t start = text.find ('\n', marker);
    while (start != std::string::npos && start < text.size())
    {
        const auto lineStart = start + 1;
        const auto lineEnd = text.find ('\n', lineStart);
        const auto line = text.substr (lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        start = lineEnd;

        const auto equals = line.find ('=');
        if (equals == std::string::npos)
            continue;
        const auto pad = leadingNumber (line.substr (0, equals));
        const auto referenceText = line.substr (equals + 1);
        if (pad < 0 || pad >= kNumPads || referenceText.empty())
            continue;

        const auto reference = juce::String::fromUTF8 (referenceText.c_str(), static_cast<int> (referenceText.size()));
        padSampleNames_[static_cast<std::size_t> (pad)] = reference;

        // A full path stands on its own; a relative one needs the pack folder.
        const auto file = juce::File::isAbsolutePath (reference) ? juce::File (reference)
                          : packExists                           ? pack.getChildFile (reference)
                                                                 : juce::File();
        if (file == juce::File() || ! file.existsAsFile())
        {
            restoreReport_.missingSamples.add (static_cast<int> (pad), reference);
            continue;
        }
        juce::String refusal;
        if (! loadPadFromFile (static_cast<int> (pad), file, &refusal))
        {
            restoreReport_.unloadedSamples.add (static_cast<int> (pad), reference, refusal);
            continue;
        }
        // Such states always played on the voices of a new engine's pad.
        engine_->setPadPolyphony (static_cast<int> (pad), DrumEngine::PadConfig {}.polyphony);
        kit_->adoptLoaded (static_cast<int> (pad), file);
    }
}
} // namespace zib::velka

namespace zib::velka
{
void ZibVelkaAudioProcessor::restoreDocument (const juce::var& document, HostParameters parameters)
{
    absorbQueuedParameters();
    const auto modelText = document.getProperty (kModelKey, {});
    if (modelText.isString())
        restorePresetText (model_, modelText.toString().toStdString()); // refused: the model stays

    if (engine_ != nullptr)
    {
        // The model's pad mute and solo flags are what the window's tick
        // plays; the kit's cells carry the engine's copy of them.
        bool mute[kNumPads], solo[kNumPads];
        std::copy (std::begin (model_.padMute), std::end (model_.padMute), mute);
        std::copy (std::begin (model_.padSolo), std::end (model_.padSolo), solo);
        restoreReport_ = kit_->apply (document, kStartUpFrames);
        for (int pad = 0; pad < kNumPads; ++pad)
        {
            model_.padMute[pad] = mute[pad];
            model_.padSolo[pad] = solo[pad];
            engine_->setPadMute (pad, mute[pad]);
            engine_->setPadSolo (pad, solo[pad]);
        }
        // The kit's ring assignments are the model's, as when a window loads a project.
        kit_->assignmentsToModel();

        const auto volume = document.getProperty (kVolumeKey, {});
        if (volume.isDouble() || volume.isInt() || volume.isInt64())
            engine_->setVolume (static_cast<float> (saved_files::readNumber (volume, 1.0, 0.0, 1.0)));
        tailFollowsKit();
    }

    restorePadNames (document);
    settleParameters (parameters, document.getProperty (kHostValuesKey, {}));
    publish();
    // Its long sounds come in afterwards, as a new instance's do.
    fetchAwaitedSounds();
}

void ZibVelkaAudioProcessor::restorePadNames (const juce::var& document)
{
    // A reference that found no file stays, to be saved again.
    if (const auto* cells = document.getProperty ("pads", {}).getArray())
        for (int pad = 0; pad < std::min (cells->size(), kNumPads); ++pad)
            padSampleNames_[static_cast<std::size_t> (pad)] = cells->getReference (pad).getProperty ("file", {}).toString();
}

std::optional<std::array<float, kNumParameters>> ZibVelkaAudioProcessor::restoredParameterValues (const std::string& text) const
{
    // Read as restoreStateText reads it, into a model of its own.
    const auto document = projectDocumentIn (text);
    const auto preset = document.isVoid() ? presetPartOf (text) : document.getProperty (kModelKey, {}).toString().toStdString();
    Model restored;
    if (! restorePresetText (restored, preset).ok)
        return std::nullopt;
    return restoredParameterValues (restored, document.getProperty (kHostValuesKey, {}));
}

std::array<float, kNumParameters> ZibVelkaAudioProcessor::restoredParameterValues (const Model& restored, const juce::var& hostValues) const
{
    std::array<float, kNumParameters> values {};
    const auto layout = parameterLayout (restored);
    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        values[index] = parameterValueFromModel (restored, i);
        const auto* id = layout[index].id;
        if (! saved_files::isObject (hostValues) || ! hostValues.getDynamicObject()->hasProperty (id))
            continue;
        // The host's own value, only where it plays as the restored model does
        // (the onsets it had for more steps than the ring has now).
        const auto v = static_cast<float> (saved_files::readNumber (hostValues.getProperty (id, {}), 0.0, -1.0e6, 1.0e6));
        Model probe = restored;
        applyParameter (probe, i, v);
        if (parameterValueFromModel (probe, i) == values[index])
            values[index] = v;
    }
    return values;
}

void ZibVelkaAudioProcessor::setParameterValues (const std::array<float, kNumParameters>& values)
{
    for (int i = 0; i < kNumParameters; ++i)
    {
        auto* p = paramList_[static_cast<std::size_t> (i)];
        if (p == nullptr)
            continue;
        const float normalised = p->convertTo0to1 (values[static_cast<std::size_t> (i)]);
        if (normalised != p->getValue())
            p->setValueNotifyingHost (normalised);
    }
}

void ZibVelkaAudioProcessor::settleParameters (HostParameters parameters, const juce::var& hostValues)
{
    if (parameters == HostParameters::fromRestore)
    {
        setParameterValues (restoredParameterValues (model_, hostValues));
        return;
    }
    // Set in the host's call from the same state, and perhaps moved by the
    // host since: the model plays what the host's parameters hold.
    modelFollowsHost (model_);
}
} // namespace zib::velka
