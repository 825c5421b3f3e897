#pragma once

// The size the Standalone's editor was last given, kept across runs in a
// file of its own ("Standalone.json" in the app's settings folder): JUCE's
// Standalone window keeps its position, not its size. Message thread only.

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace zib::velka
{
class EditorSizeMemory
{
public:
    explicit EditorSizeMemory (juce::File file = defaultFile());

    // ~/.config/ZIB/Velka/Standalone.json
    static juce::File defaultFile();

    // The width and height last saved; nothing when there is no file or it
    // holds no two positive whole numbers "width" and "height".
    std::optional<std::pair<int, int>> load() const;
    // Through a temporary file; a failed write keeps the earlier file.
    bool save (int width, int height) const;

    // Only sizes the user chose are kept. The editor opened at this size: the
    // remembered one, or what the screen left of it, which is no choice.
    void opened (int width, int height);
    // A size the editor settled at: saved (true when written) once it
    // differs from the opening size, and from then on every settled size
    // is, the opening size too.
    bool settled (int width, int height);

    const juce::File& file() const noexcept { return file_; }

private:
    juce::File file_;
    std::pair<int, int> opening_ { 0, 0 };
    bool chosen_ = true; // until opened: every size is the caller's
};
} // namespace zib::velka
