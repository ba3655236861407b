#pragma once
// Read-only access to the two registry values the program needs. Plain C++
// without Qt so the Windows source builds on its own.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Vantrim::platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

class RegistrySource {
public:
    virtual ~RegistrySource() = default;

    // The text of value `name` under `key` (a backslash-separated key path
    // below `root`), as UTF-8. nullopt when the key, the value or the
    // registry itself is absent. Key and value names compare
    // case-insensitively, as the registry does.
    virtual std::optional<std::string> readText(RegistryRoot root, std::string_view key,
                                                std::string_view name) const = 0;

    // Turns a path stored in the registry into a path on this machine.
    virtual std::filesystem::path toLocalPath(const std::string& text) const = 0;
};

// The registry of this machine: the Win32 registry on Windows; elsewhere the
// Wine prefix $WINEPREFIX, else the one holding the game that discovery
// finds or the user picks (src/discovery/WinePrefixes.h), else ~/.wine.
std::unique_ptr<RegistrySource> makeSystemRegistry();

// The source the program reads from; the system registry unless a test has
// put another in its place.
const RegistrySource& registry();

// Puts `source` in place of the system registry until the returned guard dies.
class RegistryOverride {
public:
    explicit RegistryOverride(std::unique_ptr<RegistrySource> source);
    ~RegistryOverride();
    RegistryOverride(const RegistryOverride&) = delete;
    RegistryOverride& operator=(const RegistryOverride&) = delete;

private:
    std::unique_ptr<RegistrySource> source_;
    const RegistrySource* previous_;
};

} // namespace Vantrim::platform
