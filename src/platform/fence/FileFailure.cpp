#include "FileFailure.h"

#include "FileSystem.h"
#include "platform/registry/RegistrySource.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#undef CopyFile // the Win32 macro would rename FileOp::CopyFile
#endif

namespace Vantrim::platform {

namespace {

const char* stepText(FileOp op)
{
    switch (op) {
    case FileOp::ListFolder: return "Cannot list the folder ";
    case FileOp::OpenFolder: return "Cannot open the folder ";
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
    case FileOp::LockFolder: return "Another copy of Vantrim is changing ";
    }
    return "Cannot use ";
}

class RefusalErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "refused"; }
    std::string message(int value) const override
    {
        switch (static_cast<Refusal>(value)) {
        case Refusal::MountPoint: return "another file system is mounted there";
        case Refusal::NotAFullPath: return "The game's folder is not set, or is not a full path";
        case Refusal::NotARegularFile: return "Not a regular file (a device, pipe, socket or folder)";
        case Refusal::FolderMoved: return "Folder moved while it was being deleted";
        }
        return "Refused";
    }
};

} // namespace

std::error_code refusalError(Refusal refusal)
{
    static const RefusalErrors category;
    return {static_cast<int>(refusal), category};
}

bool FileFailure::atMountPoint() const
{
    return error == mountPointError();
}

bool FileFailure::notFound() const
{
#ifdef _WIN32
    if (error.category() == std::system_category()
        && (error.value() == ERROR_FILE_NOT_FOUND || error.value() == ERROR_PATH_NOT_FOUND))
        return true;
#endif
    return error == std::errc::no_such_file_or_directory;
}

bool isExistsError(const std::error_code& error)
{
#ifdef _WIN32
    if (error.category() == std::system_category()
        && (error.value() == ERROR_FILE_EXISTS || error.value() == ERROR_ALREADY_EXISTS))
        return true;
#endif
    return error == std::errc::file_exists;
}

FailureReason failureReason(const std::error_code& error, bool onFolder)
{
    if (error == mountPointError())
        return FailureReason::MountPoint;
#ifdef _WIN32
    if (error.category() == std::system_category()) {
        switch (error.value()) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DELETE_PENDING: return FailureReason::InUse; // another program holds it until it lets go
        case ERROR_ACCESS_DENIED: return FailureReason::NoPermission;
        case ERROR_WRITE_PROTECT: return FailureReason::ReadOnly;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return FailureReason::DiskFull;
        case ERROR_NOT_SAME_DEVICE: return FailureReason::MountPoint;
        default: break;
        }
    }
#endif
    if (error == std::errc::device_or_resource_busy)
        return onFolder ? FailureReason::MountPoint : FailureReason::InUse;
    if (error == std::errc::text_file_busy)
        return FailureReason::InUse;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return FailureReason::NoPermission;
    if (error == std::errc::read_only_file_system)
        return FailureReason::ReadOnly;
    if (error == std::errc::no_space_on_device)
        return FailureReason::DiskFull;
#ifdef EDQUOT
    // No std::errc names a used-up quota, so the error is not mapped to the
    // generic category: its value is compared instead.
    if (error.value() == EDQUOT && (error.category() == std::generic_category()
#ifndef _WIN32
                                    || error.category() == std::system_category()
#endif
                                        ))
        return FailureReason::DiskFull;
#endif
    if (error == std::errc::cross_device_link)
        return FailureReason::MountPoint;
    return FailureReason::Other;
}

FailureReason failureReason(const FileFailure& failure)
{
    const bool onFolder = failure.op == FileOp::ListFolder || failure.op == FileOp::OpenFolder
                          || failure.op == FileOp::RemoveFolder;
    return failureReason(failure.error, onFolder);
}

std::string adviceText(FailureReason reason)
{
    switch (reason) {
    case FailureReason::InUse: return "Close Battlefield 2 And Try Again.";
    case FailureReason::NoPermission: return "You do not have permission to change these files.";
    case FailureReason::ReadOnly: return "The disk is read-only. Make it writable and try again.";
    case FailureReason::DiskFull: return "The disk is full. Free some space and try again.";
    case FailureReason::MountPoint: return "Another file system is mounted there. Unmount it and try again.";
    case FailureReason::Other: break;
    }
    return {};
}

std::string windowsAdviceText(FailureReason reason, JobFolder folder, const SystemFacts& facts)
{
    if (reason != FailureReason::NoPermission)
        return {};
    // The game installs below Program Files, where only an elevated program
    // may rename.
    if (folder == JobFolder::Install && facts.windows)
        return "Windows Protects The Game's Folder, So Vantrim Must Be Started With \"Run as administrator\" To "
               "Disable Movies.";
    // Controlled folder access denies the change as the file system would.
    if (folder == JobFolder::PerUser && facts.controlledFolderAccessOn)
        return "Controlled folder access in Windows Security is on: allow Vantrim through it (Virus & threat "
               "protection, Manage ransomware protection, Allow an app through Controlled folder access) and try "
               "again.";
    return {};
}

std::string windowsAdviceText(const FileFailure& failure, JobFolder folder, const SystemFacts& facts)
{
    return failure && !failure.throughLink() ? windowsAdviceText(failureReason(failure), folder, facts)
                                             : std::string();
}

namespace {

// The advice on a reason in the per-user folder, then what Windows adds, one
// per line.
std::string perUserAdvice(FailureReason reason, const SystemFacts& facts)
{
    std::string advice = adviceText(reason);
    if (const std::string added = windowsAdviceText(reason, JobFolder::PerUser, facts); !added.empty())
        advice += (advice.empty() ? "" : "\n") + added;
    return advice;
}

} // namespace

std::string adviceText(const FileFailure& failure)
{
    // A link refused has its own words, and no reason to advise on.
    return failure && !failure.throughLink() ? perUserAdvice(failureReason(failure), systemFacts()) : std::string();
}

std::string FailureReasons::adviceLines() const
{
    if (!seen_)
        return {};
    const SystemFacts facts = systemFacts();
    std::string lines;
    for (unsigned reason = 0; reason <= static_cast<unsigned>(FailureReason::Other); ++reason) {
        if (!(seen_ & (1u << reason)))
            continue;
        if (const std::string advice = perUserAdvice(static_cast<FailureReason>(reason), facts); !advice.empty())
            lines += "\n" + advice;
    }
    return lines;
}

std::string FileFailure::describe() const
{
    if (linkTarget)
        return stepText(op) + displayPath(path) + ": it is a link"
               + (linkTarget->empty() ? std::string() : " to " + displayPath(*linkTarget));
    return stepText(op) + displayPath(path) + ": " + systemErrorText(error);
}

std::string systemErrorText(const std::error_code& error)
{
    std::string text;
#ifdef _WIN32
    // Win32 error codes described by the system itself, in UTF-8.
    if (error.category() == std::system_category()) {
        wchar_t* buffer = nullptr;
        const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, static_cast<DWORD>(error.value()), 0,
                                            reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length && buffer) {
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                                  nullptr, nullptr);
            text.resize(static_cast<std::size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr,
                                nullptr);
        }
        LocalFree(buffer);
    }
#endif
    if (text.empty())
        text = error.message();
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace Vantrim::platform
