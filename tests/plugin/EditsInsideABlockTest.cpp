// A host that edits the instance from inside its audio callback (here from
// the play head the block asks for its position): when the engine's ring is
// full, the processor does not empty it there, which would run the engine's
// commands in the middle of the block; the edits wait for the next block,
// in order, and none is lost.

#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace zib::test;

class EditingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (during)
        {
            auto once = std::move (during);
            during = nullptr;
            once();
        }
        return info;
    }

    PositionInfo info;
    mutable std::function<void()> during;
};

TEST (EditsInsideABlock, AFullRingIsNotEmptiedInsideTheBlockAndNoEditIsLost)
{
    PackFolder pack;
    EditingPlayHead head;
    auto processor = preparedProcessor (&head, kTestRate, kTestBlock);
    ASSERT_NE (processor, nullptr);
    auto& engine = *processor->engine();
    juce::AudioBuffer<float> audio (2, kTestBlock);
    juce::MidiBuffer midi;
    processor->processBlock (audio, midi);

    constexpr int kEdits = 1200; // past what the ring holds, within the spill
    const auto gainAt = [] (int edit) { return 0.2f + 0.5f * static_cast<float> (edit) / kEdits; };
    bool inside = false, roomMadeInside = true, spilled = false;
    head.during = [&] {
        inside = processor->insideAudioBlock();
        roomMadeInside = processor->applyEngineCommandsBetweenBlocks();
        for (int e = 1; e <= kEdits; ++e)
            engine.setPadGain (3, gainAt (e));
        spilled = ! engine.bank.spillEmpty();
    };
    processor->processBlock (audio, midi);
    EXPECT_TRUE (inside);
    EXPECT_FALSE (roomMadeInside) << "the ring was emptied inside the block";
    EXPECT_TRUE (spilled) << "the edits that found the ring full wait for the next block";
    EXPECT_FALSE (processor->insideAudioBlock()) << "outside the block again";

    processor->processBlock (audio, midi);
    EXPECT_TRUE (engine.bank.spillEmpty());
    EXPECT_EQ (engine.bank.padSlot (3).gain, gainAt (kEdits)) << "the last edit is the one that plays";
    EXPECT_EQ (engine.padConfig (3).gain, gainAt (kEdits));
    // Outside a block the owner empties the ring as before.
    EXPECT_TRUE (processor->applyEngineCommandsBetweenBlocks());
}
} // namespace
