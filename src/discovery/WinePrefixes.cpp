#include "WinePrefixes.h"

#include "Discovery.h"
#include "SteamVdf.h"
#include "platform/AtomicFile.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/WineRegistry.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace Vantrim::discovery {

namespace {

using platform::fileExists;
using platform::folderExists;

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowerText(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && lowerText(a) == lowerText(b);
}

// True when `text` names the game: "Battlefield 2" (with a space, dash,
// underscore or nothing before the 2) or "BF2", in any case, and not a
// longer number such as 2142.
bool namesGame(std::string_view text)
{
    const std::string t = lowerText(text);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::string_view word : {std::string_view("battlefield"), std::string_view("bf")}) {
        for (std::size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
            std::size_t pos = at + word.size();
            if (word.size() > 2 && pos < t.size() && (t[pos] == ' ' || t[pos] == '-' || t[pos] == '_'))
                ++pos;
            if (pos < t.size() && t[pos] == '2' && (pos + 1 >= t.size() || !isDigit(t[pos + 1])))
                return true;
        }
    }
    return false;
}

// The immediate subfolders of `folder` sorted by name, so that the order of
// candidates does not depend on the file system; none when it cannot be
// listed.
std::vector<fs::path> subfolders(const fs::path& folder)
{
    platform::FileFailure failure;
    auto found = platform::listSubfolders(folder, failure);
    if (failure)
        return {};
    std::sort(found.begin(), found.end());
    return found;
}

// The files of `folder` whose names end in `extension`, sorted by name.
std::vector<fs::path> filesEndingIn(const fs::path& folder, std::string_view extension)
{
    platform::FileFailure failure;
    std::vector<fs::path> found;
    for (fs::path& file : platform::listFiles(folder, failure)) {
        if (platform::nameOf(file).ends_with(extension))
            found.push_back(std::move(file));
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The bytes of a launcher's file; nullopt when it is not a regular file, is
// larger than maxLauncherFileBytes or cannot be read.
std::optional<std::string> readLauncherFile(const fs::path& path)
{
    if (!fileExists(path))
        return std::nullopt;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > maxLauncherFileBytes)
        return std::nullopt;
    std::string bytes;
    if (platform::readWholeFile(path, bytes) || bytes.size() > maxLauncherFileBytes)
        return std::nullopt;
    return bytes;
}

// A path as a launcher stores it: absolute, or below the home folder with a
// leading "~/". Anything else (relative, empty, holding NUL) names nothing.
std::optional<fs::path> launcherPath(const std::string& text, const fs::path& home)
{
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    if (text.starts_with("~/"))
        return home / text.substr(2);
    if (!text.starts_with('/'))
        return std::nullopt;
    return fs::path(text);
}

// ---- YAML (Lutris, Bottles) ----------------------------------------------

// Flow collections nested deeper than this are not handed to the parser,
// which descends them on the call stack.
constexpr int maxYamlFlowDepth = 64;

bool flowDepthWithin(std::string_view text)
{
    int depth = 0;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{') {
            if (++depth > maxYamlFlowDepth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == '\n') {
            quote = 0; // a quote left open does not hide the rest of the file
        }
    }
    return true;
}

std::optional<YAML::Node> readYaml(const fs::path& path)
{
    const auto bytes = readLauncherFile(path);
    if (!bytes || !flowDepthWithin(*bytes))
        return std::nullopt;
    try {
        return YAML::Load(*bytes);
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

// The text of `key` in the mapping `node`; nullopt when `node` is not a
// mapping or the value is not a text.
std::optional<std::string> yamlText(const YAML::Node& node, const char* key)
{
    try {
        if (!node.IsMap())
            return std::nullopt;
        const YAML::Node value = node[key];
        if (!value.IsDefined() || !value.IsScalar())
            return std::nullopt;
        return value.Scalar();
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

YAML::Node yamlChild(const YAML::Node& node, const char* key)
{
    try {
        if (node.IsMap()) {
            const YAML::Node value = node[key];
            if (value.IsDefined())
                return value;
        }
    } catch (const YAML::Exception&) {
    }
    return YAML::Node(YAML::NodeType::Undefined);
}

// ---- the launchers ----------------------------------------------------------

class Gatherer {
public:
    explicit Gatherer(const fs::path& home) : home_(home) {}

    std::vector<PrefixCandidate> gather()
    {
        lutris();
        bottles();
        heroic();
        steam();
        everySubfolder(home_ / ".PlayOnLinux" / "wineprefix", "PlayOnLinux");
        everySubfolder(home_ / ".cxoffice", "CrossOver");
        add(home_ / ".wine", {"Wine", "~/.wine"});
        everySubfolder(home_ / "Games", "Wine");
        everySubfolder(home_ / ".local" / "share" / "wineprefixes", "Wine");
        return std::move(found_);
    }

private:
    void add(fs::path prefix, PrefixSource source) { found_.push_back({std::move(prefix), std::move(source)}); }

    void everySubfolder(const fs::path& folder, const char* launcher)
    {
        for (const fs::path& prefix : subfolders(folder))
            add(prefix, {launcher, platform::nameOf(prefix), namesGame(platform::nameOf(prefix))});
    }

    // Lutris keeps one file per game, <slug>-<id>.yml, with the prefix under
    // game: prefix:.
    void lutris()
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

    // Bottles keeps each bottle as a prefix with its bottle.yml inside, in
    // its bottles folder or in a custom one named by data.yml; a bottle kept
    // elsewhere leaves a placeholder.yml naming its Path.
    void bottles()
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

    void bottle(const fs::path& folder)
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

    // Heroic keeps one JSON file per game, its settings under the game's
    // app name; Proton prefixes have the Wine prefix in "pfx" below.
    void heroic()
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

    static fs::path withPfx(const fs::path& prefix)
    {
        return folderExists(prefix / "pfx") ? prefix / "pfx" : prefix;
    }

    // Steam: every library named in libraryfolders.vdf, and in each the
    // Proton prefixes steamapps/compatdata/<app id>/pfx.
    void steam()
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

    std::vector<fs::path> steamLibraries(const fs::path& file)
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

    std::optional<std::string> steamAppName(const fs::path& manifest)
    {
        const auto bytes = readLauncherFile(manifest);
        const auto vdf = bytes ? parseVdf(*bytes) : std::nullopt;
        const VdfNode* state = vdf ? vdf->find("AppState") : nullptr;
        const std::string* name = state ? state->textOf("name") : nullptr;
        if (!name || name->empty())
            return std::nullopt;
        return *name;
    }

    fs::path home_;
    std::vector<PrefixCandidate> found_;
};

// ---- registry values ---------------------------------------------------------

// True when `text` holds `wanted` at `at`, ASCII case ignored.
bool holdsNoCase(std::string_view text, std::size_t at, std::string_view wanted)
{
    if (text.size() - at < wanted.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (lower(text[at + i]) != lower(wanted[i]))
            return false;
    }
    return true;
}

// The value `name` under `key` (plain ASCII) in the text of a registry file,
// as platform::findWineRegistryValue reads it, without parsing the whole
// file: a real system.reg holds megabytes of keys, and discovery looks into
// every candidate's. Only the section of the key's header as Wine writes it
// (backslashes doubled, any case) is parsed; a file where no header line
// reads so holds no value for discovery.
std::optional<std::string> registryValue(std::string_view file, std::string_view key, std::string_view name)
{
    std::string header = "[";
    for (const char c : key)
        header += c == '\\' ? std::string("\\\\") : std::string(1, c);
    header += ']';
    // '[' opens little but the key lines, so this walk goes in long strides.
    for (std::size_t at = file.find('['); at != std::string_view::npos; at = file.find('[', at + 1)) {
        if (at == 0 || file[at - 1] != '\n' || !holdsNoCase(file, at, header))
            continue;
        const std::size_t firstLineEnd = std::min(file.find('\n'), at);
        const std::size_t sectionEnd = std::min(file.find("\n[", at), file.size());
        std::string section(file.substr(0, firstLineEnd + 1));
        section += file.substr(at, sectionEnd - at);
        return platform::findWineRegistryValue(section, key, name);
    }
    return std::nullopt;
}

// Reads a registry file into `bytes`, whose memory is reused from file to
// file: fresh memory for each of many megabyte files costs more than the
// reading. False when it cannot be read, is no regular file or is too large
// (platform::readRegistryFile).
bool readRegistryFile(const fs::path& path, std::string& bytes)
{
    return !platform::readRegistryFile(path, bytes);
}

// "InstallDir" as the program reads it: a 64-bit prefix keeps a 32-bit
// program's machine keys under Wow6432Node, looked at first.
std::optional<std::string> installValueOf(std::string_view systemReg)
{
    constexpr std::string_view software = "Software\\";
    const std::string redirected = "Software\\Wow6432Node\\" + std::string(installKey.substr(software.size()));
    if (auto text = registryValue(systemReg, redirected, installValue))
        return text;
    return registryValue(systemReg, installKey, installValue);
}

bool hasGameExecutable(const fs::path& installDir)
{
    platform::FileFailure failure;
    for (const fs::path& file : platform::listFiles(installDir, failure)) {
        if (equalNoCase(platform::nameOf(file), "BF2.exe") && fileExists(file))
            return true;
    }
    return false;
}

// The per-user folder of a Windows user of the prefix: Documents or My
// Documents, the former first.
std::optional<fs::path> documentsHoldingGame(const fs::path& user)
{
    for (const char* documents : {"Documents", "My Documents"}) {
        if (folderExists(user / documents / "Battlefield 2"))
            return user / documents;
    }
    return std::nullopt;
}

std::optional<fs::file_time_type> newestGeneralCon(const fs::path& profiles)
{
    std::optional<fs::file_time_type> newest;
    for (const fs::path& profile : subfolders(profiles)) {
        const fs::path file = profile / "General.con";
        std::error_code ec;
        const auto time = fs::last_write_time(file, ec);
        if (!ec && fileExists(file) && (!newest || time > *newest))
            newest = time;
    }
    return newest;
}

fs::path sameFolder(const fs::path& path)
{
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    return ec ? path.lexically_normal() : canonical;
}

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

std::vector<PrefixCandidate> launcherCandidates(const fs::path& home)
{
    return Gatherer(home).gather();
}

namespace {

// examinePrefix with `scratch` for the registry files' text.
std::optional<GamePrefix> examine(const PrefixCandidate& candidate, std::string& scratch)
{
    const fs::path& prefix = candidate.prefix;
    if (!fileExists(prefix / "system.reg") || !fileExists(prefix / "user.reg") || !folderExists(prefix / "dosdevices"))
        return std::nullopt;

    const platform::WineRegistry registry(prefix);
    GamePrefix game{prefix, candidate.source, {}, {}, {}, false, false, {}};
    const bool systemRead = readRegistryFile(prefix / "system.reg", scratch);
    if (const auto install = systemRead ? installValueOf(scratch) : std::nullopt) {
        game.installDir = registry.toLocalPath(*install);
        game.hasExecutable = game.installDir->is_absolute() && hasGameExecutable(*game.installDir);
    }
    const bool userRead = readRegistryFile(prefix / "user.reg", scratch);
    if (const auto personal = userRead ? registryValue(scratch, shellFoldersKey, personalValue) : std::nullopt) {
        const fs::path documents = registry.toLocalPath(*personal);
        if (documents.is_absolute() && folderExists(documents / "Battlefield 2"))
            game.documents = documents;
    }
    if (game.documents.empty()) {
        for (const fs::path& user : subfolders(prefix / "drive_c" / "users")) {
            if (platform::nameOf(user) == "Public")
                continue;
            if (const auto documents = documentsHoldingGame(user)) {
                game.documents = *documents;
                break;
            }
        }
    }
    if (game.documents.empty() && !game.installDir)
        return std::nullopt;
    if (!game.documents.empty()) {
        game.perUserDir = game.documents / "Battlefield 2";
        game.hasProfiles = folderExists(game.perUserDir / "Profiles");
        game.lastUsed = newestGeneralCon(game.perUserDir / "Profiles");
    }
    return game;
}

} // namespace

std::optional<GamePrefix> examinePrefix(const PrefixCandidate& candidate)
{
    std::string scratch;
    return examine(candidate, scratch);
}

bool ranksBefore(const GamePrefix& a, const GamePrefix& b)
{
    if (a.hasProfiles != b.hasProfiles)
        return a.hasProfiles;
    if (a.hasExecutable != b.hasExecutable)
        return a.hasExecutable;
    if (a.source.namesGame != b.source.namesGame)
        return a.source.namesGame;
    return a.lastUsed > b.lastUsed; // a time beats none
}

std::vector<GamePrefix> findGamePrefixes(const fs::path& home)
{
    // The same prefix reached twice is examined once; a launcher entry that
    // names the game wins over one that does not.
    std::vector<std::pair<fs::path, PrefixCandidate>> candidates;
    for (PrefixCandidate& candidate : launcherCandidates(home)) {
        fs::path key = sameFolder(candidate.prefix);
        auto same = std::find_if(candidates.begin(), candidates.end(), [&](const auto& c) { return c.first == key; });
        if (same == candidates.end())
            candidates.emplace_back(std::move(key), std::move(candidate));
        else if (candidate.source.namesGame && !same->second.source.namesGame)
            same->second.source = candidate.source;
    }

    // Different prefixes may still lead to one per-user folder (a linked
    // drive_c or users folder): that counts once too.
    std::vector<std::pair<fs::path, GamePrefix>> found;
    std::string scratch;
    for (const auto& [key, candidate] : candidates) {
        auto game = examine(candidate, scratch);
        if (!game)
            continue;
        fs::path folder = game->perUserDir.empty() ? key : sameFolder(game->perUserDir);
        auto same = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == folder; });
        if (same == found.end())
            found.emplace_back(std::move(folder), std::move(*game));
        else if (ranksBefore(*game, same->second))
            same->second = std::move(*game);
    }

    std::vector<GamePrefix> ranked;
    for (auto& entry : found)
        ranked.push_back(std::move(entry.second));
    std::stable_sort(ranked.begin(), ranked.end(), ranksBefore);
    return ranked;
}

namespace {

// `path` relative to `base` when it is `base` or below it ("." for `base`).
std::optional<fs::path> below(const fs::path& path, const fs::path& base)
{
    const fs::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    return relative;
}

// A folder of `prefix` as a player reads it: reached through a drive of the
// prefix's dosdevices, it is written below the folder the drive links to
// (c: to drive_c), and below the home folder it starts with "~".
QString shownFolder(const fs::path& folder, const fs::path& prefix, const fs::path& home)
{
    fs::path shown = folder.lexically_normal();
    const fs::path drives = prefix / "dosdevices";
    if (const auto onDrive = below(shown, drives); onDrive && *onDrive != ".") {
        std::error_code ec;
        const fs::path target = fs::read_symlink(drives / *onDrive->begin(), ec);
        if (!ec) {
            fs::path rest;
            for (auto element = std::next(onDrive->begin()); element != onDrive->end(); ++element)
                rest /= *element;
            shown = ((target.is_absolute() ? target : drives / target) / rest).lexically_normal();
        }
    }
    if (const auto inHome = home.empty() ? std::nullopt : below(shown, home)) {
        if (*inHome == ".")
            return QStringLiteral("~");
        return QStringLiteral("~/") + QString::fromStdString(platform::displayPath(*inHome));
    }
    return QString::fromStdString(platform::displayPath(shown));
}

} // namespace

QStringList chooserRow(const GamePrefix& prefix, const fs::path& home)
{
    const QString folder =
        shownFolder(prefix.perUserDir.empty() ? prefix.prefix : prefix.perUserDir, prefix.prefix, home);
    QString source = QString::fromStdString(platform::displayText(prefix.source.launcher));
    if (!prefix.source.entry.empty())
        source += QStringLiteral(": ") + QString::fromStdString(platform::displayText(prefix.source.entry));
    QString lastUsed = QStringLiteral("never");
    if (prefix.lastUsed) {
        const auto system = std::chrono::file_clock::to_sys(*prefix.lastUsed);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
        lastUsed = QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    return {folder, source, lastUsed};
}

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

std::unique_ptr<platform::RegistrySource> prefixRegistry(const PrefixEnvironment& environment)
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
    const auto chosen = platform::dialogs().choosePrefix(rows);
    if (!chosen || *chosen >= found.size())
        return std::make_unique<EmptyRegistry>();
    return std::make_unique<FoundPrefixRegistry>(found[*chosen]);
}

} // namespace Vantrim::discovery
