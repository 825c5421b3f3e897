#pragma once

// What the sample-pack tests share: zips made byte by byte, the pack server's
// loopback stand-in, and a sandbox with its own HOME and TMPDIR.

#include "services/SamplePack.h"
#include "support/StandInServer.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace velka::test::pack
{
// ---------------------------------------------------------------------------
// Zip archives, stored (not compressed), each entry with its Unix mode.

struct ZipEntry
{
    ZipEntry (juce::String entryName, const juce::String& text, unsigned unixMode = 0100644)
        : name (std::move (entryName)), bytes (text.toRawUTF8(), text.getNumBytesAsUTF8()), mode (unixMode)
    {
    }
    ZipEntry (juce::String entryName, juce::MemoryBlock content) : name (std::move (entryName)), bytes (std::move (content)) {}

    juce::String name;
    juce::MemoryBlock bytes;
    unsigned mode = 0100644;   // 0120777 makes a symbolic link whose target is the content
};

inline void put16 (juce::MemoryOutputStream& out, unsigned v) { out.writeShort (static_cast<short> (v & 0xffff)); }
inline void put32 (juce::MemoryOutputStream& out, unsigned v) { out.writeInt (static_cast<int> (v)); }

inline juce::MemoryBlock makeZip (const std::vector<ZipEntry>& entries)
{
    juce::MemoryOutputStream out, central;
    for (const auto& entry : entries)
    {
        const auto offset = static_cast<unsigned> (out.getPosition());
        const auto* data = static_cast<const char*> (entry.bytes.getData());
        const auto size = static_cast<unsigned> (entry.bytes.getSize());
        const auto crc = static_cast<unsigned> (crc32 (0, reinterpret_cast<const Bytef*> (data), size));
        const auto nameSize = static_cast<unsigned> (entry.name.getNumBytesAsUTF8());

        put32 (out, 0x04034b50); put16 (out, 20); put16 (out, 0); put16 (out, 0);
        put16 (out, 0); put16 (out, 0x21);
        put32 (out, crc); put32 (out, size); put32 (out, size); put16 (out, nameSize); put16 (out, 0);
        out.write (entry.name.toRawUTF8(), nameSize);
        out.write (data, size);

        put32 (central, 0x02014b50); put16 (central, 0x031e); put16 (central, 20); put16 (central, 0);
        put16 (central, 0); put16 (central, 0); put16 (central, 0x21);
        put32 (central, crc); put32 (central, size); put32 (central, size); put16 (central, nameSize);
        put16 (central, 0); put16 (central, 0); put16 (central, 0); put16 (central, 0);
        put32 (central, entry.mode << 16); put32 (central, offset);
        central.write (entry.name.toRawUTF8(), nameSize);
    }
    const auto centralOffset = static_cast<unsigned> (out.getPosition());
    out.write (central.getData(), central.getDataSize());
    put32 (out, 0x06054b50); put16 (out, 0); put16 (out, 0);
    put16 (out, static_cast<unsigned> (entries.size())); put16 (out, static_cast<unsigned> (entries.size()));
    put32 (out, static_cast<unsigned> (central.getDataSize())); put32 (out, centralOffset); put16 (out, 0);
    return out.getMemoryBlock();
}

// ---------------------------------------------------------------------------
// The pack server's stand-in: the shared loopback server, answering every
// request with one reply.

class PackServer
{
public:
    struct Reply
    {
        int status = 200;
        juce::MemoryBlock body;
        int holdAfterBytes = -1;   // >= 0: stall after that many body bytes until the server ends
        int cutAfterBytes = -1;    // >= 0: the connection closes after that many body bytes
    };

    explicit PackServer (Reply reply, int lifetimeMs = 15000)
        : server_ ([r = standIn (reply)] (const juce::String&) { return r; }, 16, lifetimeMs)
    {
    }

    juce::String url() const { return server_.base() + kPackPath; }
    int requests() const { return server_.requests(); }
    juce::String lastRequest() const { return server_.lastRequest(); }
    // Lets a held reply go on.
    void release() { server_.release(); }

    // An address on a port nothing listens on.
    static juce::String refusedUrl() { return "http://127.0.0.1:" + juce::String (StandInServer::closedPort()) + kPackPath; }

private:
    static constexpr const char* kPackPath = "/packs/ZIB-Mossbank-1.zip";

    static StandInServer::Reply standIn (const Reply& reply)
    {
        StandInServer::Reply r;
        r.status = reply.status;
        r.body = reply.body;
        r.holdAfterBytes = reply.holdAfterBytes;
        r.cutAfterBytes = reply.cutAfterBytes;
        return r;
    }

    StandInServer server_;
};

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// The session's windows as a test finds them.

inline juce::AlertWindow* shownAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

inline juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// The alert's message, as it tells assistive tools: "<title>. <message>".
inline juce::String messageOf (const juce::AlertWindow& alert)
{
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

// ---------------------------------------------------------------------------

inline void setVariable (const char* name, const juce::String& value)
{
    if (value.isEmpty())
        ::unsetenv (name);
    else
        ::setenv (name, value.toRawUTF8(), 1);
}

// A sandbox with its own HOME and TMPDIR, and an "outside" folder that no
// crafted pack may reach.
class PackSandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto* name : { "HOME", "TMPDIR", "VELKA_PACK_DIR", zib::velka::kSamplePackUrlVariable })
            saved_.set (name, juce::SystemStats::getEnvironmentVariable (name, {}));
        // Unique per process: parallel test processes never share it.
        sandbox = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velka-pack-test-" + juce::Uuid().toString());
        ASSERT_TRUE (sandbox.createDirectory().wasOk());
        home = sandbox.getChildFile ("home");
        tmp = sandbox.getChildFile ("tmp");
        outside = sandbox.getChildFile ("outside");
        home.createDirectory();
        tmp.createDirectory();
        outside.createDirectory();
        outside.getChildFile ("keep.wav").replaceWithText ("keep");
        setVariable ("HOME", home.getFullPathName());
        setVariable ("TMPDIR", tmp.getFullPathName());
    }

    void TearDown() override
    {
        for (const auto& key : saved_.getAllKeys())
            setVariable (key.toRawUTF8(), saved_[key]);
        sandbox.deleteRecursively (false);
    }

    // Runs one installation against the address into the target; waits for its result.
    zib::velka::SamplePackInstaller::Result install (const juce::String& url, const juce::File& target)
    {
        setVariable (zib::velka::kSamplePackUrlVariable, url);
        zib::velka::SamplePackInstaller::Options options;
        options.connectTimeoutMs = 3000;
        zib::velka::SamplePackInstaller installer (options);
        zib::velka::SamplePackInstaller::Result result;
        bool done = false;
        EXPECT_TRUE (installer.start (target, [&] (const zib::velka::SamplePackInstaller::Result& r) { result = r; done = true; }));
        EXPECT_FALSE (done) << "the result must come later, from the message loop";
        EXPECT_TRUE (velka::test::pumpUntil ([&] { return done; }));
        return result;
    }

    zib::velka::SamplePackInstaller::Result serveAndInstall (const juce::MemoryBlock& zip, const juce::File& target)
    {
        PackServer server ({ 200, zip });
        return install (server.url(), target);
    }

    // Paths below the folder, links not followed, sorted and joined by " | ".
    static juce::String filesBelow (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            names.add (entry.getFile().getRelativePathFrom (folder));
        names.sort (false);
        return names.joinIntoString (" | ");
    }

    void expectSandboxClean()
    {
        EXPECT_EQ (filesBelow (tmp), "") << "the temporary folder keeps files";
        EXPECT_EQ (filesBelow (outside), "keep.wav");
        EXPECT_EQ (outside.getChildFile ("keep.wav").loadFileAsString(), "keep");
        EXPECT_FALSE (sandbox.getChildFile ("x.wav").exists());
        EXPECT_FALSE (tmp.getParentDirectory().getChildFile ("x.wav").exists());
    }

    juce::File sandbox, home, tmp, outside;

private:
    juce::StringPairArray saved_;
};

} // namespace velka::test::pack
