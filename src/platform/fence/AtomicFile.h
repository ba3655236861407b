#pragma once
// Reading a whole file, and writing a file that takes another's place in one
// step, so that the other file always holds either its old or its new
// content, whole. Plain standard C++ with POSIX or Win32; every step asks the
// failure seam first and reports a failure as a FileFailure.

#include "FileFailure.h"
#include "FileSystem.h"
#include "OpenFolder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vantrim::platform {

// The system's handle of an open file, closed when destroyed. While it is
// open, other programs may read the file but not write it (Windows).
class OpenFile {
public:
    OpenFile() = default;
    ~OpenFile() { close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // FileOp::OpenRead opens an existing file and never creates one. By path,
    // links on the way and at the file are followed (for callers that trust
    // the whole path); in an open folder, a link at the file is refused, the
    // failure carrying where it leads (throughLink()).
    // FileOp::OpenWrite creates a new file exclusively, never through a link
    // (O_CREAT|O_EXCL|O_NOFOLLOW; CREATE_NEW with FILE_FLAG_OPEN_REPARSE_POINT).
    // A file or link already at `path` is first removed as the entry it is,
    // without following it; a folder, named pipe, socket or device there
    // fails the create, and so does anything that appears there again before
    // the create.
    FileFailure open(FileOp op, const fs::path& path);
    // The same for the entry `name` of an open folder, relative to it.
    FileFailure open(FileOp op, const OpenFolder& folder, const EntryName& name);
    bool isOpen() const;
    // Closes the file; the error of a failed close, or an empty one.
    std::error_code close();

#ifdef _WIN32
    void* handle = nullptr;
#else
    int fd = -1;
#endif

private:
    FileFailure createExclusive(const OpenFolder& folder, const EntryName& name);
};

// A file open for reading.
class InputFile {
public:
    FileFailure open(const fs::path& path);
    FileFailure open(const OpenFolder& folder, const EntryName& name);
    const fs::path& path() const { return path_; }
    // Appends everything from the current position to the end to `bytes`;
    // fails as too large (leaving `bytes` as it was) past `limit` bytes.
    FileFailure readAll(std::string& bytes, std::uint64_t limit = UINT64_MAX);
    // Reads up to `room` bytes from the current position; `got` is 0 at the
    // file's end.
    FileFailure read(char* into, std::size_t room, std::size_t& got);
    // The size of a regular file; nullopt for anything else (a named pipe,
    // a device), which can only be read from start to end.
    std::optional<std::uint64_t> regularSize() const;
    // Reads up to `size` bytes at `offset` of a regular file, leaving the
    // current position where it was; fewer at the file's end.
    FileFailure readAt(std::uint64_t offset, char* into, std::size_t size, std::size_t& got);

private:
    FileFailure readNow(char* into, std::size_t room, std::size_t& got);

    fs::path path_;
    OpenFile file_;
};

// The whole content of `path`.
FileFailure readWholeFile(const fs::path& path, std::string& bytes);

// Temporary files take names no player gives a file: "." followed by the
// target's name, ".vantrim-", six letters or digits and ".tmp". Each is made
// anew and created exclusively, so a file already there is never touched.
EntryName temporaryName(const EntryName& target);
// True for a name of exactly that form, whatever the target.
bool isTemporaryName(const EntryName& name);
// Removes the files with temporary names that a run stopped part-way left
// in `folder`; every other entry stays. Only while holding the folder's
// writers' lock, so that no other job's temporary is in progress. A folder
// that cannot be listed is a failure (FileOp::ListFolder); one that cannot
// be removed stays for the next job.
FileFailure removeLeftoverTemporaries(const OpenFolder& folder);

// What a replacement did besides the content: whether the new file took the
// target's place (a later step may still have failed), and what of the old
// file it could not keep.
struct ReplaceNotes {
    bool replaced = false;
    // The owner, group, permissions, ACL or extended attributes the new file
    // lacks, each with the reason ("its owner (Operation not permitted)"),
    // joined by ", "; empty when it kept all.
    std::string notKept;
};

// A file written beside a target and then moved over it in one step. All of
// it happens relative to the one folder that holds both: the create, the
// move and the flush of the folder.
class ReplacementFile {
public:
    // The file at `path`; its folder is opened on create(), links on the
    // way followed (for callers that trust the whole path).
    explicit ReplacementFile(fs::path path);
    // The file `name` in `folder`, which must outlive this object.
    ReplacementFile(const OpenFolder& folder, const EntryName& name);
    // A file of `folder` with a temporary name beside `target`
    // (temporaryName), chosen on create().
    struct Temporary {
        const EntryName& target;
    };
    ReplacementFile(const OpenFolder& folder, Temporary temporary);
    // Hands on what is still gathered (see write).
    ~ReplacementFile();
    const fs::path& path() const { return path_; }

    // Creates the file for writing (see OpenFile::open with FileOp::OpenWrite);
    // one with a temporary name is created exclusively under a new name,
    // never removing anything there.
    FileFailure create();
    // Adds `bytes` to the file. Small pieces are gathered and handed to the
    // system together, a system call per line costing more than the rest of
    // a rewrite; what was written before a failure, or before the object
    // dies, is in the file all the same.
    FileFailure write(std::string_view bytes);
    // Flushes the file to disk, closes it and moves it over `target`, a file
    // of the same folder (only its name is used), which it replaces in one
    // step; then makes the move itself lasting. A link at `target` is
    // refused and stays (throughLink()). On Linux the file first takes the
    // owner, group, permissions and extended attributes (its POSIX ACL among
    // them) of the file it replaces, or, with none there, the owner and
    // group of the folder, as far as the process may give them; notKept()
    // says what it could not keep.
    FileFailure replace(const fs::path& target);
    // What the file could not keep of the one it replaced (ReplaceNotes).
    const std::string& notKept() const { return notKept_; }
    // Closes and deletes the file if this object created it and it has not
    // replaced its target.
    void discard();
    // True once the file has taken its target's place, even when a later
    // step of replace() failed.
    bool replaced() const { return moved_; }

private:
    FileFailure moveOver(const fs::path& target);
    // Hands the gathered bytes to the system.
    FileFailure flush();
    FileFailure writeNow(std::string_view bytes);

    FileFailure createTemporary();
    void keepAttributes(const EntryName& targetName);

    std::optional<OpenFolder> ownFolder_;
    const OpenFolder* folder_ = nullptr;
    EntryName name_;
    fs::path path_;
    OpenFile file_; // closed when destroyed; the file itself stays on disk
    std::string pending_;
    std::string notKept_;
    std::optional<EntryName> temporaryOf_;
    bool created_ = false;
    bool moved_ = false;
};

// Copies `source` over `destination` through a temporary file beside the
// destination, a block at a time: memory stays the same at any file size.
// Afterwards the destination holds either its old content or the source's,
// whole; a failed copy leaves no temporary file behind. A link at the
// destination is refused and stays (ReplacementFile::replace).
FileFailure copyReplacing(const fs::path& source, const fs::path& destination);
// The same into the file `name` of the open folder `destination`.
FileFailure copyReplacing(const fs::path& source, const OpenFolder& destination, const EntryName& name);
// The same from the open file `source`, read from its current position,
// through a file with a temporary name (temporaryName); `notes`, when given,
// tells whether the destination was replaced and what it could not keep.
FileFailure copyReplacing(InputFile& source, const OpenFolder& destination, const EntryName& name,
                          ReplaceNotes* notes = nullptr);

} // namespace Vantrim::platform
