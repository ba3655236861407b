#pragma once
// Account settings copy: the seven settings files of one profile copied over
// another's.

#include "platform/fence/AtomicFile.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string_view>

namespace Vantrim::profiles {

namespace fs = std::filesystem;

// The files copied, in this order.
inline constexpr std::array<std::string_view, 7> accountFiles{
    "General.con", "ServerSettings.con", "Video.con", "DemoBookmarks.con",
    "Audio.con",   "Controls.con",       "mapList.con",
};

struct CopyReport {
    // The destination's file was replaced by the source's `source`.
    std::function<void(const fs::path& source)> copied;
    // Nothing was changed of the destination's file.
    std::function<void(const fs::path& source, const fs::path& destination, const platform::FileFailure&)> failed;
    // Asked before each file, when set: true ends the copy there, between
    // two files, each of them whole.
    std::function<bool()> stop = {};
    // After copied(): the replaced file `destination` could not keep
    // everything of the old one (notes.notKept), or a step after the
    // replacement failed (`afterwards`). May be left empty.
    std::function<void(const fs::path& destination, const platform::ReplaceNotes& notes,
                       const platform::FileFailure& afterwards)>
        replacedWithTrouble = {};
};

// Copies each file of the set that the source profile folder holds over the
// destination's file of that name, in order. A destination file keeps its
// old content until the new one is complete; a failed file is reported and
// the rest are still copied. Files missing in the source are skipped and the
// destination's files of those names are left alone.
//
// A file of any size is copied a block at a time. A link at a file of the
// set, in the source or the destination, is refused (throughLink()) and
// stays as it is; that file is reported failed and the rest are copied.
//
// The source is only read, and its folder may lie behind links; when it
// cannot be opened (but for a missing one, which holds nothing to copy),
// nothing is copied and the failure is returned. The destination folder
// lies below the trusted folder `root` (the per-user folder): it is opened
// once, below the root and never through a link, and every file is written
// relative to it. When it cannot be opened so, nothing is copied and the
// failure is returned (throughLink() when a link stands on the way). The
// copy holds the destination's writers' lock (platform/FolderLock.h) from
// the first file to the last; when another copy of the program holds it
// longer than FolderLock::defaultWait, nothing is copied and the failure is
// FileOp::LockFolder on the destination folder.
platform::FileFailure copyAccountSettings(const fs::path& root, const fs::path& sourceFolder,
                                          const fs::path& destinationFolder, const CopyReport& report);
// The same between two open folders: every file is read and written
// relative to them. Under the destination's lock, the temporaries an
// earlier run left there are removed first.
platform::FileFailure copyAccountSettings(const platform::OpenFolder& source, const platform::OpenFolder& destination,
                                          const CopyReport& report);

} // namespace Vantrim::profiles
