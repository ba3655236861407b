#pragma once
// Walking and deleting the graphics cache and the logo cache. Each item is
// handed to a sink as soon as it is handled, so the caller can report it at
// once. A linked subfolder (a symbolic link, or on Windows any reparse point)
// is never entered: it holds no files of the cache and is removed as a link.
// Nor is a mount point, at any depth: it is left with everything in it and
// reported as an item that could not be deleted, its reason saying that
// another file system is mounted there.

#include "platform/fence/FileFailure.h"
#include "platform/fence/OpenFolder.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace Vantrim::caches {

namespace fs = std::filesystem;

// Where the two caches lie below the per-user folder.
fs::path graphicsCacheBelow();
fs::path logoCacheBelow();
// The cache folders of a per-user folder.
fs::path graphicsCacheFolder(const fs::path& perUserDir);
fs::path logoCacheFolder(const fs::path& perUserDir);

// One handled item: a file lying directly in a cache subfolder, or the
// subfolder itself.
struct CacheItem {
    enum class Kind { File, Folder };
    Kind kind;
    // The folder the item lies in, and its name there: a walk changes only
    // the name from one file to the next, so no path is built per file.
    fs::path folder;
    platform::EntryName name;
    // Empty when the item was listed or deleted. Otherwise the step that
    // failed, on the item or on an entry inside it, and why.
    platform::FileFailure failure;

    fs::path path() const { return folder / name; }
};
using ItemSink = std::function<void(const CacheItem&)>;
// Asked between items: true stops the walk there, at a safe point.
using StopCheck = std::function<bool()>;

enum class WalkMode { List, Delete };

// A cache folder opened once, with its subfolders (real ones and links to
// folders) in the order the system listed them. Everything the walks do
// happens relative to that open folder: a subfolder swapped for a link while
// they run is removed as a link or reported, never entered.
struct CacheListing {
    platform::OpenFolder folder;
    std::vector<platform::FolderEntry> subfolders;
};

// Opens and lists the cache folder at `folder` (which may itself be a link,
// or lie behind links): for listing, which harms nothing. `failure` tells
// when it could not be opened or listed.
CacheListing listCache(const fs::path& folder, platform::FileFailure& failure);

// Opens and lists the cache folder `below` the per-user folder `perUserDir`
// for deleting: the per-user folder is reached through whatever links lead
// to it, but a link at any folder below it is refused (the failure says
// where it leads), so no deletion ever reaches outside the game's folders.
CacheListing listCacheForDeleting(const fs::path& perUserDir, const fs::path& below, platform::FileFailure& failure);

// Walks the subfolders in order: first the files lying directly in each,
// then the subfolder itself. Delete removes each file on its own, then the
// subfolder with all it still holds. A subfolder whose files cannot be
// listed is reported as a failed folder and left alone. Returns the number
// of failed items. `stop` is asked before each file and each subfolder; once
// it says stop, nothing more is handled (a subfolder whose files were begun
// stays, with what is left in it).
int walkGraphicsCache(const CacheListing& cache, WalkMode mode, const ItemSink& sink, const StopCheck& stop = {});

// Deletes each subfolder with everything in it, in order. Returns the number
// that could not be deleted. `stop` is asked before each subfolder.
int deleteFolders(const CacheListing& cache, const ItemSink& sink, const StopCheck& stop = {});

} // namespace Vantrim::caches
