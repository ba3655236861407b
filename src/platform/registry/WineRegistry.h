#pragma once
// Registry values read from a Wine prefix's registry files: HKEY_CURRENT_USER
// from <prefix>/user.reg, HKEY_LOCAL_MACHINE from <prefix>/system.reg.

#include "platform/fence/FileFailure.h"
#include "RegistrySource.h"

#include <cstdint>
#include <string>

namespace Vantrim::platform {

class WineRegistry final : public RegistrySource {
public:
    explicit WineRegistry(std::filesystem::path prefix);

    // $WINEPREFIX when set and not empty, ~/.wine otherwise.
    static std::filesystem::path defaultPrefix();

    std::optional<std::string> readText(RegistryRoot root, std::string_view key,
                                        std::string_view name) const override;

    // Reads the root's file whole (readRegistryFile); a missing file is no
    // failure.
    FileFailure unreadable(RegistryRoot root) const override;

    // "C:\users\a\Documents" -> <prefix>/dosdevices/c:/users/a/Documents,
    // with "." and ".." resolved first within the drive, as Windows does:
    // ".." at the drive's root stays there, so no value leads out of the
    // drive. "\\?\C:\..." and "\\.\C:\..." name the drive too;
    // "\\server\share\..." (also "\\?\UNC\...") maps to
    // <prefix>/dosdevices/unc/server/share/..., the share being its root.
    // Both "\" and "/" separate. An absolute Unix path is kept as it is.
    // Anything else (relative text, an unexpanded "%USERPROFILE%", a path
    // on the current drive) names no folder here: an empty path.
    std::filesystem::path toLocalPath(const std::string& text) const override;

    const std::filesystem::path& prefix() const { return prefix_; }

private:
    std::filesystem::path prefix_;
};

// Registry files larger than this are refused unread. Real ones hold a few
// MB; the limit only keeps a corrupt or hostile file from filling memory.
inline constexpr std::uint64_t maxRegistryFileBytes = 256ull * 1024 * 1024;

// Reads the registry file at `path` whole into `bytes` (replacing what it
// held). Links to it are followed, since prefixes are often links, but only
// a regular file is opened: a device, pipe or socket is refused before it is
// opened, and again if the open one turns out not to be regular. A file over
// maxRegistryFileBytes is refused before anything is read. A failure names
// the file and the reason; notFound() when there is no file.
FileFailure readRegistryFile(const std::filesystem::path& path, std::string& bytes);

// Looks up `name` under `key` in the text of one Wine registry file. Exposed
// for tests and fuzzing.
std::optional<std::string> findWineRegistryValue(std::string_view fileText, std::string_view key,
                                                 std::string_view name);

// The value `name` under `key` (plain ASCII) in the text of a registry file,
// as findWineRegistryValue reads it, without parsing the whole file: a real
// system.reg holds megabytes of keys, and prefix discovery looks into every
// candidate's. Only the section of the key's header as Wine writes it
// (backslashes doubled, any case) is parsed; a file where no header line
// reads so holds no value here.
std::optional<std::string> scanWineRegistryValue(std::string_view fileText, std::string_view key,
                                                 std::string_view name);

} // namespace Vantrim::platform
