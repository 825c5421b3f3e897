// The bus effects stop working on silence once their tails have died away.
// Each test runs the effect beside a twin kept awake by an inaudible input
// (1e-30 at the start of each block, flushed before it reaches any state), so
// the twin renders the full tail; the two must sound the same.

#include "dsp/DigitalDelay.h"
#include "dsp/PlateReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using zib::dsp::DigitalDelay;
using zib::dsp::Reverb;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 64;
constexpr float kKeepAwake = 1.0e-30f;
constexpr double kInaudible = 1.0e-5; // -100 dB

void configure (Reverb& r, float decaySec)
{
    r.prepare (kRate);
    r.setMix (0.5f);
    r.setDecay (decaySec);
    r.setEnabled (true);
    r.reset();
}

void configure (DigitalDelay& d, float feedback)
{
    d.prepare (kRate);
    d.setMix (0.5f);
    d.setTime (0.1f);
    d.setFeedback (feedback);
    d.setEnabled (true);
    d.reset();
}

void changeControl (Reverb& r) { r.setSize (0.8f); }
void changeControl (DigitalDelay& d) { d.setTime (0.15f); }

bool isResting (const Reverb& r) { return r.resting(); }
bool isResting (const DigitalDelay& d) { return d.resting(); }

// One stretch of the timeline: noise bursts or silence, with an optional
// control change at its start.
struct Stretch
{
    float seconds;
    bool sound;
    bool changeControlFirst;
};

struct Outcome
{
    double worstDifference = 0.0;
    bool restedDuringSilence = false;
    bool twinEverRested = false;
    bool silentWhileResting = true;
    bool awakeAfterSound = true;
};

template <typename Effect>
Outcome runTwins (float tailSetting, const std::vector<Stretch>& timeline)
{
    auto a = std::make_unique<Effect>();
    auto b = std::make_unique<Effect>();
    configure (*a, tailSetting);
    configure (*b, tailSetting);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    Outcome out;
    float la[kBlock], ra[kBlock], lb[kBlock], rb[kBlock];
    for (const auto& stretch : timeline)
    {
        if (stretch.changeControlFirst)
        {
            changeControl (*a);
            changeControl (*b);
        }
        for (int done = 0; done < int (stretch.seconds * kRate); done += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                la[i] = lb[i] = stretch.sound ? noise (rng) : 0.0f;
                ra[i] = rb[i] = stretch.sound ? noise (rng) : 0.0f;
            }
            if (! stretch.sound)
                lb[0] = rb[0] = kKeepAwake;
            const bool wasResting = isResting (*a);
            a->process (la, ra, kBlock);
            b->process (lb, rb, kBlock);
            for (int i = 0; i < kBlock; ++i)
            {
                out.worstDifference = std::max ({ out.worstDifference, double (std::fabs (la[i] - lb[i])),
                                                  double (std::fabs (ra[i] - rb[i])) });
                if (wasResting && ! stretch.sound && (la[i] != 0.0f || ra[i] != 0.0f))
                    out.silentWhileResting = false;
            }
            if (! stretch.sound && isResting (*a))
                out.restedDuringSilence = true;
            if (stretch.sound && isResting (*a))
                out.awakeAfterSound = false;
            out.twinEverRested = out.twinEverRested || isResting (*b);
        }
    }
    return out;
}

template <typename Effect>
void expectRestsInaudibly (float tailSetting)
{
    // Burst, a long silence with a control change inside it, then sound again.
    // The delay line keeps 4 s, all of which a longer time could still reach.
    const std::vector<Stretch> timeline = {
        { 0.2f, true, false }, { 4.5f, false, false }, { 1.0f, false, true }, { 0.2f, true, false }, { 0.5f, false, false },
    };
    const Outcome o = runTwins<Effect> (tailSetting, timeline);
    EXPECT_TRUE (o.restedDuringSilence);
    EXPECT_FALSE (o.twinEverRested);
    EXPECT_TRUE (o.silentWhileResting);
    EXPECT_TRUE (o.awakeAfterSound);
    EXPECT_LT (o.worstDifference, kInaudible);
}

template <typename Effect>
void expectLongTailStaysAwake (float tailSetting)
{
    const std::vector<Stretch> timeline = { { 0.2f, true, false }, { 3.0f, false, false } };
    const Outcome o = runTwins<Effect> (tailSetting, timeline);
    EXPECT_FALSE (o.restedDuringSilence);
    EXPECT_EQ (o.worstDifference, 0.0);
}
} // namespace

TEST (BusEffectRest, ReverbRestsOnceItsTailDiesAndResumesAtOnce) { expectRestsInaudibly<Reverb> (0.5f); }

TEST (BusEffectRest, DelayRestsOnceItsEchoesDieAndResumesAtOnce) { expectRestsInaudibly<DigitalDelay> (0.3f); }

TEST (BusEffectRest, AudibleTailsKeepRunning)
{
    expectLongTailStaysAwake<Reverb> (20.0f);
    expectLongTailStaysAwake<DigitalDelay> (0.95f);
}

TEST (BusEffectRest, NonFiniteInputWakesTheEffect)
{
    auto r = std::make_unique<Reverb>();
    configure (*r, 0.3f);
    std::vector<float> l (kBlock, 0.0f), rr (kBlock, 0.0f);
    for (int i = 0; i < int (2.0f * kRate) / kBlock; ++i)
        r->process (l.data(), rr.data(), kBlock);
    ASSERT_TRUE (r->resting());
    l[3] = std::nanf ("");
    r->process (l.data(), rr.data(), kBlock);
    EXPECT_FALSE (r->resting());
}
