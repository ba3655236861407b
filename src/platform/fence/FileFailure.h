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
// Why a step failed, as far as the player can do something about it. The
// order is the order in which advice for several reasons is given.
enum class FailureReason {
    InUse,        // the game (or another program) holds the file
    NoPermission, // the user may not change the entry
    ReadOnly,     // the file system takes no writes
    DiskFull,     // no space left, or the user's quota used up
    MountPoint,   // another file system is mounted where a folder would go
    Other,
};

// The reason of `error`. `onFolder` tells that the entry is a folder: a busy
// folder is a mount point, a busy file one in use.
FailureReason failureReason(const std::error_code& error, bool onFolder);
// The reason of a failed step; a step on a folder (listing, opening or
// deleting one) counts as on a folder.
FailureReason failureReason(const FileFailure& failure);

// The game's folder a job changes: the per-user folder, below the user's
// Documents folder (every job but the movies'), or the install folder.
enum class JobFolder { PerUser, Install };

// What the advice on a failure depends on beyond the failure itself
// (systemFacts() in RegistrySource.h reads them).
struct SystemFacts {
    bool windows = false;
    // Windows Security's Controlled folder access blocks untrusted programs
    // from changing files in Documents.
    bool controlledFolderAccessOn = false;
};

// What the player can do about a failure of that reason, as one sentence in
// the program's words; empty when there is nothing to add to the reason
// (and for a step refused at a link).
std::string adviceText(FailureReason reason);

// What Windows adds to that advice, as one sentence, for a step of a job in
// `folder` that was denied: in the install folder, which Windows protects,
// to start Vantrim as administrator; below Documents while Controlled
// folder access is on, to allow Vantrim there. Empty otherwise, elsewhere
// than on Windows, and for a step refused at a link.
std::string windowsAdviceText(FailureReason reason, JobFolder folder, const SystemFacts& facts);
std::string windowsAdviceText(const FileFailure& failure, JobFolder folder, const SystemFacts& facts);

// The advice on a failed step in the per-user folder: adviceText of its
// reason, then on a line of its own what Windows adds (with this system's
// facts); empty when there is neither.
std::string adviceText(const FileFailure& failure);

// The reasons of several failures in the per-user folder, to advise on each
// once, in a fixed order.
class FailureReasons {
public:
    void add(FailureReason reason) { seen_ |= 1u << static_cast<unsigned>(reason); }
    void add(const FileFailure& failure)
    {
        if (!failure.throughLink())
            add(failureReason(failure));
    }
    // One advice text per line for each reason seen, each after a line
    // feed, what Windows adds to a reason's advice on a line after it;
    // empty when none has advice.
    std::string adviceLines() const;

private:
    unsigned seen_ = 0;
};

// The error of a create or a rename that found its name taken.
bool isExistsError(const std::error_code& error);

// The system's description of an error code on one line, without trailing
// white space.
std::string systemErrorText(const std::error_code& error);

} // namespace Vantrim::platform
