#pragma once

// Whether the desktop can take a window of the plug-in's own (an alert with no
// owner). On an X display without a window manager, JUCE's top-level windows
// ask for window-manager properties that do not exist, and a host that keeps
// Xlib's default error handler exits on the first such error. Editors embedded
// in the host's window are not affected.

namespace zib::velka
{
bool desktopHasWindowManager();
} // namespace zib::velka
