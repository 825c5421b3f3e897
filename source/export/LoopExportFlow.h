#pragma once

// The window's side of a loop export: the export button, the options card
// over a dimming backdrop, the file chooser, the confirmations before files
// are replaced, one background job that plans, renders and writes the WAV
// and MIDI files, and the result back on the message thread. The window owns
// one flow, places its button and gives it its area; the flow adds the
// backdrop to the window itself. Everything but the job runs on the message
// thread; the job owns copies of all it needs and touches nothing of the flow.

#include "core/Model.h"
#include "export/LoopExportCard.h"
#include "export/loop/LoopExport.h"
#include "ui/theme/JuceDialogs.h"
#include "ui/toolkit/DialogBackdrop.h"
#include "ui/toolkit/RuledButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace zib::velka
{
class DrumEngine;
class DrumUiHost;

class LoopExportFlow : private juce::ComponentListener
{
public:
    using Options = zib::ui::LoopExportCard::Options;

    // What the flow reads of its host, on the message thread.
    struct Sources
    {
        std::function<Model()> model;                   // the message-side model
        std::function<DrumEngine*()> engine;            // the live engine, may be null
        std::function<std::optional<double>()> hostBpm; // the host's tempo while it reports one
    };

    // How a finished job came out.
    struct Outcome
    {
        bool ok = false;
        juce::String message; // the failure text; empty when ok
    };

    // Everything one job works on; plain data, safe to hand to a worker.
    struct Job
    {
        Model model;
        std::shared_ptr<DrumEngine> engine;
        std::shared_ptr<const std::vector<loop_export::PadEvent>> events;
        std::int64_t ticks = 0;
        int passes = 1;
        double sampleRate = 48000.0;
        juce::File target;
        double lengthQ = 0.0;
        Options options;
    };

    LoopExportFlow (juce::Component& window, Sources sources);
    // Reads the host bridge: its model, its engine and, while the host drives
    // the transport, the host's tempo.
    LoopExportFlow (juce::Component& window, DrumUiHost& host);
    // Waits for a running job: its code must not be unloaded under it.
    ~LoopExportFlow() override;

    // The flow's own export button; a window that lays out a button of its
    // own hands that one over with useButton.
    zib::ui::RuledButton exportButton { "Export Audio Loop" };
    zib::ui::LoopExportCard card;

    // Makes the button the export button: its clicks open the card, and it
    // shows "Exporting" and is disabled while a job runs.
    void useButton (juce::Button& button);

    // Opens the card; nothing while an export runs.
    void exportLoop();
    // Asks for the WAV file, confirms files to be replaced, then writeLoop.
    void chooseExportFile (const Options& options);
    // Plans the loop and starts the job.
    void writeLoop (const juce::File& wavFile, const Options& options);
    void finishExport (const Outcome& outcome, const juce::File& wavFile);

    bool isExporting() const noexcept { return exporting_; }
    bool isCardShown() const noexcept { return backdrop_ != nullptr && backdrop_->isVisible(); }
    const Options& rememberedOptions() const noexcept { return remembered_; }
    const juce::File& exportFolder() const noexcept { return exportFolder_; }
    // The tempo of an export: the host's while it reports one, else the model's.
    double exportTempo (const Model& model) const;
    // "ZIB Velka Loop - 120 BPM.wav".
    static juce::String defaultFileName (double bpm);
    // The folder the chooser opens in.
    juce::File startFolder() const;
    // Waits until the running job (if any) has finished its work; its result
    // still arrives through the message loop.
    void waitForJob();

    // Seams the window leaves at their defaults and tests replace.
    // Shows a save dialog; calls done with the chosen file or an empty one.
    std::function<void (const juce::File& folder, const juce::String& name, std::function<void (const juce::File&)> done)> browse;
    // Asks whether to go on; calls done with the answer.
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)> done)> confirm;
    std::function<void (const juce::String& title, const juce::String& message)> showWarning;

    // The job's work, on whichever thread runs it.
    static Outcome runJob (const Job& job);
    static bool writeLoopWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate,
                              int bitsPerSample);
    static bool writeLoopMidi (const juce::File& file, const Model& model, const std::vector<loop_export::PadEvent>& events,
                               double lengthQ);

    // The backdrop that dims the window under the card and keeps every
    // click and key from the window while it shows.
    class ExportBackdrop : public zib::ui::DialogBackdrop
    {
    public:
        void paint (juce::Graphics& g) override;
        void resized() override;
    };
    ExportBackdrop* backdrop() const noexcept { return backdrop_.get(); }

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void hideCard();
    void setExporting (bool on);
    void confirmReplacing (const juce::File& wavFile, bool chooserConfirmedWav, const Options& options);

    juce::Component& window_;
    Sources sources_;
    juce::Component::SafePointer<juce::Button> button_;
    bool exporting_ = false;
    Options remembered_;
    juce::File exportFolder_;
    std::unique_ptr<ExportBackdrop> backdrop_;
    std::unique_ptr<zib::ui::dialogs::FileDialog> chooser_;
    std::thread job_;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopExportFlow)
    JUCE_DECLARE_NON_COPYABLE (LoopExportFlow)
};
} // namespace zib::velka
