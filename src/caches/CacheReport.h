#pragma once
// The words of the cache reports: what the graphics cache jobs and the logo
// cache job write for each item, and what they say when a cache cannot be
// opened or items are left behind. The jobs of CacheJobs.h write them.

#include "CacheCleaning.h"
#include "platform/jobs/Advice.h"
#include "platform/jobs/JobSink.h"

#include <QString>

#include <filesystem>
#include <optional>

namespace Vantrim::caches {

namespace fs = std::filesystem;

// What one graphics cache job says.
struct GraphicsWords {
    QString activity;
    QString file;         // before the name of a file
    QString folder;       // before the name of a subfolder
    QString summary;      // after the count
    QString failedFile;   // before a file that failed
    QString failedFolder; // before a subfolder that failed
    QString failedVerb;   // in the box after the job
    WalkMode mode;
};
const GraphicsWords& showWords();
const GraphicsWords& cleanseWords();

// The name of an item, as the reports show it.
QString nameText(const CacheItem& item);
// "name (reason)" for an item that failed; when an entry inside it failed,
// the reason names that entry.
QString failureText(const CacheItem& item);
// The summary line: two line feeds, the count, the job's words.
QString summary(int count, const QString& words);

// "No <kind> folder was found at <folder>": the one wording for a missing
// cache, at start-up and in the jobs.
QString notFoundText(const QString& kind, const fs::path& folder);

// Why a cache was not walked: the report's line that says so, naming the
// folder, and how the job ended.
struct CacheProblem {
    QString line;
    // NotStarted: no cache to act on (the per-user folder is not set, the
    // cache folder is missing); Incomplete: a link on the way, or a folder
    // that could not be read.
    platform::JobOutcome outcome;
};

// The cache folder `below` the per-user folder, opened, with its
// subfolders; for deleting, never through a link. When the folder is
// missing or cannot be read, or a link stands on the way to it, `problem`
// says so (a link is told in a box's words to `sink` as well); nullopt when
// the cache was opened and listed.
CacheListing openCache(const fs::path& perUserDir, const fs::path& below, bool deleting, const QString& kind,
                       std::optional<CacheProblem>& problem, platform::JobSink& sink);

// After a job that left `failed` items behind: the box telling how many,
// and what to do about each reason among `reasons`; nullopt when none was.
std::optional<platform::JobMessage> failuresMessage(int failed, const platform::FailureReasons& reasons,
                                                    const QString& verb, const QString& caption);

} // namespace Vantrim::caches
