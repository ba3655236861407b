#include "SafeDelete.h"

#include "FileSystem.h"
#include "OpenFolder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Vantrim::platform {

namespace {

#ifdef _WIN32

// Removes a link (junction, symbolic link) through a handle opened
// on the link itself, never on its target. Nothing is removed when that
// handle turns out not to be a reparse point: the entry changed meanwhile, or
// the system resolved the link on opening (Wine does, and its RemoveDirectoryW
// removes an empty target folder instead of the link).
std::error_code removeLink(const fs::path& path)
{
    HANDLE link = CreateFileW(win32Path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (link == INVALID_HANDLE_VALUE)
        return lastSystemError();
    std::error_code ec;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!GetFileInformationByHandleEx(link, FileAttributeTagInfo, &tag, sizeof tag))
        ec = lastSystemError();
    else if (!isLinkReparsePoint(tag.FileAttributes, tag.ReparseTag))
        ec = std::error_code(ERROR_NOT_A_REPARSE_POINT, std::system_category());
    else if (!SetFileInformationByHandle(link, FileDispositionInfo, &disposition, sizeof disposition))
        ec = lastSystemError();
    CloseHandle(link); // the link goes when its last handle closes
    return ec;
}

// Removes a file or a reparse point.
std::error_code removeEntry(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(win32Path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastSystemError();
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(path))
        return removeLink(path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return std::make_error_code(std::errc::is_a_directory);
    return DeleteFileW(win32Path(path).c_str()) ? std::error_code() : lastSystemError();
}

#else

std::error_code removeEntry(const fs::path& path)
{
    // unlink removes a link itself, never its target, and refuses a folder;
    // asking what the entry is first would cost a second call per file.
    if (::unlink(path.c_str()) == 0)
        return {};
    const std::error_code error = lastSystemError();
    std::error_code ec;
    if ((error == std::errc::is_a_directory || error == std::errc::operation_not_permitted)
        && fs::is_directory(fs::symlink_status(path, ec)))
        return std::make_error_code(std::errc::is_a_directory);
    return error;
}

#endif

} // namespace

FileFailure removeFile(const fs::path& path)
{
    std::error_code ec = injectedFault(FileOp::RemoveFile, path);
    if (!ec)
        ec = removeEntry(path);
    return ec ? FileFailure{FileOp::RemoveFile, path, ec} : FileFailure{};
}

FileFailure removeTree(const fs::path& folder)
{
    if (isLink(folder))
        return removeFile(folder);
    // Everything below is deleted relative to the open parent: a folder
    // swapped for a link meanwhile is removed as the link, never entered.
    // A parent that cannot be opened keeps the folder from being deleted.
    FileFailure opening;
    const OpenFolder parent =
        OpenFolder::open(folder.has_parent_path() ? folder.parent_path() : fs::path("."), opening);
    if (opening)
        return {FileOp::RemoveFolder, folder, opening.error};
    return parent.removeTree(folder.filename().native());
}

} // namespace Vantrim::platform
