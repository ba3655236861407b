// Handlers of the profile tabs: the profile lists, server favourites, server
// history and account settings. The work is done by this folder's plain
// functions; the handlers check, report, and keep the window consistent.

#include "AccountCopy.h"
#include "Favourites.h"
#include "History.h"
#include "ProfileList.h"
#include "SettingsFile.h"
#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "app/Form1.h"
#include "app/OutputPane.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/LinkRefusal.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <optional>

namespace Vantrim {

namespace {

namespace fs = std::filesystem;

QString text(const fs::path& path)
{
    return QString::fromStdString(platform::pathText(path));
}

// The text of the box that shows a failure with its description.
QString errorBoxText(const std::string& description)
{
    return QStringLiteral("Error: ") + QString::fromStdString(description);
}

// Reports how a read or rewrite of `settingsFile` ended; `failedText` is the
// box shown when it failed, with `details` on request.
void reportOutcome(const profiles::SettingsResult& result, const fs::path& settingsFile, const QString& failedText,
                   const QString& details = QString())
{
    if (result.outcome == profiles::Outcome::FileNotFound)
        platform::dialogs().message(QStringLiteral("File Not Found: "), text(settingsFile));
    else if (result.outcome == profiles::Outcome::LinkRefused)
        platform::showLinkRefusal(result.failure);
    else if (result.outcome == profiles::Outcome::Failed)
        platform::dialogs().message(failedText, QString(), details);
}

// The settings file of the profile selected in `list`, when one is selected,
// the Profiles folder exists and so does the file.
std::optional<fs::path> selectedSettingsFile(const QComboBox* list, const fs::path& perUserDir,
                                             const std::vector<fs::path>& table)
{
    const int k = list->currentIndex();
    if (k < 0 || k >= static_cast<int>(table.size()))
        return std::nullopt;
    if (!platform::folderExists(profiles::profilesFolder(perUserDir)) || !platform::fileExists(table[k]))
        return std::nullopt;
    return table[k];
}

} // namespace

void Form1::tabFav_Click()
{
    if (FAV)
        return;
    FAV = true;
    const profiles::ProfileListing listing = profiles::listProfiles(pDir);
    const QList<QComboBox*> lists{cmbProfiles, cmbSrcProf, cmbDestProf, cmbHistory};
    {
        // Filling the lists selects nothing, so it loads no favourites.
        const QSignalBlocker blocker(cmbProfiles);
        for (const profiles::ProfileEntry& entry : listing.entries) {
            for (QComboBox* list : lists)
                list->addItem(entry.name);
            profiles.push_back(entry.settingsFile);
        }
        for (QComboBox* list : lists)
            list->setCurrentIndex(-1);
    }
    if (listing.failure)
        platform::dialogs().message(errorBoxText(listing.failure.describe()), QString());
}

void Form1::cmbProfiles_SelectedIndexChanged()
{
    dataServ->clear();
    const std::optional<fs::path> settingsFile = selectedSettingsFile(cmbProfiles, pDir, profiles);
    if (!settingsFile)
        return;
    profiles::FavouriteLines lines;
    const profiles::SettingsResult result = profiles::loadFavouriteLines(*settingsFile, lines);
    reportOutcome(result, *settingsFile, errorBoxText(result.description));
    dataServ->appendLines(std::move(lines));
}

void Form1::btnApplyChanges_Click()
{
    const std::optional<fs::path> settingsFile = selectedSettingsFile(cmbProfiles, pDir, profiles);
    if (!settingsFile)
        return;
    Activity activity(*this, QStringLiteral("Applying Changes To Favorites"));
    // A new row still being typed in the grid is on show: it goes with the
    // rest.
    tblFavs->commitNewRow();
    // The handler writes each row's line as it goes; the table does not
    // change while the rewrite runs.
    profiles::FavouritesLineHandler handler([this](profiles::LineOutput& out) { dataServ->writeLines(out); });
    const profiles::SettingsResult result = profiles::RewriteSettingsFile(pDir, *settingsFile, handler);
    reportOutcome(result, *settingsFile, errorBoxText(result.description));
    activity.end();
}

void Form1::btnCleanHistory_Click()
{
    const std::optional<fs::path> settingsFile = selectedSettingsFile(cmbHistory, pDir, profiles);
    if (!settingsFile)
        return;
    Activity activity(*this, QStringLiteral("Cleaning Server History"));
    setPaneText(txtHistory, QString());
    PaneBatch pane(txtHistory);
    profiles::HistoryLineHandler handler([&pane](std::string_view serverName) {
        pane << QStringLiteral("Removed: ") << QString::fromUtf8(serverName.data(), qsizetype(serverName.size()))
             << QStringLiteral("\n");
    });
    const profiles::SettingsResult result = profiles::RewriteSettingsFile(pDir, *settingsFile, handler);
    pane.flush(); // the lines removed so far are on show when a box tells of a failure
    // The box says only "Error"; which file failed and why is there on request.
    reportOutcome(result, *settingsFile, QStringLiteral("Error"), QString::fromStdString(result.description));
    activity.end();
}

void Form1::btnUpdateProf_Click()
{
    const int source = cmbSrcProf->currentIndex();
    const int destination = cmbDestProf->currentIndex();
    const int count = static_cast<int>(profiles.size());
    if (source < 0 || destination < 0 || source == destination || source >= count || destination >= count)
        return;
    Activity activity(*this, QStringLiteral("Copying Settings"));
    const profiles::CopyReport report{
        .copied =
            [this](const fs::path& file) { appendToPane(txtAccount, QStringLiteral("\nMoved File: ") + text(file)); },
        .failed =
            [](const fs::path& from, const fs::path& to, const platform::FileFailure& failure) {
                platform::dialogs().message(QStringLiteral("Could Not Copy ") + text(from) + QStringLiteral(" To ")
                                                + text(to) + QLatin1Char('\n')
                                                + QString::fromStdString(failure.describe()),
                                            QString());
            },
    };
    const platform::FileFailure refused = profiles::copyAccountSettings(pDir, profiles[source].parent_path(),
                                                                        profiles[destination].parent_path(), report);
    if (refused.throughLink())
        platform::showLinkRefusal(refused);
    else if (refused)
        platform::dialogs().message(QStringLiteral("Could Not Copy To ") + text(profiles[destination].parent_path())
                                        + QLatin1Char('\n') + QString::fromStdString(refused.describe()),
                                    QString());
    activity.end();
}

} // namespace Vantrim
