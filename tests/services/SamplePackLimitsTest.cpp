// The sample pack's size limits, end to end through the stand-in pack
// server: a pack that expands far beyond any real pack (a zip bomb) is
// refused before anything is written, and a body that never ends or is
// announced too large stops at the download cap. Nothing stays behind.

#include "services/SamplePack.h"
#include "services/SamplePackTestSupport.h"
#include "support/WidgetTestKit.h"

#include <gtest/gtest.h>

namespace
{
using zib::velka::SamplePackInstaller;
using Outcome = SamplePackInstaller::Outcome;
using velka::test::StandInServer;
using velka::test::pack::setVariable;
using SamplePackLimitsTest = velka::test::pack::PackSandbox;

constexpr juce::int64 kMegabyte = 1024 * 1024;

// Zeros without holding them: the bomb's content.
class Zeros : public juce::InputStream
{
public:
    explicit Zeros (juce::int64 size) : size_ (size) {}
    juce::int64 getTotalLength() override { return size_; }
    bool isExhausted() override { return position_ >= size_; }
    int read (void* destination, int maxBytes) override
    {
        const auto n = static_cast<int> (std::min<juce::int64> (maxBytes, size_ - position_));
        std::memset (destination, 0, static_cast<size_t> (std::max (n, 0)));
        position_ += std::max (n, 0);
        return std::max (n, 0);
    }
    juce::int64 getPosition() override { return position_; }
    bool setPosition (juce::int64 position) override
    {
        position_ = position;
        return true;
    }

private:
    juce::int64 size_, position_ = 0;
};

// A compressed pack: a real sound beside one entry of `zeros` zero bytes.
juce::MemoryBlock bombZip (juce::int64 zeros)
{
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (juce::MemoryBlock ("RIFF", 4), true), 9, "Mossbank/Kick.wav",
                      juce::Time::getCurrentTime());
    builder.addEntry (new Zeros (zeros), 9, "Mossbank/Snare.wav", juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

SamplePackInstaller::Result installFrom (const juce::String& url, const juce::File& target,
                                         SamplePackInstaller::Options options)
{
    options.url = juce::URL (url);
    options.connectTimeoutMs = 3000;
    SamplePackInstaller installer (options);
    SamplePackInstaller::Result result;
    bool done = false;
    EXPECT_TRUE (installer.start (target, [&] (const SamplePackInstaller::Result& r) { result = r; done = true; }));
    EXPECT_TRUE (velka::test::pumpUntil ([&] { return done; }));
    return result;
}
} // namespace

// The fault as found: about a megabyte of pack expanding past a gigabyte,
// refused by the real limits from the entries' sizes, before any write.
TEST_F (SamplePackLimitsTest, ABombIsRefusedBeforeAnythingIsWritten)
{
    const auto zip = bombZip (SamplePackInstaller::kMaxUnpackedBytes + kMegabyte);
    ASSERT_LT (static_cast<juce::int64> (zip.getSize()), 2 * kMegabyte);
    StandInServer server ([&zip] (const juce::String&) { StandInServer::Reply r; r.body = zip; return r; }, 2, 30000);
    const auto target = home.getChildFile ("Music/ZIB");
    const auto result = installFrom (server.base() + "/packs/ZIB-Mossbank-1.zip", target, {});
    EXPECT_EQ (result.outcome, Outcome::unzipFailed);
    EXPECT_EQ (result.message, "Could not unzip the sample pack: it would unpack to more than 1024 MB");
    EXPECT_FALSE (target.exists());
    expectSandboxClean();

    // Within the limit the same kind of pack installs.
    SamplePackInstaller::Options roomy;
    const auto small = bombZip (2 * kMegabyte);
    StandInServer second ([&small] (const juce::String&) { StandInServer::Reply r; r.body = small; return r; }, 2, 30000);
    const auto installed = installFrom (second.base() + "/packs/ZIB-Mossbank-1.zip", target, roomy);
    EXPECT_EQ (installed.outcome, Outcome::installed) << installed.message;
    EXPECT_EQ (target.getChildFile ("Mossbank 1/Snare.wav").getSize(), 2 * kMegabyte);
    expectSandboxClean();
}

TEST_F (SamplePackLimitsTest, TheUnpackedTotalCountsEveryEntry)
{
    // Two entries each under the cap, together over it.
    juce::ZipFile::Builder builder;
    builder.addEntry (new Zeros (3 * kMegabyte), 9, "A.wav", juce::Time::getCurrentTime());
    builder.addEntry (new Zeros (3 * kMegabyte), 9, "B.wav", juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    const auto archive = tmp.getChildFile ("pack.zip");
    ASSERT_TRUE (archive.replaceWithData (out.getData(), out.getDataSize()));

    const auto target = sandbox.getChildFile ("target");
    const auto result = SamplePackInstaller::installArchive (archive, tmp.getChildFile ("extract"), target, 5 * kMegabyte);
    EXPECT_EQ (result.outcome, Outcome::unzipFailed);
    EXPECT_EQ (result.message, "Could not unzip the sample pack: it would unpack to more than 5 MB");
    EXPECT_FALSE (target.exists());
    expectSandboxClean();
}

// A body longer than the download cap, announced or not: the download stops
// at the cap, says why, and leaves no archive in the temporary folder.
TEST_F (SamplePackLimitsTest, ABodyOverTheDownloadCapStopsThere)
{
    struct Case
    {
        const char* name;
        bool sendLength;
    };
    const Case cases[] = { { "length announced", true }, { "no length, as an endless body", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StandInServer::Reply reply;
        reply.body.setSize (static_cast<size_t> (3 * kMegabyte), true);
        reply.sendLength = c.sendLength;
        StandInServer server ([&reply] (const juce::String&) { return reply; }, 2, 30000);
        SamplePackInstaller::Options options;
        options.maxArchiveBytes = kMegabyte;
        const auto target = sandbox.getChildFile ("target");
        const auto result = installFrom (server.base() + "/packs/ZIB-Mossbank-1.zip", target, options);
        EXPECT_EQ (result.outcome, Outcome::downloadFailed);
        EXPECT_EQ (result.message, "The sample pack download failed. The download was larger than 1 MB.");
        EXPECT_FALSE (target.exists());
        expectSandboxClean();
    }
}
