// The built Standalone with hostile files where it reads at start: the sample
// files of the table in its workspace (the processor's default pads, the
// window's rescan and the library's thumbnails all read them) and a settings
// file nested 50,000 deep. Each time it starts and shows its window.

#include "support/HostileSamples.h"
#include "support/StandaloneCapture.h"

#include <gtest/gtest.h>

namespace
{
// A generous ceiling for a start on a loaded machine, not a speed goal.
constexpr int kStartBoundMs = 20000;
constexpr int kPollMs = 100;

// The table in groups small enough that every file lands on a pad beside the
// pack's own kick.
constexpr int kFilesPerStart = 13;

TEST (HostileStandalone, StartsWithEveryFileOfTheTableInItsWorkspace)
{
    const auto table = velka::test::hostileSamples();
    for (size_t first = 0; first < table.size(); first += kFilesPerStart)
    {
        juce::StringArray names;
        velka::test::StandaloneRun app;
        const auto failed = app.start (juce::File (VELKA_STANDALONE), kStartBoundMs, kPollMs, [&] (const juce::File& home) {
            for (size_t i = first; i < std::min (table.size(), first + kFilesPerStart); ++i)
            {
                EXPECT_TRUE (table[i].make (home.getChildFile ("pack").getChildFile (table[i].fileName))) << table[i].name;
                names.add (table[i].name);
            }
        });
        SCOPED_TRACE (names.joinIntoString (", ").toStdString());
        EXPECT_TRUE (failed.isEmpty()) << failed;
        // The library's thumbnails read the rest while the window stands.
        juce::Thread::sleep (1000);
        EXPECT_TRUE (app.isRunning());
        app.stop();
    }
}

TEST (HostileStandalone, ADeeplyNestedSettingsFileIsSetAsideAndTheAppStarts)
{
    std::string nested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    for (int i = 0; i < 50000; ++i)
        nested += "<a>";
    velka::test::StandaloneRun app;
    const auto failed = app.start (juce::File (VELKA_STANDALONE), kStartBoundMs, kPollMs, [&nested] (const juce::File& home) {
        const auto settings = home.getChildFile (".config/ZIB Velka.settings");
        settings.getParentDirectory().createDirectory();
        EXPECT_TRUE (settings.replaceWithData (nested.data(), nested.size()));
    });
    ASSERT_TRUE (failed.isEmpty()) << failed;
    EXPECT_TRUE (app.isRunning());
    const auto aside = app.home().getChildFile (".config/ZIB Velka.settings.refused");
    EXPECT_EQ (aside.loadFileAsString().toStdString(), nested);
    app.stop();
}
} // namespace
