/*
 * Runs the four cache jobs against a JobSink. Each job first opens the cache through openCache; if
 * that returns a problem, the job writes the problem's line and returns its outcome with a count
 * of 0. Otherwise the job walks the cache with walkGraphicsCache or deleteFolders, writing each
 * item's line as the walk hands it over. A Stop passes its check to the walk and records whether
 * the sink asked to stop, so outcome can mark a stopped job Incomplete. The result holds the
 * outcome, the count of items that succeeded and, when items failed, the closing box.
 */
#include "CacheJobs.h"

#include "CacheReport.h"
#include "platform/fence/FileSystem.h"

namespace Vantrim::caches {

using platform::JobOutcome;
using platform::JobResult;
using platform::JobSink;

namespace {

const QString graphicsCacheKind = QStringLiteral("graphics cache");

// The sink's stop request as the walks ask it; `stopped` tells afterwards
// whether the walk stopped early.
struct Stop {
    const JobSink& sink;
    bool stopped = false;
    StopCheck check()
    {
        // Each answer is stored, and the walk quits on the first true, so after the walk `stopped`
        // tells whether it ended early. The lambda captures `this`, so the Stop must outlive the
        // walk; the locals below do.
        return [this] { return stopped = sink.stopRequested(); };
    }
};

JobOutcome outcome(int failed, const Stop& stop)
{
    // For example, no failures but a stop request still gives Incomplete.
    return failed == 0 && !stop.stopped ? JobOutcome::Done : JobOutcome::Incomplete;
}

// The walk shared by "Show Files" and "Cleanse Files".
JobResult graphicsCacheJob(const fs::path& perUserDir, const GraphicsWords& words, JobSink& sink)
{
    const bool cleanse = words.mode == WalkMode::Delete;
    sink.clear();
    sink.write(QStringLiteral("\nFiles Found:  \n\n"));
    std::optional<CacheProblem> problem;
    // A cleanse opens the cache for deleting, so a link below the per-user folder is refused
    // rather than followed.
    const CacheListing cache = openCache(perUserDir, graphicsCacheBelow(), cleanse, graphicsCacheKind, problem, sink);
    if (problem) {
        sink.write(QStringLiteral("\n") + problem->line);
        sink.write(summary(0, words.summary));
        // No closing box here: the report line alone tells why nothing was walked.
        return {problem->outcome, 0, std::nullopt};
    }

    int count = 0;
    // Found so far: the items handled, and the subfolders listed but not yet
    // reached (their files are found as each is opened).
    int handled = 0;
    // The progress total grows as files turn up. With 3 subfolders, the first holding 2 files: the
    // files give 1/4 and 2/5, then that folder gives 3/5 (foldersAhead drops to 2).
    int foldersAhead = static_cast<int>(cache.subfolders.size());
    platform::FailureReasons reasons;
    Stop stop{sink};
    const int failed = walkGraphicsCache(cache, words.mode, [&](const CacheItem& item) {
        const bool file = item.kind == CacheItem::Kind::File;
        ++handled;
        // The bool becomes 0 or 1, so only folder items lower the count ahead.
        foldersAhead -= !file;
        if (item.failure) {
            reasons.add(item.failure);
            sink.write((file ? words.failedFile : words.failedFolder) + failureText(item));
        } else {
            // Both files and subfolders count, but only those that succeeded.
            ++count;
            sink.write(file ? words.file : words.folder);
            sink.write(nameText(item));
        }
        sink.progress(handled, handled + foldersAhead);
    }, stop.check());
    sink.write(summary(count, words.summary));
    // `failed` comes from the walk; `reasons` gathers each failure so the box can advise per
    // reason.
    return {outcome(failed, stop), count,
            failuresMessage(failed, reasons, words.failedVerb, QStringLiteral("Graphics Cache"))};
}

} // namespace

JobResult startUpReport(const fs::path& perUserDir, JobSink& sink)
{
    sink.clear();
    sink.write(QStringLiteral("Cache Directory Successfully Found\n\nDirectories Containing Files To Be Deleted:\n"));
    // Listed as "Show Files" lists it: the same walk, the same words for a
    // cache that is missing or cannot be read.
    std::optional<CacheProblem> problem;
    const CacheListing cache = openCache(perUserDir, graphicsCacheBelow(), false, graphicsCacheKind, problem, sink);
    if (problem) {
        sink.write(QStringLiteral("\n") + problem->line);
        return {problem->outcome, 0, std::nullopt};
    }

    // The walk hands over a subfolder's files, then the subfolder itself.
    int files = 0;
    int folders = 0;
    Stop stop{sink};
    // The walk hands over a subfolder's files before the folder itself, so `files` holds that
    // folder's count when its item arrives. It is reset after every folder item, including a
    // failed one.
    const int failed = walkGraphicsCache(cache, WalkMode::List, [&](const CacheItem& item) {
        if (item.kind == CacheItem::Kind::File) {
            files += !item.failure;
            return;
        }
        const QString name = nameText(item);
        if (item.failure) {
            sink.write(QStringLiteral("\nDir ") + name + QStringLiteral(" could not be read: ")
                       + QString::fromStdString(platform::systemErrorText(item.failure.error)));
        } else {
            sink.write(QStringLiteral("\nDir ") + name + QStringLiteral(" Contains ") + QString::number(files)
                       + QStringLiteral(" Files To Be Deleted"));
            ++folders;
        }
        files = 0;
    }, stop.check());
    // Here the count is the subfolders reported, not the files.
    return {outcome(failed, stop), folders, std::nullopt};
}

JobResult showFiles(const fs::path& perUserDir, JobSink& sink)
{
    return graphicsCacheJob(perUserDir, showWords(), sink);
}

JobResult cleanseFiles(const fs::path& perUserDir, JobSink& sink)
{
    return graphicsCacheJob(perUserDir, cleanseWords(), sink);
}

JobResult cleanseLogos(const fs::path& perUserDir, JobSink& sink)
{
    std::optional<CacheProblem> problem;
    // The sink is not cleared, and the header follows the opening, so a link refusal's box reaches
    // the sink before any of this job's lines.
    const CacheListing cache = openCache(perUserDir, logoCacheBelow(), true, QStringLiteral("logo cache"), problem, sink);
    sink.write(QStringLiteral("Files Found:  \n\n"));
    if (problem) {
        sink.write(problem->line + QStringLiteral("\n"));
        sink.write(summary(0, QStringLiteral(" Files Deleted")));
        return {problem->outcome, 0, std::nullopt};
    }

    int count = 0;
    int handled = 0;
    platform::FailureReasons reasons;
    Stop stop{sink};
    const int failed = deleteFolders(cache, [&](const CacheItem& item) {
        if (item.failure) {
            reasons.add(item.failure);
            sink.write(QStringLiteral("Could Not Delete:  ") + failureText(item) + QStringLiteral("\n"));
        } else {
            ++count;
            sink.write(QStringLiteral("Deleted:  "));
            sink.write(nameText(item));
            sink.write(QStringLiteral("\n"));
        }
        // The total is fixed, since deleteFolders hands over one item per listed subfolder.
        sink.progress(++handled, static_cast<int>(cache.subfolders.size()));
    }, stop.check());
    sink.write(summary(count, QStringLiteral(" Files Deleted")));
    return {outcome(failed, stop), count,
            failuresMessage(failed, reasons, QStringLiteral("Deleted"), QStringLiteral("Logo Cache"))};
}

} // namespace Vantrim::caches
