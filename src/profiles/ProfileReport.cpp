/*
 * Builds the words that the profile jobs put in their boxes, and turns the way a settings read or
 * rewrite ended into the job's outcome. Each message builder returns a platform::JobMessage of
 * text, caption and, where there are any, details. reportOutcome picks the box from the result's
 * Outcome and sends it to the sink. Before a job starts, selectedSettingsFile checks both the
 * index and the files on disk.
 */
#include "ProfileReport.h"

#include "ProfileList.h"
#include "platform/fence/FileSystem.h"
#include "platform/jobs/Advice.h"
#include "platform/jobs/LinkRefusal.h"
#include "platform/text/ShownText.h"

namespace Vantrim::profiles {

QString errorBoxText(const std::string& description)
{
    return QStringLiteral("Error: ") + QString::fromStdString(description);
}

QString profileInUseText(const fs::path& folder)
{
    return platform::shownPath(folder)
           + QStringLiteral(" Is In Use By Another Copy Of Vantrim. Try Again When It Has Finished.");
}

platform::JobMessage profileInUseMessage(const fs::path& folder)
{
    return {profileInUseText(folder), profileInUseCaption};
}

platform::JobMessage profileMovedMessage(const fs::path& folder, const std::optional<std::string>& expectedName,
                                         const platform::FileFailure& why)
{
    // The name the list read from Profile.con is shown when there is one; otherwise the folder's
    // own name stands in for it.
    const QString name = expectedName ? QString::fromStdString(platform::displayText(*expectedName))
                                      : QString::fromStdString(platform::displayName(folder));
    return {platform::shownPath(folder) + QStringLiteral(" No Longer Holds The Profile ") + name
                + QStringLiteral(": It Was Renamed Or Moved Since The List Was Made. Nothing Was Changed."),
            profileMovedCaption, why ? QString::fromStdString(why.describe()) : QString()};
}

platform::JobMessage sameProfileMessage(const fs::path& source, const fs::path& destination)
{
    return {platform::shownPath(source) + QStringLiteral(" And ") + platform::shownPath(destination)
                + QStringLiteral(" Are The Same Profile Folder. Nothing Was Copied."),
            QStringLiteral("Same Profile")};
}

QString notKeptLine(const fs::path& file, const std::string& notKept)
{
    // An empty `notKept` means the new file kept everything of the old one, so there is nothing to
    // report.
    if (notKept.empty())
        return {};
    return platform::shownPath(file) + QStringLiteral(" Was Replaced But Could Not Keep ") + QString::fromStdString(notKept);
}

QString failedAfterReplaceLine(const fs::path& file, const platform::FileFailure& afterwards)
{
    return platform::shownPath(file) + QStringLiteral(" Was Replaced, But A Later Step Failed: ")
           + QString::fromStdString(afterwards.describe());
}

QString notChangedText(const SettingsResult& result, const fs::path& settingsFile)
{
    // A Failed result with fileChanged set (the replacement happened, only making it lasting
    // failed) gets no line, because the file did change.
    if (result.outcome != Outcome::Failed || result.fileChanged)
        return {};
    return platform::shownPath(settingsFile.filename()) + QStringLiteral(" Was Not Changed");
}

platform::JobOutcome reportOutcome(const SettingsResult& result, const fs::path& settingsFile, platform::JobSink& sink,
                                   const QString& failedText, const QString& details)
{
    switch (result.outcome) {
    case Outcome::Done:
        return platform::JobOutcome::Done;
    case Outcome::FileNotFound:
        sink.message({QStringLiteral("File Not Found: "), platform::shownPath(settingsFile)});
        // A missing file ends the job as NotStarted rather than Incomplete.
        return platform::JobOutcome::NotStarted;
    case Outcome::LinkRefused:
        sink.message(platform::linkRefusalMessage(result.failure));
        break;
    case Outcome::InUse:
        sink.message(profileInUseMessage(result.failure.path));
        break;
    case Outcome::Failed:
        // Advice on a failure (the disk is full…) only when nothing was written.
        sink.message({failedText + (result.fileChanged ? QString() : platform::adviceLine(result.failure)), QString(), details});
        break;
    }
    // LinkRefused, InUse and Failed all reach this line after sending their box.
    return platform::JobOutcome::Incomplete;
}

std::optional<fs::path> selectedSettingsFile(int k, const fs::path& perUserDir, const std::vector<fs::path>& table)
{
    // A negative `k` (no selection) or one past the table returns nullopt before the disk is
    // touched.
    if (k < 0 || k >= static_cast<int>(table.size()))
        return std::nullopt;
    if (!platform::folderExists(profilesFolder(perUserDir)) || !platform::fileExists(table[k]))
        return std::nullopt;
    return table[k];
}

} // namespace Vantrim::profiles
