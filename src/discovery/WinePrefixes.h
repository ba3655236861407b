#pragma once
// Linux: which Wine prefix holds the game. Players keep it in a launcher's
// own prefix (Lutris, Bottles, Heroic, Steam's Proton, PlayOnLinux,
// CrossOver) as often as in ~/.wine, so the launchers' files are read to
// gather candidate prefixes; the ones that hold the game are ranked, and the
// user picks one when there are several. Only files are read: no launcher
// and no Wine is started.

#include "platform/jobs/JobSink.h"
#include "platform/registry/RegistrySource.h"

#include <QStringList>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vantrim::discovery {

namespace fs = std::filesystem;

// Launcher files larger than this are not read.
inline constexpr std::uintmax_t maxLauncherFileBytes = 1024 * 1024;

// Where a candidate prefix was named.
struct PrefixSource {
    std::string launcher;   // "Lutris", "Bottles", "Heroic", "Steam", "PlayOnLinux", "CrossOver", "Wine"
    std::string entry;      // the launcher's name for it (game, bottle, app); may be empty
    bool namesGame = false; // that name, or the program it starts, is the game's
};

struct PrefixCandidate {
    fs::path prefix;
    PrefixSource source;
};

// A candidate prefix that holds the game.
struct GamePrefix {
    fs::path prefix;
    PrefixSource source;
    fs::path documents;  // the folder holding the per-user folder; empty when none was found
    fs::path perUserDir; // documents / "Battlefield 2", or empty
    std::optional<fs::path> installDir; // "InstallDir" as a local path
    bool hasProfiles = false;   // perUserDir holds a Profiles folder
    bool hasExecutable = false; // installDir holds the game's executable
    std::optional<fs::file_time_type> lastUsed; // newest General.con of a profile
};

// Every candidate named by the launchers' files below `home`, in the order
// Lutris, Bottles, Heroic, Steam, PlayOnLinux, CrossOver, ~/.wine, ~/Games/*,
// ~/.local/share/wineprefixes/*. A file that is malformed, unreadable or
// over maxLauncherFileBytes names none; so does a folder that cannot be
// listed. Candidates are not checked here.
std::vector<PrefixCandidate> launcherCandidates(const fs::path& home);

// The candidate as a prefix holding the game: it has system.reg, user.reg
// and dosdevices, and either an "InstallDir" value or a per-user folder (the
// "Personal" folder's "Battlefield 2", else drive_c/users/<user>/Documents
// or My Documents/Battlefield 2 for any user but Public). nullopt otherwise.
std::optional<GamePrefix> examinePrefix(const PrefixCandidate& candidate);

// True when `a` is the better guess: it has a Profiles folder, then its
// install folder holds the game's executable, then its launcher entry names
// the game, then one of its profiles was played last.
bool ranksBefore(const GamePrefix& a, const GamePrefix& b);

// Every prefix below `home` holding the game, best first. Prefixes reached
// twice (the same per-user folder, or the same prefix, through links) count
// once.
std::vector<GamePrefix> findGamePrefixes(const fs::path& home);

// One line of the chooser per prefix: its per-user folder (else the
// prefix) as a player reads it, where it was found ("Lutris: battlefield-2")
// and when a profile in it was last played. The folder is written below
// "~" for the home folder `home`, and through the folder a drive of the
// prefix links to instead of dosdevices/<drive> (drive_c for c:); only the
// text shown is changed, never the path used.
QStringList chooserRow(const GamePrefix& prefix, const fs::path& home);

struct PrefixEnvironment {
    std::optional<std::string> winePrefix; // $WINEPREFIX when set and not empty
    fs::path home;
    // This process's environment.
    static PrefixEnvironment current();
};

// The registry start-up reads: $WINEPREFIX's alone when it is set; else the
// one prefix found; else, when several were found, the one `sink` chooses
// (in the window, the chooser; Cancel gives a registry without values, so
// that start-up asks for the folder); ~/.wine when none was found.
std::unique_ptr<platform::RegistrySource> prefixRegistry(const PrefixEnvironment& environment,
                                                         platform::JobSink& sink);

} // namespace Vantrim::discovery
