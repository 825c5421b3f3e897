#pragma once

// The grid of the sixteen sample pads, four by four, pad 0 at the bottom left.
// Each pad shows its name and number, which rings fire it, mute and solo
// buttons and a flash when it sounds. Presses, ring-assignment clicks, mute
// and solo toggles and dropped samples (files from the system, or library
// sounds dragged as "zib-sample:<path>") leave through the callbacks; the
// setters never call them. Message thread only; the fade timer runs only
// while a pad is flashing.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class DrumPadWidget : public juce::Component,
                      public juce::DragAndDropTarget,
                      public juce::FileDragAndDropTarget,
                      public juce::Timer
{
public:
    static constexpr int kPadCount = 16;
    static constexpr int kRingCount = 4;
    static constexpr int kFadeHz = 33;
    static constexpr float kFadeStep = 0.14f;

    struct PadState
    {
        juce::String label;
        juce::String numberText;
        float flash = 0.0f;
        juce::Colour flashColour; // transparent: the accent colour
        bool loaded = false;
        bool muted = false;
        bool soloed = false;
        int onsetRings = 0; // bit i: ring i fires the pad on its onsets
        int restRings = 0;  // bit i: ring i fires the pad on its rests
    };

    DrumPadWidget();
    ~DrumPadWidget() override;

    std::function<void (int pad)> onPadPressed;
    std::function<void (int pad)> onPadReleased;
    std::function<void (int pad)> onPadSelected;
    std::function<void (int pad, bool muted)> onPadMuteChanged;
    std::function<void (int pad, bool soloed)> onPadSoloChanged;
    // state is the next assignment: 0 off, 1 onsets, 2 rests.
    std::function<void (int pad, int ring, int state)> onRingAssign;
    std::function<void (int pad, const juce::File& file)> onSampleDropped;
    std::function<void (int from, int to)> onPadsSwapped;

    void setPadLabel (int pad, const juce::String& text);
    void setPadNumberText (int pad, const juce::String& text);
    void setPadLoaded (int pad, bool loaded);
    void setPadMuted (int pad, bool muted);
    void setPadSoloed (int pad, bool soloed);
    void setPadRings (int pad, int onsetRings, int restRings);
    void flashPad (int pad);
    void flashPad (int pad, juce::Colour colour);
    void setSelectedPad (int pad);
    void setDropPad (int pad);
    void setAcceptsSampleDrops (bool accepts);
    void setPadDragEnabled (bool enabled) noexcept { padDragEnabled = enabled; }

    const PadState& padState (int pad) const noexcept { return pads[static_cast<size_t> (juce::jlimit (0, kPadCount - 1, pad))]; }
    int selectedPadIndex() const noexcept { return selectedPad; }
    int dropPadIndex() const noexcept { return dropPad; }
    bool acceptsSampleDrops() const noexcept { return acceptsDrops; }
    bool isFading() const noexcept { return isTimerRunning(); }

    static bool isSampleFile (const juce::File& file);
    static juce::Rectangle<int> boundsForArea (const juce::Rectangle<int>& area);

    juce::Rectangle<int> padRect (int pad) const noexcept;
    juce::Rectangle<int> padArea() const;
    int padIndexAt (juce::Point<int> position) const;
    juce::Rectangle<int> ringDotBounds (int pad, int ring) const;
    juce::Rectangle<int> ringHitBounds (int pad, int ring) const;
    juce::Rectangle<int> muteBounds (int pad) const;
    juce::Rectangle<int> soloBounds (int pad) const;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // One step of the flash fade (33 Hz while any pad flashes).
    void timerCallback() override;

private:
    void startFade();
    void paintPad (juce::Graphics& g, int pad) const;
    int markerSize (int pad) const;
    void dropOnPad (int pad, const juce::File& file);
    static juce::File fileFromDescription (const juce::var& description);
    static juce::File sampleCandidate (const juce::StringArray& files);

    std::array<PadState, kPadCount> pads;
    std::array<juce::Rectangle<int>, kPadCount> padBounds;
    int selectedPad = 0;
    int dropPad = -1;
    bool acceptsDrops = false;
    bool padDragEnabled = false;
    int pressedPad = -1;
    int dragSourcePad = -1;
    juce::Point<int> dragPosition;
    juce::Point<int> pressPosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumPadWidget)
};
