/*
 * Holds the native dialogs and the helpers that documents are read, written and listed with. The
 * dialogs answer later through callbacks, so each callback carries a shared flag that tells
 * whether its dialogs object still exists. saveDocument() chains the steps of a save: choose a
 * name, complete its extension, confirm a replacement if needed, then write and report. In the
 * other direction parseSavedJson() yields a void value on failure, and readNumber() and readInt()
 * bring single values into range.
 */
#include "window/SavedFiles.h"

#include "core/JsonValue.h"
#include "ui/theme/JuceDialogs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace zib::velka
{
NativeFileDialogs::NativeFileDialogs (juce::Component* over) : over_ (over) {}

// Pending callbacks hold their own copy of the shared pointer, so they can still read the flag
// after this object is gone, and then drop the answer.
NativeFileDialogs::~NativeFileDialogs() { *alive = false; }

void NativeFileDialogs::chooseSaveFile (const juce::String& title, const juce::File& startFolder,
                                        const juce::String& pattern, std::function<void (juce::File)> done)
{
    // Kept in a member because the dialog outlives this call; a new chooser of either kind
    // replaces the previous one.
    chooser = zib::ui::dialogs::makeChooser (title, startFolder, pattern, over_);
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    // Captures the flag by value and not this, so a late answer touches no member of a destroyed
    // object.
    zib::ui::dialogs::launch (*chooser, over_, flags, [flag = alive, done = std::move (done)] (const zib::ui::dialogs::FileDialog& fc)
                              {
                                  if (*flag && done)
                                      done (fc.getResult());
                              });
}

void NativeFileDialogs::chooseOpenFile (const juce::String& title, const juce::File& startFolder,
                                        const juce::String& pattern, std::function<void (juce::File)> done)
{
    chooser = zib::ui::dialogs::makeChooser (title, startFolder, pattern, over_);
    // No overwrite warning is requested here, unlike in chooseSaveFile(), since the file is only
    // picked for reading.
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    zib::ui::dialogs::launch (*chooser, over_, flags, [flag = alive, done = std::move (done)] (const zib::ui::dialogs::FileDialog& fc)
                              {
                                  if (*flag && done)
                                      done (fc.getResult());
                              });
}

void NativeFileDialogs::confirmOverwrite (const juce::File& file, std::function<void (bool)> done)
{
    zib::ui::dialogs::askOkCancel (over_, juce::MessageBoxIconType::QuestionIcon, "Replace file?",
                                   "\"" + file.getFileName() + "\" already exists. Do you want to replace it?", "Replace",
                                   "Cancel", [flag = alive, done = std::move (done)] (bool replace) {
                                       // Both buttons lead here: done hears false for Cancel, so
                                       // the caller can tell a refusal from an answer still to
                                       // come.
                                       if (*flag && done)
                                           done (replace);
                                   });
}

void NativeFileDialogs::showWriteFailed (const juce::File& file)
{
    zib::ui::dialogs::showMessage (over_, juce::MessageBoxIconType::WarningIcon, "Could not save",
                                   saved_files::writeFailedMessage (file));
}

void NativeFileDialogs::showLoadReport (const KitLoadReport& report)
{
    // A notice: a load can land while the window is not yet on the screen
    // (its start-up) or while another dialog is up; it waits for its turn.
    zib::ui::dialogs::showNotice (zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon,
                                                                 saved_files::kSamplesNotLoadedTitle,
                                                                 saved_files::loadReportMessage (report)),
                                  over_, {});
}

void NativeFileDialogs::showRestoreReport (const KitLoadReport& report)
{
    // Goes out as a notice like showLoadReport(), but with a key, by which a later restore's
    // report takes the place of this one.
    zib::ui::dialogs::showNotice (zib::ui::dialogs::makeMessage (juce::MessageBoxIconType::WarningIcon,
                                                                 saved_files::kSamplesNotLoadedTitle,
                                                                 saved_files::loadReportMessage (report)),
                                  over_, {}, saved_files::kRestoreReportKey);
}

void NativeFileDialogs::showSampleNotLoaded (const juce::File& file, const juce::String& reason, int padNumber)
{
    zib::ui::dialogs::showMessage (over_, juce::MessageBoxIconType::WarningIcon, saved_files::kSampleNotLoadedTitle,
                                   saved_files::sampleNotLoadedMessage (file, reason, padNumber));
}

namespace saved_files
{
juce::String writeFailedMessage (const juce::File& file)
{
    return "The file could not be written:\n" + file.getFullPathName();
}

juce::String loadReportMessage (const KitLoadReport& report)
{
    // Pad order, as the grid numbers them: a document may name a pad's
    // missing sample and another pad's unreadable one in any order.
    std::vector<std::pair<const SampleRefusal*, const char*>> lines;
    // The entries point into the report, which stays alive for the whole call; the text beside
    // each is used only when the refusal gives no reason.
    for (const auto& missing : report.missingSamples)
        lines.emplace_back (&missing, "not found");
    for (const auto& unloaded : report.unloadedSamples)
        lines.emplace_back (&unloaded, "could not be loaded");
    // Stable, so if one pad is in both lists its missing sample stays ahead of its unreadable one.
    std::stable_sort (lines.begin(), lines.end(), [] (const auto& a, const auto& b) { return a.first->pad < b.first->pad; });

    juce::String text (report.refusedPads == KitLoadReport::RefusedPads::kept
                           ? "These pads kept what they had; their new samples could not be loaded:"
                           : "These pads were left without a sample:");
    // Pads count from 0 in the report and from 1 in the text: a missing sample on pad 3 without a
    // reason reads "Pad 4: ", its reference, then " - not found".
    for (const auto& [refusal, fallback] : lines)
        text << "\nPad " << (refusal->pad + 1) << ": " << refusal->reference << " - "
             << (refusal->reason.isNotEmpty() ? refusal->reason : juce::String (fallback));
    return text;
}

juce::String sampleNotLoadedMessage (const juce::File& file, const juce::String& reason, int padNumber)
{
    return "Pad " + juce::String (padNumber) + " was left as it was. This sample could not be loaded: " + reason + "\n"
           + file.getFileName();
}

// Every failure (no such file, a failed read, no complete value, a parse error) gives a void var.
// Callers need only one test: ring_presets::applyState(), for example, finds no object in it and
// leaves the model alone.
juce::var parseSavedJson (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return {};

    const auto text = data.toString().toStdString();
    const auto last = lastJsonValue (text);
    if (last.empty())
        return {};

    return zib::ui::json::parse (last.data(), last.size());
}

juce::String jsonLine (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}

bool writeText (const juce::File& file, const juce::String& text)
{
    // The two false arguments select UTF-8 without a byte order mark, the encoding
    // parseSavedJson() reads.
    return file.replaceWithText (text, false, false, "\r\n");
}

juce::File withExtension (const juce::File& chosen, const juce::String& extension)
{
    // An empty File passes through, so a cancelled choice does not turn into a name. JUCE compares
    // the extension without regard to case. With "zrings", "groove" and "groove.v2" both become
    // "groove.zrings".
    if (chosen == juce::File() || chosen.hasFileExtension (extension))
        return chosen;
    return chosen.withFileExtension (extension);
}

bool writeAndReport (FileDialogs& dialogs, const juce::File& file, const juce::String& text)
{
    const bool written = writeText (file, text);
    if (! written)
        dialogs.showWriteFailed (file);
    return written;
}

// Returns once the chooser is launched; the rest may run later from its callback. dialogs is
// captured by reference and must live until the last answer, while the extension and both
// functions are moved or copied into the callbacks. makeText runs only at the moment of writing,
// so changes made while a dialog was open are included.
void saveDocument (FileDialogs& dialogs, const juce::String& title, const juce::String& extension,
                   const juce::File& startFolder, std::function<juce::String()> makeText,
                   std::function<void (const juce::File&, bool)> finished)
{
    dialogs.chooseSaveFile (title, startFolder, "*." + extension,
                            [&dialogs, extension, makeText = std::move (makeText), finished = std::move (finished)] (juce::File chosen)
                            {
                                if (chosen == juce::File())
                                    return;

                                const auto target = withExtension (chosen, extension);
                                // Copies what it needs, because the confirmation may be answered
                                // after this callback has returned. An unset makeText writes an
                                // empty file, and finished is called after a failed write too,
                                // with false.
                                auto write = [&dialogs, target, makeText, finished]
                                {
                                    const bool written = writeAndReport (dialogs, target, makeText ? makeText() : juce::String());
                                    if (finished)
                                        finished (target, written);
                                };

                                // The chooser asked only about the name as typed.
                                if (target != chosen && target.exists())
                                {
                                    dialogs.confirmOverwrite (target, [write] (bool replace)
                                                              {
                                                                  if (replace)
                                                                      write();
                                                              });
                                    // The confirmation now owns the write; going on would replace
                                    // the file before the user has answered.
                                    return;
                                }
                                write();
                            });
}

juce::Array<juce::File> listDocuments (const juce::File& folder, const juce::String& extension)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // The search does not enter subfolders. getFileExtension() includes the dot, hence the "." in
    // the comparison, which is case-sensitive.
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes))
        if (f.getFileExtension() == "." + extension)
            files.add (f);

    // Gives an order independent of how the file system lists the folder, so
    // RingPresetChooser::relist() can tell an unchanged folder by comparing arrays. Capitals sort
    // ahead of small letters: "Zed" comes before "alpha".
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
    return files;
}

int stepIndex (int n, int index, int delta)
{
    if (n <= 0)
        return -1;
    // With nothing selected, next starts at the first item and previous at the last.
    if (index < 0 || index >= n)
        return delta < 0 ? n - 1 : 0;
    // In C++ the remainder of a negative number is negative, so n is added before the second
    // remainder. With n 7, stepping back from 0 gives -1, then 6; stepping on from 6 gives 7, then
    // 0.
    return ((index + delta) % n + n) % n;
}

double readNumber (const juce::var& value, double fallback, double lo, double hi)
{
    // Void, objects and arrays match no branch and keep the fallback. Text without a leading
    // number counts as 0, not as the fallback, so "abc" read for a ring's n ends at the lower
    // limit 2.
    double x = fallback;
    if (value.isString())
        x = value.toString().getDoubleValue();
    else if (value.isBool())
        x = static_cast<bool> (value) ? 1.0 : 0.0;
    else if (value.isInt() || value.isInt64() || value.isDouble())
        x = static_cast<double> (value);

    // Has to come before the clamp: comparisons with NaN are false, so std::clamp would hand it
    // through.
    if (std::isnan (x))
        x = fallback;
    // The fallback is limited too, so it need not lie within lo..hi; lo must not exceed hi.
    return std::clamp (x, lo, hi);
}

// Limiting first keeps the cast within int, where converting an oversized double would be
// undefined. With limits 2..32, 1e12 gives 32 and 3.9 gives 3.
int readInt (const juce::var& value, int fallback, int lo, int hi)
{
    // Truncated toward zero like the variant, but only after the limits.
    return static_cast<int> (std::trunc (readNumber (value, fallback, lo, hi)));
}
} // namespace saved_files
} // namespace zib::velka
