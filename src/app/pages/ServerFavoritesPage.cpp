// The "Server Favorites" page: a profile's favourite servers in the grid,
// "Reset Favorites" and "Apply Changes". A click on the page's bare surface
// fills the profile lists, as a click on the tab strip does.

#include "PageList.h"

#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "app/Layout.h"
#include "profiles/ProfileJobs.h"
#include "profiles/ProfileReport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

#include <optional>

namespace Vantrim {

class FavouritesTable;

class ServerFavoritesPage : public Page {
public:
    static const PagePlan layout;

    explicit ServerFavoritesPage(PageHost& host);

    void profilesListed(const QStringList& names) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Loads the favourites of the profile selected now into the grid.
    void loadFavourites();
    void applyChanges();

    QPushButton* apply_;
    QLabel* profileLabel_;
    QComboBox* profile_;
    QPushButton* reset_;
    FavouritesTable* favourites_;
    DataGrid* grid_;
};

namespace fs = std::filesystem;

const PagePlan ServerFavoritesPage::layout{
    "tabFav",
    QStringLiteral("Server Favorites"),
    {
        {"btnApplyChanges", {24, 16, 96, 23}, AnchorTopLeft, ControlFont::Inherited, 3},
        {"lblProfile", {117, 16, 64, 23}, AnchorTopLeftRight, ControlFont::MsSansSerif12, 2},
        {"cmbProfiles", {181, 16, 248, 21}, AnchorTopLeftRight, ControlFont::Inherited, 1},
        {"btnResetFavs", {440, 16, 112, 23}, AnchorTopRight, ControlFont::Inherited, 4},
        {"tblFavs", {13, 48, 544, 425}, AnchorTopBottom, ControlFont::Inherited, 0},
    },
};

ServerFavoritesPage::ServerFavoritesPage(PageHost& host) : Page(host, layout)
{
    apply_ = button("btnApplyChanges", QStringLiteral("Apply Changes"));
    profileLabel_ = fieldLabel("lblProfile", QStringLiteral("Profile:"));
    profile_ = profileList("cmbProfiles", profileLabel_);
    reset_ = button("btnResetFavs", QStringLiteral("Reset Favorites"));
    favourites_ = new FavouritesTable(this);
    grid_ = grid("tblFavs", QStringLiteral("                    Battlefield 2 Server Favorites"), favourites_);
    // A character a cell refuses is named by its rule on the status line.
    grid_->setEditorValidator([this](int column, QLineEdit* editor) {
        return new FavouriteCellValidator(column, editor,
                                          [this](const QString& rule) { this->host().setStatus(rule); });
    });
    finishLayout();
    // A click on a control of the page is that control's own, never the
    // page's.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->setAttribute(Qt::WA_NoMousePropagation);

    wire(reset_, &ServerFavoritesPage::loadFavourites);
    wire(apply_, &ServerFavoritesPage::applyChanges);
    connect(profile_, &QComboBox::currentIndexChanged, this,
            [this] { this->host().runHandler([this] { loadFavourites(); }); });
}

void ServerFavoritesPage::profilesListed(const QStringList& names)
{
    // Filling the list selects nothing, so it loads no favourites.
    const QSignalBlocker blocker(profile_);
    profile_->addItems(names);
    profile_->setCurrentIndex(-1);
}

void ServerFavoritesPage::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        host().runHandler([this] { host().listProfiles(); });
    Page::mouseReleaseEvent(event);
}

void ServerFavoritesPage::loadFavourites()
{
    favourites_->clear();
    const std::optional<fs::path> settingsFile =
        profiles::selectedSettingsFile(profile_->currentIndex(), state().perUserFolder, state().profiles);
    if (!settingsFile)
        return;
    // The grid is filled in one step once the file is read; the player's
    // keys wait for it, so they act on the favourites they see.
    profiles::FavouriteLines lines;
    runWhileWaiting([&](platform::JobSink& sink) {
        profiles::FavouritesLoad load = profiles::loadProfileFavourites(*settingsFile, sink);
        lines = std::move(load.lines);
        return load.result;
    });
    favourites_->appendLines(std::move(lines));
}

void ServerFavoritesPage::applyChanges()
{
    const std::optional<fs::path> settingsFile =
        profiles::selectedSettingsFile(profile_->currentIndex(), state().perUserFolder, state().profiles);
    if (!settingsFile)
        return;
    // A new row still being typed in the grid is on show: it goes with the
    // rest.
    grid_->commitNewRow();
    // The page has no pane: the job's boxes say what was not changed.
    host().runJob({
        QStringLiteral("Applying Changes To Favorites"),
        nullptr,
        [folder = state().perUserFolder, file = *settingsFile, name = state().profileNames[profile_->currentIndex()],
         rows = favourites_->snapshot()](platform::JobSink& sink) {
            return profiles::applyFavourites(folder, file, name, *rows, sink);
        },
    });
}

// The page as the page list (PageList.cpp) names it.
extern const PageListEntry serverFavoritesPage{ServerFavoritesPage::layout,
                                               [](PageHost& host) -> Page* { return new ServerFavoritesPage(host); }};

} // namespace Vantrim
