/*
 * Copies the files named in accountFiles from one account folder into another while the
 * destination is locked. The path overload opens the destination below root and the source by
 * path, then hands both to the folder overload; when the source folder is missing it only takes
 * the lock and returns that lock's failure. The folder overload locks, calls
 * removeLeftoverTemporaries, lists the source once, and sends each listed non-folder file through
 * copyReplacing. It tells report about every copy, failure, or replacement with trouble.
 */
#include "AccountCopy.h"

#include "platform/fence/FolderLock.h"

#include <algorithm>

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
    // Any failure other than notFound ends the copy; a missing source is handled below.
    if (opening && !opening.notFound())
        return opening;
    if (opening) {
        // No source files: nothing to copy, but the lock is still asked for.
        platform::FileFailure locking;
        const platform::FolderLock lock = platform::FolderLock::take(destination, locking);
        return locking;
    }
    return copyAccountSettings(source, destination, report);
}

platform::FileFailure copyAccountSettings(const platform::OpenFolder& source, const platform::OpenFolder& destination,
                                          const CopyReport& report)
{
    platform::FileFailure locking;
    const platform::FolderLock lock = platform::FolderLock::take(destination, locking);
    if (locking)
        return locking;
    if (platform::FileFailure listing = platform::removeLeftoverTemporaries(destination))
        return listing;
    platform::FileFailure listing;
    const std::vector<platform::FolderEntry> entries = source.list(listing);
    if (listing)
        return listing;
    for (std::string_view file : accountFiles) {
        // Stop is asked before each file, and stopping returns no failure.
        if (report.stop && report.stop())
            break;
        const platform::EntryName name = fs::path(file).native();
        // What the source lacks, or holds as no regular file, is skipped; a
        // link there, even a dangling one, is opened and so refused.
        const bool listed = std::any_of(entries.begin(), entries.end(), [&](const platform::FolderEntry& entry) {
            return entry.name == name && entry.type != platform::FolderEntry::Type::Folder;
        });
        if (!listed)
            continue;
        platform::InputFile input;
        platform::FileFailure failure = input.open(source, name);
        // An entry that opens but gives no regular size is skipped without a report.
        if (!failure && !input.regularSize())
            continue;
        platform::ReplaceNotes notes;
        if (!failure)
            failure = platform::copyReplacing(input, destination, name, &notes);
        // A replaced file counts as copied even when a failure followed; that trouble goes to
        // replacedWithTrouble, if one is set.
        if (notes.replaced) {
            report.copied(source.pathOf(name));
            if ((failure || !notes.notKept.empty()) && report.replacedWithTrouble)
                report.replacedWithTrouble(destination.pathOf(name), notes, failure);
        } else if (failure) {
            report.failed(source.pathOf(name), destination.pathOf(name), failure);
        } else {
            report.copied(source.pathOf(name));
        }
    }
    // Per-file failures go only to report, so the result is empty once the loop has run.
    return {};
}

} // namespace Vantrim::profiles
