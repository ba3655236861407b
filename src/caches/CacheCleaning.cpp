#include "CacheCleaning.h"

#include "platform/FileSystem.h"
#include "platform/SafeDelete.h"

namespace Vantrim::caches {

namespace {

// Hands one item to the sink; returns 1 when it failed.
int report(const ItemSink& sink, CacheItem::Kind kind, fs::path path, const platform::RemoveFailure& failure)
{
    sink({kind, std::move(path), failure.error, failure.where});
    return failure ? 1 : 0;
}

} // namespace

fs::path logoCacheFolder(const fs::path& perUserDir)
{
    return perUserDir / "LogoCache";
}

int walkGraphicsCache(const std::vector<fs::path>& subfolders, WalkMode mode, const ItemSink& sink)
{
    int failed = 0;
    for (const fs::path& subfolder : subfolders) {
        std::vector<fs::path> files;
        if (!platform::isLink(subfolder)) {
            std::error_code ec;
            files = platform::listFiles(subfolder, ec);
            if (ec) {
                failed += report(sink, CacheItem::Kind::Folder, subfolder, {subfolder, ec});
                continue;
            }
        }
        for (fs::path& file : files) {
            const auto failure = mode == WalkMode::Delete ? platform::removeFile(file) : platform::RemoveFailure{};
            failed += report(sink, CacheItem::Kind::File, std::move(file), failure); // a path is costly to copy
        }
        const auto failure = mode == WalkMode::Delete ? platform::removeTree(subfolder) : platform::RemoveFailure{};
        failed += report(sink, CacheItem::Kind::Folder, subfolder, failure);
    }
    return failed;
}

int deleteFolders(const std::vector<fs::path>& subfolders, const ItemSink& sink)
{
    int failed = 0;
    for (const fs::path& subfolder : subfolders)
        failed += report(sink, CacheItem::Kind::Folder, subfolder, platform::removeTree(subfolder));
    return failed;
}

} // namespace Vantrim::caches
