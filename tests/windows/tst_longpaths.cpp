// What a player's Windows holds and the Linux build never meets: cache paths
// longer than MAX_PATH (260 characters), and cache files the running game
// keeps open.

#include "Check.h"
#include "caches/CacheCleaning.h"
#include "platform/fence/OpenFolder.h"

#include <windows.h>

#include <algorithm>
#include <vector>

using namespace Vantrim;
namespace fs = std::filesystem;
using caches::CacheItem;

namespace {

// The extended form of a full path, which Win32 takes past MAX_PATH.
std::wstring extended(const fs::path& path)
{
    return L"\\\\?\\" + fs::path(path).make_preferred().wstring();
}

bool present(const fs::path& path)
{
    return GetFileAttributesW(extended(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void makeFolder(const fs::path& path)
{
    CHECK_NOTE(CreateDirectoryW(extended(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS,
               wintest::show(path));
}

void makeFile(const fs::path& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    CHECK_NOTE(file != INVALID_HANDLE_VALUE, wintest::show(path));
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

DWORD handleCount()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

// The cache job over the cache folder `cache`.
std::vector<CacheItem> walk(const fs::path& cache, caches::WalkMode mode, int& failed)
{
    platform::FileFailure failure;
    const caches::CacheListing listing = caches::listCache(cache, failure);
    CHECK_NOTE(!failure, failure.describe());
    std::vector<CacheItem> items;
    failed = caches::walkGraphicsCache(listing, mode, [&](const CacheItem& item) { items.push_back(item); });
    return items;
}

} // namespace

TEST_CASE(paths_past_max_path_are_listed_and_deleted)
{
    wintest::TempFolder folder(L"longpaths");
    const fs::path cache = folder.path() / "cache";
    makeFolder(cache);
    // A subfolder and a file name of 200 characters each, then folders
    // nested below until the deepest file lies more than 600 characters down.
    const fs::path subfolder = cache / std::wstring(200, L's');
    makeFolder(subfolder);
    const fs::path longFile = subfolder / (std::wstring(196, L'f') + L".dds");
    makeFile(longFile, "long");
    fs::path deep = subfolder;
    for (int level = 0; level < 4; ++level) {
        deep /= std::wstring(100, wchar_t(L'a' + level));
        makeFolder(deep);
    }
    makeFile(deep / "deepest.cache", "deep");
    CHECK(longFile.wstring().size() > MAX_PATH && deep.wstring().size() > 2 * MAX_PATH);

    int failed = 0;
    const auto listed = walk(cache, caches::WalkMode::List, failed);
    CHECK_EQ(failed, 0);
    CHECK_EQ(listed.size(), std::size_t(2));
    CHECK(listed[0].kind == CacheItem::Kind::File && listed[0].path() == longFile && !listed[0].failure);
    CHECK(listed[1].kind == CacheItem::Kind::Folder && listed[1].path() == subfolder && !listed[1].failure);
    CHECK(present(longFile) && present(deep / "deepest.cache"));

    const auto deleted = walk(cache, caches::WalkMode::Delete, failed);
    for (const CacheItem& item : deleted)
        CHECK_NOTE(!item.failure, item.failure.describe());
    CHECK_EQ(failed, 0);
    CHECK_EQ(deleted.size(), std::size_t(2));
    CHECK(std::none_of(deleted.begin(), deleted.end(), [](const CacheItem& item) { return bool(item.failure); }));
    CHECK(!present(subfolder));
    CHECK(present(cache));
}

TEST_CASE(a_file_the_game_holds_open_is_reported_and_left_whole)
{
    wintest::TempFolder folder(L"heldopen");
    const fs::path cache = folder.path() / "cache";
    const fs::path subfolder = cache / "strike_at_karkand";
    fs::create_directories(subfolder);
    wintest::writeBytes(subfolder / "held.cache", "held by the game");
    wintest::writeBytes(subfolder / "free.cache", "free");

    // The game reads its cache files without letting others delete them.
    HANDLE held = CreateFileW((subfolder / "held.cache").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    int failed = 0;
    const auto items = walk(cache, caches::WalkMode::Delete, failed);
    CloseHandle(held);

    const auto heldItem = std::find_if(items.begin(), items.end(), [&](const CacheItem& item) {
        return item.path() == subfolder / "held.cache";
    });
    CHECK(heldItem != items.end() && heldItem->failure);
    CHECK(!present(subfolder / "free.cache"));
    CHECK(wintest::readBytes(subfolder / "held.cache") == "held by the game");
    // The subfolder still holds the file, so it stays and is reported too.
    CHECK(present(subfolder));
    CHECK_EQ(failed, 2);
}

// A chain of 200 nested folders, a file in each: deeper than the deletion
// holds folders open at once, so on the way back up it opens most of them
// again by their file ID. Deleted whole, and nothing left open.
TEST_CASE(a_chain_deeper_than_the_folders_held_open_is_deleted_whole)
{
    wintest::TempFolder folder(L"deepchain");
    const fs::path top = folder.path() / "chain";
    fs::path level = top;
    makeFolder(level);
    for (int depth = 0; depth < 200; ++depth) {
        makeFile(level / "f", "x");
        level /= "d";
        makeFolder(level);
    }
    CHECK(level.wstring().size() > 400);
    const DWORD handles = handleCount();

    platform::FileFailure opening;
    const auto failure = platform::OpenFolder::open(folder.path(), opening).removeTree(top.filename().native());
    CHECK_NOTE(!failure, failure.describe());
    CHECK(!present(top));
    CHECK(handleCount() <= handles);
}
