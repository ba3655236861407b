/*
 * Turns the error of a failed file step into a FailureReason, and a reason into advice text for
 * the user. failureReason classifies the error, also weighing whether the step acted on a folder.
 * adviceText gives the general words for a reason, and windowsAdviceText adds words only for a
 * permission denial, chosen by the job folder and the system facts. Failures through a link get no
 * advice at all. FailureReasons::adviceLines joins the advice for every reason seen, one reason
 * per line.
 */
#include "Advice.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Vantrim::platform {

// The checks run in order and the first match wins: the mount point error, then raw Windows codes,
// then portable std::errc comparisons. For example, a busy-device error on a folder gives
// MountPoint, and the same error on a file gives InUse.
FailureReason failureReason(const std::error_code& error, bool onFolder)
{
    if (error == mountPointError())
        return FailureReason::MountPoint;
#ifdef _WIN32
    // Only a system_category value is a Windows error code here, so a value of another category is
    // never compared against these constants.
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

// Only listing, opening and removing a folder count as steps on a folder; every other op,
// RemoveFile among them, counts as a step on a file.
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

// Only NoPermission gets extra words: the install folder gets them when facts.windows is set, and
// the per-user folder gets them when controlled folder access is on.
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
    // An empty failure, or one through a link, gives an empty string.
    return failure && !failure.throughLink() ? windowsAdviceText(failureReason(failure), folder, facts)
                                             : std::string();
}

namespace {

// The advice on a reason in the per-user folder, then what Windows adds, one
// per line.
std::string perUserAdvice(FailureReason reason, const SystemFacts& facts)
{
    std::string advice = adviceText(reason);
    // The newline goes in only when both parts are present, so the result never starts with a
    // newline or holds two in a row.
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

QString adviceLine(const FileFailure& failure)
{
    const std::string advice = adviceText(failure);
    // The leading newline lets a caller append the line straight to a message; empty advice gives
    // an empty QString, so nothing is added.
    return advice.empty() ? QString() : QLatin1Char('\n') + QString::fromStdString(advice);
}

QString installAdviceLine(const FileFailure& failure)
{
    const std::string advice = windowsAdviceText(failure, JobFolder::Install, systemFacts());
    return advice.empty() ? QString() : QLatin1Char('\n') + QString::fromStdString(advice);
}

std::string FailureReasons::adviceLines() const
{
    // With no reason seen, the result is empty and the system facts are never queried.
    if (!seen_)
        return {};
    // The facts are taken once and shared by every reason below.
    const SystemFacts facts = systemFacts();
    std::string lines;
    // seen_ holds bit n for reason value n. The loop walks every value from 0 up to Other, so each
    // seen reason gives one block, in enum order, each block starting with a newline.
    for (unsigned reason = 0; reason <= static_cast<unsigned>(FailureReason::Other); ++reason) {
        if (!(seen_ & (1u << reason)))
            continue;
        if (const std::string advice = perUserAdvice(static_cast<FailureReason>(reason), facts); !advice.empty())
            lines += "\n" + advice;
    }
    return lines;
}

} // namespace Vantrim::platform
