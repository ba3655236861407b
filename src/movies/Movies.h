#pragma once
// Movie disabling: where the movie folder lies, which rule "Rename Movies"
// follows, the rename itself, and the search of a picked install folder.

#include "platform/AtomicFile.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Vantrim::movies {

namespace fs = std::filesystem;

// The movie folder below `bf2Dir`, and its disabled name.
fs::path movieFolder(const fs::path& bf2Dir);
fs::path disabledMovieFolder(const fs::path& bf2Dir);

// What "Rename Movies" does, first matching rule only.
enum class RenameRule {
    Rename,          // an install folder was verified and its movie folder exists
    FindFirst,       // no folder to look in
    AlreadyDisabled, // the movie folder does not exist
    Nothing,         // the movie folder exists but no folder was verified
};
RenameRule renameRule(bool found, const fs::path& bf2Dir);

// Renames the movie folder to its disabled name, within the same parent,
// relative to that parent opened below `bf2Dir` (the trusted install
// folder) without going through a link. Nothing is ever replaced: a folder
// or file of the disabled name fails the rename (file_exists, naming it).
// A link at "bf2", at the movie folder or at its disabled name is refused
// (throughLink()). On failure both folders are as they were.
platform::FileFailure disableMovies(const fs::path& bf2Dir);

// The picked folder's first subfolder whose own name contains "mods", or
// the failure that kept the folder from being listed.
struct FindResult {
    std::optional<fs::path> match;
    platform::FileFailure failure;
};
FindResult findModsFolder(const fs::path& picked);

} // namespace Vantrim::movies
