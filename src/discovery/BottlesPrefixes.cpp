#include "PrefixGatherer.h"

#include "LauncherFiles.h"
#include "NameMatching.h"
#include "platform/fence/FileSystem.h"

namespace Vantrim::discovery {

using platform::fileExists;

// Bottles keeps each bottle as a prefix with its bottle.yml inside, in
// its bottles folder or in a custom one named by data.yml; a bottle kept
// elsewhere leaves a placeholder.yml naming its Path.
void PrefixGatherer::bottles()
{
    for (const fs::path& root : {home_ / ".local" / "share" / "bottles",
                                 home_ / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles"}) {
        std::vector<fs::path> folders = subfolders(root / "bottles");
        if (const auto data = readYaml(root / "data.yml")) {
            const auto custom = yamlText(*data, "custom_bottles_path");
            if (const auto path = custom ? launcherPath(*custom, home_) : std::nullopt) {
                const auto more = subfolders(*path);
                folders.insert(folders.end(), more.begin(), more.end());
            }
        }
        for (fs::path folder : folders) {
            if (!fileExists(folder / "bottle.yml")) {
                const auto placeholder = readYaml(folder / "placeholder.yml");
                const auto pathText = placeholder ? yamlText(*placeholder, "Path") : std::nullopt;
                const auto path = pathText ? launcherPath(*pathText, home_) : std::nullopt;
                if (!path)
                    continue;
                folder = *path;
            }
            bottle(folder);
        }
    }
}

void PrefixGatherer::bottle(const fs::path& folder)
{
    const auto yaml = readYaml(folder / "bottle.yml");
    if (!yaml || !yaml->IsMap())
        return;
    const std::string name = yamlText(*yaml, "Name").value_or(platform::nameOf(folder));
    bool named = namesGame(name);
    // The programs added to the bottle, each with its name and path.
    const YAML::Node programs = yamlChild(*yaml, "External_Programs");
    try {
        if (programs.IsMap()) {
            for (const auto& program : programs) {
                for (const char* key : {"name", "path", "executable"})
                    named = named || namesGame(yamlText(program.second, key).value_or(""));
            }
        }
    } catch (const YAML::Exception&) {
    }
    add(folder, {"Bottles", name, named});
}

} // namespace Vantrim::discovery
