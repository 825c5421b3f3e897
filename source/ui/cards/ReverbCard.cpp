#include "ui/cards/ReverbCard.h"

#include "dsp/PlateReverb.h"
#include "ui/cards/CardLayout.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/CardHelpers.h"
#include "ui/toolkit/ControlHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <cmath>

namespace zib::ui
{
namespace ra = reverb_analysis;

namespace
{
constexpr int kInset = 14;
constexpr int kHeaderHeight = 30;
constexpr int kHandleGap = 10;
constexpr int kCompactBelow = 480; // inner width
constexpr int kKnobRow = 92;
constexpr int kMiniKnobHeight = 34;
constexpr int kMiniRowStep = 42;
constexpr int kTimerHz = 30;
constexpr double kMinDecaySeconds = 0.3;
constexpr double kMaxDecaySeconds = 20.0;
constexpr double kMaxPreDelayMs = 250.0;
constexpr float kMinSpan = 1.5f;
// The span of the longest decay and pre-delay, so the Bloom plot and its
// handle reach every value the knobs can take.
constexpr float kMaxSpan = (float) (1.25 * kMaxDecaySeconds + kMaxPreDelayMs / 1000.0);
static_assert (kMaxSpan <= zib::ui::reverb_analysis::kMaxRenderSeconds, "the analysis must cover the longest span");
constexpr float kWideGridSpan = 14.0f;
constexpr float kPreLabelPlateAlpha = 0.85f;
constexpr int kMinPlotHeight = 40;
constexpr float kDimAlpha = 0.35f;
constexpr float kDragPixelsPerDoubling = 150.0f;
constexpr double kSpeedOfSound = 343.0;
constexpr double kRoomSlowdown = 40.0; // the drawn waves run 40 times slower than sound
const juce::String kTitle ("Reverb");

juce::Rectangle<int> centredIn (juce::Rectangle<int> slot, int w, int h)
{
    return { slot.getX() + (slot.getWidth() - w) / 2, slot.getY() + (slot.getHeight() - h) / 2, w, h };
}

// JUCE 7's String (double, 0) keeps six significant digits: whole numbers
// are rounded here.
juce::String decayText (double seconds)
{
    if (seconds < 10.0)
        return juce::String (seconds, 1) + " s";
    return juce::String (juce::roundToInt (seconds)) + " s";
}

// The room drawing's fixed camera.
struct RoomProjection
{
    float x, y, w, h, focal;

    juce::Point<float> operator() (double X, double Y, double Z) const
    {
        constexpr double cosYaw = 0.8253356, sinYaw = 0.5646425;
        constexpr double cosPitch = 0.9130889, sinPitch = 0.4077604;
        const double u = X * cosYaw - Y * sinYaw;
        const double v = X * sinYaw + Y * cosYaw;
        const double d = v * cosPitch - Z * sinPitch + 34.0;
        const double e = v * sinPitch + Z * cosPitch;
        return { (float) (x + w / 2.0 + focal * u / d), (float) (y + 0.66 * h - focal * e / d) };
    }
};

void dashedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float dash, float gap, float thickness)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);
    juce::Path dashed;
    const float pattern[] = { dash, gap };
    juce::PathStrokeType (thickness).createDashedStroke (dashed, line, pattern, 2);
    g.fillPath (dashed);
}
} // namespace

ReverbCard::ReverbCard()
    : viewControl (juce::StringArray { "Waterfall", "Bloom", "Room" }, 0)
{
    size.setUp (0.0, 100.0, 1.0, false, 60.0, sound::fmtPercent);
    decay.setUp (kMinDecaySeconds, kMaxDecaySeconds, 0.0, true, 2.5, decayText);
    preDelay.setUp (0.0, kMaxPreDelayMs, 1.0, false, 20.0, sound::fmtMs);
    damping.setUp (1000.0, 20000.0, 0.0, true, 7000.0, sound::fmtHz);
    lowCut.setUp (20.0, 1000.0, 0.0, true, 120.0, sound::fmtHz);
    mix.setUp (0.0, 100.0, 1.0, false, 25.0, sound::fmtPercent);

    reverb = ra::makeReverb();
    selfRef = this;
    worker = std::make_unique<ReverbAnalysisWorker> (
        &ReverbCard::computeAnalysis,
        [ref = selfRef] (Analysis&& result) {
            // Runs on the worker; the card is looked up again on the message
            // thread, where it may meanwhile have been destroyed.
            juce::MessageManager::callAsync ([ref, result = std::move (result)]() mutable {
                if (auto* card = dynamic_cast<ReverbCard*> (ref.get()))
                    card->deliver (std::move (result));
            });
        });

    power.setToggleState (true, juce::dontSendNotification);
    viewControl.setCompact (true);
    power.onClick = [this] {
        repaint();
        updateTimer();
        if (onChange)
            onChange();
    };
    viewControl.onChange = [this] (int) {
        updateTimer();
        repaint();
        if (onChange)
            onChange();
    };
    for (auto* knob : { &size, &decay, &preDelay, &damping, &lowCut, &mix })
    {
        knob->onChange = [this] (double) { settingsChanged(); };
        knob->setArcColourSource ([] { return ZIBColors::COLOR_REVERB_CURVE; });
        addAndMakeVisible (*knob);
    }
    addAndMakeVisible (power);
    addAndMakeVisible (orderHandle);
    orderHandle.setOrder (order);
    addAndMakeVisible (viewControl);
    roomScale = targetScale();
    setSize (820, 336);
}

ReverbCard::~ReverbCard()
{
    // The worker finishes a running computation and is joined before anything
    // it could be handing back to is destroyed; posted results find no card.
    worker->stop();
    stopTimer();
}

void ReverbCard::setClock (CardClock msClock)
{
    clock = msClock ? std::move (msClock) : systemCardClock();
}

ReverbCard::View ReverbCard::view() const
{
    return static_cast<View> (std::clamp (viewControl.selectedIndex(), 0, 2));
}

void ReverbCard::setView (View newView, juce::NotificationType notification)
{
    viewControl.setSelectedIndex (static_cast<int> (newView), notification);
    updateTimer();
    repaint();
}

void ReverbCard::setOrder (int newOrder)
{
    order = newOrder;
    orderHandle.setOrder (order);
}

void ReverbCard::setBusTag (const juce::String& tag)
{
    if (tag == busTag)
        return;
    busTag = tag;
    resized();
    repaint();
}

void ReverbCard::setModulationTag (const juce::String& tag)
{
    modulationTag = tag;
    repaint (graphBounds);
}

ReverbSettings ReverbCard::settings() const
{
    return { size.value(), decay.value(), preDelay.value(), damping.value(), lowCut.value() };
}

float ReverbCard::graphSeconds() const
{
    if (dragging && frozenSeconds > 0.0f)
        return frozenSeconds;
    return std::clamp ((float) (1.25 * decay.value() + preDelay.value() / 1000.0), kMinSpan, kMaxSpan);
}

juce::Rectangle<float> ReverbCard::plotArea() const
{
    const auto g = graphBounds.toFloat();
    return { g.getX() + 14.0f, g.getY() + 8.0f, std::max (g.getWidth() - 28.0f, 0.0f),
             std::max (std::max (g.getHeight() - 16.0f, 0.0f) - 10.0f, 0.0f) };
}

float ReverbCard::xForSeconds (float seconds) const
{
    return (float) graphBounds.getX() + 14.0f
           + seconds * std::max ((float) graphBounds.getWidth() - 28.0f, 0.0f) / graphSeconds();
}

float ReverbCard::targetScale() const
{
    return 1.25f * (float) size.value() / 100.0f + 0.25f;
}

std::array<float, 3> ReverbCard::roomMetres() const
{
    const float s = targetScale();
    return { 12.0f * s, 8.0f * s, 4.5f * std::sqrt (s) };
}

juce::String ReverbCard::roomText() const
{
    const auto m = roomMetres();
    return juce::String (juce::roundToInt (m[0])) + " x " + juce::String (juce::roundToInt (m[1])) + " x "
           + juce::String (m[2], 1) + " m";
}

juce::Point<float> ReverbCard::decayHandle() const
{
    const auto plot = plotArea();
    return { xForSeconds ((float) (decay.value() + preDelay.value() / 1000.0)),
             plot.getY() + plot.getHeight() / 2.0f };
}

// --- analysis ------------------------------------------------------------

ReverbCard::Analysis ReverbCard::computeAnalysis (dsp::Reverb& r, const ReverbSettings& knobValues, float seconds)
{
    static trace::Site site ("ReverbCard::analyse");
    const trace::Scope scope (site);
    return ra::compute (r, knobValues, seconds);
}

float ReverbCard::waterfallSliceSeconds (int slice)
{
    return (float) ra::sliceSeconds (slice);
}

void ReverbCard::apply (Analysis result)
{
    analysedSettings = result.settings;
    analysedSeconds = result.seconds;
    leftDb = std::move (result.leftDb);
    rightDb = std::move (result.rightDb);
    brightness = std::move (result.brightness);
    slices = std::move (result.slices);
    hasAnalysis = true;
    ++analysisCount;
}

bool ReverbCard::analysisFresh() const
{
    return ! stale && settings() == analysedSettings;
}

void ReverbCard::analyse()
{
    stale = false;
    requestPending = false;
    apply (computeAnalysis (*reverb, settings(), graphSeconds()));
}

void ReverbCard::refreshAnalysis()
{
    if (analysisFresh())
        return;
    if (hasAnalysis && isShowing())
    {
        const auto wanted = settings();
        const float span = graphSeconds();
        if (requestPending && requestedSettings == wanted && requestedSeconds == span)
            return;
        requestedSettings = wanted;
        requestedSeconds = span;
        requestPending = true;
        if (worker->request (wanted, span))
            return;
        // No worker thread could be started: compute here instead.
    }
    analyse();
}

void ReverbCard::deliver (Analysis result)
{
    if (requestPending && requestedSettings == result.settings && requestedSeconds == result.seconds)
        requestPending = false;
    apply (std::move (result));
    stale = settings() != analysedSettings;
    repaint (graphBounds);
}

float ReverbCard::tailDb (float seconds)
{
    if (! analysisFresh())
        analyse();
    const int i = std::clamp ((int) (seconds / analysedSeconds * (float) ra::kBins), 0, ra::kBins - 1);
    return std::max (leftDb[(size_t) i], rightDb[(size_t) i]);
}

const std::vector<std::vector<float>>& ReverbCard::waterfall()
{
    if (! analysisFresh())
        analyse();
    return slices;
}

void ReverbCard::settingsChanged()
{
    stale = true;
    repaint();
    if (onChange)
        onChange();
}

// --- timer and mouse -------------------------------------------------------

void ReverbCard::updateTimer()
{
    if (viewControl.selectedIndex() > 1 && isShowing())
    {
        lastTickMs = clock();
        startTimerHz (kTimerHz);
    }
    else
    {
        stopTimer();
    }
}

void ReverbCard::visibilityChanged()
{
    updateTimer();
}

void ReverbCard::timerCallback()
{
    static trace::Site site ("ReverbCard::timerCallback");
    const trace::Scope scope (site);

    if (! isShowing())
    {
        stopTimer();
        return;
    }
    const double now = clock();
    const double dt = now - lastTickMs;
    lastTickMs = now;
    roomScale += (targetScale() - roomScale) * 0.15f;
    const double cycle = std::clamp (1.2 * decay.value(), 2.2, 6.0);
    roomPhase = std::fmod (roomPhase + std::clamp (dt / 1000.0, 0.0, 0.1), cycle);
    repaint (graphBounds);
}

void ReverbCard::dragTo (juce::Point<float> position)
{
    const float width = (float) graphBounds.getWidth() - 28.0f;
    const int index = viewControl.selectedIndex();
    if (index <= 0)
    {
        const double doubled = std::pow (2.0, (position.x - dragStartPos.x) / kDragPixelsPerDoubling);
        decay.setValue (std::clamp (dragStartDecay * doubled, kMinDecaySeconds, kMaxDecaySeconds), juce::sendNotificationSync);
        return;
    }
    // A plot without width has no axis to map the pointer onto.
    if (width <= 0.0f)
        return;
    const float q = std::clamp ((position.x - ((float) graphBounds.getX() + 14.0f)) / width, 0.0f, 1.0f);
    if (index == 1)
    {
        const float span = frozenSeconds > 0.0f ? frozenSeconds : graphSeconds();
        decay.setValue (std::clamp (q * span - preDelay.value() / 1000.0, kMinDecaySeconds, kMaxDecaySeconds), juce::sendNotificationSync);
    }
    else
    {
        size.setValue (std::round (q * 100.0), juce::sendNotificationSync);
    }
}

void ReverbCard::mouseDown (const juce::MouseEvent& e)
{
    static trace::Site site ("ReverbCard::mouseDown");
    const trace::Scope scope (site);

    frozenSeconds = graphSeconds();
    dragStartPos = e.position;
    dragStartDecay = (float) decay.value();
    const auto p = e.position;
    dragging = p.x >= (float) graphBounds.getX() && p.y >= (float) graphBounds.getY()
               && p.x < (float) graphBounds.getRight() && p.y < (float) graphBounds.getBottom();
    if (dragging)
        dragTo (p);
}

void ReverbCard::mouseDrag (const juce::MouseEvent& e)
{
    static trace::Site site ("ReverbCard::mouseDrag");
    const trace::Scope scope (site);
    if (dragging)
        dragTo (e.position);
}

void ReverbCard::mouseUp (const juce::MouseEvent&)
{
    static trace::Site site ("ReverbCard::mouseUp");
    const trace::Scope scope (site);
    dragging = false;
    stale = true;
    repaint();
}

// --- layout --------------------------------------------------------------

void ReverbCard::resized()
{
    static trace::Site site ("ReverbCard::resized");
    const trace::Scope scope (site);

    const int iw = std::max (getWidth() - 2 * kInset, 0);
    const int ih = std::max (getHeight() - 2 * kInset, 0);
    const int headerHeight = std::min (ih, kHeaderHeight);
    juce::Rectangle<int> header { kInset, kInset, iw, headerHeight };
    card_layout::placeHeaderSwitches (header, orderHandle, power, kHandleGap);

    // Given only its slot, the chooser collapses into its drop-down when the
    // header is too narrow for its labels, instead of running over the title.
    const int viewSlot = std::min (header.getWidth(), viewControl.naturalWidth());
    viewControl.setBounds (centredIn ({ header.getRight() - viewSlot, kInset, viewSlot, headerHeight }, viewSlot, 26));

    int rest = ih - headerHeight;
    const int gap1 = std::min (rest, 10);
    rest -= gap1;

    const bool compact = iw < kCompactBelow;
    const std::vector<RingKnob*> knobs { &size, &decay, &preDelay, &damping, &lowCut, &mix };
    for (auto* knob : knobs)
        knob->setMini (compact);

    const int graphHeight = std::min (rest, std::max (rest - (compact ? 88 : 104), kMinPlotHeight));
    graphBounds = { kInset, kInset + headerHeight + gap1, iw, graphHeight };
    rest -= graphHeight;
    const int gap2 = std::min (rest, 12);
    const int knobTop = graphBounds.getBottom() + gap2;

    if (! compact)
    {
        sound::layoutKnobsEven (knobs, { kInset, knobTop, iw, std::min (rest - gap2, kKnobRow) });
        return;
    }
    const int column = iw / 3;
    int widest = 0;
    for (auto* knob : knobs)
        widest = std::max (widest, knob->naturalWidth());
    const int knobWidth = std::min (column, std::max (0, widest));
    const int x1 = kInset + (column - knobWidth) / 2;
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (x1 + (int) (i % 3) * column, knobTop + (i < 3 ? 0 : kMiniRowStep), knobWidth,
                             kMiniKnobHeight);
}

// --- painting ------------------------------------------------------------

void ReverbCard::paint (juce::Graphics& g)
{
    static trace::Site site ("ReverbCard::paint");
    const trace::Scope scope (site);

    card::drawCard (g, getLocalBounds().toFloat());
    const int iw = std::max (getWidth() - 2 * kInset, 0);
    const float headerHeight = (float) std::min (std::max (getHeight() - 2 * kInset, 0), kHeaderHeight);
    const float titleX = (float) kInset + (orderHandle.isVisible() ? 88.0f : 44.0f);
    const float titleWidth = card::drawTitle (g, kTitle, { titleX, (float) kInset, 0.0f, headerHeight });
    sound::drawTitleTag (g, busTag, titleX + titleWidth + 8.0f, { (float) kInset, (float) kInset, (float) iw, headerHeight });

    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (graphBounds);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (graphBounds, 2);
    if (graphBounds.getHeight() < kMinPlotHeight)
        return;

    paintPlot (g);

    if (modulationTag.isNotEmpty())
    {
        g.setColour (ZIBColors::COLOR_TEXT);
        g.setFont (getDrawFont (12.0f).boldened());
        g.drawText (modulationTag,
                    juce::Rectangle<float> ((float) graphBounds.getRight() - 90.0f, (float) graphBounds.getY() + 6.0f, 82.0f, 16.0f),
                    juce::Justification::centredRight, false);
    }
}

void ReverbCard::paintPlot (juce::Graphics& g)
{
    const auto plot = graphBounds.reduced (2);
    const bool dimmed = ! power.getToggleState();
    const int index = viewControl.selectedIndex();
    const auto draw = [&] (juce::Graphics& pg) {
        if (dimmed)
            pg.beginTransparencyLayer (kDimAlpha);
        if (index == 1)
            paintBloom (pg, plotArea());
        else if (index >= 2)
            paintRoom (pg, plot.toFloat());
        else
            paintWaterfall (pg, plot.toFloat());
        if (dimmed)
            pg.endTransparencyLayer();
    };

    if (index >= 2)
    {
        plotLayer.clear();
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (plot);
        draw (g);
        return;
    }

    // A stale analysis is asked for (or made) before the key is taken.
    refreshAnalysis();
    const auto key = LayerCache::keyOf (index, dimmed, hasAnalysis, analysisCount, analysedSeconds, graphSeconds(), dragging,
                                        size.value(), decay.value(), preDelay.value(), damping.value(), lowCut.value(),
                                        ZIBColors::COLOR_REVERB_CURVE.getARGB(), ZIBColors::COLOR_SURFACE_HIGHER.getARGB(),
                                        ZIBColors::COLOR_SURFACE.getARGB(), ZIBColors::COLOR_TEXT.getARGB(),
                                        ZIBColors::COLOR_TEXT_DIM.getARGB(), ZIBColors::COLOR_ACCENT.getARGB())
                     + juce::String (ZIBColors::FONT_NAME_UI).toStdString();
    plotLayer.paint (g, plot, key, ZIBColors::COLOR_SURFACE_HIGHER, draw);
}

void ReverbCard::paintWaterfall (juce::Graphics& g, juce::Rectangle<float> area)
{
    static trace::Site site ("ReverbCard::paintWaterfall");
    const trace::Scope scope (site);

    refreshAnalysis();
    if (slices.empty())
        return;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float dx = 0.16f * w, dy = 0.42f * h;
    const float left = x + 30.0f;
    const float sliceWidth = w - 0.16f * w - 54.0f;
    const float base = y + h - 22.0f;
    const auto bright = ZIBColors::COLOR_REVERB_CURVE.brighter (0.9f);
    const auto dark = ZIBColors::COLOR_REVERB_CURVE.darker (0.9f);

    const int n = (int) slices.size();
    for (int i = 0; i < n; ++i)
    {
        const float m = n > 1 ? (float) i / (float) (n - 1) : 1.0f;
        const float ox = left + (1.0f - m) * dx;
        const float oy = base - (1.0f - m) * dy;
        const auto& slice = slices[(size_t) i];
        const int bands = (int) slice.size();
        juce::Path path;
        path.startNewSubPath (ox, oy);
        for (int j = 0; j < bands; ++j)
            path.lineTo (ox + sliceWidth * (float) j / (float) std::max (bands - 1, 1),
                         oy - 0.42f * h * std::clamp (slice[(size_t) j] / 70.0f + 1.0f, 0.0f, 1.0f));
        path.lineTo (ox + sliceWidth, oy);
        path.closeSubPath();
        g.setColour (bright.interpolatedWith (dark, std::min (m, 1.0f)));
        g.fillPath (path);
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER.withAlpha (0.7f));
        g.strokePath (path, juce::PathStrokeType (1.2f));
    }

    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (10.0f).withHeight (11.0f));
    const struct
    {
        double hz;
        const char* text;
    } frequencies[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
    for (const auto& f : frequencies)
        g.drawText (f.text,
                    juce::Rectangle<float> (left + sliceWidth * (float) (std::log (f.hz / 40.0) / std::log (250.0)) - 20.0f,
                                            base + 4.0f, 40.0f, 14.0f),
                    juce::Justification::centred, false);
    const struct
    {
        float depth;
        const char* text;
    } times[] = { { 1.0f, "0 s" }, { 0.5478488f, "1 s" }, { 0.0f, "20 s" } };
    for (const auto& t : times)
        g.drawText (t.text,
                    juce::Rectangle<float> (left + sliceWidth + 4.0f + t.depth * dx, base - t.depth * dy - 7.0f, 50.0f, 14.0f),
                    juce::Justification::centredLeft, false);

    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (getDrawFont (12.0f).boldened());
    g.drawText ("Decay " + decay.valueText(), juce::Rectangle<float> (x + 10.0f, y + 6.0f, 140.0f, 16.0f),
                juce::Justification::centredLeft, false);
}

void ReverbCard::paintBloom (juce::Graphics& g, juce::Rectangle<float> area)
{
    static trace::Site site ("ReverbCard::paintBloom");
    const trace::Scope scope (site);

    const float span = graphSeconds();
    refreshAnalysis();
    const auto font = getDefaultFont (11.0f);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto gb = graphBounds.toFloat();

    // Time grid, every whole second labelled; past 14 s a line every 2 s keeps
    // the labels apart, and a label that would run off the plot is left out.
    const float step = span > kWideGridSpan ? 2.0f : (span > 6.0f ? 1.0f : 0.5f);
    g.setFont (font);
    for (int k = 1; (float) k * step < span; ++k)
    {
        const float t = (float) k * step;
        const float lineX = xForSeconds (t);
        g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (0.35f));
        g.drawLine (lineX, gb.getY() + 4.0f, lineX, gb.getBottom() - 4.0f, 1.5f);
        const auto label = juce::String (juce::roundToInt (t)) + " s";
        if (std::abs (t - std::round (t)) < 0.001f && lineX + 4.0f + controls::textWidth (font, label) <= x + w)
        {
            g.setColour (ZIBColors::COLOR_TEXT_DIM);
            g.drawText (label, juce::Rectangle<float> (lineX + 4.0f, gb.getBottom() - 18.0f, 40.0f, 14.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    const float centre = y + h / 2.0f;
    if (hasAnalysis && brightness.size() == (size_t) ra::kBins && span > 0.0f)
    {
        const float lo = std::min (1.0f, *std::min_element (brightness.begin(), brightness.end()));
        const float hi = std::max (0.0f, *std::max_element (brightness.begin(), brightness.end()));
        const float column = w * analysedSeconds / span / (float) ra::kBins;
        const float reach = h / 2.0f - 2.0f;
        const auto bright = ZIBColors::COLOR_REVERB_CURVE.brighter (0.9f);
        const auto dark = ZIBColors::COLOR_REVERB_CURVE.darker (0.9f);
        juce::Path upper, lower;
        for (int i = 0; i < ra::kBins; ++i)
        {
            const float shade = std::clamp ((brightness[(size_t) i] - lo) / (hi - lo + 1e-9f), 0.0f, 1.0f);
            const float cx = x + (float) i * column;
            const float up = reach * std::clamp (leftDb[(size_t) i] / 60.0f + 1.0f, 0.0f, 1.0f);
            const float down = reach * std::clamp (rightDb[(size_t) i] / 60.0f + 1.0f, 0.0f, 1.0f);
            g.setColour (dark.interpolatedWith (bright, shade));
            g.fillRect (juce::Rectangle<float> (cx, centre - up, column + 0.6f, up + down));
            if (i == 0)
            {
                upper.startNewSubPath (cx, centre - up);
                lower.startNewSubPath (cx, centre + down);
            }
            else
            {
                upper.lineTo (cx, centre - up);
                lower.lineTo (cx, centre + down);
            }
        }
        g.setColour (ZIBColors::COLOR_TEXT);
        g.strokePath (upper, juce::PathStrokeType (2.0f));
        g.strokePath (lower, juce::PathStrokeType (2.0f));
    }

    g.setColour (ZIBColors::COLOR_TEXT_DIM.withMultipliedAlpha (0.6f));
    dashedLine (g, { x, centre }, { x + w, centre }, 3.0f, 4.0f, 1.0f);

    if (preDelay.value() >= 40.0)
    {
        const auto preFont = getDefaultFont (10.0f);
        const auto preText = "Pre " + preDelay.valueText();
        // On a plate of the graph's colour: the envelope's outline runs through here.
        g.setColour (ZIBColors::COLOR_SURFACE_HIGHER.withAlpha (kPreLabelPlateAlpha));
        g.fillRect (juce::Rectangle<float> (x, y, controls::textWidth (preFont, preText) + 6.0f, 12.0f));
        g.setColour (ZIBColors::COLOR_TEXT_DIM);
        g.setFont (preFont);
        g.drawText (preText, juce::Rectangle<float> (x + 2.0f, y, 90.0f, 12.0f), juce::Justification::centredLeft, false);
        const float preX = xForSeconds ((float) preDelay.value() / 1000.0f);
        g.setColour (ZIBColors::COLOR_TEXT_DIM.withAlpha (0.6f));
        g.drawLine (preX, y + 14.0f, preX, y + h, 1.0f);
    }

    const auto handle = decayHandle();
    g.setColour (ZIBColors::COLOR_TEXT);
    dashedLine (g, { handle.x, gb.getY() + 4.0f }, { handle.x, gb.getBottom() - 4.0f }, 4.0f, 4.0f, 1.5f);
    const auto circle = juce::Rectangle<float> (14.0f, 14.0f).withCentre (handle);
    g.setColour (ZIBColors::COLOR_SURFACE);
    g.fillEllipse (circle);
    g.setColour (dragging ? ZIBColors::COLOR_ACCENT : ZIBColors::COLOR_TEXT);
    g.drawEllipse (circle, 2.5f);

    g.setColour (ZIBColors::COLOR_TEXT);
    g.setFont (getDrawFont (12.0f).boldened());
    if (handle.x + 70.0f > gb.getRight())
        g.drawText (decay.valueText(), juce::Rectangle<float> (handle.x - 74.0f, y, 66.0f, 16.0f),
                    juce::Justification::centredRight, false);
    else
        g.drawText (decay.valueText(), juce::Rectangle<float> (handle.x + 8.0f, y, 66.0f, 16.0f),
                    juce::Justification::centredLeft, false);
}

void ReverbCard::paintRoom (juce::Graphics& g, juce::Rectangle<float> area)
{
    static trace::Site site ("ReverbCard::paintRoom");
    const trace::Scope scope (site);

    // Without the animation the room stands at its target size.
    if (! isTimerRunning())
        roomScale = targetScale();
    const double s = roomScale;
    const double a = 6.0 * s, b = 4.0 * s, c = 4.5 * std::sqrt (s);
    const RoomProjection project { area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                   std::min (2.8f * area.getHeight(), 0.9f * area.getWidth()) };
    const auto wall = ZIBColors::COLOR_REVERB_CURVE;

    const auto polygon = [&] (std::initializer_list<std::array<double, 3>> corners) {
        juce::Path p;
        bool first = true;
        for (const auto& q : corners)
        {
            const auto point = project (q[0], q[1], q[2]);
            first ? p.startNewSubPath (point) : p.lineTo (point);
            first = false;
        }
        p.closeSubPath();
        return p;
    };
    const float alpha = (float) std::min (0.06 + 0.6 * decay.value() / 20.0, 0.5);
    g.setColour (wall.withAlpha (alpha));
    g.fillPath (polygon ({ { -a, b, 0 }, { a, b, 0 }, { a, b, c }, { -a, b, c } }));
    g.setColour (wall.withAlpha (0.7f * alpha));
    g.fillPath (polygon ({ { -a, -b, 0 }, { -a, b, 0 }, { -a, b, c }, { -a, -b, c } }));
    g.setColour (wall.withAlpha (0.45f * alpha));
    g.fillPath (polygon ({ { -a, -b, 0 }, { a, -b, 0 }, { a, b, 0 }, { -a, b, 0 } }));

    const auto line = [&] (double x1, double y1, double z1, double x2, double y2, double z2, float thickness) {
        g.drawLine ({ project (x1, y1, z1), project (x2, y2, z2) }, thickness);
    };
    g.setColour (wall.darker (0.6f).withAlpha (0.35f));
    for (double X = -std::floor (a); X <= a; X += 1.0)
    {
        line (X, -b, 0, X, b, 0, 1.0f);
        line (X, b, 0, X, b, c, 1.0f);
    }
    for (double Y = -std::floor (b); Y <= b; Y += 1.0)
    {
        line (-a, Y, 0, a, Y, 0, 1.0f);
        line (-a, Y, 0, -a, Y, c, 1.0f);
    }
    for (double Z = 1.0; Z < c; Z += 1.0)
    {
        line (-a, b, Z, a, b, Z, 1.0f);
        line (-a, -b, Z, -a, b, Z, 1.0f);
    }

    g.setColour (ZIBColors::COLOR_TEXT);
    for (double z : { 0.0, c })
    {
        line (-a, -b, z, a, -b, z, 2.2f);
        line (a, -b, z, a, b, z, 2.2f);
        line (a, b, z, -a, b, z, 2.2f);
        line (-a, b, z, -a, -b, z, 2.2f);
    }
    for (double X : { -a, a })
        for (double Y : { -b, b })
            line (X, Y, 0, X, Y, c, 2.2f);

    const double px = -0.45 * a, py = -0.2 * b;
    if (power.getToggleState())
    {
        const double t = roomPhase - 0.008 * preDelay.value();
        if (t > 0.0)
        {
            const float fade = (float) std::max (1.0 - t / (1.1 * decay.value()), 0.0);
            const double radius = kSpeedOfSound * t / kRoomSlowdown;
            const struct
            {
                double behind;
                float share;
            } rings[] = { { 0.0, 1.0f }, { 0.9, 0.7f }, { 1.8, 0.4f } };
            for (const auto& ring : rings)
            {
                const double r = radius - ring.behind;
                if (r <= 0.0)
                    continue;
                juce::Path wave;
                bool drawing = false;
                for (int k = 0; k <= 72; ++k)
                {
                    const double angle = k * juce::MathConstants<double>::twoPi / 72.0;
                    const double X = px + r * std::cos (angle), Y = py + r * std::sin (angle);
                    if (std::abs (X) > a || std::abs (Y) > b)
                    {
                        drawing = false;
                        continue;
                    }
                    const auto point = project (X, Y, 0.02);
                    drawing ? wave.lineTo (point) : wave.startNewSubPath (point);
                    drawing = true;
                }
                g.setColour (wall.withAlpha (fade * ring.share));
                g.strokePath (wave, juce::PathStrokeType (2.5f));
            }
        }
    }

    const auto source = project (px, py, 0);
    const auto listener = project (0.35 * a, 0.15 * b, 0);
    g.setColour (wall);
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (source));
    g.setColour (ZIBColors::COLOR_TEXT);
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (listener));

    g.setFont (getDrawFont (13.0f).boldened());
    g.drawText (roomText(), juce::Rectangle<float> (area.getX() + 10.0f, area.getY() + 6.0f, 200.0f, 16.0f),
                juce::Justification::centredLeft, false);
    g.setColour (ZIBColors::COLOR_TEXT_DIM);
    g.setFont (getDefaultFont (11.0f));
    g.drawText ("Source", juce::Rectangle<float> (source.x + 9.0f, source.y - 6.0f, 60.0f, 12.0f),
                juce::Justification::centredLeft, false);
    g.drawText ("You", juce::Rectangle<float> (listener.x + 8.0f, listener.y - 6.0f, 40.0f, 12.0f),
                juce::Justification::centredLeft, false);
}
} // namespace zib::ui
