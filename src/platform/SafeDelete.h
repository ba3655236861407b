#pragma once
// Deletion that never follows a link. A symbolic link (on Windows any reparse
// point, junctions included) is removed as a link and never entered, so
// nothing it points at is touched. Every step asks the failure seam first.
// Plain standard C++ (and Win32 on Windows): no toolkit types.

#include "FileFailure.h"

#include <filesystem>

namespace Vantrim::platform {

namespace fs = std::filesystem;

// Deletes one file, or one link of any kind, without following it.
// A real folder is refused. A failure is FileOp::RemoveFile on `path`.
FileFailure removeFile(const fs::path& path);

// Deletes `folder` with everything in it. A link inside it, or `folder`
// itself when it is a link, is removed as a link. Goes on past an entry it
// cannot delete, removes everything else it can, and reports the first
// failure: the step that failed (removing a file or a folder, opening or
// listing a folder) and the full path of the entry it failed on.
FileFailure removeTree(const fs::path& folder);

} // namespace Vantrim::platform
