/*
 * Checks that a full command ring makes the engine refuse a pad change whole, so that its own
 * record of a pad's buffer and the bank's never part. Each test loads and renders so that the bank
 * holds the buffers, fills the ring, tries changes that must fail, then renders to drain it and
 * compares both sides.
 */
#include "EngineTestKit.h"

#include <gtest/gtest.h>

using zib::test::EngineTest;

namespace
{
class BufferRetirement : public EngineTest
{
protected:
    void fillRing()
    {
        while (engine->bank.freeSlots() > 0)
            engine->setPadGain (15, 1.0f);
    }

    // Once a retired buffer's generation is published no pad may still point
    // at it, or a voice could take it up after the check and read it freed.
    void expectNoPadOnARetiredBuffer()
    {
        for (const auto& r : engine->graveyard)
        {
            // Null asks about the generation alone. Asked about the buffer itself, the bank would
            // answer no while a pad points at it, and the loop would skip the very case it looks
            // for.
            if (! engine->bank.isBufferFree (r.generation, nullptr))
                continue;
            for (int pad = 0; pad < zib::velka::DrumEngine::kNumPads; ++pad)
                EXPECT_NE (engine->bank.padSlot (pad).data, r.buffer->data()) << "pad " << pad;
        }
    }
};
} // namespace

TEST_F (BufferRetirement, AClearThatCannotBeQueuedLeavesThePadAsItWas)
{
    loadConstant (3, 0.5f);
    render (64);
    const float* sample = engine->sampleData (3);

    fillRing();
    EXPECT_FALSE (engine->clearPad (3));
    render (64);

    EXPECT_TRUE (engine->isPadLoaded (3));
    EXPECT_EQ (engine->isPadLoaded (3), engine->bank.isPadLoaded (3));
    EXPECT_EQ (engine->sampleData (3), engine->bank.padSlot (3).data);
    EXPECT_EQ (engine->bank.padSlot (3).data, sample);
    expectNoPadOnARetiredBuffer();

    // The render above emptied the ring, so the same call now succeeds.
    EXPECT_TRUE (engine->clearPad (3));
    render (64);
    EXPECT_FALSE (engine->bank.isPadLoaded (3));
}

TEST_F (BufferRetirement, AFullRingNeverRetiresABufferAPadStillUses)
{
    for (int pad = 0; pad < 16; ++pad)
        loadConstant (pad, 0.25f, 1000 + pad);
    render (64);
    fillRing();
    for (int pad = 0; pad < 16; ++pad)
    {
        EXPECT_FALSE (engine->clearPad (pad));
        EXPECT_FALSE (engine->loadPad (pad, zib::test::constantSound (500), 48000.0f));
    }
    render (64);
    expectNoPadOnARetiredBuffer();
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_EQ (engine->sampleData (pad), engine->bank.padSlot (pad).data) << "pad " << pad;
}
