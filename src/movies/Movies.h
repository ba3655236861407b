#pragma once
// Movie disabling: where the movie folder lies, which rule "Rename Movies"
// follows, the rename itself, and the search of a picked install folder.
//
// The movie folder is sought below a trusted root, the folder the player
// picked or the install folder the registry names (either may be reached
// through links), in the subfolder of it that the "mods" rule selected.
// From the root on, every step is opened relative to the folder before it
// and refused at a link, so nothing outside the root is ever renamed.

#include "platform/fence/AtomicFile.h"
#include "platform/fence/OpenFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vantrim::movies {

namespace fs = std::filesystem;

// The names the game looks for, and the movie folder's disabled name.
inline constexpr std::string_view gameFolderName = "bf2";
inline constexpr std::string_view movieFolderName = "Movies";
inline constexpr std::string_view disabledFolderName = "bakMovies";

// The entry of a listing that the game means by `wanted`, looked up as Wine
// looks a name up: the entry of exactly that name, otherwise the one entry
// equal to it ignoring (ASCII) case. With several of those and none exact,
// `entry` is empty and `sameIgnoringCase` names them, sorted.
struct NameMatch {
    std::optional<platform::FolderEntry> entry;
    std::vector<platform::EntryName> sameIgnoringCase;
};
NameMatch matchName(const std::vector<platform::FolderEntry>& entries, std::string_view wanted);

// The movie folder as the game finds it below `root`, in its subfolder
// `subfolder` (empty: the root itself), then "bf2", then "Movies".
struct MovieLookup {
    platform::OpenFolder parent; // the game folder "bf2", open, once reached
    // The movie folder in `parent`, or a link to a folder in its place
    // (which the rename refuses).
    std::optional<platform::FolderEntry> movies;
    // An entry of `parent` holding the disabled name in another letter
    // case, which the game would take for the disabled folder; empty when
    // there is none.
    platform::EntryName disabledInOtherCase;
    // What stopped the search: a link on the way, a folder that could not
    // be opened or listed.
    platform::FileFailure failure;
    // A folder on the way holding several entries that match the name
    // sought ignoring case, none exactly: the folder and their names.
    fs::path ambiguousIn;
    std::vector<platform::EntryName> ambiguous;

    // No movie folder exists below the root, in any letter case.
    bool missing() const { return !movies && !failure && ambiguous.empty(); }
};
MovieLookup lookUpMovieFolder(const fs::path& root, const fs::path& subfolder);

// What "Rename Movies" does, first matching rule only.
enum class RenameRule {
    Rename,          // an install folder was verified and its movie folder exists (or could not be told apart)
    FindFirst,       // no folder to look in
    AlreadyDisabled, // the movie folder does not exist in any letter case
    Nothing,         // the movie folder exists but no folder was verified
};
// The rule for the search folder `root` and `subfolder` (an empty root: no
// folder known); `lookup` receives the search the rule was decided on, for
// the rename to act on.
RenameRule renameRule(bool found, const fs::path& root, const fs::path& subfolder, MovieLookup& lookup);

// Renames the looked-up movie folder to its disabled name, within the same
// parent, relative to the open parent. Nothing is ever replaced: an entry
// holding the disabled name in any letter case fails the rename
// (file_exists, naming it). A link at the movie folder or at its disabled
// name is refused (throughLink()), and so is a link met by the lookup. On
// failure both folders are as they were. Several names matching ignoring
// case are the caller's to report (MovieLookup::ambiguous).
platform::FileFailure disableMovies(const MovieLookup& lookup);

// The "mods" rule, which start-up discovery and "Find BF2 Folder" both
// follow: the first immediate subfolder of `folder`, in listing order, whose
// own name contains "mods" (case-sensitive). nullopt when there is none or
// the folder cannot be listed; `failure` tells the two apart.
std::optional<fs::path> firstModsSubfolder(const fs::path& folder, platform::FileFailure& failure);
std::optional<fs::path> firstModsSubfolder(const fs::path& folder);

// The picked folder's first subfolder whose own name contains "mods", or
// the failure that kept the folder from being listed.
struct FindResult {
    std::optional<fs::path> match;
    platform::FileFailure failure;
};
FindResult findModsFolder(const fs::path& picked);

} // namespace Vantrim::movies
