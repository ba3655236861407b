#include "AccountCopy.h"

namespace Vantrim::profiles {

platform::FileFailure copyAccountSettings(const fs::path& root, const fs::path& sourceFolder,
                                          const fs::path& destinationFolder, const CopyReport& report)
{
    platform::FileFailure opening;
    const platform::OpenFolder destination =
        platform::OpenFolder::openBelow(root, destinationFolder.lexically_relative(root), opening);
    if (opening)
        return opening;
    const platform::OpenFolder source = platform::OpenFolder::open(sourceFolder, opening);
    if (opening)
        return opening.notFound() ? platform::FileFailure() : opening; // no source files: nothing to copy
    for (std::string_view file : accountFiles) {
        const platform::EntryName name = fs::path(file).native();
        platform::InputFile input;
        platform::FileFailure failure = input.open(source, name);
        // Only a regular file is copied: a named pipe or a device would block
        // or never end. What is missing is skipped; a link is refused.
        if (!failure && !input.regularSize())
            continue;
        if (failure.notFound() && !failure.throughLink())
            continue;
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
