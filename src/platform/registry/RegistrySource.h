#pragma once
// Read-only access to the registry values the program needs, and to where
// the shell keeps the user's Documents folder. Plain C++ without Qt so the
// Windows source builds on its own.

#include "platform/fence/FileFailure.h"
#include "platform/text/ScopedOverride.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Vantrim::platform {

// What the advice on a failure depends on beyond the failure itself
// (platform/jobs/Advice.h), as systemFacts() reads them.
struct SystemFacts {
    bool windows = false;
    // Windows Security's Controlled folder access blocks untrusted programs
    // from changing files in Documents.
    bool controlledFolderAccessOn = false;
};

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

    // The number in value `name` under `key`, a 32-bit number value
    // (REG_DWORD); nullopt when the key or the value is absent or holds
    // anything else. Only the Win32 registry's numbers are read.
    virtual std::optional<std::uint32_t> readNumber(RegistryRoot, std::string_view, std::string_view) const
    {
        return std::nullopt;
    }

    // The user's Documents folder as the shell names it now, as text of the
    // kind a registry value holds (toLocalPath makes it a path); nullopt
    // when there is no shell to ask or it cannot say. The game asks the
    // shell, while the "Personal" value the registry keeps for old programs
    // can be stale or missing after Documents was moved.
    virtual std::optional<std::string> knownDocumentsFolder() const { return std::nullopt; }

    // Why the registry below `root` cannot be read at all, naming the file
    // or key and the reason; empty when it can be read or is simply absent.
    // readText gives nullopt for such a registry, so a caller that must tell
    // the player why asks this first.
    virtual FileFailure unreadable(RegistryRoot) const { return {}; }

    // Turns a path stored in the registry into a path on this machine. A
    // result that is not absolute (empty, or relative) names no folder.
    virtual std::filesystem::path toLocalPath(const std::string& text) const = 0;
};

// Whether Windows Security's Controlled folder access blocks untrusted
// programs from changing files in protected folders, Documents among them:
// the policy's setting where one is set, otherwise the one in Windows
// Security. Only its block mode blocks such changes; audit mode and the
// modes for disk sectors only let them through.
bool controlledFolderAccessOn(const RegistrySource& registry);

// The facts about this system that the advice on a failure depends on
// (platform/jobs/Advice.h): on Windows, read now from the registry a test put in
// place, or else from this machine's; elsewhere none holds. A test puts its
// own in place with SystemFactsOverride.
SystemFacts systemFacts();

class SystemFactsOverride {
public:
    explicit SystemFactsOverride(SystemFacts facts);
    SystemFactsOverride(const SystemFactsOverride&) = delete;
    SystemFactsOverride& operator=(const SystemFactsOverride&) = delete;

private:
    SystemFacts facts_;
    ScopedOverride<const SystemFacts*> guard_;
};

// The source a test has put in place (RegistryOverride), or nullptr. Which
// registry the program reads otherwise is discovery's choice
// (discovery::chooseRegistry()).
const RegistrySource* registryOverride();

// Puts `source` in place of this machine's registry until the guard dies.
class RegistryOverride {
public:
    explicit RegistryOverride(std::unique_ptr<RegistrySource> source);
    RegistryOverride(const RegistryOverride&) = delete;
    RegistryOverride& operator=(const RegistryOverride&) = delete;

private:
    std::unique_ptr<RegistrySource> source_;
    ScopedOverride<const RegistrySource*> guard_;
};

} // namespace Vantrim::platform
