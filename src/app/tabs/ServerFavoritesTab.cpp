// The "Server Favorites" page: the profile lists (filled on the first click
// on the tab strip or this page's surface, for the three profile pages),
// loading a profile's favourites into the grid, "Reset Favorites" and
// "Apply Changes". The jobs of profiles/ProfileJobs.h do the work; the
// handlers check the selection and keep the window consistent.

#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "app/Form1.h"
#include "app/PaneSink.h"
#include "profiles/ProfileJobs.h"
#include "profiles/ProfileReport.h"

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
    PaneSink sink(nullptr);
    const profiles::ProfileListing listing = profiles::loadProfiles(pDir, sink);
    const QList<QComboBox*> lists{cmbProfiles, cmbSrcProf, cmbDestProf, cmbHistory};
    {
        // Filling the lists selects nothing, so it loads no favourites.
        const QSignalBlocker blocker(cmbProfiles);
        for (const profiles::ProfileEntry& entry : listing.entries) {
            for (QComboBox* list : lists)
                list->addItem(entry.name);
            profiles.push_back(entry.settingsFile);
            profileNames.push_back(entry.profileName);
        }
        for (QComboBox* list : lists)
            list->setCurrentIndex(-1);
    }
}

void Form1::cmbProfiles_SelectedIndexChanged()
{
    dataServ->clear();
    const std::optional<fs::path> settingsFile = profiles::selectedSettingsFile(cmbProfiles->currentIndex(), pDir, profiles);
    if (!settingsFile)
        return;
    PaneSink sink(nullptr);
    profiles::FavouritesLoad load = profiles::loadProfileFavourites(*settingsFile, sink);
    dataServ->appendLines(std::move(load.lines));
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
    // The page has no pane: the job's boxes say what was not changed.
    PaneSink sink(nullptr);
    profiles::applyFavourites(pDir, *settingsFile, profileNames[cmbProfiles->currentIndex()], *dataServ, sink);
    activity.end();
}

} // namespace Vantrim
