#pragma once
// The profile jobs: listing the profiles, loading and applying a profile's
// favourites, "Clean History" and "Update Profile". Each takes the
// per-user folder, the profile's settings file or folders, and a sink; it
// writes its report there, hands over its boxes' words, and returns how it
// ended. The checks that come before a job (a profile selected, its files
// there: selectedSettingsFile) are the caller's.
//
// The jobs that change a profile take the name the profile list read in its
// Profile.con (ProfileEntry::profileName). Each opens the profile folder
// once (ProfileFolder.h), checks that it still holds that profile, and
// then acts through the open folder alone; a folder renamed or exchanged
// since the list was made changes nothing and is told in a box
// (profileMovedMessage). A replaced file that could not keep its owner,
// permissions, ACL or extended attributes, or whose replacement was
// followed by a failed step, is told in one line (the page's report, or the
// box of a page without one).

#include "Favourites.h"
#include "ProfileList.h"
#include "ProfileFolder.h"
#include "platform/jobs/JobSink.h"

#include <filesystem>
#include <optional>
#include <string>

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
                                    const std::optional<std::string>& profileName, const FavouriteRows& rows,
                                    platform::JobSink& sink);

// "Clean History": drops every server-history line of the settings file
// and writes "Removed: " and the server's name for each, on a report
// started afresh. `count` is the servers removed. With none to remove the
// file is left untouched.
platform::JobResult cleanHistory(const fs::path& perUserDir, const fs::path& settingsFile,
                                 const std::optional<std::string>& profileName, platform::JobSink& sink);

// "Update Profile": copies the settings files of the profile folder
// `sourceFolder` over those of `destinationFolder`, both below the per-user
// folder, adding "Moved File: " and each file copied to the report. `count`
// is the files copied. Both folders are opened before anything is copied;
// two that are one folder (told apart by identity, never by name: a link
// in the Profiles folder to another profile) copy nothing. The source may
// be a link: it is only read.
platform::JobResult updateProfile(const fs::path& perUserDir, const fs::path& sourceFolder,
                                  const std::optional<std::string>& sourceName, const fs::path& destinationFolder,
                                  const std::optional<std::string>& destinationName, platform::JobSink& sink);

} // namespace Vantrim::profiles
