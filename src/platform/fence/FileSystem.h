#pragma once
// File-system helpers shared by the jobs, and the failure seam through which
// tests make any step fail (permission bits do not stop root, so tests cannot
// rely on them).

#include "FileFailure.h"
#include "platform/text/DisplayText.h"
#include "platform/text/ScopedOverride.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace Vantrim::platform {

namespace fs = std::filesystem;

// A test's hook: returns an error to make the operation on `path` fail, or an
// empty error_code to let it run.
using FaultHook = std::function<std::error_code(FileOp op, const fs::path& path)>;

// The error the installed hook asks for, or an empty error_code.
std::error_code injectedFault(FileOp op, const fs::path& path);

// True while a FaultHookOverride is in place. Walks that do not otherwise
// need full paths build them only then, for the hook.
bool faultHookInstalled();

class FaultHookOverride {
public:
    explicit FaultHookOverride(FaultHook hook);
    ~FaultHookOverride();
    FaultHookOverride(const FaultHookOverride&) = delete;
    FaultHookOverride& operator=(const FaultHookOverride&) = delete;

private:
    ScopedOverride<FaultHook> guard_;
};

// Whether a Windows reparse point is a link: a name surrogate (symbolic
// link, junction, mount point). Cloud placeholders (OneDrive's files on
// demand) and other reparse points are ordinary files and folders. A tag of
// 0, which a system that does not report tags gives, counts as a link: it
// is never gone through by mistake.
constexpr bool isLinkReparseTag(std::uint32_t tag)
{
    constexpr std::uint32_t nameSurrogate = 0x20000000; // IsReparseTagNameSurrogate
    return tag == 0 || (tag & nameSurrogate) != 0;
}
constexpr bool isLinkReparsePoint(std::uint32_t attributes, std::uint32_t tag)
{
    constexpr std::uint32_t reparsePoint = 0x400; // FILE_ATTRIBUTE_REPARSE_POINT
    return (attributes & reparsePoint) != 0 && isLinkReparseTag(tag);
}

// True for a symbolic link, and on Windows for a junction or mount point
// too (isLinkReparseTag). Such an entry is never entered or gone through.
bool isLink(const fs::path& path);

// The immediate subfolders of `folder`, full paths, in the order the file
// system lists them (on Windows past MAX_PATH too). A link to a folder counts as a subfolder.
// When the folder cannot be listed, `failure` says so (FileOp::ListFolder),
// and what was listed before the error is returned.
std::vector<fs::path> listSubfolders(const fs::path& folder, FileFailure& failure);

// Everything directly in `folder` that is not a subfolder (files, links to
// files, dangling links), full paths, in listing order; `failure` as above.
std::vector<fs::path> listFiles(const fs::path& folder, FileFailure& failure);

bool folderExists(const fs::path& path);

// The check every job makes of its root (the per-user folder, the install
// folder) before it lists or acts: the root must be set, as an absolute
// path. An empty or relative one would name a folder of the working
// directory instead of the game's. A refused root is FileOp::OpenFolder on
// it, with a reason saying so; empty when the root is usable.
FileFailure checkRoot(const fs::path& root);

// A regular file, or a link to one.
bool fileExists(const fs::path& path);

#ifdef _WIN32
// `path` as Win32 takes it past MAX_PATH (cache files deep below the
// per-user folder reach that): a long full path gets the "\\?\" form, in
// backslashes and without "." or ".." steps, which that form does not
// resolve. Short and relative paths are handed on as they are.
std::wstring win32Path(const fs::path& path);
#endif

// The calling thread's last system error: GetLastError on Windows, errno
// elsewhere.
std::error_code lastSystemError();

} // namespace Vantrim::platform
