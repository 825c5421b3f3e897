#pragma once

// Every JUCE-side test executable links JuceTestEnvironment.cpp, which
// registers a GoogleTest environment that initialises JUCE's GUI support once
// for the whole run: the test thread becomes the message thread, so tests may
// build components, open editors and host plug-ins without further set-up.
//
// pumpMessages runs the message loop for a while, for tests that wait on
// asynchronous calls or timers.

namespace zib::test
{
void pumpMessages (int milliseconds);
} // namespace zib::test
