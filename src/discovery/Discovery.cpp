#include "Discovery.h"

#include "movies/Movies.h"
#include "platform/fence/FileSystem.h"
#ifdef _WIN32
#include "platform/registry/WindowsRegistry.h"
#else
#include "WinePrefixes.h"
#include "platform/registry/WineRegistry.h"
#endif

namespace Vantrim::discovery {

using platform::JobSink;
using platform::RegistryRoot;
using platform::RegistrySource;

namespace {

// The text of a registry value, or nullopt when it is absent or its
// registry cannot be read; the latter is told to the player by name.
std::optional<std::string> readValue(const RegistrySource& registry, RegistryRoot root, std::string_view key,
                                     std::string_view name, JobSink& sink)
{
    if (const platform::FileFailure failure = registry.unreadable(root)) {
        sink.message({QString::fromStdString(failure.describe()), registryUnreadableCaption});
        return std::nullopt;
    }
    return registry.readText(root, key, name);
}

// "InstallDir" as a folder here; empty when it names none.
fs::path installFolder(const RegistrySource& registry, JobSink& sink)
{
    if (auto install = readValue(registry, RegistryRoot::LocalMachine, installKey, installValue, sink)) {
        if (fs::path local = registry.toLocalPath(*install); local.is_absolute())
            return local;
    }
    return {};
}

} // namespace

std::optional<GameFolders> findGameFolders(const RegistrySource& registry, JobSink& sink)
{
    GameFolders folders;
    // A value naming no folder here leaves the install folder unknown.
    folders.installDir = installFolder(registry, sink);

    // Documents where the shell has it, where the game writes; the
    // registry's "Personal" only when the shell cannot say.
    std::optional<std::string> personal = registry.knownDocumentsFolder();
    if (!personal)
        personal = readValue(registry, RegistryRoot::CurrentUser, shellFoldersKey, personalValue, sink);
    if (personal) {
        const fs::path documents = registry.toLocalPath(*personal);
        // An empty or relative value names no folder of the user's.
        if (documents.is_absolute() && platform::folderExists(documents / "Battlefield 2")) {
            folders.perUserDir = documents / "Battlefield 2";
            return folders;
        }
    }

    sink.message({selectFolderText, selectFolderCaption});
    const std::optional<fs::path> picked = sink.pickFolder();
    if (!picked || !picked->is_absolute())
        return std::nullopt;
    const std::optional<fs::path> mods = movies::firstModsSubfolder(*picked);
    if (!mods)
        return std::nullopt;
    return GameFolders{*picked, *picked, mods->filename()};
}

std::optional<GameFolders> discoverGameFolders(const FolderRequest& request, JobSink& sink)
{
#ifndef _WIN32
    std::optional<platform::WineRegistry> named;
    if (request.winePrefix)
        named.emplace(*request.winePrefix);
#endif
    if (request.perUserDir) {
        if (!request.perUserDir->is_absolute() || !platform::folderExists(*request.perUserDir))
            return std::nullopt;
        GameFolders folders{*request.perUserDir, {}, {}};
#ifndef _WIN32
        if (named)
            folders.installDir = installFolder(*named, sink);
#endif
        return folders;
    }
#ifndef _WIN32
    if (named)
        return findGameFolders(*named, sink);
#endif
    return findGameFolders(chooseRegistry(sink), sink);
}

std::unique_ptr<RegistrySource> makeSystemRegistry([[maybe_unused]] JobSink& sink)
{
#ifdef _WIN32
    return std::make_unique<platform::WindowsRegistry>();
#else
    // The Linux system registry: the prefix discovery picks, asking `sink`
    // among several.
    return prefixRegistry(PrefixEnvironment::current(), sink);
#endif
}

const RegistrySource& chooseRegistry(JobSink& sink)
{
    if (const RegistrySource* source = platform::registryOverride())
        return *source;
    static const std::unique_ptr<RegistrySource> system = makeSystemRegistry(sink);
    return *system;
}

} // namespace Vantrim::discovery
