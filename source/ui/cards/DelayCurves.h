#pragma once

// What the two delay cards draw, as plain values: the note divisions of the
// synced digital delay and the conversions between synced and free time, the
// digital echo train, and the analog delay's repeat levels and ever warmer,
// smoother echo waves. Plain C++ without JUCE; any thread.

#include <cstddef>
#include <vector>

namespace zib::ui::delay_curves
{
inline constexpr int kDivisions = 8;
inline constexpr double kMinFreeMs = 20.0;
inline constexpr double kMaxFreeMs = 1500.0;
inline constexpr double kEchoAxisSeconds = 3.0; // the digital card's plot
inline constexpr int kWaveLength = 1024;        // the analog card's drawn input

// Division names and lengths in beats; the index is clamped to 0..7.
const char* divisionName (int division);
double divisionBeats (int division);
double divisionSeconds (int division, double bpm);

// The division closest to a time: on a log scale when the mode switches to
// synced, in plain seconds for a drag in the plot. The lower index wins ties.
int nearestDivisionByRatio (double seconds, double bpm);
int nearestDivisionBySeconds (double seconds, double bpm);

// The free time (ms) after leaving synced time: the synced time, unless it is
// within half of the last free time, which then comes back.
double freeMsAfterSync (double syncedSeconds, double lastFreeMs);

struct Echo
{
    float time = 0.0f;    // seconds after the input
    float gain = 1.0f;    // 1 for the first echo
    bool flipped = false; // drawn in the second (ping-pong) lane
};

// The echoes within the plot's 3 s that are still audible (gain 0.015 on).
std::vector<Echo> echoTrain (double delaySeconds, double feedbackPercent, bool pingPong);

// Levels of the dry signal and its analog echoes: the tape loop's gain b
// (1 while frozen) through its soft saturation, until an echo falls below 0.04.
std::vector<float> analogRepeatLevels (double loopGain);

// The default drawn input: a plucked A-minor triad of saws, peak 0.85.
std::vector<float> defaultAnalogWave();
// A caller's buffer resampled to the drawn length with peak 0.85; empty when
// it is unusable (missing, 15 samples or fewer, or peak below 0.02).
std::vector<float> analogInputWave (const float* samples, int count);
// One wave per level: the input, then each echo the previous one low-passed
// and saturated once more (warmth 0..1), back at the input's peak.
std::vector<std::vector<float>> analogRepeatWaves (const std::vector<float>& input, std::size_t count, double warmth);
} // namespace zib::ui::delay_curves
