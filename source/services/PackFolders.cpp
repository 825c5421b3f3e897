/*
 * Chooses the folder to look for drum packs in: the environment setting wins even when it names
 * nothing on disk, and only without it are the default folders tried in order.
 */
#include "services/PackFolders.h"

namespace zib::velka
{
namespace
{
constexpr const char* kPackEnvVar = "VELKA_PACK_DIR";
constexpr const char* kVendorFolder = "ZIB";
constexpr const char* kFirstPack = "Mossbank 1";
constexpr const char* kSecondPack = "ZIB Sample Pack 1";
constexpr const char* kDrumPacks = "ZIB Drum Packs";
} // namespace

std::optional<juce::File> packFolderFromEnvironment()
{
    const auto env = juce::SystemStats::getEnvironmentVariable (kPackEnvVar, {});
    if (env.isEmpty())
        return std::nullopt;
    // An absolute value replaces the working directory, since getChildFile returns absolute paths
    // as they are.
    return juce::File::getCurrentWorkingDirectory().getChildFile (env);
}

std::array<juce::File, 3> defaultPackFolders()
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    return { music.getChildFile (kVendorFolder).getChildFile (kFirstPack), music.getChildFile (kVendorFolder).getChildFile (kSecondPack),
             music.getChildFile (kDrumPacks) };
}

juce::File defaultPackDir()
{
    if (const auto env = packFolderFromEnvironment())
        return *env;

    const auto candidates = defaultPackFolders();
    for (const auto& folder : candidates)
        if (folder.isDirectory())
            return folder;
    // With no default present, this names a folder that may not exist.
    return candidates[0];
}
} // namespace zib::velka
