#include "PrefixGatherer.h"

#include "LauncherFiles.h"
#include "NameMatching.h"
#include "SteamVdf.h"
#include "platform/fence/FileSystem.h"

#include <algorithm>

namespace Vantrim::discovery {

using platform::folderExists;

// Steam: every library named in libraryfolders.vdf, and in each the
// Proton prefixes steamapps/compatdata/<app id>/pfx.
void PrefixGatherer::steam()
{
    const fs::path flatpak = home_ / ".var" / "app" / "com.valvesoftware.Steam";
    std::vector<fs::path> libraries;
    for (const fs::path& root : {home_ / ".steam" / "steam", home_ / ".steam" / "root",
                                 home_ / ".local" / "share" / "Steam", flatpak / ".local" / "share" / "Steam",
                                 flatpak / "data" / "Steam", home_ / "snap" / "steam" / "common" / ".local" / "share" / "Steam"}) {
        if (!folderExists(root))
            continue;
        libraries.push_back(root);
        for (fs::path& library : steamLibraries(root / "steamapps" / "libraryfolders.vdf"))
            libraries.push_back(std::move(library));
    }
    std::vector<fs::path> seen;
    for (const fs::path& library : libraries) {
        std::error_code ec;
        fs::path same = fs::canonical(library, ec);
        if (ec || std::find(seen.begin(), seen.end(), same) != seen.end())
            continue;
        seen.push_back(same);
        const fs::path steamapps = library / "steamapps";
        for (const fs::path& app : subfolders(steamapps / "compatdata")) {
            const std::string id = platform::nameOf(app);
            std::string entry = "app " + id;
            if (const auto name = steamAppName(steamapps / ("appmanifest_" + id + ".acf")))
                entry = *name;
            add(app / "pfx", {"Steam", entry, namesGame(entry)});
        }
    }
}

std::vector<fs::path> PrefixGatherer::steamLibraries(const fs::path& file)
{
    std::vector<fs::path> libraries;
    const auto bytes = readLauncherFile(file);
    const auto vdf = bytes ? parseVdf(*bytes) : std::nullopt;
    const VdfNode* folders = vdf ? vdf->find("libraryfolders") : nullptr;
    if (!folders || !folders->isObject)
        return libraries;
    for (const VdfNode& entry : folders->children) {
        // Newer files give each library as an object with its "path";
        // older ones give the path itself under a number.
        const std::string* text = entry.isObject ? entry.textOf("path") : &entry.text;
        const bool numbered = !entry.key.empty() && entry.key.find_first_not_of("0123456789") == std::string::npos;
        if (!text || (!entry.isObject && !numbered))
            continue;
        if (const auto path = launcherPath(*text, home_))
            libraries.push_back(*path);
    }
    return libraries;
}

std::optional<std::string> PrefixGatherer::steamAppName(const fs::path& manifest)
{
    const auto bytes = readLauncherFile(manifest);
    const auto vdf = bytes ? parseVdf(*bytes) : std::nullopt;
    const VdfNode* state = vdf ? vdf->find("AppState") : nullptr;
    const std::string* name = state ? state->textOf("name") : nullptr;
    if (!name || name->empty())
        return std::nullopt;
    return *name;
}

} // namespace Vantrim::discovery
