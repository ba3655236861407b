#include "Discovery.h"

#include "platform/FileSystem.h"
#ifdef _WIN32
#include "platform/WindowsRegistry.h"
#endif
#include "platform/OpenFolder.h"

#include <algorithm>

namespace Vantrim::discovery {

namespace {

QString text(const fs::path& path)
{
    return QString::fromStdString(platform::pathText(path));
}

QString reason(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message());
}

} // namespace

fs::path cacheFolder(const fs::path& perUserDir)
{
    return perUserDir / "mods" / "bf2" / "cache";
}

std::optional<fs::path> firstModsSubfolder(const fs::path& folder)
{
    std::error_code ec;
    return firstModsSubfolder(folder, ec);
}

std::optional<fs::path> firstModsSubfolder(const fs::path& folder, std::error_code& ec)
{
    for (const fs::path& subfolder : platform::listSubfolders(folder, ec)) {
        if (platform::nameOf(subfolder).find("mods") != std::string::npos)
            return subfolder;
    }
    return std::nullopt;
}

QString cacheReport(const fs::path& perUserDir)
{
    QString report = QStringLiteral("Cache Directory Successfully Found\n\nDirectories Containing Files To Be Deleted:\n");
    const fs::path cache = cacheFolder(perUserDir);
    if (!platform::folderExists(cache))
        return report + QStringLiteral("\nNo graphics cache folder was found at ") + text(cache);

    // Listed relative to the open cache folder, like the cache jobs do.
    std::error_code ec;
    const platform::OpenFolder folder = platform::OpenFolder::open(cache, ec);
    std::vector<platform::FolderEntry> subfolders;
    if (!ec)
        subfolders = folder.list(ec);
    if (ec)
        return report + QStringLiteral("\nCould not read ") + text(cache) + QStringLiteral(": ") + reason(ec);

    for (const platform::FolderEntry& subfolder : subfolders) {
        if (!subfolder.isSubfolder())
            continue;
        const QString name = text(subfolder.name);
        // A linked subfolder is never entered: it holds no files of the cache.
        std::size_t files = 0;
        if (subfolder.type == platform::FolderEntry::Type::Folder) {
            const platform::OpenFolder opened = folder.openSubfolder(subfolder.name, ec);
            std::vector<platform::FolderEntry> entries;
            if (!ec)
                entries = opened.list(ec);
            if (ec) {
                report += QStringLiteral("\nDir ") + name + QStringLiteral(" could not be read: ") + reason(ec);
                continue;
            }
            files = std::count_if(entries.begin(), entries.end(),
                                  [](const platform::FolderEntry& entry) { return !entry.isSubfolder(); });
        }
        report += QStringLiteral("\nDir ") + name + QStringLiteral(" Contains ") + QString::number(files)
                  + QStringLiteral(" Files To Be Deleted");
    }
    return report;
}

#ifdef _WIN32
std::unique_ptr<platform::RegistrySource> makeSystemRegistry()
{
    return std::make_unique<platform::WindowsRegistry>();
}
#endif

const platform::RegistrySource& registry()
{
    if (const platform::RegistrySource* source = platform::registryOverride())
        return *source;
    static const std::unique_ptr<platform::RegistrySource> system = makeSystemRegistry();
    return *system;
}

} // namespace Vantrim::discovery
