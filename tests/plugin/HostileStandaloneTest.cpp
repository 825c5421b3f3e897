// The built Standalone with hostile files where it reads at start: the sample
// files of the table in its workspace (the processor's default pads, the
// window's rescan and the library's thumbnails all read them) and a settings
// file nested 50,000 deep. Each time it starts and shows its window on
// screen, and keeps running. (The Standalone holds the real pad limits: the
// sounds too long for the table's alone go through the same code in the
// window's and the processor's tests.)

#include "support/HostileSamples.h"
#include "support/StandaloneCapture.h"

#include <gtest/gtest.h>

namespace
{
// A ceiling against a hang, generous for a loaded machine, not a speed goal;
// more for the sounds a group's pads take (the instance and then its window
// load each of them), as the table's watchdog allows for one path.
int startCeilingMs (const std::vector<velka::test::HostileSample>& group)
{
    auto ceiling = std::chrono::milliseconds (velka::test::kAppCeilingMs);
    for (const auto& sample : group)
        ceiling += velka::test::hostileCaseTime (sample) - velka::test::kHostileCaseTime;
    return static_cast<int> (ceiling.count());
}

// The table in groups small enough that every file lands on a pad beside the
// pack's own kick.
constexpr int kFilesPerStart = 13;

TEST (HostileStandalone, StartsWithEveryFileOfTheTableInItsWorkspace)
{
    auto table = velka::test::hostileSamples();
    std::erase_if (table, [] (const velka::test::HostileSample& sample) { return sample.tooLongOnlyForTheTable(); });
    for (size_t first = 0; first < table.size(); first += kFilesPerStart)
    {
        const std::vector<velka::test::HostileSample> group (
            table.begin() + static_cast<std::ptrdiff_t> (first),
            table.begin() + static_cast<std::ptrdiff_t> (std::min (table.size(), first + kFilesPerStart)));
        juce::StringArray names;
        velka::test::StandaloneRun app;
        // The window on screen, not only made: the window exists before the
        // instance has loaded its pads, and shows after.
        const auto failed = app.start (
            juce::File (VELKA_STANDALONE),
            [&] (const juce::File& home) {
                for (const auto& sample : group)
                {
                    EXPECT_TRUE (sample.make (home.getChildFile ("pack").getChildFile (sample.fileName))) << sample.name;
                    names.add (sample.name);
                }
            },
            startCeilingMs (group));
        SCOPED_TRACE (names.joinIntoString (", ").toStdString());
        ASSERT_TRUE (failed.isEmpty()) << failed;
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
    const auto failed = app.start (juce::File (VELKA_STANDALONE), [&nested] (const juce::File& home) {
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
