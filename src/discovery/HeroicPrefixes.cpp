#include "PrefixGatherer.h"

#include "LauncherFiles.h"
#include "NameMatching.h"
#include "platform/fence/FileSystem.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Vantrim::discovery {

using platform::folderExists;

// Heroic keeps one JSON file per game, its settings under the game's
// app name; Proton prefixes have the Wine prefix in "pfx" below.
void PrefixGatherer::heroic()
{
    for (const fs::path& root :
         {home_ / ".config" / "heroic", home_ / ".var" / "app" / "com.heroicgameslauncher.hgl" / "config" / "heroic"}) {
        for (const fs::path& file : filesEndingIn(root / "GamesConfig", ".json")) {
            const auto bytes = readLauncherFile(file);
            if (!bytes)
                continue;
            QJsonParseError error;
            const QJsonDocument json =
                QJsonDocument::fromJson(QByteArray(bytes->data(), qsizetype(bytes->size())), &error);
            if (error.error != QJsonParseError::NoError || !json.isObject())
                continue;
            const QJsonObject games = json.object();
            for (auto it = games.begin(); it != games.end(); ++it) {
                const QJsonValue prefixText = it.value().toObject().value(QLatin1String("winePrefix"));
                if (!prefixText.isString())
                    continue;
                if (const auto prefix = launcherPath(prefixText.toString().toStdString(), home_)) {
                    const std::string appName = it.key().toStdString();
                    add(withPfx(*prefix), {"Heroic", appName, namesGame(appName)});
                }
            }
        }
    }
    for (const fs::path& prefix : subfolders(home_ / "Games" / "Heroic" / "Prefixes"))
        add(withPfx(prefix), {"Heroic", platform::nameOf(prefix), namesGame(platform::nameOf(prefix))});
}

fs::path PrefixGatherer::withPfx(const fs::path& prefix)
{
    return folderExists(prefix / "pfx") ? prefix / "pfx" : prefix;
}

} // namespace Vantrim::discovery
