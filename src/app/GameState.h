#pragma once
// What the pages share: the game's folders the start-up found, the folder
// "Find BF2 Folder" verified, the profile table and the cache jobs' count.
// The frame owns it and hands it to every page.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Vantrim {

struct GameState {
    std::filesystem::path perUserFolder; // empty until discovery sets it
    // Where the movie folder is sought: the trusted root the player chose
    // (or the registry named), and the subfolder of it that the "mods" rule
    // selected (empty: the root itself), never gone through when a link.
    std::filesystem::path movieRoot;
    std::filesystem::path movieSubfolder;
    bool installFolderVerified = false; // "Find BF2 Folder" verified a folder in this run
    bool profilesListed = false;        // the profile lists have been filled
    std::vector<std::filesystem::path> profiles; // entry k: General.con of list entry k
    // entry k: the name Profile.con gave list entry k, which a job checks
    // again through the folder it opens (ProfileEntry::profileName)
    std::vector<std::optional<std::string>> profileNames;
    int itemCount = 0;                  // item counter of the cache jobs

    std::filesystem::path movieSearchFolder() const
    {
        return movieSubfolder.empty() ? movieRoot : movieRoot / movieSubfolder;
    }
    void setMovieSearchFolder(const std::filesystem::path& root, const std::filesystem::path& subfolder = {})
    {
        movieRoot = root;
        movieSubfolder = subfolder;
    }
};

} // namespace Vantrim
