// The Standalone's settings file is held to the bounds of every file read
// from disk before JUCE's PropertiesFile parses it: a file that passes is
// left alone; one that is too large, nests too deep, could be read
// otherwise by a lenient parser, is binary or is no regular file is moved
// aside, never deleted, and the app starts with its defaults.

#include "plugin/StandaloneSettings.h"
#include "support/ScratchFolder.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace settings = zib::velka::standalone_settings;

std::string nested (int depth)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</PROPERTIES>\n";
}

class StandaloneSettings : public ::testing::Test
{
protected:
    zib::test::ScratchFolder scratch;
    juce::File file = scratch.file ("ZIB Velka.settings");
};

TEST_F (StandaloneSettings, TheFileIsWhereTheWrapperKeepsIt)
{
    EXPECT_EQ (settings::fileFor ("ZIB Velka"),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/ZIB Velka.settings"));
}

TEST_F (StandaloneSettings, AFileAsTheWrapperWritesItStays)
{
    EXPECT_EQ (settings::setAsideIfUnsafe (file), juce::File()); // absent
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile properties (file, options);
        properties.setValue ("filterState", "1234.AbCd+/==");
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA \"&\" <default>");
        properties.setValue ("audioSetup", &setup);
        ASSERT_TRUE (properties.save());
    }
    const auto before = file.loadFileAsString();
    EXPECT_EQ (settings::setAsideIfUnsafe (file), juce::File());
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_TRUE (file.replaceWithText ("  "));
    EXPECT_EQ (settings::setAsideIfUnsafe (file), juce::File()) << "empty: JUCE starts from defaults anyway";
}

TEST_F (StandaloneSettings, UnsafeFilesAreMovedAsideWithTheirBytes)
{
    struct Case
    {
        const char* what;
        std::function<bool()> make;
    };
    const Case cases[] = {
        { "50,000 nested elements", [this] { return file.replaceWithText (nested (50000)); } },
        { "a DTD with entities", [this] { return file.replaceWithText ("<!DOCTYPE a [<!ENTITY x SYSTEM \"/etc/passwd\">]><PROPERTIES>&x;</PROPERTIES>"); } },
        { "binary properties", [this] { return file.replaceWithText ("PROP\xff\xff\xff\x7f"); } },
        { "larger than 16 MB", [this] { return file.create().wasOk() && ::truncate (file.getFullPathName().toRawUTF8(), 16 * 1024 * 1024 + 1) == 0; } },
        { "a FIFO", [this] { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a folder", [this] { return file.createDirectory().wasOk(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        scratch.folder().deleteRecursively();
        scratch.folder().createDirectory();
        ASSERT_TRUE (c.make());
        const bool wasRegular = file.existsAsFile();
        const auto size = file.getSize();

        const auto aside = settings::setAsideIfUnsafe (file);
        EXPECT_EQ (aside, scratch.file ("ZIB Velka.settings.refused"));
        EXPECT_FALSE (file.exists());
        EXPECT_TRUE (aside.exists());
        if (wasRegular)
        {
            EXPECT_EQ (aside.getSize(), size);
        }
    }

    // A second refusal keeps the first one's file.
    ASSERT_TRUE (file.replaceWithText (nested (1000)));
    const auto second = settings::setAsideIfUnsafe (file);
    EXPECT_NE (second, juce::File());
    EXPECT_NE (second, scratch.file ("ZIB Velka.settings.refused"));
    EXPECT_TRUE (scratch.file ("ZIB Velka.settings.refused").exists());
}
} // namespace
