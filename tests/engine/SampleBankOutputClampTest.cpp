// The bank's last step clamps the mix to [-1, 1], a NaN to 0, and applies the
// volume. The fast path does it four samples at a time; over every kind of
// sample (beyond the range, exactly on it, infinities, NaNs, zeros of both
// signs, subnormals) and blocks with and without a remainder it must give the
// plain mode's sample-by-sample output bit for bit.

#include "dsp/engine/SampleBank.h"
#include "support/ReferencePaths.h"
#include "support/VectorWidthParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using zib::dsp::SampleBank;

namespace
{
std::vector<float> extremes()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<float> values { 0.25f, 1.0f, -1.0f, std::nextafter (1.0f, 2.0f), std::nextafter (-1.0f, -2.0f),
                                      std::nextafter (1.0f, 0.0f), 3.5f, -3.5f, 1.0e30f, -1.0e30f, inf, -inf, nan,
                                      -nan, 0.0f, -0.0f, tiny, -tiny, 0.999f, -0.6f };
    std::vector<float> sound;
    // The 20 values are read in steps of 7, which shares no factor with 20, so a round holds each
    // value once. The start moves on by one per round because 20 is a multiple of four: from a
    // fixed start a value would keep the same place in its group of four. So 3.5 (index 6) is
    // sample 18 of round 0 but sample 15 of round 1.
    for (int round = 0; round < 40; ++round)
        for (size_t i = 0; i < values.size(); ++i)
            sound.push_back (values[(i * 7 + static_cast<size_t> (round)) % values.size()]);
    return sound;
}

std::vector<float> render (bool plain, const std::vector<float>& sound, float gain, float volume, int block)
{
    // Lives until the function returns, so the chosen mode covers the bank's setup as well as its
    // rendering.
    const zib::test::ScopedReferencePaths reference (plain);
    auto bank = std::make_unique<SampleBank>();
    bank->prepare (48000.0f);
    bank->setPadSample (0, sound.data(), static_cast<int> (sound.size()), 48000.0f);
    bank->setPadEnvelope (0, 0.0f, 0.0f, 0.0f, 0.0f);
    bank->setPadGain (0, gain);
    bank->volume.store (volume);
    bank->triggerPad (0, 1.0f);
    std::vector<float> l (static_cast<size_t> (block)), r (l), out;
    float* ch[] = { l.data(), r.data() };
    // Runs up to a block past the end, so the change to silence is compared too: 800 samples in
    // blocks of 7 take 116 calls.
    for (size_t done = 0; done < sound.size() + static_cast<size_t> (block); done += static_cast<size_t> (block))
    {
        bank->process (ch, 2, block);
        out.insert (out.end(), l.begin(), l.end());
        out.insert (out.end(), r.begin(), r.end());
    }
    return out;
}
} // namespace

class SampleBankOutputClamp : public zib::test::AtEachVectorWidth
{
};
ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (SampleBankOutputClamp);

TEST_P (SampleBankOutputClamp, GivesThePlainModesOutputBitForBit)
{
    const auto sound = extremes();
    struct Case
    {
        float gain, volume;
        int block;
    };
    // Block 32 splits evenly into fours, while 7, 61 and 13 leave 3, 1 and 1 samples over. Even
    // gain 0.3 reaches the clamp, as 3.5 * 0.3 = 1.05.
    const Case cases[] = { { 1.0f, 1.0f, 32 }, { 4.0f, 0.37f, 7 }, { 0.3f, 1.0f, 61 }, { 1.0f, 0.0f, 13 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "gain " << c.gain << ", volume " << c.volume << ", block " << c.block);
        const auto fast = render (false, sound, c.gain, c.volume, c.block);
        const auto plain = render (true, sound, c.gain, c.volume, c.block);
        ASSERT_EQ (fast.size(), plain.size());
        size_t firstDiff = fast.size();
        // Compares bytes, since == would take 0 and -0 for equal and a NaN as different from
        // itself.
        for (size_t i = 0; i < fast.size() && firstDiff == fast.size(); ++i)
            if (std::memcmp (&fast[i], &plain[i], sizeof (float)) != 0)
                firstDiff = i;
        EXPECT_EQ (firstDiff, fast.size()) << "first differing sample";
        int clamped = 0;
        for (float x : fast)
        {
            // A NaN fails this as well, because its comparison with the volume is false.
            ASSERT_TRUE (std::fabs (x) <= c.volume) << x;
            clamped += std::fabs (x) == c.volume && c.volume > 0.0f ? 1 : 0;
        }
        // At volume 0 a clamped sample cannot be told from a quiet one, so that case proves
        // nothing about reaching the clamp.
        if (c.volume > 0.0f)
        {
            EXPECT_GT (clamped, 0) << "the sound reaches the clamp";
        }
    }
}
