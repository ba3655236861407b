// Link-safe deletion of the caches on a real file system. The runner lays
// this out on the prefix's drive and names <root> in VANTRIM_LINK_FIXTURE
// ("->" is a folder link: a junction on Windows; under Wine, which cannot make
// reparse points, a symbolic link made by the host, which Wine shows as one):
//
//   <root>\outside\a.txt, b.txt, deeper\c.txt       what the links point at
//   <root>\outside-empty                            an empty folder
//   <root>\cache\plain\1.dds, 2.dds                 real cache subfolders
//   <root>\cache\holder\3.dds, inner -> outside, inner-empty -> outside-empty
//   <root>\cache\linked -> outside                  linked cache subfolders
//   <root>\cache\linked-empty -> outside-empty
//   <root>\cache\top.txt                            lying in the cache folder
//   <root>\logo\real\x.tga, linked -> outside, linked-empty -> outside-empty

#include "Check.h"
#include "caches/CacheCleaning.h"
#include "platform/fence/FileSystem.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

using namespace Vantrim;
using namespace Vantrim::platform;
using caches::CacheItem;

namespace {

bool present(const fs::path& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every file below `folder` with its content, and every folder.
std::map<fs::path, std::string> snapshot(const fs::path& folder)
{
    std::map<fs::path, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries[entry.path()] = entry.is_directory() ? "<folder>" : wintest::readBytes(entry.path());
    entries[folder] = "<folder>";
    return entries;
}

std::vector<CacheItem> collect(const std::function<int(const caches::ItemSink&)>& job, int& failed)
{
    std::vector<CacheItem> items;
    failed = job([&](const CacheItem& item) { items.push_back(item); });
    return items;
}

// A link is removed as a link, or, where the system cannot remove it, left
// in place within an item reported as failed (the link's own subfolder, or
// the link itself when it is one).
void checkLinkHandled(const fs::path& link, const std::vector<CacheItem>& items)
{
    if (!present(link))
        return;
    const bool reported = std::any_of(items.begin(), items.end(), [&](const CacheItem& item) {
        return item.failure && (item.path() == link || item.path() == link.parent_path());
    });
    CHECK_NOTE(reported, "left in place without a report: " + wintest::show(link));
    CHECK_NOTE(isLink(link), wintest::show(link));
    std::printf("       note: the system could not remove the link %s\n", wintest::show(link).c_str());
}

} // namespace

TEST_CASE(folder_links_are_seen_as_links)
{
    const fs::path root = wintest::linkFixtureRoot();
    for (const char* link : {"cache\\linked", "cache\\linked-empty", "cache\\holder\\inner", "logo\\linked"})
        CHECK_NOTE(isLink(root / link), link);
    for (const char* folder : {"cache\\plain", "cache\\holder", "outside", "logo\\real"})
        CHECK_NOTE(!isLink(root / folder), folder);

    // A linked subfolder is still a subfolder of the cache; the link inside a
    // subfolder is not one of its files.
    FileFailure failure;
    auto subfolders = listSubfolders(root / "cache", failure);
    CHECK_NOTE(!failure, failure.describe());
    std::sort(subfolders.begin(), subfolders.end());
    CHECK(subfolders
          == std::vector<fs::path>({root / "cache\\holder", root / "cache\\linked", root / "cache\\linked-empty",
                                    root / "cache\\plain"}));
    CHECK(listFiles(root / "cache\\holder", failure) == std::vector<fs::path>({root / "cache\\holder\\3.dds"}));
    CHECK_NOTE(!failure, failure.describe());
}

TEST_CASE(show_files_never_enters_a_linked_subfolder)
{
    const fs::path root = wintest::linkFixtureRoot();
    FileFailure failure;
    const auto cache = caches::listCache(root / "cache", failure);
    CHECK_NOTE(!failure, failure.describe());
    int failed = 0;
    const auto items = collect(
        [&](const caches::ItemSink& sink) { return caches::walkGraphicsCache(cache, caches::WalkMode::List, sink); },
        failed);
    CHECK_EQ(failed, 0);

    std::vector<std::string> files;
    for (const CacheItem& item : items) {
        if (item.kind == CacheItem::Kind::File)
            files.push_back(nameOf(item.path()));
    }
    std::sort(files.begin(), files.end());
    CHECK(files == std::vector<std::string>({"1.dds", "2.dds", "3.dds"}));
    CHECK_EQ(items.size(), std::size_t(7)); // three files and four subfolders
}

TEST_CASE(cleanse_removes_links_and_nothing_they_point_at)
{
    const fs::path root = wintest::linkFixtureRoot();
    const auto outside = snapshot(root / "outside");
    const auto outsideEmpty = snapshot(root / "outside-empty");

    FileFailure failure;
    const auto cacheFolders = listSubfolders(root / "cache", failure);
    const auto cache = caches::listCache(root / "cache", failure);
    CHECK_NOTE(!failure, failure.describe());
    int failed = 0;
    auto items = collect(
        [&](const caches::ItemSink& sink) { return caches::walkGraphicsCache(cache, caches::WalkMode::Delete, sink); },
        failed);
    const auto logoFolders = listSubfolders(root / "logo", failure);
    const auto logo = caches::listCache(root / "logo", failure);
    CHECK_NOTE(!failure, failure.describe());
    int logoFailed = 0;
    const auto logoItems = collect(
        [&](const caches::ItemSink& sink) { return caches::deleteFolders(logo, sink); }, logoFailed);
    items.insert(items.end(), logoItems.begin(), logoItems.end());

    CHECK(snapshot(root / "outside") == outside);
    CHECK(snapshot(root / "outside-empty") == outsideEmpty);

    for (const char* gone : {"cache\\plain", "cache\\holder\\3.dds", "logo\\real"})
        CHECK_NOTE(!present(root / gone), gone);
    CHECK(present(root / "cache\\top.txt"));
    for (const char* link : {"cache\\linked", "cache\\linked-empty", "cache\\holder\\inner",
                             "cache\\holder\\inner-empty", "logo\\linked", "logo\\linked-empty"})
        checkLinkHandled(root / link, items);

    // Every item left behind was reported as failed, and only those.
    int left = 0;
    for (const fs::path& folder : cacheFolders)
        left += present(folder);
    for (const fs::path& folder : logoFolders)
        left += present(folder);
    CHECK_EQ(failed + logoFailed, left);
}
