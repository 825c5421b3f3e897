#pragma once

// What the window's documents (projects, rhythms, kits, ring presets) share
// on disk: the reader that takes a file's last complete JSON value, the
// one-line JSON writer, CR LF writing through a temporary file, the save
// flow that gives a chosen name its extension, and the listing of a folder's
// documents. Dialogs go through FileDialogs so the flows run headless in
// tests. Message thread only.

#include "ui/theme/JsonReading.h"
#include "ui/theme/JuceDialogs.h"
#include "window/KitLoadReport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zib::velka
{
// The dialogs the file flows show. The asynchronous forms: every answer
// arrives through its callback (possibly after the call returns).
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;

    // A save chooser that asks before overwriting what it was given; a
    // cancelled chooser answers with the empty File.
    virtual void chooseSaveFile (const juce::String& title, const juce::File& startFolder,
                                 const juce::String& pattern, std::function<void (juce::File)> done) = 0;
    virtual void chooseOpenFile (const juce::String& title, const juce::File& startFolder,
                                 const juce::String& pattern, std::function<void (juce::File)> done) = 0;
    // Whether an existing file may be replaced.
    virtual void confirmOverwrite (const juce::File& file, std::function<void (bool)> done) = 0;
    virtual void showWriteFailed (const juce::File& file) = 0;
    // The pads of a load (a document, a rescan, Random Fill) that did not
    // take their samples: each with the sample and why. Called only for a
    // report that names some.
    virtual void showLoadReport (const KitLoadReport& report) = 0;
    // The same for a state the host restored into the open window: it
    // replaces the report of an earlier restore still waiting or on the
    // screen, so browsing a host's presets leaves one report, the latest.
    virtual void showRestoreReport (const KitLoadReport& report) { showLoadReport (report); }
    // A sample the user offered to a pad (pad numbered from 1) that was refused, and why.
    virtual void showSampleNotLoaded (const juce::File& file, const juce::String& reason, int padNumber) = 0;
};

// JUCE's native choosers and alert windows.
class NativeFileDialogs final : public FileDialogs
{
public:
    // The dialogs open over `over` (may be null).
    explicit NativeFileDialogs (juce::Component* over = nullptr);
    ~NativeFileDialogs() override;

    void chooseSaveFile (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                         std::function<void (juce::File)> done) override;
    void chooseOpenFile (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                         std::function<void (juce::File)> done) override;
    void confirmOverwrite (const juce::File& file, std::function<void (bool)> done) override;
    void showWriteFailed (const juce::File& file) override;
    void showLoadReport (const KitLoadReport& report) override;
    void showRestoreReport (const KitLoadReport& report) override;
    void showSampleNotLoaded (const juce::File& file, const juce::String& reason, int padNumber) override;

private:
    juce::Component::SafePointer<juce::Component> over_;
    std::unique_ptr<zib::ui::dialogs::FileDialog> chooser;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

namespace saved_files
{
// The alert texts.
juce::String writeFailedMessage (const juce::File& file);
// One line per pad, pads numbered from 1, the reason last; no brackets of
// its own, so a reason's own brackets never nest.
juce::String loadReportMessage (const KitLoadReport& report);
juce::String sampleNotLoadedMessage (const juce::File& file, const juce::String& reason, int padNumber);
inline constexpr const char* kSampleNotLoadedTitle = "Sample not loaded";
inline constexpr const char* kSamplesNotLoadedTitle = "Samples not loaded";
// The key a restore's report replaces the earlier one's by.
inline constexpr const char* kRestoreReportKey = "host restore report";

// The file's text (UTF-8) cut to its last complete top-level object or
// array and parsed; void when the file cannot be read or does not parse.
juce::var parseSavedJson (const juce::File& file);

// A JSON object; JUCE's own isObject() is also true for arrays.
using zib::ui::json::isObject;

// One line of JSON, numbers with at most 15 decimal places.
juce::String jsonLine (const juce::var& value);

// Replaces the file with text, every line feed written as CR LF, through a
// temporary file so a failed write leaves the earlier file. True on success.
bool writeText (const juce::File& file, const juce::String& text);

// The file a chosen name saves to: the name with the extension (replacing
// any other extension) unless it already has it.
juce::File withExtension (const juce::File& chosen, const juce::String& extension);

// The whole save flow: choose (title, "*." + extension, starting in the
// folder); give the name its extension and, when that names another file
// that exists, ask before replacing it; write makeText(); report a failed
// write. finished (when set) hears the file and whether it was written; a
// cancelled chooser or a refused overwrite ends silently.
void saveDocument (FileDialogs& dialogs, const juce::String& title, const juce::String& extension,
                   const juce::File& startFolder, std::function<juce::String()> makeText,
                   std::function<void (const juce::File&, bool written)> finished = {});

// Writes to a file already decided on, reporting a failure; true on success.
bool writeAndReport (FileDialogs& dialogs, const juce::File& file, const juce::String& text);

// The files "*." + extension directly inside the folder (symbolic links
// followed), sorted by file name with the case-sensitive comparison.
juce::Array<juce::File> listDocuments (const juce::File& folder, const juce::String& extension);

// The chooser position the previous (delta -1) or next (+1) button picks
// among n items from position index (-1 nothing): wraps; -1 when n is 0.
int stepIndex (int n, int index, int delta);

// A number read from a document made finite and limited to lo..hi before any
// integer conversion: text gives its leading number, a boolean 0 or 1,
// anything else fallback; NaN gives fallback, infinities the bounds.
double readNumber (const juce::var& value, double fallback, double lo, double hi);
int readInt (const juce::var& value, int fallback, int lo, int hi);
} // namespace saved_files
} // namespace zib::velka
