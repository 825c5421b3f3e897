/*
 * Carries an export from the button click to the finished files as a chain of callbacks:
 * exportLoop shows the card, its Export leads to chooseExportFile, then come confirmReplacing,
 * writeLoop, the worker's runJob and at last finishExport. The steps after a dialog or the job
 * hold a weak reference, so an answer that arrives once the flow is gone does nothing. writeLoop
 * reads the model afresh, so it exports the pattern as it stands then, not as the card found it.
 * exporting_ spans writeLoop to finishExport and keeps two jobs from overlapping.
 */
#include "export/LoopExportFlow.h"

#include "dsp/TransportClock.h"
#include "dsp/engine/DrumEngine.h"
#include "host/DrumUiHost.h"
#include "ui/theme/JuceDialogs.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace zib::velka
{
namespace
{
constexpr int kCardWidth = 460;
// These are the limits that loop_export keeps in ticks: 64 bars are kLongCycleTicks (1024 / 16),
// and the 16 bars below are kLongCycleLoopTicks (256 / 16). Change them together, or the card
// proposes another length than loopTicks picks.
constexpr int kBarLimit = 64;
constexpr int kProposedBars = 16;
constexpr int kMinPasses = 1;
constexpr int kMaxPasses = 8;
constexpr double kDefaultSampleRate = 48000.0;
constexpr int kStreamBuffer = 32768;
constexpr float kBackdropAlpha = 0.35f;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kQuartersPerTick = 0.25;
const char* const kIdleText = "Export Audio Loop";
const char* const kBusyText = "Exporting";
const char* const kTooLongText = "The loop is too long to render in memory. Choose fewer loops, a shorter length or a faster tempo.";

// Appends instead of replacing, so a dot in the name survives: "take.2" becomes "take.2.wav". The
// test ignores case, so "beat.WAV" stays as it is.
juce::File withWavExtension (const juce::File& chosen)
{
    return chosen.hasFileExtension ("wav") ? chosen : juce::File (chosen.getFullPathName() + ".wav");
}

juce::String quoted (const juce::File& f) { return "\"" + f.getFileName() + "\""; }
} // namespace

LoopExportFlow::LoopExportFlow (juce::Component& window, Sources sources)
    : window_ (window), sources_ (std::move (sources))
{
    useButton (exportButton);

    browse = [this] (const juce::File& folder, const juce::String& name, std::function<void (const juce::File&)> done) {
        chooser_ = zib::ui::dialogs::makeChooser ("Export Audio Loop", folder.getChildFile (name), "*.wav", &window_);
        zib::ui::dialogs::launch (*chooser_, &window_,
                                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting,
                                  [done = std::move (done)] (const zib::ui::dialogs::FileDialog& chooser) { done (chooser.getResult()); });
    };
    confirm = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> done) {
        zib::ui::dialogs::askOkCancel (&window_, juce::MessageBoxIconType::WarningIcon, title, message, "Replace", "Cancel",
                                       std::move (done));
    };
    showWarning = [this] (const juce::String& title, const juce::String& message) {
        zib::ui::dialogs::showMessage (&window_, juce::MessageBoxIconType::WarningIcon, title, message);
    };
}

// The lambdas hold host by reference, so it must outlive the flow. Unless the transport's source
// is Host no tempo is returned, and exportTempo then falls back to the model's.
LoopExportFlow::LoopExportFlow (juce::Component& window, DrumUiHost& host)
    : LoopExportFlow (window, Sources {
                                  [&host] { return host.model(); },
                                  [&host] { return host.engine(); },
                                  [&host]() -> std::optional<double> {
                                      auto& transport = host.transport();
                                      if (transport.source.load (std::memory_order_relaxed) != zib::dsp::Transport::Source::Host)
                                          return std::nullopt;
                                      return transport.bpm.load (std::memory_order_relaxed);
                                  } })
{
}

LoopExportFlow::~LoopExportFlow()
{
    window_.removeComponentListener (this);
    if (backdrop_ != nullptr)
        window_.removeChildComponent (backdrop_.get());
    // Destroying a std::thread that is still joinable ends the program, so the job is joined
    // before the members go. Its posted result then finds the weak reference empty.
    waitForJob();
}

void LoopExportFlow::useButton (juce::Button& button)
{
    if (button_ != nullptr && button_ != &button)
        button_->onClick = nullptr;
    button_ = &button;
    button.setButtonText (exporting_ ? kBusyText : kIdleText);
    button.setTooltip ("Save the loop played 3 times with its tail as a WAV, plus its MIDI file");
    button.setEnabled (! exporting_);
    button.onClick = [this] { exportLoop(); };
}

double LoopExportFlow::exportTempo (const Model& model) const
{
    if (sources_.hostBpm)
        if (const auto bpm = sources_.hostBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
            return *bpm;
    return model.bpm;
}

// The clamp keeps the cast to long long in range, and a tempo that is not finite puts 0 in the
// name.
juce::String LoopExportFlow::defaultFileName (double bpm)
{
    // Halves go to the even neighbour (120.5 -> 120, 121.5 -> 122) in the
    // default rounding mode.
    const double whole = std::isfinite (bpm) ? std::nearbyint (std::clamp (bpm, -1.0e6, 1.0e6)) : 0.0;
    return "ZIB Velka Loop - " + juce::String (static_cast<long long> (whole)) + " BPM." + "wav";
}

juce::File LoopExportFlow::startFolder() const
{
    return exportFolder_.isDirectory() ? exportFolder_ : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

void LoopExportFlow::exportLoop()
{
    if (exporting_)
        return;

    const Model model = sources_.model();
    // Ticks become bars, so a cycle of 40 ticks is passed as 2.5. The card must know the cycle
    // before the stepper is read and the options are set below.
    card.setCycleBars (static_cast<double> (loop_export::cycleTicks (model)) / loop_export::kTicksPerBar, kBarLimit, kProposedBars);

    Options options = remembered_;
    // A remembered 0 asks for the whole cycle; if the stepper stands at a bar count after
    // setCycleBars, that count goes in instead.
    if (card.lengthStepper.value() >= 1 && options.lengthBars == 0)
        options.lengthBars = card.lengthStepper.value();
    card.setOptions (options);

    // Built on the first opening and then kept, so the listener is added once. The backdrop shows
    // card without owning it.
    if (backdrop_ == nullptr)
    {
        backdrop_ = std::make_unique<ExportBackdrop>();
        backdrop_->onClick = [this] { hideCard(); };
        backdrop_->addAndMakeVisible (card);
        card.onCancel = [this] { hideCard(); };
        card.onExport = [this] (const Options& confirmed) {
            remembered_ = confirmed;
            hideCard();
            chooseExportFile (confirmed);
        };
        window_.addChildComponent (*backdrop_);
        window_.addComponentListener (this);
    }

    backdrop_->showOver (card);
}

void LoopExportFlow::hideCard()
{
    if (backdrop_ != nullptr)
        backdrop_->hide();
}

void LoopExportFlow::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (&component == &window_ && wasResized && backdrop_ != nullptr)
        backdrop_->setBounds (window_.getLocalBounds());
}

void LoopExportFlow::chooseExportFile (const Options& options)
{
    const Model model = sources_.model();
    juce::WeakReference<LoopExportFlow> weak (this);
    browse (startFolder(), defaultFileName (exportTempo (model)), [weak, options] (const juce::File& chosen) {
        auto* flow = weak.get();
        if (flow == nullptr || chosen == juce::File())
            return;
        const auto wavFile = withWavExtension (chosen);
        // The folder is remembered even if the user then declines to replace a file. Comparing
        // with the chosen name tells whether the chooser's own warning covered this file: if
        // "beat" became "beat.wav", it did not.
        flow->exportFolder_ = wavFile.getParentDirectory();
        flow->confirmReplacing (wavFile, wavFile == chosen, options);
    });
}

void LoopExportFlow::confirmReplacing (const juce::File& wavFile, bool chooserConfirmedWav, const Options& options)
{
    // The chooser warns only about the name it was given: a name typed without
    // ".wav" and the MIDI file beside it would be replaced unasked.
    juce::Array<juce::File> existing;
    if (! chooserConfirmedWav && wavFile.exists())
        existing.add (wavFile);
    if (options.midiFile && wavFile.withFileExtension ("mid").exists())
        existing.add (wavFile.withFileExtension ("mid"));

    if (existing.isEmpty())
    {
        writeLoop (wavFile, options);
        return;
    }

    const auto message = existing.size() == 1
                             ? quoted (existing[0]) + " already exists. Do you want to replace it?"
                             : quoted (existing[0]) + " and " + quoted (existing[1]) + " already exist. Do you want to replace them?";
    juce::WeakReference<LoopExportFlow> weak (this);
    confirm ("Replace Existing File", message, [weak, wavFile, options] (bool replace) {
        // Another export may have started while the question was open.
        if (auto* flow = weak.get(); flow != nullptr && replace && ! flow->exporting_)
            flow->writeLoop (wavFile, options);
    });
}

void LoopExportFlow::writeLoop (const juce::File& wavFile, const Options& options)
{
    if (exporting_)
        return;

    Job job;
    job.model = sources_.model();
    // The tempo is fixed here in the job's copy, so the audio, the MIDI file and the length
    // conversion share one value even if the host's tempo changes during the render.
    job.model.bpm = exportTempo (job.model);
    job.ticks = static_cast<std::int64_t> (loop_export::loopTicks (job.model, options.lengthBars));
    job.passes = std::clamp (options.loops, kMinPasses, kMaxPasses);
    job.events = std::make_shared<const std::vector<loop_export::PadEvent>> (loop_export::collect (job.model, job.ticks, job.passes));

    DrumEngine* live = sources_.engine ? sources_.engine() : nullptr;
    job.sampleRate = live != nullptr && live->getSampleRate() > 0.0f ? static_cast<double> (live->getSampleRate()) : kDefaultSampleRate;
    job.engine = std::make_shared<DrumEngine>();
    job.engine->prepare (static_cast<float> (job.sampleRate));
    if (live != nullptr)
        job.engine->copySettingsForOffline (*live, options.withFx);

    job.target = wavFile;
    // Length of all passes in quarter notes: 2 bars are 32 ticks, and 32 * 0.25 * 3 passes gives
    // 24.
    job.lengthQ = static_cast<double> (job.ticks) * kQuartersPerTick * job.passes;
    job.options = options;

    setExporting (true);
    // Assigning to a std::thread that is still joinable would end the program, so an earlier
    // thread is joined first.
    waitForJob();
    juce::WeakReference<LoopExportFlow> weak (this);
    job_ = std::thread ([job = std::move (job), weak]() mutable {
        const auto outcome = runJob (job);
        const auto target = job.target;
        // The engine may go here or on the message thread, whichever is last.
        job = Job {};
        juce::MessageManager::callAsync ([weak, outcome, target] {
            if (auto* flow = weak.get())
                flow->finishExport (outcome, target);
        });
    });
}

void LoopExportFlow::waitForJob()
{
    if (job_.joinable())
        job_.join();
}

void LoopExportFlow::setExporting (bool on)
{
    exporting_ = on;
    if (button_ != nullptr)
    {
        button_->setButtonText (on ? kBusyText : kIdleText);
        button_->setEnabled (! on);
    }
}

void LoopExportFlow::finishExport (const Outcome& outcome, const juce::File& wavFile)
{
    // The worker has already posted its result, so this join is short; it comes before exporting_
    // is cleared and the next job may start.
    waitForJob();
    setExporting (false);
    if (! outcome.ok && showWarning)
        showWarning ("Export Failed", outcome.message.isNotEmpty() ? outcome.message : "Could not write " + wavFile.getFullPathName());
}

LoopExportFlow::Outcome LoopExportFlow::runJob (const Job& job)
{
    try
    {
        std::vector<std::vector<float>> channels;
        static const std::vector<loop_export::PadEvent> none;
        const auto result = loop_export::renderAudio (*job.engine, job.model, job.events != nullptr ? *job.events : none, job.ticks,
                                                      job.sampleRate, channels, job.passes, job.options.tail);
        if (job.options.normalize)
            zib::dsp::loop_render::normalise (channels);

        // Only 16 and 32 pass through; a value such as 20 becomes 24.
        const int bits = job.options.bitDepth == 16 || job.options.bitDepth == 32 ? job.options.bitDepth : 24;
        bool ok = writeLoopWav (job.target, channels, job.sampleRate, bits);
        if (job.options.midiFile)
        {
            // Turns the rendered samples back into quarter notes: 480000 samples at 48000 Hz and
            // 120 BPM are 10 s, or 20 quarters. The floor of 1 BPM matches the tempo renderAudio
            // plays at. Taking the larger of this and lengthQ makes the MIDI file cover the tail
            // as well as all passes.
            const double renderedQ = static_cast<double> (result.totalSamples) / job.sampleRate * std::max (job.model.bpm, 1.0) / kSecondsPerMinute;
            // ok stands last in the expression so that the MIDI file is attempted even when the
            // WAV failed.
            ok = writeLoopMidi (job.target.withFileExtension ("mid"), job.model, job.events != nullptr ? *job.events : none,
                                std::max (renderedQ, job.lengthQ))
                 && ok;
        }
        return { ok, {} };
    }
    catch (const std::length_error&)
    {
        return { false, kTooLongText };
    }
    catch (const std::bad_alloc&)
    {
        return { false, kTooLongText };
    }
}

// Writes to a temporary file that replaces the target only as the last step, so a failure on the
// way there leaves an existing file as it was.
bool LoopExportFlow::writeLoopWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate,
                                   int bitsPerSample)
{
    if (channels.empty())
        return false;
    juce::TemporaryFile temp (file);
    auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile(), kStreamBuffer);
    if (! stream->openedOk())
        return false;
    // The writer takes the stream over, but the stream's status is still needed after the last
    // write; this pointer is valid until writer.reset().
    auto* rawStream = stream.get();

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (rawStream, sampleRate, static_cast<unsigned int> (channels.size()), bitsPerSample, {}, 0));
    if (writer == nullptr)
        return false; // the stream was not taken over: unique_ptr still owns it
    stream.release();

    std::vector<const float*> pointers;
    for (const auto& ch : channels)
        pointers.push_back (ch.data());
    // The writer reads the same number of frames from each channel, so one shorter than the first
    // would be read past its end.
    const auto frames = channels.front().size();
    for (const auto& ch : channels)
        if (ch.size() < frames)
            return false;

    // The frame count is narrowed to int, so a larger one must fail before the cast is reached.
    bool ok = frames <= static_cast<size_t> (std::numeric_limits<int>::max())
              && writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()), static_cast<int> (frames));
    ok = writer->flush() && ok;
    ok = rawStream->getStatus().wasOk() && ok;
    // Deletes the writer and with it the stream, so the file is complete and closed before it
    // replaces the target.
    writer.reset();
    return ok && temp.overwriteTargetFileWithTemporary();
}

bool LoopExportFlow::writeLoopMidi (const juce::File& file, const Model& model, const std::vector<loop_export::PadEvent>& events,
                                    double lengthQ)
{
    std::vector<zib::dsp::midi_file::Track> tracks;
    // midiNotes fills tracks, and the notes refer to them by index, so it must run before the list
    // is moved into the options.
    const auto notes = loop_export::midiNotes (model, events, tracks);
    const auto bytes = zib::dsp::midi_file::write (notes, loop_export::midiOptions (model, lengthQ, std::move (tracks)));

    juce::TemporaryFile temp (file);
    {
        // The inner block closes the stream before the temporary file replaces the target.
        juce::FileOutputStream out (temp.getFile(), kStreamBuffer);
        if (! out.openedOk() || ! out.write (bytes.data(), bytes.size()))
            return false;
        out.flush();
        if (! out.getStatus().wasOk())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

void LoopExportFlow::ExportBackdrop::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (kBackdropAlpha));
}

void LoopExportFlow::ExportBackdrop::resized()
{
    // Centres the card at a fixed size: in an area of 800 x 600 it sits at 170, 117. A smaller
    // window gives negative offsets.
    for (auto* child : getChildren())
    {
        const int height = zib::ui::LoopExportCard::kNaturalHeight;
        child->setBounds ((getWidth() - kCardWidth) / 2, (getHeight() - height) / 2, kCardWidth, height);
    }
}
} // namespace zib::velka
