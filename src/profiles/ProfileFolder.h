#pragma once
// A profile folder opened for a job: once, below the per-user folder and
// never through a link on the way, and checked to hold the profile the
// player picked. The job then acts through that handle alone, whatever is
// renamed or exchanged in the Profiles folder meanwhile.

#include "platform/fence/OpenFolder.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Vantrim::profiles {

namespace fs = std::filesystem;

enum class ProfileAccess {
    Write,    // the folder itself may be no link or mount point
    ReadOnly, // a link at the folder is followed: it is only read from
};

struct OpenedProfile {
    platform::OpenFolder folder;
    // The folder could not be opened, or its Profile.con not read; at a
    // link refused, throughLink().
    platform::FileFailure failure;
    // Opened, but its Profile.con is gone (`failure` says so) or names
    // another profile than the one picked: the folder was renamed or
    // exchanged since the list was made.
    bool otherProfile = false;

    bool usable() const { return !failure && !otherProfile; }
};

// Opens the profile folder `profileFolder`, a folder below `perUserDir`, and
// reads the name in its Profile.con through the open folder. `expectedName`
// is the name the profile list read there (ProfileEntry::profileName); a
// folder whose Profile.con names another is otherProfile. With no name
// expected (the list could not read one), a Profile.con that cannot be
// read is no failure.
OpenedProfile openProfile(const fs::path& perUserDir, const fs::path& profileFolder,
                          const std::optional<std::string>& expectedName, ProfileAccess access);

} // namespace Vantrim::profiles
