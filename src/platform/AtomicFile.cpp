#include "AtomicFile.h"

#include "SafeDelete.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#undef CopyFile // the Win32 macro would rename FileOp::CopyFile
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

// The error of a create that found the name taken.
bool isExistsError(const std::error_code& ec)
{
#ifdef _WIN32
    if (ec.category() == std::system_category()
        && (ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS))
        return true;
#endif
    return ec == std::errc::file_exists;
}

// Why the entry at `path` may not be removed to make room for a new file:
// a folder, or (Linux) a named pipe, a socket or a device. Empty for a file,
// a link, or an entry that has gone meanwhile.
std::error_code staleEntryRefusal(const fs::path& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(win32Path(path).c_str()); // never follows a reparse point
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::make_error_code(std::errc::is_a_directory);
#else
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
        return {};
    if (S_ISDIR(status.st_mode))
        return std::make_error_code(std::errc::is_a_directory);
    return std::make_error_code(std::errc::file_exists);
#endif
    return {};
}

const char* stepText(FileOp op)
{
    switch (op) {
    case FileOp::ListFolder: return "Cannot list the folder ";
    case FileOp::OpenRead: return "Cannot open ";
    case FileOp::Read: return "Cannot read ";
    case FileOp::OpenWrite: return "Cannot create ";
    case FileOp::Write: return "Cannot write ";
    case FileOp::RemoveFile: return "Cannot delete ";
    case FileOp::RemoveFolder: return "Cannot delete the folder ";
    case FileOp::Rename: return "Cannot rename ";
    case FileOp::Replace: return "Cannot replace ";
    case FileOp::CopyFile: return "Cannot copy ";
    case FileOp::Sync: return "Cannot flush to disk ";
    }
    return "Cannot use ";
}

// The temporary file of a copy, beside its destination.
fs::path partPath(const fs::path& destination)
{
    fs::path part = destination;
    part += ".part";
    return part;
}

} // namespace

bool FileFailure::notFound() const
{
#ifdef _WIN32
    if (error.category() == std::system_category()
        && (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND))
        return true;
#endif
    return error == std::errc::no_such_file_or_directory;
}

std::string FileFailure::describe() const
{
    return stepText(op) + pathText(path) + ": " + systemErrorText(error);
}

FileFailure OpenFile::open(FileOp op, const fs::path& path)
{
    if (auto ec = injectedFault(op, path))
        return {op, path, ec};
    if (op == FileOp::OpenWrite)
        return createExclusive(path);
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

// A new file, never one that is there already and never through a link: the
// create fails when anything, a dangling link included, holds the name.
std::error_code OpenFile::createNew(const fs::path& path)
{
#ifdef _WIN32
    HANDLE created = CreateFileW(win32Path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (created == INVALID_HANDLE_VALUE)
        return lastSystemError();
    handle = created;
#else
    fd = openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0)
        return lastSystemError();
#endif
    return {};
}

FileFailure OpenFile::createExclusive(const fs::path& path)
{
    std::error_code ec = createNew(path);
    if (!ec || !isExistsError(ec))
        return ec ? FileFailure{FileOp::OpenWrite, path, ec} : FileFailure{};

    // Something holds the name: a copy left by an earlier failed job, or a
    // link or anything else put there. A file or a link is removed as the
    // entry it is, never followed; a folder, a pipe or a device is not ours
    // to remove, and the job fails naming it.
    if (auto refused = staleEntryRefusal(path))
        return {FileOp::OpenWrite, path, refused};
    RemoveFailure removed = removeFile(path);
    if (removed && removed.error != std::errc::no_such_file_or_directory)
        return {FileOp::RemoveFile, path, removed.error};
    // Whatever appears in between makes this fail too: the exclusive create
    // has the last word.
    ec = createNew(path);
    return ec ? FileFailure{FileOp::OpenWrite, path, ec} : FileFailure{};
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

FileFailure InputFile::readAll(std::string& bytes)
{
    if (auto ec = injectedFault(FileOp::Read, path_))
        return {FileOp::Read, path_, ec};
    // Read straight into the string, sized for the whole file up front:
    // growing it 64 KiB at a time copied a large file several times over.
    // One byte more than the size, so the end is seen without growing; a
    // file that grows meanwhile is still read to its end.
    std::size_t used = bytes.size();
    bytes.resize(used + static_cast<std::size_t>(regularSize().value_or(0)) + 1);
    for (;;) {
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

ReplacementFile::ReplacementFile(fs::path path) : path_(std::move(path))
{
}

ReplacementFile::~ReplacementFile()
{
    flush();
}

FileFailure ReplacementFile::create()
{
    FileFailure failure = file_.open(FileOp::OpenWrite, path_);
    created_ = !failure;
    return failure;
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
    if (FileFailure failure = flush())
        return failure;
#ifndef _WIN32
    // A target the player made read-only stays as it is, as it would on
    // Windows; otherwise the new file keeps the target's permissions.
    struct stat targetStatus;
    if (::stat(target.c_str(), &targetStatus) == 0) {
        if (!(targetStatus.st_mode & S_IWUSR))
            return {FileOp::Replace, target, std::make_error_code(std::errc::permission_denied)};
        ::fchmod(file_.fd, targetStatus.st_mode & 07777);
    }
#endif
    if (auto ec = injectedFault(FileOp::Sync, path_))
        return {FileOp::Sync, path_, ec};
#ifdef _WIN32
    if (!FlushFileBuffers(asHandle(file_.handle)))
        return {FileOp::Sync, path_, lastSystemError()};
#else
    if (::fsync(file_.fd) != 0)
        return {FileOp::Sync, path_, lastSystemError()};
#endif
    if (auto ec = file_.close())
        return {FileOp::Write, path_, ec};

    if (auto ec = injectedFault(FileOp::Replace, target))
        return {FileOp::Replace, target, ec};
#ifdef _WIN32
    // Windows refuses to move a file over a read-only one; asking first keeps
    // that true where the file system would let it pass (Wine does).
    const DWORD targetAttributes = GetFileAttributesW(win32Path(target).c_str());
    if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_READONLY))
        return {FileOp::Replace, target, std::error_code(ERROR_ACCESS_DENIED, std::system_category())};
    if (!MoveFileExW(win32Path(path_).c_str(), win32Path(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {FileOp::Replace, target, lastSystemError()};
    moved_ = true;
#else
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return {FileOp::Replace, target, lastSystemError()};
    moved_ = true;

    // The rename lasts through a crash only once its folder is on disk.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (auto ec = injectedFault(FileOp::Sync, folder))
        return {FileOp::Sync, folder, ec};
    const int folderFd = openRetrying(folder, O_RDONLY | O_DIRECTORY);
    if (folderFd < 0)
        return {FileOp::Sync, folder, lastSystemError()};
    const std::error_code syncError = ::fsync(folderFd) == 0 ? std::error_code() : lastSystemError();
    ::close(folderFd);
    // Some file systems cannot flush a folder; there is nothing more to do.
    if (syncError && syncError != std::errc::invalid_argument && syncError != std::errc::not_supported)
        return {FileOp::Sync, folder, syncError};
#endif
    return {};
}

void ReplacementFile::discard()
{
    pending_.clear();
    file_.close();
    if (!created_ || moved_ || injectedFault(FileOp::RemoveFile, path_))
        return;
#ifdef _WIN32
    DeleteFileW(win32Path(path_).c_str());
#else
    ::unlink(path_.c_str());
#endif
}

FileFailure copyReplacing(const fs::path& source, const fs::path& destination)
{
    std::string bytes;
    if (FileFailure failure = readWholeFile(source, bytes))
        return failure;
    ReplacementFile part(partPath(destination));
    FileFailure failure = part.create();
    if (!failure)
        failure = part.write(bytes);
    if (!failure)
        failure = part.replace(destination);
    if (failure)
        part.discard();
    return failure;
}

} // namespace Vantrim::platform
