/*
 * Times named zones of code, keeping running statistics for each zone and, during a capture, a log
 * of single passes that can be saved as a Chrome trace. A Site claims a row in a fixed table when
 * constructed; detail::enter and Site::record then bracket each pass, and record feeds the
 * statistics, the capture log or both, depending on two independent switches. Recording uses only
 * atomics, while startCapture and writeChromeTrace exclude each other with a mutex. snapshot turns
 * the raw rows into sorted results, and writeChromeTrace exports the current capture.
 */
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace zib::ui::trace
{
namespace
{
constexpr std::uint64_t kNoMinimum = std::numeric_limits<std::uint64_t>::max();
constexpr int kFirstOctaveBit = 6; // 64 ns
constexpr int kBinsPerOctave = 4;
constexpr double kLastBinWidth = 1.19;

// One zone's counters. Constant-initialised, so the table exists before any
// static Site is constructed.
struct Slot
{
    std::atomic<const char*> name { nullptr };
    std::atomic<std::uint64_t> count { 0 };
    std::atomic<std::uint64_t> totalNs { 0 };
    std::atomic<std::uint64_t> topLevelNs { 0 };
    // Starts at the largest value so that the first recorded pass always lowers it; reset puts the
    // same value back.
    std::atomic<std::uint64_t> minNs { kNoMinimum };
    std::atomic<std::uint64_t> maxNs { 0 };
    std::array<std::atomic<std::uint32_t>, kHistogramBins> bins {};
};

constinit std::array<Slot, kMaxSites> gSites;
constinit std::atomic<int> gSiteCounter { 0 };
constinit std::atomic<bool> gEnabled { false };
constinit std::atomic<bool> gCapturing { false };
constinit std::atomic<std::uint64_t> gTotalNs { 0 };

// How many zones are open on this thread: enter raises it and record lowers it. It tells an
// outermost pass from a nested one.
thread_local int tDepth = 0;
// 0 means no number has been given yet, which is why the shared counter starts at 1.
thread_local std::uint32_t tThreadNumber = 0;
std::atomic<std::uint32_t> gNextThreadNumber { 1 };

// A captured pass. Every field is atomic and the slot is published last with
// its capture's generation, so writeChromeTrace never reads a half-stored
// event and a writer that straddles a restart never races a reader.
struct EventSlot
{
    std::atomic<std::uint64_t> startNs { 0 };
    std::atomic<std::uint64_t> durationNs { 0 };
    std::atomic<const char*> name { nullptr };
    std::atomic<std::uint32_t> thread { 0 };
    std::atomic<std::int32_t> site { 0 };
    // 0 marks a slot never written. startCapture adds 1 before the first capture begins, so no
    // capture runs as generation 0.
    std::atomic<std::uint64_t> generation { 0 };
};

struct CaptureBuffer
{
    explicit CaptureBuffer (std::size_t n) : slots (std::make_unique<EventSlot[]> (n)), capacity (n) {}

    std::unique_ptr<EventSlot[]> slots;
    std::size_t capacity;
};

// Recording takes no lock, so a writer may still hold a buffer that
// startCapture has just replaced. Buffers are therefore never freed while
// the process runs: a replaced one is kept, and reused when a later capture
// asks for its capacity again (so memory stays bounded by the distinct
// capacities asked for). They go at process exit.
std::mutex gCaptureMutex;
std::vector<std::unique_ptr<CaptureBuffer>> gBuffers; // guarded by gCaptureMutex
std::atomic<CaptureBuffer*> gBuffer { nullptr };
std::atomic<std::uint64_t> gCaptureStartNs { 0 };

// The event counter carries the capture's generation in its top bits, so a
// writer's slot number and generation come from one atomic step.
constexpr int kIndexBits = 40;
// The low 40 bits count events and the 24 above them hold the generation. The sixth event of
// generation 3 draws the value (3 << 40) + 5, which splits back into generation 3 and index 5.
constexpr std::uint64_t kIndexMask = (std::uint64_t { 1 } << kIndexBits) - 1;
std::atomic<std::uint64_t> gEventCounter { 0 };

std::uint64_t generationOf (std::uint64_t counter) noexcept { return counter >> kIndexBits; }
std::uint64_t indexOf (std::uint64_t counter) noexcept { return counter & kIndexMask; }

void updateActive() noexcept
{
    // gActive is the one flag that covers both switches. It is not computed on reading, so every
    // change to gEnabled or gCapturing has to be followed by this call.
    detail::gActive.store (gEnabled.load (std::memory_order_relaxed) || gCapturing.load (std::memory_order_relaxed),
                           std::memory_order_relaxed);
}

std::uint32_t threadNumber() noexcept
{
    // Numbers are handed out on a thread's first event, giving small consecutive ids for the
    // trace's tid field.
    if (tThreadNumber == 0)
        tThreadNumber = gNextThreadNumber.fetch_add (1, std::memory_order_relaxed);
    return tThreadNumber;
}

void storeEvent (std::uint64_t startNs, std::uint64_t durationNs, const char* name, std::int32_t site) noexcept
{
    const auto thread = threadNumber();
    auto* buffer = gBuffer.load (std::memory_order_acquire);
    // The counter moves on even when the event is then dropped, so it can pass the capacity;
    // capturedEvents and writeChromeTrace both cut it back when they read it.
    const auto counter = gEventCounter.fetch_add (1, std::memory_order_relaxed);
    const auto index = indexOf (counter);
    if (buffer == nullptr || index >= buffer->capacity)
        return; // past the capacity: dropped

    auto& slot = buffer->slots[index];
    slot.startNs.store (startNs, std::memory_order_relaxed);
    slot.durationNs.store (durationNs, std::memory_order_relaxed);
    slot.name.store (name, std::memory_order_relaxed);
    slot.thread.store (thread, std::memory_order_relaxed);
    slot.site.store (site, std::memory_order_relaxed);
    // The release store pairs with the acquire load in writeChromeTrace: a reader that sees this
    // generation also sees the fields stored above. Moving it earlier would let a slot count as
    // complete too soon.
    slot.generation.store (generationOf (counter), std::memory_order_release);
}

void lowerTo (std::atomic<std::uint64_t>& value, std::uint64_t candidate) noexcept
{
    auto current = value.load (std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop retries against the newest value and gives up
    // once another thread has stored something as low or lower.
    while (candidate < current && ! value.compare_exchange_weak (current, candidate, std::memory_order_relaxed))
    {
    }
}

void raiseTo (std::atomic<std::uint64_t>& value, std::uint64_t candidate) noexcept
{
    auto current = value.load (std::memory_order_relaxed);
    while (candidate > current && ! value.compare_exchange_weak (current, candidate, std::memory_order_relaxed))
    {
    }
}

double binUpperEdgeNs (int bin) noexcept
{
    // A bin ends where the next begins. The last one has no successor, so its width is set by a
    // fixed factor; it also takes every longer duration, which makes this edge nominal.
    return bin + 1 < kHistogramBins ? binLowerEdgeNs (bin + 1) : binLowerEdgeNs (bin) * kLastBinWidth;
}

struct Merged
{
    const char* name;
    std::uint64_t count = 0;
    std::uint64_t totalNs = 0;
    std::uint64_t topLevelNs = 0;
    std::uint64_t minNs = kNoMinimum;
    std::uint64_t maxNs = 0;
    std::array<std::uint64_t, kHistogramBins> bins {};
};

double percentileUs (const Merged& m, double q)
{
    std::uint64_t n = 0;
    for (const auto b : m.bins)
        n += b;
    // The total is taken from the bins rather than from m.count, because recording may go on
    // during a snapshot and the two can differ slightly.
    if (n == 0)
        return 0.0;

    const double target = q * static_cast<double> (n);
    double before = 0.0;
    for (int i = 0; i < kHistogramBins; ++i)
    {
        const auto inBin = static_cast<double> (m.bins[static_cast<std::size_t> (i)]);
        // Skipping empty bins also protects the division by inBin below.
        if (inBin == 0.0)
            continue;
        if (before + inBin >= target)
        {
            const double lower = binLowerEdgeNs (i);
            // Assumes passes are spread evenly within a bin. With four passes, all in bin 0 (64 to
            // 80 ns), the median target is 2 and the estimate 64 + 16 * 2 / 4 = 72 ns.
            const double value = lower + (binUpperEdgeNs (i) - lower) * (target - before) / inBin;
            // Bin 0 also holds everything under 64 ns, so the estimate can lie outside what was
            // measured. If every pass took 30 ns, the clamp brings it down to 30, returned as 0.03
            // microseconds.
            return std::clamp (value, static_cast<double> (m.minNs), static_cast<double> (m.maxNs)) / 1000.0;
        }
        before += inBin;
    }
    return static_cast<double> (m.maxNs) / 1000.0;
}

// Nanoseconds as microseconds with exactly three decimals, without going
// through floating point.
void printMicros (std::FILE* file, std::int64_t ns)
{
    const bool negative = ns < 0;
    // Negating in unsigned arithmetic is defined even for the smallest int64, whose positive
    // counterpart does not fit the signed type. For -1500 this gives 1500, printed as -1.500.
    const auto magnitude = negative ? std::uint64_t (0) - static_cast<std::uint64_t> (ns) : static_cast<std::uint64_t> (ns);
    std::fprintf (file, "%s%llu.%03llu", negative ? "-" : "", static_cast<unsigned long long> (magnitude / 1000),
                  static_cast<unsigned long long> (magnitude % 1000));
}

// Writes the name as a JSON string. Quotes and backslashes are escaped, control characters are
// left out since JSON does not allow them raw, and a null name becomes an empty string.
void printName (std::FILE* file, const char* name)
{
    std::fputc ('"', file);
    for (const char* c = name; c != nullptr && *c != '\0'; ++c)
    {
        const auto byte = static_cast<unsigned char> (*c);
        if (byte < 32)
            continue;
        if (*c == '"' || *c == '\\')
            std::fputc ('\\', file);
        std::fputc (*c, file);
    }
    std::fputc ('"', file);
}
} // namespace

namespace detail
{
constinit std::atomic<bool> gActive { false };

void enter() noexcept { ++tDepth; }
} // namespace detail

// ---------------------------------------------------------------------------

Site::Site (const char* name) noexcept : name_ (name)
{
    const int taken = gSiteCounter.fetch_add (1, std::memory_order_relaxed);
    // The table is full, so the site gets no row. The counter is set back to the limit to stop it
    // climbing with each further site.
    if (taken >= kMaxSites)
    {
        gSiteCounter.store (kMaxSites, std::memory_order_relaxed);
        return;
    }
    index_ = taken;
    // The counter was raised before this store, so snapshot can reach a row that has no name yet;
    // it skips such rows. The pointer is kept, not the text, so the name must outlive all
    // recording and reading.
    gSites[static_cast<std::size_t> (taken)].name.store (name, std::memory_order_release);
}

void Site::record (std::uint64_t startNs, std::uint64_t durationNs) const noexcept
{
    const int depth = tDepth;
    // Lowered before any early return, so a site without a row still undoes its enter and the
    // depth stays right for the zones around it. It stops at 0 if record runs without a matching
    // enter.
    tDepth = depth > 1 ? depth - 1 : 0;
    if (index_ < 0)
        return;

    if (gEnabled.load (std::memory_order_relaxed))
    {
        auto& slot = gSites[static_cast<std::size_t> (index_)];
        // The depth was read before being lowered, so 1 means outermost. If a 10 us zone contains
        // a 4 us one, the overall total grows by 10 and not 14; the inner zone adds 4 to its own
        // totalNs and nothing to topLevelNs.
        if (depth <= 1)
        {
            gTotalNs.fetch_add (durationNs, std::memory_order_relaxed);
            slot.topLevelNs.fetch_add (durationNs, std::memory_order_relaxed);
        }
        slot.count.fetch_add (1, std::memory_order_relaxed);
        slot.totalNs.fetch_add (durationNs, std::memory_order_relaxed);
        lowerTo (slot.minNs, durationNs);
        raiseTo (slot.maxNs, durationNs);
        slot.bins[static_cast<std::size_t> (histogramBin (durationNs))].fetch_add (1, std::memory_order_relaxed);
    }

    // Does not depend on gEnabled: a capture logs passes even while the statistics are off.
    if (gCapturing.load (std::memory_order_relaxed))
        storeEvent (startNs, durationNs, name_, index_);
}

std::uint64_t Scope::nowNs() noexcept
{
    // The steady clock never runs backwards, so durations cannot come out negative. Its zero point
    // is arbitrary, which is why the trace is written relative to gCaptureStartNs.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t> (std::chrono::duration_cast<std::chrono::nanoseconds> (now).count());
}

// ---------------------------------------------------------------------------

void setEnabled (bool enabled) noexcept
{
    gEnabled.store (enabled, std::memory_order_relaxed);
    updateActive();
}

bool isEnabled() noexcept { return gEnabled.load (std::memory_order_relaxed); }

void reset() noexcept
{
    gTotalNs.store (0, std::memory_order_relaxed);
    // Only counters are cleared. Names and row numbers stay, since a site registers once, in its
    // constructor.
    const int n = siteCount();
    for (int i = 0; i < n; ++i)
    {
        auto& slot = gSites[static_cast<std::size_t> (i)];
        slot.count.store (0, std::memory_order_relaxed);
        slot.totalNs.store (0, std::memory_order_relaxed);
        slot.topLevelNs.store (0, std::memory_order_relaxed);
        slot.minNs.store (kNoMinimum, std::memory_order_relaxed);
        slot.maxNs.store (0, std::memory_order_relaxed);
        for (auto& bin : slot.bins)
            bin.store (0, std::memory_order_relaxed);
    }
}

// Capped because the counter can briefly stand above the table size while a surplus site is being
// constructed.
int siteCount() noexcept { return std::min (gSiteCounter.load (std::memory_order_relaxed), kMaxSites); }

std::uint64_t totalRecordedNs() noexcept { return gTotalNs.load (std::memory_order_relaxed); }

int histogramBin (std::uint64_t durationNs) noexcept
{
    if (durationNs < (std::uint64_t { 1 } << kFirstOctaveBit))
        return 0;
    const int top = std::bit_width (durationNs) - 1;
    // The two bits below the highest one pick the quarter of the octave. For 100 ns the top bit is
    // 6 and the quarter 2, giving bin 2 (96 to 112); for 1000 ns they are 9 and 3, giving bin 15
    // (896 to 1024). Longer durations than the table covers land in the last bin.
    const auto belowTop = static_cast<int> ((durationNs >> (top - 2)) & 3u);
    return std::min (kBinsPerOctave * (top - kFirstOctaveBit) + belowTop, kHistogramBins - 1);
}

double binLowerEdgeNs (int bin) noexcept
{
    const int octave = bin / kBinsPerOctave;
    const int quarter = bin % kBinsPerOctave;
    // The inverse of histogramBin and tied to its layout: bin 15 is octave 3, quarter 3, so 64 * 8
    // * 1.75 = 896. The 64.0 is two to the power of kFirstOctaveBit and has to change with it.
    return 64.0 * static_cast<double> (std::uint64_t { 1 } << octave) * (1.0 + quarter / 4.0);
}

std::vector<ZoneStats> snapshot()
{
    std::vector<Merged> merged;
    const int n = siteCount();
    for (int i = 0; i < n; ++i)
    {
        const auto& slot = gSites[static_cast<std::size_t> (i)];
        const char* name = slot.name.load (std::memory_order_acquire);
        const auto count = slot.count.load (std::memory_order_relaxed);
        // Rows without passes are left out, which also keeps the mean below from dividing by zero.
        if (count == 0 || name == nullptr)
            continue;

        // Sites that share a name are reported as one zone. The text is compared, not the pointer,
        // because equal names in different places may have different addresses.
        auto entry = std::find_if (merged.begin(), merged.end(),
                                   [name] (const Merged& m) { return std::strcmp (m.name, name) == 0; });
        if (entry == merged.end())
            entry = merged.insert (merged.end(), Merged { name });
        entry->count += count;
        entry->totalNs += slot.totalNs.load (std::memory_order_relaxed);
        entry->topLevelNs += slot.topLevelNs.load (std::memory_order_relaxed);
        entry->minNs = std::min (entry->minNs, slot.minNs.load (std::memory_order_relaxed));
        entry->maxNs = std::max (entry->maxNs, slot.maxNs.load (std::memory_order_relaxed));
        for (std::size_t b = 0; b < slot.bins.size(); ++b)
            entry->bins[b] += slot.bins[b].load (std::memory_order_relaxed);
    }

    std::vector<ZoneStats> stats;
    stats.reserve (merged.size());
    for (const auto& m : merged)
    {
        ZoneStats z;
        z.name = m.name;
        z.count = m.count;
        z.totalUs = static_cast<double> (m.totalNs) / 1000.0;
        z.topLevelUs = static_cast<double> (m.topLevelNs) / 1000.0;
        z.meanUs = z.totalUs / static_cast<double> (m.count);
        z.minUs = static_cast<double> (m.minNs) / 1000.0;
        z.maxUs = static_cast<double> (m.maxNs) / 1000.0;
        z.p50Us = percentileUs (m, 0.50);
        z.p95Us = percentileUs (m, 0.95);
        z.p99Us = percentileUs (m, 0.99);
        stats.push_back (std::move (z));
    }
    // Costliest zones come first; those with equal totals keep the order in which their sites were
    // registered.
    std::stable_sort (stats.begin(), stats.end(),
                      [] (const ZoneStats& a, const ZoneStats& b) { return a.totalUs > b.totalUs; });
    return stats;
}

// ---------------------------------------------------------------------------

void startCapture (std::size_t capacity)
{
    const std::lock_guard<std::mutex> lock (gCaptureMutex);
    // Capturing is switched off before the buffer and counter change, so that threads stop adding
    // events while the new capture is set up.
    gCapturing.store (false, std::memory_order_relaxed);
    updateActive();

    // A request for 0 events still gets one slot.
    const auto wanted = std::max<std::size_t> (capacity, 1);
    auto* buffer = gBuffer.load (std::memory_order_relaxed);
    if (buffer == nullptr || buffer->capacity != wanted)
    {
        const auto kept = std::find_if (gBuffers.begin(), gBuffers.end(),
                                        [wanted] (const auto& b) { return b->capacity == wanted; });
        if (kept != gBuffers.end())
            buffer = kept->get();
        else
            buffer = gBuffers.emplace_back (std::make_unique<CaptureBuffer> (wanted)).get();
        gBuffer.store (buffer, std::memory_order_release);
    }

    // A new generation with the count back at 0: slots of earlier captures
    // no longer count as stored.
    const auto generation = generationOf (gEventCounter.load (std::memory_order_relaxed)) + 1;
    // Shifting the generation leaves the index bits at 0, which restarts the count without
    // clearing the slots. The counter and start time are set before capturing is switched on
    // again.
    gEventCounter.store (generation << kIndexBits, std::memory_order_relaxed);
    gCaptureStartNs.store (Scope::nowNs(), std::memory_order_relaxed);
    gCapturing.store (true, std::memory_order_relaxed);
    updateActive();
}

void stopCapture() noexcept
{
    gCapturing.store (false, std::memory_order_relaxed);
    updateActive();
}

bool isCapturing() noexcept { return gCapturing.load (std::memory_order_relaxed); }

std::size_t capturedEvents() noexcept
{
    const auto* buffer = gBuffer.load (std::memory_order_acquire);
    if (buffer == nullptr)
        return 0;
    // Counts slot numbers handed out, including events still being stored. After 1200 events with
    // room for 1000 it returns 1000.
    return static_cast<std::size_t> (
        std::min<std::uint64_t> (indexOf (gEventCounter.load (std::memory_order_relaxed)), buffer->capacity));
}

void mark (const char* name) noexcept
{
    // The site number -1 marks an instant without duration, and writeChromeTrace uses it to choose
    // the event type. Only the pointer is stored, so the name must stay valid until the trace has
    // been written.
    if (gCapturing.load (std::memory_order_relaxed))
        storeEvent (Scope::nowNs(), 0, name, -1);
}

bool writeChromeTrace (const std::string& path)
{
    // Keeps startCapture from switching buffer or generation halfway through the file. It does not
    // stop recording, so events that arrive after the counter is read below are left out.
    const std::lock_guard<std::mutex> lock (gCaptureMutex);
    std::FILE* file = std::fopen (path.c_str(), "wb");
    if (file == nullptr)
        return false;

    std::fputs ("{\"displayTimeUnit\":\"ns\",\"traceEvents\":[\n", file);
    // This entry is always present, so each event after it can begin with a comma, and the JSON is
    // valid even when nothing was captured.
    std::fputs ("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"args\":{\"name\":\"ZIB UI\"}}", file);

    const auto* buffer = gBuffer.load (std::memory_order_acquire);
    const auto counter = gEventCounter.load (std::memory_order_relaxed);
    const auto generation = generationOf (counter);
    const auto start = static_cast<std::int64_t> (gCaptureStartNs.load (std::memory_order_relaxed));
    const auto stored = buffer == nullptr ? 0 : std::min<std::uint64_t> (indexOf (counter), buffer->capacity);
    for (std::uint64_t i = 0; i < stored; ++i)
    {
        const auto& slot = buffer->slots[i];
        // A slot still being stored (or left from an earlier capture) is skipped.
        if (slot.generation.load (std::memory_order_acquire) != generation)
            continue;
        const auto site = slot.site.load (std::memory_order_relaxed);
        // Signed, so that a pass whose start lies before the capture's gets a negative time
        // instead of wrapping to a huge one.
        const auto ts = static_cast<std::int64_t> (slot.startNs.load (std::memory_order_relaxed)) - start;

        std::fputs (",\n{\"name\":", file);
        printName (file, slot.name.load (std::memory_order_relaxed));
        // Zones are written as complete events (X), which carry a duration; marks become instant
        // events (i) with global scope.
        std::fputs (site >= 0 ? ",\"cat\":\"zib_ui\",\"ph\":\"X\"" : ",\"ph\":\"i\",\"s\":\"g\"", file);
        std::fprintf (file, ",\"pid\":1,\"tid\":%u,\"ts\":", static_cast<unsigned> (slot.thread.load (std::memory_order_relaxed)));
        // The trace format counts ts and dur in microseconds, so the three decimals keep the full
        // nanosecond value.
        printMicros (file, ts);
        if (site >= 0)
        {
            std::fputs (",\"dur\":", file);
            printMicros (file, static_cast<std::int64_t> (slot.durationNs.load (std::memory_order_relaxed)));
        }
        std::fputc ('}', file);
    }
    std::fputs ("\n]}\n", file);

    const bool written = std::ferror (file) == 0;
    // Closing flushes buffered data and can itself fail, so its result counts too. fclose stands
    // first in the condition so that the file is closed even after a failed write.
    return std::fclose (file) == 0 && written;
}
} // namespace zib::ui::trace
