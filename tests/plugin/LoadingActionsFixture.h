#pragma once

// An instance with its editor open over a small pack, sounds outside it (one
// longer than a restore reads at once), a folder for Random Fill, the decode
// gate that holds the window's loads, saves taken on the message thread or a
// host's thread, and the host's notices of edits: what the tests of actions
// still loading share.

#include "plugin/DrumPluginEditor.h"
#include "plugin/ProcessorTestKit.h"
#include "plugin/ZibVelkaAudioProcessor.h"
#include "support/JuceTestEnvironment.h"
#include "support/PreparedProcessor.h"
#include "support/WidgetTestKit.h"
#include "window/DecodeGate.h"
#include "window/DrumWindow.h"
#include "window/PadLoadWaits.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace velka::test::loading
{
using namespace zib::test;
using zib::velka::DrumPluginEditor;
using zib::velka::DrumWindow;

inline constexpr int kShortFrames = 3000;
// Longer than a restore reads at once: an instance restored from the save awaits it.
inline constexpr int kLongFrames = static_cast<int> (zib::velka::ZibVelkaAudioProcessor::kStartUpFrames) + 4800;
inline constexpr int kPad = 2;
inline constexpr int kOtherPad = 3;
inline constexpr int kFillSounds = 16;

// Where a save is taken while the action loads.
enum class SavedOn
{
    messageThread,
    hostThread
};

inline void PrintTo (SavedOn where, std::ostream* os) { *os << (where == SavedOn::messageThread ? "message thread" : "host thread"); }

class LoadingActions : public ::testing::Test
{
public:
    void SetUp() override
    {
        velka::test::lookAndFeel();
        for (int pad = 0; pad < 4; ++pad)
            pack.add ("0" + juce::String (pad) + " hit.wav", kShortFrames + 100 * pad);
        longOne = pack.addOutside ("long.wav", kLongFrames);
        shortOne = pack.addOutside ("short.wav", kShortFrames + 7);
        other = pack.addOutside ("other.wav", kShortFrames + 11);
        for (int i = 0; i < kFillSounds - 1; ++i)
            pack.addOutside ("fill/fill " + juce::String (i).paddedLeft ('0', 2) + ".wav", kShortFrames + 13 * i);
        ASSERT_TRUE (longOne.copyFileTo (fillFolder().getChildFile ("long.wav")));
        if (! hasDisplay())
            GTEST_FAIL() << "no X display; the test command runs this under xvfb-run";
        processor = preparedProcessor (nullptr, kTestRate, kTestBlock);
        ASSERT_NE (processor, nullptr);
        processor->addListener (&told);
        editor = std::make_unique<DrumPluginEditor> (*processor);
        editor->setVisible (true);
        window().library.setRootFolder (fillFolder());
        // The history's first polls only settle: every change from here on is a step.
        while (window().documents->undo.settlePollsLeft() > 0)
            window().documents->undo.poll();
    }

    void TearDown() override
    {
        gate.open();
        editor.reset();
        if (processor != nullptr)
            processor->removeListener (&told);
        processor.reset();
    }

    // The host's side: the notices that the project changed.
    struct Told final : juce::AudioProcessorListener
    {
        int notices = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++notices;
        }
    } told;

    juce::File fillFolder() const { return pack.outside().getChildFile ("fill"); }

    zib::velka::UndoHistory& history() { return window().documents->undo; }

    // The decodes from here on wait at the gate.
    void holdDecodes()
    {
        gate.reset();
        gate.close();
    }

    // Every sound on its way let through and landed.
    void landEverything()
    {
        gate.open();
        velka::test::waitForPadLoads (window());
        window().tick();
    }
    void onPad (int pad, const juce::File& file) { window().loadSampleOntoPad (pad, file); }

    DrumWindow& window() { return editor->window(); }

    // Set-up before the action, its sounds let through and landed.
    void beforehand (const std::function<void()>& steps)
    {
        gate.open();
        steps();
        velka::test::waitForPadLoads (window());
        gate.reset();
        gate.close();
    }

    std::string save (SavedOn where)
    {
        if (where == SavedOn::messageThread)
            return savedStateOf (*processor);
        std::string saved;
        std::thread ([this, &saved] { saved = savedStateOf (*processor); }).join();
        return saved;
    }

    // The sound files of the project's pads, as a save names them.
    static juce::String fileOn (const std::string& state, int pad)
    {
        return documentOf (state).getProperty ("pads", {})[pad].getProperty ("file", {}).toString();
    }

    // The pad a state gives the long sound, -1 for none.
    static int longPadIn (const std::string& state)
    {
        for (int pad = 0; pad < zib::velka::kNumPads; ++pad)
            if (fileOn (state, pad).endsWith ("long.wav"))
                return pad;
        return -1;
    }

    void applyKit (const std::function<void (juce::var& kit)>& edit)
    {
        auto kit = window().documents->buildKitState();
        edit (kit);
        window().documents->applyKitState (kit, {});
    }

    // A kit that puts the long sound (5 semitones up) on kPad and the short one on kOtherPad.
    void chooseKitWithTheLongSound()
    {
        applyKit ([this] (juce::var& kit) {
            setCell (kit, kPad, longOne, 5);
            setCell (kit, kOtherPad, shortOne, -3);
        });
    }

    // A project that puts the long sound on kPad, at 133 BPM.
    void loadProjectWithTheLongSound()
    {
        auto doc = window().documents->buildState();
        setCell (doc, kPad, longOne, 0);
        auto model = modelOf (doc);
        model.bpm = 133.0;
        setModel (doc, model);
        window().documents->applyState (doc);
    }

    static void setCell (juce::var& document, int pad, const juce::File& file, int semitones)
    {
        auto* cell = document.getProperty ("pads", {})[pad].getDynamicObject();
        ASSERT_NE (cell, nullptr);
        cell->setProperty ("file", file.getFullPathName());
        cell->setProperty ("semitones", semitones);
    }

    velka::test::ScopedDisplayLock display;
    PackFolder pack;
    velka::test::DecodeGate gate;
    PreparedProcessor processor;
    std::unique_ptr<DrumPluginEditor> editor;
    juce::File longOne, shortOne, other;
};
} // namespace velka::test::loading
