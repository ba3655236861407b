#include "PrefixExamination.h"

#include "Discovery.h"
#include "LauncherFiles.h"
#include "NameMatching.h"
#include "platform/fence/FileSystem.h"
#include "platform/registry/WineRegistry.h"

namespace Vantrim::discovery {

using platform::fileExists;
using platform::folderExists;
using platform::scanWineRegistryValue;

namespace {

// Reads a registry file into `bytes`, whose memory is reused from file to
// file: fresh memory for each of many megabyte files costs more than the
// reading. False when it cannot be read, is no regular file or is too large
// (platform::readRegistryFile).
bool readRegistryFile(const fs::path& path, std::string& bytes)
{
    return !platform::readRegistryFile(path, bytes);
}

// "InstallDir" as the program reads it: a 64-bit prefix keeps a 32-bit
// program's machine keys under Wow6432Node, looked at first.
std::optional<std::string> installValueOf(std::string_view systemReg)
{
    constexpr std::string_view software = "Software\\";
    const std::string redirected = "Software\\Wow6432Node\\" + std::string(installKey.substr(software.size()));
    if (auto text = scanWineRegistryValue(systemReg, redirected, installValue))
        return text;
    return scanWineRegistryValue(systemReg, installKey, installValue);
}

bool hasGameExecutable(const fs::path& installDir)
{
    platform::FileFailure failure;
    for (const fs::path& file : platform::listFiles(installDir, failure)) {
        if (equalNoCase(platform::nameOf(file), "BF2.exe") && fileExists(file))
            return true;
    }
    return false;
}

// The per-user folder of a Windows user of the prefix: Documents or My
// Documents, the former first.
std::optional<fs::path> documentsHoldingGame(const fs::path& user)
{
    for (const char* documents : {"Documents", "My Documents"}) {
        if (folderExists(user / documents / "Battlefield 2"))
            return user / documents;
    }
    return std::nullopt;
}

std::optional<fs::file_time_type> newestGeneralCon(const fs::path& profiles)
{
    std::optional<fs::file_time_type> newest;
    for (const fs::path& profile : subfolders(profiles)) {
        const fs::path file = profile / "General.con";
        std::error_code ec;
        const auto time = fs::last_write_time(file, ec);
        if (!ec && fileExists(file) && (!newest || time > *newest))
            newest = time;
    }
    return newest;
}

} // namespace

std::optional<GamePrefix> examinePrefix(const PrefixCandidate& candidate, std::string& scratch)
{
    const fs::path& prefix = candidate.prefix;
    if (!fileExists(prefix / "system.reg") || !fileExists(prefix / "user.reg") || !folderExists(prefix / "dosdevices"))
        return std::nullopt;

    const platform::WineRegistry registry(prefix);
    GamePrefix game{prefix, candidate.source, {}, {}, {}, false, false, {}};
    const bool systemRead = readRegistryFile(prefix / "system.reg", scratch);
    if (const auto install = systemRead ? installValueOf(scratch) : std::nullopt) {
        game.installDir = registry.toLocalPath(*install);
        game.hasExecutable = game.installDir->is_absolute() && hasGameExecutable(*game.installDir);
    }
    const bool userRead = readRegistryFile(prefix / "user.reg", scratch);
    if (const auto personal = userRead ? scanWineRegistryValue(scratch, shellFoldersKey, personalValue) : std::nullopt) {
        const fs::path documents = registry.toLocalPath(*personal);
        if (documents.is_absolute() && folderExists(documents / "Battlefield 2"))
            game.documents = documents;
    }
    if (game.documents.empty()) {
        for (const fs::path& user : subfolders(prefix / "drive_c" / "users")) {
            if (platform::nameOf(user) == "Public")
                continue;
            if (const auto documents = documentsHoldingGame(user)) {
                game.documents = *documents;
                break;
            }
        }
    }
    if (game.documents.empty() && !game.installDir)
        return std::nullopt;
    if (!game.documents.empty()) {
        game.perUserDir = game.documents / "Battlefield 2";
        game.hasProfiles = folderExists(game.perUserDir / "Profiles");
        game.lastUsed = newestGeneralCon(game.perUserDir / "Profiles");
    }
    return game;
}

std::optional<GamePrefix> examinePrefix(const PrefixCandidate& candidate)
{
    std::string scratch;
    return examinePrefix(candidate, scratch);
}

} // namespace Vantrim::discovery
