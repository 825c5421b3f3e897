#pragma once

// Tests that run in a child process of their own test executable: one that
// opens desktop windows on a display the parent prepared, or one whose whole
// output (JUCE's leak report at exit) is checked. Such a test is registered
// only when its child-run variable is set, so no ordinary run lists it as
// skipped; the parent test starts the executable again with the variable
// set and a filter naming it.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace zib::test
{
// Registers suite.name, whose body runs test, in the child run only. Call
// it from a namespace-scope initialiser; returns whether it registered.
inline bool registerChildTest (const char* variable, const char* suite, const char* name, const char* file, int line,
                               std::function<void()> test)
{
    struct Body final : ::testing::Test
    {
        explicit Body (std::function<void()> t) : run (std::move (t)) {}
        void TestBody() override { run(); }
        std::function<void()> run;
    };
    if (std::getenv (variable) == nullptr)
        return false;
    ::testing::RegisterTest (suite, name, nullptr, nullptr, file, line,
                             [test = std::move (test)]() -> ::testing::Test* { return new Body (test); });
    return true;
}

// The same for a fixture: suite.name runs Fixture's SetUp, TestBody and
// TearDown, in the child run only.
template <class Fixture>
bool registerChildFixture (const char* variable, const char* suite, const char* name, const char* file, int line)
{
    if (std::getenv (variable) == nullptr)
        return false;
    ::testing::RegisterTest (suite, name, nullptr, nullptr, file, line, []() -> Fixture* { return new Fixture(); });
    return true;
}

inline bool isChildRun (const char* variable) { return std::getenv (variable) != nullptr; }

// What a child run printed and how it ended.
struct ChildRunResult
{
    bool started = false;
    bool finished = false;
    juce::uint32 exitCode = 0;
    juce::String output;

    bool passed() const { return finished && exitCode == 0 && output.contains ("[  PASSED  ] 1 test"); }
};

// What a started process printed, and whether it ended by itself.
struct ProcessOutput
{
    juce::String text;
    bool ended = false;
};

// Reads what the process prints until it ends; one still running after
// timeoutMs is ended. The reading runs on a thread of its own, since it
// blocks until the process closes its output.
inline ProcessOutput readUntilEnd (juce::ChildProcess& process, int timeoutMs)
{
    std::promise<juce::String> read;
    auto text = read.get_future();
    std::thread reader ([&process, &read] { read.set_value (process.readAllProcessOutput()); });
    ProcessOutput result;
    result.ended = text.wait_for (std::chrono::milliseconds (timeoutMs)) == std::future_status::ready;
    if (! result.ended)
        process.kill();
    reader.join();
    result.text = text.get();
    if (result.ended && ! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        result.ended = false;
    }
    return result;
}

// How long a child run may take: a ceiling against a hang, generous for a
// loaded two-core machine, and below the calling test's own time limit
// (tests/CMakeLists.txt), so a hung child is reported with what it printed.
inline constexpr int kChildRunCeilingMs = 600000;

// Runs this executable again with the variable set, extra "NAME=value"
// environment entries, and only the test suite.name. A child still running
// after timeoutMs is ended (finished stays false).
inline ChildRunResult runChildTest (const char* variable, const juce::String& testName, const juce::StringArray& environment = {},
                                    int timeoutMs = kChildRunCeilingMs)
{
    juce::StringArray command { "env", juce::String (variable) + "=1" };
    command.addArray (environment);
    command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    command.add ("--gtest_filter=" + testName);

    ChildRunResult result;
    juce::ChildProcess child;
    result.started = child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (! result.started)
        return result;
    const auto output = readUntilEnd (child, timeoutMs);
    result.finished = output.ended;
    result.output = output.text;
    result.exitCode = child.getExitCode();
    return result;
}
} // namespace zib::test
