// The registry start-up reads on Linux: the prefix named by the environment,
// found, or chosen (prefixRegistry).

#include "WinePrefixes.h"

#include "Discovery.h"
#include "NameMatching.h"
#include "platform/fence/FileSystem.h"
#include "platform/registry/WineRegistry.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace Vantrim::discovery {

namespace {

// The registry of a prefix chosen by discovery. When the per-user folder was
// found below drive_c rather than through "Personal", its Documents folder
// stands in for that value.
class FoundPrefixRegistry final : public platform::RegistrySource {
public:
    explicit FoundPrefixRegistry(const GamePrefix& prefix) : wine_(prefix.prefix), documents_(prefix.documents) {}

    std::optional<std::string> readText(platform::RegistryRoot root, std::string_view key,
                                        std::string_view name) const override
    {
        if (root == platform::RegistryRoot::CurrentUser && !documents_.empty() && equalNoCase(key, shellFoldersKey)
            && equalNoCase(name, personalValue))
            return platform::pathText(documents_);
        return wine_.readText(root, key, name);
    }

    platform::FileFailure unreadable(platform::RegistryRoot root) const override { return wine_.unreadable(root); }
    fs::path toLocalPath(const std::string& text) const override { return wine_.toLocalPath(text); }

private:
    platform::WineRegistry wine_;
    fs::path documents_;
};

// The registry after Cancel in the chooser: no values, so that start-up asks
// for the folder.
class EmptyRegistry final : public platform::RegistrySource {
public:
    std::optional<std::string> readText(platform::RegistryRoot, std::string_view, std::string_view) const override
    {
        return std::nullopt;
    }
    fs::path toLocalPath(const std::string&) const override { return {}; }
};

} // namespace

PrefixEnvironment PrefixEnvironment::current()
{
    PrefixEnvironment environment;
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        environment.winePrefix = prefix;
    if (const char* home = std::getenv("HOME"); home && *home)
        environment.home = home;
    else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        environment.home = user->pw_dir;
    return environment;
}

std::unique_ptr<platform::RegistrySource> prefixRegistry(const PrefixEnvironment& environment, platform::JobSink& sink)
{
    if (environment.winePrefix)
        return std::make_unique<platform::WineRegistry>(*environment.winePrefix);

    const std::vector<GamePrefix> found = findGamePrefixes(environment.home);
    if (found.empty())
        return std::make_unique<platform::WineRegistry>(environment.home / ".wine");
    if (found.size() == 1)
        return std::make_unique<FoundPrefixRegistry>(found.front());

    std::vector<QStringList> rows;
    for (const GamePrefix& prefix : found)
        rows.push_back(chooserRow(prefix, environment.home));
    const auto chosen = sink.choosePrefix(rows);
    if (!chosen || *chosen >= found.size())
        return std::make_unique<EmptyRegistry>();
    return std::make_unique<FoundPrefixRegistry>(found[*chosen]);
}

} // namespace Vantrim::discovery
