#pragma once

// Tests that run in a child process of their own test executable: one that
// opens desktop windows on a display the parent prepared, or one whose whole
// output (JUCE's leak report at exit) is checked. Such a test is registered
// only when its child-run variable is set, so no ordinary run lists it as
// skipped; the parent test starts the executable again with the variable
// set and a filter naming it.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <functional>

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

// Runs this executable again with the variable set, extra "NAME=value"
// environment entries, and only the test suite.name.
inline ChildRunResult runChildTest (const char* variable, const juce::String& testName, const juce::StringArray& environment = {},
                                    int timeoutMs = 120000)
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
    result.output = child.readAllProcessOutput();
    result.finished = child.waitForProcessToFinish (timeoutMs);
    result.exitCode = child.getExitCode();
    return result;
}
} // namespace zib::test
