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

namespace {

// The box that says why an opened profile cannot be used, for a job that
// reports a failed opening as `failed` does; false when it can be used.
template <typename Failed>
bool refuseProfile(const OpenedProfile& profile, const fs::path& folder, const std::optional<std::string>& name,
                   JobSink& sink, Failed&& failed)
{
    if (profile.usable())
        return false;
    if (profile.otherProfile || (profile.failure.notFound() && !profile.failure.throughLink()))
        sink.message(profileMovedMessage(folder, name, profile.failure));
    else if (profile.failure.throughLink())
        sink.message(platform::linkRefusalMessage(profile.failure));
    else
        failed(profile.failure);
    return true;
}

} // namespace

JobResult applyFavourites(const fs::path& perUserDir, const fs::path& settingsFile,
                          const std::optional<std::string>& profileName, const FavouriteRows& rows, JobSink& sink)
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
    const fs::path folder = settingsFile.parent_path();
    const OpenedProfile profile = openProfile(perUserDir, folder, profileName, ProfileAccess::Write);
    if (profile.otherProfile) {
        sink.message(profileMovedMessage(folder, profileName, profile.failure));
        return {JobOutcome::Incomplete, 0, std::nullopt};
    }
    // Ends the rewrite as failed, which removes its copy.
    struct BrokenRow : std::exception {};
    std::optional<FavouriteRows::Cell> broken;
    SettingsResult result;
    if (profile.failure) {
        result = settingsResult(profile.failure);
    } else {
        // The handler writes each row's line as it goes; the rows do not
        // change while the rewrite runs.
        FavouritesLineHandler handler([&](LineOutput& out) {
            broken = rows.writeLines(out);
            if (broken)
                throw BrokenRow{};
        });
        result = RewriteSettingsFile(profile.folder, settingsFile.filename().native(), handler);
    }
    if (broken)
        return refuse(*broken);
    // A rewrite that failed before the rows were written says nothing of
    // them; a broken row is what the page reports first all the same.
    if (result.outcome != Outcome::Done && !result.fileChanged) {
        if (const std::optional<FavouriteRows::Cell> firstBroken = rows.firstBrokenCell())
            return refuse(*firstBroken);
    }
    // The page has no pane: its box says whether the file was changed.
    QString failedText = result.fileChanged ? failedAfterReplaceLine(settingsFile, result.failure)
                                            : errorBoxText(result.description);
    if (const QString notChanged = notChangedText(result, settingsFile); !notChanged.isEmpty())
        failedText += QLatin1Char('\n') + notChanged;
    JobOutcome outcome = reportOutcome(result, settingsFile, sink, failedText);
    if (!result.notKept.empty()) {
        sink.message({notKeptLine(settingsFile, result.notKept), QString()});
        outcome = JobOutcome::Incomplete;
    }
    return {outcome, 0, std::nullopt};
}

JobResult cleanHistory(const fs::path& perUserDir, const fs::path& settingsFile,
                       const std::optional<std::string>& profileName, JobSink& sink)
{
    sink.clear();
    const fs::path folder = settingsFile.parent_path();
    const OpenedProfile profile = openProfile(perUserDir, folder, profileName, ProfileAccess::Write);
    if (profile.otherProfile) {
        sink.message(profileMovedMessage(folder, profileName, profile.failure));
        return {JobOutcome::Incomplete, 0, std::nullopt};
    }
    int removed = 0;
    SettingsResult result;
    if (profile.failure) {
        result = settingsResult(profile.failure);
    } else {
        HistoryLineHandler handler([&](std::string_view serverName) {
            sink.write(QStringLiteral("Removed: "));
            sink.write(platform::showsAsItself(serverName)
                           ? QString::fromLatin1(serverName.data(), qsizetype(serverName.size()))
                           : QString::fromStdString(platform::displayText(serverName)));
            sink.write(QStringLiteral("\n"));
            ++removed;
        });
        result = RewriteSettingsFile(profile.folder, settingsFile.filename().native(), handler);
    }
    // The servers named so far were read, not removed, when the rewrite failed.
    if (const QString notChanged = notChangedText(result, settingsFile); !notChanged.isEmpty()) {
        sink.write(notChanged);
        sink.write(QStringLiteral("\n"));
    }
    if (result.fileChanged)
        sink.write(failedAfterReplaceLine(settingsFile, result.failure) + QLatin1Char('\n'));
    if (!result.notKept.empty())
        sink.write(notKeptLine(settingsFile, result.notKept) + QLatin1Char('\n'));
    // The box says only "Error"; which file failed and why is there on request.
    JobOutcome outcome =
        reportOutcome(result, settingsFile, sink, QStringLiteral("Error"), QString::fromStdString(result.description));
    if (outcome == JobOutcome::Done && !result.notKept.empty())
        outcome = JobOutcome::Incomplete;
    const bool changed = result.outcome == Outcome::Done || result.fileChanged;
    return {outcome, changed ? removed : 0, std::nullopt};
}

JobResult updateProfile(const fs::path& perUserDir, const fs::path& sourceFolder,
                        const std::optional<std::string>& sourceName, const fs::path& destinationFolder,
                        const std::optional<std::string>& destinationName, JobSink& sink)
{
    if (sourceFolder.lexically_normal() == destinationFolder.lexically_normal())
        return {JobOutcome::NotStarted, 0, std::nullopt};
    const auto couldNotCopyTo = [&](const platform::FileFailure& failure) {
        sink.message({QStringLiteral("Could Not Copy To ") + platform::shownPath(destinationFolder) + QLatin1Char('\n')
                          + QString::fromStdString(failure.describe()) + platform::adviceLine(failure),
                      QString()});
    };
    // Both are opened, and checked, before anything changes.
    const OpenedProfile source = openProfile(perUserDir, sourceFolder, sourceName, ProfileAccess::ReadOnly);
    if (refuseProfile(source, sourceFolder, sourceName, sink, couldNotCopyTo))
        return {JobOutcome::Incomplete, 0, std::nullopt};
    const OpenedProfile destination =
        openProfile(perUserDir, destinationFolder, destinationName, ProfileAccess::Write);
    if (refuseProfile(destination, destinationFolder, destinationName, sink, couldNotCopyTo))
        return {JobOutcome::Incomplete, 0, std::nullopt};
    const std::optional<platform::OpenFolder::Identity> sourceIdentity = source.folder.identity();
    if (!sourceIdentity || sourceIdentity == destination.folder.identity()) {
        sink.message(sameProfileMessage(sourceFolder, destinationFolder));
        return {JobOutcome::Incomplete, 0, std::nullopt};
    }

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
        .replacedWithTrouble =
            [&](const fs::path& to, const platform::ReplaceNotes& notes, const platform::FileFailure& afterwards) {
                result.outcome = JobOutcome::Incomplete;
                if (afterwards)
                    sink.write(QLatin1Char('\n') + failedAfterReplaceLine(to, afterwards));
                if (!notes.notKept.empty())
                    sink.write(QLatin1Char('\n') + notKeptLine(to, notes.notKept));
            },
    };
    const platform::FileFailure refused = copyAccountSettings(source.folder, destination.folder, report);
    if (!refused) {
        if (stopped)
            result.outcome = JobOutcome::Incomplete;
        return result;
    }
    if (refused.op == platform::FileOp::LockFolder)
        sink.message(profileInUseMessage(refused.path));
    else
        couldNotCopyTo(refused);
    return {JobOutcome::Incomplete, result.count, std::nullopt};
}

} // namespace Vantrim::profiles
