#pragma once

// The interface zone profiler. Every instrumented handler names its zone
// with a function-local static Site and times itself with a Scope:
//
//   void RefreshButton::paint (juce::Graphics& g)
//   {
//       static zib::ui::trace::Site site { "RefreshButton::paint" };
//       zib::ui::trace::Scope scope { site };
//       ...
//   }
//
// Off by default: a Scope then costs one relaxed flag read, and the Site is
// registered once on the handler's first call. setEnabled collects per-zone
// statistics and histograms (snapshot); startCapture also stores every pass
// as an event, which writeChromeTrace writes as a Chrome trace-event file.
//
// Threads: any thread may pass through a zone; recording takes no lock and
// never allocates (atomics only; nesting depth and thread numbers are
// thread-local). The control functions belong to one thread at a time
// (normally the message thread); startCapture and writeChromeTrace share a
// mutex. Plain C++: no JUCE, so it builds in the sanitizer builds too.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zib::ui::trace
{
inline constexpr int kMaxSites = 1024;
inline constexpr int kHistogramBins = 96;

// A named zone. The name must have static storage (it is kept, not copied).
// The 1025th and later sites get index -1 and are never recorded.
class Site
{
public:
    explicit Site (const char* name) noexcept;

    // Closes one pass of the zone (Scope's destructor calls it).
    void record (std::uint64_t startNs, std::uint64_t durationNs) const noexcept;

    const char* name() const noexcept { return name_; }
    std::int32_t index() const noexcept { return index_; }

private:
    const char* name_;
    std::int32_t index_ = -1;
};

namespace detail
{
// True while statistics are enabled or a capture runs.
extern std::atomic<bool> gActive;
// Raises the calling thread's nesting depth.
void enter() noexcept;
} // namespace detail

// Times one pass through a zone. Armed only when the profiler was on as it
// opened; an unarmed scope does nothing, even if the profiler comes on
// before it closes.
class Scope
{
public:
    explicit Scope (const Site& site) noexcept
    {
        if (detail::gActive.load (std::memory_order_relaxed))
        {
            site_ = &site;
            startNs_ = nowNs();
            detail::enter();
        }
    }

    ~Scope()
    {
        if (site_ != nullptr)
            site_->record (startNs_, nowNs() - startNs_);
    }

    // The steady clock in nanoseconds; every time of the profiler comes from it.
    static std::uint64_t nowNs() noexcept;

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    const Site* site_ = nullptr;
    std::uint64_t startNs_ = 0;
};

// Statistics on or off (independent of the capture).
void setEnabled (bool enabled) noexcept;
bool isEnabled() noexcept;

// Clears every zone's statistics and the recorded total; registrations and
// the capture stay.
void reset() noexcept;

// Registered sites, at most kMaxSites.
int siteCount() noexcept;
// Nanoseconds recorded by outermost passes (nested time counted once).
std::uint64_t totalRecordedNs() noexcept;

// One zone of a snapshot; times in microseconds. Percentiles are read from
// the histogram (interpolated within a bin, clamped to min..max).
struct ZoneStats
{
    std::string name;
    std::uint64_t count = 0;
    double totalUs = 0.0;
    double topLevelUs = 0.0;
    double meanUs = 0.0;
    double minUs = 0.0;
    double maxUs = 0.0;
    double p50Us = 0.0;
    double p95Us = 0.0;
    double p99Us = 0.0;
};

// The zones that recorded anything, sites of equal name merged, largest
// total first.
std::vector<ZoneStats> snapshot();

// The histogram bin of a duration: four bins per octave from 64 ns
// (below 64 ns: bin 0; from about 0.94 s: bin 95).
int histogramBin (std::uint64_t durationNs) noexcept;
// The lower edge of bin i in nanoseconds: 64 × 2^(i/4) × (1 + (i%4)/4).
double binLowerEdgeNs (int bin) noexcept;

// Starts a capture of at most max(capacity, 1) events (later ones are
// dropped), replacing the previous capture's events.
void startCapture (std::size_t capacity);
// Stops capturing; the events stay and can still be written.
void stopCapture() noexcept;
bool isCapturing() noexcept;
// Events stored so far (at most the capacity).
std::size_t capturedEvents() noexcept;

// While capturing, an instant event with this name (kept, not copied: it
// must outlive writeChromeTrace).
void mark (const char* name) noexcept;

// Writes the captured events as a Chrome trace-event JSON file, replacing
// the file. False when the file could not be created, written or closed.
bool writeChromeTrace (const std::string& path);
} // namespace zib::ui::trace
