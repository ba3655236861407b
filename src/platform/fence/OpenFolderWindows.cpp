// OpenFolder on Windows: NT handles opened relative to the folder's handle.
#include "OpenFolder.h"

#include "FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>
#include <windows.h>
#include <winternl.h>

namespace Vantrim::platform {

namespace {

// NTSTATUS values used below (ntstatus.h does not mix with windows.h).
constexpr NTSTATUS statusNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS statusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS statusInvalidDeviceRequest = static_cast<NTSTATUS>(0xC0000010);
constexpr NTSTATUS statusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS statusDeletePending = static_cast<NTSTATUS>(0xC0000056);
constexpr NTSTATUS statusNotSupported = static_cast<NTSTATUS>(0xC00000BB);

// The Win32 error of a failed NT call. A pending deletion keeps a code of
// its own: the system's mapping makes it "Access is denied", which would
// send the player after permissions that are fine.
std::error_code systemError(NTSTATUS status)
{
    const ULONG code = status == statusDeletePending ? ERROR_DELETE_PENDING : RtlNtStatusToDosError(status);
    return {static_cast<int>(code), std::system_category()};
}

// Whether a file system, or Wine, refused an information class or a flag of
// it as one it does not know, rather than the step itself.
bool isUnsupported(NTSTATUS status)
{
    return status == statusNotImplemented || status == statusInvalidInfoClass || status == statusInvalidParameter
           || status == statusNotSupported || status == statusInvalidDeviceRequest;
}

NTSTATUS setInformation(HANDLE handle, void* information, ULONG size, int informationClass)
{
    IO_STATUS_BLOCK status{};
    return NtSetInformationFile(handle, &status, information, size,
                                static_cast<FILE_INFORMATION_CLASS>(informationClass));
}

// Whether a step failed only because another program has the entry open
// for a moment: a virus scanner or the search indexer reading a file just
// written, a cloud client uploading it, a deletion of it not yet complete.
// Access denied counts only once the step's own handle was granted its
// access: no permission is missing then, and the denial comes from another
// program's open handle (the classic rename refuses to replace a file open
// elsewhere, and a folder with files open in it).
bool isPassing(const std::error_code& ec, bool granted)
{
    if (ec.category() != std::system_category())
        return false;
    switch (ec.value()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING: return true;
    case ERROR_ACCESS_DENIED: return granted;
    default: return false;
    }
}

// A step that fails only for a moment is tried again, with pauses growing
// from 10 ms, for up to two seconds. A job that meets many files held for
// good (the game running) would wait that long for each of them, so only
// the first quarter second is every step's own: waiting beyond it draws on
// a reserve that refills as time passes without waiting.
class Patience {
public:
    template <typename Attempt, typename Passing>
    static std::error_code retry(const Attempt& attempt, const Passing& passing)
    {
        std::error_code ec = attempt();
        if (!ec || !passing(ec))
            return ec;
        const Clock::time_point start = Clock::now();
        Reserve& reserve = sharedReserve();
        reserve.left = std::min(longest - ownShare,
                                reserve.left + std::chrono::duration_cast<Milliseconds>(start - reserve.since));
        const Milliseconds allowed = ownShare + reserve.left;
        Milliseconds pause(10);
        Milliseconds waited(0);
        while (ec && passing(ec) && waited < allowed) {
            Sleep(static_cast<DWORD>(std::min(pause, allowed - waited).count()));
            pause = std::min(pause * 2, Milliseconds(250));
            ec = attempt();
            waited = std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
        }
        reserve.left = std::max(Milliseconds(0), reserve.left - std::max(Milliseconds(0), waited - ownShare));
        reserve.since = Clock::now();
        return ec;
    }

private:
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::milliseconds;
    static constexpr Milliseconds longest{2000};
    static constexpr Milliseconds ownShare{250};
    struct Reserve {
        Milliseconds left = longest - ownShare;
        Clock::time_point since = Clock::now();
    };
    // One for every step of the thread, whatever it retries.
    static Reserve& sharedReserve()
    {
        thread_local Reserve reserve;
        return reserve;
    }
};

// How NtCreateFile opens an entry relative to a folder handle.
struct RelativeOpen {
    ACCESS_MASK access = 0;
    ULONG options = 0;
    ULONG disposition = FILE_OPEN;
    ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Opens what a link leads to; only ever for reading.
    bool followLink = false;
};

// Opens `name` relative to the open folder `parent`. Unless asked to follow,
// a reparse point there is opened as itself: a link is never gone through.
// An empty name opens again what `parent` holds, file or folder.
HANDLE openRelative(void* parent, const EntryName& name, const RelativeOpen& how, std::error_code& ec)
{
    UNICODE_STRING text;
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, static_cast<HANDLE>(parent), nullptr);
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const ULONG options = how.options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT
                          | (how.followLink ? 0 : FILE_OPEN_REPARSE_POINT);
    const NTSTATUS result = NtCreateFile(&handle, how.access | SYNCHRONIZE, &attributes, &status, nullptr,
                                         FILE_ATTRIBUTE_NORMAL, how.share, how.disposition, options, nullptr, 0);
    if (result < 0) {
        ec = systemError(result);
        return nullptr;
    }
    ec.clear();
    return handle;
}

HANDLE openRelative(void* parent, const EntryName& name, ACCESS_MASK access, ULONG options, std::error_code& ec)
{
    return openRelative(parent, name, RelativeOpen{access, options}, ec);
}

// The attributes and the reparse tag of what the handle holds, as the
// handle sees it.
bool attributesOf(HANDLE handle, DWORD& attributes, DWORD& reparseTag, std::error_code& ec)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        ec = lastSystemError();
        return false;
    }
    attributes = tag.FileAttributes;
    reparseTag = tag.ReparseTag;
    return true;
}

bool attributesOf(HANDLE handle, DWORD& attributes, std::error_code& ec)
{
    DWORD reparseTag = 0;
    if (!attributesOf(handle, attributes, reparseTag, ec))
        return false;
    // A reparse point that is no link (a cloud placeholder) is an ordinary
    // file or folder to every caller.
    if (!isLinkReparsePoint(attributes, reparseTag))
        attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    return true;
}

// Calls `visit` with each entry of the folder `folder` holds, "." and ".."
// included, in the order the system lists them. False when the listing
// failed (`ec` says why).
template <typename Visit>
bool forEachListed(HANDLE folder, const Visit& visit, std::error_code& ec)
{
    alignas(LONGLONG) static thread_local char buffer[64 * 1024];
    FILE_INFO_BY_HANDLE_CLASS request = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, request, buffer, sizeof buffer)) {
            if (GetLastError() == ERROR_NO_MORE_FILES)
                return true;
            ec = lastSystemError();
            return false;
        }
        request = FileIdBothDirectoryInfo;
        for (const char* at = buffer;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            visit(*info);
            if (!info->NextEntryOffset)
                break;
            at += info->NextEntryOffset;
        }
    }
}

EntryName listedName(const FILE_ID_BOTH_DIR_INFO& info)
{
    return EntryName(info.FileName, info.FileNameLength / sizeof(wchar_t));
}

// Wine opens what a link leads to even when asked to open the link itself,
// so its handle never shows the link; the entry's own listing still does.
// The entry is looked up in a listing of the folder `folder` holds, never by
// a path: a folder the walk knows only by its handle is not mistaken for one
// of the same name elsewhere. This second, earlier look only ever refuses:
// on Windows the handle has the last word.
bool listedAsLink(void* folder, const EntryName& name)
{
    if (name.empty())
        return false; // the folder itself, opened again: its listing is in its parent
    std::error_code ec;
    // A handle of its own, so the name filter, which the system keeps for
    // a handle's whole life, never narrows a listing of the folder's own.
    HANDLE listing = openRelative(folder, EntryName(), FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE, ec);
    if (!listing)
        return false;
    // Declared by the driver kit's headers only.
    using QueryDirectory = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
                                            FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
    static const auto queryDirectory = reinterpret_cast<QueryDirectory>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryDirectoryFile")));
    constexpr auto fileFullDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(2);
    alignas(LONGLONG) char buffer[sizeof(FILE_FULL_DIR_INFO) + 256 * sizeof(wchar_t)];
    UNICODE_STRING filter;
    filter.Buffer = const_cast<wchar_t*>(name.c_str());
    filter.Length = filter.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK status{};
    const NTSTATUS result = queryDirectory(listing, nullptr, nullptr, nullptr, &status, buffer, sizeof buffer,
                                           fileFullDirectoryInformation, TRUE, &filter, TRUE);
    CloseHandle(listing);
    // For a reparse point the listing gives its tag in EaSize.
    const auto* info = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer);
    return result >= 0 && isLinkReparsePoint(info->FileAttributes, info->EaSize);
}

// The layout NtSetInformationFile takes for FileRenameInformation and, with
// flags in place of the one byte, for FileRenameInformationEx.
struct RenameInformation {
    union {
        BOOLEAN replaceIfExists;
        ULONG flags;
    };
    HANDLE rootDirectory;
    ULONG fileNameLength;
    WCHAR fileName[1];
};

// Renames what `handle` holds to `to` in the folder `folder`, through the
// handle itself: whatever happens to its old name meanwhile, this entry is
// the one renamed. Without `replace`, nothing at `to` is ever replaced.
std::error_code renameThrough(HANDLE handle, HANDLE folder, const EntryName& to, bool replace)
{
    constexpr int fileRenameInformation = 10;
    constexpr int fileRenameInformationEx = 65;
    constexpr ULONG replaceIfExistsFlag = 0x1;
    constexpr ULONG posixSemanticsFlag = 0x2;
    std::vector<char> buffer(sizeof(RenameInformation) + to.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<RenameInformation*>(buffer.data());
    info->rootDirectory = folder;
    info->fileNameLength = static_cast<ULONG>(to.size() * sizeof(wchar_t));
    std::memcpy(info->fileName, to.data(), to.size() * sizeof(wchar_t));
    const auto size = static_cast<ULONG>(buffer.size());
    if (replace) {
        // POSIX semantics replace a file that another program holds open
        // with delete sharing (a cloud client, the search indexer), which
        // the classic rename refuses (Windows 10 1809 and later, NTFS).
        // Where they are unknown, the classic rename follows.
        info->flags = replaceIfExistsFlag | posixSemanticsFlag;
        const NTSTATUS result = setInformation(handle, info, size, fileRenameInformationEx);
        if (!isUnsupported(result))
            return result < 0 ? systemError(result) : std::error_code();
    }
    info->flags = 0;
    info->replaceIfExists = replace ? TRUE : FALSE;
    const NTSTATUS result = setInformation(handle, info, size, fileRenameInformation);
    return result < 0 ? systemError(result) : std::error_code();
}

// A path as GetFinalPathNameByHandle gives it, without the extended form's
// prefix, as a player would write it.
fs::path plainPath(std::wstring path)
{
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path.substr(4);
    return path;
}

bool setAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic{}; // times of 0 stay as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// Marks what the handle holds, with the attributes `attributes`, for
// deletion. POSIX semantics take the name away as soon as the handle
// closes, even while another program holds the entry open with delete
// sharing, and delete a read-only entry as any other. Where the system
// lacks them (older Windows, FAT, Wine 8), the classic disposition deletes
// the entry when its last handle closes, and refuses a read-only one: its
// attribute is cleared first, through a handle opened on what this one
// holds, never by a path that might lead elsewhere by then, and put back
// when the deletion still fails.
std::error_code deleteThrough(HANDLE handle, DWORD attributes)
{
    constexpr int fileDispositionInformation = 13;
    constexpr int fileDispositionInformationEx = 64;
    constexpr ULONG deleteFlag = 0x1;
    constexpr ULONG posixSemanticsFlag = 0x2;
    constexpr ULONG ignoreReadOnlyFlag = 0x10;
    ULONG posix = deleteFlag | posixSemanticsFlag | ignoreReadOnlyFlag; // FILE_DISPOSITION_INFORMATION_EX
    NTSTATUS result = setInformation(handle, &posix, sizeof posix, fileDispositionInformationEx);
    if (!isUnsupported(result))
        return result < 0 ? systemError(result) : std::error_code();

    std::error_code ec;
    HANDLE writable = nullptr;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        writable = openRelative(handle, EntryName(), FILE_WRITE_ATTRIBUTES, 0, ec);
        if (!writable)
            return ec;
        if (!setAttributes(writable, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
            ec = lastSystemError();
            CloseHandle(writable);
            return ec;
        }
    }
    BOOLEAN classic = TRUE; // FILE_DISPOSITION_INFORMATION
    result = setInformation(handle, &classic, sizeof classic, fileDispositionInformation);
    if (writable) {
        if (result < 0)
            setAttributes(writable, attributes);
        CloseHandle(writable);
    }
    return result < 0 ? systemError(result) : std::error_code();
}

// Opens `name` for deletion and deletes it when it is what `folder` asks for:
// a real folder only when `folder`, anything else only when not. The handle
// decides, not the listing, so an entry swapped meanwhile is refused. An
// entry whose deletion another program began counts as deleted.
std::error_code deleteOnce(void* parent, const EntryName& name, bool folder, bool& granted)
{
    std::error_code ec;
    HANDLE handle = openRelative(parent, name, DELETE | FILE_READ_ATTRIBUTES, folder ? FILE_DIRECTORY_FILE : 0, ec);
    granted = handle != nullptr;
    if (!handle)
        return ec == std::error_code(ERROR_DELETE_PENDING, std::system_category()) ? std::error_code() : ec;
    DWORD attributes = 0;
    if (attributesOf(handle, attributes, ec)) {
        const bool realFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (realFolder != folder)
            ec = std::make_error_code(folder ? std::errc::not_a_directory : std::errc::is_a_directory);
        else
            ec = deleteThrough(handle, attributes);
    }
    CloseHandle(handle);
    return ec;
}

// deleteOnce, tried again while the entry is held for a moment. `lingering`,
// for a folder found not empty, tells whether all it still holds is being
// deleted (entries whose last handle another program has yet to close):
// they go soon, and the folder is tried again too. An entry found gone by a
// later try was deleted by the program that held it.
template <typename Lingering>
std::error_code deleteRelative(void* parent, const EntryName& name, bool folder, const Lingering& lingering)
{
    bool granted = false;
    bool tried = false;
    return Patience::retry(
        [&] {
            std::error_code ec = deleteOnce(parent, name, folder, granted);
            if (tried && ec == std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()))
                ec.clear();
            tried = true;
            return ec;
        },
        [&](const std::error_code& ec) {
            return isPassing(ec, granted)
                   || (folder && ec == std::error_code(ERROR_DIR_NOT_EMPTY, std::system_category()) && lingering());
        });
}

std::error_code deleteRelative(void* parent, const EntryName& name, bool folder)
{
    return deleteRelative(parent, name, folder, [] { return false; });
}

} // namespace

OpenFolder::~OpenFolder()
{
    if (!isOpen())
        return;
    CloseHandle(static_cast<HANDLE>(handle_));
}

OpenFolder::OpenFolder(OpenFolder&& other) noexcept : path_(std::move(other.path_))
{
    handle_ = std::exchange(other.handle_, nullptr);
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept
{
    // The other object closes what this one held.
    std::swap(path_, other.path_);
    std::swap(handle_, other.handle_);
    return *this;
}

bool OpenFolder::isOpen() const
{
    return handle_ != nullptr;
}

OpenFolder OpenFolder::open(const fs::path& path, FileFailure& failure)
{
    OpenFolder folder;
    folder.path_ = path;
    HANDLE handle = CreateFileW(win32Path(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failure = {FileOp::OpenFolder, path, lastSystemError()};
        return folder;
    }
    folder.handle_ = handle;
    failure = {};
    return folder;
}

OpenFolder OpenFolder::openSubfolder(const EntryName& name, FileFailure& failure) const
{
    OpenFolder folder;
    folder.path_ = pathOf(name);
    std::error_code ec;
    HANDLE handle = openRelative(handle_, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE, ec);
    DWORD attributes = 0;
    if (handle
        && (!attributesOf(handle, attributes, ec) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            || listedAsLink(handle_, name))) {
        if (!ec)
            ec = std::make_error_code(std::errc::too_many_symbolic_link_levels); // as Linux says of a link
        CloseHandle(handle);
        handle = nullptr;
    }
    folder.handle_ = handle;
    if (ec)
        failure = {FileOp::OpenFolder, folder.path_, ec};
    else
        failure = {};
    return folder;
}

OpenFolder OpenFolder::openSubfolderForReading(const EntryName& name, FileFailure& failure) const
{
    OpenFolder folder;
    folder.path_ = pathOf(name);
    if (auto injected = injectedFault(FileOp::OpenFolder, folder.path_)) {
        failure = {FileOp::OpenFolder, folder.path_, injected};
        return folder;
    }
    std::error_code ec;
    folder.handle_ = openRelative(handle_, name,
                                  RelativeOpen{FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE, FILE_OPEN,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
                                  ec);
    failure = ec ? FileFailure{FileOp::OpenFolder, folder.path_, ec} : FileFailure{};
    return folder;
}

std::optional<OpenFolder::Identity> OpenFolder::identity() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle_ || !GetFileInformationByHandle(static_cast<HANDLE>(handle_), &info))
        return std::nullopt;
    return Identity{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<fs::path> OpenFolder::linkTarget(const EntryName& name) const
{
    std::error_code ec;
    HANDLE link = openRelative(handle_, name, FILE_READ_ATTRIBUTES, 0, ec);
    if (!link)
        return std::nullopt;
    DWORD attributes = 0;
    const bool isLinkHere = (attributesOf(link, attributes, ec) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                            || listedAsLink(handle_, name);
    CloseHandle(link);
    if (!isLinkHere)
        return std::nullopt;
    // Where it leads is only read: opening through the link harms nothing.
    HANDLE target = openRelative(handle_, name, RelativeOpen{FILE_READ_ATTRIBUTES, 0, FILE_OPEN,
                                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
                                 ec);
    if (!target)
        return fs::path();
    std::wstring text(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(target, text.data(), static_cast<DWORD>(text.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(target);
    if (length == 0 || length >= text.size())
        return fs::path();
    text.resize(length);
    return plainPath(std::move(text));
}

NativeHandle OpenFolder::openFileForReading(const EntryName& name, std::error_code& ec) const
{
    RelativeOpen how{GENERIC_READ, FILE_NON_DIRECTORY_FILE, FILE_OPEN, FILE_SHARE_READ};
    HANDLE file = openRelative(handle_, name, how, ec);
    if (!file)
        return noHandle;
    DWORD attributes = 0;
    DWORD reparseTag = 0;
    if (!attributesOf(file, attributes, reparseTag, ec)) {
        CloseHandle(file);
        return noHandle;
    }
    if (isLinkReparsePoint(attributes, reparseTag) || listedAsLink(handle_, name)) {
        CloseHandle(file);
        ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return noHandle;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A reparse point that is no link (a cloud placeholder) holds an
        // ordinary file, read through its filter.
        CloseHandle(file);
        how.followLink = true;
        file = openRelative(handle_, name, how, ec);
    }
    return file ? file : noHandle;
}

NativeHandle OpenFolder::createFile(const EntryName& name, std::error_code& ec) const
{
    // Delete access, so the file can be renamed through its own handle.
    HANDLE file = openRelative(handle_, name,
                               RelativeOpen{GENERIC_WRITE | DELETE, FILE_NON_DIRECTORY_FILE, FILE_CREATE, FILE_SHARE_READ},
                               ec);
    return file ? file : noHandle;
}

std::error_code OpenFolder::checkReplaceable(const EntryName& name) const
{
    std::error_code ec;
    HANDLE entry = openRelative(handle_, name, FILE_READ_ATTRIBUTES, 0, ec);
    if (!entry)
        return {}; // gone meanwhile: the exclusive create has the last word
    DWORD attributes = 0;
    const bool read = attributesOf(entry, attributes, ec);
    CloseHandle(entry);
    if (read && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::make_error_code(std::errc::is_a_directory);
    return {};
}

std::error_code OpenFolder::refuseReadOnly(const EntryName& name) const
{
    // Windows refuses to move a file over a read-only one; asking first keeps
    // that true where the file system would let it pass (Wine does).
    std::error_code ec;
    HANDLE entry = openRelative(handle_, name, FILE_READ_ATTRIBUTES, 0, ec);
    if (!entry)
        return {};
    DWORD attributes = 0;
    const bool readOnly = attributesOf(entry, attributes, ec) && (attributes & FILE_ATTRIBUTE_READONLY);
    CloseHandle(entry);
    return readOnly ? std::error_code(ERROR_ACCESS_DENIED, std::system_category()) : std::error_code();
}

std::error_code OpenFolder::renameEntry(const EntryName& from, const EntryName& to, bool replace,
                                        NativeHandle file) const
{
    if (auto ec = injectedFault(replace ? FileOp::Replace : FileOp::Rename, replace ? pathOf(to) : pathOf(from)))
        return ec;
    bool granted = file != noHandle;
    return Patience::retry(
        [&] {
            if (file != noHandle)
                return renameThrough(file, handle_, to, replace);
            std::error_code ec;
            HANDLE entry = openRelative(handle_, from, DELETE | FILE_READ_ATTRIBUTES, 0, ec);
            granted = entry != nullptr;
            if (!entry)
                return ec;
            ec = renameThrough(entry, handle_, to, replace);
            CloseHandle(entry);
            return ec;
        },
        [&](const std::error_code& ec) {
            // No program's letting go makes a file take a folder's place.
            return isPassing(ec, granted)
                   && !(replace && ec.value() == ERROR_ACCESS_DENIED
                        && checkReplaceable(to) == std::errc::is_a_directory);
        });
}

std::error_code OpenFolder::sync() const
{
    return {};
}

std::error_code OpenFolder::tryLockWriters(NativeHandle& lockFile) const
{
    lockFile = noHandle;
    // Named as the program's, so it is never taken for one of the game's
    // files; shared with nobody, so a second create fails while it is open.
    std::error_code ec;
    HANDLE file = openRelative(handle_, L"Vantrim.lock",
                               RelativeOpen{GENERIC_WRITE | DELETE, FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE,
                                            FILE_OPEN_IF, 0},
                               ec);
    if (!file)
        return ec.value() == ERROR_SHARING_VIOLATION ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                                     : ec;
    lockFile = file;
    return {};
}

void OpenFolder::unlockWriters(NativeHandle lockFile) const
{
    if (lockFile != noHandle)
        CloseHandle(static_cast<HANDLE>(lockFile));
}

std::vector<FolderEntry> OpenFolder::list(FileFailure& failure) const
{
    std::vector<FolderEntry> entries;
    std::error_code ec = injectedFault(FileOp::ListFolder, path_);
    failure = ec ? FileFailure{FileOp::ListFolder, path_, ec} : FileFailure{};
    if (ec)
        return entries;
    std::error_code listing;
    if (!forEachListed(static_cast<HANDLE>(handle_),
                       [&](const FILE_ID_BOTH_DIR_INFO& info) {
                           EntryName name = listedName(info);
                           if (name == L"." || name == L"..")
                               return;
                           FolderEntry entry{std::move(name)};
                           // For a reparse point the listing gives its tag in EaSize.
                           if (isLinkReparsePoint(info.FileAttributes, info.EaSize)) {
                               entry.type = FolderEntry::Type::Link;
                               entry.linkToFolder = info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
                           } else if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                               entry.type = FolderEntry::Type::Folder;
                           }
                           entries.push_back(std::move(entry));
                       },
                       listing))
        failure = {FileOp::ListFolder, path_, listing};
    return entries;
}

FileFailure OpenFolder::removeEntry(const EntryName& name) const
{
    std::error_code ec = injectedFault(FileOp::RemoveFile, pathOf(name));
    if (!ec) {
        ec = deleteRelative(handle_, name, false);
    }
    return ec ? FileFailure{FileOp::RemoveFile, pathOf(name), ec} : FileFailure{};
}

std::error_code OpenFolder::removeEmptyFolder(const EntryName& name, const std::vector<FolderEntry>& removed) const
{
    // Entries removed just before still hold their names while another
    // program has them open (the classic deletion), and the folder is not
    // empty until they go. Anything else in it fails the deletion at once.
    const auto onlyRemovedLeft = [&] {
        std::error_code ec;
        HANDLE folder = openRelative(handle_, name, FILE_LIST_DIRECTORY, FILE_DIRECTORY_FILE, ec);
        if (!folder)
            return false;
        std::unordered_set<EntryName> gone;
        for (const FolderEntry& entry : removed)
            gone.insert(entry.name);
        bool onlyGone = true;
        const bool listed = forEachListed(
            folder,
            [&](const FILE_ID_BOTH_DIR_INFO& info) {
                const EntryName left = listedName(info);
                onlyGone = onlyGone && (left == L"." || left == L".." || gone.count(left));
            },
            ec);
        CloseHandle(folder);
        return listed && onlyGone;
    };
    return deleteRelative(handle_, name, true, onlyRemovedLeft);
}

bool OpenFolder::isNotARealFolder(const std::error_code& ec)
{
    if (ec.category() == std::system_category() && ec.value() == ERROR_DIRECTORY)
        return true;
    return ec == std::errc::too_many_symbolic_link_levels || ec == std::errc::not_a_directory;
}

} // namespace Vantrim::platform
