#include "MovieJobs.h"

#include "Movies.h"
#include "platform/fence/FileSystem.h"
#include "platform/jobs/Advice.h"
#include "platform/jobs/LinkRefusal.h"
#include "platform/text/ShownText.h"

#include <QStringList>

namespace Vantrim::movies {

using platform::JobOutcome;
using platform::JobResult;
using platform::JobSink;

FolderCheck checkInstallFolder(const fs::path& picked, bool verifiedBefore, JobSink& sink)
{
    const FindResult found = findModsFolder(picked);
    sink.clear();
    if (found.failure) {
        sink.write(QStringLiteral("Could Not Read ") + platform::shownPath(picked) + QStringLiteral(": ")
                   + QString::fromStdString(platform::systemErrorText(found.failure.error)));
        return {{JobOutcome::NotStarted, 0, std::nullopt}, std::nullopt};
    }
    FolderCheck check;
    if (found.match)
        check.verified = InstallFolder{picked, found.match->filename()};
    // Any success in this run counts, not only this one.
    const bool verified = check.verified || verifiedBefore;
    sink.write(verified ? QStringLiteral("Verified Battlefield 2 Directory")
                        : QStringLiteral("Could Not Verify Battlefield 2 Directory"));
    check.result.outcome = verified ? JobOutcome::Done : JobOutcome::NotStarted;
    return check;
}

JobResult renameMovies(bool verified, const InstallFolder& folder, JobSink& sink)
{
    MovieLookup lookup;
    switch (renameRule(verified, folder.root, folder.subfolder, lookup)) {
    case RenameRule::Rename:
        break;
    case RenameRule::FindFirst:
        sink.write(QStringLiteral("\nPlease Find BF2 Directory First"));
        return {JobOutcome::NotStarted, 0, std::nullopt};
    case RenameRule::AlreadyDisabled:
        sink.write(QStringLiteral("\nMovies Have Already Been Disabled"));
        return {JobOutcome::Done, 0, std::nullopt};
    case RenameRule::Nothing:
        return {JobOutcome::NotStarted, 0, std::nullopt};
    }

    sink.write(QStringLiteral("\nDisabling Movies"));
    if (!lookup.ambiguous.empty()) {
        // The game cannot tell which one it uses, so neither is renamed.
        QStringList names;
        for (const platform::EntryName& name : lookup.ambiguous)
            names << QString::fromStdString(platform::displayPath(name));
        sink.write(QStringLiteral("\nCould Not Disable Movies: ") + platform::shownPath(lookup.ambiguousIn) + QStringLiteral(": ")
                   + names.join(QStringLiteral(", ")) + QStringLiteral(" differ only in case"));
        return {JobOutcome::Incomplete, 0, std::nullopt};
    }
    const platform::FileFailure failure = disableMovies(lookup);
    if (!failure) {
        sink.write(QStringLiteral("\nSuccessfully Disabled Movies"));
        return {JobOutcome::Done, 1, std::nullopt};
    }
    const QString where = platform::shownPath(failure.path);
    sink.write(QStringLiteral("\nCould Not Disable Movies: ")
               + (failure.throughLink()                     ? platform::linkRefusalLine(failure)
                  : failure.error == std::errc::file_exists ? where + QStringLiteral(" already exists")
                                                            : where + QStringLiteral(": ")
                                                                  + QString::fromStdString(platform::systemErrorText(failure.error))));
    if (failure.throughLink())
        sink.message(platform::linkRefusalMessage(failure));
    // A rename within one folder fails so only on an overlay file system
    // (a Wine prefix in a container, say) whose lower layer holds the folder.
    if (failure.error == std::errc::cross_device_link)
        sink.write(QStringLiteral("\nThe Movie Folder Lies On An Overlay File System That Cannot Rename Folders Of Its "
                                  "Lower Layer. Rename It To bakMovies Outside The Overlay, Or Copy It To bakMovies "
                                  "And Delete The Original."));
    if (const QString advice = platform::installAdviceLine(failure); !advice.isEmpty())
        sink.write(advice);
    return {JobOutcome::Incomplete, 0, std::nullopt};
}

} // namespace Vantrim::movies
