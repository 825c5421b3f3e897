#pragma once

// Keys pressed on the X display the way a keyboard presses them (xdotool,
// through the XTest extension): the window with the X input focus gets a
// key-down and a key-up event from the server, so JUCE sees the key held
// while the press is handled (KeyPress::isCurrentlyDown) and the key-state
// changes come in the order a desktop sends them. typeKey in the widget test
// kit posts the press straight to a window and cannot show faults that hang
// on that order. Hold a ScopedDesktopPeer whose window has the focus.
// Message thread only.

#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace velka::test
{
// Presses and releases each key named (X key names: "Escape", "r",
// "Delete", "1", "bracketright", "Up", "ctrl+z"), in order, then runs the
// message loop until JUCE has handled them. Fails, saying why, when xdotool
// could not run or did not press them.
inline ::testing::AssertionResult pressRealKeys (const juce::StringArray& keyNames)
{
    juce::ChildProcess xdotool;
    juce::StringArray command { "xdotool", "key", "--delay", "30" };
    command.addArray (keyNames);
    if (! xdotool.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return ::testing::AssertionFailure() << "xdotool did not start";
    const bool ended = pumpUntil ([&] { return ! xdotool.isRunning(); });
    pump (60); // the last key's events
    if (! ended)
        return ::testing::AssertionFailure() << "xdotool did not end within " << kWaitCeilingMs << " ms";
    // Read once it has ended (what it says is a line or two).
    if (const auto code = xdotool.getExitCode(); code != 0)
        return ::testing::AssertionFailure() << "xdotool ended with " << static_cast<int> (code) << ": " << xdotool.readAllProcessOutput();
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult pressRealKey (const juce::String& keyName) { return pressRealKeys (juce::StringArray { keyName }); }
} // namespace velka::test
