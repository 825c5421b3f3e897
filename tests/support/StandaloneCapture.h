#pragma once

// Runs the Standalone app on a private X server and captures its window with
// xwininfo and ImageMagick's import (scripts/setup-deps.sh installs both).
// The private server keeps a capture, which grabs its X server, from stalling
// the other test processes that share the test command's display; every tool
// run is bounded, so a stuck tool cannot hang the test.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>

namespace velka::test
{
// Runs a command with DISPLAY set to the given display; a command that does
// not finish within the time is ended. Returns what it printed.
inline juce::String runOnDisplay (const juce::String& display, const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::StringArray withDisplay { "env", "DISPLAY=" + display };
    withDisplay.addArray (command);
    juce::ChildProcess process;
    if (! process.start (withDisplay, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    juce::MemoryOutputStream output;
    char buffer[4096];
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        const int n = process.readProcessOutput (buffer, sizeof (buffer));
        if (n > 0)
            output.write (buffer, (size_t) n);
        else if (! process.isRunning())
            break;
        else
            juce::Thread::sleep (10);
    }
    process.kill();
    return output.toString();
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

// A private Xvfb (1920 x 1080) on a free display number; display() is empty
// when it could not start.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        if (! server_.start ({ "Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp" },
                             juce::ChildProcess::wantStdOut))
            return;
        juce::String number;
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            char c = 0;
            if (server_.readProcessOutput (&c, 1) == 1)
            {
                if (c == '\n')
                    break;
                number += juce::String::charToString (c);
            }
            else if (! server_.isRunning())
                return;
            else
                juce::Thread::sleep (5);
        }
        number = number.trim();
        if (number.isNotEmpty() && number.containsOnly ("0123456789"))
            display_ = ":" + number;
    }
    ~PrivateXServer() { server_.kill(); }

    const juce::String& display() const { return display_; }

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;

private:
    juce::ChildProcess server_;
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

    // Empty when the app runs and its window showed within waitMs, else what
    // went wrong. prepare (when set) sees the home, its pack folder made,
    // before the app starts.
    juce::String start (const juce::File& app, int waitMs, int pollMs = 250,
                        const std::function<void (const juce::File& home)>& prepare = {})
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
        const auto started = juce::Time::getMillisecondCounterHiRes();
        if (! process_.start (command, 0))
            return "the app did not start";

        // The window appears once the app has built its editor.
        while (window_.id.isEmpty() && juce::Time::getMillisecondCounterHiRes() - started < waitMs)
        {
            juce::Thread::sleep (pollMs);
            window_ = findWindow();
        }
        if (window_.id.isEmpty())
            return "no window:\n" + run ({ "xwininfo", "-root", "-tree" });
        shownAfterMs_ = juce::Time::getMillisecondCounterHiRes() - started;
        return {};
    }

    // Milliseconds from the start of the app to the poll that found its
    // window (to within pollMs and one xwininfo run).
    double shownAfterMs() const noexcept { return shownAfterMs_; }

    // The app's window as it is now (id empty when it is gone).
    XWindowInfo findWindow() const { return findWindowNamed (server_.display(), "ZIB Velka"); }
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
    XWindowInfo window_;
    double shownAfterMs_ = -1.0;
};
} // namespace velka::test
