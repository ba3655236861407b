#pragma once
// Finding the game's folders: the registry (on Linux a Wine prefix's, or
// the one the player chooses among several), else the folder the player
// picks. One function, discoverGameFolders, serves the window's start-up
// and the command line; its boxes and questions go through a job sink.

#include "platform/fence/FileFailure.h"
#include "platform/jobs/JobSink.h"
#include "platform/registry/RegistrySource.h"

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

// Discovery in `registry`, its boxes and the folder picker given to `sink`:
// "InstallDir" from `registry`, Documents where the shell has it (the
// registry's "Personal" only when the shell cannot say), then, when the
// per-user folder is not there (no value, a value naming no folder here, or a
// registry that cannot be read, which is told in words first), the
// select-folder box, the picker and the check for a "mods" subfolder.
// nullopt when no folder was verified.
std::optional<GameFolders> findGameFolders(const platform::RegistrySource& registry, platform::JobSink& sink);

// What names the game's folders before discovery looks; nothing named:
// discovery as at start-up.
struct FolderRequest {
    // Linux: the Wine prefix whose registry is read, alone (as $WINEPREFIX
    // names one, which it overrides).
    std::optional<fs::path> winePrefix;
    // The per-user folder itself: no "Personal" value is read and nothing
    // is asked; the install folder is read from the prefix named, if any.
    std::optional<fs::path> perUserDir;
};

// The game's folders for `request`: findGameFolders in the registry
// chooseRegistry picks, or in the named prefix's. On Linux, with several
// prefixes holding the game and none named, `sink` chooses among them; a
// sink that does not choose leaves discovery to the folder picker, which
// it does not answer either. nullopt when no folder was verified (for a
// named per-user folder: when it is no full path to a folder).
std::optional<GameFolders> discoverGameFolders(const FolderRequest& request, platform::JobSink& sink);

// The registry of this machine: the Win32 registry on Windows; elsewhere the
// Wine prefix $WINEPREFIX, else the one holding the game that prefix
// discovery finds or `sink` picks (WinePrefixes.h), else ~/.wine.
std::unique_ptr<platform::RegistrySource> makeSystemRegistry(platform::JobSink& sink);

// Chooses the registry start-up reads, as its first step: the one a test
// put in place, otherwise this machine's (made once per run). On Linux,
// with several Wine prefixes holding the game, this is where `sink` is
// asked which one (the prefix chooser).
const platform::RegistrySource& chooseRegistry(platform::JobSink& sink);

} // namespace Vantrim::discovery
