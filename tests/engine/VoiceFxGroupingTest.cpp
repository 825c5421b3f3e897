// The voices' filters run grouped in vector lanes, the voices mix into the
// sends together and the settled global effects run block by block; the
// bank's plain mode runs each voice's effects alone through the plain
// per-filter path, mixes one voice after another and runs the global effects
// sample by sample. Over the heaviest scene (32 voices, every pad effect, both
// buses, stutter, global effects with a glide, master chain) the fast paths at
// each vector width must give the plain mode's output at the baseline width
// bit for bit, for every filter type and style (spread over the pads), every
// loop mode and block size.

#include "EngineTestKit.h"
#include "support/ReferencePaths.h"
#include "support/VectorWidthParam.h"

#include <cstring>

using zib::dsp::FilterStyle;
using zib::dsp::FilterType;
using zib::dsp::SampleLoop;
using zib::velka::DrumEngine;

namespace
{
struct Scene
{
    SampleLoop loop;
    bool reverse;
    int block;
};

void buildScene (DrumEngine& e, const Scene& scene)
{
    zib::test::WorstCaseScene sounds;
    sounds.loop = scene.loop;
    sounds.reverse = scene.reverse;
    sounds.soundFrames = 4000;
    sounds.framesStep = 500;
    ASSERT_TRUE (zib::test::configureWorstCase (e, sounds));
    for (int pad = 0; pad < 16; ++pad)
    {
        // Twelve type and style pairs over sixteen pads, so groups mix styles
        // of one section count.
        e.setPadFilterType (pad, static_cast<FilterType> (pad % 3));
        e.setPadFilterStyle (pad, static_cast<FilterStyle> ((pad / 3) % 4));
        e.setPadFilterCutoff (pad, 150.0f + 700.0f * static_cast<float> (pad));
        e.setPadFilterResonance (pad, 0.5f + 0.9f * static_cast<float> (pad));
        e.setPadFilterEnabled (pad, pad != 5);
        e.setPadFilterMix (pad, pad % 4 == 2 ? 0.6f : 1.0f);
        e.setPadDistortionEnabled (pad, pad % 5 != 1);
        e.setPadChainOrderFilterFirst (pad, pad % 2 == 0);
        // Send levels whose products round, so the mixing order shows.
        const auto p = static_cast<float> (pad);
        e.setPadSend (pad, 0, 0.31f + 0.037f * p);
        e.setPadSend (pad, 1, pad == 7 ? 0.0f : 0.73f - 0.029f * p);
        e.setPadGain (pad, 0.61f + 0.043f * p); // pre-fader sends undo it
    }
    e.setSendPreFader (1, true);
}

std::vector<float> render (bool plain, const Scene& scene)
{
    const zib::test::ScopedReferencePaths reference (plain);
    auto e = std::make_unique<DrumEngine>();
    buildScene (*e, scene);
    const int n = scene.block;
    zib::test::startWorstCase (*e, n, [n] (int pad) { return pad % n; });
    std::vector<float> l (static_cast<size_t> (n)), r (l), out;
    float* ch[] = { l.data(), r.data() };
    const int blocks = 12000 / n + 1;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == blocks / 3)
            for (int pad = 0; pad < 16; pad += 3)
                e->setPadFilterCutoff (pad, 4000.0f); // glides while the others stay settled
        if (b == blocks / 2)
            e->setPadFilterStyle (4, FilterStyle::Ladder); // a crossfade
        if (b == blocks / 4)
            e->bank.setFilterCutoff (900.0f); // the global filter glides
        if (b == blocks / 5)
            for (int pad = 1; pad < 16; pad += 4)
            {
                e->setPadSend (pad, 0, 0.113f * static_cast<float> (pad % 7)); // the sends ramp
                e->setPadSend (pad, 1, 0.089f * static_cast<float> (pad % 5));
            }
        if (b == blocks * 3 / 5)
            e->setPadFilterEnabled (6, false); // pad 6's effects fade out, then stay off
        if (b == blocks * 4 / 5)
            e->setPadDistortionEnabled (6, true); // and fade back in
        if (b == blocks * 4 / 5 + 1)
            e->setPadDistortionEnabled (6, false); // turning round where the fade has got to
        e->process (ch, 2, n);
        out.insert (out.end(), l.begin(), l.end());
        out.insert (out.end(), r.begin(), r.end());
    }
    EXPECT_EQ (e->activeVoiceCount() > 0 || scene.loop == SampleLoop::Off, true);
    return out;
}
} // namespace

class VoiceFxGrouping : public zib::test::AtEachVectorWidth
{
};
ZIB_INSTANTIATE_AT_EACH_VECTOR_WIDTH (VoiceFxGrouping);

TEST_P (VoiceFxGrouping, GroupedFiltersGiveTheOneByOneOutputBitForBit)
{
    const SampleLoop loops[] = { SampleLoop::Off, SampleLoop::Loop, SampleLoop::PingPong };
    for (auto loop : loops)
        for (bool reverse : { false, true })
            for (int block : { 32, 61, 100, 128, 512 }) // 61: every vector and single-sample stretch of the mix
            {
                const Scene scene { loop, reverse, block };
                SCOPED_TRACE (testing::Message() << "loop " << static_cast<int> (loop) << (reverse ? " reversed" : "")
                                                 << ", block " << block);
                const auto grouped = render (false, scene);
                zib::dsp::limitVectorWidth (zib::dsp::VectorWidth::Baseline);
                const auto reference = render (true, scene);
                zib::dsp::limitVectorWidth (GetParam());
                ASSERT_EQ (grouped.size(), reference.size());
                float peak = 0.0f;
                for (float x : reference)
                    peak = std::max (peak, std::fabs (x));
                EXPECT_GT (peak, 0.01f) << "the scene sounds";
                size_t firstDiff = grouped.size();
                for (size_t i = 0; i < grouped.size() && firstDiff == grouped.size(); ++i)
                    if (std::memcmp (&grouped[i], &reference[i], sizeof (float)) != 0)
                        firstDiff = i;
                EXPECT_EQ (firstDiff, grouped.size()) << "first differing sample";
            }
}
