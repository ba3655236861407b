#include "AtomicFile.h"

#include "SafeDelete.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#undef CopyFile // the Win32 macro would rename FileOp::CopyFile
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Vantrim::platform {

namespace {

#ifdef _WIN32
std::error_code lastError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}
HANDLE asHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}
#else
std::error_code lastError()
{
    return {errno, std::system_category()};
}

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
    return stepText(op) + pathText(path) + ": " + errorText(error);
}

InputFile::~InputFile()
{
#ifdef _WIN32
    if (handle_)
        CloseHandle(asHandle(handle_));
#else
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

FileFailure InputFile::open(const fs::path& path)
{
    path_ = path;
    if (auto ec = injectedFault(FileOp::OpenRead, path))
        return {FileOp::OpenRead, path, ec};
#ifdef _WIN32
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {FileOp::OpenRead, path, lastError()};
    handle_ = handle;
#else
    fd_ = openRetrying(path, O_RDONLY);
    if (fd_ < 0)
        return {FileOp::OpenRead, path, lastError()};
#endif
    return {};
}

FileFailure InputFile::readAll(std::string& bytes)
{
    if (auto ec = injectedFault(FileOp::Read, path_))
        return {FileOp::Read, path_, ec};
    char buffer[65536];
    for (;;) {
#ifdef _WIN32
        DWORD got = 0;
        if (!ReadFile(asHandle(handle_), buffer, sizeof buffer, &got, nullptr))
            return {FileOp::Read, path_, lastError()};
#else
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {FileOp::Read, path_, lastError()};
#endif
        if (got == 0)
            return {};
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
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
    close();
}

void ReplacementFile::close()
{
#ifdef _WIN32
    if (handle_)
        CloseHandle(asHandle(handle_));
    handle_ = nullptr;
#else
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
#endif
}

FileFailure ReplacementFile::create()
{
    if (auto ec = injectedFault(FileOp::OpenWrite, path_))
        return {FileOp::OpenWrite, path_, ec};
#ifdef _WIN32
    HANDLE handle = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {FileOp::OpenWrite, path_, lastError()};
    handle_ = handle;
#else
    fd_ = openRetrying(path_, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd_ < 0)
        return {FileOp::OpenWrite, path_, lastError()};
#endif
    created_ = true;
    return {};
}

FileFailure ReplacementFile::write(std::string_view bytes)
{
    if (auto ec = injectedFault(FileOp::Write, path_))
        return {FileOp::Write, path_, ec};
    while (!bytes.empty()) {
#ifdef _WIN32
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(asHandle(handle_), bytes.data(), chunk, &written, nullptr))
            return {FileOp::Write, path_, lastError()};
#else
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return {FileOp::Write, path_, lastError()};
#endif
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

FileFailure ReplacementFile::replace(const fs::path& target)
{
    if (auto ec = injectedFault(FileOp::Sync, path_))
        return {FileOp::Sync, path_, ec};
#ifdef _WIN32
    if (!FlushFileBuffers(asHandle(handle_)))
        return {FileOp::Sync, path_, lastError()};
    const bool closed = CloseHandle(asHandle(handle_));
    handle_ = nullptr;
    if (!closed)
        return {FileOp::Write, path_, lastError()};

    if (auto ec = injectedFault(FileOp::Replace, target))
        return {FileOp::Replace, target, ec};
    if (!MoveFileExW(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {FileOp::Replace, target, lastError()};
    moved_ = true;
#else
    if (::fsync(fd_) != 0)
        return {FileOp::Sync, path_, lastError()};
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR)
        return {FileOp::Write, path_, lastError()};

    if (auto ec = injectedFault(FileOp::Replace, target))
        return {FileOp::Replace, target, ec};
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return {FileOp::Replace, target, lastError()};
    moved_ = true;

    // The rename lasts through a crash only once its folder is on disk.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (auto ec = injectedFault(FileOp::Sync, folder))
        return {FileOp::Sync, folder, ec};
    const int folderFd = openRetrying(folder, O_RDONLY | O_DIRECTORY);
    if (folderFd < 0)
        return {FileOp::Sync, folder, lastError()};
    const bool synced = ::fsync(folderFd) == 0;
    const std::error_code syncError = lastError();
    ::close(folderFd);
    // Some file systems cannot flush a folder; there is nothing more to do.
    if (!synced && syncError != std::errc::invalid_argument && syncError != std::errc::not_supported)
        return {FileOp::Sync, folder, syncError};
#endif
    return {};
}

void ReplacementFile::discard()
{
    close();
    if (!created_ || moved_ || injectedFault(FileOp::RemoveFile, path_))
        return;
#ifdef _WIN32
    DeleteFileW(path_.c_str());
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
