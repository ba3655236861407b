#include "AccountCopy.h"

#include "platform/fence/FolderLock.h"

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
    const platform::OpenFolder source = platform::OpenFolder::open(sourceFolder, opening);
    if (opening)
        return opening.notFound() ? platform::FileFailure() : opening; // no source files: nothing to copy
    for (std::string_view file : accountFiles) {
        if (report.stop && report.stop())
            break;
        const platform::EntryName name = fs::path(file).native();
        // What the source lacks, or holds as no regular file, is skipped; a
        // link there, even a dangling one, is opened and so refused.
        if (!platform::fileExists(source.pathOf(name)) && !source.linkTarget(name))
            continue;
        platform::InputFile input;
        platform::FileFailure failure = input.open(source, name);
        if (!failure)
            failure = platform::copyReplacing(input, destination, name);
        if (failure)
            report.failed(source.pathOf(name), destination.pathOf(name), failure);
        else
            report.copied(source.pathOf(name));
    }
    return {};
}

} // namespace Vantrim::profiles
