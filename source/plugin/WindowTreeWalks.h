#pragma once

// JUCE's X11 code walks window trees up to the root with XQueryTree: to learn
// whether the window holding the keyboard focus lies inside the editor (on
// every focus message the host's embedding sends) and whether a window moved
// anywhere on the screen holds the editor. The window's dialogs walk the same
// way, reading each window's properties (XGetWindowProperty), to find the
// host's window the window manager keeps them in front of; JUCE reads
// properties of windows of other programs too (clipboard, drag and drop).
// Those windows belong to the host and the window manager, which may destroy
// one between two requests of the walk: closing the plug-in's window does, as
// the window manager drops the frame it had given it. The server then
// answers BadWindow, and inside a host that error goes to the host's own
// error handler (GTK's ends the host). Made tolerant, a walk takes a window
// that has gone as the end of its way ("not the editor's", "no such
// property"), and that one error is kept from the host; every other error
// still reaches the host's handler. Message thread, once an X display is
// open (an editor exists); nothing happens without X.

namespace zib::velka
{
void makeWindowTreeWalksTolerant();
} // namespace zib::velka
