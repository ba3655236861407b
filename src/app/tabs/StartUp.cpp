// The start-up: the window's load event finds the game's folders before the
// window shows, and writes the first report of the graphics cache.

#include "app/Dialogs.h"
#include "app/Form1.h"
#include "app/PaneSink.h"
#include "caches/CacheJobs.h"
#include "discovery/Discovery.h"

namespace Vantrim {

void Form1::Form1_Load()
{
    PaneSink sink(txtResults);
    // Which registry to read comes first: on Linux it may ask the player
    // which Wine prefix holds the game.
    const std::optional<discovery::GameFolders> folders = discovery::discoverGameFolders({}, sink);
    if (!folders) {
        closeUnverified();
        return;
    }
    pDir = folders->perUserDir;
    setMovieSearchFolder(folders->installDir, folders->installSubfolder);
    started_ = true;
    caches::startUpReport(pDir, sink);
}

void Form1::closeUnverified()
{
    platform::dialogs().message(discovery::notVerifiedText, discovery::notVerifiedCaption);
    close();
}

} // namespace Vantrim
