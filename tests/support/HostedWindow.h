#pragma once

// A host's window with a window of its own embedded in it, as a plug-in's
// editor sits in a host's window on Linux: the embedded one is of one colour
// and takes the keyboard focus on a click, as a control does. Both may hand
// their keys to a listener that decides which it uses. For the tests of
// windows embedded in others; message thread.

#include "support/XDesk.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velka::test
{
struct FilledWindow : juce::Component
{
    explicit FilledWindow (juce::Colour c) : colour (c)
    {
        setOpaque (true);
        setWantsKeyboardFocus (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};

struct HostedWindow
{
    HostedWindow (const juce::String& name, juce::Colour colour, juce::Rectangle<int> place, juce::KeyListener* keys = nullptr)
        : host (name, juce::Colours::black, juce::DocumentWindow::closeButton), embedded (colour)
    {
        if (keys != nullptr)
        {
            host.addKeyListener (keys);
            embedded.addKeyListener (keys);
        }
        host.setUsingNativeTitleBar (true);
        host.setBounds (place);
        host.setVisible (true);
        embedded.setBounds (24, 16, 300, 200);
        embedded.addToDesktop (0, host.getWindowHandle());
        embedded.setVisible (true);
    }
    ~HostedWindow() { embedded.removeFromDesktop(); }
    HostedWindow (const HostedWindow&) = delete;
    HostedWindow& operator= (const HostedWindow&) = delete;

    unsigned long hostWindow() const { return zib::test::XDesk::xWindowOf (*host.getPeer()); }
    unsigned long embeddedWindow() const { return zib::test::XDesk::xWindowOf (*embedded.getPeer()); }

    juce::DocumentWindow host;
    FilledWindow embedded;
};
} // namespace velka::test
