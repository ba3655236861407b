#include "FileSystem.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace Vantrim::platform {

namespace {
FaultHook currentHook;
int hookOverrides = 0; // FaultHookOverride objects alive

// One entry of a path-based listing: its full path, and whether it is a
// folder (a link to one counts).
struct ListedEntry {
    fs::path path;
    bool isFolder = false;
};

std::vector<ListedEntry> listFolder(const fs::path& folder, std::error_code& ec)
{
    std::vector<ListedEntry> entries;
    ec = injectedFault(FileOp::ListFolder, folder);
    if (ec)
        return entries;
#ifdef _WIN32
    // FindFirstFileExW takes the extended form, which the C runtime's
    // listing behind std::filesystem does not.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(win32Path(folder / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        ec = lastSystemError();
        return entries;
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        entries.push_back({folder / name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        ec = std::error_code(static_cast<int>(error), std::system_category());
#else
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        entries.push_back({it->path(), it->is_directory(entryError)});
    }
#endif
    return entries;
}

// Lists the entries of `folder` for which `keep` holds.
template <typename Keep>
std::vector<fs::path> listEntries(const fs::path& folder, FileFailure& failure, Keep keep)
{
    std::vector<fs::path> result;
    std::error_code ec;
    for (ListedEntry& entry : listFolder(folder, ec)) {
        if (keep(entry.isFolder))
            result.push_back(std::move(entry.path));
    }
    failure = ec ? FileFailure{FileOp::ListFolder, folder, ec} : FileFailure{};
    return result;
}
} // namespace

std::error_code injectedFault(FileOp op, const fs::path& path)
{
    return currentHook ? currentHook(op, path) : std::error_code();
}

bool faultHookInstalled()
{
    return hookOverrides > 0;
}

FaultHookOverride::FaultHookOverride(FaultHook hook) : guard_(currentHook, std::move(hook))
{
    ++hookOverrides;
}

FaultHookOverride::~FaultHookOverride()
{
    --hookOverrides;
}

#ifdef _WIN32
std::wstring win32Path(const fs::path& path)
{
    // Win32 refuses folder paths from MAX_PATH - 12 characters on (room
    // for an 8.3 name) without the extended form.
    constexpr std::size_t shortEnough = MAX_PATH - 12;
    const std::wstring& native = path.native();
    if (native.size() < shortEnough || !path.is_absolute() || native.rfind(L"\\\\?\\", 0) == 0)
        return native;
    const std::wstring full = path.lexically_normal().make_preferred().native();
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    return L"\\\\?\\" + full;
}
#endif

std::error_code lastSystemError()
{
#ifdef _WIN32
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    return {errno, std::generic_category()};
#endif
}

bool isLink(const fs::path& path)
{
#ifdef _WIN32
    // The listing of the entry itself gives its reparse tag (dwReserved0).
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(win32Path(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return isLinkReparsePoint(data.dwFileAttributes, data.dwReserved0);
#else
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
#endif
}

std::vector<fs::path> listSubfolders(const fs::path& folder, FileFailure& failure)
{
    return listEntries(folder, failure, [](bool isFolder) { return isFolder; });
}

std::vector<fs::path> listFiles(const fs::path& folder, FileFailure& failure)
{
    return listEntries(folder, failure, [](bool isFolder) { return !isFolder; });
}

FileFailure checkRoot(const fs::path& root)
{
    if (root.is_absolute())
        return {};
    return {FileOp::OpenFolder, root, refusalError(Refusal::NotAFullPath)};
}

bool folderExists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool fileExists(const fs::path& path)
{
    std::error_code ec;
    // Only a regular file (or a link to one): reading a named pipe or a
    // device would block or never end.
    return fs::is_regular_file(fs::status(path, ec));
}

} // namespace Vantrim::platform
