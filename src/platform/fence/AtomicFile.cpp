#include "AtomicFile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <random>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace Vantrim::platform {

namespace {

#ifdef _WIN32
HANDLE asHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}
#else
// Opens with the call retried when a signal interrupts it.
int openRetrying(const fs::path& path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}
#endif

// Refuses to replace the entry `name` when it is a link: the player's link
// stays, and no content takes the place of what it leads to.
FileFailure refuseLink(const OpenFolder& folder, const EntryName& name)
{
    if (std::optional<fs::path> leadsTo = folder.linkTarget(name))
        return {FileOp::Replace, folder.pathOf(name), std::make_error_code(std::errc::too_many_symbolic_link_levels),
                std::move(leadsTo)};
    return {};
}

constexpr std::string_view temporaryMark = ".vantrim-";
constexpr std::string_view temporaryEnd = ".tmp";
constexpr std::size_t temporaryLetters = 6;
constexpr std::string_view temporaryAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

EntryName entryName(std::string_view ascii)
{
    return EntryName(ascii.begin(), ascii.end());
}

#ifndef _WIN32
// Gives the new file `to` the extended attributes of `from`: the POSIX ACL
// (system.posix_acl_access), the player's user.* attributes, and any other
// the process may read and set. What cannot be copied is added to `lost`.
void copyExtendedAttributes(int from, int to, std::vector<std::string>& lost)
{
    const auto why = [] { return " (" + systemErrorText(lastSystemError()) + ")"; };
    std::string names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size < 0) {
            if (errno != ENOTSUP)
                lost.push_back("its extended attributes" + why());
            return;
        }
        names.resize(static_cast<std::size_t>(size));
        const ssize_t listed = ::flistxattr(from, names.data(), names.size());
        if (listed >= 0) {
            names.resize(static_cast<std::size_t>(listed));
            break;
        }
        if (errno != ERANGE) {
            lost.push_back("its extended attributes" + why());
            return;
        }
    }
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        if (name.empty())
            continue;
        const std::string what = name == "system.posix_acl_access" ? "its ACL" : "its extended attribute " + name;
        ssize_t got = -1;
        for (int tries = 0; tries < 4 && got < 0; ++tries) {
            const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
            if (size < 0)
                break;
            value.resize(static_cast<std::size_t>(size));
            got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
            if (got < 0 && errno != ERANGE)
                break;
        }
        if (got < 0) {
            if (errno != ENODATA) // gone meanwhile: nothing to keep
                lost.push_back(what + why());
            continue;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0)
            lost.push_back(what + why());
    }
}
#endif

} // namespace

EntryName temporaryName(const EntryName& target)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, temporaryAlphabet.size() - 1);
    std::string letters;
    for (std::size_t i = 0; i < temporaryLetters; ++i)
        letters += temporaryAlphabet[pick(random)];
    return entryName(".") + target + entryName(temporaryMark) + entryName(letters) + entryName(temporaryEnd);
}

bool isTemporaryName(const EntryName& name)
{
    const std::size_t tail = temporaryMark.size() + temporaryLetters + temporaryEnd.size();
    // "." at least one byte of a name, then the tail.
    if (name.size() < 2 + tail || name.front() != '.')
        return false;
    const std::size_t mark = name.size() - tail;
    for (std::size_t i = 0; i < temporaryMark.size(); ++i) {
        if (name[mark + i] != static_cast<EntryName::value_type>(temporaryMark[i]))
            return false;
    }
    for (std::size_t i = 0; i < temporaryLetters; ++i) {
        const auto c = static_cast<std::uint32_t>(name[mark + temporaryMark.size() + i]);
        if (c > 0x7F || temporaryAlphabet.find(static_cast<char>(c)) == std::string_view::npos)
            return false;
    }
    for (std::size_t i = 0; i < temporaryEnd.size(); ++i) {
        if (name[name.size() - temporaryEnd.size() + i] != static_cast<EntryName::value_type>(temporaryEnd[i]))
            return false;
    }
    return true;
}

FileFailure removeLeftoverTemporaries(const OpenFolder& folder)
{
    FileFailure listing;
    const std::vector<FolderEntry> entries = folder.list(listing);
    if (listing)
        return listing;
    for (const FolderEntry& entry : entries) {
        // Only files: a folder or link of that name is not one of ours.
        if (entry.type == FolderEntry::Type::File && isTemporaryName(entry.name))
            folder.removeEntry(entry.name); // one that stays is tried again next time
    }
    return {};
}

FileFailure OpenFile::open(FileOp op, const fs::path& path)
{
    if (auto ec = injectedFault(op, path))
        return {op, path, ec};
    if (op == FileOp::OpenWrite) {
        // The folder is trusted as a whole; the file itself is created in it
        // as any other file of a folder is.
        FileFailure opening;
        const OpenFolder folder = OpenFolder::open(path.has_parent_path() ? path.parent_path() : fs::path("."), opening);
        if (opening)
            return {op, path, opening.error};
        return createExclusive(folder, path.filename().native());
    }
#ifdef _WIN32
    HANDLE opened = CreateFileW(win32Path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return {op, path, lastSystemError()};
    handle = opened;
#else
    // Non-blocking, so a named pipe in a file's place fails or reads empty
    // instead of holding the window forever; regular files ignore the flag.
    fd = openRetrying(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return {op, path, lastSystemError()};
#endif
    return {};
}

FileFailure OpenFile::open(FileOp op, const OpenFolder& folder, const EntryName& name)
{
    const fs::path path = folder.pathOf(name);
    if (auto ec = injectedFault(op, path))
        return {op, path, ec};
    if (op == FileOp::OpenWrite)
        return createExclusive(folder, name);
    std::error_code ec;
    const NativeHandle opened = folder.openFileForReading(name, ec);
    // At a link, the player is told where it leads.
    if (ec)
        return {op, path, ec, folder.linkTarget(name)};
#ifdef _WIN32
    handle = opened;
#else
    fd = opened;
#endif
    return {};
}

// A new file, never one that is there already and never through a link.
// Something may hold the name: a copy left by an earlier failed job, or a
// link or anything else put there. A file or a link is removed as the
// entry it is, never followed; a folder, a pipe or a device is not ours to
// remove, and the job fails naming it. Whatever appears in between makes the
// create fail too: the exclusive create has the last word.
FileFailure OpenFile::createExclusive(const OpenFolder& folder, const EntryName& name)
{
    const fs::path path = folder.pathOf(name);
    std::error_code ec;
    NativeHandle created = folder.createFile(name, ec);
    if (ec && isExistsError(ec)) {
        if (auto refused = folder.checkReplaceable(name))
            return {FileOp::OpenWrite, path, refused};
        FileFailure removed = folder.removeEntry(name);
        if (removed && removed.error != std::errc::no_such_file_or_directory)
            return removed;
        created = folder.createFile(name, ec);
    }
    if (ec)
        return {FileOp::OpenWrite, path, ec};
#ifdef _WIN32
    handle = created;
#else
    fd = created;
#endif
    return {};
}

bool OpenFile::isOpen() const
{
#ifdef _WIN32
    return handle != nullptr;
#else
    return fd >= 0;
#endif
}

std::error_code OpenFile::close()
{
    if (!isOpen())
        return {};
#ifdef _WIN32
    const bool closed = CloseHandle(asHandle(handle));
    handle = nullptr;
    return closed ? std::error_code() : lastSystemError();
#else
    const int result = ::close(fd);
    fd = -1;
    // After EINTR the descriptor is closed all the same (Linux).
    return result == 0 || errno == EINTR ? std::error_code() : lastSystemError();
#endif
}

FileFailure InputFile::open(const fs::path& path)
{
    path_ = path;
    return file_.open(FileOp::OpenRead, path);
}

FileFailure InputFile::open(const OpenFolder& folder, const EntryName& name)
{
    path_ = folder.pathOf(name);
    return file_.open(FileOp::OpenRead, folder, name);
}

FileFailure InputFile::readAll(std::string& bytes, std::uint64_t limit)
{
    if (auto ec = injectedFault(FileOp::Read, path_))
        return {FileOp::Read, path_, ec};
    const std::size_t start = bytes.size();
    const auto tooLarge = [&] {
        bytes.resize(start);
        return FileFailure{FileOp::Read, path_, std::make_error_code(std::errc::file_too_large)};
    };
    const std::uint64_t size = regularSize().value_or(0);
    if (size > limit)
        return tooLarge();
    // Read straight into the string, sized for the whole file up front:
    // growing it 64 KiB at a time copied a large file several times over.
    // One byte more than the size, so the end is seen without growing; a
    // file that grows meanwhile is still read to its end.
    std::size_t used = bytes.size();
    bytes.resize(used + static_cast<std::size_t>(size) + 1);
    for (;;) {
        if (used - start > limit)
            return tooLarge();
        if (used == bytes.size())
            bytes.resize(bytes.size() + std::max<std::size_t>(bytes.size() / 2, 65536));
        std::size_t got = 0;
        if (FileFailure failure = readNow(bytes.data() + used, bytes.size() - used, got)) {
            bytes.resize(used);
            return failure;
        }
        if (got == 0) {
            bytes.resize(used);
            return {};
        }
        used += got;
    }
}

FileFailure InputFile::read(char* into, std::size_t room, std::size_t& got)
{
    got = 0;
    if (auto ec = injectedFault(FileOp::Read, path_))
        return {FileOp::Read, path_, ec};
    return readNow(into, room, got);
}

FileFailure InputFile::readNow(char* into, std::size_t room, std::size_t& got)
{
    room = std::min<std::size_t>(room, 1u << 30);
    for (;;) {
#ifdef _WIN32
        DWORD read = 0;
        if (!ReadFile(asHandle(file_.handle), into, static_cast<DWORD>(room), &read, nullptr))
            return {FileOp::Read, path_, lastSystemError()};
#else
        const ssize_t read = ::read(file_.fd, into, room);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return {FileOp::Read, path_, lastSystemError()};
#endif
        got = static_cast<std::size_t>(read);
        return {};
    }
}

std::optional<std::uint64_t> InputFile::regularSize() const
{
#ifdef _WIN32
    FILE_STANDARD_INFO info{};
    if (GetFileType(asHandle(file_.handle)) != FILE_TYPE_DISK
        || !GetFileInformationByHandleEx(asHandle(file_.handle), FileStandardInfo, &info, sizeof info)
        || info.Directory || info.EndOfFile.QuadPart < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
#else
    struct stat status {};
    if (::fstat(file_.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
#endif
}

FileFailure InputFile::readAt(std::uint64_t offset, char* into, std::size_t size, std::size_t& got)
{
    got = 0;
    if (auto ec = injectedFault(FileOp::Read, path_))
        return {FileOp::Read, path_, ec};
#ifdef _WIN32
    // A read at an offset moves a synchronous handle's position; it is put
    // back afterwards.
    LARGE_INTEGER position{};
    const LARGE_INTEGER stay{};
    if (!SetFilePointerEx(asHandle(file_.handle), stay, &position, FILE_CURRENT))
        return {FileOp::Read, path_, lastSystemError()};
    while (got < size) {
        OVERLAPPED at{};
        const std::uint64_t from = offset + got;
        at.Offset = static_cast<DWORD>(from & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        DWORD read = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
        if (!ReadFile(asHandle(file_.handle), into + got, chunk, &read, &at)) {
            const std::error_code error = lastSystemError();
            if (error.value() == ERROR_HANDLE_EOF)
                break;
            SetFilePointerEx(asHandle(file_.handle), position, nullptr, FILE_BEGIN);
            return {FileOp::Read, path_, error};
        }
        if (read == 0)
            break;
        got += read;
    }
    if (!SetFilePointerEx(asHandle(file_.handle), position, nullptr, FILE_BEGIN))
        return {FileOp::Read, path_, lastSystemError()};
#else
    while (got < size) {
        const ssize_t read = ::pread(file_.fd, into + got, size - got, static_cast<off_t>(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return {FileOp::Read, path_, lastSystemError()};
        if (read == 0)
            break;
        got += static_cast<std::size_t>(read);
    }
#endif
    return {};
}

FileFailure readWholeFile(const fs::path& path, std::string& bytes)
{
    InputFile file;
    if (FileFailure failure = file.open(path))
        return failure;
    return file.readAll(bytes);
}

ReplacementFile::ReplacementFile(fs::path path) : name_(path.filename().native()), path_(std::move(path))
{
}

ReplacementFile::ReplacementFile(const OpenFolder& folder, const EntryName& name)
    : folder_(&folder), name_(name), path_(folder.pathOf(name))
{
}

ReplacementFile::ReplacementFile(const OpenFolder& folder, Temporary temporary)
    : folder_(&folder), name_(temporaryName(temporary.target)), path_(folder.pathOf(name_)),
      temporaryOf_(temporary.target)
{
}

ReplacementFile::~ReplacementFile()
{
    flush();
}

FileFailure ReplacementFile::create()
{
    if (!folder_) {
        FileFailure opening;
        ownFolder_ = OpenFolder::open(path_.has_parent_path() ? path_.parent_path() : fs::path("."), opening);
        if (opening)
            return {FileOp::OpenWrite, path_, opening.error};
        folder_ = &*ownFolder_;
    }
    FileFailure failure = temporaryOf_ ? createTemporary() : file_.open(FileOp::OpenWrite, *folder_, name_);
    created_ = !failure;
    return failure;
}

FileFailure ReplacementFile::createTemporary()
{
    // A name that is taken is left alone: another one is drawn.
    for (int tries = 0;; ++tries) {
        if (auto ec = injectedFault(FileOp::OpenWrite, path_))
            return {FileOp::OpenWrite, path_, ec};
        std::error_code ec;
        const NativeHandle created = folder_->createFile(name_, ec);
        if (!ec) {
#ifdef _WIN32
            file_.handle = created;
#else
            file_.fd = created;
#endif
            return {};
        }
        if (!isExistsError(ec) || tries == 100)
            return {FileOp::OpenWrite, path_, ec};
        name_ = temporaryName(*temporaryOf_);
        path_ = folder_->pathOf(name_);
    }
}

FileFailure ReplacementFile::write(std::string_view bytes)
{
    constexpr std::size_t gathered = 64 * 1024;
    if (auto ec = injectedFault(FileOp::Write, path_)) {
        flush();
        return {FileOp::Write, path_, ec};
    }
    // A large piece goes straight to the file, after what is gathered.
    if (bytes.size() >= gathered) {
        if (FileFailure failure = flush())
            return failure;
        return writeNow(bytes);
    }
    pending_ += bytes;
    return pending_.size() >= gathered ? flush() : FileFailure{};
}

FileFailure ReplacementFile::flush()
{
    const FileFailure failure = pending_.empty() || !file_.isOpen() ? FileFailure{} : writeNow(pending_);
    pending_.clear();
    return failure;
}

FileFailure ReplacementFile::writeNow(std::string_view bytes)
{
    while (!bytes.empty()) {
#ifdef _WIN32
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(asHandle(file_.handle), bytes.data(), chunk, &written, nullptr))
            return {FileOp::Write, path_, lastSystemError()};
#else
        const ssize_t written = ::write(file_.fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return {FileOp::Write, path_, lastSystemError()};
#endif
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

FileFailure ReplacementFile::replace(const fs::path& target)
{
    // A failed replacement closes the file all the same, so the copy it
    // leaves can be read, or replaced by the next job, like any file.
    FileFailure failure = moveOver(target);
    if (failure)
        file_.close();
    return failure;
}

FileFailure ReplacementFile::moveOver(const fs::path& target)
{
    if (FileFailure failure = flush())
        return failure;
    if (!folder_ || !file_.isOpen())
        return {FileOp::Replace, target, std::make_error_code(std::errc::bad_file_descriptor)};
    const EntryName targetName = target.filename().native();
    if (FileFailure refused = refuseLink(*folder_, targetName))
        return refused;
    if (auto ec = folder_->refuseReadOnly(targetName))
        return {FileOp::Replace, target, ec};
    keepAttributes(targetName);
    if (auto ec = injectedFault(FileOp::Sync, path_))
        return {FileOp::Sync, path_, ec};
#ifdef _WIN32
    if (!FlushFileBuffers(asHandle(file_.handle)))
        return {FileOp::Sync, path_, lastSystemError()};
    // Moved through its own handle, then flushed again, which writes the
    // rename through as well (what MOVEFILE_WRITE_THROUGH does), then closed.
    if (auto ec = folder_->renameEntry(name_, targetName, true, file_.handle))
        return {FileOp::Replace, target, ec};
    moved_ = true;
    if (auto ec = injectedFault(FileOp::Sync, target))
        return {FileOp::Sync, target, ec};
    if (!FlushFileBuffers(asHandle(file_.handle))) {
        // Some file systems (network shares among them) cannot flush; there
        // is nothing more to do there.
        const std::error_code ec = lastSystemError();
        if (ec.value() != ERROR_INVALID_FUNCTION && ec.value() != ERROR_NOT_SUPPORTED)
            return {FileOp::Sync, target, ec};
    }
    if (auto ec = file_.close())
        return {FileOp::Write, target, ec};
#else
    if (::fsync(file_.fd) != 0)
        return {FileOp::Sync, path_, lastSystemError()};
    if (auto ec = file_.close())
        return {FileOp::Write, path_, ec};
    if (auto ec = folder_->renameEntry(name_, targetName, true))
        return {FileOp::Replace, target, ec};
    moved_ = true;

    // The rename lasts through a crash only once its folder is on disk.
    const fs::path& folder = folder_->path();
    if (auto ec = injectedFault(FileOp::Sync, folder))
        return {FileOp::Sync, folder, ec};
    const std::error_code syncError = folder_->sync();
    // Some file systems cannot flush a folder; there is nothing more to do.
    if (syncError && syncError != std::errc::invalid_argument && syncError != std::errc::not_supported)
        return {FileOp::Sync, folder, syncError};
#endif
    return {};
}

// The new file keeps the owner, group, permissions and extended attributes
// of the one it replaces; a new one gets the folder's owner and group. Run as
// root, the program would otherwise hand the player's files to root, which
// the game could then no longer write. A process that may not give the file
// away keeps it, with the folder's group where it is a member of that; the
// content is whole either way, and notKept_ says what the file lacks.
void ReplacementFile::keepAttributes(const EntryName& targetName)
{
    notKept_.clear();
#ifdef _WIN32
    (void)targetName; // the new file takes the folder's inherited security
#else
    const std::optional<OpenFolder::FileOwner> owner = folder_->ownerFor(targetName);
    if (!owner)
        return;
    if (::fchown(file_.fd, owner->user, owner->group) != 0 && errno == EPERM)
        (void)!::fchown(file_.fd, static_cast<uid_t>(-1), owner->group);
    if (!owner->permissions)
        return; // a new file: there was nothing to keep
    const std::string chmodError =
        ::fchmod(file_.fd, *owner->permissions) == 0 ? std::string() : systemErrorText(lastSystemError());
    std::vector<std::string> lost;
    struct stat now {};
    if (::fstat(file_.fd, &now) == 0) {
        const std::string denied = " (" + systemErrorText(std::make_error_code(std::errc::operation_not_permitted)) + ")";
        if (now.st_uid != owner->user)
            lost.push_back("its owner" + denied);
        if (now.st_gid != owner->group)
            lost.push_back("its group" + denied);
        if ((now.st_mode & 07777) != *owner->permissions)
            lost.push_back("its permissions (" + (chmodError.empty() ? std::string("not kept") : chmodError) + ")");
    }
    std::error_code ec;
    const NativeHandle old = folder_->openFileForReading(targetName, ec);
    if (!ec) {
        copyExtendedAttributes(old, file_.fd, lost);
        ::close(old);
    }
    for (const std::string& what : lost)
        notKept_ += (notKept_.empty() ? "" : ", ") + what;
#endif
}

void ReplacementFile::discard()
{
    pending_.clear();
    file_.close();
    if (created_ && !moved_ && folder_)
        folder_->removeEntry(name_);
}

FileFailure copyReplacing(const fs::path& source, const fs::path& destination)
{
    FileFailure opening;
    const OpenFolder folder =
        OpenFolder::open(destination.has_parent_path() ? destination.parent_path() : fs::path("."), opening);
    if (opening)
        return {FileOp::OpenWrite, destination, opening.error};
    return copyReplacing(source, folder, destination.filename().native());
}

FileFailure copyReplacing(const fs::path& source, const OpenFolder& destinationFolder, const EntryName& name)
{
    InputFile input;
    if (FileFailure failure = input.open(source))
        return failure;
    return copyReplacing(input, destinationFolder, name);
}

FileFailure copyReplacing(InputFile& source, const OpenFolder& destinationFolder, const EntryName& name,
                          ReplaceNotes* notes)
{
    const fs::path destination = destinationFolder.pathOf(name);
    // Refused before a byte is copied; the move refuses one put there since.
    if (FileFailure refused = refuseLink(destinationFolder, name))
        return refused;
    // A block at a time, so a file of any size takes the same memory; a
    // small file fits one block of its own size, read in one call.
    constexpr std::size_t blockSize = 256 * 1024;
    const std::size_t size = static_cast<std::size_t>(
        std::min<std::uint64_t>(source.regularSize().value_or(blockSize), blockSize - 1) + 1);
    std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
    if (!block)
        return {FileOp::Read, source.path(), std::make_error_code(std::errc::not_enough_memory)};

    ReplacementFile part(destinationFolder, ReplacementFile::Temporary{name});
    FileFailure failure = part.create();
    while (!failure) {
        std::size_t got = 0;
        failure = source.read(block.get(), size, got);
        if (failure || got == 0)
            break;
        failure = part.write(std::string_view(block.get(), got));
    }
    if (!failure)
        failure = part.replace(destination);
    if (failure)
        part.discard();
    if (notes)
        *notes = {part.replaced(), part.notKept()};
    return failure;
}

} // namespace Vantrim::platform
