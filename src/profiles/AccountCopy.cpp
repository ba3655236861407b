#include "AccountCopy.h"

#include "platform/FolderLock.h"

namespace Vantrim::profiles {

platform::FileFailure copyAccountSettings(const fs::path& root, const fs::path& sourceFolder,
                                          const fs::path& destinationFolder, const CopyReport& report)
{
    platform::FileFailure opening;
    const platform::OpenFolder destination =
        platform::OpenFolder::openBelow(root, destinationFolder.lexically_relative(root), opening);
    if (opening)
        return opening;
    platform::FileFailure locking;
    const platform::FolderLock lock = platform::FolderLock::take(destination, locking);
    if (locking)
        return locking;
    for (std::string_view name : accountFiles) {
        const fs::path source = sourceFolder / name;
        if (!platform::fileExists(source))
            continue;
        if (platform::FileFailure failure = platform::copyReplacing(source, destination, fs::path(name).native()))
            report.failed(source, destination.pathOf(fs::path(name).native()), failure);
        else
            report.copied(source);
    }
    return {};
}

} // namespace Vantrim::profiles
