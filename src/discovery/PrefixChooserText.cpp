// What the prefix chooser shows of a prefix (chooserRow).

#include "WinePrefixes.h"

#include "platform/fence/FileSystem.h"

#include <QDateTime>

namespace Vantrim::discovery {

namespace {

// `path` relative to `base` when it is `base` or below it ("." for `base`).
std::optional<fs::path> below(const fs::path& path, const fs::path& base)
{
    const fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative;
}

// A folder of `prefix` as a player reads it: reached through a drive of the
// prefix's dosdevices, it is written below the folder the drive links to
// (c: to drive_c), and below the home folder it starts with "~".
QString shownFolder(const fs::path& folder, const fs::path& prefix, const fs::path& home)
{
    fs::path shown = folder.lexically_normal();
    const fs::path drives = prefix / "dosdevices";
    if (const auto onDrive = below(shown, drives); onDrive && *onDrive != ".") {
        std::error_code ec;
        const fs::path target = fs::read_symlink(drives / *onDrive->begin(), ec);
        if (!ec) {
            fs::path rest;
            for (auto element = std::next(onDrive->begin()); element != onDrive->end(); ++element)
                rest /= *element;
            shown = ((target.is_absolute() ? target : drives / target) / rest).lexically_normal();
        }
    }
    if (const auto inHome = home.empty() ? std::nullopt : below(shown, home)) {
        if (*inHome == ".")
            return QStringLiteral("~");
        return QStringLiteral("~/") + QString::fromStdString(platform::displayPath(*inHome));
    }
    return QString::fromStdString(platform::displayPath(shown));
}

} // namespace

QStringList chooserRow(const GamePrefix& prefix, const fs::path& home)
{
    const QString folder =
        shownFolder(prefix.perUserDir.empty() ? prefix.prefix : prefix.perUserDir, prefix.prefix, home);
    QString source = QString::fromStdString(platform::displayText(prefix.source.launcher));
    if (!prefix.source.entry.empty())
        source += QStringLiteral(": ") + QString::fromStdString(platform::displayText(prefix.source.entry));
    QString lastUsed = QStringLiteral("never");
    if (prefix.lastUsed) {
        const auto system = std::chrono::file_clock::to_sys(*prefix.lastUsed);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
        lastUsed = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return {folder, source, lastUsed};
}

} // namespace Vantrim::discovery
