#include "PrefixGatherer.h"

#include "LauncherFiles.h"
#include "NameMatching.h"
#include "platform/fence/FileSystem.h"

namespace Vantrim::discovery {

std::vector<PrefixCandidate> PrefixGatherer::gather()
{
    lutris();
    bottles();
    heroic();
    steam();
    everySubfolder(home_ / ".PlayOnLinux" / "wineprefix", "PlayOnLinux");
    everySubfolder(home_ / ".cxoffice", "CrossOver");
    add(home_ / ".wine", {"Wine", "~/.wine"});
    everySubfolder(home_ / "Games", "Wine");
    everySubfolder(home_ / ".local" / "share" / "wineprefixes", "Wine");
    return std::move(found_);
}

void PrefixGatherer::everySubfolder(const fs::path& folder, const char* launcher)
{
    for (const fs::path& prefix : subfolders(folder))
        add(prefix, {launcher, platform::nameOf(prefix), namesGame(platform::nameOf(prefix))});
}

std::vector<PrefixCandidate> launcherCandidates(const fs::path& home)
{
    return PrefixGatherer(home).gather();
}

} // namespace Vantrim::discovery
