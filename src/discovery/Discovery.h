#pragma once
// Finding the game's folders at start-up, and the first report of the
// graphics cache.

#include "platform/FileFailure.h"
#include "platform/RegistrySource.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace Vantrim::discovery {

namespace fs = std::filesystem;

inline constexpr std::string_view installKey = "Software\\Electronic Arts\\EA Games\\Battlefield 2";
inline constexpr std::string_view installValue = "InstallDir";
inline constexpr std::string_view shellFoldersKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr std::string_view personalValue = "Personal";

inline const QString selectFolderText =
    QStringLiteral("Please Select The Battlefield 2 Folder Located In Your My Documents Folder");
inline const QString selectFolderCaption = QStringLiteral("Could Not Find BF2 Graphics Cache");
inline const QString notVerifiedText = QStringLiteral("Closing Program Due To Failure To Verify BF2 Cache");
inline const QString notVerifiedCaption = QStringLiteral("Error");

// The graphics cache folder of a per-user folder.
fs::path cacheFolder(const fs::path& perUserDir);

// The first immediate subfolder of `folder`, in listing order, whose own name
// contains "mods" (case-sensitive). nullopt when there is none or the folder
// cannot be listed; `failure` tells the two apart.
std::optional<fs::path> firstModsSubfolder(const fs::path& folder, platform::FileFailure& failure);
std::optional<fs::path> firstModsSubfolder(const fs::path& folder);

// The start-up report of the graphics cache: a header, then one line per
// cache subfolder with the number of files directly in it.
QString cacheReport(const fs::path& perUserDir);

// The box that tells why a registry cannot be read (its text is the
// failure's description, naming the file and the reason).
inline const QString registryUnreadableCaption = QStringLiteral("Could Not Read The Registry");

// The game's folders as start-up found them.
struct GameFolders {
    fs::path perUserDir; // absolute, and a folder when it was found
    // Where the movie folder is sought: the folder `installSubfolder` (a
    // name, empty for the folder itself) below the trusted folder
    // `installDir`, which is absolute, or empty when unknown.
    fs::path installDir;
    fs::path installSubfolder;
};

// Start-up discovery, its boxes and the folder picker shown through the
// dialog seam: "InstallDir" and "Personal" from `registry`, then, when the
// per-user folder is not there (no value, a value naming no folder here, or
// a registry that cannot be read, which is told in words first), the
// select-folder box, the picker and the check for a "mods" subfolder.
// nullopt when no folder was verified; the caller then closes.
std::optional<GameFolders> findGameFolders(const platform::RegistrySource& registry);

// The registry of this machine: the Win32 registry on Windows; elsewhere the
// Wine prefix $WINEPREFIX, else the one holding the game that prefix
// discovery finds or the user picks (WinePrefixes.h), else ~/.wine.
std::unique_ptr<platform::RegistrySource> makeSystemRegistry();

// Chooses the registry start-up reads, as its first step: the one a test
// put in place, otherwise this machine's (made once per run). On Linux,
// with several Wine prefixes holding the game, this is where the player is
// asked which one (the prefix chooser).
const platform::RegistrySource& chooseRegistry();

} // namespace Vantrim::discovery
