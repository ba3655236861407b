#pragma once
// The "Server Favorites" page: a profile's favourite servers in the grid,
// "Reset Favorites" and "Apply Changes". A click on the page's bare surface
// fills the profile lists, as a click on the tab strip does.

#include "Page.h"

namespace Vantrim {

class FavouritesTable;

class ServerFavoritesPage : public Page {
    Q_OBJECT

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

} // namespace Vantrim
