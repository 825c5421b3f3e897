// The yardstick for bench/standalone_idle_cpu.sh: a JUCE application with one
// empty window at the editor's design size and nothing else, on the same
// JUCE build as the product. What it costs while idle is JUCE's own share
// (its display timer, its message and timer threads); the Standalone's idle
// figure is read against it.
//
//   bench/standalone_idle_cpu.sh build-ci/bench/reference/reference_empty_window
//
// With VELKA_EMPTY_WINDOW_TEXT set the window also holds one text box: JUCE
// makes the desktop poll the pointer for as long as any text box exists.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

namespace
{
class EmptyWindow : public juce::DocumentWindow
{
public:
    EmptyWindow() : DocumentWindow ("Empty Window", juce::Colours::darkgrey, DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        content_.setSize (1440, 932);
        if (std::getenv ("VELKA_EMPTY_WINDOW_TEXT") != nullptr)
        {
            text_.setBounds (10, 10, 200, 24);
            content_.addAndMakeVisible (text_);
        }
        setContentNonOwned (&content_, true);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }

private:
    juce::Component content_;
    juce::TextEditor text_;
};

class EmptyWindowApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Empty Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override { window_ = std::make_unique<EmptyWindow>(); }
    void shutdown() override { window_.reset(); }

private:
    std::unique_ptr<EmptyWindow> window_;
};
} // namespace

START_JUCE_APPLICATION (EmptyWindowApp)
