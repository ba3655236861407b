#pragma once
// The player profiles of a per-user folder: one entry per profile folder of
// "Profiles" that holds a "Profile.con", in listing order.

#include "platform/fence/AtomicFile.h"
#include "SettingsFile.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantrim::profiles {

namespace fs = std::filesystem;

struct ProfileEntry {
    QString name;          // shown in the profile lists: see listProfiles
    fs::path settingsFile; // the profile folder followed by "General.con"
    // The name its Profile.con gave, as bytes (profileName); nullopt when
    // none could be read. The jobs check the folder they open against it.
    std::optional<std::string> profileName;
};

struct ProfileListing {
    std::vector<ProfileEntry> entries;
    platform::FileFailure failure; // set when the Profiles folder cannot be listed
};

fs::path profilesFolder(const fs::path& perUserDir);

// The profile name in the first line of a "Profile.con", as its bytes:
// from the 23rd byte up to the line's last double quote. (The game writes
// "LocalProfile.setName \"" before it, all ASCII.) nullopt when that double
// quote stands before the 23rd byte or the line has none.
std::optional<std::string> profileName(std::string_view firstLine);

// The profile name in the first line of the Profile.con that `reader` has
// open (profileName); `read` tells how the read ended.
std::optional<std::string> readProfileName(SettingsReader& reader, SettingsResult& read);

// The profiles in the Profiles folder of `perUserDir`, in listing order.
// Skipped: folders without "Profile.con", the game's default profile (a
// folder whose own name contains "Default"), and a "Profile.con" that is gone
// by the time it is read. A profile whose name cannot be read is listed under
// its folder's name. Each name is shown as platform::displayText shows it;
// profiles that would still look alike (the same text, or the same once
// composed characters are compared as such) each get their folder's name
// after them in brackets.
ProfileListing listProfiles(const fs::path& perUserDir);

} // namespace Vantrim::profiles
