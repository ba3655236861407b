#pragma once
// The player profiles of a per-user folder: one entry per profile folder of
// "Profiles" that holds a "Profile.con", in listing order.

#include "platform/AtomicFile.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

namespace Vantrim::profiles {

namespace fs = std::filesystem;

struct ProfileEntry {
    QString name;          // shown in the profile lists
    fs::path settingsFile; // the profile folder followed by "General.con"
};

struct ProfileListing {
    std::vector<ProfileEntry> entries;
    platform::FileFailure failure; // set when the Profiles folder cannot be listed
};

fs::path profilesFolder(const fs::path& perUserDir);

// The profile name in the first line of a "Profile.con": from the 23rd
// character up to the line's last double quote. nullopt when that double
// quote stands before the 23rd character or the line has none.
std::optional<QString> profileName(const QString& firstLine);

// The profiles in the Profiles folder of `perUserDir`, in listing order.
// Skipped: folders without "Profile.con", the game's default profile (a
// folder whose own name contains "Default"), and a "Profile.con" that is gone
// by the time it is read. A profile whose name cannot be read is listed under
// its folder's name.
ProfileListing listProfiles(const fs::path& perUserDir);

} // namespace Vantrim::profiles
