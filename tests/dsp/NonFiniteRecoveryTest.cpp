// Every effect whose state the pads share (the global filter and distortion,
// both delays, the reverb, the stutter and the master compressor) recovers
// from a block holding NaN, infinities and 1e38: some blocks later its output
// is finite again and still sounds, on the block path and on the reference
// per-sample path.

#include "dsp/AnalogDelay.h"
#include "dsp/DigitalDelay.h"
#include "dsp/Distortion.h"
#include "dsp/Filter.h"
#include "dsp/MasterCompressor.h"
#include "dsp/PlateReverb.h"
#include "dsp/StutterEffect.h"
#include "support/ReferencePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace zib::dsp;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 256;
constexpr int kSeconds = 4;

// In place over a stereo block.
using Process = std::function<void (float* left, float* right, int n)>;

// `make` is a factory and not a ready processor, so each test run starts from fresh state and
// nothing left by one run can reach the next.
struct EffectCase
{
    const char* name;
    std::function<Process()> make;
};

// A delay bus at a quarter second with strong feedback.
template <typename Delay>
Process delayBus()
{
    // The lambda holds the delay by shared pointer, which keeps it alive after this function
    // returns. std::function also needs a copyable callable, so a captured unique_ptr would not
    // compile.
    auto d = std::make_shared<Delay>();
    d->prepare (kRate);
    d->setEnabled (true);
    d->setTime (0.25f);
    // Strong feedback makes this a hard case: twelve repeats in three seconds shrink a value only
    // to 0.8^12, about 0.07, so 1e38 would still be huge, and a NaN would never fade at all.
    d->setFeedback (0.8f);
    d->setMix (0.5f);
    return Process ([d] (float* l, float* r, int n) { d->process (l, r, n); });
}

std::vector<EffectCase> effects()
{
    return {
        { "filter",
          [] {
              // These effects process one channel at a time, so a pair keeps separate state for
              // left and right.
              auto f = std::make_shared<std::pair<Filter, Filter>>();
              for (Filter* x : { &f->first, &f->second })
              {
                  x->prepare (kRate);
                  x->type = FilterType::LowPass;
                  x->style = FilterStyle::Ladder;
                  x->setCutoff (2000.0f);
                  x->setResonance (8.0f);
                  x->snapToTarget();
              }
              return Process ([f] (float* l, float* r, int n) {
                  f->first.processBlock (l, n);
                  f->second.processBlock (r, n);
              });
          } },
        { "overdrive",
          [] {
              auto d = std::make_shared<std::pair<Distortion, Distortion>>();
              for (Distortion* x : { &d->first, &d->second })
              {
                  x->prepare (kRate);
                  x->style = DistortionStyle::Overdrive;
                  x->setDrive (3.0f);
              }
              return Process ([d] (float* l, float* r, int n) {
                  d->first.processBlock (l, n);
                  d->second.processBlock (r, n);
              });
          } },
        { "digital delay", delayBus<DigitalDelay> },
        { "analog delay", delayBus<AnalogDelay> },
        { "reverb",
          [] {
              auto v = std::make_shared<Reverb>();
              v->prepare (kRate);
              v->setEnabled (true);
              v->setMix (0.5f);
              v->setDecay (3.0f);
              return Process ([v] (float* l, float* r, int n) { v->process (l, r, n); });
          } },
        { "stutter repeating the block without end",
          [] {
              struct Rig
              {
                  // The effect works on this memory through a raw pointer, so the vector must live
                  // as long as the effect and must not be resized. Declared before `fx`, it is
                  // destroyed after it.
                  std::vector<float> memory = std::vector<float> (Stutter::kBufferSamples, 0.0f);
                  Stutter fx;
              };
              auto rig = std::make_shared<Rig>();
              rig->fx.buffer = rig->memory.data();
              rig->fx.prepare (kRate);
              // The 512 samples of this run include the second block, the one with the bad values.
              // A repeat without end does not decay, so the recovery cannot come from the material
              // fading out.
              rig->fx.start (2 * kBlock, 0, 0, 24000); // an open run over the first two blocks
              return Process ([rig] (float* l, float* r, int n) {
                  float* channels[] = { l, r };
                  rig->fx.process (channels, 2, n);
              });
          } },
        { "master compressor",
          [] {
              auto c = std::make_shared<ZibComp>();
              c->prepare (kRate);
              c->setMultibandEnabled (true);
              c->setGlueEnabled (true);
              c->setSaturationEnabled (true);
              c->setAutoGain (true);
              return Process ([c] (float* l, float* r, int n) { c->process (l, r, n); });
          } },
    };
}

// A tone whose second block holds NaN, both infinities and +-1e38. Returns
// the left output.
std::vector<float> run (const Process& process)
{
    // The total of 192000 samples is exactly 750 blocks. It has to remain a multiple of kBlock,
    // because the loop copies whole blocks and a partial last one would be written past the end of
    // `out`.
    const int total = kSeconds * static_cast<int> (kRate);
    std::vector<float> out (static_cast<size_t> (total));
    std::vector<float> left (kBlock), right (kBlock);
    for (int start = 0; start < total; start += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // A step of 0.03 rad per sample is a tone of about 229 Hz.
            left[static_cast<size_t> (i)] = 0.5f * std::sin (0.03f * static_cast<float> (start + i));
            right[static_cast<size_t> (i)] = -left[static_cast<size_t> (i)];
        }
        // The first block passes untouched, so the effects already hold ordinary state when the
        // bad values arrive.
        if (start == kBlock)
        {
            left[5] = right[6] = std::numeric_limits<float>::quiet_NaN();
            left[50] = std::numeric_limits<float>::infinity();
            right[51] = -std::numeric_limits<float>::infinity();
            // Unlike the values above, 1e38 is finite and gets past an isfinite test on the input,
            // yet its square overflows a float to infinity.
            left[100] = 1.0e38f;
            right[101] = -1.0e38f;
        }
        process (left.data(), right.data(), kBlock);
        std::copy (left.begin(), left.end(), out.begin() + start);
    }
    return out;
}

void expectRecovered (const std::vector<float>& out)
{
    // The last second: every sample finite, and the tone still there.
    const auto from = out.size() - static_cast<size_t> (kRate);
    int wild = 0;
    double energy = 0.0;
    for (auto i = from; i < out.size(); ++i)
    {
        // Bad samples are counted so that a failure is reported once with its extent, and they are
        // kept out of the energy, which a single NaN would otherwise turn into NaN.
        wild += std::isfinite (out[i]) ? 0 : 1;
        energy += std::isfinite (out[i]) ? static_cast<double> (out[i]) * out[i] : 0.0;
    }
    EXPECT_EQ (wild, 0);
    // A sine of 0.5 has a mean square of 0.125, so the bound lies about 21 dB below the dry tone.
    // It catches an effect that became finite again only by falling silent.
    EXPECT_GT (energy / kRate, 1.0e-3);
}

TEST (NonFiniteRecovery, SharedEffectsSoundAgainAfterANonFiniteBlock)
{
    for (const auto& effect : effects())
    {
        SCOPED_TRACE (effect.name);
        expectRecovered (run (effect.make()));
    }
}

TEST (NonFiniteRecovery, ReferencePathsRecoverAlike)
{
    // Declared ahead of the loop, the object is alive while the effects are built as well as while
    // they run.
    const zib::test::ScopedReferencePaths reference;
    for (const auto& effect : effects())
    {
        SCOPED_TRACE (effect.name);
        expectRecovered (run (effect.make()));
    }
}
} // namespace
