// The audio callback under the real-time guard, as the host runs it: after the
// first block no allocation and no lock beyond JUCE's own wrapper locks, with
// 32 voices sounding (looping pads among them), MIDI pouring out, automation,
// a state restored while playing, a jump, the host stopping and starting its
// processing, loops that wrap inside blocks (split there or not), a loop
// edited behind the play head, and a stop that releases the looping voices.

#include "plugin/ProcessorTestKit.h"
#include "support/RealtimeGuard.h"

#include <gtest/gtest.h>

namespace
{
using namespace zib::test;

// Every parameter change that reaches the plug-in passes two of JUCE's own
// locks: the parameter's listener lock and the parameter tree's listener-list
// lock. The processor's listener adds none (see the in-process check below).
constexpr std::size_t kJuceLocksPerParameterChange = 2;

class Realtime : public PluginFixture
{
};

TEST_F (Realtime, BlocksAllocateNothingAndLockOnlyInTheWrapper)
{
    ZIB_REQUIRE_REALTIME_GUARD();
    host.prepare (kTestRate, kTestBlock, 30.0, 1 << 15); // room for every note the steps send

    std::string lines;
    for (int p = 0; p < 16; ++p)
    {
        pack->add ("pad" + juce::String (p) + ".wav", 96000); // two seconds each
        lines += std::to_string (p) + "=pad" + std::to_string (p) + ".wav\n";
    }
    auto m = doublesModel();
    for (auto& ring : m.rings)
    {
        ring.pads = 0xFFFF;   // every onset plays all sixteen pads
        ring.sends = 0xFFC0;  // on twelve channels each
    }
    m.centre.rate = 10;       // ×4: sub-hits wait in the queue between blocks
    restore (m, lines);
    {
        // Half the pads loop their samples, half play them back and forth:
        // a jump and the stop release those voices on the audio thread.
        auto document = documentOf (textOf (host.getPluginState()));
        auto* pads = document.getProperty ("pads", {}).getArray();
        ASSERT_NE (pads, nullptr);
        for (int p = 0; p < pads->size(); ++p)
            pads->getReference (p).getDynamicObject()->setProperty ("loop", p < 8 ? 1 : 2);
        host.setPluginState (blockOf (juce::JSON::toString (document, true, 15).toStdString()));
    }

    host.play (120.0, 0.0);
    host.process (kTestBlock); // the first block adopts the model and the samples

    struct Step
    {
        const char* what;
        int blocks;
        std::size_t parameterChanges; // delivered with the step's first block
        void (*before) (Vst3TestHost&);
    };
    const Step steps[] = {
        { "playing", 40, 0, [] (Vst3TestHost&) {} },
        // The same state again, while sub-hits wait: they go, and the state
        // takes over with its own.
        { "a state restored between ticks", 4, 0, [] (Vst3TestHost& h) { h.setPluginState (h.getPluginState()); } },
        { "automated", 4, 2, [] (Vst3TestHost& h) { h.setParameter ("cRate", 0.5f); h.setParameter ("swing", 0.3f); } },
        { "jump back", 4, 0, [] (Vst3TestHost& h) { h.setPosition (0.5); } },
        // Its first block tells the plug-in that audio runs again.
        { "processing stopped and started again", 4, 0, [] (Vst3TestHost& h) { h.instance().reset(); } },
        { "looping", 40, 0, [] (Vst3TestHost& h) {
             // A sixteenth with a latency past the jump tolerance: wraps split blocks.
             auto& t = h.transport();
             t.looping = t.wrapsLoop = true;
             t.latencySamples = 1500;
             t.loopStartQ = 0.0;
             t.loopEndQ = 0.25;
             h.setPosition (1500.0 / 24000.0);
         } },
        { "looping, blocks not split", 20, 0, [] (Vst3TestHost& h) {
             // Half a sixteenth: blocks of its length and more wrap inside.
             auto& t = h.transport();
             t.splitsAtWrap = false;
             t.latencySamples = 0;
             t.loopStartQ = 0.5;
             t.loopEndQ = 0.625;
             h.setPosition (0.5);
         } },
        { "the loop's end behind the play head", 8, 0, [] (Vst3TestHost& h) {
             // The host plays on from where it is.
             auto& t = h.transport();
             t.splitsAtWrap = true;
             t.wrapsLoop = false;
             t.loopStartQ = -1.0;
             t.loopEndQ = -0.5;
         } },
        { "stopped", 4, 0, [] (Vst3TestHost& h) { h.stop(); } },
    };
    int voicesBlocks = 0;
    for (const auto& step : steps)
    {
        step.before (host);
        for (int b = 0; b < step.blocks; ++b)
        {
            SCOPED_TRACE (std::string (step.what) + ", block " + std::to_string (b));
            zib::test::RealtimeScope scope;
            host.process (kTestBlock);
            const auto counts = scope.counts();
            EXPECT_EQ (counts.allocations, 0u);
            const auto changes = b == 0 ? step.parameterChanges : 0;
            EXPECT_EQ (counts.locks, host.lastBlockWrapperLocks() + kJuceLocksPerParameterChange * changes);
            if (host.lastBlock().getMagnitude (0, 0, host.lastBlock().getNumSamples()) > 0.0f)
                ++voicesBlocks;
        }
    }
    EXPECT_GT (voicesBlocks, 40) << "the pads sounded throughout";
    EXPECT_GE (host.loopWraps().size(), 3u) << "the loop wrapped inside blocks";
    EXPECT_FALSE (host.midiCaptureOverflowed());
}
} // namespace
