#pragma once
// The movie jobs: "Find BF2 Folder"'s check of a picked folder, and
// "Rename Movies". Each takes the install folder and a sink, writes its
// report there and returns how it ended.

#include "platform/jobs/JobSink.h"

#include <filesystem>
#include <optional>

namespace Vantrim::movies {

namespace fs = std::filesystem;

// Where the movie folder is sought: below the trusted folder `root` (the
// one the player picked, or the install folder the registry names), in its
// subfolder `subfolder` (a name; empty for the root itself).
struct InstallFolder {
    fs::path root;
    fs::path subfolder;
};

// The check of a picked folder: verified when it has a subfolder whose
// own name holds "mods". `verifiedBefore` tells that a folder was verified
// earlier in this run, which still counts. Starts the report afresh with
// its one line.
struct FolderCheck {
    platform::JobResult result;           // Done when this folder or an earlier one was verified
    std::optional<InstallFolder> verified; // this folder, when it was verified
};
FolderCheck checkInstallFolder(const fs::path& picked, bool verifiedBefore, platform::JobSink& sink);

// "Rename Movies": renames the movie folder below `folder` to its disabled
// name, when `verified` (a folder was verified in this run). Adds its lines
// to the report. Done when the movies were disabled or already were,
// Incomplete when the rename failed or was refused, NotStarted when no
// folder was verified (or none is known).
platform::JobResult renameMovies(bool verified, const InstallFolder& folder, platform::JobSink& sink);

} // namespace Vantrim::movies
