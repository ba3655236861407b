#include "Discovery.h"

#include "platform/FileSystem.h"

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

    std::error_code ec;
    const auto subfolders = platform::listSubfolders(cache, ec);
    if (ec)
        return report + QStringLiteral("\nCould not read ") + text(cache) + QStringLiteral(": ") + reason(ec);

    for (const fs::path& subfolder : subfolders) {
        // A linked subfolder is never entered: it holds no files of the cache.
        std::size_t files = 0;
        if (!platform::isLink(subfolder)) {
            files = platform::listFiles(subfolder, ec).size();
            if (ec) {
                report += QStringLiteral("\nDir ") + QString::fromStdString(platform::nameOf(subfolder))
                          + QStringLiteral(" could not be read: ") + reason(ec);
                continue;
            }
        }
        report += QStringLiteral("\nDir ") + QString::fromStdString(platform::nameOf(subfolder))
                  + QStringLiteral(" Contains ") + QString::number(files) + QStringLiteral(" Files To Be Deleted");
    }
    return report;
}

} // namespace Vantrim::discovery
