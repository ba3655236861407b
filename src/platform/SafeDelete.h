#pragma once
// Deletion that never follows a link. A symbolic link (on Windows any reparse
// point, junctions included) is removed as a link and never entered, so
// nothing it points at is touched. Every step asks the failure seam first.
// Plain standard C++ (and Win32 on Windows): no toolkit types.

#include <filesystem>
#include <system_error>

namespace Vantrim::platform {

namespace fs = std::filesystem;

// Why a deletion failed: the entry that could not be removed (the target
// itself or something inside it) and the error. Empty error: success.
struct RemoveFailure {
    fs::path where;
    std::error_code error;
    explicit operator bool() const { return static_cast<bool>(error); }
};

// Deletes one file, or one link of any kind, without following it.
// A real folder is refused.
RemoveFailure removeFile(const fs::path& path);

// Deletes `folder` with everything in it. A link inside it, or `folder`
// itself when it is a link, is removed as a link. Goes on past an entry it
// cannot delete, removes everything else it can, and reports the first
// failure.
RemoveFailure removeTree(const fs::path& folder);

} // namespace Vantrim::platform
