#pragma once

// Where the controls of the bundle's editor are at a size, read from an
// editor of the test's own process laid out at that size (the same code),
// for tests that click the bundle's editor through the X server.

#include "plugin/DrumPluginEditor.h"
#include "support/PreparedProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace zib::test
{
// read (editor) gets the editor laid out at size; its answer is returned.
template <typename Read>
auto readEditorAt (juce::Point<int> size, Read&& read)
{
    // Any rate and block: the layout does not hang on them.
    auto processor = preparedProcessor (nullptr, 48000.0, 512);
    zib::velka::DrumPluginEditor editor (*processor);
    editor.setSize (size.x, size.y);
    return std::forward<Read> (read) (editor);
}
} // namespace zib::test
