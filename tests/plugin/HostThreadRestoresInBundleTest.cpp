// The built bundle in JUCE's VST3 hosting, restored from a thread of the
// host's own, as a host that restores on a worker does: that thread restores
// three states in turn every few milliseconds (the pack's sixteen sounds on
// the sixteen pads; the same sounds rotated by five pads, each with an open
// region, a start of its own and the sound's end; every pad empty), so each
// restore replaces or clears the sample of every pad, while the host's
// message loop turns (the plug-in's timers run) and its audio thread plays
// the rhythm through the pads; once with the editor closed, once with it
// open. The replaced samples are freed a little at a time on the plug-in's
// message thread while the restores replace more: the host's process comes
// through whole, and the last state restored is the state. Each case runs in
// a child process, so a crash or a sanitizer's report is told with what the
// host's process printed; there the allocator gives every sample buffer a
// mapping of its own, as it gives a long sound's, so that a buffer freed
// twice ends the process at once.

#include "plugin/ProcessorTestKit.h"
#include "support/ChildRun.h"
#include "support/JuceTestEnvironment.h"
#include "support/Vst3TestHost.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace
{
using namespace zib::test;

constexpr const char* kChildRunVariable = "VELKA_HOST_THREAD_RESTORES_CHILD_RUN";
// glibc maps every block from 64 KiB up (without it, only from 128 KiB, a
// limit that grows with the blocks freed): each sound below is above that.
constexpr const char* kEveryBufferMapped = "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=65536";
constexpr int kPads = 16;
constexpr int kRotation = 5;
// Half a second a sound (above kEveryBufferMapped's limit): a restore reads
// sixteen in a few milliseconds.
constexpr int kSoundFrames = 24000;
constexpr int kRegionStart = 1200;
constexpr int kRestores = 240; // eighty of each state
// With the editor open the window takes each state in on the message
// thread, many times the work of a restore alone: twenty of each.
constexpr int kRestoresThroughTheWindow = 60;
constexpr int kRestoreGapMs = 3; // a restore every few milliseconds
constexpr double kBpm = 120.0;

juce::Array<juce::var>& cellsOf (juce::var& document) { return *document.getProperty ("pads", {}).getArray(); }

int framesOfSound (int index) { return kSoundFrames + 100 * index; }

// The same sounds rotated by kRotation pads, each with an open region (an end
// of 0 runs to the sound's end).
std::string rotatedWithRegions (const std::string& state)
{
    const auto original = documentOf (state);
    auto document = copyOf (original);
    auto& cells = cellsOf (document);
    const auto& from = *original.getProperty ("pads", {}).getArray();
    for (int pad = 0; pad < kPads; ++pad)
    {
        auto* cell = cells.getReference (pad).getDynamicObject();
        cell->setProperty ("file", from.getReference ((pad + kRotation) % kPads).getProperty ("file", {}));
        cell->setProperty ("start", kRegionStart + pad);
        cell->setProperty ("end", 0);
    }
    return textOfDocument (document);
}

std::string everyPadEmpty (const std::string& state)
{
    auto document = copyOf (documentOf (state));
    for (auto& cell : cellsOf (document))
        cell.getDynamicObject()->setProperty ("file", "");
    return textOfDocument (document);
}

// The host's audio thread: blocks of the rolling transport at the pace of the audio.
class AudioThread
{
public:
    explicit AudioThread (Vst3TestHost& host)
        : thread_ ([this, &host] {
              const auto blockMs = static_cast<int> (1000.0 * kTestBlock / kTestRate);
              while (! stop_.load())
              {
                  host.process (kTestBlock);
                  juce::Thread::sleep (blockMs);
              }
          })
    {
    }
    ~AudioThread()
    {
        stop_.store (true);
        thread_.join();
    }
    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

private:
    std::atomic<bool> stop_ { false };
    std::thread thread_;
};

void restoresFromAHostThread (bool editorOpen)
{
    PackFolder pack;
    for (int pad = 0; pad < kPads; ++pad)
        pack.add ("sound " + juce::String (pad).paddedLeft ('0', 2) + ".wav", framesOfSound (pad));

    Vst3TestHost host;
    const auto loaded = host.load (juce::File (VELKA_VST3_BUNDLE));
    ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    host.prepare (kTestRate, kTestBlock);
    host.play (kBpm);

    const auto full = textOf (host.getPluginState());
    ASSERT_EQ (documentOf (full).getProperty ("pads", {}).size(), kPads) << full;
    const std::array<std::string, 3> states { full, rotatedWithRegions (full), everyPadEmpty (full) };
    for (const auto& state : states)
        ASSERT_FALSE (documentOf (state).isVoid());
    if (editorOpen)
    {
        ASSERT_NE (host.openEditor(), nullptr);
    }

    {
        const AudioThread audio (host);
        // The host's thread restores until told to stop, ending on the rotated state.
        std::atomic<int> restores { 0 };
        std::atomic<bool> stop { false }, finished { false };
        std::thread hostThread ([&] {
            for (int i = 0; ! stop.load() || i % 3 != 2; ++i)
            {
                host.setPluginState (blockOf (states[static_cast<std::size_t> (i % 3)]));
                restores.fetch_add (1);
                juce::Thread::sleep (kRestoreGapMs);
            }
            finished.store (true);
        });
        // JUCE's hosting restores under the host's message-manager lock: the
        // message loop turns throughout, the host's thread waits on it.
        const int wanted = editorOpen ? kRestoresThroughTheWindow : kRestores;
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return restores.load() >= wanted; }, 300000))
            << "the host's restores stall at " << restores.load();
        stop.store (true);
        EXPECT_TRUE (velka::test::pumpUntil ([&finished] { return finished.load(); }));
        hostThread.join();
    }

    // The last restore is the state: its pads and their regions, as the
    // window that took it in leaves them when it closes.
    if (editorOpen)
        host.closeEditor();
    pumpMessages (100);
    const auto saved = documentOf (textOf (host.getPluginState()));
    const auto expected = documentOf (states[1]);
    for (int pad = 0; pad < kPads; ++pad)
    {
        SCOPED_TRACE ("pad " + std::to_string (pad));
        const auto cell = saved.getProperty ("pads", {})[pad];
        const auto wanted = expected.getProperty ("pads", {})[pad];
        EXPECT_EQ (cell.getProperty ("file", {}).toString(), wanted.getProperty ("file", {}).toString());
        EXPECT_EQ (static_cast<int> (cell.getProperty ("start", {})), kRegionStart + pad);
        EXPECT_EQ (static_cast<int> (cell.getProperty ("end", {})), framesOfSound ((pad + kRotation) % kPads));
    }
}

const bool kClosedRegistered = registerChildTest (kChildRunVariable, "HostThreadRestoresInBundle", "EditorClosed", __FILE__, __LINE__,
                                                  [] { restoresFromAHostThread (false); });
const bool kOpenRegistered = registerChildTest (kChildRunVariable, "HostThreadRestoresInBundle", "EditorOpen", __FILE__, __LINE__,
                                                [] { restoresFromAHostThread (true); });

void expectTheHostComesThrough (const char* name)
{
    if (isChildRun (kChildRunVariable))
        GTEST_SKIP() << "already the child run";
    const auto child = runChildTest (kChildRunVariable, juce::String ("HostThreadRestoresInBundle.") + name, { kEveryBufferMapped });
    ASSERT_TRUE (child.started);
    EXPECT_TRUE (child.finished) << "the host's process did not end within " << kChildRunCeilingMs << " ms:\n" << child.output;
    const bool died = ! child.output.contains ("[  FAILED  ]");
    EXPECT_TRUE (child.passed()) << "the host's process " << (died ? "died (a crash or a sanitizer's report)" : "failed")
                                 << ", exit code " << child.exitCode << ":\n" << child.output;
}

TEST (HostThreadRestoresInBundle, ChildRunWithTheEditorClosed) { expectTheHostComesThrough ("EditorClosed"); }

TEST (HostThreadRestoresInBundle, ChildRunWithTheEditorOpen)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no X display; the test command runs this under xvfb-run";
    expectTheHostComesThrough ("EditorOpen");
}
} // namespace
