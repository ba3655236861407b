/*
 * Turns a failed file step into one readable UTF-8 line and sorts errors into the few cases
 * callers test for. describe joins the step's fixed wording, the entry's display path, and either
 * the link's target or the system's error text from systemErrorText. refusalError gives the
 * program's own refusals an error category of their own, so they compare and print like system
 * errors. notFound and isExistsError accept the portable errc values and, on Windows, the raw
 * Win32 codes as well.
 */
#include "FileFailure.h"

#include "platform/text/DisplayText.h"

#ifdef _WIN32
#include <windows.h>
#undef CopyFile // the Win32 macro would rename FileOp::CopyFile
#endif

namespace Vantrim::platform {

namespace {

// Each wording ends in a space so describe can append the path straight after it; a value outside
// the switch gets "Cannot use ".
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
    // Unknown Refusal values fall through the switch to the generic "Refused".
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
    // One static instance for every call: error_code compares categories by address, so
    // atMountPoint's equality test only works if all refusal codes share this object.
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
    // Win32 codes in system_category are matched by value here as well as through the errc
    // comparison below.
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

std::string FileFailure::describe() const
{
    // A link refusal replaces the system error with "it is a link", adding " to <target>" only
    // when the target could be read (non-empty).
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
        // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its pointer
        // through &buffer, hence the cast; the returned length excludes the terminator.
        const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                                | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, static_cast<DWORD>(error.value()), 0,
                                            reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        if (length && buffer) {
            // The first call only measures the UTF-8 size; the second fills the resized string.
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0,
                                                  nullptr, nullptr);
            text.resize(static_cast<std::size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), bytes, nullptr,
                                nullptr);
        }
        // Frees what FormatMessageW allocated.
        LocalFree(buffer);
    }
#endif
    // No Windows text, or another category: the library's message is used.
    if (text.empty())
        text = error.message();
    // System messages end in "\r\n"; line breaks become spaces and trailing blanks are trimmed, so
    // "Access is denied.\r\n" becomes "Access is denied.".
    for (char& c : text) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

} // namespace Vantrim::platform
