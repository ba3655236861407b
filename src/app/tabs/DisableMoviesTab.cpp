// The "Disable Movies" page: "Find BF2 Folder" checks the folder the player
// picks and "Rename Movies" renames its movie folder, through the jobs of
// movies/MovieJobs.h. They report only in the page's pane (and in a box
// when a link stands in the way).

#include "app/Dialogs.h"
#include "app/Form1.h"
#include "app/PaneSink.h"
#include "movies/MovieJobs.h"

namespace Vantrim {

void Form1::setMovieSearchFolder(const std::filesystem::path& root, const std::filesystem::path& subfolder)
{
    bf2Root = root;
    bf2Subfolder = subfolder;
    bf2Dir = subfolder.empty() ? root : root / subfolder;
}

void Form1::btnFindFolder_Click()
{
    const auto picked = platform::dialogs().pickFolder();
    if (!picked)
        return;
    PaneSink sink(txtMovies);
    const movies::FolderCheck check = movies::checkInstallFolder(*picked, found, sink);
    if (check.verified) {
        setMovieSearchFolder(check.verified->root, check.verified->subfolder);
        found = true;
    }
}

void Form1::btnRenameMovies_Click()
{
    PaneSink sink(txtMovies);
    movies::renameMovies(found, {bf2Root, bf2Subfolder}, sink);
}

} // namespace Vantrim
