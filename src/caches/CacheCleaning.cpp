#include "CacheCleaning.h"

#include "platform/fence/FileSystem.h"

#include <vector>

namespace Vantrim::caches {

namespace {

// Hands one item to the sink; returns 1 when it failed.
int report(const ItemSink& sink, CacheItem::Kind kind, const platform::OpenFolder& folder,
           const platform::EntryName& name, platform::FileFailure failure)
{
    const int failed = failure ? 1 : 0;
    sink({kind, folder.path(), name, std::move(failure)});
    return failed;
}

} // namespace

fs::path graphicsCacheBelow()
{
    return fs::path("mods") / "bf2" / "cache";
}

fs::path logoCacheBelow()
{
    return "LogoCache";
}

fs::path graphicsCacheFolder(const fs::path& perUserDir)
{
    return perUserDir / graphicsCacheBelow();
}

fs::path logoCacheFolder(const fs::path& perUserDir)
{
    return perUserDir / logoCacheBelow();
}

namespace {

// Lists the subfolders of the opened cache folder.
void listSubfolders(CacheListing& cache, platform::FileFailure& failure)
{
    cache.subfolders = cache.folder.list(failure);
    std::erase_if(cache.subfolders, [](const platform::FolderEntry& entry) { return !entry.isSubfolder(); });
}

} // namespace

CacheListing listCache(const fs::path& folder, platform::FileFailure& failure)
{
    CacheListing cache{platform::OpenFolder::open(folder, failure), {}};
    if (!failure)
        listSubfolders(cache, failure);
    return cache;
}

CacheListing listCacheForDeleting(const fs::path& perUserDir, const fs::path& below, platform::FileFailure& failure)
{
    CacheListing cache{platform::OpenFolder::openBelow(perUserDir, below, failure), {}};
    if (!failure)
        listSubfolders(cache, failure);
    return cache;
}

int walkGraphicsCache(const CacheListing& cache, WalkMode mode, const ItemSink& sink, const StopCheck& stop)
{
    using Type = platform::FolderEntry::Type;
    const auto stopped = [&] { return stop && stop(); };
    int failed = 0;
    for (const platform::FolderEntry& subfolder : cache.subfolders) {
        if (stopped())
            return failed;
        // A linked subfolder is never entered: it holds no files of the cache.
        // Nor is a mount point: listing shows it as a linked one, deleting
        // reports it as a folder that could not be deleted and leaves it.
        if (subfolder.type == Type::Folder) {
            platform::FileFailure failure;
            const platform::OpenFolder opened = cache.folder.openSubfolder(subfolder.name, failure);
            std::vector<platform::FolderEntry> entries;
            if (!failure)
                entries = opened.list(failure);
            if (failure && !(failure.atMountPoint() && mode == WalkMode::List)) {
                failed += report(sink, CacheItem::Kind::Folder, cache.folder, subfolder.name, std::move(failure));
                continue;
            }
            // One item for all of the subfolder's files: from one file to the
            // next only its name changes, copied into the same storage.
            CacheItem file{CacheItem::Kind::File, opened.path(), {}, {}};
            for (const platform::FolderEntry& entry : entries) {
                if (entry.isSubfolder())
                    continue;
                if (stopped())
                    return failed;
                file.name = entry.name;
                file.failure = mode == WalkMode::Delete ? opened.removeEntry(entry.name) : platform::FileFailure{};
                failed += file.failure ? 1 : 0;
                sink(file);
            }
        }
        failed += report(sink, CacheItem::Kind::Folder, cache.folder, subfolder.name,
                         mode == WalkMode::Delete ? cache.folder.remove(subfolder) : platform::FileFailure{});
    }
    return failed;
}

int deleteFolders(const CacheListing& cache, const ItemSink& sink, const StopCheck& stop)
{
    int failed = 0;
    for (const platform::FolderEntry& subfolder : cache.subfolders) {
        if (stop && stop())
            break;
        failed += report(sink, CacheItem::Kind::Folder, cache.folder, subfolder.name, cache.folder.remove(subfolder));
    }
    return failed;
}

} // namespace Vantrim::caches
