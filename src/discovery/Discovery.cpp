#include "Discovery.h"

#include "caches/CacheCleaning.h"
#include "caches/CacheReport.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#ifdef _WIN32
#include "platform/WindowsRegistry.h"
#else
#include "WinePrefixes.h"
#endif

namespace Vantrim::discovery {

fs::path cacheFolder(const fs::path& perUserDir)
{
    return perUserDir / caches::graphicsCacheBelow();
}

std::optional<fs::path> firstModsSubfolder(const fs::path& folder)
{
    platform::FileFailure failure;
    return firstModsSubfolder(folder, failure);
}

std::optional<fs::path> firstModsSubfolder(const fs::path& folder, platform::FileFailure& failure)
{
    for (const fs::path& subfolder : platform::listSubfolders(folder, failure)) {
        if (platform::nameOf(subfolder).find("mods") != std::string::npos)
            return subfolder;
    }
    return std::nullopt;
}

QString cacheReport(const fs::path& perUserDir)
{
    QString report = QStringLiteral("Cache Directory Successfully Found\n\nDirectories Containing Files To Be Deleted:\n");
    // Listed as "Show Files" lists it: the same walk, the same words for a
    // cache that is missing or cannot be read.
    std::optional<QString> problem;
    const caches::CacheListing cache =
        caches::openCache(perUserDir, caches::graphicsCacheBelow(), false, QStringLiteral("graphics cache"), problem);
    if (problem)
        return report + QStringLiteral("\n") + *problem;

    // The walk hands over a subfolder's files, then the subfolder itself.
    int files = 0;
    caches::walkGraphicsCache(cache, caches::WalkMode::List, [&](const caches::CacheItem& item) {
        if (item.kind == caches::CacheItem::Kind::File) {
            files += !item.failure;
            return;
        }
        const QString name = caches::nameText(item.path);
        if (item.failure)
            report += QStringLiteral("\nDir ") + name + QStringLiteral(" could not be read: ")
                      + QString::fromStdString(platform::systemErrorText(item.failure.error));
        else
            report += QStringLiteral("\nDir ") + name + QStringLiteral(" Contains ") + QString::number(files)
                      + QStringLiteral(" Files To Be Deleted");
        files = 0;
    });
    return report;
}

namespace {

// The text of a registry value, or nullopt when it is absent or its
// registry cannot be read; the latter is told to the player by name.
std::optional<std::string> readValue(const platform::RegistrySource& registry, platform::RegistryRoot root,
                                     std::string_view key, std::string_view name)
{
    if (const platform::FileFailure failure = registry.unreadable(root)) {
        platform::dialogs().message(QString::fromStdString(failure.describe()), registryUnreadableCaption);
        return std::nullopt;
    }
    return registry.readText(root, key, name);
}

} // namespace

std::optional<GameFolders> findGameFolders(const platform::RegistrySource& registry)
{
    using platform::RegistryRoot;
    GameFolders folders;
    if (auto install = readValue(registry, RegistryRoot::LocalMachine, installKey, installValue)) {
        // A value naming no folder here leaves the install folder unknown.
        if (fs::path local = registry.toLocalPath(*install); local.is_absolute())
            folders.installDir = std::move(local);
    }

    // Documents where the shell has it, where the game writes; the
    // registry's "Personal" only when the shell cannot say.
    std::optional<std::string> personal = registry.knownDocumentsFolder();
    if (!personal)
        personal = readValue(registry, RegistryRoot::CurrentUser, shellFoldersKey, personalValue);
    if (personal) {
        const fs::path documents = registry.toLocalPath(*personal);
        // An empty or relative value names no folder of the user's.
        if (documents.is_absolute() && platform::folderExists(documents / "Battlefield 2")) {
            folders.perUserDir = documents / "Battlefield 2";
            return folders;
        }
    }

    platform::dialogs().message(selectFolderText, selectFolderCaption);
    const std::optional<fs::path> picked = platform::dialogs().pickFolder();
    if (!picked || !picked->is_absolute())
        return std::nullopt;
    const std::optional<fs::path> mods = firstModsSubfolder(*picked);
    if (!mods)
        return std::nullopt;
    return GameFolders{*picked, *picked, mods->filename()};
}

std::unique_ptr<platform::RegistrySource> makeSystemRegistry()
{
#ifdef _WIN32
    return std::make_unique<platform::WindowsRegistry>();
#else
    // The Linux system registry: the prefix discovery picks.
    return prefixRegistry(PrefixEnvironment::current());
#endif
}

const platform::RegistrySource& chooseRegistry()
{
    if (const platform::RegistrySource* source = platform::registryOverride())
        return *source;
    static const std::unique_ptr<platform::RegistrySource> system = makeSystemRegistry();
    return *system;
}

} // namespace Vantrim::discovery
