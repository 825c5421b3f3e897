/*
 * A signed update reply is built here in steps, so a test can break one step and leave the others
 * intact. A Release goes through payloadJson into signedBlock, which encodes the JSON and signs
 * the encoded text, and replyFor then repeats the release's fields in plain beside that block.
 * Because the block is passed in separately, the plain fields and the signed ones can be made to
 * disagree. testOptions joins the signer's public key, a TempFolder and a server address into the
 * options an updater runs with.
 */
#pragma once

// What the updater tests share: a signing key made from a fixed seed, the
// signed block and reply builders, a temporary folder, and an updater wired
// to a stand-in server.

#include "services/Updater.h"
#include "support/StandInServer.h"

#include <juce_core/juce_core.h>
#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace velka::test
{
struct SigningKey
{
    std::array<unsigned char, 32> publicKey {};
    std::array<unsigned char, 64> secretKey {};

    explicit SigningKey (unsigned char seedByte = 7)
    {
        // sodium_init returns 1 when the library is already set up, so making several keys in one
        // process is fine; only a negative result is a failure.
        if (sodium_init() < 0)
            throw std::runtime_error ("libsodium");
        std::array<unsigned char, 32> seed {};
        // One byte repeated 32 times makes the pair repeatable: the default 7 gives the same keys
        // in every run, and another byte such as 9 gives a different pair.
        seed.fill (seedByte);
        crypto_sign_seed_keypair (publicKey.data(), secretKey.data(), seed.data());
    }

    zib::update::PublicKey key() const
    {
        zib::update::PublicKey k {};
        std::copy (publicKey.begin(), publicKey.end(), k.begin());
        return k;
    }

    juce::MemoryBlock sign (const juce::String& text) const
    {
        juce::MemoryBlock signature (crypto_sign_BYTES);
        const auto bytes = text.toStdString();
        crypto_sign_detached (static_cast<unsigned char*> (signature.getData()), nullptr,
                              reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size(), secretKey.data());
        return signature;
    }
};

// Unpadded base64url, written here independently of the updater's decoder.
inline juce::String base64Url (const void* data, size_t size)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const auto* bytes = static_cast<const unsigned char*> (data);
    std::string out;   // juce::String grows by a little per append: large payloads would take seconds
    out.reserve (size * 4 / 3 + 4);
    // Bits already written are left to shift out at the top. At most 4 wait when the next 8
    // arrive, and the mask by 63 hides the older ones.
    unsigned bits = 0;
    int count = 0;
    for (size_t i = 0; i < size; ++i)
    {
        bits = (bits << 8) | bytes[i];
        count += 8;
        while (count >= 6)
        {
            count -= 6;
            out += alphabet[(bits >> count) & 63];
        }
    }
    // The 2 or 4 bits left over are filled with zeros on the right. The single byte 0xFF gives 63
    // and then binary 110000, 48, so the text is "_w".
    if (count > 0)
        out += alphabet[(bits << (6 - count)) & 63];
    return juce::String (out);
}
inline juce::String base64Url (const juce::String& text) { return base64Url (text.toRawUTF8(), text.getNumBytesAsUTF8()); }
inline juce::String base64Url (const juce::MemoryBlock& block) { return base64Url (block.getData(), block.getSize()); }

inline juce::String signedBlock (const SigningKey& signer, const juce::String& payloadJson)
{
    const auto payload = base64Url (payloadJson);
    // The signature covers the encoded text, not the JSON, so a changed character before the dot
    // breaks it.
    return payload + "." + base64Url (signer.sign (payload));
}

struct Release
{
    juce::String product = "velka";
    juce::String latest = "1.1.0";
    juce::String url;
    juce::String sha512;
};

inline juce::String payloadJson (const Release& r, int v = 1, const juce::String& kind = "update")
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("v", v);
    object->setProperty ("kind", kind);
    object->setProperty ("product", r.product);
    object->setProperty ("latest", r.latest);
    object->setProperty ("url", r.url);
    object->setProperty ("sha512", r.sha512);
    return juce::JSON::toString (juce::var (object), true);
}

inline juce::var replyFor (const Release& r, const juce::String& block, bool updateAvailable = true)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("latest", r.latest);
    object->setProperty ("min_supported", "1.0.0");
    object->setProperty ("notes", "Fixes");
    object->setProperty ("url", r.url);
    object->setProperty ("sha512", r.sha512);
    object->setProperty ("update_available", updateAvailable);
    object->setProperty ("required", false);
    object->setProperty ("product", r.product);
    object->setProperty ("signed", block);
    return juce::var (object);
}

inline juce::String sha512Hex (const juce::MemoryBlock& data)
{
    // A failed start gives an empty string; otherwise the result is 128 lower case digits, with
    // group size 0 leaving out spaces.
    if (sodium_init() < 0)
        return {};
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512 (digest, static_cast<const unsigned char*> (data.getData()), data.getSize());
    return juce::String::toHexString (digest, static_cast<int> (sizeof (digest)), 0);
}

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

inline int modeOf (const juce::File& file)
{
    struct stat info {};
    // -1 stands for a file that can't be read, and the mask drops the file type bits, so a private
    // folder compares equal to 0700.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return static_cast<int> (info.st_mode & 0777);
}

// A fresh folder under the build tree's test output, removed at scope end.
class TempFolder
{
public:
    explicit TempFolder (const juce::String& name)
        : folder_ (juce::File (VELKA_TEST_OUTPUT_DIR).getChildFile ("services-tmp").getChildFile (
              name + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder_.deleteRecursively();
        folder_.createDirectory();
    }
    // This also runs when a failed ASSERT returns early, so the folder goes then too.
    ~TempFolder() { folder_.deleteRecursively(); }
    const juce::File& operator()() const noexcept { return folder_; }
    juce::File operator[] (const juce::String& path) const { return folder_.getChildFile (path); }

private:
    juce::File folder_;
};

// Options for an updater under test: its files in the folder, a fixed key,
// checks through the real HTTP transport to the server's base address.
inline zib::update::Updater::Options testOptions (const TempFolder& tmp, const SigningKey& signer,
                                                  const juce::String& base)
{
    zib::update::Updater::Options options;
    options.product = "velka";
    options.appName = "ZIB Velka";
    options.version = "1.0.0";
    options.os = "linux";
    options.isPlugin = true;
    options.publicKey = signer.key();
    options.serverAddress = base;
    options.transport = zib::update::httpTransport (base, 3000);
    // These are only paths: TempFolder creates its root and nothing below, so a test that writes
    // the settings itself must first create data.
    options.settingsFile = tmp["data/Updates.json"];
    options.downloadFolder = tmp["downloads"];
    options.backupsFolder = tmp["data/Backups"];
    options.downloadDeadlineMs = 5000;
    return options;
}
} // namespace velka::test
