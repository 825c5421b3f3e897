/*
 * Builds processors in a known state, pushes whole signals through them and supplies the inputs
 * and measurements that tests compare. Signals are plain float vectors that run() overwrites with
 * the output, so a test that needs the dry input must keep a copy. The generators are
 * deterministic for given arguments, which lets two processors be fed identical material.
 */
#pragma once

// Shared by the master compressor, saturation/output and loudness tests: a
// prepared ZibComp with settings applied in the owner's order, block-wise
// processing, synthesised test signals and single-frequency analysis.

#include "dsp/MasterCompressor.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

namespace zib::test::master
{
constexpr double kPi = 3.14159265358979323846;

// Applies a whole settings record the way the bank does.
inline void apply (dsp::ZibComp& comp, const dsp::MasterCompSettings& s)
{
    // The enabled field is not passed on, so setting it in a test does not alter the processor
    // built here.
    comp.setBassMono (s.bassMono);
    comp.setMonoFrequency (s.monoFrequency);
    comp.setMultibandEnabled (s.multibandEnabled);
    comp.setSplits (s.lowSplit, s.highSplit);
    comp.setSaturationEnabled (s.saturationEnabled);
    comp.setSaturationMode (s.saturationMode);
    comp.setDrive (s.saturationDrive);
    comp.setTone (s.saturationTone);
    comp.setSaturationMix (s.saturationMix);
    comp.setAutoGain (s.autoGain);
    comp.setOutputGain (s.outputGain);
    comp.setWidth (s.width);
    comp.setCeiling (s.ceiling);
    for (int i = 0; i < 3; ++i)
    {
        comp.setBandThreshold (i, s.bandThreshold[i]);
        comp.setBandRatio (i, s.bandRatio[i]);
        comp.setBandGain (i, s.bandGain[i]);
        comp.setBandSolo (i, s.bandSolo[i]);
    }
    comp.setGlueEnabled (s.glueEnabled);
    comp.setGlueThreshold (s.glueThreshold);
    comp.setGlueRatio (s.glueRatio);
    comp.setGlueAttack (s.glueAttack);
    comp.setGlueRelease (s.glueRelease);
    comp.setGlueMakeup (s.glueMakeup);
    comp.setGlueMix (s.glueMix);
}

// A prepared processor whose glides start on the settings' targets.
inline std::unique_ptr<dsp::ZibComp> makeComp (const dsp::MasterCompSettings& s, float sampleRate = 48000.0f)
{
    auto comp = std::make_unique<dsp::ZibComp>();
    comp->prepare (sampleRate);
    apply (*comp, s);
    // Must come last: reset() after the setters is what puts the glides on their targets, so the
    // first samples are not processed while values are still moving.
    comp->reset();
    return comp;
}

// Processes in place; a null right means mono, otherwise right must be as long as left. The last
// block is shortened to fit: 4000 samples in blocks of 77 end with one of 73. The block size must
// be positive or the loop never advances.
inline void run (dsp::ZibComp& comp, std::vector<float>& left, std::vector<float>* right, int block = 256)
{
    const int total = int (left.size());
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min (block, total - start);
        comp.process (left.data() + start, right != nullptr ? right->data() + start : nullptr, n);
    }
}

// The amplitude is the peak, not the RMS, and the phase is counted from sample 0 of each call, so
// joined sines may jump at the seam.
inline std::vector<float> sine (double hz, double amplitude, int count, double sampleRate = 48000.0, double phase = 0.0)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
        out[size_t (n)] = float (amplitude * std::sin (2.0 * kPi * hz * n / sampleRate + phase));
    return out;
}

// White noise through a three-pole pink approximation, scaled to an RMS.
inline std::vector<float> pinkNoise (int count, double rms, unsigned seed)
{
    // Use different seeds for channels that should be independent. Seeds 0 and 1 give the same
    // sequence with this engine.
    std::minstd_rand random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    std::vector<double> raw (static_cast<size_t> (count));
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, energy = 0.0;
    for (auto& v : raw)
    {
        const double w = white (random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v = b0 + b1 + b2 + w * 0.1848;
        energy += v * v;
    }
    // Scaled by the RMS of the finished signal, so any count reaches the requested level over its
    // full length, though shorter stretches vary. The count must be positive.
    const double scale = rms / std::sqrt (energy / count);
    std::vector<float> out (static_cast<size_t> (count));
    for (size_t i = 0; i < raw.size(); ++i)
        out[i] = float (raw[i] * scale);
    return out;
}

// Complex amplitude of one frequency over [start, start + length).
inline std::complex<double> project (const std::vector<float>& x, double hz, int start, int length, double sampleRate = 48000.0)
{
    // The phase refers to sample 0, not to start, so results from different windows can be
    // compared. The window should hold whole cycles, or other energy leaks in.
    std::complex<double> sum;
    for (int n = start; n < start + length; ++n)
        sum += double (x[size_t (n)]) * std::polar (1.0, -2.0 * kPi * hz * n / sampleRate);
    // A real sine puts half its amplitude at the positive frequency, hence the 2: a 1 kHz sine
    // with peak 0.5 over 4800 samples sums to magnitude 1200, and 1200 * 2 / 4800 gives back 0.5.
    return sum * (2.0 / length);
}

// For amplitude ratios, not energies: 0.5 gives about -6.02, and zero gives minus infinity.
inline double db (double gain) { return 20.0 * std::log10 (gain); }
} // namespace zib::test::master
