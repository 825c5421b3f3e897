// A new instance's long default sound decodes on a worker; an instance
// destroyed meanwhile (a host closing the project, the Standalone quitting)
// does not wait for that decode to finish: held part way through its wave's
// summary, the worker stops at its next look for a stop request and
// summarises nothing more.

#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/PreparedProcessor.h"
#include "support/Watchdog.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"

#include <gtest/gtest.h>

namespace
{
using namespace zib::test;
using Stage = zib::velka::PadSamples::DecodeStage;

constexpr int kStretches = 24;
constexpr int kKickFrames = 4000;
// Past what a new instance loads while it is built, so it decodes on the worker.
constexpr int kLongFrames = kStretches * zib::ui::SampleWave::kStopLookFrames;
static_assert (kLongFrames > zib::velka::ZibVelkaAudioProcessor::kStartUpFrames);

TEST (DefaultPadDecode, AnInstanceDestroyedMidSummaryDoesNotFinishIt)
{
    PackFolder pack;
    pack.add ("00 kick.wav", kKickFrames);
    pack.add ("01 long.wav", kLongFrames);
    velka::test::DecodeGate gate;
    constexpr int kHeldAt = 3;
    gate.holdAtLook (Stage::summarising, kHeldAt);

    auto processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
    ASSERT_NE (processor, nullptr);
    ASSERT_TRUE (velka::test::pumpUntil ([&gate] { return gate.heldAtLook(); })) << "the long sound was not summarised on a worker";
    EXPECT_NE (processor->padsAwaitingSounds(), 0u);
    {
        const velka::test::Watchdog hang ("destroying the instance", std::chrono::seconds (60), 1LL << 30);
        processor.reset();
    }
    EXPECT_EQ (gate.releasedAtLook(), 1) << "the stop request did not reach the worker";
    EXPECT_EQ (gate.looksAfterRelease(), 0) << "summarised on after the instance was destroyed";
    EXPECT_EQ (gate.looks (Stage::summarising), kHeldAt) << "of the " << kStretches << " stretches a whole summary takes";
}
} // namespace
