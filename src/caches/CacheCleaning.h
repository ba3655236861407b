#pragma once
// Walking and deleting the graphics cache and the logo cache. Each item is
// handed to a sink as soon as it is handled, so the caller can report it at
// once. A linked subfolder (a symbolic link, or on Windows any reparse point)
// is never entered: it holds no files of the cache and is removed as a link.

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace Vantrim::caches {

namespace fs = std::filesystem;

// The logo cache folder of a per-user folder.
fs::path logoCacheFolder(const fs::path& perUserDir);

// One handled item: a file lying directly in a cache subfolder, or the
// subfolder itself.
struct CacheItem {
    enum class Kind { File, Folder };
    Kind kind;
    fs::path path;
    // Empty when the item was listed or deleted. Otherwise the entry that
    // failed (the item or something inside it) and why.
    std::error_code error;
    fs::path failedAt;
};
using ItemSink = std::function<void(const CacheItem&)>;

enum class WalkMode { List, Delete };

// Walks `subfolders` in order: first the files lying directly in each, then
// the subfolder itself. Delete removes each file on its own, then the
// subfolder with all it still holds. A subfolder whose files cannot be
// listed is reported as a failed folder and left alone. Returns the number
// of failed items.
int walkGraphicsCache(const std::vector<fs::path>& subfolders, WalkMode mode, const ItemSink& sink);

// Deletes each of `subfolders` with everything in it, in order. Returns the
// number that could not be deleted.
int deleteFolders(const std::vector<fs::path>& subfolders, const ItemSink& sink);

} // namespace Vantrim::caches
