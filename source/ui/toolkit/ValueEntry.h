#pragma once

// Typed entry of a control's value. ValueEntry owns at most one small text
// editor in the whole process, shown over the control it was opened on, and
// parses what was typed into a value of the control's range: the control's own
// display texts ("Off", "1/4"), plain numbers, and numbers with a unit of time
// (ms, s), frequency (Hz, k, kHz), percent, dB, cents or semitones. A bare
// number is read the way the control's formatter shows its value, so "250"
// on a knob that shows "250 ms" means 0.25 s.
//
// RingKnob and ValueStepper open it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace zib::ui
{
class ValueEntry
{
public:
    // What a caller describes its control with. The order of min and max does
    // not matter; interval <= 0 means continuous; an empty format stands for
    // JUCE's default text of a double.
    struct Spec
    {
        double min = 0.0;
        double max = 1.0;
        double interval = 0.0;
        double value = 0.0;
        std::function<juce::String (double)> format;
    };

    // Shows the editor over `area` of `parent` (at least 48 x 20, kept inside
    // the parent) with `text` selected. An editor already open commits first.
    // onCommit gets the typed text after the editor has left the screen; it
    // is dropped unheard when the parent is deleted meanwhile.
    static void open (juce::Component& parent, juce::Rectangle<int> area, const juce::String& text,
                      std::function<void (const juce::String&)> onCommit);

    // The same for a numeric control: starts from the formatted value and
    // hands onValue the parsed value; a text that parse rejects calls nothing.
    static void openFor (juce::Component& parent, juce::Rectangle<int> area, const Spec& spec,
                         std::function<void (double)> onValue);

    // A value between the range's ends, or nothing when the text means nothing.
    static std::optional<double> parse (const juce::String& text, const Spec& spec);

    // Finish the open editor, if any, as Return (commit) or Escape (cancel) would.
    static void commitOpen();
    static void cancelOpen();

    // With a null owner: whether any editor is open; else whether the open one
    // belongs to that owner.
    static bool isOpen (const juce::Component* owner = nullptr);

    // The popup editor. It deletes itself asynchronously once finished, and
    // never calls back after its owner is gone.
    class Editor : public juce::TextEditor,
                   public juce::ComponentListener
    {
    public:
        Editor (juce::Component& owner, std::function<void (const juce::String&)> onCommit);
        ~Editor() override;

        // Ends the editing once: hides and detaches the editor, gives the focus
        // back to the owner, then calls back with the text when committing.
        // Later calls do nothing, so Return and the focus loss it causes
        // commit once.
        void finish (bool commit);

        void componentBeingDeleted (juce::Component& component) override;

        juce::Component* owner() const noexcept { return owner_.get(); }

    private:
        friend class ValueEntry;
        void deleteLater();

        // The open editor; opening another one commits this one first.
        static juce::Component::SafePointer<Editor> current_;

        juce::WeakReference<juce::Component> owner_;
        std::function<void (const juce::String&)> onCommit_;
        bool finished_ = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
    };
};
} // namespace zib::ui
