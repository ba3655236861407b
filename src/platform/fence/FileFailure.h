#pragma once
// The one way a file or folder step tells that it failed: which step, on
// which entry, the system's error, and, when the step was refused at a link,
// where that link leads, or that it stands on a mount point. Plain standard
// C++: no toolkit types.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace Vantrim::platform {

namespace fs = std::filesystem;

enum class FileOp {
    ListFolder,   // listing a folder's entries
    OpenFolder,   // opening a folder to act in it
    OpenRead,     // opening a file for reading
    Read,         // reading from an open file
    OpenWrite,    // creating or truncating a file for writing
    Write,        // writing or flushing to an open file
    RemoveFile,   // deleting one file or link
    RemoveFolder, // deleting a folder with everything in it
    Rename,       // renaming a file or folder within its parent
    Replace,      // replacing one file by another in one step
    CopyFile,     // copying a file
    Sync,         // flushing a file's or a folder's data to disk
    LockFolder,   // taking a folder's writers' lock, held by another copy of the program
};

// A step that failed: which step, on which entry (the file or folder it
// acted on, or the entry inside a folder that stopped it), and the system's
// error. An empty error means the step succeeded.
struct FileFailure {
    FileOp op = FileOp::OpenRead;
    fs::path path;
    std::error_code error;
    // Set when the step was refused because `path` is a link that it would
    // have gone through: where the link leads (empty when unreadable).
    std::optional<fs::path> linkTarget;

    FileFailure() = default;
    FileFailure(FileOp op, fs::path path, std::error_code error, std::optional<fs::path> linkTarget = std::nullopt)
        : op(op), path(std::move(path)), error(error), linkTarget(std::move(linkTarget))
    {
    }

    explicit operator bool() const { return static_cast<bool>(error); }
    bool throughLink() const { return linkTarget.has_value(); }
    // The file, or a folder on its path, does not exist.
    bool notFound() const;
    // The step was refused because another file system is mounted on
    // `path`: below a root a mount point counts as a link and is never
    // entered (the error is mountPointError()).
    bool atMountPoint() const;
    // One line naming the step, the entry and the reason, in UTF-8.
    std::string describe() const;
};

// Steps the program itself refuses, beside the system's own errors; each
// has one text of its own.
enum class Refusal {
    MountPoint = 1,  // "another file system is mounted there"
    NotAFullPath,    // a game folder that is not set, or not a full path
    NotARegularFile, // a device, pipe, socket or folder where a file is read
    FolderMoved,     // a folder found moved while it was being deleted
};
std::error_code refusalError(Refusal refusal);

// The error of a step refused at a mount point.
inline std::error_code mountPointError()
{
    return refusalError(Refusal::MountPoint);
}
// The error of a create or a rename that found its name taken.
bool isExistsError(const std::error_code& error);

// The system's description of an error code on one line, without trailing
// white space.
std::string systemErrorText(const std::error_code& error);

} // namespace Vantrim::platform
