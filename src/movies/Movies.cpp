#include "Movies.h"

#include "discovery/Discovery.h"
#include "platform/FileSystem.h"

namespace Vantrim::movies {

fs::path movieFolder(const fs::path& bf2Dir)
{
    return bf2Dir / "bf2" / "Movies";
}

fs::path disabledMovieFolder(const fs::path& bf2Dir)
{
    return bf2Dir / "bf2" / "bakMovies";
}

RenameRule renameRule(bool found, const fs::path& bf2Dir)
{
    if (bf2Dir.empty())
        return RenameRule::FindFirst; // a verified folder is never empty
    const bool moviesExist = platform::folderExists(movieFolder(bf2Dir));
    if (found && moviesExist)
        return RenameRule::Rename;
    return moviesExist ? RenameRule::Nothing : RenameRule::AlreadyDisabled;
}

platform::FileFailure disableMovies(const fs::path& bf2Dir)
{
    using platform::FileOp;
    platform::FileFailure opening;
    const platform::OpenFolder parent = platform::OpenFolder::openBelow(bf2Dir, "bf2", opening);
    if (opening)
        return opening;
    const platform::EntryName from = movieFolder(bf2Dir).filename().native();
    const platform::EntryName to = disabledMovieFolder(bf2Dir).filename().native();
    // Only the real movie folder is renamed; a link in its place, or in the
    // disabled name's, is named to the player instead.
    for (const platform::EntryName& name : {from, to}) {
        if (std::optional<fs::path> target = parent.linkTarget(name))
            return {FileOp::Rename, parent.pathOf(name), std::make_error_code(std::errc::too_many_symbolic_link_levels),
                    std::move(target)};
    }
    if (std::error_code ec = parent.renameEntry(from, to, false)) {
        // (Without a rename that never replaces, a folder moved over the
        // empty one made for it finds the name taken as "not empty".)
        if (platform::isExistsError(ec) || ec == std::errc::directory_not_empty)
            return {FileOp::Rename, parent.pathOf(to), std::make_error_code(std::errc::file_exists)};
        return {FileOp::Rename, parent.pathOf(from), ec};
    }
    return {};
}

FindResult findModsFolder(const fs::path& picked)
{
    FindResult result;
    result.match = discovery::firstModsSubfolder(picked, result.failure);
    return result;
}

} // namespace Vantrim::movies
