#pragma once
// The "Disable Movies" page: "Find BF2 Folder" checks the folder the player
// picks, and "Rename Movies" renames its movie folder.

#include "Page.h"

namespace Vantrim {

class DisableMoviesPage : public Page {
    Q_OBJECT

public:
    static const PagePlan layout;

    explicit DisableMoviesPage(PageHost& host);

private:
    void findFolder();
    void renameMovies();

    QLabel* heading_;
    QPushButton* findFolder_;
    QPushButton* rename_;
    QPushButton* exit_;
    OutputPane* report_;
};

} // namespace Vantrim
