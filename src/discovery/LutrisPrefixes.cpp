#include "PrefixGatherer.h"

#include "LauncherFiles.h"
#include "NameMatching.h"
#include "platform/fence/FileSystem.h"

namespace Vantrim::discovery {

using platform::folderExists;

// Lutris keeps one file per game, <slug>-<id>.yml, with the prefix under
// game: prefix:.
void PrefixGatherer::lutris()
{
    auto gamesFolder = [](const fs::path& config, const fs::path& data) {
        return folderExists(config) ? config : data;
    };
    const fs::path flatpak = home_ / ".var" / "app" / "net.lutris.Lutris";
    for (const fs::path& folder :
         {gamesFolder(home_ / ".config" / "lutris" / "games", home_ / ".local" / "share" / "lutris" / "games"),
          gamesFolder(flatpak / "config" / "lutris" / "games", flatpak / "data" / "lutris" / "games")}) {
        for (const fs::path& file : filesEndingIn(folder, ".yml")) {
            const auto yaml = readYaml(file);
            if (!yaml)
                continue;
            const YAML::Node game = yamlChild(*yaml, "game");
            const auto prefixText = yamlText(game, "prefix");
            const auto prefix = prefixText ? launcherPath(*prefixText, home_) : std::nullopt;
            if (!prefix)
                continue;
            const std::string slug = file.stem().string();
            const bool named = namesGame(slug) || namesGame(yamlText(game, "exe").value_or(""));
            add(*prefix, {"Lutris", slug, named});
        }
    }
}

} // namespace Vantrim::discovery
