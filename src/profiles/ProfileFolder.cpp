/*
 * Opens a profile folder as a handle, walking down from the per-user folder, then reads its
 * Profile.con through that handle. It reads the name with the same SettingsReader and
 * readProfileName the profile list uses, so the name found can be compared with the one the list
 * read.
 */
#include "ProfileFolder.h"

#include "ProfileList.h"

namespace Vantrim::profiles {

OpenedProfile openProfile(const fs::path& perUserDir, const fs::path& profileFolder,
                          const std::optional<std::string>& expectedName, ProfileAccess access)
{
    OpenedProfile opened;
    // The parent is reached by its path relative to the per-user folder, so openBelow starts from
    // that root and descends.
    const platform::OpenFolder parent =
        platform::OpenFolder::openBelow(perUserDir, profileFolder.parent_path().lexically_relative(perUserDir),
                                        opened.failure);
    if (opened.failure)
        return opened;
    const platform::EntryName name = profileFolder.filename().native();
    if (access == ProfileAccess::ReadOnly) {
        opened.folder = parent.openSubfolderForReading(name, opened.failure);
    } else {
        opened.folder = parent.openSubfolder(name, opened.failure);
        // When a write opening is refused, the entry's link target is recorded in the failure for
        // the box that reports it.
        if (opened.failure)
            opened.failure.linkTarget = parent.linkTarget(name);
    }
    if (opened.failure)
        return opened;

    SettingsReader reader;
    SettingsResult read = reader.open(opened.folder, fs::path("Profile.con").native());
    std::optional<std::string> found;
    if (read.outcome == Outcome::Done)
        found = readProfileName(reader, read);
    // A Profile.con that is gone counts as another profile, and its not-found failure is kept as
    // well, so usable() is false on both counts.
    if (read.outcome == Outcome::FileNotFound) {
        opened.otherProfile = true;
        opened.failure = read.failure;
    } else if (read.outcome != Outcome::Done && !expectedName) {
        // The list could not read a name there either (a Profile.con too
        // large, say): the folder still holds what the list saw.
    } else if (read.outcome != Outcome::Done) {
        opened.failure = read.failure ? read.failure
                                      : platform::FileFailure{platform::FileOp::Read,
                                                              opened.folder.pathOf(fs::path("Profile.con").native()),
                                                              std::make_error_code(std::errc::io_error)};
    } else {
        // Two nullopts (a first line with no name, as the list also saw) count as a match, while a
        // name found where none was expected counts as another profile.
        opened.otherProfile = found != expectedName;
    }
    return opened;
}

} // namespace Vantrim::profiles
