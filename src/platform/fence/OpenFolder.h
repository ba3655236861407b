#pragma once
// A folder held open by the system, and everything the jobs do below it done
// relative to that handle: listing, opening a subfolder, reading, creating,
// renaming, deleting.
// A name is looked up in the folder the handle holds, whatever happens to
// the path meanwhile, and a link found below it is never followed: opening
// a subfolder refuses a link, and deletion removes a link as the entry it is.
// A mount point below it counts as a link: it is never entered, and
// deletion leaves it and reports it (FileFailure::atMountPoint).
// On Linux: openat2(O_DIRECTORY|O_NOFOLLOW, RESOLVE_NO_XDEV), fdopendir,
// fstatat (AT_SYMLINK_NOFOLLOW) and unlinkat. On Windows: handles opened relative to
// the folder's handle with FILE_OPEN_REPARSE_POINT, listed with
// GetFileInformationByHandleEx, and deleted or renamed through the handle
// (NtSetInformationFile, with POSIX semantics where the system has them); a
// deletion or rename that another program's open handle stops for a moment
// is tried again for up to two seconds. Every step asks the failure seam first, with
// the entry's full path, and reports a failure as a FileFailure naming the
// step and the entry.

#include "FileFailure.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace Vantrim::platform {

namespace fs = std::filesystem;

// An entry's name within its folder, in the system's own form.
using EntryName = fs::path::string_type;

// The system's handle of an open file or folder.
#ifdef _WIN32
using NativeHandle = void*;
inline constexpr NativeHandle noHandle = nullptr;
#else
using NativeHandle = int;
inline constexpr NativeHandle noHandle = -1;
#endif

struct FolderEntry {
    enum class Type {
        File,   // a file, or anything else that is neither a folder nor a link
        Folder, // a real folder (or a mount point, which openSubfolder refuses)
        Link,   // a symbolic link; on Windows a symbolic link, junction or mount point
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

    // Opens the folder at `path`. Links on the way there are followed: the
    // game's folders are trusted roots that Wine and players put behind
    // links. Nothing below a root is followed. A failure is
    // FileOp::OpenFolder on `path`.
    static OpenFolder open(const fs::path& path, FileFailure& failure);

    // Opens the trusted root `root` (links on the way followed; an empty or
    // relative root is refused, see checkRoot), then each
    // component of the relative path `below` inside the folder opened
    // before, refusing a link or a mount point at every component. The jobs that write,
    // delete or rename reach their folder this way, once per job, and act
    // only relative to it. A failure is FileOp::OpenFolder on the folder
    // that could not be opened; at a link it carries where the link leads.
    static OpenFolder openBelow(const fs::path& root, const fs::path& below, FileFailure& failure);

    bool isOpen() const;
    const fs::path& path() const { return path_; }
    fs::path pathOf(const EntryName& name) const { return path_ / name; }

    // The real subfolder `name`; a link there (or anything but a folder) is
    // refused with an error, and so is a folder another file system is
    // mounted on (mountPointError()), a bind mount of this one included.
    // A failure is FileOp::OpenFolder on the entry.
    OpenFolder openSubfolder(const EntryName& name, FileFailure& failure) const;

    // The subfolder `name` opened for reading only: a link there is followed
    // (a player may keep a profile elsewhere and link it in), a mount point
    // is entered. Never for a folder a job writes in. A failure is
    // FileOp::OpenFolder on the entry.
    OpenFolder openSubfolderForReading(const EntryName& name, FileFailure& failure) const;

    // What tells two open folders apart whatever their paths: the device and
    // inode (Linux), the volume serial number and file ID (Windows).
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t file = 0;
        bool operator==(const Identity&) const = default;
    };
    // nullopt when the system does not tell.
    std::optional<Identity> identity() const;

    // Where the entry `name` leads when it is a link (an empty path when
    // that cannot be read); nullopt when it is no link.
    std::optional<fs::path> linkTarget(const EntryName& name) const;

    // Opens the file `name` for reading, never through a link: a link there
    // fails the open (too_many_symbolic_link_levels, as Linux says of one),
    // so a job never takes in, and then replaces, what a link leads to. The
    // handle is the caller's to close.
    NativeHandle openFileForReading(const EntryName& name, std::error_code& ec) const;
    // Creates the file `name` for writing, exclusively and never through a
    // link: anything already there fails the create. The handle is the
    // caller's to close; on Windows it may rename the file (renameEntry).
    NativeHandle createFile(const EntryName& name, std::error_code& ec) const;
    // What stands at `name` may be removed to make room for a new file: a
    // file or a link, or nothing. A folder, named pipe, socket or device is
    // refused with an error.
    std::error_code checkReplaceable(const EntryName& name) const;
    // The error of replacing the file `name` when the player made it
    // read-only; empty otherwise.
    std::error_code refuseReadOnly(const EntryName& name) const;
#ifndef _WIN32
    // The permissions of the regular file `name`, which a file taking its
    // place keeps; nullopt when there is no regular file there.
    std::optional<unsigned> filePermissions(const EntryName& name) const;

    // Whom a file taking the place of `name` belongs to: the owner, group
    // and permissions of the regular file there; with none there, the owner
    // and group of this folder. nullopt when neither can be read.
    struct FileOwner {
        unsigned user = 0;
        unsigned group = 0;
        std::optional<unsigned> permissions;
    };
    std::optional<FileOwner> ownerFor(const EntryName& name) const;
#endif
    // Renames the entry `from` to `to` within this folder. With `replace`,
    // a file at `to` is replaced in one step; without, nothing at `to` is
    // ever replaced and the rename fails instead. `from` is renamed as the
    // entry it is (a link stays a link). On Windows `file`, when given, is
    // an open handle of `from` with delete access, renamed through itself.
    std::error_code renameEntry(const EntryName& from, const EntryName& to, bool replace,
                                NativeHandle file = noHandle) const;
    // Flushes the folder's entries to disk, so that a rename lasts through a
    // crash (Linux; Windows writes them through on its own).
    std::error_code sync() const;

    // Takes the writers' lock of this folder without waiting (FolderLock.h
    // waits for it and releases it). Two holders never overlap: not two
    // processes, not two users, not two OpenFolders of one process; the lock
    // of a process that dies goes with it. Only someone who may write the
    // folder can take it, so a user who can merely read it never holds off
    // its writers. Both systems lock the file "Vantrim.lock" in the folder,
    // whose handle is `lockFile`, and remove it when they let go.
    // Linux: an open-file-description write lock (F_OFD_SETLK, F_WRLCK) on
    // that file opened for writing, created exclusively, readable and
    // writable by the owner and by the group and others only where they may
    // write the folder (or a leftover of a job that died, opened without
    // following a link);
    // after the lock, the name must still hold the locked file, else it is
    // taken again on the new one. Windows: the file created in the folder
    // with write and delete access, shared with nobody and deleted when its
    // handle closes.
    // A lock held elsewhere is errc::resource_unavailable_try_again.
    std::error_code tryLockWriters(NativeHandle& lockFile) const;
    // Releases what tryLockWriters took.
    void unlockWriters(NativeHandle lockFile) const;

    // The entries, "." and ".." left out, in the order the system lists them.
    // A failure is FileOp::ListFolder on this folder.
    std::vector<FolderEntry> list(FileFailure& failure) const;

    // Deletes the file or link `name`; a real folder is refused. A failure
    // is FileOp::RemoveFile on the entry.
    FileFailure removeEntry(const EntryName& name) const;

    // Deletes `name` with everything in it. A link, there or anywhere below,
    // is removed as a link; a mount point is never entered and stays, with
    // the folders above it, as a failure. Goes on past an entry it cannot delete and
    // reports the first failure, with the step and the full path of the
    // entry it failed on. Any depth, with a bounded number of folders held
    // open (TreeRemoval.cpp).
    FileFailure removeTree(const EntryName& name) const;

    // Deletes a listed entry as what the listing said it is: a real folder
    // with removeTree, anything else with removeEntry, so that a link is
    // never opened as a folder. (Wine resolves a link on opening even when
    // asked not to; Windows and Linux refuse, which closes the race of a
    // folder swapped for a link after the listing.)
    FileFailure remove(const FolderEntry& entry) const;

private:
    // The walk of removeTree, which closes and reopens the folders it holds.
    friend class TreeRemoval;

    // Deletes the empty real folder `name`. `removed` are the entries just
    // removed from it: while only they are left, pending deletion because
    // another program still has them open, it is tried again (Windows).
    std::error_code removeEmptyFolder(const EntryName& name, const std::vector<FolderEntry>& removed) const;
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
