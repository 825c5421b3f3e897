// The interface profiler: durations into histogram bins, registration limits,
// nested time, percentiles, the capture's capacity, the Chrome trace file,
// and recording from several threads while captures restart (this suite is
// plain C++, so it also runs in the ThreadSanitizer build).

#include "ui/toolkit/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
namespace trace = zib::ui::trace;

// An empty result is how the tests see that nothing was recorded: a zone that is registered but
// has no recorded pass isn't in the snapshot. The match is returned by value, so it stays usable
// after later resets.
std::optional<trace::ZoneStats> statsFor (const std::string& name)
{
    for (const auto& z : trace::snapshot())
        if (z.name == name)
            return z;
    return std::nullopt;
}

// Waits a little without sleeping, so a zone has a measurable duration.
void spin (std::uint64_t ns)
{
    // Reads the profiler's own clock, so the minimum durations the tests expect, such as 20 µs
    // after spin (20'000), are measured on the same time base.
    const auto end = trace::Scope::nowNs() + ns;
    while (trace::Scope::nowNs() < end)
    {
    }
}

std::filesystem::path outputFile (const std::string& name)
{
    // Creating a directory that already exists is not an error, so each test can call this without
    // caring which one ran first.
    const auto dir = std::filesystem::path (VELKA_TEST_OUTPUT_DIR) / "trace";
    std::filesystem::create_directories (dir);
    return dir / name;
}

std::string readFile (const std::filesystem::path& path)
{
    // Binary mode keeps the bytes as written, without newline translation. A file that can't be
    // opened reads as an empty string, so the checks on its text then fail.
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

bool jsonToolAccepts (const std::filesystem::path& path)
{
    // Validity is judged by the exit status alone, so the parsed output is thrown away. The quotes
    // keep a path with spaces in one argument. Without python3 on the path the status is not zero
    // and the calling test fails.
    const auto command = "python3 -m json.tool '" + path.string() + "' > /dev/null";
    return std::system (command.c_str()) == 0;
}

// Every test starts and ends with the profiler off and the statistics clear.
class Profiler : public ::testing::Test
{
protected:
    void SetUp() override { quiet(); }
    void TearDown() override { quiet(); }

    // Recording is switched off before the statistics are cleared, so nothing new is added after
    // the reset. Sites are static in the tests and outlive it, which is why the tests use zone
    // names of their own.
    static void quiet()
    {
        trace::setEnabled (false);
        trace::stopCapture();
        trace::reset();
    }
};

TEST_F (Profiler, DurationsFallIntoFourBinsPerOctave)
{
    struct Case
    {
        std::uint64_t ns;
        int bin;
    };
    // From 64 ns upwards each doubling is split into four equal parts. For 1000 ns the octave
    // starts at 512, the third doubling of 64, and (1000 - 512) / 128 gives part 3, so the bin is
    // 4 × 3 + 3 = 15. Shorter durations fall into bin 0, and longer ones than the table covers
    // stay in bin 95.
    const Case cases[] = {
        { 0, 0 },   { 63, 0 },  { 64, 0 },  { 79, 0 },  { 80, 1 },  { 95, 1 },   { 96, 2 },
        { 112, 3 }, { 127, 3 }, { 128, 4 }, { 160, 5 }, { 255, 7 }, { 256, 8 },  { 1000, 15 },
        { 1'000'000'000, 95 },   // one second
        { 939'524'096, 95 },     // 64 × 2^23 × 1.75: the lower edge of the last bin
        { 939'524'095, 94 },
        { ~std::uint64_t { 0 }, 95 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ns);
        EXPECT_EQ (trace::histogramBin (c.ns), c.bin);
    }

    // Checks that the edge function and the bin function are inverse to each other: an edge
    // belongs to its own bin and one nanosecond less to the bin before. Bin 0 has no predecessor,
    // so the second check skips it.
    for (int bin = 0; bin < trace::kHistogramBins; ++bin)
    {
        SCOPED_TRACE (bin);
        // The edges are whole numbers of nanoseconds, so the cast loses nothing.
        const auto lower = static_cast<std::uint64_t> (trace::binLowerEdgeNs (bin));
        EXPECT_EQ (trace::histogramBin (lower), bin);
        if (bin > 0)
        {
            EXPECT_EQ (trace::histogramBin (lower - 1), bin - 1);
        }
    }
}

TEST_F (Profiler, OffByDefaultAnInstrumentedHandlerOnlyRegisters)
{
    // Other sites may already be registered in this process, so the test compares with a baseline
    // and not with a fixed count.
    const int before = trace::siteCount();
    int calls = 0;
    const auto handler = [&calls]
    {
        // Being static, the site is constructed when the handler first runs and not when the
        // lambda is created, so the baseline above doesn't include it.
        static trace::Site site { "OffTest::paint" };
        trace::Scope scope { site };
        ++calls;
    };

    // A stopped capture keeps its events until the next one starts. This empty one makes the count
    // of zero below independent of any earlier capture.
    trace::startCapture (16);
    trace::stopCapture();
    handler();
    handler();
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (trace::siteCount(), before + 1); // registered on the first call only
    EXPECT_FALSE (statsFor ("OffTest::paint").has_value());
    EXPECT_EQ (trace::totalRecordedNs(), 0u);
    EXPECT_EQ (trace::capturedEvents(), 0u);
}

TEST_F (Profiler, AScopeIsJudgedByTheStateAtItsEnds)
{
    // The three names keep the cases apart: a scope opened while off and closed while on, one
    // opened while on and closed while off, and one that is on at both ends.
    static trace::Site late { "Judged::openedWhileOff" };
    static trace::Site early { "Judged::openedWhileOn" };
    static trace::Site after { "Judged::after" };

    {
        trace::Scope scope { late };
        trace::setEnabled (true); // too late for this scope
    }
    EXPECT_FALSE (statsFor ("Judged::openedWhileOff").has_value());

    {
        // The profiler is still on from the block above, so this scope does enter the nesting
        // depth before it is switched off.
        trace::Scope outer { early };
        trace::setEnabled (false); // closes unrecorded, but still unwinds the depth
    }
    trace::setEnabled (true);
    {
        trace::Scope scope { after };
        spin (2000);
    }
    EXPECT_FALSE (statsFor ("Judged::openedWhileOn").has_value());
    const auto stats = statsFor ("Judged::after");
    ASSERT_TRUE (stats.has_value());
    EXPECT_EQ (stats->count, 1u);
    // Had the depth stayed at one, this scope would count as nested and its top-level time would
    // be 0.
    EXPECT_DOUBLE_EQ (stats->topLevelUs, stats->totalUs); // counted as outermost: the depth came back to 0
}

TEST_F (Profiler, NestedTimeCountsForItsZoneButNotTheTopLevel)
{
    static trace::Site outerSite { "Nested::outer" };
    static trace::Site innerSite { "Nested::inner" };
    trace::setEnabled (true);
    {
        // The outer scope spins 20 µs itself and then contains the inner one, so its total must be
        // at least the inner total plus 20 µs.
        trace::Scope outer { outerSite };
        spin (20'000);
        {
            trace::Scope inner { innerSite };
            spin (20'000);
        }
    }
    trace::setEnabled (false);

    const auto outer = statsFor ("Nested::outer");
    const auto inner = statsFor ("Nested::inner");
    // Stops here if a zone is missing, because the lines below dereference both optionals.
    ASSERT_TRUE (outer && inner);
    EXPECT_GE (inner->totalUs, 20.0);
    EXPECT_GE (outer->totalUs, inner->totalUs + 20.0);
    EXPECT_EQ (inner->topLevelUs, 0.0);
    EXPECT_DOUBLE_EQ (outer->topLevelUs, outer->totalUs);
    // The overall sum takes outermost time only, so nested time isn't counted twice: with 40 µs
    // outside and 20 µs of it inside, it is 40 and not 60. It is kept in nanoseconds, hence the
    // division.
    EXPECT_DOUBLE_EQ (static_cast<double> (trace::totalRecordedNs()) / 1000.0, outer->totalUs);
    // Sorted by total, largest first.
    const auto all = trace::snapshot();
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_GE (all[i - 1].totalUs, all[i].totalUs);
}

TEST_F (Profiler, SitesOfOneNameMergeAndPercentilesInterpolateInTheirBin)
{
    // Two sites whose names are equal text at different addresses.
    static const char nameA[] = "Merged::zone";
    // Two named arrays are distinct objects and so have distinct addresses, while two equal string
    // literals might share one. Merging must therefore go by the text.
    static const char nameB[] = "Merged::zone";
    static trace::Site a { nameA };
    static trace::Site b { nameB };
    // Each site keeps a slot of its own; the merging shows up in the snapshot.
    ASSERT_NE (a.index(), b.index());

    trace::setEnabled (true);
    for (int i = 0; i < 50; ++i)
        a.record (0, 100);    // bin 2: 96..112 ns
    for (int i = 0; i < 50; ++i)
        b.record (0, 10'000); // bin 28: 8192..10240 ns
    trace::setEnabled (false);

    const auto z = statsFor ("Merged::zone");
    ASSERT_TRUE (z.has_value());
    EXPECT_EQ (z->count, 100u);
    // 5,000 ns and 500,000 ns make 505 µs, and a mean of 5.05 µs over the 100 passes.
    EXPECT_DOUBLE_EQ (z->totalUs, (50 * 100 + 50 * 10'000) / 1000.0);
    EXPECT_DOUBLE_EQ (z->meanUs, z->totalUs / 100.0);
    EXPECT_DOUBLE_EQ (z->minUs, 0.1);
    EXPECT_DOUBLE_EQ (z->maxUs, 10.0);
    // p50: target 50 is reached at the top of bin 2: 96 + 16 × 50/50 = 112 ns.
    EXPECT_NEAR (z->p50Us, 0.112, 1e-9);
    // p95: 8192 + 2048 × 45/50 = 10035.2 ns, clamped to the maximum.
    EXPECT_DOUBLE_EQ (z->p95Us, 10.0);
    // Target 99 lies 49 passes into the upper bin: 8192 + 2048 × 49/50 = 10199.04 ns, which is
    // again cut to the largest recorded value, 10 µs.
    EXPECT_DOUBLE_EQ (z->p99Us, 10.0);

    trace::reset();
    EXPECT_FALSE (statsFor ("Merged::zone").has_value());
    EXPECT_EQ (trace::totalRecordedNs(), 0u);
}

TEST_F (Profiler, CaptureKeepsItsCapacityAndDropsTheRest)
{
    static trace::Site site { "Capture::zone" };

    // A capacity of zero is raised to one. The profiler itself stays disabled in this test, so the
    // capture alone is enough to make scopes produce events.
    trace::startCapture (0); // room for one
    EXPECT_TRUE (trace::isCapturing());
    for (int i = 0; i < 3; ++i)
        trace::Scope scope { site };
    EXPECT_EQ (trace::capturedEvents(), 1u);

    trace::startCapture (100);
    EXPECT_EQ (trace::capturedEvents(), 0u); // a new capture starts empty
    // One more scope than there is room for; the event past the capacity is dropped and the
    // earlier ones stay.
    for (int i = 0; i < 101; ++i)
        trace::Scope scope { site };
    EXPECT_EQ (trace::capturedEvents(), 100u);
    // Marks share the capacity with scopes, so a full capture refuses them too.
    trace::mark ("dropped too");
    EXPECT_EQ (trace::capturedEvents(), 100u);
    trace::stopCapture();
    EXPECT_FALSE (trace::isCapturing());

    const auto path = outputFile ("capacity.json");
    ASSERT_TRUE (trace::writeChromeTrace (path.string()));
    const auto text = readFile (path);
    std::size_t events = 0;
    // Counts the quoted name in the file, so the number of events written is checked as well as
    // the counter. The search goes on one character after each hit.
    for (auto at = text.find ("\"Capture::zone\""); at != std::string::npos; at = text.find ("\"Capture::zone\"", at + 1))
        ++events;
    EXPECT_EQ (events, 100u);
    EXPECT_EQ (text.find ("dropped too"), std::string::npos);
}

TEST_F (Profiler, ChromeTraceIsValidJsonInTheExpectedShape)
{
    // The quote and the backslash must come out escaped, while the tab, a control character, is
    // left out of the written name: zone and name join to zonename.
    static trace::Site quoted { "Quote\"d\\zone\tname" };
    static trace::Site straddling { "Trace::straddling" };
    // Static storage, so the text still exists when the trace is written after the capture.
    static const char markName[] = "marker";

    // Needed before the straddling scope opens, as a scope that opens while the profiler is off is
    // not recorded.
    trace::setEnabled (true);
    // The optional lets the scope end at a chosen line, after the capture has started and the mark
    // was made, and not at the end of a block.
    std::optional<trace::Scope> open;
    open.emplace (straddling); // entered before the capture starts
    spin (5000);
    trace::startCapture (64);
    {
        trace::Scope scope { quoted };
        spin (2000);
    }
    trace::mark (markName);
    open.reset(); // left after it started: captured with a negative start
    trace::stopCapture();
    trace::setEnabled (false);
    EXPECT_EQ (trace::capturedEvents(), 3u);

    const auto path = outputFile ("shape.json");
    ASSERT_TRUE (trace::writeChromeTrace (path.string()));
    EXPECT_TRUE (jsonToolAccepts (path));

    const auto text = readFile (path);
    std::istringstream lines (text);
    std::vector<std::string> line;
    for (std::string l; std::getline (lines, l);)
        line.push_back (l);
    // Two header lines, three events and the closing line. The assertion also guards the fixed
    // indices below.
    ASSERT_EQ (line.size(), 6u);
    EXPECT_EQ (line[0], "{\"displayTimeUnit\":\"ns\",\"traceEvents\":[");
    EXPECT_EQ (line[1], "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"args\":{\"name\":\"ZIB UI\"}},");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It ends before the thread id, whose value isn't fixed. Events stand in the order they
    // finished: the quoted scope, the mark, then the straddling scope.
    EXPECT_EQ (line[2].rfind ("{\"name\":\"Quote\\\"d\\\\zonename\",\"cat\":\"zib_ui\",\"ph\":\"X\",\"pid\":1,\"tid\":", 0), 0u)
        << line[2];
    EXPECT_EQ (line[3].rfind ("{\"name\":\"marker\",\"ph\":\"i\",\"s\":\"g\",\"pid\":1,\"tid\":", 0), 0u) << line[3];
    EXPECT_EQ (line[3].find ("\"dur\""), std::string::npos);
    EXPECT_NE (line[4].find ("\"name\":\"Trace::straddling\""), std::string::npos);
    EXPECT_NE (line[4].find ("\"ts\":-"), std::string::npos) << line[4];
    EXPECT_EQ (line[5], "]}");

    // Times in microseconds with exactly three decimals.
    const auto dur = line[2].find ("\"dur\":");
    ASSERT_NE (dur, std::string::npos);
    // The 6 is the length of the key with its quotes and colon, the 2 that of the closing brace
    // and comma. From "dur":2.345}, this leaves 2.345. It relies on the duration being the last
    // field and on another event following.
    const auto value = line[2].substr (dur + 6, line[2].size() - dur - 6 - 2); // up to "},"
    const auto dot = value.find ('.');
    ASSERT_NE (dot, std::string::npos) << value;
    EXPECT_EQ (value.size() - dot - 1, 3u) << value;
    EXPECT_GE (std::stod (value), 2.0);
}

TEST_F (Profiler, TraceToAPathThatCannotBeCreatedFails)
{
    // Gives the writer a finished, empty capture, so the path is the reason for the failure.
    trace::startCapture (4);
    trace::stopCapture();
    const std::filesystem::path path ("/nonexistent-folder-of-the-profiler-test/trace.json");
    EXPECT_FALSE (trace::writeChromeTrace (path.string()));
    EXPECT_FALSE (std::filesystem::exists (path));
}

// Worker threads record without a lock while the control thread replaces
// the capture buffer (alternating capacities) and writes the trace: no
// buffer a writer holds may go away, and nothing may race (ThreadSanitizer).
TEST_F (Profiler, RecordingFromThreadsSurvivesCaptureRestarts)
{
    static trace::Site site { "Threads::work" };
    std::atomic<bool> stop { false };
    std::atomic<long> passes { 0 };

    // Stays on for the whole test, also while captures are stopped, so that the statistics receive
    // each pass. The exact count at the end depends on it.
    trace::setEnabled (true);
    trace::startCapture (8);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back ([&]
        {
            // Relaxed order is enough, since the flag carries no other data and the joins below
            // order everything the workers did before the final checks.
            while (! stop.load (std::memory_order_relaxed))
            {
                trace::Scope scope { site };
                trace::mark ("tick");
                passes.fetch_add (1, std::memory_order_relaxed);
            }
        });

    const auto path = outputFile ("threads.json");
    for (int round = 0; round < 200; ++round)
    {
        // Rounds cycle through 8, 512 and 4096, so a small buffer replaces a large one and the
        // other way round while workers are writing.
        trace::startCapture (round % 3 == 0 ? 8 : (round % 3 == 1 ? 512 : 4096));
        std::this_thread::yield();
        if (round % 20 == 0)
        {
            // EXPECT and not ASSERT: returning from here would destroy threads that are still
            // joinable, which ends the process through std::terminate.
            EXPECT_TRUE (trace::writeChromeTrace (path.string()));
        }
        // Leaves some gaps without a running capture; the next round starts one again.
        if (round % 7 == 0)
            trace::stopCapture();
    }
    stop.store (true);
    // The workers use locals of this function by reference, so they must have ended before it
    // returns.
    for (auto& w : workers)
        w.join();
    trace::stopCapture();

    EXPECT_GT (passes.load(), 0);
    // 4096 is the largest capacity used, so it bounds the count whichever capture came last.
    EXPECT_LE (trace::capturedEvents(), 4096u);
    ASSERT_TRUE (trace::writeChromeTrace (path.string()));
    EXPECT_TRUE (jsonToolAccepts (path));
    const auto z = statsFor ("Threads::work");
    ASSERT_TRUE (z.has_value());
    // A worker that raised the counter also closes that scope before it looks at the flag again,
    // so after the joins both numbers must be equal.
    EXPECT_EQ (z->count, static_cast<std::uint64_t> (passes.load()));
}

// Fills the process-wide table, so it runs in a child process and leaves
// this one's sites alone.
TEST (ProfilerSites, TheSiteAfterTheLastSlotIsRefused)
{
    // The block runs in the child, and the parent sees only its exit code and what it writes to
    // stderr. Both must fit: code 0 and the word refused.
    EXPECT_EXIT (
        {
            static std::vector<std::string> names;
            names.reserve (trace::kMaxSites + 1);
            std::vector<std::unique_ptr<trace::Site>> sites;
            while (trace::siteCount() < trace::kMaxSites)
            {
                // The capacity reserved above keeps the strings from moving as the vector grows. A
                // move would invalidate the pointers from c_str() that were handed to earlier
                // sites.
                names.push_back ("Fill::" + std::to_string (names.size()));
                // Each site is allocated on its own, so its address stays the same when the vector
                // of pointers grows.
                sites.push_back (std::make_unique<trace::Site> (names.back().c_str()));
            }
            trace::Site refused { "Fill::refused" };
            trace::setEnabled (true);
            trace::startCapture (8);
            { trace::Scope scope { refused }; }
            trace::stopCapture();
            const auto stats = trace::snapshot();
            const bool shown = std::any_of (stats.begin(), stats.end(),
                                            [] (const trace::ZoneStats& z) { return z.name == "Fill::refused"; });
            const bool ok = refused.index() == -1 && trace::siteCount() == trace::kMaxSites
                            && sites.back()->index() == trace::kMaxSites - 1 && ! shown
                            && trace::capturedEvents() == 0;
            std::fprintf (stderr, ok ? "refused\n" : "accepted\n");
            std::exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "refused");
}
} // namespace
