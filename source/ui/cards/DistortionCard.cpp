/*
 * Builds, lays out and paints the distortion panel and computes the curves in its plot. The
 * controls' callbacks meet in edited(), which repaints and then tells the owner, while modulation
 * only repaints the graph. Painting calls render(), which compares settings() with a cached copy
 * and, on a difference, runs a sine through curveDistortion_ to refill dry_, wet_ and range_. The
 * wave getters go the same way, so they are current without a paint. resized() picks one of two
 * layouts and leaves graphBounds_ and captionBounds_ for paint.
 */
#include "ui/cards/DistortionCard.h"

#include "ui/cards/CardLayout.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ShapeClip.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
using namespace card_layout;
namespace
{
// Display position of styleControl -> distortion style; its own inverse.
constexpr std::array<std::uint8_t, 5> kStyles { 2, 1, 0, 3, 4 };

constexpr int kCardWidth = 400;
constexpr int kCardHeight = 326;
constexpr int kInset = 14;
constexpr int kHeaderHeight = 30;
constexpr int kGap = 10;
constexpr int kKnobRowHeight = 92;
constexpr int kGraphMinHeight = 40;
constexpr int kPlotMinHeight = 30;
constexpr float kLevelDimmed = 0.45f;
constexpr float kCurveSampleRate = 48000.0f;

// The test sine: ten periods per 4096 samples at 0.8; the first 8192 samples
// let the distortion settle, the next 819 (two periods) are kept.
constexpr int kPeriodSamples = 4096;
constexpr double kPeriodsPerBlock = 10.0;
constexpr float kTestAmplitude = 0.8f;
constexpr int kSettleSamples = 8192;
// Smallest vertical full scale. A peak of 1.0 with headroom gives 1.08, which this raises to 1.15,
// so quiet waves are not magnified to fill the plot.
constexpr float kMinRange = 1.15f;
constexpr float kRangeHeadroom = 1.08f;
constexpr float kFullScaleLines = 1.2f;
} // namespace

DistortionCard::DistortionCard() : styleControl ({ "Overdrive", "Hard Clip", "Soft Clip", "Foldback", "BitCrusher" }, 0)
{
    power.setToggleState (true, juce::dontSendNotification);
    autoLevel.setToggleState (true, juce::dontSendNotification);
    styleControl.setCompact (true);

    drive.setUp (0.0, 5.0, 0.05, false, 2.0, [] (double v) { return juce::String (v, 1); });

    level.setUp (0.0, 100.0, 1.0, false, 50.0, sound::fmtPercent);

    mix.setUp (0.0, 100.0, 1.0, false, 100.0, sound::fmtPercent);

    power.onClick = [this] { edited(); };
    autoLevel.onClick = [this] { edited(); };
    styleControl.onChange = [this] (int) { edited(); };
    for (auto* knob : { &drive, &level, &mix })
    {
        knob->onChange = [this] (double) { edited(); };
        knob->onModulationChange = [this] { repaint (graphBounds_); };
        knob->setArcColourSource ([] { return ZIBColors::COLOR_DISTORTION_CURVE; });
    }

    for (auto* c : std::initializer_list<juce::Component*> { &drive, &level, &mix, &power, &autoLevel, &styleControl,
                                                            &orderHandle })
        addAndMakeVisible (c);
    orderHandle.setOrder (order_);
    // Auto Level starts on: the plot is drawn at unity and Level is dimmed.
    level.setAlpha (kLevelDimmed);
    curveDistortion_.prepare (kCurveSampleRate);
    // Must follow adding the children: setSize runs resized(), which asks autoLevel.isVisible() to
    // choose the layout.
    setSize (kCardWidth, kCardHeight);
}

DistortionCard::~DistortionCard() = default;

// repaint() only queues a paint, so the owner's callback runs before the new plot is drawn.
void DistortionCard::edited()
{
    level.setAlpha (autoLevel.getToggleState() ? kLevelDimmed : 1.0f);
    repaint();
    if (onChange)
        onChange();
}

dsp::DistortionStyle DistortionCard::style() const
{
    // The clamp turns an index of -1 into position 0 and keeps the lookup in bounds.
    const auto position = std::clamp (styleControl.selectedIndex(), 0, 4);
    return static_cast<dsp::DistortionStyle> (kStyles[static_cast<size_t> (position)]);
}

void DistortionCard::setStyle (dsp::DistortionStyle s, juce::NotificationType n)
{
    // The same table serves both directions: style 2 gives position 0, which style() turns back
    // into 2. Values of 5 and up are ignored, as are negative ones, which become huge as size_t.
    const auto value = static_cast<size_t> (s);
    if (value >= kStyles.size())
        return;
    styleControl.setSelectedIndex (kStyles[value], n);
}

void DistortionCard::setOrder (int order)
{
    order_ = order;
    orderHandle.setOrder (order);
}

// The key of the render cache. Under Auto Level the level slot is -1, below the knob's 0 to 100,
// so turning the dimmed Level causes no new render, while switching Auto Level does change the
// key.
DistortionCard::Settings DistortionCard::settings() const
{
    return { static_cast<double> (style()), drive.liveValue(), autoLevel.getToggleState() ? -1.0 : level.value(),
             mix.liveValue() };
}

// The reference is to the card's own buffer, which a later render overwrites; copy it to keep it.
const std::vector<float>& DistortionCard::dryWave()
{
    render();
    return dry_;
}

const std::vector<float>& DistortionCard::wetWave()
{
    render();
    return wet_;
}

float DistortionCard::graphRange()
{
    render();
    return range_;
}

void DistortionCard::render()
{
    // The cached slots start at -1 and a style is never negative, so the first call renders. Power
    // is not part of the key because it only changes the colour.
    const auto now = settings();
    if (now == cachedSettings_ && ! wet_.empty())
        return;

    static trace::Site site ("DistortionCard::render");
    trace::Scope scope (site);
    cachedSettings_ = now;

    // Level 50 is unity: 25 asks for a gain of 0.5 and 100 for 2.0.
    const auto gain = autoLevel.getToggleState() ? 1.0f : static_cast<float> (level.value() / 50.0);
    auto& d = curveDistortion_;
    d.reset();
    d.style = style();
    d.setDrive (static_cast<float> (drive.liveValue()));
    d.setMix (static_cast<float> (mix.liveValue() / 100.0));
    d.setLevel (gain);
    // The distortion holds the level to 0..1, so Level above 50 draws like 50.
    const auto heldLevel = d.targetLevel;

    dry_.assign (kWaveSamples, 0.0f);
    wet_.assign (kWaveSamples, 0.0f);
    float peak = 0.0f;
    // Runs 9011 samples and stores the last 819. Sample 8192 is a multiple of 4096, so its phase
    // is 0 and the kept dry wave starts at a rising zero crossing.
    for (int i = 0; i < kSettleSamples + kWaveSamples; ++i)
    {
        const auto phase = static_cast<double> (i % kPeriodSamples) * juce::MathConstants<double>::twoPi * kPeriodsPerBlock
                           / static_cast<double> (kPeriodSamples);
        const auto x = kTestAmplitude * static_cast<float> (std::sin (phase));
        const auto y = d.process (x);
        if (i >= kSettleSamples)
        {
            dry_[static_cast<size_t> (i - kSettleSamples)] = heldLevel * x;
            wet_[static_cast<size_t> (i - kSettleSamples)] = y;
            peak = std::max (peak, std::abs (y));
        }
    }
    // The wet peak is enough: the dry wave cannot pass 0.8, well under the minimum range. A peak
    // of 1.5 gives 1.62.
    range_ = std::max (peak * kRangeHeadroom, kMinRange);
}

void DistortionCard::resized()
{
    static trace::Site site ("DistortionCard::resized");
    trace::Scope scope (site);

    juce::Rectangle<int> area { kInset, kInset, std::max (getWidth() - 2 * kInset, 0), std::max (getHeight() - 2 * kInset, 0) };
    auto header = takeTop (area, kHeaderHeight);
    placeHeaderSwitches (header, orderHandle, power, kGap);

    takeTop (area, kGap);
    // The compact layout sets no caption, so without this a caption from an earlier tall layout
    // would still be painted.
    captionBounds_ = {};
    if (getHeight() < kCompactBelowHeight && ! autoLevel.isVisible())
        layoutCompact (header, area);
    else
        layoutTall (header, area);
}

void DistortionCard::layoutCompact (juce::Rectangle<int> header, juce::Rectangle<int> body)
{
    // A header 260 wide or more gives the control 150, and one of 110 or less gives it none.
    const int width = std::max (std::min (header.getWidth(), 260) - 110, 0);
    styleControl.setBounds (header.getRight() - width, kInset - (kHeaderHeight - header.getHeight()) / 2, width,
                            kHeaderHeight);

    const int r = body.getHeight();
    // 102 is the gap of 10 plus the knob row of 92. With 200 left the graph gets 98; below 143 it
    // holds at 40 and the knobs lose height instead.
    graphBounds_ = takeTop (body, r >= 143 ? r - 102 : std::min (r, kGraphMinHeight));
    takeTop (body, kGap);
    sound::layoutKnobsEven (std::vector<RingKnob*> { &drive, &level, &mix }, takeTop (body, kKnobRowHeight));
}

void DistortionCard::layoutTall (juce::Rectangle<int> header, juce::Rectangle<int> body)
{
    const int keyWidth = autoLevel.naturalWidth();
    autoLevel.setBounds (header.getRight() - keyWidth, kInset + (header.getHeight() - kSwitchHeight) / 2, keyWidth,
                         kSwitchHeight);

    const int r = body.getHeight();
    // The graph takes 40 to 96 pixels. At the default size r is 258, so it gets 94; from 204 to
    // 260 it absorbs all the slack and 116 remain for the knobs.
    graphBounds_ = takeTop (body, std::min (r, std::clamp (r, 204, 260) - 164));
    styleControl.setBounds (takeBottom (body, 30));
    captionBounds_ = takeBottom (body, 18);
    const int z = body.getHeight();
    const int m = std::max (z - kKnobRowHeight, 0);
    // With z at 116, m is 24 and the knobs start 21 below the graph. The inner min keeps the lower
    // bound from passing m, which std::clamp requires.
    const int knobTop = graphBounds_.getBottom() + std::clamp ((z - 74) / 2, std::min (14, m), m);
    sound::layoutKnobsEven (std::vector<RingKnob*> { &drive, &level, &mix }, { body.getX(), knobTop, body.getWidth(), kKnobRowHeight });
}

void DistortionCard::paint (juce::Graphics& g)
{
    static trace::Site site ("DistortionCard::paint");
    trace::Scope scope (site);

    card::drawCard (g, getLocalBounds().toFloat());
    if (captionBounds_.getWidth() > 0 && captionBounds_.getHeight() > 0)
        sound::drawCaption (g, "Style", captionBounds_.toFloat());

    const float titleX = static_cast<float> (kInset + (orderHandle.isVisible() ? 88 : 44));
    const float headerHeight = static_cast<float> (std::min (std::max (getHeight() - 2 * kInset, 0), kHeaderHeight));
    card::drawTitle (g, "Distortion", { titleX, static_cast<float> (kInset), 0.0f, headerHeight });

    paintGraph (g);
}

void DistortionCard::paintGraph (juce::Graphics& g)
{
    const auto gb = graphBounds_.toFloat();
    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (gb);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (gb, 2.0f);
    if (graphBounds_.getHeight() < kPlotMinHeight)
        return;

    // Must run before n and range_ are read, since both come from the render.
    render();
    const auto px = gb.getX() + 10.0f;
    const auto pw = std::max (gb.getWidth() - 20.0f, 0.0f);
    const auto ph = std::max (gb.getHeight() - 16.0f, 0.0f);
    const auto cy = gb.getY() + 8.0f + ph / 2.0f;
    const auto a = ph / 2.0f;
    const auto n = static_cast<int> (wet_.size());
    const auto xAt = [&] (int k) { return px + pw * static_cast<float> (k) / static_cast<float> (n - 1); };
    // Zero lands on the centre line and range_ on the top edge of the plot.
    const auto yOf = [&] (float v) { return cy - a * std::clamp (v, -range_, range_) / range_; };
    const auto wave = [&] (const std::vector<float>& v)
    {
        juce::Path p;
        p.preallocateSpace (3 * n);
        p.startNewSubPath (xAt (0), yOf (v.front()));
        for (int k = 1; k < n; ++k)
            p.lineTo (xAt (k), yOf (v[static_cast<size_t> (k)]));
        return p;
    };

    const auto wetColour = ZIBColors::COLOR_DISTORTION_CURVE.withMultipliedAlpha (power.getToggleState() ? 1.0f : 0.35f);

    // The band between the dry and the wet wave.
    juce::Path band;
    band.preallocateSpace (6 * n);
    band.startNewSubPath (xAt (0), yOf (dry_.front()));
    for (int k = 1; k < n; ++k)
        band.lineTo (xAt (k), yOf (dry_[static_cast<size_t> (k)]));
    // Walks the wet wave backwards so the outline closes at the left edge instead of crossing
    // itself from end to start.
    for (int k = n - 1; k >= 0; --k)
        band.lineTo (xAt (k), yOf (wet_[static_cast<size_t> (k)]));
    band.closeSubPath();
    g.setColour (wetColour.withMultipliedAlpha (0.22f));
    drawWithin (g, band.getBounds(), [&] { g.fillPath (band); });

    g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (0.45f));
    const juce::Line<float> centre { px, cy, px + pw, cy };
    drawWithin (g, boxOf (centre, 1.5f), [&] { g.drawLine (centre, 1.5f); });

    // With the headroom, this means a wet peak above about 1.11.
    if (range_ > kFullScaleLines)
    {
        const float dashes[] = { 6.0f, 4.0f };
        g.setColour (wetColour.withMultipliedAlpha (0.4f));
        for (const auto v : { 1.0f, -1.0f })
        {
            const juce::Line<float> fullScale { px, yOf (v), px + pw, yOf (v) };
            drawWithin (g, boxOf (fullScale, 1.2f), [&] { g.drawDashedLine (fullScale, dashes, 2, 1.2f); });
        }
    }

    const auto dryPath = wave (dry_);
    juce::Path dashedDry;
    const float dryDashes[] = { 3.0f, 4.0f };
    juce::PathStrokeType (1.5f).createDashedStroke (dashedDry, dryPath, dryDashes, 2);
    g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (0.8f));
    drawWithin (g, dashedDry.getBounds(), [&] { g.fillPath (dashedDry); });

    g.setColour (wetColour);
    const auto wetPath = wave (wet_);
    // The stroke reaches 1.25 beyond the path, so the path's bare bounds would be too small a box.
    drawWithin (g, wetPath.getBounds().expanded (2.5f), [&] {
        g.strokePath (wetPath, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    });
}
} // namespace zib::ui
