// The "Server Favorites" page: the profile lists (filled on the first click
// on the tab strip or this page's surface, for the three profile pages),
// loading a profile's favourites into the grid, "Reset Favorites" and
// "Apply Changes". The work is done by the plain code of src/profiles; the
// handlers check, report, and keep the window consistent.

#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "app/Form1.h"
#include "platform/Dialogs.h"
#include "profiles/Favourites.h"
#include "profiles/ProfileList.h"
#include "profiles/ProfileReport.h"
#include "profiles/SettingsFile.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <optional>

namespace Vantrim {

namespace fs = std::filesystem;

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
        platform::dialogs().message(profiles::errorBoxText(listing.failure.describe()), QString());
}

void Form1::cmbProfiles_SelectedIndexChanged()
{
    dataServ->clear();
    const std::optional<fs::path> settingsFile = profiles::selectedSettingsFile(cmbProfiles->currentIndex(), pDir, profiles);
    if (!settingsFile)
        return;
    profiles::FavouriteLines lines;
    const profiles::SettingsResult result = profiles::loadFavouriteLines(*settingsFile, lines);
    profiles::reportOutcome(result, *settingsFile, profiles::errorBoxText(result.description));
    dataServ->appendLines(std::move(lines));
}

void Form1::btnApplyChanges_Click()
{
    const std::optional<fs::path> settingsFile = profiles::selectedSettingsFile(cmbProfiles->currentIndex(), pDir, profiles);
    if (!settingsFile)
        return;
    Activity activity(*this, QStringLiteral("Applying Changes To Favorites"));
    // A new row still being typed in the grid is on show: it goes with the
    // rest.
    tblFavs->commitNewRow();
    // A row the file cannot hold as typed (loaded from a file that holds it,
    // say) would come back changed: nothing is written.
    if (const std::optional<FavouritesTable::Cell> broken = dataServ->firstBrokenCell()) {
        platform::dialogs().message(QStringLiteral("Row %1 Cannot Be Applied: %2.\n").arg(broken->row + 1)
                                        .arg(profiles::cellRule(broken->column))
                                        + profiles::pathQText(settingsFile->filename()) + QStringLiteral(" Was Not Changed"),
                                    QString());
        activity.end();
        return;
    }
    // The handler writes each row's line as it goes; the table does not
    // change while the rewrite runs.
    profiles::FavouritesLineHandler handler([this](profiles::LineOutput& out) { dataServ->writeLines(out); });
    const profiles::SettingsResult result = profiles::RewriteSettingsFile(pDir, *settingsFile, handler);
    // The page has no pane: its box says that the file was not changed.
    QString failedText = profiles::errorBoxText(result.description);
    if (const QString notChanged = profiles::notChangedText(result, *settingsFile); !notChanged.isEmpty())
        failedText += QLatin1Char('\n') + notChanged;
    profiles::reportOutcome(result, *settingsFile, failedText);
    activity.end();
}

} // namespace Vantrim
