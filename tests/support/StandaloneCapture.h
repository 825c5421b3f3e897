#pragma once

// Runs the Standalone app on a private X server and captures its window with
// xwininfo and ImageMagick's import (scripts/setup-deps.sh installs both).
// The private server keeps a capture, which grabs its X server, from stalling
// the other test processes that share the test command's display; every tool
// run is bounded, so a stuck tool cannot hang the test. What a test waits
// for (the window, its size, a file the app writes) it polls, with ceilings
// generous enough for a loaded two-core machine.

#include "support/ChildRun.h"
#include "support/PrivateDesktop.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>

namespace velka::test
{
// A ceiling for one run of a tool (xwininfo, import, xdotool, xprop).
inline constexpr int kToolCeilingMs = 60000;
// A ceiling for the app to start and show its window, or to reach a state
// it is driven to (a dialog up or closed, a file written).
inline constexpr int kAppCeilingMs = 90000;

// Runs a command with DISPLAY set to the given display; a command that does
// not finish within the time is ended. Returns what it printed.
inline juce::String runOnDisplay (const juce::String& display, const juce::StringArray& command, int timeoutMs = kToolCeilingMs)
{
    juce::StringArray withDisplay { "env", "DISPLAY=" + display };
    withDisplay.addArray (command);
    juce::ChildProcess process;
    if (! process.start (withDisplay, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    return zib::test::readUntilEnd (process, timeoutMs).text;
}

// Checks the condition every pollMs until it holds or the ceiling passes;
// returns its last value. For what another process does: nothing of this
// process's message loop is run.
inline bool pollUntil (const std::function<bool()>& condition, int ceilingMs = kAppCeilingMs, int pollMs = 200)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ceilingMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();
        juce::Thread::sleep (pollMs);
    }
    return true;
}

// What an app run starts from: the private HOME and, inside it, a drum pack
// folder (VELKA_PACK_DIR) holding one short synthesised sound, so the app
// opens with a loaded pad instead of the sample-pack offer over its window.
// Returns the "NAME=value" words for env.
inline juce::StringArray appEnvironment (const juce::File& home)
{
    const auto pack = home.getChildFile ("pack");
    pack.createDirectory();
    juce::AudioBuffer<float> tone (1, 4800);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * std::exp (-static_cast<float> (i) / 900.0f) * std::sin (0.03f * static_cast<float> (i)));
    auto* stream = new juce::FileOutputStream (pack.getChildFile ("808 Kick.wav"));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream->openedOk() ? wav.createWriterFor (stream, 48000.0, 1, 16, {}, 0) : nullptr);
    if (writer == nullptr)
        delete stream;
    else
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    return { "HOME=" + home.getFullPathName(), "VELKA_PACK_DIR=" + pack.getFullPathName() };
}

inline bool toolExists (const char* name)
{
    return runOnDisplay ({}, { "sh", "-c", juce::String ("command -v ") + name }).trim().isNotEmpty();
}

// A private Xvfb (1920 x 1080) on a free display number, which Xvfb picks
// itself; display() is empty when it could not start.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        constexpr int kReport = 3;
        server_ = std::make_unique<zib::test::Spawned> (
            std::vector<std::string> { "Xvfb", "-displayfd", std::to_string (kReport), "-screen", "0", "1920x1080x24", "-nolisten", "tcp" },
            kReport);
        const auto number = juce::String (server_->readLine (zib::test::PrivateDesktop::kStartCeilingMs)).trim();
        if (number.isNotEmpty() && number.containsOnly ("0123456789") && server_->running())
            display_ = ":" + number;
    }

    const juce::String& display() const { return display_; }

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

private:
    std::unique_ptr<zib::test::Spawned> server_;
    juce::String display_;
};

// The X id and size of a top-level window, from xwininfo's tree.
struct XWindowInfo
{
    juce::String id;
    int width = 0, height = 0;
};

inline XWindowInfo findWindowNamed (const juce::String& display, const juce::String& name)
{
    for (const auto& line : juce::StringArray::fromLines (runOnDisplay (display, { "xwininfo", "-root", "-tree" })))
    {
        if (! line.contains ("\"" + name + "\": ("))
            continue;
        auto tokens = juce::StringArray::fromTokens (line.fromLastOccurrenceOf (")", false, false), " ", {});
        tokens.removeEmptyStrings();
        if (tokens.isEmpty())
            continue;
        const auto size = tokens[0].upToFirstOccurrenceOf ("+", false, false);
        return { line.trim().upToFirstOccurrenceOf (" ", false, false), size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                 size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
    }
    return {};
}

// Whether the window is on screen (mapped and viewable), not only made: an
// app makes its window a while before it shows it.
inline bool isViewable (const juce::String& display, const juce::String& id)
{
    return id.isNotEmpty() && runOnDisplay (display, { "xwininfo", "-id", id }).contains ("Map State: IsViewable");
}

// Whether the window (an X id as xwininfo gives it) has the X input focus,
// itself or a window inside it.
inline bool hasInputFocus (const juce::String& display, const juce::String& id)
{
    const auto focused = runOnDisplay (display, { "xdotool", "getwindowfocus" }).trim();
    if (id.isEmpty() || focused.isEmpty() || ! focused.containsOnly ("0123456789"))
        return false;
    const auto wanted = id.getHexValue64();
    if (focused.getLargeIntValue() == wanted)
        return true;
    // A window inside it: its ancestors, as xwininfo lists them.
    const auto tree = runOnDisplay (display, { "xwininfo", "-children", "-id", juce::String::toHexString (focused.getLargeIntValue()) });
    return tree.contains ("Parent window id: " + id + " ") || tree.contains ("Parent window id: " + id + "\n");
}

// The Standalone started on its own private X server from a private HOME
// (appEnvironment), and its window once that shows. The app is ended and the
// home removed when the object goes; a home given to it is the caller's,
// so a second run can start from what the first one left.
class StandaloneRun
{
public:
    StandaloneRun() = default;
    explicit StandaloneRun (const juce::File& home) : givenHome_ (home) {}
    ~StandaloneRun()
    {
        process_.kill();
        if (givenHome_ == juce::File())
            home_.getFile().deleteRecursively();
    }

    // Empty when the app runs and its window is on screen (made and mapped)
    // within the ceiling, else what went wrong. prepare (when set) sees the
    // home, its pack folder made, before the app starts.
    juce::String start (const juce::File& app, const std::function<void (const juce::File& home)>& prepare = {},
                        int ceilingMs = kAppCeilingMs)
    {
        if (! app.existsAsFile())
            return "no app at " + app.getFullPathName();
        if (server_.display().isEmpty())
            return "Xvfb -displayfd gave no display";
        if (! home().createDirectory())
            return "no private home at " + home().getFullPathName();
        juce::StringArray command { "env" };
        command.addArray (appEnvironment (home()));
        if (prepare)
            prepare (home());
        command.add ("DISPLAY=" + server_.display());
        command.add (app.getFullPathName());
        if (! process_.start (command, 0))
            return "the app did not start";

        // The window is made once the app has built its editor, and shown
        // once the instance has loaded its pads.
        if (! pollUntil ([this] { return ! process_.isRunning() || isViewable (server_.display(), findWindow().id); }, ceilingMs))
            return "no window on screen within " + juce::String (ceilingMs) + " ms:\n" + run ({ "xwininfo", "-root", "-tree" });
        if (! process_.isRunning())
            return "the app ended before it showed its window";
        return {};
    }

    // The app's window with this title as it is now (id empty when there is none).
    XWindowInfo findWindow (const juce::String& title = "ZIB Velka") const { return findWindowNamed (server_.display(), title); }
    juce::String run (const juce::StringArray& command) const { return runOnDisplay (server_.display(), command); }
    bool isRunning() { return process_.isRunning(); }
    void stop() { process_.kill(); }
    juce::File home() const { return givenHome_ != juce::File() ? givenHome_ : home_.getFile(); }

    StandaloneRun (const StandaloneRun&) = delete;
    StandaloneRun& operator= (const StandaloneRun&) = delete;

private:
    PrivateXServer server_;
    juce::TemporaryFile home_;
    juce::File givenHome_;
    juce::ChildProcess process_;
};
} // namespace velka::test
