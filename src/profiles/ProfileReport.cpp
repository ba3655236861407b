#include "ProfileReport.h"

#include "ProfileList.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/LinkRefusal.h"

namespace Vantrim::profiles {

QString pathQText(const fs::path& path)
{
    return QString::fromStdString(platform::displayPath(path));
}

QString errorBoxText(const std::string& description)
{
    return QStringLiteral("Error: ") + QString::fromStdString(description);
}

QString profileInUseText(const fs::path& folder)
{
    return pathQText(folder)
           + QStringLiteral(" Is In Use By Another Copy Of Vantrim. Try Again When It Has Finished.");
}

void showProfileInUse(const fs::path& folder)
{
    platform::dialogs().message(profileInUseText(folder), profileInUseCaption);
}

QString adviceLine(const platform::FileFailure& failure)
{
    const std::string advice = platform::adviceText(failure);
    return advice.empty() ? QString() : QLatin1Char('\n') + QString::fromStdString(advice);
}

QString notChangedText(const SettingsResult& result, const fs::path& settingsFile)
{
    if (result.outcome != Outcome::Failed || result.fileChanged)
        return {};
    return pathQText(settingsFile.filename()) + QStringLiteral(" Was Not Changed");
}

void reportOutcome(const SettingsResult& result, const fs::path& settingsFile, const QString& failedText,
                   const QString& details)
{
    if (result.outcome == Outcome::FileNotFound)
        platform::dialogs().message(QStringLiteral("File Not Found: "), pathQText(settingsFile));
    else if (result.outcome == Outcome::LinkRefused)
        platform::showLinkRefusal(result.failure);
    else if (result.outcome == Outcome::InUse)
        showProfileInUse(result.failure.path);
    else if (result.outcome == Outcome::Failed)
        platform::dialogs().message(failedText + adviceLine(result.failure), QString(), details);
}

std::optional<fs::path> selectedSettingsFile(int k, const fs::path& perUserDir, const std::vector<fs::path>& table)
{
    if (k < 0 || k >= static_cast<int>(table.size()))
        return std::nullopt;
    if (!platform::folderExists(profilesFolder(perUserDir)) || !platform::fileExists(table[k]))
        return std::nullopt;
    return table[k];
}

} // namespace Vantrim::profiles
