/*
 * Holds the wording and helpers the cache jobs share. It provides the two fixed word sets for
 * showing and cleansing the graphics cache, how an item's name and its failure are shown, and the
 * summary line. openCache checks the per-user folder and the cache folder before opening and
 * listing the cache. It turns each way that can go wrong into a CacheProblem carrying a report
 * line and an outcome. failuresMessage builds the closing box from the failure count and the
 * reasons collected during a walk.
 */
#include "CacheReport.h"

#include "platform/fence/FileSystem.h"
#include "platform/jobs/LinkRefusal.h"
#include "platform/text/DisplayText.h"
#include "platform/text/ShownText.h"

namespace Vantrim::caches {

namespace {

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

const GraphicsWords& showWords()
{
    // Built once, on first call; the returned reference stays valid for the rest of the run.
    static const GraphicsWords words{
        QStringLiteral("Searching Graphics Cache"), QStringLiteral("\nFile:  "),
        QStringLiteral("\nDirectory: "),            QStringLiteral(" Files/Directories Found"),
        QStringLiteral("\nCould Not List:  "),      QStringLiteral("\nCould Not List Directory: "),
        QStringLiteral("Listed"),                   WalkMode::List,
    };
    return words;
}

const GraphicsWords& cleanseWords()
{
    static const GraphicsWords words{
        QStringLiteral("Cleaning Graphics Cache"), QStringLiteral("\nDeleted:  "),
        QStringLiteral("\nDeleted Directory: "),   QStringLiteral(" Files Deleted"),
        QStringLiteral("\nCould Not Delete:  "),   QStringLiteral("\nCould Not Delete Directory: "),
        QStringLiteral("Deleted"),                 WalkMode::Delete,
    };
    return words;
}

QString nameText(const CacheItem& item)
{
#ifdef _WIN32
    // On Windows the entry name is turned into path text first, then made displayable.
    return utf8(platform::displayText(platform::pathText(fs::path(item.name))));
#else
    // Most names are printable ASCII, shown as they are: no conversion.
    if (platform::showsAsItself(item.name))
        return QString::fromLatin1(item.name.data(), qsizetype(item.name.size()));
    return utf8(platform::displayText(item.name));
#endif
}

QString failureText(const CacheItem& item)
{
    const platform::FileFailure& failure = item.failure;
    QString reason = utf8(platform::systemErrorText(failure.error));
    // When the failure lies inside the item, only the inner part is named: an item cache/a failing
    // at cache/a/b.dds shows as "a (b.dds: reason)".
    if (const fs::path path = item.path(); failure.path != path)
        reason = utf8(platform::displayPath(failure.path.lexically_relative(path))) + QStringLiteral(": ") + reason;
    return nameText(item) + QStringLiteral(" (") + reason + QStringLiteral(")");
}

QString summary(int count, const QString& words)
{
    return QStringLiteral("\n\n") + QString::number(count) + words;
}

QString notFoundText(const QString& kind, const fs::path& folder)
{
    return QStringLiteral("No ") + kind + QStringLiteral(" folder was found at ") + platform::shownPath(folder);
}

CacheListing openCache(const fs::path& perUserDir, const fs::path& below, bool deleting, const QString& kind,
                       std::optional<CacheProblem>& problem, platform::JobSink& sink)
{
    using platform::JobOutcome;
    // Cleared first so a problem from an earlier call never lingers once the cache opens.
    problem.reset();
    // An unusable per-user folder stops everything before any path is built from it.
    if (const platform::FileFailure unset = platform::checkRoot(perUserDir)) {
        problem = {utf8(unset.describe()), JobOutcome::NotStarted};
        return {};
    }
    const fs::path folder = perUserDir / below;
    // A missing cache is NotStarted rather than a failure: there is simply nothing to act on.
    if (!platform::folderExists(folder)) {
        problem = {notFoundText(kind, folder), JobOutcome::NotStarted};
        return {};
    }
    platform::FileFailure failure;
    // Listing follows links; deleting refuses any below the per-user folder.
    auto cache = deleting ? listCacheForDeleting(perUserDir, below, failure) : listCache(folder, failure);
    // A link refusal is also a failure, so it is tested first; it alone also sends a box to the
    // sink.
    if (failure.throughLink()) {
        problem = {platform::linkRefusalLine(failure), JobOutcome::Incomplete};
        sink.message(platform::linkRefusalMessage(failure));
    } else if (failure) {
        problem = {QStringLiteral("Could not read ") + platform::shownPath(folder) + QStringLiteral(": ")
                       + utf8(platform::systemErrorText(failure.error)),
                   JobOutcome::Incomplete};
    }
    // The listing is returned even on failure; callers look at `problem` before using it.
    return cache;
}

std::optional<platform::JobMessage> failuresMessage(int failed, const platform::FailureReasons& reasons,
                                                    const QString& verb, const QString& caption)
{
    if (failed == 0)
        return std::nullopt;
    // For example, failed 1 and verb "Deleted" give "1 Item Could Not Be Deleted." followed by the
    // advice lines; the two-argument arg fills %2 and %3.
    return platform::JobMessage{QStringLiteral("%1 %2 Could Not Be %3.")
                                        .arg(failed)
                                        .arg(failed == 1 ? QStringLiteral("Item") : QStringLiteral("Items"), verb)
                                    + utf8(reasons.adviceLines()),
                                caption};
}

} // namespace Vantrim::caches
