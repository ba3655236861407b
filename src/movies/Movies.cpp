#include "Movies.h"

#include "discovery/Discovery.h"
#include "platform/FileSystem.h"
#include "platform/SafeDelete.h"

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

std::string disableMovies(const fs::path& bf2Dir)
{
    const fs::path from = movieFolder(bf2Dir);
    const fs::path to = disabledMovieFolder(bf2Dir);
    std::error_code ec;
    // A rename onto an existing empty folder would silently replace it.
    if (fs::exists(fs::symlink_status(to, ec)))
        return platform::pathText(to) + " already exists";
    ec = platform::injectedFault(platform::FileOp::Rename, from);
    if (!ec)
        fs::rename(from, to, ec);
    return ec ? platform::pathText(from) + ": " + platform::systemErrorText(ec) : std::string();
}

FindResult findModsFolder(const fs::path& picked)
{
    FindResult result;
    result.match = discovery::firstModsSubfolder(picked, result.error);
    return result;
}

} // namespace Vantrim::movies
