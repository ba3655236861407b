#pragma once
// The profile jobs: listing the profiles, loading and applying a profile's
// favourites, "Clean History" and "Update Profile". Each takes the
// per-user folder, the profile's settings file or folders, and a sink; it
// writes its report there, hands over its boxes' words, and returns how it
// ended. The checks that come before a job (a profile selected, its files
// there: selectedSettingsFile) are the caller's.

#include "Favourites.h"
#include "ProfileList.h"
#include "platform/jobs/JobSink.h"

#include <filesystem>
#include <optional>

namespace Vantrim::profiles {

namespace fs = std::filesystem;

// The profiles of the per-user folder, as listProfiles lists them; a
// Profiles folder that cannot be listed is told in a box's words.
ProfileListing loadProfiles(const fs::path& perUserDir, platform::JobSink& sink);

// The favourite-server lines of a profile's settings file, for the grid.
// A file that is gone, refused or unreadable is told in a box's words, and
// no line is given.
struct FavouritesLoad {
    platform::JobResult result;
    FavouriteLines lines;
};
FavouritesLoad loadProfileFavourites(const fs::path& settingsFile, platform::JobSink& sink);

// The rows that "Apply Changes" writes, as the grid holds them.
class FavouriteRows {
public:
    virtual ~FavouriteRows() = default;
    struct Cell {
        int row;
        int column;
    };
    // The first row with a cell that breaks its column's rule
    // (cellTextAllowed), and that cell's column; nullopt when none does.
    virtual std::optional<Cell> firstBrokenCell() const = 0;
    // Writes the favourite-server line of every row (lineFromFavourite) to
    // `out`, in order, up to the first row that firstBrokenCell would give:
    // then stops and returns that row's cell. nullopt when every row was
    // written.
    virtual std::optional<Cell> writeLines(LineOutput& out) const = 0;
};

// "Apply Changes": writes `rows` into the settings file of a profile below
// the per-user folder, in place of its favourites. A row the file cannot
// hold as it is refuses the whole job (the box names it) and nothing is
// written. Writes no report.
platform::JobResult applyFavourites(const fs::path& perUserDir, const fs::path& settingsFile,
                                    const FavouriteRows& rows, platform::JobSink& sink);

// "Clean History": drops every server-history line of the settings file
// and writes "Removed: " and the server's name for each, on a report
// started afresh. `count` is the servers removed.
platform::JobResult cleanHistory(const fs::path& perUserDir, const fs::path& settingsFile, platform::JobSink& sink);

// "Update Profile": copies the settings files of the profile folder
// `sourceFolder` over those of `destinationFolder`, both below the per-user
// folder, adding "Moved File: " and each file copied to the report. `count`
// is the files copied.
platform::JobResult updateProfile(const fs::path& perUserDir, const fs::path& sourceFolder,
                                  const fs::path& destinationFolder, platform::JobSink& sink);

} // namespace Vantrim::profiles
