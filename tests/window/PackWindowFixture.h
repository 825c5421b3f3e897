#pragma once

// A real window over a test bridge, its workspace a pack folder of the test's
// own (VELKA_PACK_DIR) under a temporary HOME, drawn with the test theme.
// A test writes its sounds into pack, then opens the window, whose start-up
// rescan loads them onto the pads (decoded off the message thread: opening
// waits until they are in).

#include "PadLoadWaits.h"
#include "WindowTestBridge.h"

#include "support/WidgetTestKit.h"
#include "window/DrumWindow.h"
#include "window/WindowTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace velka::test
{
class PackWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        window.reset();
        ::unsetenv ("VELKA_PACK_DIR");
    }

    zib::velka::DrumWindow& openWindow()
    {
        lookAndFeel();
        ::setenv ("VELKA_PACK_DIR", pack.getFullPathName().toRawUTF8(), 1);
        window = std::make_unique<zib::velka::DrumWindow> (bridge);
        waitForPadLoads (*window);
        return *window;
    }

    void settleUndo() { settleUndoByHand (undo()); }
    void audioBlock() { runAudioBlock (engine()); }

    zib::velka::Model& model() { return bridge.model(); }
    zib::velka::DrumEngine& engine() { return *bridge.engine(); }
    zib::velka::UndoHistory& undo() { return window->documents->undo; }

    ScopedTestTheme theme;
    zib::test::window::ScopedHome home;
    zib::test::window::ScratchFolder scratch;
    juce::File pack = scratch.file ("Pack");
    FakeDrumUiHost bridge;
    std::unique_ptr<zib::velka::DrumWindow> window;
};
} // namespace velka::test
