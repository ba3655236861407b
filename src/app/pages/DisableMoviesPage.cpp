// The "Disable Movies" page: "Find BF2 Folder" checks the folder the player
// picks, and "Rename Movies" renames its movie folder.

#include "PageList.h"

#include "app/Layout.h"
#include "movies/MovieJobs.h"
#include "app/Dialogs.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace Vantrim {

class DisableMoviesPage : public Page {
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

const PagePlan DisableMoviesPage::layout{
    "tabMovies",
    QStringLiteral("Disable Movies"),
    {
        {"lblMovies", {48, 12, 474, 23}, AnchorTopLeftRight, ControlFont::CourierNew975, 12},
        {"btnFindFolder", {40, 60, 130, 23}, AnchorTopLeft, ControlFont::CourierNew9, 15},
        {"btnRenameMovies", {216, 60, 130, 23}, AnchorTop, ControlFont::CourierNew9, 13},
        {"btnExit4", {400, 60, 130, 23}, AnchorTopRight, ControlFont::CourierNew9, 14},
        {"txtMovies", {32, 112, 506, 353}, AnchorAll, ControlFont::Inherited, 8},
    },
};

DisableMoviesPage::DisableMoviesPage(PageHost& host) : Page(host, layout)
{
    heading_ = heading("lblMovies", QStringLiteral("Disable Battlefield 2 Movies"));
    findFolder_ = button("btnFindFolder", QStringLiteral("Find BF2 Folder"));
    rename_ = button("btnRenameMovies", QStringLiteral("Rename Movies"));
    exit_ = exitButton("btnExit4");
    report_ = pane("txtMovies", true, heading_);
    finishLayout();
    wire(findFolder_, &DisableMoviesPage::findFolder);
    wire(rename_, &DisableMoviesPage::renameMovies);
}

// A cancelled picker returns here, so no job runs and the report pane is left as it was.
void DisableMoviesPage::findFolder()
{
    const auto picked = platform::dialogs().pickFolder();
    if (!picked)
        return;
    // The check's answer, handed from the worker to the window's thread.
    auto check = std::make_shared<movies::FolderCheck>();
    host().runJob({
        QString(),
        report_,
        [check, picked = *picked, verifiedBefore = state().installFolderVerified](platform::JobSink& sink) {
            *check = movies::checkInstallFolder(picked, verifiedBefore, sink);
            // The job returns the result held inside the check, so the report and the finishing
            // step below see one outcome.
            return check->result;
        },
        [this, check](const platform::JobResult&) {
            // Only a folder that passed the check changes the state. Its root and subfolder become
            // the movie search folder, and installFolderVerified turns true. The next Find passes
            // that flag as verifiedBefore, and Rename Movies passes it as verified.
            if (check->verified) {
                state().setMovieSearchFolder(check->verified->root, check->verified->subfolder);
                state().installFolderVerified = true;
            }
        },
    });
}

void DisableMoviesPage::renameMovies()
{
    // Renames in the folder that the last successful Find left in the state, copied when the
    // button is clicked. A Find that finishes later does not redirect a rename already running.
    // With no folder verified, the flag is false, and movies::renameMovies decides what to report.
    host().runJob({
        QString(),
        report_,
        [verified = state().installFolderVerified, root = state().movieRoot,
         subfolder = state().movieSubfolder](platform::JobSink& sink) {
            return movies::renameMovies(verified, {root, subfolder}, sink);
        },
    });
}

// The page as the page list (PageList.cpp) names it.
extern const PageListEntry disableMoviesPage{DisableMoviesPage::layout,
                                             [](PageHost& host) -> Page* { return new DisableMoviesPage(host); }};

} // namespace Vantrim
