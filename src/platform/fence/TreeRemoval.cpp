// OpenFolder::removeTree: a folder deleted with everything in it by a walk
// with a stack of its own instead of recursion, so that a chain of tens of
// thousands of nested folders needs no more call stack than one folder.
//
// The walk holds at most `heldFolders` folders open: the top one, and the
// deepest ones on its way down. Climbing back into a folder it closed, it
// opens that folder again from the one it climbs out of, and acts in it only
// when it is the very folder it left: on Linux ".." of the folder below,
// checked against the device and inode taken before the close; on Windows
// the file ID taken then. A folder that cannot be opened again, or that
// turns out to be another one (the folder below was moved out of it), is
// reported as the failure, and the walk leaves it and the folders between
// it and the top one as they are.
//
// A mount point is never entered (OpenFolder::openSubfolder refuses it, on
// the way down and on the way back up): it stays with everything in it, and
// so do the folders above it.
//
// Full paths are made only where they are needed: for the failure seam,
// while a test has a hook in place, and for the first failure reported.
// Otherwise each folder is named by its own name alone, so the time grows
// with the number of entries, not with the depth times the entries.

#include "OpenFolder.h"

#include "FileSystem.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Vantrim::platform {

namespace {

// Folders the walk holds open at most. Listing a folder, or opening one
// again on the way back, takes one or two more for a moment: 64 at most.
constexpr std::size_t heldFolders = 62;

#ifndef _WIN32
// The error of a folder found moved when the walk climbed back into it.
// (On Windows the walk opens the folder itself again, wherever it is.)
std::error_code folderMoved()
{
    return refusalError(Refusal::FolderMoved);
}
#endif

} // namespace

class TreeRemoval {
public:
    explicit TreeRemoval(const OpenFolder& base) : base_(base), named_(faultHookInstalled()) {}

    // Deletes the folder `name` of the base folder with everything in it.
    FileFailure run(EntryName name)
    {
        descend(std::move(name));
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.next == frame.entries.size()) {
                climb();
                continue;
            }
            FolderEntry& entry = frame.entries[frame.next++];
            // As listed: a real folder is entered, anything else removed as
            // the entry it is, so a link is never opened as a folder.
            // The name stays listed: the folder's own removal may need it.
            if (entry.type == FolderEntry::Type::Folder)
                descend(entry.name);
            else if (const FileFailure failure = frame.folder.removeEntry(entry.name))
                fail(FileOp::RemoveFile, entry.name, failure.error);
        }
        return std::move(first_);
    }

private:
    // What identifies a folder on its volume, taken when the walk closes it.
    struct FolderId {
#ifdef _WIN32
        ULONGLONG index = 0;
#else
        dev_t device = 0;
        ino_t inode = 0;
#endif
        std::error_code error; // why it could not be taken
    };

    // A folder the walk is in.
    struct Frame {
        EntryName name;                   // its name in the folder above
        OpenFolder folder;                // closed while out of the window
        FolderId id;                      // taken when it was last closed
        std::vector<FolderEntry> entries; // as listed on entering it
        std::size_t next = 0;             // the first entry not yet removed
        bool keep = false;                // something in it could not be removed
    };

    // The folder the walk is in: the innermost frame, or the base folder
    // before and after the walk.
    const OpenFolder& current() const { return frames_.empty() ? base_ : frames_.back().folder; }

    // Enters the folder `name` of the current folder: opens and lists it.
    void descend(EntryName name)
    {
        makeRoom();
        FileFailure failure;
        OpenFolder folder = current().openSubfolder(name, failure);
        if (failure) {
            // A link (or a file put there since the listing) goes as an entry.
            if (!OpenFolder::isNotARealFolder(failure.error))
                fail(FileOp::OpenFolder, name, failure.error);
            else if (const FileFailure removal = current().removeEntry(name))
                fail(FileOp::RemoveFile, name, removal.error);
            return;
        }
        if (!named_)
            folder.path_.clear(); // a path built a level at a time costs the depth at each level
        std::vector<FolderEntry> entries = folder.list(failure);
        if (failure) {
            fail(FileOp::ListFolder, name, failure.error);
            return;
        }
        frames_.push_back({std::move(name), std::move(folder), {}, std::move(entries)});
        ++held_;
    }

    // Leaves the innermost folder, all its entries done, and removes it
    // unless something in it is left.
    void climb()
    {
        const std::size_t depth = frames_.size() - 1;
        if (depth > 0 && !frames_[depth - 1].folder.isOpen() && !reopen(depth - 1))
            return;
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        done.folder = OpenFolder(); // closed before the folder itself goes
        --held_;
        firstHeld_ = std::clamp<std::size_t>(firstHeld_, 1, std::max<std::size_t>(frames_.size(), 1));
        if (done.keep) {
            if (!frames_.empty())
                frames_.back().keep = true;
            return;
        }
        std::error_code ec;
        if (named_)
            ec = injectedFault(FileOp::RemoveFolder, current().pathOf(done.name));
        if (!ec)
            ec = current().removeEmptyFolder(done.name, done.entries);
        if (ec)
            fail(FileOp::RemoveFolder, done.name, ec);
    }

    // Closes the shallowest folder held below the top one when the window
    // is full, so that one more can be opened.
    void makeRoom()
    {
        if (held_ < heldFolders)
            return;
        Frame& frame = frames_[firstHeld_++];
        frame.id = identify(frame.folder);
        OpenFolder closed;
        closed.path_ = std::move(frame.folder.path_);
        std::swap(closed, frame.folder); // `closed` now holds the handle, and closes it
        --held_;
    }

    // Opens the closed folder of frame `index` again from the folder below
    // it, the innermost. When it cannot, the walk gives up the folders
    // between it and the top one: none of them is held, and nothing held
    // leads back to them.
    bool reopen(std::size_t index)
    {
        Frame& frame = frames_[index];
        std::error_code ec;
        OpenFolder folder = reopenParent(frames_[index + 1].folder, frame.id, ec);
        if (ec) {
            if (!first_)
                first_ = {FileOp::OpenFolder, pathOfFrames(index + 1), ec};
            frames_.erase(frames_.begin() + 1, frames_.end());
            frames_.front().keep = true;
            held_ = 1;
            firstHeld_ = 1;
            return false;
        }
        folder.path_ = std::move(frame.folder.path_);
        frame.folder = std::move(folder);
        firstHeld_ = index;
        ++held_;
        return true;
    }

    // The full path of the first `count` frames' folder.
    fs::path pathOfFrames(std::size_t count) const
    {
        fs::path path = base_.path();
        for (std::size_t i = 0; i < count; ++i)
            path /= frames_[i].name;
        return path;
    }

    // Records the failure of the step `op` on the entry `name` of the
    // current folder, which therefore stays. Only the first is reported, so
    // only its path is made.
    void fail(FileOp op, const EntryName& name, const std::error_code& ec)
    {
        if (!first_)
            first_ = {op, pathOfFrames(frames_.size()) / name, ec};
        if (!frames_.empty())
            frames_.back().keep = true;
    }

    static FolderId identify(const OpenFolder& folder);
    static OpenFolder reopenParent(const OpenFolder& child, const FolderId& id, std::error_code& ec);

    const OpenFolder& base_;
    const bool named_; // full paths kept for the failure seam
    std::vector<Frame> frames_;
    std::size_t held_ = 0;      // frames with their folder open
    std::size_t firstHeld_ = 1; // frames from here on are held, and the top one
    FileFailure first_;
};

#ifdef _WIN32

TreeRemoval::FolderId TreeRemoval::identify(const OpenFolder& folder)
{
    FolderId id;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(static_cast<HANDLE>(folder.handle_), &info))
        id.index = (ULONGLONG(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    else
        id.error = lastSystemError();
    return id;
}

OpenFolder TreeRemoval::reopenParent(const OpenFolder& child, const FolderId& id, std::error_code& ec)
{
    OpenFolder byId;
    if (id.error) {
        ec = id.error;
        return byId;
    }
    FILE_ID_DESCRIPTOR descriptor{};
    descriptor.dwSize = sizeof descriptor;
    descriptor.Type = FileIdType;
    descriptor.FileId.QuadPart = LONGLONG(id.index);
    // The folder below names the volume (Wine looks there first, and finds
    // its parent at once).
    HANDLE handle = OpenFileById(static_cast<HANDLE>(child.handle_), &descriptor,
                                 FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        ec = lastSystemError();
        return byId;
    }
    byId.handle_ = handle;
    // Opened again under an empty name, which opens what the handle holds, so
    // that it passes the test of a real folder any folder the walk enters
    // passes: a folder turned into a reparse point is refused.
    FileFailure failure;
    OpenFolder folder = byId.openSubfolder(EntryName(), failure);
    ec = failure.error;
    return folder;
}

#else

TreeRemoval::FolderId TreeRemoval::identify(const OpenFolder& folder)
{
    // A descriptor holds one folder for its whole life, wherever that moves.
    FolderId id;
    struct stat status;
    if (::fstat(folder.fd_, &status) == 0) {
        id.device = status.st_dev;
        id.inode = status.st_ino;
    } else {
        id.error = lastSystemError();
    }
    return id;
}

OpenFolder TreeRemoval::reopenParent(const OpenFolder& child, const FolderId& id, std::error_code& ec)
{
    OpenFolder parent;
    if (id.error) {
        ec = id.error;
        return parent;
    }
    FileFailure failure;
    parent = child.openSubfolder("..", failure);
    struct stat status;
    if (failure)
        ec = failure.error;
    else if (::fstat(parent.fd_, &status) != 0)
        ec = lastSystemError();
    else if (status.st_dev != id.device || status.st_ino != id.inode)
        ec = folderMoved(); // the folder below was moved out of it
    else
        ec.clear();
    if (ec)
        parent = OpenFolder();
    return parent;
}

#endif

FileFailure OpenFolder::removeTree(const EntryName& name) const
{
    return TreeRemoval(*this).run(name);
}

} // namespace Vantrim::platform
