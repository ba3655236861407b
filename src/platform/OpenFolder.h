#pragma once
// A folder held open by the system, and everything the cache jobs do below
// it done relative to that handle: listing, opening a subfolder, deleting.
// A name is looked up in the folder the handle holds, whatever happens to
// the path meanwhile, and a link found below it is never followed: opening
// a subfolder refuses a link, and deletion removes a link as the entry it is.
// On Linux: openat(O_DIRECTORY|O_NOFOLLOW), fdopendir, fstatat
// (AT_SYMLINK_NOFOLLOW) and unlinkat. On Windows: handles opened relative to
// the folder's handle with FILE_OPEN_REPARSE_POINT, listed with
// GetFileInformationByHandleEx and deleted through the handle
// (SetFileInformationByHandle). Every step asks the failure seam first, with
// the entry's full path.

#include "SafeDelete.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace Vantrim::platform {

namespace fs = std::filesystem;

// An entry's name within its folder, in the system's own form.
using EntryName = fs::path::string_type;

struct FolderEntry {
    enum class Type {
        File,   // a file, or anything else that is neither a folder nor a link
        Folder, // a real folder
        Link,   // a symbolic link; on Windows any reparse point, junctions included
    };
    EntryName name;
    Type type = Type::File;
    // For a link: it leads to a folder (it is never entered all the same).
    bool linkToFolder = false;

    // A folder, or a link to one: what the cache jobs count as a subfolder.
    bool isSubfolder() const { return type == Type::Folder || linkToFolder; }
};

class OpenFolder {
public:
    OpenFolder() = default;
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // Opens the folder at `path`. A link there is followed: the player may
    // have linked the cache folder itself elsewhere. Nothing below is.
    static OpenFolder open(const fs::path& path, std::error_code& ec);

    bool isOpen() const;
    const fs::path& path() const { return path_; }
    fs::path pathOf(const EntryName& name) const { return path_ / name; }

    // The real subfolder `name`; a link there (or anything but a folder) is
    // refused with an error.
    OpenFolder openSubfolder(const EntryName& name, std::error_code& ec) const;

    // The entries, "." and ".." left out, in the order the system lists them.
    std::vector<FolderEntry> list(std::error_code& ec) const;

    // Deletes the file or link `name`; a real folder is refused.
    RemoveFailure removeEntry(const EntryName& name) const;

    // Deletes `name` with everything in it. A link, there or anywhere below,
    // is removed as a link. Goes on past an entry it cannot delete and
    // reports the first failure. Any depth, with a bounded number of folders
    // held open (TreeRemoval.cpp).
    RemoveFailure removeTree(const EntryName& name) const;

    // Deletes a listed entry as what the listing said it is: a real folder
    // with removeTree, anything else with removeEntry, so that a link is
    // never opened as a folder. (Wine resolves a link on opening even when
    // asked not to; Windows and Linux refuse, which closes the race of a
    // folder swapped for a link after the listing.)
    RemoveFailure remove(const FolderEntry& entry) const;

private:
    // The walk of removeTree, which closes and reopens the folders it holds.
    friend class TreeRemoval;

    // Deletes the empty real folder `name`.
    std::error_code removeEmptyFolder(const EntryName& name) const;
    // Whether openSubfolder failed because the entry is a link or a file.
    static bool isNotARealFolder(const std::error_code& ec);

    fs::path path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

} // namespace Vantrim::platform
