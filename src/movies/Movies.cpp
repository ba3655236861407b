#include "Movies.h"

#include "platform/fence/FileSystem.h"

#include <algorithm>

namespace Vantrim::movies {

using platform::EntryName;
using platform::FileFailure;
using platform::FileOp;
using platform::FolderEntry;
using platform::OpenFolder;

namespace {

EntryName entryName(std::string_view name)
{
    return EntryName(name.begin(), name.end());
}

// ASCII case-folding only: the names sought are ASCII, and no other
// character of a name folds onto an ASCII letter this way.
template <typename Char>
bool equalIgnoringCase(const std::basic_string<Char>& name, std::string_view wanted)
{
    const auto fold = [](auto c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                      [&](Char a, char b) { return fold(a) == fold(static_cast<Char>(b)); });
}

// A failure on the way that means there is nothing there: no movie folder.
bool meansMissing(const FileFailure& failure)
{
    return !failure.throughLink() && failure.notFound();
}

// The entries of `folder`; nullopt (with the failure in `lookup`) when it
// cannot be listed. The folder is open, so any failure is one to report.
std::optional<std::vector<FolderEntry>> listFolder(const OpenFolder& folder, MovieLookup& lookup)
{
    FileFailure failure;
    std::vector<FolderEntry> entries = folder.list(failure);
    if (failure) {
        lookup.failure = failure;
        return std::nullopt;
    }
    return entries;
}

// The folder the game means by `wanted` in `folder`, opened; a closed
// folder when there is none (a file of that name is no folder) or the
// lookup stopped, which `lookup` then tells.
OpenFolder openMatching(const OpenFolder& folder, std::string_view wanted, MovieLookup& lookup)
{
    const std::optional<std::vector<FolderEntry>> entries = listFolder(folder, lookup);
    if (!entries)
        return {};
    NameMatch match = matchName(*entries, wanted);
    if (!match.sameIgnoringCase.empty()) {
        lookup.ambiguousIn = folder.path();
        lookup.ambiguous = std::move(match.sameIgnoringCase);
        return {};
    }
    if (!match.entry || !match.entry->isSubfolder())
        return {};
    FileFailure failure;
    OpenFolder opened = folder.openSubfolder(match.entry->name, failure);
    if (failure) {
        // At a link (listed as one, or put there since), the player is told where it leads.
        failure.linkTarget = folder.linkTarget(match.entry->name);
        if (!meansMissing(failure))
            lookup.failure = failure;
        return {};
    }
    return opened;
}

} // namespace

NameMatch matchName(const std::vector<FolderEntry>& entries, std::string_view wanted)
{
    NameMatch match;
    const EntryName exact = entryName(wanted);
    for (const FolderEntry& entry : entries) {
        if (entry.name == exact) {
            match.entry = entry;
            match.sameIgnoringCase.clear();
            return match;
        }
        if (equalIgnoringCase(entry.name, wanted)) {
            if (!match.entry && match.sameIgnoringCase.empty())
                match.entry = entry;
            else
                match.entry.reset();
            match.sameIgnoringCase.push_back(entry.name);
        }
    }
    if (match.sameIgnoringCase.size() < 2)
        match.sameIgnoringCase.clear();
    std::sort(match.sameIgnoringCase.begin(), match.sameIgnoringCase.end());
    return match;
}

MovieLookup lookUpMovieFolder(const fs::path& root, const fs::path& subfolder)
{
    MovieLookup lookup;
    FileFailure failure;
    // The root is trusted as it is reached; the selected subfolder is not.
    const OpenFolder searchFolder = OpenFolder::openBelow(root, subfolder, failure);
    if (failure) {
        if (!meansMissing(failure))
            lookup.failure = failure;
        return lookup;
    }
    OpenFolder parent = openMatching(searchFolder, gameFolderName, lookup);
    if (!parent.isOpen())
        return lookup;
    const std::optional<std::vector<FolderEntry>> entries = listFolder(parent, lookup);
    if (!entries)
        return lookup;
    NameMatch movies = matchName(*entries, movieFolderName);
    if (!movies.sameIgnoringCase.empty()) {
        lookup.ambiguousIn = parent.path();
        lookup.ambiguous = std::move(movies.sameIgnoringCase);
        return lookup;
    }
    // Only a folder, or a link to one, is taken for the movie folder.
    if (movies.entry && movies.entry->isSubfolder())
        lookup.movies = std::move(movies.entry);
    const NameMatch disabled = matchName(*entries, disabledFolderName);
    if (disabled.entry && disabled.entry->name != entryName(disabledFolderName))
        lookup.disabledInOtherCase = disabled.entry->name;
    else if (!disabled.sameIgnoringCase.empty())
        lookup.disabledInOtherCase = disabled.sameIgnoringCase.front();
    lookup.parent = std::move(parent);
    return lookup;
}

RenameRule renameRule(bool found, const fs::path& root, const fs::path& subfolder, MovieLookup& lookup)
{
    if (root.empty())
        return RenameRule::FindFirst; // a verified folder is never empty
    lookup = lookUpMovieFolder(root, subfolder);
    if (lookup.missing())
        return RenameRule::AlreadyDisabled;
    return found ? RenameRule::Rename : RenameRule::Nothing;
}

FileFailure disableMovies(const MovieLookup& lookup)
{
    if (lookup.failure)
        return lookup.failure;
    const OpenFolder& parent = lookup.parent;
    if (!lookup.movies)
        return {FileOp::Rename, parent.pathOf(entryName(movieFolderName)),
                std::make_error_code(std::errc::no_such_file_or_directory)};
    if (!lookup.disabledInOtherCase.empty())
        return {FileOp::Rename, parent.pathOf(lookup.disabledInOtherCase), std::make_error_code(std::errc::file_exists)};
    const EntryName& from = lookup.movies->name;
    const EntryName to = entryName(disabledFolderName);
    // Only the real movie folder is renamed; a link in its place, or in the
    // disabled name's, is named to the player instead.
    for (const EntryName& name : {from, to}) {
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

std::optional<fs::path> firstModsSubfolder(const fs::path& folder)
{
    FileFailure failure;
    return firstModsSubfolder(folder, failure);
}

std::optional<fs::path> firstModsSubfolder(const fs::path& folder, FileFailure& failure)
{
    for (const fs::path& subfolder : platform::listSubfolders(folder, failure)) {
        if (platform::nameOf(subfolder).find("mods") != std::string::npos)
            return subfolder;
    }
    return std::nullopt;
}

FindResult findModsFolder(const fs::path& picked)
{
    FindResult result;
    result.match = firstModsSubfolder(picked, result.failure);
    return result;
}

} // namespace Vantrim::movies
