// What an OpenFolder does alike on every system; OpenFolderPosix.cpp and
// OpenFolderWindows.cpp hold the rest.
#include "OpenFolder.h"

#include "FileSystem.h"

#include <utility>

namespace Vantrim::platform {

OpenFolder OpenFolder::openBelow(const fs::path& root, const fs::path& below, FileFailure& failure)
{
    if ((failure = checkRoot(root)))
        return {};
    OpenFolder folder = open(root, failure);
    if (failure)
        return {};
    for (const fs::path& step : below) {
        if (step.empty() || step == ".")
            continue;
        if (step == ".." || step.has_root_path()) {
            // Never asked for; a step out of the root is no step below it.
            failure = {FileOp::OpenFolder, folder.pathOf(step.native()),
                       std::make_error_code(std::errc::invalid_argument)};
            return {};
        }
        OpenFolder next = folder.openSubfolder(step.native(), failure);
        if (failure) {
            // At a link, the player is told where it leads.
            if (isNotARealFolder(failure.error))
                failure.linkTarget = folder.linkTarget(step.native());
            return {};
        }
        folder = std::move(next);
    }
    return folder;
}

FileFailure OpenFolder::remove(const FolderEntry& entry) const
{
    return entry.type == FolderEntry::Type::Folder ? removeTree(entry.name) : removeEntry(entry.name);
}

} // namespace Vantrim::platform
