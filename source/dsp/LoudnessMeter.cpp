// The master meters: mean-square levels, peaks, correlation, loudness after
// ITU-R BS.1770 (K-weighting, 400 ms momentary, 3 s short-term, gated
// integrated) and the two analysis taps the cards read lock-free.

#include "dsp/MasterCompressor.h"
#include "dsp/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zib::dsp
{
// The readings cross threads as an array of float atomics and are copied to and from this struct
// by memcpy. Padding or a field of another size would shift the values that follow it.
static_assert (sizeof (ZibComp::Readings) == ZibComp::kReadingCount * sizeof (float), "the readings are 18 packed floats");

namespace
{

    // K-weighting: the high shelf and the high-pass of BS.1770, as analogue
    // prototypes so any rate reproduces the tabulated 48 kHz filter.
    constexpr double kShelfHz = 1681.974450955533;
    constexpr double kShelfQ = 0.7071752369554196;
    // The shelf's gain is 1 at DC and kShelfVh at half the sample rate, about 4 dB, since 20 *
    // log10 (1.585) = 4.0.
    constexpr double kShelfVh = 1.5848647011308556;
    constexpr double kShelfVb = 1.2587209302325617;
    constexpr double kHighpassHz = 38.13547087602444;
    constexpr double kHighpassQ = 0.5003270373238773;

    constexpr float kLoudnessOffset = -0.691f;
    // Reading shown for silence, and also the absolute gate and the lower edge of the gating
    // histogram's first bin, so the three have to move together.
    constexpr float kSilentLufs = -70.0f;
    constexpr double kSilentEnergy = 1e-10;
    constexpr double kRelativeGateLu = 10.0;
    // Four 100 ms blocks make the 400 ms momentary window, which is also the length of a gating
    // block.
    constexpr int kMomentaryBlocks = 4;
    constexpr double kBinsPerLu = 10.0;

    constexpr float kSilentDb = -120.0f;
    // Both floors meet the logarithm at -120 dB: 10 * log10 (1e-12) and 20 * log10 (1e-6), so a
    // level fading out arrives at kSilentDb without a jump.
    constexpr float kSilentMeanSquare = 1e-12f;
    constexpr float kSilentPeak = 0.000001f;

    // Indices into published_. The order has to match the fields of Readings, because readings()
    // copies the values over in one piece, and the three bands must stay adjacent, because
    // publishReadings counts up from kBandLow.
    enum Reading
    {
        kBandLow,
        kBandMid,
        kBandHigh,
        kGlueReduction,
        kGlueInput,
        kAutoRelease,
        kSaturationInputPeak,
        kInputLevel,
        kOutputLevel,
        kOutputPeak,
        kLeftPeak,
        kRightPeak,
        kLeftLevel,
        kRightLevel,
        kCorrelation,
        kMomentary,
        kShortTerm,
        kIntegrated
    };

    float meanSquareDb (float ms) { return ms <= kSilentMeanSquare ? kSilentDb : 10.0f * std::log10 (ms); }
    float peakDb (float peak) { return peak <= kSilentPeak ? kSilentDb : 20.0f * std::log10 (peak); }
    // Takes the sum of both channels' K-weighted mean squares, not their average. An energy of 0.1
    // gives -0.691 - 10 = -10.691 LUFS.
    float lufs (double energy) { return energy > kSilentEnergy ? kLoudnessOffset + 10.0f * float (std::log10 (energy)) : kSilentLufs; }

    // Sets coefficients alone and leaves the filter's state as it is; the design runs in double
    // and is rounded to float once, here.
    void setK (CompBiquad& f, double b0, double b1, double b2, double a1, double a2)
    {
        f.b0 = float (b0);
        f.b1 = float (b1);
        f.b2 = float (b2);
        f.a1 = float (a1);
        f.a2 = float (a2);
    }
} // namespace

// Designs both K-weighting sections for the current rate by the bilinear transform. The tangent
// pre-warps each corner so that it lands on its analogue frequency. prepare calls this before
// reset, which then clears the states left from the old rate.
void ZibComp::prepareKWeighting()
{
    const double fs = sampleRate_;
    double k = std::tan (kPiD * kShelfHz / fs);
    double a0 = 1.0 + k / kShelfQ + k * k;
    for (auto& f : kShelf_)
        setK (f, (kShelfVh + kShelfVb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - kShelfVh) / a0,
              (kShelfVh - kShelfVb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / kShelfQ + k * k) / a0);

    // The high-pass numerator stays at 1, -2, 1 without the division by a0, as in the standard's
    // table. The gain near half the sample rate is therefore a0, about 1.005 at 48 kHz, and
    // dividing would shift the loudness slightly.
    k = std::tan (kPiD * kHighpassHz / fs);
    a0 = 1.0 + k / kHighpassQ + k * k;
    for (auto& f : kHighpass_)
        setK (f, 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / kHighpassQ + k * k) / a0);
}

// Runs as the last step of reset, after autoReleaseSec_ has its starting value, because that value
// is published here.
void ZibComp::clearMeters()
{
    inputMs_ = outputMsMeter_ = outputMsAuto_ = 0.0f;
    leftMs_ = rightMs_ = 0.0f;
    corrProduct_ = corrLeftMs_ = corrRightMs_ = 0.0f;
    peakLeft_ = peakRight_ = saturationInputPeak_ = 0.0f;
    meterCount_ = 0;

    // Tap slots are cleared; the write positions carry on where they were.
    for (auto& slot : spectrumTap_)
        slot.store (0.0f, std::memory_order_relaxed);
    for (auto& channel : stereoTap_)
        for (auto& slot : channel)
            slot.store (0.0f, std::memory_order_relaxed);

    // A default-constructed Readings supplies the resting values, so they are the ones declared
    // with the struct and need no second list here.
    const Readings initial;
    float values[kReadingCount];
    std::memcpy (values, &initial, sizeof (values));
    for (int i = 0; i < kReadingCount; ++i)
        published_[i].store (values[i], std::memory_order_relaxed);
    // Has to follow the loop, which has just written the struct's default into this slot.
    published_[kAutoRelease].store (autoReleaseSec_, std::memory_order_relaxed);
    resetLoudness();
}

// Starts the integrated measurement over. Emptying the ring through blockFill_ keeps old blocks
// out of the next momentary and short-term means. Of the three loudness values just the integrated
// one is published at once; the other two follow with the next publishReadings.
void ZibComp::resetLoudness()
{
    loudnessSum_ = 0.0;
    loudnessCount_ = 0;
    std::fill (std::begin (blockEnergy_), std::end (blockEnergy_), 0.0);
    blockPos_ = 0;
    blockFill_ = 0;
    std::fill (std::begin (gatingCount_), std::end (gatingCount_), 0u);
    std::fill (std::begin (gatingSum_), std::end (gatingSum_), 0.0);
    momentaryLufs_ = shortTermLufs_ = integratedLufs_ = kSilentLufs;
    published_[kIntegrated].store (kSilentLufs, std::memory_order_relaxed);
}

// Meters one output sample. It publishes and clears the saturation input peak but doesn't measure
// it; meterStretch is the form that also tracks that peak.
void ZibComp::meter (float left, float right)
{
    const float c300 = c300_, c250 = c250_;
    outputMsMeter_ = outputMsMeter_ * c300 + (left * left + right * right) * 0.5f * (1.0f - c300);
    leftMs_ = leftMs_ * c300 + left * left * (1.0f - c300);
    rightMs_ = rightMs_ * c300 + right * right * (1.0f - c300);
    // The product and both powers share one time constant, so their quotient in publishReadings
    // compares the same span of signal and stays within -1 to 1 up to rounding.
    corrProduct_ = corrProduct_ * c250 + left * right * (1.0f - c250);
    corrLeftMs_ = corrLeftMs_ * c250 + left * left * (1.0f - c250);
    corrRightMs_ = corrRightMs_ * c250 + right * right * (1.0f - c250);

    peakLeft_ = std::max (peakLeft_, std::fabs (left));
    peakRight_ = std::max (peakRight_, std::fabs (right));
    // Peaks are maxima over one meter period, 960 samples at 48 kHz, and start again from zero
    // once published. Blocks shorter than a period therefore leave the previous peak standing.
    if (++meterCount_ >= meterPeriod_)
    {
        published_[kLeftPeak].store (peakDb (peakLeft_), std::memory_order_relaxed);
        published_[kRightPeak].store (peakDb (peakRight_), std::memory_order_relaxed);
        published_[kOutputPeak].store (peakDb (std::max (peakLeft_, peakRight_)), std::memory_order_relaxed);
        published_[kSaturationInputPeak].store (peakDb (saturationInputPeak_), std::memory_order_relaxed);
        peakLeft_ = peakRight_ = saturationInputPeak_ = 0.0f;
        meterCount_ = 0;
    }

    const int pos = stereoPos_.load (std::memory_order_relaxed);
    stereoTap_[0][pos].store (left, std::memory_order_relaxed);
    stereoTap_[1][pos].store (right, std::memory_order_relaxed);
    // The position names the slot after the newest sample. The release store comes after the
    // samples, so a reader that acquires the new position also sees the samples behind it.
    stereoPos_.store ((pos + 1) % kTapSize, std::memory_order_release);

    const float kL = kHighpass_[0].process (kShelf_[0].process (left));
    const float kR = kHighpass_[1].process (kShelf_[1].process (right));
    // Squares are summed in double so that small ones aren't lost against a growing sum, and both
    // channels count with weight one, without halving.
    loudnessSum_ += double (kL) * kL + double (kR) * kR;
    if (++loudnessCount_ >= loudnessBlockLength_)
        finishLoudnessBlock();
}

// meter's steps with the state in locals (the samples may alias the object),
// stored back before a loudness block closes.
void ZibComp::meterStretch (const float* left, const float* right, const float* saturationInL, const float* saturationInR, int count)
{
    const float c300 = c300_, c250 = c250_;
    float outputMs = outputMsMeter_, leftMs = leftMs_, rightMs = rightMs_;
    float corrProduct = corrProduct_, corrLeftMs = corrLeftMs_, corrRightMs = corrRightMs_;
    float peakLeft = peakLeft_, peakRight = peakRight_, saturationPeak = saturationInputPeak_;
    int32_t meterCount = meterCount_;
    const int32_t meterPeriod = meterPeriod_;
    master_math::SectionPair<CompBiquad> shelf (kShelf_[0], kShelf_[1]), highpass (kHighpass_[0], kHighpass_[1]);
    double loudnessSum = loudnessSum_;
    int32_t loudnessCount = loudnessCount_;
    const int32_t blockLength = loudnessBlockLength_;
    for (int i = 0; i < count; ++i)
    {
        // The signal entering the saturation is measured next to the output, so both peaks cover
        // the same meter period.
        saturationPeak = std::max ({ saturationPeak, std::fabs (saturationInL[i]), std::fabs (saturationInR[i]) });
        const float l = left[i], r = right[i];
        outputMs = outputMs * c300 + (l * l + r * r) * 0.5f * (1.0f - c300);
        leftMs = leftMs * c300 + l * l * (1.0f - c300);
        rightMs = rightMs * c300 + r * r * (1.0f - c300);
        corrProduct = corrProduct * c250 + l * r * (1.0f - c250);
        corrLeftMs = corrLeftMs * c250 + l * l * (1.0f - c250);
        corrRightMs = corrRightMs * c250 + r * r * (1.0f - c250);

        peakLeft = std::max (peakLeft, std::fabs (l));
        peakRight = std::max (peakRight, std::fabs (r));
        if (++meterCount >= meterPeriod)
        {
            published_[kLeftPeak].store (peakDb (peakLeft), std::memory_order_relaxed);
            published_[kRightPeak].store (peakDb (peakRight), std::memory_order_relaxed);
            published_[kOutputPeak].store (peakDb (std::max (peakLeft, peakRight)), std::memory_order_relaxed);
            published_[kSaturationInputPeak].store (peakDb (saturationPeak), std::memory_order_relaxed);
            peakLeft = peakRight = saturationPeak = 0.0f;
            meterCount = 0;
        }

        // The left and right channels use the first two lanes; the other two have zero
        // coefficients and carry nothing.
        const master_math::Lanes k = highpass.process (shelf.process (master_math::Lanes { l, r, 0.0f, 0.0f }));
        const float kL = k[0], kR = k[1];
        loudnessSum += double (kL) * kL + double (kR) * kR;
        if (++loudnessCount >= blockLength)
        {
            // finishLoudnessBlock reads and zeroes the members, so the locals have to be written
            // out before the call and loaded again after it. Without the reload the closed block
            // would be counted twice.
            loudnessSum_ = loudnessSum;
            loudnessCount_ = loudnessCount;
            finishLoudnessBlock();
            loudnessSum = loudnessSum_;
            loudnessCount = loudnessCount_;
        }
    }
    outputMsMeter_ = outputMs;
    leftMs_ = leftMs;
    rightMs_ = rightMs;
    corrProduct_ = corrProduct;
    corrLeftMs_ = corrLeftMs;
    corrRightMs_ = corrRightMs;
    peakLeft_ = peakLeft;
    peakRight_ = peakRight;
    saturationInputPeak_ = saturationPeak;
    meterCount_ = meterCount;
    shelf.storeTo (kShelf_[0], kShelf_[1]);
    highpass.storeTo (kHighpass_[0], kHighpass_[1]);
    loudnessSum_ = loudnessSum;
    loudnessCount_ = loudnessCount;

    // The stretch's slots of the stereo tap, then their position published once.
    const int start = stereoPos_.load (std::memory_order_relaxed);
    // Slots left before the ring's end. With 10 left and a stretch of 64, 10 samples go to the end
    // and 54 start at slot 0. This wraps once, so count must not exceed kTapSize.
    const int first = std::min (count, kTapSize - start);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* samples = ch == 0 ? left : right;
        for (int i = 0; i < first; ++i)
            stereoTap_[ch][start + i].store (samples[i], std::memory_order_relaxed);
        for (int i = first; i < count; ++i)
            stereoTap_[ch][i - first].store (samples[i], std::memory_order_relaxed);
    }
    stereoPos_.store ((start + count) % kTapSize, std::memory_order_release);
}

// Closes one 100 ms block: stores its mean energy in the ring, renews the momentary and short-term
// values, files the gating block in the histogram and derives the integrated loudness from the
// bins.
void ZibComp::finishLoudnessBlock()
{
    blockEnergy_[blockPos_] = loudnessSum_ / double (loudnessCount_);
    blockPos_ = (blockPos_ + 1) % kLoudnessBlocks;
    // Counts up to kLoudnessBlocks and stays there, so it tells how many ring entries hold real
    // blocks.
    blockFill_ = std::min (blockFill_, kLoudnessBlocks - 1) + 1;
    loudnessSum_ = 0.0;
    loudnessCount_ = 0;

    // blockPos_ already points past the newest block, so i = 1 is the newest one. Adding
    // kLoudnessBlocks keeps the index from going negative at the ring's start.
    auto meanOfNewest = [this] (int blocks) {
        double sum = 0.0;
        for (int i = 1; i <= blocks; ++i)
            sum += blockEnergy_[(blockPos_ - i + kLoudnessBlocks) % kLoudnessBlocks];
        return sum / double (blocks);
    };
    // Until four blocks exist the mean covers those there are. Such early values are shown but not
    // gated, as the condition below asks for a full 400 ms.
    const double momentaryEnergy = meanOfNewest (std::min (blockFill_, kMomentaryBlocks));
    momentaryLufs_ = lufs (momentaryEnergy);
    shortTermLufs_ = lufs (meanOfNewest (blockFill_));

    // Each 100 ms step closes a 400 ms gating block (75 % overlap); the
    // histogram of 0.1 LU bins above the absolute gate keeps memory constant.
    if (blockFill_ >= kMomentaryBlocks && momentaryLufs_ > kSilentLufs)
    {
        // A block at -23 LUFS lands at about bin (-23 + 70) * 10 = 470. Louder blocks than the
        // histogram covers share the last bin.
        const int bin = std::clamp (int ((momentaryLufs_ - kSilentLufs) * kBinsPerLu), 0, kGatingBins - 1);
        gatingCount_[bin] += 1;
        // The exact energy is summed, not the bin's centre, so the 0.1 LU steps affect where the
        // gate cuts but not the averaged value.
        gatingSum_[bin] += momentaryEnergy;
    }

    uint64_t count = 0;
    double sum = 0.0;
    for (int b = 0; b < kGatingBins; ++b)
    {
        count += gatingCount_[b];
        sum += gatingSum_[b];
    }
    if (count == 0)
        return;

    // First pass: the mean of the blocks above the absolute gate, from which the relative gate is
    // set 10 LU lower.
    const double absoluteGated = sum / double (count);
    // A mean of -20 LUFS puts the gate at -30, so bins from (-30 + 70) * 10 = 400 upward count.
    // Rounding up drops a bin that the gate cuts through. A mean below -60 LUFS gives a negative
    // index, which the loop below raises to 0.
    const int relativeBin = absoluteGated <= kSilentEnergy
                                ? -100
                                : int (std::ceil (((kLoudnessOffset + 10.0 * std::log10 (absoluteGated)) - kRelativeGateLu - kSilentLufs) * kBinsPerLu));
    if (relativeBin > kGatingBins - 1)
    {
        integratedLufs_ = kSilentLufs;
        return;
    }
    count = 0;
    sum = 0.0;
    for (int b = std::max (relativeBin, 0); b < kGatingBins; ++b)
    {
        count += gatingCount_[b];
        sum += gatingSum_[b];
    }
    integratedLufs_ = count == 0 ? kSilentLufs : lufs (sum / double (count));
}

// Runs at the end of process. The peak readings are missing here because the metering loops
// publish them on their own period.
void ZibComp::publishReadings()
{
    auto put = [this] (int index, float value) { published_[index].store (value, std::memory_order_relaxed); };
    // The reductions are scaled by the section's fade amount, so the display falls to zero
    // together with the effect when the multiband section is switched off.
    const float amount = multibandAmount_.stage2;
    for (int b = 0; b < 3; ++b)
        put (kBandLow + b, bandGrDb_[b] * amount);
    put (kGlueReduction, glueGrDb_);
    put (kGlueInput, meanSquareDb (glueMeanSquare_));
    put (kAutoRelease, autoReleaseSec_);
    put (kInputLevel, meanSquareDb (inputMs_));
    put (kOutputLevel, meanSquareDb (outputMsMeter_));
    put (kLeftLevel, meanSquareDb (leftMs_));
    put (kRightLevel, meanSquareDb (rightMs_));
    const float power = corrLeftMs_ * corrRightMs_;
    // Near silence the quotient would divide by almost nothing, so it reads 1 instead. Two
    // channels at a mean square of 1e-6 each give exactly this limit, and one silent channel is
    // enough to reach it.
    put (kCorrelation, power <= kSilentMeanSquare ? 1.0f : corrProduct_ / std::sqrt (power));
    put (kMomentary, momentaryLufs_);
    put (kShortTerm, shortTermLufs_);
    put (kIntegrated, integratedLufs_);
}

// The fields are loaded one by one, so a snapshot can mix values from two publishes, though no
// single float is ever torn.
ZibComp::Readings ZibComp::readings() const
{
    float values[kReadingCount];
    for (int i = 0; i < kReadingCount; ++i)
        values[i] = published_[i].load (std::memory_order_relaxed);
    Readings r;
    std::memcpy (&r, values, sizeof (values));
    return r;
}

// Copies the newest samples, oldest first, and returns how many were written: at most kTapSize, or
// 0 for a null destination or a count below one. The writer isn't held off, so the oldest slots
// may be overwritten during the copy.
int ZibComp::copySpectrumTap (float* destination, int n) const
{
    if (destination == nullptr || n <= 0)
        return 0;
    const int count = std::min (n, kTapSize);
    const int end = spectrumPos_.load (std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        destination[i] = spectrumTap_[(end - count + i + kTapSize) % kTapSize].load (std::memory_order_relaxed);
    return count;
}

// Both channels are read against one loaded position, which keeps left and right sample-aligned.
int ZibComp::copyStereoTap (float* left, float* right, int n) const
{
    if (left == nullptr || right == nullptr || n <= 0)
        return 0;
    const int count = std::min (n, kTapSize);
    const int end = stereoPos_.load (std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        const int slot = (end - count + i + kTapSize) % kTapSize;
        left[i] = stereoTap_[0][slot].load (std::memory_order_relaxed);
        right[i] = stereoTap_[1][slot].load (std::memory_order_relaxed);
    }
    return count;
}
} // namespace zib::dsp
