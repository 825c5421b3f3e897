/*
 * Runs the digital delay card: its controls, the draggable echo plot and the glow that follows
 * incoming hits. The Time knob's range decides whether its value is a note division or
 * milliseconds, and timeSeconds() turns either into the seconds that the plot, the echoes and the
 * handle use. Knob changes and the power and ping-pong switches go through changed(), which
 * remembers the free time, repaints and calls onChange. noteHit() stores a timestamp and starts
 * the timer; painting works out the glow and playhead from those timestamps and the clock, and the
 * timer stops itself once they have run out.
 */
#include "ui/cards/DigitalDelayCard.h"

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
namespace dc = delay_curves;

namespace
{
constexpr int kInset = 14;
constexpr int kHeaderHeight = 30;
constexpr int kHandleGap = 10;
constexpr int kSwitchRowGap = 6;
constexpr int kSwitchHeight = 24;
constexpr int kSwitchGap = 14;
constexpr int kBodyGap = 10;
constexpr int kKnobGap = 12;
constexpr int kKnobRow = 92;
// Must equal kEchoAxisSeconds in the curves: echoTrain cuts off there, while xForSeconds scales by
// this value.
constexpr float kAxisSeconds = 3.0f;
// The drag limits match the free range of the Time knob, 20 to 1500 ms.
constexpr float kMinDragSeconds = 0.02f;
constexpr float kMaxDragSeconds = 1.5f;
constexpr double kMaxFeedback = 95.0;
constexpr double kGlowSeconds = 0.14;
// Four times the decay constant: by then the glow is down to e^-4, about 0.018, under the 0.02 at
// which the painting drops it.
constexpr double kGlowWindow = 0.56;
constexpr double kHitMemorySeconds = 4.0;
constexpr size_t kMaxHits = 32;
// The last echo can sit at 3 s and glows for 0.56 s more, so 3.56 s must pass before the animation
// may stop. Hits are remembered a little longer still, for 4 s.
constexpr double kTimerStopSeconds = 3.6;
constexpr double kPlayheadSeconds = 3.0;
constexpr int kTimerHz = 60;
const juce::String kTitle ("Digital Delay");

// A box of the given size centred on a strip, halves truncated.
juce::Rectangle<int> centredIn (juce::Rectangle<int> strip, int w, int h)
{
    return { strip.getX() + (strip.getWidth() - w) / 2, strip.getY() + (strip.getHeight() - h) / 2, w, h };
}

// Cuts a strip off the left or the top of the area and shrinks it. A request larger than the rest
// gets just the rest, so rows that no longer fit come out empty.
juce::Rectangle<int> take (juce::Rectangle<int>& area, int amount, bool fromLeft)
{
    amount = std::min (amount, fromLeft ? area.getWidth() : area.getHeight());
    return fromLeft ? area.removeFromLeft (amount) : area.removeFromTop (amount);
}

juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight (std::min (amount, area.getWidth()));
}
} // namespace

DigitalDelayCard::DigitalDelayCard()
{
    power.setToggleState (true, juce::dontSendNotification);
    sync.setToggleState (true, juce::dontSendNotification);
    pingPong.setToggleState (true, juce::dontSendNotification);

    // The text function asks isSynced() at each call, so it stays right when setSync() swaps the
    // range. The knob starts in the synced range at index 4, 1/8 D.
    time.setUp (0.0, dc::kDivisions - 1, 1.0, false, 4.0, [this] (double v) {
        if (isSynced())
            return divisionName (juce::roundToInt (v));
        if (v >= 1000.0)
            return juce::String (v / 1000.0, 2) + " s";
        return juce::String (juce::roundToInt (v)) + " ms";
    });

    feedback.setUp (0.0, kMaxFeedback, 1.0, false, 50.0, sound::fmtPercent);

    tone.setUp (1200.0, 16000.0, 0.0, true, 5000.0, sound::fmtHz);

    mix.setUp (0.0, 100.0, 1.0, false, 40.0, sound::fmtPercent);

    power.onClick = [this] { changed(); };
    pingPong.onClick = [this] { changed(); };
    sync.onClick = [this] { setSync (sync.getToggleState(), juce::sendNotificationSync); };
    // A context click on the knob leaves the sync switch untouched, so the wanted state is the
    // inverse of the current one.
    time.onContextClick = [this] { setSync (! sync.getToggleState(), juce::sendNotificationSync); };
    for (auto* knob : { &time, &feedback, &tone, &mix })
    {
        knob->onChange = [this] (double) { changed(); };
        knob->setArcColourSource ([] { return ZIBColors::COLOR_DELAY_CURVE; });
        addAndMakeVisible (*knob);
    }
    time.setHubLit (true);

    addAndMakeVisible (power);
    addAndMakeVisible (pingPong);
    // Added without being shown; while hidden, the switch gets no room in resized().
    addChildComponent (sync);
    addAndMakeVisible (orderHandle);
    orderHandle.setOrder (order);
    // Comes last because it triggers resized(), which lays out the children added above.
    setSize (440, 332);
}

DigitalDelayCard::~DigitalDelayCard()
{
    stopTimer();
}

// Synced time lives in the Time knob's range: eight divisions, not milliseconds.
bool DigitalDelayCard::isSynced() const
{
    // The synced maximum is 7 and the free one 1500, so the smallest free time, 20, separates
    // them. A range with a synced maximum of 20 or more would break this test.
    return time.maximum() < dc::kMinFreeMs;
}

int DigitalDelayCard::divisionIndex() const
{
    return std::clamp (juce::roundToInt (time.value()), 0, dc::kDivisions - 1);
}

juce::String DigitalDelayCard::divisionName (int division) { return dc::divisionName (division); }
double DigitalDelayCard::divisionBeats (int division) { return dc::divisionBeats (division); }

double DigitalDelayCard::timeSeconds() const
{
    return isSynced() ? dc::divisionSeconds (divisionIndex(), tempo) : time.value() / 1000.0;
}

// Switches the Time knob between divisions and milliseconds while keeping the time as close as
// possible. With dontSendNotification it only repaints, so onChange is not called.
void DigitalDelayCard::setSync (bool synced, juce::NotificationType notification)
{
    // Must be read before the range changes, because timeSeconds() interprets the knob's value by
    // its range.
    const double current = timeSeconds();
    sync.setToggleState (synced, juce::dontSendNotification);
    time.setHubLit (synced);
    if (synced)
    {
        time.setRange (0.0, dc::kDivisions - 1, 1.0, false);
        time.setDefaultValue (4.0);
        // At 120 bpm a free time of 400 ms lands on 1/8 D (375 ms).
        time.setValue (dc::nearestDivisionByRatio (current, tempo), juce::dontSendNotification);
    }
    else
    {
        time.setRange (dc::kMinFreeMs, dc::kMaxFreeMs, 0.0, true);
        time.setDefaultValue (375.0);
        // lastMs is what changed() last saw in free mode, so a short visit to synced time can give
        // the old free time back.
        time.setValue (dc::freeMsAfterSync (current, lastMs), juce::dontSendNotification);
    }
    time.repaint();
    if (notification == juce::dontSendNotification)
        repaint();
    else
        changed();
}

void DigitalDelayCard::setTempo (double bpm)
{
    // A tempo that is not a number keeps the last one.
    if (std::isfinite (bpm))
        tempo = std::clamp (bpm, 20.0, 400.0);
    repaint();
}

void DigitalDelayCard::setBusTag (const juce::String& tag)
{
    if (tag == busTag)
        return;
    busTag = tag;
    // The tag's width counts towards whether the switches still fit beside the title, so a new tag
    // needs a new layout.
    resized();
    repaint();
}

void DigitalDelayCard::setOrder (int newOrder)
{
    order = newOrder;
    orderHandle.setOrder (order);
}

void DigitalDelayCard::setClock (CardClock msClock)
{
    // An empty clock falls back to the system one, so nowSeconds() has something to call.
    clock = msClock ? std::move (msClock) : systemCardClock();
}

double DigitalDelayCard::nowSeconds() const
{
    return clock() / 1000.0;
}

// Records a hit for the glow and the playhead. Hits are appended in clock order, so the oldest is
// at the front and the newest at the back, which the timer and the painting rely on.
void DigitalDelayCard::noteHit (float velocity)
{
    const double now = nowSeconds();
    // Clamping alone would let a velocity that is not a number through, so it's turned into 0.
    hits.push_back ({ now, std::isfinite (velocity) ? std::clamp (velocity, 0.0f, 1.0f) : 0.0f });
    while (! hits.empty() && now - hits.front().time > kHitMemorySeconds)
        hits.erase (hits.begin());
    // One removal is enough, as each call adds a single hit.
    if (hits.size() > kMaxHits)
        hits.erase (hits.begin());
    // A hidden card still remembers the hit but starts no timer.
    if (isShowing() && ! isTimerRunning())
        startTimerHz (kTimerHz);
    repaint (graphBounds);
}

std::vector<DigitalDelayCard::Echo> DigitalDelayCard::echoes() const
{
    return dc::echoTrain (timeSeconds(), feedback.value(), pingPong.getToggleState());
}

float DigitalDelayCard::echoGlow (int echo) const
{
    if (echo < 0)
        return 0.0f;
    double offset = 0.0;
    if (echo > 0)
    {
        const auto train = echoes();
        if ((int) train.size() < echo)
            return 0.0f;
        offset = train[(size_t) echo - 1].time;
    }
    const double now = nowSeconds();
    double glow = 0.0;
    for (const auto& hit : hits)
    {
        const double age = now - hit.time - offset;
        // Overlapping hits take the brightest value rather than the sum, so the glow can't exceed
        // 1.
        if (age >= 0.0 && age < kGlowWindow)
            glow = std::max (glow, hit.velocity * std::exp (-age / kGlowSeconds));
    }
    return (float) glow;
}

void DigitalDelayCard::changed()
{
    // Only free times are stored; in synced mode the knob holds a division index, which would be
    // wrong as milliseconds.
    if (! isSynced())
        lastMs = time.value();
    repaint();
    if (onChange)
        onChange();
}

// The part of the graph inside its margins: 26 px on the left for the lane letters, 10 on the
// right, 8 above and 20 below for the beat numbers. A graph 412 px wide leaves a plot of 376; a
// tiny one ends at zero, not below.
juce::Rectangle<float> DigitalDelayCard::plotArea() const
{
    const auto g = graphBounds.toFloat();
    return { g.getX() + 26.0f, g.getY() + 8.0f, std::max (std::max (g.getWidth() - 20.0f, 0.0f) - 16.0f, 0.0f),
             std::max (std::max (g.getHeight() - 16.0f, 0.0f) - 12.0f, 0.0f) };
}

float DigitalDelayCard::laneHeight() const
{
    const float h = plotArea().getHeight();
    return pingPong.getToggleState() ? h / 2.0f : h;
}

float DigitalDelayCard::xForSeconds (float seconds) const
{
    const auto plot = plotArea();
    // On a plot 376 px wide, 0.375 s lies 47 px from the left edge.
    return plot.getX() + seconds * plot.getWidth() / kAxisSeconds;
}

juce::Point<float> DigitalDelayCard::timeHandle() const
{
    const auto plot = plotArea();
    const float lane = laneHeight();
    return { xForSeconds ((float) timeSeconds()),
             plot.getY() + lane - 0.92f * (lane - 4.0f) * (float) feedback.value() / (float) kMaxFeedback };
}

// Sets time and feedback from one pointer position. The knobs notify synchronously, so their
// change handlers run during the drag.
void DigitalDelayCard::dragTo (juce::Point<float> position)
{
    const auto plot = plotArea();
    // A plot without width has no time axis: leave the time alone.
    if (plot.getWidth() > 0.0f)
    {
        const float t = std::clamp ((position.x - plot.getX()) / plot.getWidth() * kAxisSeconds, kMinDragSeconds,
                                    kMaxDragSeconds);
        if (sync.getToggleState())
            time.setValue (dc::nearestDivisionBySeconds (t, tempo), juce::sendNotificationSync);
        else
            time.setValue (t * 1000.0, juce::sendNotificationSync);
    }
    const float lane = laneHeight();
    const float span = (lane - 4.0f) * 0.92f;
    if (span > 0.0f)
    {
        // In a lane 100 px high the span is 88.32; a pointer 44.16 px above the base line gives
        // level 0.5 and asks for 47.5 % feedback. Positions beyond either end are clamped.
        const float level = std::clamp ((plot.getY() + lane - position.y) / span, 0.0f, 1.0f);
        feedback.setValue (level * kMaxFeedback, juce::sendNotificationSync);
    }
}

void DigitalDelayCard::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A drag counts only if it began in the graph; it may then leave it, and dragTo() clamps the
    // position.
    dragging = graphBounds.contains (p);
    if (dragging)
        dragTo (e.position);
}

void DigitalDelayCard::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        dragTo (e.position);
}

void DigitalDelayCard::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint (graphBounds);
}

// Only stops the timer; the next noteHit() on a showing card starts it again.
void DigitalDelayCard::visibilityChanged()
{
    if (! isShowing())
        stopTimer();
}

void DigitalDelayCard::timerCallback()
{
    static trace::Site site ("DigitalDelayCard::timerCallback");
    const trace::Scope scope (site);

    // The empty test must come before hits.back(). The repaint below still runs after a stop and
    // clears the last glow.
    if (! isShowing() || hits.empty() || nowSeconds() - hits.back().time > kTimerStopSeconds)
        stopTimer();
    repaint (graphBounds);
}

void DigitalDelayCard::resized()
{
    static trace::Site site ("DigitalDelayCard::resized");
    const trace::Scope scope (site);

    juce::Rectangle<int> area (kInset, kInset, std::max (getWidth() - 2 * kInset, 0), std::max (getHeight() - 2 * kInset, 0));
    auto header = take (area, kHeaderHeight, false);

    card_layout::placeHeaderSwitches (header, orderHandle, power, kHandleGap);

    const int p = pingPong.isVisible() ? pingPong.naturalWidth() : 0;
    const int s = sync.isVisible() ? sync.naturalWidth() : 0;
    const int gap = p > 0 && s > 0 ? kSwitchGap : 0;
    const float title = controls::textWidth (getDefaultFont (18.0f).boldened(), kTitle);
    const float tag = busTag.isEmpty() ? 0.0f : sound::titleTagWidth (busTag) + 8.0f;

    juce::Rectangle<int> row = header;
    // The switches share the header only if title and tag fit beside them with 22 px to spare.
    // With 90 px of switches and 120 px of text, a header under 232 px moves them to a row of
    // their own.
    if (header.getWidth() < p + s + gap + juce::roundToInt (title + tag) + 22)
    {
        take (area, kSwitchRowGap, false);
        row = take (area, kSwitchHeight, false);
    }
    // Bounds are cut from the right edge inwards, so ping-pong sits outermost and sync to its
    // left.
    if (p > 0)
    {
        pingPong.setBounds (centredIn (takeRight (row, p), p, kSwitchHeight));
        takeRight (row, kSwitchGap);
    }
    if (s > 0)
        sync.setBounds (centredIn (takeRight (row, s), s, kSwitchHeight));

    take (area, kBodyGap, false);
    const int rest = area.getHeight();
    // 104 is the knob gap plus the knob row (12 + 92). From 145 px up, the graph takes everything
    // else: 264 px gives 160. Below that it's held to 40 px and the knobs get what is left, 78 px
    // of 130.
    graphBounds = take (area, rest >= 145 ? rest - 104 : std::min (rest, 40), false);
    take (area, kKnobGap, false);
    sound::layoutKnobsEven (std::vector<RingKnob*> { &time, &feedback, &tone, &mix }, take (area, kKnobRow, false));
}

void DigitalDelayCard::paint (juce::Graphics& g)
{
    static trace::Site site ("DigitalDelayCard::paint");
    const trace::Scope scope (site);

    card::drawCard (g, getLocalBounds().toFloat());
    // Repeats the header height that resized() cuts, so the title lines up with the switches.
    const float headerHeight = (float) std::min (std::max (getHeight() - 2 * kInset, 0), kHeaderHeight);
    const float titleX = (float) kInset + (orderHandle.isVisible() ? 88.0f : 44.0f);
    const float titleWidth = card::drawTitle (g, kTitle, { titleX, (float) kInset, 0.0f, headerHeight });
    sound::drawTitleTag (g, busTag, titleX + titleWidth + 8.0f,
                         { (float) kInset, (float) kInset, (float) std::max (getWidth() - 2 * kInset, 0), headerHeight });

    g.setColour (ZIBColors::COLOR_SURFACE_HIGHER);
    g.fillRect (graphBounds);
    g.setColour (ZIBColors::COLOR_BORDER);
    g.drawRect (graphBounds, 2);
    // The margins alone use 28 px of the height, so a smaller graph shows just its frame.
    if (graphBounds.getHeight() < 40 || graphBounds.getWidth() < 80)
        return;
    paintGraph (g);
}

// Paints back to front: beat grid, base line, lane letters, envelopes, input bar, echo bars,
// playhead, time handle. With ping-pong the lanes mirror each other around the base line, the
// second one growing downwards.
void DigitalDelayCard::paintGraph (juce::Graphics& g)
{
    const auto plot = plotArea();
    const float lane = laneHeight();
    const float base = plot.getY() + lane;
    const bool twoLanes = pingPong.getToggleState();
    const auto curve = ZIBColors::COLOR_DELAY_CURVE.withMultipliedAlpha (power.getToggleState() ? 1.0f : 0.4f);
    const auto glowColour = ZIBColors::COLOR_CONTROL_ACTIVE;
    const auto train = echoes();
    const float reach = lane - 4.0f;

    // Beat grid with beat numbers.
    g.setFont (getDefaultFont (10.0f));
    // The small tolerance keeps a beat that falls on 3 s despite rounding: at 120 bpm there are
    // seven lines, for beats 0 to 6. A line at the right edge gets no number, as it wouldn't fit.
    for (int k = 0; k * 60.0 / tempo <= kAxisSeconds + 0.000001; ++k)
    {
        const int column = juce::roundToInt (xForSeconds ((float) (k * 60.0 / tempo)));
        g.setColour (ZIBColors::COLOR_TEXT.withAlpha (0.12f));
        g.drawVerticalLine (column, plot.getY(), plot.getBottom());
        if ((float) column + 10.0f <= plot.getRight())
        {
            g.setColour (ZIBColors::COLOR_TEXT_DIM);
            g.drawText (juce::String (k + 1), juce::Rectangle<float> ((float) column + 3.0f, plot.getBottom(), 24.0f, 12.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    // Base line.
    {
        juce::Path line;
        line.startNewSubPath (plot.getX(), base);
        line.lineTo (plot.getRight(), base);
        juce::Path dashed;
        const float dashes[] = { 3.0f, 4.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
        g.setColour (ZIBColors::COLOR_TEXT.withMultipliedAlpha (0.35f));
        g.fillPath (dashed);
    }

    if (twoLanes)
    {
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawText ("L", juce::Rectangle<float> ((float) graphBounds.getX() + 6.0f, plot.getY(), 12.0f, 12.0f),
                    juce::Justification::centredLeft, false);
        g.drawText ("R", juce::Rectangle<float> ((float) graphBounds.getX() + 6.0f, plot.getBottom() - 12.0f, 12.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }

    // Envelope of each lane.
    for (int laneIndex = 0; laneIndex < (twoLanes ? 2 : 1); ++laneIndex)
    {
        const float sign = laneIndex == 0 ? -1.0f : 1.0f;
        juce::Path envelope;
        envelope.startNewSubPath (plot.getX(), base);
        // Starts at the height of the input bar (0.98 of the reach), then joins the tops of this
        // lane's echoes (0.92 times their gain).
        envelope.lineTo (plot.getX(), base + sign * reach * 0.98f);
        float lastX = plot.getX();
        for (const auto& echo : train)
        {
            if (twoLanes && echo.flipped != (laneIndex == 1))
                continue;
            lastX = xForSeconds (echo.time);
            envelope.lineTo (lastX, base + sign * reach * echo.gain * 0.92f);
        }
        envelope.lineTo (lastX, base);
        envelope.closeSubPath();
        g.setColour (curve.withMultipliedAlpha (0.13f));
        g.fillPath (envelope);
    }

    // The input bar.
    {
        // With two lanes the bar covers both, since the input belongs to neither side.
        const float height = 0.98f * reach * (twoLanes ? 2.0f : 1.0f);
        const float top = base - 0.98f * reach;
        const float glow = echoGlow (0);
        if (glow > 0.02f)
        {
            g.setColour (glowColour.withMultipliedAlpha (std::min (glow, 1.0f)));
            g.fillRect (juce::Rectangle<float> (plot.getX() - 7.0f, top, 14.0f, height));
        }
        g.setColour (ZIBColors::COLOR_TEXT);
        g.fillRect (juce::Rectangle<float> (plot.getX() - 3.0f, top, 6.0f, height));
    }

    // Echo bars: darker and wider with less tone, fainter with less mix.
    const float dark = 1.0f - (float) tone.proportion();
    const float wet = (float) mix.value() / 100.0f;
    for (size_t i = 0; i < train.size(); ++i)
    {
        const int n = (int) i + 1;
        const auto& echo = train[i];
        // Later echoes drift towards the text colour: at the lowest tone echo 3 is mixed by 0.21
        // and from echo 6 on by 0.42, the limit. At the highest tone the colour doesn't change.
        const float toward = std::pow (std::max (dark, 0.0f), 0.8f) * std::min ((float) n / 6.0f, 1.0f) * 0.7f * 0.6f;
        const auto colour = curve.interpolatedWith (ZIBColors::COLOR_TEXT, toward).withMultipliedAlpha (0.35f + 0.65f * wet);
        // Bars widen from 8 px up to 19.2 px, reached from echo 8 on at the lowest tone.
        const float width = 8.0f + 1.4f * dark * (float) std::min (n, 8);
        const float left = xForSeconds (echo.time) - width / 2.0f;
        const float height = reach * echo.gain * 0.92f;
        const float top = echo.flipped ? base : base - height;
        const float glow = echoGlow (n);
        if (glow > 0.02f)
        {
            g.setColour (glowColour.withMultipliedAlpha (std::min (glow, 1.0f)));
            g.fillRect (juce::Rectangle<float> (left - 4.0f, top - 2.0f, width + 8.0f, height + 4.0f));
        }
        if (dark > 0.05f)
        {
            // The blur reaches 0.75 px per echo number to each side, scaled by dark: echo 4 at
            // half darkness gets 1.5 px.
            const float smear = dark * (float) n * 1.5f * 0.5f;
            g.setColour (colour.withMultipliedAlpha (0.22f));
            g.fillRect (juce::Rectangle<float> (left - smear, top, width + 2.0f * smear, height));
        }
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (left, top, width, height));
    }

    // Playhead of the newest hit.
    if (! hits.empty())
    {
        const double age = nowSeconds() - hits.back().time;
        if (age >= 0.0 && age < kPlayheadSeconds)
        {
            const float x = xForSeconds ((float) age);
            g.setColour (ZIBColors::COLOR_TEXT.withAlpha (0.45f));
            g.drawLine (x, plot.getY(), x, plot.getBottom(), 1.5f);
        }
    }

    // The train is empty when the first echo lies past the axis, such as 1/2 at 30 bpm with its 4
    // s; the handle would then fall outside the plot.
    if (! train.empty())
    {
        const auto handle = timeHandle();
        const auto circle = juce::Rectangle<float> (14.0f, 14.0f).withCentre (handle);
        g.setColour (dragging ? glowColour : ZIBColors::COLOR_SURFACE);
        g.fillEllipse (circle);
        g.setColour (ZIBColors::COLOR_TEXT);
        g.drawEllipse (circle, 2.5f);
        g.setFont (getDefaultFont (10.0f));
        g.drawText (time.textFor (time.value()),
                    juce::Rectangle<float> (handle.x + 11.0f, handle.y - 16.0f, 80.0f, 12.0f),
                    juce::Justification::centredLeft, false);
    }
}
} // namespace zib::ui
