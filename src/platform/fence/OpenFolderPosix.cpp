// OpenFolder on Linux: descriptors, and the *at calls relative to them.
#include "OpenFolder.h"

#include "FileSystem.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Vantrim::platform {

namespace {

// The writers' lock file of a folder (tryLockWriters).
constexpr char writersLockName[] = "Vantrim.lock";

// Opens the folder `name` relative to `at`, retried when a signal interrupts.
int openFolderAt(int at, const char* name, int flags)
{
    int fd;
    do
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The id of the mount that what `fd` holds is on: from statx (Linux 5.8),
// else from the descriptor's entry in /proc/self/fdinfo (Linux 3.15);
// nullopt when neither tells.
std::optional<std::uint64_t> mountIdOf(int fd)
{
    struct statx status;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) == 0
        && (status.stx_mask & STATX_MNT_ID))
        return status.stx_mnt_id;
    char infoPath[64];
    std::snprintf(infoPath, sizeof infoPath, "/proc/self/fdinfo/%d", fd);
    const int info = ::open(infoPath, O_RDONLY | O_CLOEXEC);
    if (info < 0)
        return std::nullopt;
    char text[1024];
    const ssize_t length = ::read(info, text, sizeof text - 1);
    ::close(info);
    if (length <= 0)
        return std::nullopt;
    text[length] = '\0';
    const char* field = std::strstr(text, "\nmnt_id:");
    if (!field)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long id = std::strtoull(field + 8, &end, 10);
    return end != field + 8 ? std::optional<std::uint64_t>(id) : std::nullopt;
}

// Opens the folder `name` of the open folder `at`, on the mount `at` is on.
// A link there fails (ELOOP), and so does a mount point, with
// mountPointError(): below a root a mount counts as a link, a bind mount of
// the same file system too, which keeps the device number, so only the
// mount itself tells. openat2's RESOLVE_NO_XDEV (Linux 5.6) refuses the
// crossing in the lookup itself. Where the kernel or a sandbox's filter
// lacks openat2, the folder is opened as before and kept only when its mount
// id is `at`'s; when no mount id can be read either, it is refused: a mount
// point cannot be told apart, so no folder is entered.
int openFolderOnSameMount(int at, const char* name, std::error_code& ec)
{
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS;
    long fd;
    do
        fd = ::syscall(SYS_openat2, at, name, &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ec.clear();
        return static_cast<int>(fd);
    }
    const int error = errno;
    // EPERM: container filters of the time before openat2 refuse a call
    // they do not know with it; the plain open below still says when the
    // folder itself is refused.
    if (error != ENOSYS && error != EPERM) {
        ec = error == EXDEV ? mountPointError() : std::error_code(error, std::generic_category());
        return -1;
    }
    const int folder = openFolderAt(at, name, O_NOFOLLOW);
    if (folder < 0) {
        ec = lastSystemError();
        return -1;
    }
    const std::optional<std::uint64_t> here = mountIdOf(at);
    const std::optional<std::uint64_t> there = mountIdOf(folder);
    if (here && there && *here == *there) {
        ec.clear();
        return folder;
    }
    ::close(folder);
    ec = here && there ? mountPointError() : std::make_error_code(std::errc::function_not_supported);
    return -1;
}

// The error of deleting the entry `name` of the folder `at`: EBUSY at a
// mount point (a file can be mounted on as well as a folder) becomes
// mountPointError(), which says why.
std::error_code removalError(int at, const char* name)
{
    std::error_code ec = lastSystemError();
    struct statx status;
    if (ec == std::errc::device_or_resource_busy
        && ::statx(at, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) == 0
        && (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return mountPointError();
    return ec;
}

} // namespace

OpenFolder::~OpenFolder()
{
    if (!isOpen())
        return;
    ::close(fd_);
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : path_(std::move(other.path_))
{
    fd_ = std::exchange(other.fd_, -1);
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept
{
    // The other object closes what this one held.
    std::swap(path_, other.path_);
    std::swap(fd_, other.fd_);
    return *this;
}

bool OpenFolder::isOpen() const
{
    return fd_ >= 0;
}

OpenFolder OpenFolder::open(const fs::path& path, FileFailure& failure)
{
    OpenFolder folder;
    folder.path_ = path;
    folder.fd_ = openFolderAt(AT_FDCWD, path.c_str(), 0);
    if (folder.fd_ < 0) {
        failure = {FileOp::OpenFolder, path, lastSystemError()};
        return folder;
    }
    failure = {};
    return folder;
}

OpenFolder OpenFolder::openSubfolder(const EntryName& name, FileFailure& failure) const
{
    OpenFolder folder;
    folder.path_ = pathOf(name);
    std::error_code ec;
    folder.fd_ = openFolderOnSameMount(fd_, name.c_str(), ec);
    if (ec)
        failure = {FileOp::OpenFolder, folder.path_, ec};
    else
        failure = {};
    return folder;
}

OpenFolder OpenFolder::openSubfolderForReading(const EntryName& name, FileFailure& failure) const
{
    OpenFolder folder;
    folder.path_ = pathOf(name);
    if (auto ec = injectedFault(FileOp::OpenFolder, folder.path_)) {
        failure = {FileOp::OpenFolder, folder.path_, ec};
        return folder;
    }
    folder.fd_ = openFolderAt(fd_, name.c_str(), 0);
    failure = folder.fd_ < 0 ? FileFailure{FileOp::OpenFolder, folder.path_, lastSystemError()} : FileFailure{};
    return folder;
}

std::optional<OpenFolder::Identity> OpenFolder::identity() const
{
    struct stat status;
    if (fd_ < 0 || ::fstat(fd_, &status) != 0)
        return std::nullopt;
    return Identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<fs::path> OpenFolder::linkTarget(const EntryName& name) const
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(fd_, name.c_str(), target.data(), target.size());
        if (length < 0)
            return std::nullopt; // no link (EINVAL), or gone
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    const fs::path leadsTo(target);
    return leadsTo.is_absolute() ? leadsTo : (path_ / leadsTo).lexically_normal();
}

NativeHandle OpenFolder::openFileForReading(const EntryName& name, std::error_code& ec) const
{
    // Non-blocking, so a named pipe in a file's place fails or reads empty
    // instead of holding the window forever; regular files ignore the flag.
    int fd;
    do
        fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    ec = fd < 0 ? lastSystemError() : std::error_code();
    return fd;
}

NativeHandle OpenFolder::createFile(const EntryName& name, std::error_code& ec) const
{
    int fd;
    do
        fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    ec = fd < 0 ? lastSystemError() : std::error_code();
    return fd;
}

std::error_code OpenFolder::checkReplaceable(const EntryName& name) const
{
    struct stat status;
    if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(status.st_mode)
        || S_ISLNK(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::is_a_directory);
    return std::make_error_code(std::errc::file_exists);
}

std::error_code OpenFolder::refuseReadOnly(const EntryName& name) const
{
    // A file the player made read-only stays as it is, as it would on Windows.
    const std::optional<unsigned> permissions = filePermissions(name);
    return permissions && !(*permissions & S_IWUSR) ? std::make_error_code(std::errc::permission_denied)
                                                    : std::error_code();
}

std::optional<unsigned> OpenFolder::filePermissions(const EntryName& name) const
{
    struct stat status;
    if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_mode & 07777;
}

std::optional<OpenFolder::FileOwner> OpenFolder::ownerFor(const EntryName& name) const
{
    struct stat status;
    if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
        return FileOwner{status.st_uid, status.st_gid, status.st_mode & 07777};
    if (::fstat(fd_, &status) == 0)
        return FileOwner{status.st_uid, status.st_gid, std::nullopt};
    return std::nullopt;
}

std::error_code OpenFolder::renameEntry(const EntryName& from, const EntryName& to, bool replace,
                                        NativeHandle file) const
{
    if (auto ec = injectedFault(replace ? FileOp::Replace : FileOp::Rename, replace ? pathOf(to) : pathOf(from)))
        return ec;
    (void)file;
    if (replace)
        return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? std::error_code() : lastSystemError();
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    std::error_code ec = lastSystemError();
    if (ec != std::errc::invalid_argument && ec != std::errc::function_not_supported
        && ec != std::errc::operation_not_supported)
        return ec;
    // A file system without a rename that never replaces: a folder is moved
    // over an empty folder made for it here, which fails when anything else
    // holds the name; a file is linked to its new name, which never replaces,
    // and then loses its old one.
    struct stat status;
    if (::fstatat(fd_, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return lastSystemError();
    if (!S_ISDIR(status.st_mode)) {
        if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0)
            return lastSystemError();
        return ::unlinkat(fd_, from.c_str(), 0) == 0 ? std::error_code() : lastSystemError();
    }
    if (::mkdirat(fd_, to.c_str(), 0700) != 0)
        return lastSystemError();
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) {
        ec = lastSystemError();
        ::unlinkat(fd_, to.c_str(), AT_REMOVEDIR);
        return ec;
    }
    return {};
}

std::error_code OpenFolder::sync() const
{
    return ::fsync(fd_) == 0 ? std::error_code() : lastSystemError();
}

std::error_code OpenFolder::tryLockWriters(NativeHandle& lockFile) const
{
    lockFile = noHandle;
    // Each round that finds the file gone or replaced follows another job
    // that let go meanwhile; past a few, it counts as held elsewhere.
    for (int round = 0; round < 16; ++round) {
        // The lock file of a job under way, or one left by a job that died;
        // else a new one, created exclusively.
        int fd;
        do
            fd = ::openat(fd_, writersLockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno == ENOENT) {
            do
                fd = ::openat(fd_, writersLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                              0600);
            while (fd < 0 && errno == EINTR);
            if (fd < 0 && errno == EEXIST)
                continue; // another job made it meanwhile: take that one
            // Open to those who may write the folder, and to them alone: the
            // folder's group or others, where they may write it, may lock it
            // too (the mask of new files set aside; the group only where this
            // user may hand the file to it), and one who may only read the
            // folder can never open it, so never lock it.
            struct stat folder;
            if (fd >= 0 && ::fstat(fd_, &folder) == 0) {
                const bool groupWrites = (folder.st_mode & S_IWGRP) && ::fchown(fd, -1, folder.st_gid) == 0;
                ::fchmod(fd, 0600 | (groupWrites ? 0060 : 0) | ((folder.st_mode & S_IWOTH) ? 0006 : 0));
            }
        }
        if (fd < 0)
            return lastSystemError();
        struct stat held;
        std::error_code ec;
        if (::fstat(fd, &held) != 0)
            ec = lastSystemError();
        else if (!S_ISREG(held.st_mode))
            ec = std::make_error_code(std::errc::not_supported); // a pipe or device the player put there
        if (ec) {
            ::close(fd);
            return ec;
        }
        struct flock range{};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        int result;
        do
            result = ::fcntl(fd, F_OFD_SETLK, &range);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            ::close(fd);
            return error == EAGAIN || error == EACCES ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                                      : std::error_code(error, std::generic_category());
        }
        // The holder before us removes the file before it lets go: locked
        // after that, this is a file nobody else looks at any more, and the
        // lock is taken again on the one the name now holds.
        struct stat named;
        if (::fstatat(fd_, writersLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino) {
            lockFile = fd;
            return {};
        }
        ::close(fd);
    }
    return std::make_error_code(std::errc::resource_unavailable_try_again);
}

void OpenFolder::unlockWriters(NativeHandle lockFile) const
{
    if (lockFile == noHandle)
        return;
    // Removed while still locked, so that a job waiting on this file finds
    // it gone and takes the next one (see tryLockWriters).
    if (isOpen())
        ::unlinkat(fd_, writersLockName, 0);
    ::close(lockFile);
}

std::vector<FolderEntry> OpenFolder::list(FileFailure& failure) const
{
    std::vector<FolderEntry> entries;
    std::error_code ec = injectedFault(FileOp::ListFolder, path_);
    failure = ec ? FileFailure{FileOp::ListFolder, path_, ec} : FileFailure{};
    if (ec)
        return entries;
    // A descriptor of its own for the listing, so that its position is not
    // shared with this one's.
    const int listFd = openFolderAt(fd_, ".", 0);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        failure = {FileOp::ListFolder, path_, lastSystemError()};
        if (listFd >= 0)
            ::close(listFd);
        return entries;
    }
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (!found) {
            if (errno)
                failure = {FileOp::ListFolder, path_, lastSystemError()};
            break;
        }
        const char* name = found->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        FolderEntry entry{name};
        unsigned char type = found->d_type;
        struct stat status;
        if (type == DT_UNKNOWN && ::fstatat(fd_, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
        if (type == DT_DIR) {
            entry.type = FolderEntry::Type::Folder;
        } else if (type == DT_LNK) {
            entry.type = FolderEntry::Type::Link;
            // Only what the link leads to is looked at, never entered.
            entry.linkToFolder = ::fstatat(fd_, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return entries;
}

FileFailure OpenFolder::removeEntry(const EntryName& name) const
{
    // The entry's full path only for a fault hook, or a failure: a cache
    // deletes many thousands of files here.
    std::error_code ec = faultHookInstalled() ? injectedFault(FileOp::RemoveFile, pathOf(name)) : std::error_code();
    if (!ec) {
        // unlinkat removes a link itself, never its target, and refuses a
        // folder; asking what the entry is first would cost a call per file.
        if (::unlinkat(fd_, name.c_str(), 0) != 0) {
            ec = removalError(fd_, name.c_str());
            struct stat status;
            if ((ec == std::errc::is_a_directory || ec == std::errc::operation_not_permitted)
                && ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
                ec = std::make_error_code(std::errc::is_a_directory);
        }
    }
    return ec ? FileFailure{FileOp::RemoveFile, pathOf(name), ec} : FileFailure{};
}

std::error_code OpenFolder::removeEmptyFolder(const EntryName& name, const std::vector<FolderEntry>& removed) const
{
    (void)removed;
    // A link put there meanwhile is refused (not a folder), as is a folder
    // that is not empty.
    return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 ? std::error_code() : removalError(fd_, name.c_str());
}

bool OpenFolder::isNotARealFolder(const std::error_code& ec)
{
    return ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::not_a_directory;
}

} // namespace Vantrim::platform
