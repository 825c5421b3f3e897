#pragma once

// The Standalone's own settings file (~/.config/ZIB Velka.settings, the
// audio device and the window position), which JUCE's PropertiesFile reads
// with its recursive XML parser when the app starts. Before that, the file
// is held to the bounds of every other file the system reads from disk: a
// regular file, at most json::kMaxBytes, elements nested at most
// kMaxMarkupDepth deep and nothing a lenient parser could read otherwise. A
// file that fails is set aside under a new name (never deleted), and the app
// starts with its defaults. Message thread, before the app's window exists.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace zib::velka::standalone_settings
{
// How the Standalone keeps its settings: applicationName + ".settings" in
// ~/.config, as JUCE's wrapper names the file. The app stores its
// properties with these options and checks the file they name first.
juce::PropertiesFile::Options options (const juce::String& applicationName);

// The file those options name.
juce::File fileFor (const juce::String& applicationName);

// Moves an unsafe settings file aside ("<name>.refused", or the next free
// name like it) and returns where it went; the empty File when the file is
// absent or safe, or could not be moved (then it is left where it is).
juce::File setAsideIfUnsafe (const juce::File& settings);
} // namespace zib::velka::standalone_settings
