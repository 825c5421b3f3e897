/*
 * Turns typed text into a control value and runs the popup editor that collects the text. parse()
 * compares the text with the control's own display texts first, then reads a number and an
 * optional unit, and tries one or more interpretations of it against a Reading, which infers the
 * scale between display and value by sampling the formatter. open() commits an editor that is
 * already up, then creates a new one and records it in current_. Return, Escape and focus loss
 * lead to finish(), which detaches the editor, schedules its deletion and calls back last;
 * deletion of the owner takes a separate way out that drops the callback.
 */
#include "ui/toolkit/ValueEntry.h"

#include "ui/theme/ThemeRegistry.h"
#include "ui/theme/ZibDesign.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Trace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace zib::ui
{
namespace
{
constexpr int kMinEditorWidth = 48;
constexpr int kMinEditorHeight = 20;
constexpr float kEditorFontHeight = 13.0f;
constexpr int kLeftIndent = 2;
constexpr int kTopIndent = 1;
// Caps the label search in parse(), since each step formats a text: a range of 0 to 512 with
// interval 1 is searched, 0 to 513 is not.
constexpr double kMaxLabelSteps = 512.0;
// Relative slack between probes, so that rounded display texts still count as proportional.
constexpr double kLinearTolerance = 0.03;
// Measured on log10 of the ratio: 0.01 accepts ratios within about 2.3 percent of a power of ten.
constexpr double kDecadeTolerance = 0.01;
// Each halving formats and reads one text; 48 of them narrow the position to 2^-48 of the range.
constexpr int kHalvings = 48;
// A number that lands in the display's range only after rescaling is taken as
// meant in display units when it is within a factor of ten of the end it
// overran.
constexpr double kOverrunFactor = 10.0;

// Kinds are compared for equality; time and frequency are the one pair that converts into each
// other, by reciprocal.
enum UnitKind
{
    kNoUnit = 0,
    kTime = 1,
    kFrequency = 2,
    kPercent = 3,
    kDecibels = 4,
    kCents = 5,
    kSemitones = 6
};

struct UnitRow
{
    std::string_view text;
    int kind;
    double factor;
};

// The factor brings a number to the base of its kind: seconds for time, hertz for frequency.
// Percent stays as typed, so "50 %" reads as 50. The texts are lower case and without spaces
// because read() brings its input to that form before comparing.
constexpr std::array<UnitRow, 16> kUnits { {
    { "ms", kTime, 0.001 },
    { "s", kTime, 1.0 },
    { "sec", kTime, 1.0 },
    { "secs", kTime, 1.0 },
    { "hz", kFrequency, 1.0 },
    { "k", kFrequency, 1000.0 },
    { "khz", kFrequency, 1000.0 },
    { "%", kPercent, 1.0 },
    { "db", kDecibels, 1.0 },
    { "c", kCents, 1.0 },
    { "ct", kCents, 1.0 },
    { "cent", kCents, 1.0 },
    { "cents", kCents, 1.0 },
    { "st", kSemitones, 1.0 },
    { "semi", kSemitones, 1.0 },
    { "semis", kSemitones, 1.0 },
} };

// value already includes factor. The factor is kept separately so that parse() can apply the
// display's unit to a bare number. ok stays false when no digit was found, and value means nothing
// then.
struct Quantity
{
    double value = 0.0;
    int kind = kNoUnit;
    double factor = 1.0;
    bool hasUnit = false;
    bool ok = false;
};

// x is in the control's units, shown is what read() made of the display text at x; neither is
// zero, so their ratio can be taken.
struct Probe
{
    double x;
    double shown;
};

juce::String withoutSpaces (const juce::String& text) { return text.removeCharacters (" "); }

// One number with an optional unit: "1,5 s", "-3dB", "2k". A word after the
// number that is no unit leaves the number as it is.
Quantity read (const juce::String& text)
{
    Quantity q;
    const auto t = text.trim().toLowerCase();
    if (t.isEmpty())
        return q;

    int i = 0;
    juce::String number;
    // The digits must follow the sign directly: "- 3" stops at the space with no digit and is
    // rejected.
    if (t[0] == '+' || t[0] == '-')
    {
        number << juce::String::charToString (t[0]);
        i = 1;
    }
    if (i >= t.length())
        return q;

    bool digits = false;
    bool separator = false;
    for (; i < t.length(); ++i)
    {
        const auto c = t[i];
        if (c >= '0' && c <= '9')
        {
            digits = true;
            number << juce::String::charToString (c);
        }
        else if ((c == '.' || c == ',') && ! separator)
        {
            separator = true;
            number << ".";
        }
        else
        {
            break;
        }
    }
    if (! digits)
        return q;

    // Inner spaces go too, so "k hz" still matches "khz".
    const auto unit = withoutSpaces (t.substring (i).trim());
    for (const auto& row : kUnits)
    {
        if (unit == juce::String (row.text.data(), row.text.size()))
        {
            q.kind = row.kind;
            q.factor = row.factor;
            q.hasUnit = true;
            break;
        }
    }
    q.value = number.getDoubleValue() * q.factor;
    q.ok = true;
    return q;
}

bool isTimeAgainstFrequency (int a, int b)
{
    return (a == kTime && b == kFrequency) || (a == kFrequency && b == kTime);
}

// The parser's view of one control: its range, its display and the scale
// between what the display shows and the control's value.
class Reading
{
public:
    explicit Reading (const ValueEntry::Spec& spec)
        : lo_ (std::min (spec.min, spec.max)),
          hi_ (std::max (spec.min, spec.max)),
          format_ (spec.format)
    {
        // Needs lo_, hi_ and format_, which the initialiser list has set by now.
        probeDisplay();
    }

    double lo() const noexcept { return lo_; }
    double hi() const noexcept { return hi_; }

    juce::String display (double x) const { return format_ ? format_ (x) : juce::String (x); }

    // The number the display shows at a proportion of the range, in the
    // display's unit kind (a time shown on a frequency display is inverted).
    double displayAt (double p) const
    {
        // A text without a number, such as "Off", counts as 0 here, as does a unit that cannot be
        // compared. solveOnDisplay() relies on getting some number at each position.
        const auto r = read (display (lo_ + p * (hi_ - lo_)));
        if (! r.ok)
            return 0.0;
        if (r.kind == unit_ || r.kind == kNoUnit || unit_ == kNoUnit)
            return r.value;
        if (isTimeAgainstFrequency (r.kind, unit_) && r.value != 0.0)
            return 1.0 / r.value;
        return 0.0;
    }

    // A typed quantity brought to the display's unit kind; nothing when the
    // kinds cannot be compared.
    std::optional<double> inDisplayKind (double v, int kind) const
    {
        if (kind == unit_ || kind == kNoUnit || unit_ == kNoUnit)
            return v;
        // For example, "20 ms" typed on a frequency display becomes 1 / 0.02 = 50 Hz. Zero has no
        // reciprocal and gives nothing.
        if (isTimeAgainstFrequency (kind, unit_) && v != 0.0)
            return 1.0 / v;
        return std::nullopt;
    }

    // A display number turned into a value of the range; the result may lie
    // outside the range, which the caller judges.
    double toValue (double shown) const
    {
        // Without a usable probe the typed number is taken as the control's value itself.
        if (probes_.empty())
            return shown;
        if (linear_)
            return shown * scale_;
        return solveOnDisplay (shown);
    }

private:
    void probeDisplay()
    {
        // From the top down, because the first usable probe sets the unit and the base ratio, and
        // a rounded text usually carries more digits at the large end.
        static constexpr std::array<double, 5> kProbeAt { 1.0, 0.75, 0.5, 0.25, 0.0 };
        for (const auto f : kProbeAt)
        {
            const auto x = lo_ + f * (hi_ - lo_);
            const auto r = read (display (x));
            // A zero on either side gives no usable ratio, and a zero shown would divide by zero
            // below.
            if (x == 0.0 || ! r.ok || r.value == 0.0)
                continue;
            if (probes_.empty())
                unit_ = r.kind;
            else if (r.kind != unit_)
                continue;
            probes_.push_back ({ x, r.value });
        }

        if (probes_.empty())
            return;
        const auto ratio = probes_.front().x / probes_.front().shown;
        // Linear means proportional through zero, with a positive ratio. A display of value plus
        // one fails: over 0 to 10 the ratio is 10/11 = 0.91 at the top but 2.5/3.5 = 0.71 at a
        // quarter. Such displays go to solveOnDisplay().
        linear_ = ratio > 0.0;
        for (const auto& probe : probes_)
            if (std::abs (probe.x / probe.shown - ratio) > kLinearTolerance * std::abs (ratio))
                linear_ = false;

        scale_ = ratio;
        if (ratio > 0.0)
        {
            // A display that scales by a power of ten (percent, milliseconds)
            // gets the exact power, not the rounded ratio of one probe.
            const auto decade = std::log10 (ratio);
            const auto whole = std::round (decade);
            if (std::abs (decade - whole) < kDecadeTolerance)
                scale_ = std::pow (10.0, whole);
        }
    }

    // The middle of the stretch of the range whose display shows `shown`.
    double solveOnDisplay (double shown) const
    {
        // The search assumes that the display only rises or only falls over the range; its two
        // ends tell which.
        const auto a = displayAt (0.0);
        const auto b = displayAt (1.0);
        const bool increasing = b >= a;
        // One unit past an end is just a mark for "outside": parse() sees the candidate out of
        // range and can clamp it to that end. On a falling display a number too small belongs past
        // hi_.
        if (shown < std::min (a, b))
            return increasing ? lo_ - 1.0 : hi_ + 1.0;
        if (shown > std::max (a, b))
            return increasing ? hi_ + 1.0 : lo_ - 1.0;

        // The exclusive search finds where the display reaches `shown`, the inclusive one where it
        // moves on. If 0 to 10 is shown as the rounded value plus one, typing 4 fits 2.5 to 3.5,
        // and the middle gives 3. When no position shows the number, both searches meet at the
        // jump across it.
        const auto bisect = [&] (bool inclusive)
        {
            double lower = 0.0, upper = 1.0;
            for (int i = 0; i < kHalvings; ++i)
            {
                const auto m = 0.5 * (lower + upper);
                const auto d = displayAt (m);
                const bool below = increasing ? (inclusive ? d <= shown : d < shown)
                                              : (inclusive ? d >= shown : d > shown);
                (below ? lower : upper) = m;
            }
            return 0.5 * (lower + upper);
        };
        const auto first = bisect (false);
        const auto second = bisect (true);
        return lo_ + (hi_ - lo_) * 0.5 * (first + second);
    }

    double lo_;
    double hi_;
    const std::function<juce::String (double)>& format_;
    std::vector<Probe> probes_;
    int unit_ = kNoUnit;
    bool linear_ = true;
    double scale_ = 1.0;
};

// One way to understand the typed number; value is in the base unit of kind.
struct Interpretation
{
    double value;
    int kind;
};

// Whether an in-range reading that only came after an out-of-range one should
// be skipped: the first reading is kept (and clamped later) when it was most
// likely meant in display units and just overran an end.
bool overranInDisplayUnits (const Reading& reading, const Interpretation& first)
{
    const auto t = reading.inDisplayKind (first.value, first.kind);
    if (! t)
        return false;
    const auto d0 = reading.displayAt (0.0);
    const auto d1 = reading.displayAt (1.0);
    const auto dmin = std::min (d0, d1);
    const auto dmax = std::max (d0, d1);
    // With a top of 20 kHz, 25 typed while "5 kHz" is shown means 25000, below ten times the top,
    // so it is kept and clamped to 20000 instead of becoming 25 Hz. 440 would mean 440000, too far
    // out, so the later reading of 440 Hz is used.
    if (*t > dmax)
        return dmax > 0.0 && *t < kOverrunFactor * dmax;
    if (*t >= dmin)
        return true;
    // The same at the low end: with a bottom of 20 Hz, 5 is kept (50 > 20) and clamped to 20,
    // while 1 is not (10 < 20) and may become 1000 Hz.
    return *t > 0.0 && kOverrunFactor * *t > dmin;
}
} // namespace

juce::Component::SafePointer<ValueEntry::Editor> ValueEntry::Editor::current_;

std::optional<double> ValueEntry::parse (const juce::String& text, const Spec& spec)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const Reading reading (spec);
    const auto lo = reading.lo();
    const auto hi = reading.hi();

    // The control's own texts first: "Off", "1/4", a note name.
    const auto key = withoutSpaces (trimmed.toLowerCase());
    const auto matches = [&] (double c) { return withoutSpaces (reading.display (c).toLowerCase()) == key; };
    // Includes the current value, so committing an unchanged text returns that value and not a
    // rounded reading of it, unless an end shows the same text. The clamp matters because
    // spec.value may lie outside the range.
    for (const auto c : { lo, hi, spec.value })
        if (matches (c))
            return std::clamp (c, lo, hi);
    // Half an interval of slack lets c reach the last step despite the rounding errors of repeated
    // addition. If several steps show the same text, the lowest one wins.
    if (spec.interval > 0.0 && (hi - lo) / spec.interval <= kMaxLabelSteps)
        for (double c = lo; c <= hi + spec.interval / 2.0; c += spec.interval)
            if (matches (c))
                return std::clamp (c, lo, hi);

    const auto typed = read (trimmed);
    if (! typed.ok)
        return std::nullopt;

    // A bare number is tried in the unit the display shows now, and for
    // frequencies and times in the other common scale too.
    std::vector<Interpretation> readings { { typed.value, typed.kind } };
    if (! typed.hasUnit)
    {
        // If the display shows no unit, the single reading above stays and the number is taken as
        // a display number.
        const auto shown = read (reading.display (spec.value));
        if (shown.ok && shown.hasUnit)
        {
            const auto n = typed.value;
            // The order is the priority. 250 typed while "1.2 s" is shown gives 250 s, 0.25 s and
            // 250 s; with a top of 5 s the first is more than ten times too long, so 0.25 s is
            // returned.
            readings = { { n * shown.factor, shown.kind } };
            if (shown.kind == kFrequency)
                readings.insert (readings.end(), { { n, shown.kind }, { n * 1000.0, shown.kind } });
            else if (shown.kind == kTime)
                readings.insert (readings.end(), { { n * 0.001, shown.kind }, { n, shown.kind } });
        }
    }

    // The first out-of-range candidate, used if no reading is accepted.
    std::optional<double> fallback;
    for (const auto& interpretation : readings)
    {
        const auto v = reading.inDisplayKind (interpretation.value, interpretation.kind);
        if (! v)
            continue;

        const auto candidate = reading.toValue (*v);
        if (candidate < lo || candidate > hi)
        {
            if (! fallback)
                fallback = candidate;
            continue;
        }
        if (fallback && overranInDisplayUnits (reading, readings.front()))
            continue;
        return candidate;
    }

    if (fallback)
        return std::clamp (*fallback, lo, hi);
    // Reached when the units cannot be compared, such as decibels typed on a time display.
    return std::nullopt;
}

void ValueEntry::open (juce::Component& parent, juce::Rectangle<int> area, const juce::String& text,
                       std::function<void (const juce::String&)> onCommit)
{
    static trace::Site site { "ValueEntry::open" };
    trace::Scope scope { site };

    // Runs the previous entry's callback too, before the new editor exists.
    commitOpen();

    // The parent does not own its child components; the editor frees itself through deleteLater().
    auto* editor = new Editor (parent, std::move (onCommit));
    Editor::current_ = editor;
    editor->setText (text, juce::dontSendNotification);

    const int w = std::max (area.getWidth(), kMinEditorWidth);
    const int h = std::max (area.getHeight(), kMinEditorHeight);
    // A grown editor stays centred on the area, then moves inside the parent: an area at x 100, 30
    // wide, gives w 48 and x0 91, and in a parent 120 wide x becomes 72.
    const int x0 = area.getX() + (area.getWidth() - w) / 2;
    const int y0 = area.getY() + (area.getHeight() - h) / 2;
    const int x = x0 < 0 ? 0 : std::min (x0, std::max (0, parent.getWidth() - w));
    const int y = y0 < 0 ? 0 : std::min (y0, std::max (0, parent.getHeight() - h));
    editor->setBounds (x, y, std::min (parent.getWidth(), w), std::min (parent.getHeight(), h));

    // Must come before the focus call, as a component has to be showing to take the keyboard
    // focus.
    parent.addAndMakeVisible (editor);
    editor->grabKeyboardFocus();
    editor->selectAll();
}

void ValueEntry::openFor (juce::Component& parent, juce::Rectangle<int> area, const Spec& spec,
                          std::function<void (double)> onValue)
{
    const auto text = spec.format ? spec.format (spec.value) : juce::String (spec.value);
    // The lambda keeps its own copy of spec, so the text is parsed against the range and format
    // from the time of opening.
    open (parent, area, text,
          [spec, onValue = std::move (onValue)] (const juce::String& typed)
          {
              if (const auto value = parse (typed, spec); value && onValue)
                  onValue (*value);
          });
}

void ValueEntry::commitOpen()
{
    if (auto* editor = Editor::current_.getComponent())
        editor->finish (true);
}

void ValueEntry::cancelOpen()
{
    if (auto* editor = Editor::current_.getComponent())
        editor->finish (false);
}

bool ValueEntry::isOpen (const juce::Component* owner)
{
    // finish() clears current_ at once, so an editor that merely awaits deletion does not count as
    // open.
    auto* editor = Editor::current_.getComponent();
    if (editor == nullptr)
        return false;
    return owner == nullptr || editor->owner() == owner;
}

ValueEntry::Editor::Editor (juce::Component& owner, std::function<void (const juce::String&)> onCommit)
    : owner_ (&owner),
      onCommit_ (std::move (onCommit))
{
    setJustification (juce::Justification::centred);
    setSelectAllWhenFocused (true);
    setFont (getDrawFont (kEditorFontHeight).boldened());
    setIndents (kLeftIndent, kTopIndent);
    setColour (juce::TextEditor::backgroundColourId,
               ThemeRegistry::instance().resolve ("textEditor.backgroundActive"));
    setColour (juce::TextEditor::textColourId, ZIBColors::COLOR_TEXT);
    setColour (juce::TextEditor::highlightColourId, ZIBColors::COLOR_SELECTION);
    setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TextEditor::outlineColourId, ZIBColors::COLOR_BORDER);
    setColour (juce::TextEditor::focusedOutlineColourId, ZIBColors::COLOR_ACCENT);

    onReturnKey = [this] { finish (true); };
    onEscapeKey = [this] { finish (false); };
    onFocusLost = [this] { finish (true); };

    // Needed to hear of the owner's deletion while the editor is up; see componentBeingDeleted().
    owner.addComponentListener (this);
}

ValueEntry::Editor::~Editor()
{
    if (auto* owner = owner_.get())
        owner->removeComponentListener (this);
}

void ValueEntry::Editor::finish (bool commit)
{
    // Hiding and detaching below can take the focus and re-enter through onFocusLost with commit
    // true. Without this guard, Escape would end up committing.
    if (finished_)
        return;
    finished_ = true;
    // Cleared before the callback runs, so that an open() made from there does not find this
    // editor again.
    if (current_.getComponent() == this)
        current_ = nullptr;

    const auto text = getText();
    // Moved to a local, so the call at the end needs nothing from the editor or its owner. A
    // moved-from std::function has no specified content, hence the explicit reset.
    auto callback = std::move (onCommit_);
    onCommit_ = nullptr;

    setVisible (false);
    if (auto* owner = owner_.get())
    {
        owner->removeComponentListener (this);
        owner->removeChildComponent (this);
        if (owner->getWantsKeyboardFocus() && owner->isShowing())
            owner->grabKeyboardFocus();
    }
    deleteLater();

    // Last: the callback may open a new editor or even delete the owner.
    if (commit && callback)
        callback (text);
}

void ValueEntry::Editor::componentBeingDeleted (juce::Component& component)
{
    if (&component != owner_.get())
        return;
    // Callback and flag are settled before the removal below, so a focus loss it triggers finds
    // finished_ set and returns.
    onCommit_ = nullptr;
    finished_ = true;
    if (current_.getComponent() == this)
        current_ = nullptr;
    component.removeComponentListener (this);
    component.removeChildComponent (this);
    owner_ = nullptr;
    deleteLater();
}

void ValueEntry::Editor::deleteLater()
{
    // Asynchronous because finish() runs inside the editor's own key and focus handlers, which
    // must return before the object goes. The safe pointer turns the delete into a no-op if the
    // editor is already gone by then.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Editor> (this)]
                                     { delete safe.getComponent(); });
}
} // namespace zib::ui
