#include "FileSystem.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace Vantrim::platform {

namespace {
FaultHook currentHook;

// Lists the entries of `folder` for which `keep` holds.
template <typename Keep>
std::vector<fs::path> listEntries(const fs::path& folder, std::error_code& ec, Keep keep)
{
    std::vector<fs::path> result;
    ec = injectedFault(FileOp::ListFolder, folder);
    if (ec)
        return result;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        const bool isFolder = it->is_directory(entryError);
        if (keep(isFolder))
            result.push_back(it->path());
    }
    return result;
}
} // namespace

std::error_code injectedFault(FileOp op, const fs::path& path)
{
    return currentHook ? currentHook(op, path) : std::error_code();
}

FaultHookOverride::FaultHookOverride(FaultHook hook) : previous_(std::move(currentHook))
{
    currentHook = std::move(hook);
}

FaultHookOverride::~FaultHookOverride()
{
    currentHook = std::move(previous_);
}

bool isLink(const fs::path& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
#endif
}

std::vector<fs::path> listSubfolders(const fs::path& folder, std::error_code& ec)
{
    return listEntries(folder, ec, [](bool isFolder) { return isFolder; });
}

std::vector<fs::path> listFiles(const fs::path& folder, std::error_code& ec)
{
    return listEntries(folder, ec, [](bool isFolder) { return !isFolder; });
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

std::string nameOf(const fs::path& path)
{
    return pathText(path.filename());
}

std::string pathText(const fs::path& path)
{
#ifdef _WIN32
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return path.native(); // bytes as the file system holds them
#endif
}

fs::path pathFromText(const std::string& utf8)
{
#ifdef _WIN32
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return fs::path(utf8);
#endif
}

} // namespace Vantrim::platform
