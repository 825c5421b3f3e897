// The master output stage: automatic gain against the input level, output
// gain, mid/side width and a soft ceiling that never exceeds its level.

#include "dsp/MasterCompressor.h"

#include "dsp/MasterChainMath.h"

#include <algorithm>
#include <cmath>

namespace zib::dsp
{
namespace
{
    constexpr float kAutoGainFloor = 0.000001f;
    constexpr float kMinAutoGain = 0.25f;
    constexpr float kMaxAutoGain = 4.0f;
    // The ceiling's soft knee starts at this share of the ceiling.
    constexpr float kCeilingKnee = 0.7f;

    inline float softCeiling (float v, float ceiling)
    {
        const float knee = kCeilingKnee * ceiling;
        const float magnitude = std::fabs (v);
        if (magnitude <= knee)
            return v;
        const float range = ceiling - knee;
        return std::copysign (knee + range * master_math::tanh ((magnitude - knee) / range), v);
    }
} // namespace

void ZibComp::setAutoGain (bool on) { settings_.autoGain = on; }

void ZibComp::setOutputGain (float db)
{
    if (std::isfinite (db))
        settings_.outputGain = std::clamp (db, -12.0f, 12.0f);
    outputGain_.target = std::pow (10.0f, settings_.outputGain / 20.0f);
}

void ZibComp::setWidth (float width)
{
    if (std::isfinite (width))
        settings_.width = std::clamp (width, 0.0f, 2.0f);
    width_.target = settings_.width;
}

void ZibComp::setCeiling (float db)
{
    if (std::isfinite (db))
        settings_.ceiling = std::clamp (db, -6.0f, 0.0f);
    ceiling_.target = std::pow (10.0f, settings_.ceiling / 20.0f);
}

void ZibComp::outputStage (float x, float y, float& outL, float& outR)
{
    outputMsAuto_ = outputMsAuto_ * c300_ + (x * x + y * y) * 0.5f * (1.0f - c300_);
    if (! settings_.autoGain)
    {
        autoGainTarget_ = 1.0f;
    }
    else if (outputMsAuto_ > kAutoGainFloor && inputMs_ > kAutoGainFloor)
    {
        const float ratio = std::clamp (std::sqrt (inputMs_ / outputMsAuto_), kMinAutoGain, kMaxAutoGain);
        autoGainTarget_ = ratio + (autoGainTarget_ - ratio) * c600_;
    }
    autoGainGlide_.target = autoGainTarget_;
    const float a = autoGainGlide_.next();

    const float gain = a * outputGain_.next();
    const float w = width_.next();
    const float c = ceiling_.next();
    const float mid = (x + y) * 0.5f * gain;
    const float side = (x - y) * 0.5f * gain * w;
    outL = softCeiling (mid + side, c);
    outR = softCeiling (mid - side, c);
}
} // namespace zib::dsp

namespace zib::dsp
{
// The state in locals: the output may alias the object.
void ZibComp::outputStretch (const float* x, const float* y, const float* inputLevel, float* outL, float* outR, int count)
{
    if (count < 1)
        return;
    Glide autoGain = autoGainGlide_, outputGain = outputGain_, width = width_, ceiling = ceiling_;
    float msAuto = outputMsAuto_, target = autoGainTarget_;
    const float c300 = c300_, c600 = c600_;
    const bool autoGainOn = settings_.autoGain;
    for (int i = 0; i < count; ++i)
    {
        const float xi = x[i], yi = y[i], inputMs = inputLevel[i];
        msAuto = msAuto * c300 + (xi * xi + yi * yi) * 0.5f * (1.0f - c300);
        if (! autoGainOn)
        {
            target = 1.0f;
        }
        else if (msAuto > kAutoGainFloor && inputMs > kAutoGainFloor)
        {
            const float ratio = std::clamp (std::sqrt (inputMs / msAuto), kMinAutoGain, kMaxAutoGain);
            target = ratio + (target - ratio) * c600;
        }
        autoGain.target = target;
        const float a = autoGain.next();

        const float gain = a * outputGain.next();
        const float w = width.next();
        const float c = ceiling.next();
        const float mid = (xi + yi) * 0.5f * gain;
        const float side = (xi - yi) * 0.5f * gain * w;
        outL[i] = softCeiling (mid + side, c);
        outR[i] = softCeiling (mid - side, c);
    }
    autoGainGlide_ = autoGain;
    outputGain_ = outputGain;
    width_ = width;
    ceiling_ = ceiling;
    outputMsAuto_ = msAuto;
    autoGainTarget_ = target;
    inputMs_ = inputLevel[count - 1];
}
} // namespace zib::dsp
