/*
 * Keeps the delay card's controls, timer and graph in step. Each knob or switch change goes
 * through changed(), which rechecks the timer, repaints and then calls onChange. Painting pulls
 * the echo waves from a cache that rebuild() renews on demand, so setters only mark or change
 * their inputs. noteHit() stores times on the card's clock, and paintRepeats() turns their ages
 * into a glow that passes from wave to wave, one delay time apart. The timer moves the wobble
 * phase, repaints the graph and stops itself when neither wobble nor a recent hit needs frames.
 */
#include "ui/cards/AnalogDelayCard.h"

#include "ui/cards/DelayCurves.h"
#include "ui/cards/CardLayout.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace dc = delay_curves;

namespace
{
constexpr int kInset = 14;
constexpr int kHeaderHeight = 30;
constexpr int kHandleGap = 10;
constexpr int kSwitchHeight = 24;
constexpr int kKnobRow = 92;
// Must outlast the longest wait in updateTimer(): at 1000 ms that is 13 * 1 + 1 = 14 seconds, so a
// hit is not dropped while its echoes can still light up.
constexpr double kHitMemorySeconds = 16.0;
constexpr size_t kMaxHits = 32;
constexpr int kTimerHz = 60;
constexpr double kTurnsPerSecond = 0.55;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kWavePoints = 151;
// Time constant of the glow's decay. At the 0.6 second window's end it has fallen to exp(-4),
// about 0.02, which is under the 0.05 drawing threshold, so the cut-off does not show.
constexpr double kGlowSeconds = 0.15;
constexpr double kGlowWindow = 0.6;
constexpr float kStackShrink = 0.93f;
const juce::String kTitle ("Analog Delay");
} // namespace

// The children are added before setSize(), because that call runs resized() at once and the layout
// asks whether the order handle is visible.
AnalogDelayCard::AnalogDelayCard()
{
    power.setToggleState (true, juce::dontSendNotification);
    time.setUp (40.0, 1000.0, 0.0, true, 280.0, sound::fmtMs);
    feedback.setUp (0.0, 110.0, 1.0, false, 60.0, sound::fmtPercent);
    warmth.setUp (0.0, 100.0, 1.0, false, 55.0, sound::fmtPercent);
    wobble.setUp (0.0, 100.0, 1.0, false, 35.0, sound::fmtPercent);
    mix.setUp (0.0, 100.0, 1.0, false, 45.0, sound::fmtPercent);
    inputWave = dc::defaultAnalogWave();

    power.onClick = [this] { changed(); };
    freeze.onClick = [this] { changed(); };
    for (auto* knob : { &time, &feedback, &warmth, &wobble, &mix })
    {
        knob->onChange = [this] (double) { changed(); };
        knob->setArcColourSource ([] { return ZIBColors::COLOR_ANALOG_DELAY_CURVE; });
        addAndMakeVisible (*knob);
    }
    addAndMakeVisible (power);
    addAndMakeVisible (freeze);
    addAndMakeVisible (orderHandle);
    orderHandle.setOrder (order);
    setSize (440, 332);
}

AnalogDelayCard::~AnalogDelayCard()
{
    stopTimer();
}

// An empty function falls back to the system clock, so nowSeconds() can call it without a check.
// Stored hits keep their old times, so both clocks need the same time base if hits are to survive
// the switch.
void AnalogDelayCard::setClock (CardClock msClock)
{
    clock = msClock ? std::move (msClock) : systemCardClock();
}

double AnalogDelayCard::nowSeconds() const
{
    return clock() / 1000.0;
}

// An empty result from the conversion leaves the current wave in place. The dirty flag is needed
// because rebuild() compares knob values but not the samples.
void AnalogDelayCard::setInputWave (const float* samples, int count)
{
    auto wave = dc::analogInputWave (samples, count);
    if (wave.empty())
        return;
    inputWave = std::move (wave);
    waveDirty = true;
    repaint (graphBounds);
}

// A velocity that is not finite counts as 0, and others are limited to 0..1. The hit is stored
// before updateTimer() runs, since that reads the newest hit to decide whether frames are needed.
void AnalogDelayCard::noteHit (float velocity)
{
    const double now = nowSeconds();
    hits.push_back ({ now, std::isfinite (velocity) ? std::clamp (velocity, 0.0f, 1.0f) : 0.0f });
    while (! hits.empty() && now - hits.front().time > kHitMemorySeconds)
        hits.erase (hits.begin());
    // One removal is enough: a call adds one hit, so the list can exceed the limit by one at most.
    if (hits.size() > kMaxHits)
        hits.erase (hits.begin());
    updateTimer();
    repaint (graphBounds);
}

void AnalogDelayCard::setAnimated (bool shouldAnimate)
{
    animated = shouldAnimate;
    updateTimer();
}

void AnalogDelayCard::setOrder (int newOrder)
{
    order = newOrder;
    orderHandle.setOrder (order);
}

void AnalogDelayCard::setBusTag (const juce::String& tag)
{
    if (tag == busTag)
        return;
    busTag = tag;
    resized();
    repaint();
}

// Freeze overrides the Feedback knob with a gain of exactly 1. Otherwise the percentage becomes a
// factor, so 60 gives 0.6 and the knob's top of 110 gives 1.1.
std::vector<float> AnalogDelayCard::repeatLevels() const
{
    return dc::analogRepeatLevels (freeze.getToggleState() ? 1.0 : feedback.value() / 100.0);
}

// The reference points into the cache, so its contents change with the next rebuild after a knob
// or input change.
const std::vector<std::vector<float>>& AnalogDelayCard::repeatWaves()
{
    rebuild();
    return echoWaves;
}

void AnalogDelayCard::rebuild()
{
    const double freezeState = freeze.getToggleState() ? 1.0 : 0.0;
    // The built values start at -1, outside the knobs' ranges, so the first call builds. Time,
    // Wobble and Mix are left out because they affect only how the waves are drawn.
    if (! waveDirty && ! echoWaves.empty() && builtWarmth == warmth.value() && builtFeedback == feedback.value()
        && builtFreeze == freezeState)
        return;

    static trace::Site site ("AnalogDelayCard::rebuild");
    const trace::Scope scope (site);
    builtWarmth = warmth.value();
    builtFeedback = feedback.value();
    builtFreeze = freezeState;
    waveDirty = false;
    echoWaves = dc::analogRepeatWaves (inputWave, repeatLevels().size(), builtWarmth / 100.0);
}

// Spreads the echoes over a six-colour ramp, and Warmth sets how far along it they reach. With
// count 6, repeat 3 and warmth 55: 3 / 5 * 0.7975 * 5 = 2.39, which is 39 percent of the way from
// ramp[2] to ramp[3]. At warmth 100 the last repeat gives 5, so c stops at 4 and the fraction of 1
// selects ramp[5].
juce::Colour AnalogDelayCard::repeatColour (int repeat, int count) const
{
    using namespace ZIBColors;
    if (repeat <= 0)
        return COLOR_CONTROL_ACTIVE;
    const juce::Colour ramp[] = {
        COLOR_CONTROL_ACTIVE,
        COLOR_CONTROL_ACTIVE.interpolatedWith (COLOR_ANALOG_DELAY_CURVE, 0.55f),
        COLOR_ANALOG_DELAY_CURVE,
        COLOR_ANALOG_DELAY_CURVE.interpolatedWith (COLOR_REVERB_CURVE, 0.5f),
        COLOR_REVERB_CURVE,
        COLOR_CHORUS_CURVE,
    };
    // With fewer than four waves the span stays 2, which also avoids a division by zero for a
    // count of 1.
    const double span = count < 4 ? 2.0 : count - 1.0;
    const double h = std::min (repeat / span, 1.0) * (0.55 + 0.45 * warmth.value() / 100.0) * 5.0;
    const int c = std::clamp ((int) h, 0, 4);
    return ramp[c].interpolatedWith (ramp[c + 1], (float) std::clamp (h - c, 0.0, 1.0));
}

// The timer is checked first because the Wobble and Time knobs both affect whether it must run.
// The owner is told last, once the card is up to date.
void AnalogDelayCard::changed()
{
    updateTimer();
    repaint();
    if (onChange)
        onChange();
}

void AnalogDelayCard::updateTimer()
{
    bool mustRun = false;
    if (isShowing())
    {
        const bool wobbling = animated && wobble.value() > 0.0;
        const double echoSpan = 13.0 * time.value() / 1000.0 + 1.0;
        const bool recentHit = ! hits.empty() && nowSeconds() - hits.back().time < echoSpan;
        mustRun = wobbling || recentHit;
    }
    if (mustRun && ! isTimerRunning())
    {
        // Taken only on a start, so time spent stopped is not counted as a first step.
        lastTickMs = clock();
        startTimerHz (kTimerHz);
    }
    else if (! mustRun)
    {
        stopTimer();
    }
}

void AnalogDelayCard::visibilityChanged()
{
    updateTimer();
}

void AnalogDelayCard::timerCallback()
{
    static trace::Site site ("AnalogDelayCard::timerCallback");
    const trace::Scope scope (site);

    const double now = clock();
    const double dt = now - lastTickMs;
    lastTickMs = now;
    if (animated)
        wobblePhase = std::fmod (wobblePhase + kTwoPi * kTurnsPerSecond * std::clamp (dt / 1000.0, 0.0, 0.1),
                                 1000.0 * kTwoPi);
    repaint (graphBounds);
    // Runs after the repaint request, so the frame in which a glow ends is still drawn before the
    // timer stops.
    updateTimer();
}

void AnalogDelayCard::resized()
{
    static trace::Site site ("AnalogDelayCard::resized");
    const trace::Scope scope (site);

    const int iw = std::max (getWidth() - 2 * kInset, 0);
    const int ih = std::max (getHeight() - 2 * kInset, 0);
    const int headerHeight = std::min (ih, kHeaderHeight);
    juce::Rectangle<int> header { kInset, kInset, iw, headerHeight };
    // Shrinks the header by the room it uses and sets the power switch's bounds. Freeze needs
    // both, so it is placed afterwards.
    card_layout::placeHeaderSwitches (header, orderHandle, power, kHandleGap);

    const int freezeWidth = freeze.naturalWidth();
    const int freezeSlot = std::min (header.getWidth(), freezeWidth);
    freeze.setBounds (header.getRight() - freezeSlot + (freezeSlot - freezeWidth) / 2, power.getY(), freezeWidth,
                      kSwitchHeight);

    const int gap1 = std::min (ih - headerHeight, 10);
    const int body = ih - headerHeight - gap1;
    // Reserves 104 for the 12 gap and the 92 knob row. At 440 x 332 the body is 304 - 30 - 10 =
    // 264, so the graph gets 160. At a body of 144 both branches give 40, so the height does not
    // jump, and a smaller body caps it.
    const int graphHeight = std::min (body <= 144 ? 40 : body - 104, body);
    graphBounds = { kInset, kInset + headerHeight + gap1, iw, graphHeight };
    const int gap2 = std::min (body - graphHeight, 12);
    sound::layoutKnobsEven (std::vector<RingKnob*> { &time, &feedback, &warmth, &wobble, &mix },
                            { kInset, graphBounds.getBottom() + gap2, iw,
                              std::min (body - graphHeight - gap2, kKnobRow) });
}

void AnalogDelayCard::paint (juce::Graphics& g)
{
    static trace::Site site ("AnalogDelayCard::paint");
    const trace::Scope scope (site);

    card::drawCard (g, getLocalBounds().toFloat());
    const int iw = std::max (getWidth() - 2 * kInset, 0);
    const float headerHeight = (float) std::min (std::max (getHeight() - 2 * kInset, 0), kHeaderHeight);
    // The power switch takes 34 plus a gap of 10, and a visible order handle takes the same again,
    // hence 44 or 88.
    const float titleX = (float) kInset + (orderHandle.isVisible() ? 88.0f : 44.0f);
    const float titleWidth = card::drawTitle (g, kTitle, { titleX, (float) kInset, 0.0f, headerHeight });
    sound::drawTitleTag (g, busTag, titleX + titleWidth + 8.0f, { (float) kInset, (float) kInset, (float) iw, headerHeight });

    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (graphBounds);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (graphBounds, 2);
    if (graphBounds.getHeight() < 40 || graphBounds.getWidth() < 80)
        return;
    paintRepeats (g);

    const auto gx = (float) graphBounds.getX(), gy = (float) graphBounds.getY(), gw = (float) graphBounds.getWidth();
    // Freeze comes first because it makes the repeats ignore Feedback, so the mark for feedback
    // above 100 would not apply.
    if (freeze.getToggleState())
    {
        const juce::Rectangle<float> badge (gx + gw - 32.0f, gy + 8.0f, 22.0f, 22.0f);
        g.setColour (ZIBColors::COLOR_DELAY_CURVE);
        g.fillRect (badge);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawRect (badge, 2.0f);
        const juce::Point<float> centre (gx + gw - 21.0f, gy + 19.0f);
        // Three lines through the centre, 60 degrees apart, form a six-armed star.
        for (float degrees : { 0.0f, 60.0f, 120.0f })
        {
            const auto arm = juce::Point<float> (7.0f, 0.0f).rotatedAboutOrigin (juce::degreesToRadians (degrees));
            g.drawLine ({ centre - arm, centre + arm }, 1.8f);
        }
    }
    else if (feedback.value() > 100.0)
    {
        g.setColour (ZIBColors::COLOR_ANALOG_DELAY_CURVE);
        g.fillRect (juce::Rectangle<float> (gx + 10.0f, gy + 10.0f, 8.0f, 8.0f));
    }
}

// Lays out n waves from the front at lower left to the back at upper right. Time widens the
// stacking, Wobble moves the waves, and Mix sets the strength of the echoes but not of the input
// wave.
void AnalogDelayCard::paintRepeats (juce::Graphics& g)
{
    rebuild();
    const auto levels = repeatLevels();
    const int n = std::max ((int) std::min (echoWaves.size(), levels.size()), 1);
    if (echoWaves.empty() || levels.empty())
        return;

    const auto gx = (float) graphBounds.getX(), gy = (float) graphBounds.getY();
    const float width2 = std::max ((float) graphBounds.getWidth() - 20.0f, 0.0f);
    const float height = std::max ((float) graphBounds.getHeight() - 16.0f, 0.0f);
    const float seconds = (float) time.value() / 1000.0f;
    const float wob = (float) wobble.value() / 100.0f;
    const float wet = (float) mix.value() / 100.0f;
    const float p = (float) std::max (n - 1, 1);
    const float spread = height * (44.0f * seconds + 8.0f) / 180.0f;
    // Both offsets grow with the delay time until the stack would leave the graph. The rearmost
    // base line rises by at most 0.42 of the height; with the base at 0.72 and a peak of 0.3, a
    // full-scale wave still fits below the top.
    const float dx = std::min (0.6f * (width2 - 16.0f - 2.4f * wob * p) / p, 1.55f * spread);
    const float dy = std::min (0.42f * height / p, 0.82f * spread);
    // Solved backwards so that the rearmost, shrunken wave ends at the right margin. With six
    // waves, a 412 x 160 graph and default knobs, dx is 25.2 and the last wave may be 376 - 4.2 -
    // 126 = 245.8 wide; divided by 0.93^5 that makes the front one about 353.
    float frontWidth = (width2 - 16.0f - 2.4f * wob * p - p * dx) / std::pow (kStackShrink, p);
    if (frontWidth < 0.3f * width2)
        frontWidth = 0.3f * width2;
    else if (frontWidth > width2 - 16.0f)
        frontWidth = width2 - 16.0f;
    const float left = gx + 18.0f;
    const float baseLine = gy + 8.0f + 0.72f * height;
    const float powerAlpha = power.getToggleState() ? 1.0f : 0.4f;
    const double now = nowSeconds();
    const float phase = (float) wobblePhase;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (graphBounds.reduced (2));

    juce::Path wave;
    wave.preallocateSpace (3 * (kWavePoints + 3));
    // Back to front, so nearer waves cover those behind. The path is reused to save allocations.
    for (int i = n - 1; i >= 0; --i)
    {
        const float shrink = std::pow (kStackShrink, (float) i);
        const float wi = frontWidth * shrink;
        const float xi = left + (float) i * dx + 2.4f * wob * (float) i * std::sin (0.9f * (float) i + phase);
        const float yi = baseLine - (float) i * dy;
        const float amplitude = 0.3f * height * shrink * levels[(size_t) i];
        const auto& samples = echoWaves[(size_t) i];

        wave.clear();
        for (int j = 0; j < kWavePoints; ++j)
        {
            const float z = (float) j / (float) (kWavePoints - 1);
            const float drift = 40.0f * wob * std::sin ((float) kTwoPi * 1.2f * z + 1.3f * phase + (float) i);
            // Drift shifts the read position by up to 40 samples, and the clamp holds it within
            // 0..1023. Each echo wave must therefore hold at least 1024 samples.
            const int q = (int) std::clamp (1023.0f * z + drift, 0.0f, 1023.0f);
            const float y = yi - samples[(size_t) q] * amplitude;
            if (j == 0)
                wave.startNewSubPath (xi, y);
            else
                wave.lineTo (xi + z * wi, y);
        }
        auto area = wave;
        area.lineTo (xi + wi, yi);
        area.lineTo (xi, yi);
        area.closeSubPath();

        const auto colour = repeatColour (i, n).withMultipliedAlpha (powerAlpha);
        // A plain surface fill goes first, so the waves behind do not show through the translucent
        // gradient.
        g.setColour (i == 0 ? ZIBColors::COLOR_SURFACE : ZIBColors::COLOR_SURFACE_HIGHER);
        g.fillPath (area);
        const float fillTop = i == 0 ? 0.45f : 0.75f * (0.55f + 0.45f * wet);
        g.setGradientFill (juce::ColourGradient (colour.withMultipliedAlpha (fillTop), xi, yi - amplitude,
                                                 colour.withMultipliedAlpha (0.22f), xi, yi, false));
        g.fillPath (area);

        const float stroke = i == 0 ? 2.0f : 2.4f - std::min (0.08f * (float) i, 1.0f);
        const juce::PathStrokeType round (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        double glow = 0.0;
        for (const auto& hit : hits)
        {
            // Wave i lights i delay times after the hit: at 280 ms the second echo starts 0.56
            // seconds later. A negative age means the echo is still to come. The strongest hit
            // wins instead of adding up, so the glow stays at or below 1.
            const double age = now - hit.time - i * (double) seconds;
            if (age >= 0.0 && age < kGlowWindow)
                glow = std::max (glow, std::exp (-age / kGlowSeconds) * hit.level);
        }
        if (glow > 0.05)
        {
            g.setColour (ZIBColors::COLOR_CONTROL_ACTIVE.withMultipliedAlpha (0.55f * (float) glow));
            g.strokePath (wave, juce::PathStrokeType (6.0f * (float) glow + stroke, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }
        g.setColour (i == 0 ? ZIBColors::COLOR_TEXT : colour.withMultipliedAlpha (0.6f + 0.4f * wet));
        g.strokePath (wave, round);

        g.setColour (ZIBColors::COLOR_TEXT.withAlpha (0.25f));
        g.drawHorizontalLine ((int) yi, xi, xi + wi);
    }
}
} // namespace zib::ui
