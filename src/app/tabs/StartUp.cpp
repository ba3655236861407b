// The start-up: the window's load event finds the game's folders before the
// window shows, and writes the first report of the graphics cache.

#include "app/Form1.h"
#include "app/OutputPane.h"
#include "discovery/Discovery.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/RegistrySource.h"

namespace Vantrim {

void Form1::Form1_Load()
{
    using platform::RegistryRoot;
    // Which registry to read comes first: on Linux it may ask the player
    // which Wine prefix holds the game.
    const platform::RegistrySource& registry = discovery::chooseRegistry();

    if (auto install = registry.readText(RegistryRoot::LocalMachine, discovery::installKey, discovery::installValue))
        setMovieSearchFolder(registry.toLocalPath(*install));

    bool verified = false;
    if (auto personal = registry.readText(RegistryRoot::CurrentUser, discovery::shellFoldersKey,
                                          discovery::personalValue)) {
        pDir = registry.toLocalPath(*personal) / "Battlefield 2";
        // An empty or relative value names no folder of the user's.
        verified = pDir.is_absolute() && platform::folderExists(pDir);
    }

    if (!verified) {
        platform::dialogs().message(discovery::selectFolderText, discovery::selectFolderCaption);
        if (auto picked = platform::dialogs().pickFolder()) {
            pDir = *picked;
            if (auto mods = discovery::firstModsSubfolder(*picked)) {
                setMovieSearchFolder(*picked, mods->filename());
                verified = true;
            }
        }
    }

    if (!verified) {
        platform::dialogs().message(discovery::notVerifiedText, discovery::notVerifiedCaption);
        close();
        return;
    }
    setPaneText(txtResults, discovery::cacheReport(pDir));
}

} // namespace Vantrim
