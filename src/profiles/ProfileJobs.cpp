#include "ProfileJobs.h"

#include "AccountCopy.h"
#include "History.h"
#include "ProfileReport.h"
#include "platform/fence/FileSystem.h"
#include "platform/jobs/Advice.h"
#include "platform/jobs/LinkRefusal.h"
#include "platform/text/ShownText.h"

#include <exception>

namespace Vantrim::profiles {

using platform::JobOutcome;
using platform::JobResult;
using platform::JobSink;

ProfileListing loadProfiles(const fs::path& perUserDir, JobSink& sink)
{
    ProfileListing listing = listProfiles(perUserDir);
    if (listing.failure)
        sink.message({errorBoxText(listing.failure.describe()), QString()});
    return listing;
}

FavouritesLoad loadProfileFavourites(const fs::path& settingsFile, JobSink& sink)
{
    FavouritesLoad load;
    const SettingsResult result = loadFavouriteLines(settingsFile, load.lines);
    load.result.outcome = reportOutcome(result, settingsFile, sink, errorBoxText(result.description));
    load.result.count = static_cast<int>(load.lines.spans.size());
    return load;
}

JobResult applyFavourites(const fs::path& perUserDir, const fs::path& settingsFile, const FavouriteRows& rows,
                          JobSink& sink)
{
    // A row the file cannot hold as typed (loaded from a file that holds it,
    // say) would come back changed: nothing is written. The rows are checked
    // as their lines are written; the first broken one ends the rewrite
    // before the copy takes the file's place.
    const auto refuse = [&](const FavouriteRows::Cell& broken) {
        sink.message({QStringLiteral("Row %1 Cannot Be Applied: %2.\n").arg(broken.row + 1).arg(cellRule(broken.column))
                          + platform::shownPath(settingsFile.filename()) + QStringLiteral(" Was Not Changed"),
                      QString()});
        return JobResult{JobOutcome::Incomplete, 0, std::nullopt};
    };
    // Ends the rewrite as failed, which removes its copy.
    struct BrokenRow : std::exception {};
    std::optional<FavouriteRows::Cell> broken;
    // The handler writes each row's line as it goes; the rows do not change
    // while the rewrite runs.
    FavouritesLineHandler handler([&](LineOutput& out) {
        broken = rows.writeLines(out);
        if (broken)
            throw BrokenRow{};
    });
    const SettingsResult result = RewriteSettingsFile(perUserDir, settingsFile, handler);
    if (broken)
        return refuse(*broken);
    // A rewrite that failed before the rows were written says nothing of
    // them; a broken row is what the page reports first all the same.
    if (result.outcome != Outcome::Done && !result.fileChanged) {
        if (const std::optional<FavouriteRows::Cell> firstBroken = rows.firstBrokenCell())
            return refuse(*firstBroken);
    }
    // The page has no pane: its box says that the file was not changed.
    QString failedText = errorBoxText(result.description);
    if (const QString notChanged = notChangedText(result, settingsFile); !notChanged.isEmpty())
        failedText += QLatin1Char('\n') + notChanged;
    return {reportOutcome(result, settingsFile, sink, failedText), 0, std::nullopt};
}

JobResult cleanHistory(const fs::path& perUserDir, const fs::path& settingsFile, JobSink& sink)
{
    sink.clear();
    int removed = 0;
    HistoryLineHandler handler([&](std::string_view serverName) {
        sink.write(QStringLiteral("Removed: "));
        sink.write(platform::showsAsItself(serverName) ? QString::fromLatin1(serverName.data(), qsizetype(serverName.size()))
                                                       : QString::fromStdString(platform::displayText(serverName)));
        sink.write(QStringLiteral("\n"));
        ++removed;
    });
    const SettingsResult result = RewriteSettingsFile(perUserDir, settingsFile, handler);
    // The servers named so far were read, not removed, when the rewrite failed.
    if (const QString notChanged = notChangedText(result, settingsFile); !notChanged.isEmpty()) {
        sink.write(notChanged);
        sink.write(QStringLiteral("\n"));
    }
    // The box says only "Error"; which file failed and why is there on request.
    const JobOutcome outcome =
        reportOutcome(result, settingsFile, sink, QStringLiteral("Error"), QString::fromStdString(result.description));
    return {outcome, outcome == JobOutcome::Done ? removed : 0, std::nullopt};
}

JobResult updateProfile(const fs::path& perUserDir, const fs::path& sourceFolder, const fs::path& destinationFolder,
                        JobSink& sink)
{
    if (sourceFolder.lexically_normal() == destinationFolder.lexically_normal())
        return {JobOutcome::NotStarted, 0, std::nullopt};
    JobResult result;
    bool stopped = false;
    // The files of the set handled so far, of the whole set.
    int handled = 0;
    const auto progress = [&] { sink.progress(++handled, static_cast<int>(accountFiles.size())); };
    const CopyReport report{
        .copied =
            [&](const fs::path& file) {
                sink.write(QStringLiteral("\nMoved File: ") + platform::shownPath(file));
                ++result.count;
                progress();
            },
        .failed =
            [&](const fs::path& from, const fs::path& to, const platform::FileFailure& failure) {
                result.outcome = JobOutcome::Incomplete;
                progress();
                if (failure.throughLink())
                    return sink.message(platform::linkRefusalMessage(failure));
                sink.message({QStringLiteral("Could Not Copy ") + platform::shownPath(from) + QStringLiteral(" To ") + platform::shownPath(to)
                                   + QLatin1Char('\n') + QString::fromStdString(failure.describe()) + platform::adviceLine(failure),
                               QString()});
            },
        .stop = [&] { return stopped = sink.stopRequested(); },
    };
    const platform::FileFailure refused = copyAccountSettings(perUserDir, sourceFolder, destinationFolder, report);
    if (!refused) {
        if (stopped)
            result.outcome = JobOutcome::Incomplete;
        return result;
    }
    if (refused.throughLink())
        sink.message(platform::linkRefusalMessage(refused));
    else if (refused.op == platform::FileOp::LockFolder)
        sink.message(profileInUseMessage(refused.path));
    else
        sink.message({QStringLiteral("Could Not Copy To ") + platform::shownPath(destinationFolder) + QLatin1Char('\n')
                          + QString::fromStdString(refused.describe()) + platform::adviceLine(refused),
                      QString()});
    return {JobOutcome::Incomplete, result.count, std::nullopt};
}

} // namespace Vantrim::profiles
