#include "OpenFolder.h"

#include "FileSystem.h"

#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Vantrim::platform {

namespace {

#ifdef _WIN32

// Opens `name` relative to the open folder `parent`, never following a
// reparse point there: a link is opened as the link itself.
HANDLE openRelative(void* parent, const EntryName& name, ACCESS_MASK access, ULONG options, std::error_code& ec)
{
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, static_cast<HANDLE>(parent), nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS result = NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &status, nullptr, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
        options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    if (result < 0) {
        ec = {static_cast<int>(RtlNtStatusToDosError(result)), std::system_category()};
        return nullptr;
    }
    ec.clear();
    return handle;
}

// The attributes of what the handle holds, as the handle sees it.
bool attributesOf(HANDLE handle, DWORD& attributes, std::error_code& ec)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        ec = lastSystemError();
        return false;
    }
    attributes = tag.FileAttributes;
    return true;
}

// Marks what the handle holds for deletion. POSIX semantics take the name
// away at once, even while another program holds the file open with delete
// sharing; where the system lacks them (older Windows, Wine), the plain
// disposition deletes it when its last handle closes.
std::error_code deleteThrough(HANDLE handle)
{
    // FileDispositionInfoEx and its flags, which the headers declare only
    // when building for Windows 10 1607 or later.
    constexpr auto dispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    constexpr DWORD deleteFlag = 0x1;
    constexpr DWORD posixSemanticsFlag = 0x2;
    DWORD posix = deleteFlag | posixSemanticsFlag; // FILE_DISPOSITION_INFO_EX
    if (SetFileInformationByHandle(handle, dispositionInfoEx, &posix, sizeof posix))
        return {};
    FILE_DISPOSITION_INFO plain{TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof plain))
        return {};
    return lastSystemError();
}

// Opens `name` for deletion and deletes it when it is what `folder` asks for:
// a real folder only when `folder`, anything else only when not. The handle
// decides, not the listing, so an entry swapped meanwhile is refused.
std::error_code deleteRelative(void* parent, const EntryName& name, bool folder)
{
    std::error_code ec;
    HANDLE handle = openRelative(parent, name, DELETE | FILE_READ_ATTRIBUTES, folder ? FILE_DIRECTORY_FILE : 0, ec);
    if (!handle)
        return ec;
    DWORD attributes = 0;
    if (attributesOf(handle, attributes, ec)) {
        const bool realFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (realFolder != folder)
            ec = std::make_error_code(folder ? std::errc::not_a_directory : std::errc::is_a_directory);
        else
            ec = deleteThrough(handle);
    }
    CloseHandle(handle);
    return ec;
}

#else

// Opens the folder `name` relative to `at`, retried when a signal interrupts.
int openFolderAt(int at, const char* name, int flags)
{
    int fd;
    do
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

#endif

// The error of opening, as a folder, an entry that is a link or a file.
bool notARealFolder(const std::error_code& ec)
{
#ifdef _WIN32
    if (ec.category() == std::system_category() && ec.value() == ERROR_DIRECTORY)
        return true;
#endif
    return ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::not_a_directory;
}

} // namespace

OpenFolder::~OpenFolder()
{
    if (!isOpen())
        return;
#ifdef _WIN32
    CloseHandle(static_cast<HANDLE>(handle_));
#else
    ::close(fd_);
#endif
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : path_(std::move(other.path_))
{
#ifdef _WIN32
    handle_ = std::exchange(other.handle_, nullptr);
#else
    fd_ = std::exchange(other.fd_, -1);
#endif
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept
{
    // The other object closes what this one held.
    std::swap(path_, other.path_);
#ifdef _WIN32
    std::swap(handle_, other.handle_);
#else
    std::swap(fd_, other.fd_);
#endif
    return *this;
}

bool OpenFolder::isOpen() const
{
#ifdef _WIN32
    return handle_ != nullptr;
#else
    return fd_ >= 0;
#endif
}

OpenFolder OpenFolder::open(const fs::path& path, std::error_code& ec)
{
    OpenFolder folder;
    folder.path_ = path;
#ifdef _WIN32
    HANDLE handle = CreateFileW(win32Path(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ec = lastSystemError();
        return folder;
    }
    folder.handle_ = handle;
#else
    folder.fd_ = openFolderAt(AT_FDCWD, path.c_str(), 0);
    if (folder.fd_ < 0) {
        ec = lastSystemError();
        return folder;
    }
#endif
    ec.clear();
    return folder;
}

OpenFolder OpenFolder::openSubfolder(const EntryName& name, std::error_code& ec) const
{
    OpenFolder folder;
    folder.path_ = pathOf(name);
#ifdef _WIN32
    HANDLE handle = openRelative(handle_, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE, ec);
    if (!handle)
        return folder;
    DWORD attributes = 0;
    if (!attributesOf(handle, attributes, ec) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!ec)
            ec = std::make_error_code(std::errc::too_many_symbolic_link_levels); // as Linux says of a link
        CloseHandle(handle);
        return folder;
    }
    folder.handle_ = handle;
#else
    folder.fd_ = openFolderAt(fd_, name.c_str(), O_NOFOLLOW); // a link there fails (ELOOP)
    if (folder.fd_ < 0) {
        ec = lastSystemError();
        return folder;
    }
#endif
    ec.clear();
    return folder;
}

std::vector<FolderEntry> OpenFolder::list(std::error_code& ec) const
{
    std::vector<FolderEntry> entries;
    ec = injectedFault(FileOp::ListFolder, path_);
    if (ec)
        return entries;
#ifdef _WIN32
    alignas(LONGLONG) static thread_local char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(static_cast<HANDLE>(handle_), request, buffer, sizeof buffer)) {
            if (GetLastError() != ERROR_NO_MORE_FILES)
                ec = lastSystemError();
            return entries;
        }
        request = FileIdBothDirectoryInfo;
        for (const char* at = buffer;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            EntryName name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                FolderEntry entry{std::move(name)};
                if (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    entry.type = FolderEntry::Type::Link;
                    entry.linkToFolder = info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
                } else if (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    entry.type = FolderEntry::Type::Folder;
                }
                entries.push_back(std::move(entry));
            }
            if (!info->NextEntryOffset)
                break;
            at += info->NextEntryOffset;
        }
    }
#else
    // A descriptor of its own for the listing, so that its position is not
    // shared with this one's.
    const int listFd = openFolderAt(fd_, ".", 0);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (!dir) {
        ec = lastSystemError();
        if (listFd >= 0)
            ::close(listFd);
        return entries;
    }
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(dir);
        if (!found) {
            if (errno)
                ec = lastSystemError();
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
#endif
    return entries;
}

RemoveFailure OpenFolder::removeEntry(const EntryName& name) const
{
    std::error_code ec = injectedFault(FileOp::RemoveFile, pathOf(name));
    if (!ec) {
#ifdef _WIN32
        ec = deleteRelative(handle_, name, false);
#else
        // unlinkat removes a link itself, never its target, and refuses a
        // folder; asking what the entry is first would cost a call per file.
        if (::unlinkat(fd_, name.c_str(), 0) != 0) {
            ec = lastSystemError();
            struct stat status;
            if ((ec == std::errc::is_a_directory || ec == std::errc::operation_not_permitted)
                && ::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
                ec = std::make_error_code(std::errc::is_a_directory);
        }
#endif
    }
    return ec ? RemoveFailure{pathOf(name), ec} : RemoveFailure{};
}

std::error_code OpenFolder::removeEmptyFolder(const EntryName& name) const
{
#ifdef _WIN32
    return deleteRelative(handle_, name, true);
#else
    // A link put there meanwhile is refused (not a folder), as is a folder
    // that is not empty.
    return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 ? std::error_code() : lastSystemError();
#endif
}

bool OpenFolder::isNotARealFolder(const std::error_code& ec)
{
    return notARealFolder(ec);
}

RemoveFailure OpenFolder::remove(const FolderEntry& entry) const
{
    return entry.type == FolderEntry::Type::Folder ? removeTree(entry.name) : removeEntry(entry.name);
}

} // namespace Vantrim::platform
