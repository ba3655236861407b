// Finding the Wine prefix that holds the game (Linux): each launcher's files
// as they lie on disk, which prefix start-up reads, the ranking, the
// chooser's rows, and bad launcher files.

#include "LauncherHome.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "discovery/Discovery.h"
#include "discovery/WinePrefixes.h"
#include "platform/fence/FileSystem.h"
#include "platform/registry/WineRegistry.h"

#include <QTest>

#include <functional>

using namespace Vantrim;
using namespace Vantrim::test;
using fixtures::GameInPrefix;
using fixtures::Install;
using fixtures::LauncherHome;
namespace fs = std::filesystem;

namespace {

// A layout: builds launcher files and prefixes in a home, and returns the
// prefix discovery must use, or an empty path when none holds the game.
using Layout = std::function<fs::path(LauncherHome&)>;

// Builds the prefix through LauncherHome::makePrefix and hands back the same path. A layout can
// then create a prefix and return it as the expected answer in one expression.
fs::path made(const fs::path& prefix, const GameInPrefix& game = {})
{
    LauncherHome::makePrefix(prefix, game);
    return prefix;
}

// Function-local static, so the _data slot and the test slot see the same list.
// layoutGivesPrefix_data stores only each entry's position, and layoutGivesPrefix looks the
// builder up again by that number.
const std::vector<std::pair<const char*, Layout>>& layouts()
{
    static const std::vector<std::pair<const char*, Layout>> all{
        {"Lutris", [](LauncherHome& h) { return made(h.lutrisGame("battlefield-2-1", h.home() / "Games/bf2")); }},
        {"Lutris, older data folder",
         [](LauncherHome& h) { return made(h.lutrisGame("bf2-2", h.home() / "lutris/bf2", Install::Native, true)); }},
        {"Lutris Flatpak",
         [](LauncherHome& h) { return made(h.lutrisGame("bf2-3", h.home() / "lutris/bf2", Install::Flatpak)); }},
        {"Bottles", [](LauncherHome& h) { return made(h.bottle("Games", "Battlefield 2")); }},
        {"Bottles Flatpak", [](LauncherHome& h) { return made(h.bottle("BF2", {}, Install::Flatpak)); }},
        {"Bottles placeholder",
         [](LauncherHome& h) { return made(h.bottleElsewhere("BF2", h.home() / "disk2/bottles/BF2")); }},
        {"Bottles custom folder",
         [](LauncherHome& h) { return made(h.customBottle("BF2", h.home() / "disk2/custom")); }},
        {"Heroic Wine", [](LauncherHome& h) { return made(h.heroicGame("bf2", h.home() / "prefixes/bf2", false)); }},
        {"Heroic Proton Flatpak",
         [](LauncherHome& h) { return made(h.heroicGame("x1y2", h.home() / "prefixes/bf2", true, Install::Flatpak)); }},
        {"Heroic default folder", [](LauncherHome& h) { return made(h.heroicDefaultPrefix("Battlefield 2", true)); }},
        {"Steam Proton, steamuser without Personal",
         [](LauncherHome& h) {
             // Unlike most rows, the prefix is made with a non-default GameInPrefix under the user
             // name steamuser. It is reached through an app folder below the Steam root, and
             // discovery must still return it.
             return made(h.steamApp(h.steamRoot(), "2917470000"), {"steamuser", false, true, true});
         }},
        {"Steam second library",
         [](LauncherHome& h) {
             const fs::path library = h.home() / "disk2/SteamLibrary";
             // The root's library list names both the root and a second library. The app folder
             // below the second library can only be reached through that list.
             h.steamLibraries(h.steamRoot(), {h.steamRoot(), library});
             return made(h.steamApp(library, "2917470001", "Battlefield 2"));
         }},
        {"Steam Flatpak", [](LauncherHome& h) { return made(h.steamApp(h.steamRoot(Install::Flatpak), "7")); }},
        {"Steam Snap", [](LauncherHome& h) { return made(h.steamApp(h.steamRoot(Install::Snap), "7")); }},
        {"Steam root reached through ~/.steam/steam",
         [](LauncherHome& h) {
             // ~/.steam is created by hand because a link cannot be made inside a missing folder.
             // The prefix is made under the real root before ~/.steam/steam is linked to that
             // root, so discovery must follow the link to find it.
             fs::create_directories(h.home() / ".steam");
             const fs::path prefix = made(h.steamApp(h.steamRoot(), "8"));
             fs::create_directory_symlink(h.steamRoot(), h.home() / ".steam/steam");
             return prefix;
         }},
        {"PlayOnLinux", [](LauncherHome& h) { return made(h.playOnLinux("BF2")); }},
        {"CrossOver", [](LauncherHome& h) { return made(h.crossOver("BF2"), {"crossover", false}); }},
        {"~/.wine", [](LauncherHome& h) { return made(h.dotWine()); }},
        {"~/Games", [](LauncherHome& h) { return made(h.gamesFolder("bf2")); }},
        {"wineprefixes", [](LauncherHome& h) { return made(h.winePrefixes("bf2")); }},
        {"My Documents",
         [](LauncherHome& h) {
             // The per-user folder is then made by hand under My Documents rather than Documents.
             // The row expects this prefix to count.
             const fs::path prefix = made(h.dotWine(), {"player", false, true, false});
             fs::create_directories(prefix / "drive_c/users/player/My Documents/Battlefield 2");
             return prefix;
         }},
        {"InstallDir alone", [](LauncherHome& h) { return made(h.dotWine(), {"player", true, true, false}); }},
        {"one prefix named by two launchers",
         [](LauncherHome& h) { return made(h.lutrisGame("bf2-4", h.gamesFolder("bf2"))); }},
        {"a link to a prefix beside the prefix",
         [](LauncherHome& h) {
             // A second path in ~/Games links back to the prefix made here. Both names must fold
             // into one candidate, since exactly one result is expected and paths are compared in
             // canonical form.
             const fs::path prefix = made(h.playOnLinux("BF2"));
             fs::create_directories(h.home() / "Games");
             fs::create_directory_symlink(prefix, h.gamesFolder("link"));
             return prefix;
         }},
        {"a link loop beside the prefix",
         [](LauncherHome& h) {
             // A link in ~/Games that points at itself can never be resolved. The scan must pass
             // over it and still return the prefix made below wineprefixes.
             fs::create_directories(h.home() / "Games");
             fs::create_directory_symlink(h.gamesFolder("loop"), h.gamesFolder("loop"));
             return made(h.winePrefixes("bf2"));
         }},
        {"only the Public user's folder",
         [](LauncherHome& h) {
             // Only the Public user's Documents holds the game folder. The empty path returned
             // means this prefix must not count.
             const fs::path prefix = made(h.dotWine(), {"player", false, false, false});
             fs::create_directories(prefix / "drive_c/users/Public/Documents/Battlefield 2");
             return fs::path();
         }},
        {"no registry files",
         [](LauncherHome& h) {
             // The prefix is built complete, then its system.reg is removed. Without that file the
             // prefix must not count.
             fs::remove(made(h.gamesFolder("bf2")) / "system.reg");
             return fs::path();
         }},
        {"no dosdevices",
         [](LauncherHome& h) {
             // Removing dosdevices from an otherwise complete prefix must also make it not count.
             fs::remove_all(made(h.gamesFolder("bf2")) / "dosdevices");
             return fs::path();
         }},
        {"launcher entry pointing nowhere",
         [](LauncherHome& h) {
             // The launcher entry names a folder that is never created, so no prefix exists and
             // none may be returned.
             h.lutrisGame("bf2", h.home() / "gone");
             return fs::path();
         }},
    };
    return all;
}

// Gives the canonical form when the path resolves, and otherwise the path unchanged. Comparisons
// then see through links and relative parts, and a path that cannot be resolved is still compared
// rather than failing the test.
fs::path same(const fs::path& path)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
}

// What the registry start-up reads gives for "Personal".
std::optional<std::string> personal(const platform::RegistrySource& registry)
{
    // Reads Personal under the current user's shell-folders key, the same lookup start-up makes.
    // The result is a path in the prefix's own form, which callers turn local with toLocalPath.
    return registry.readText(platform::RegistryRoot::CurrentUser, discovery::shellFoldersKey,
                             discovery::personalValue);
}

} // namespace

// Each slot builds a home with LauncherHome inside a TestFolder and calls findGamePrefixes,
// prefixRegistry, makeSystemRegistry or chooserRow on it. Results are checked against the path the
// fixture itself returned. RecordingSink records any dialog rows or messages. FaultHookOverride
// makes chosen file operations fail for the length of one slot.
class TestWinePrefixes : public QObject {
    Q_OBJECT

private slots:
    void layoutGivesPrefix_data()
    {
        QTest::addColumn<int>("layout");
        // Rows carry only an index into layouts(), so each layout becomes a named row without
        // putting a std::function into QTest data.
        for (std::size_t i = 0; i < layouts().size(); ++i)
            QTest::newRow(layouts()[i].first) << int(i);
    }
    // One candidate is used at once, without a dialog; none leaves ~/.wine.
    void layoutGivesPrefix()
    {
        QFETCH(int, layout);
        TestFolder folder;
        LauncherHome home(folder / "home");
        // Running the layout creates its files and returns the prefix it expects, or an empty
        // path.
        const fs::path expected = layouts()[std::size_t(layout)].second(home);

        const auto found = discovery::findGamePrefixes(home.home());
        RecordingSink sink;
        // No prefix is named in the first member, and the second gives the home to search. With at
        // most one candidate, prefixRegistry must decide without asking the sink anything.
        const auto registry = discovery::prefixRegistry({std::nullopt, home.home()}, sink);
        QVERIFY(sink.prefixRows.empty());
        QVERIFY(sink.messages.empty());
        // When no prefix holds the game, the registry is still a WineRegistry, opened over ~/.wine
        // under this home.
        if (expected.empty()) {
            QCOMPARE(found.size(), std::size_t(0));
            const auto* wine = dynamic_cast<const platform::WineRegistry*>(registry.get());
            QVERIFY(wine);
            QCOMPARE(wine->prefix(), home.home() / ".wine");
            return;
        }
        QCOMPARE(found.size(), std::size_t(1));
        // Compared in canonical form because several layouts reach their prefix through a link.
        QCOMPARE(same(found.front().prefix), same(expected));
        // The per-user folder comes through "Personal", as start-up reads it.
        if (!found.front().perUserDir.empty()) {
            const auto documents = personal(*registry);
            QVERIFY(documents);
            // The Personal value, made local and extended by the game's folder name, must land on
            // the per-user folder findGamePrefixes reported. This shows that the registry
            // prefixRegistry opened is the candidate's own.
            QCOMPARE(same(registry->toLocalPath(*documents) / "Battlefield 2"), same(found.front().perUserDir));
        }
    }

    void winePrefixVariableIsTheOnlyPrefix()
    {
        TestFolder folder;
        LauncherHome home(folder / "home");
        // Two prefixes that hold the game exist under this home.
        made(home.lutrisGame("battlefield-2", home.home() / "Games/bf2"));
        made(home.dotWine());
        RecordingSink sink;
        // A named prefix is taken as it is, even one not present on disk. There is no scan and no
        // question to the sink.
        const auto registry = discovery::prefixRegistry({"/games/bf2-prefix", home.home()}, sink);
        const auto* wine = dynamic_cast<const platform::WineRegistry*>(registry.get());
        QVERIFY(wine);
        QCOMPARE(wine->prefix(), fs::path("/games/bf2-prefix"));
        QVERIFY(sink.prefixRows.empty());
        QVERIFY(sink.messages.empty());
    }

    // "InstallDir" found in system.reg the way start-up finds it: under
    // Wow6432Node first, in any case, only in the game's own key.
    void installDirInSystemReg_data()
    {
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<QString>("expected"); // empty: the prefix does not count
        // Both headers end in a number, as the test writes them into system.reg. Backslashes are
        // doubled in the file and doubled again in the C++ literal.
        const QByteArray wow = "[Software\\\\Wow6432Node\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2] 1733990400\n";
        const QByteArray plain = "[Software\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2] 1733990400\n";
        // Expected paths are relative to dosdevices: the drive letter in lower case and
        // backslashes turned to slashes. So C:\BF2 becomes c:/BF2, which the slot appends to
        // prefix/dosdevices.
        QTest::newRow("64-bit prefix") << wow + "\"InstallDir\"=\"C:\\\\BF2\"\n" << "c:/BF2";
        QTest::newRow("32-bit prefix") << plain + "\"InstallDir\"=\"C:\\\\BF2\"\n" << "c:/BF2";
        // Both keys are present and the plain one comes first in the file, yet the Wow6432Node
        // value must win.
        QTest::newRow("Wow6432Node first")
            << plain + "\"InstallDir\"=\"C:\\\\Plain\"\n\n" + wow + "\"InstallDir\"=\"C:\\\\Wow\"\n" << "c:/Wow";
        QTest::newRow("key and value in other case")
            << QByteArray("[software\\\\wow6432node\\\\electronic arts\\\\ea games\\\\BATTLEFIELD 2]\n\"installdir\"=\"C:\\\\BF2\"\n")
            << "c:/BF2";
        // A hex(2) value continued onto a second line by a trailing backslash must give the same
        // path as the plain rows.
        QTest::newRow("value in hex form, long")
            << wow + "\"InstallDir\"=hex(2):43,00,3a,00,5c,00,42,00,\\\n  46,00,32,00,00,00\n" << "c:/BF2";
        // A key whose name only starts with the game's key must not match, so the prefix does not
        // count.
        QTest::newRow("only in a longer key")
            << QByteArray("[Software\\\\Wow6432Node\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2 Demo] 1\n"
                          "\"InstallDir\"=\"C:\\\\Demo\"\n") << "";
        // The key's text appears only inside a quoted value. A scan for headers must not take it
        // for one.
        QTest::newRow("only in a value's text")
            << QByteArray("[Software\\\\Other] 1\n\"Note\"=\"\\n[Software\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2]\"\n")
            << "";
    }
    void installDirInSystemReg()
    {
        QFETCH(QByteArray, keys);
        QFETCH(QString, expected);
        TestFolder folder;
        LauncherHome home(folder / "home");
        // The prefix is made with nothing that counts on its own. system.reg is then overwritten
        // with a header, an unrelated key and the row's keys, so only those keys decide.
        const fs::path prefix = made(home.dotWine(), {"player", false, false, false});
        fixtures::FixtureBuilder::writeFile(prefix / "system.reg",
                                            "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                                            "[Software\\\\Classes\\\\.txt] 1733990400\n@=\"txtfile\"\n\n"
                                            + keys.toStdString());
        const auto found = discovery::findGamePrefixes(home.home());
        // An empty expected value means the prefix must not be listed at all.
        QCOMPARE(found.size(), std::size_t(expected.isEmpty() ? 0 : 1));
        if (!expected.isEmpty())
            QCOMPARE(found.front().installDir, prefix / "dosdevices" / expected.toStdString());
    }

    // The program's own registry follows this process's HOME and WINEPREFIX.
    void systemRegistryFollowsEnvironment()
    {
        const QByteArray oldHome = qgetenv("HOME");
        // Whether WINEPREFIX was set is kept apart from its value, so that an unset variable can
        // be restored as unset rather than as empty.
        const bool hadPrefix = qEnvironmentVariableIsSet("WINEPREFIX");
        const QByteArray oldPrefix = qgetenv("WINEPREFIX");
        TestFolder folder;
        LauncherHome home(folder / "home");
        const fs::path prefix = made(home.bottle("BF2"));
        qputenv("HOME", QByteArray::fromStdString(home.home().string()));
        qunsetenv("WINEPREFIX");
        RecordingSink sink;
        // makeSystemRegistry reads the environment when called, so each call sees the state set
        // just before it. The empty WINEPREFIX set next must behave like the unset one.
        const auto found = discovery::makeSystemRegistry(sink);
        qputenv("WINEPREFIX", "");
        const auto emptyIsUnset = discovery::makeSystemRegistry(sink);
        // Restored before any check, because a failing QVERIFY returns from the slot. The changed
        // HOME and WINEPREFIX would otherwise leak into later tests.
        qputenv("HOME", oldHome);
        if (hadPrefix)
            qputenv("WINEPREFIX", oldPrefix);
        else
            qunsetenv("WINEPREFIX");

        for (const auto* registry : {found.get(), emptyIsUnset.get()}) {
            const auto documents = personal(*registry);
            QVERIFY(documents);
            // The bottle is the only prefix under this HOME. Both registries must resolve Personal
            // to its player's Documents through dosdevices/c:.
            QCOMPARE(registry->toLocalPath(*documents), prefix / "dosdevices/c:/users/player/Documents");
        }
    }

    // Each row gives prefix "b" (listed after "a") what lifts it, so b must
    // come first, while "a" may have lesser qualities ("newer" implies a
    // Profiles folder).
    void ranking_data()
    {
        QTest::addColumn<QString>("bHas");
        // bHas names one quality or none, while aHas may name several.
        QTest::addColumn<QStringList>("aHas");
        QTest::newRow("nothing: listing order") << "" << QStringList{};
        QTest::newRow("Profiles folder") << "profiles" << QStringList{};
        QTest::newRow("executable") << "executable" << QStringList{};
        QTest::newRow("launcher entry names the game") << "named" << QStringList{};
        QTest::newRow("newer General.con") << "newer" << QStringList{"profiles"};
        QTest::newRow("Profiles beats the rest") << "profiles" << QStringList{"executable", "named"};
        QTest::newRow("executable beats the name") << "executable" << QStringList{"named"};
    }
    void ranking()
    {
        QFETCH(QString, bHas);
        QFETCH(QStringList, aHas);
        TestFolder folder;
        LauncherHome home(folder / "home");
        // Gives each prefix a launcher entry. Its name carries the game's slug only for "named".
        // "profiles" or "newer" add a Profiles folder whose General.con is dated 1 hour ago for
        // "newer" and 48 hours ago otherwise. So in the "newer" row both prefixes have Profiles,
        // and b's file is 47 hours fresher.
        auto build = [&](const char* slug, const QStringList& has) {
            const fs::path prefix = home.home() / "prefixes" / slug;
            const std::string entry = has.contains("named") ? std::string("battlefield-2-") + slug : slug;
            home.lutrisGame(entry, prefix);
            const bool profiles = has.contains("profiles") || has.contains("newer");
            auto game = LauncherHome::makePrefix(prefix, {"player", true, true, true, profiles, has.contains("executable")});
            if (profiles) {
                const fs::path general = game.profilesDir() / "0001" / "General.con";
                fs::last_write_time(general, fs::file_time_type::clock::now()
                                                 - std::chrono::hours(has.contains("newer") ? 1 : 48));
            }
            return prefix;
        };
        const fs::path a = build("a", aHas);
        // b is built second, so in the row with no qualities listing order must put a first.
        const fs::path b = build("b", bHas.isEmpty() ? QStringList{} : QStringList{bHas});

        const auto found = discovery::findGamePrefixes(home.home());
        QCOMPARE(found.size(), std::size_t(2));
        // Example: in "Profiles beats the rest", b has only Profiles while a has an executable and
        // a named entry. b must still come first, so Profiles outweighs both of a's qualities
        // together.
        QCOMPARE(found[0].prefix, bHas.isEmpty() ? a : b);
        QCOMPARE(found[1].prefix, bHas.isEmpty() ? b : a);
    }

    // A prefix's folder in the chooser as a player reads it: below "~" for
    // the home folder, through the folder a drive links to (drive_c for c:)
    // rather than dosdevices; anything else as it is.
    void chooserShowsFoldersAsAPlayerReadsThem_data()
    {
        QTest::addColumn<QString>("prefix");     // below the test folder, where "home" is the home folder
        QTest::addColumn<QString>("perUserDir"); // below the prefix; empty: none found
        QTest::addColumn<QString>("driveD");     // what dosdevices/d: links to, below the test folder; empty: none
        QTest::addColumn<QString>("shown");      // <root>: the test folder
        const QString documents = "users/player/Documents/Battlefield 2";
        QTest::newRow("through c: below the home folder")
            << "home/Games/bf2-backup" << "dosdevices/c:/" + documents << ""
            << "~/Games/bf2-backup/drive_c/" + documents;
        QTest::newRow("found below drive_c")
            << "home/.wine" << "drive_c/" + documents << "" << "~/.wine/drive_c/" + documents;
        QTest::newRow("outside the home folder")
            << "disk2/bf2" << "dosdevices/c:/" + documents << "" << "<root>/disk2/bf2/drive_c/" + documents;
        QTest::newRow("beside the home folder, its name longer")
            << "home2/bf2" << "dosdevices/c:/" + documents << "" << "<root>/home2/bf2/drive_c/" + documents;
        QTest::newRow("through another drive")
            << "home/Games/bf2" << "dosdevices/d:/Documents/Battlefield 2" << "home/data"
            << "~/data/Documents/Battlefield 2";
        QTest::newRow("no per-user folder: the prefix") << "home/Games/bf2" << "" << "" << "~/Games/bf2";
    }
    void chooserShowsFoldersAsAPlayerReadsThem()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, perUserDir);
        QFETCH(QString, driveD);
        QFETCH(QString, shown);
        TestFolder folder;
        const fs::path root = folder.path();
        // The prefix holds no game data. chooserRow is handed a GamePrefix built by hand, so only
        // the way paths are shown is under test.
        const fs::path prefixPath = made(root / prefix.toStdString(), {"player", false, false, false});
        // Drive d: becomes a link to a folder below the test folder. The expected text shows the
        // folder it links to, not dosdevices/d:.
        if (!driveD.isEmpty())
            fs::create_directory_symlink(root / driveD.toStdString(), prefixPath / "dosdevices/d:");
        // Only the prefix, the launcher entry and the per-user folder are set. The row is expected
        // to show the entry as launcher and name joined by a colon, with "never" in its third
        // column.
        discovery::GamePrefix game{prefixPath, {"Lutris", "battlefield-2", true}, {}, {}, {}, false, false, {}};
        if (!perUserDir.isEmpty())
            game.perUserDir = prefixPath / perUserDir.toStdString();
        // root / "home" is passed as the home folder. Paths below it are shown with ~, while
        // home2, which only shares the start of the name, keeps its full path.
        const QStringList row = discovery::chooserRow(game, root / "home");
        // <root> is replaced with pathText of the test folder, so the expected text uses the same
        // form chooserRow prints.
        QCOMPARE(row, (QStringList{shown.replace("<root>", QString::fromStdString(platform::pathText(root))),
                                   "Lutris: battlefield-2", "never"}));
    }

    // A bad launcher file names no prefix and stops nothing: ~/.wine is still
    // found. Each file would otherwise name a prefix holding the game.
    void badLauncherFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("faultOnRead");
        // PREFIX and LIBRARY are replaced with real paths before writing. Each row would then name
        // a working prefix if its file were read.
        const QByteArray prefix = "PREFIX";
        const QByteArray lutris = ".config/lutris/games/bf2.yml";
        const QByteArray heroic = ".config/heroic/GamesConfig/bf2.json";
        const QByteArray vdf = ".local/share/Steam/steamapps/libraryfolders.vdf";
        // Exactly maxLauncherFileBytes of filler. Added to any content, it pushes the file past
        // the size limit.
        const QByteArray huge(int(discovery::maxLauncherFileBytes), '#');
        QTest::newRow("Lutris: binary bytes") << lutris << QByteArray("game:\n  prefix: \x01\xff\x00\xfe" + prefix, 22) << false;
        QTest::newRow("Lutris: not YAML") << lutris << "game: [prefix: " + prefix + "\n  - }" << false;
        QTest::newRow("Lutris: game is a list") << lutris << "game:\n  - prefix: " + prefix + "\n" << false;
        QTest::newRow("Lutris: prefix is a map") << lutris << "game:\n  prefix:\n    path: " + prefix + "\n" << false;
        QTest::newRow("Lutris: no game key") << lutris << "prefix: " + prefix + "\n" << false;
        QTest::newRow("Lutris: relative path") << lutris << QByteArray("game:\n  prefix: disk2/bf2\n") << false;
        // 5000 unclosed opening brackets come before the game key.
        QTest::newRow("Lutris: nested too deep") << lutris << QByteArray(5000, '[') + "\ngame:\n  prefix: " + prefix << false;
        QTest::newRow("Lutris: over 1 MB") << lutris << "game:\n  prefix: " + prefix + "\n" + huge << false;
        // The bytes are a valid file here. faultOnRead makes opening it fail with permission
        // denied, so only the read differs from a good file.
        QTest::newRow("Lutris: unreadable") << lutris << "game:\n  prefix: " + prefix + "\n" << true;
        QTest::newRow("Bottles: Name is a list")
            << QByteArray(".local/share/bottles/bottles/bf2/bottle.yml") << QByteArray("Name: [a, b]\nPath: 3\n") << false;
        QTest::newRow("Bottles: data.yml not YAML")
            << QByteArray(".local/share/bottles/data.yml") << QByteArray("custom_bottles_path: {{{\n") << false;
        QTest::newRow("Heroic: not JSON") << heroic << "{\"bf2\": {\"winePrefix\": \"" + prefix + "\"" << false;
        QTest::newRow("Heroic: prefix is a number") << heroic << QByteArray("{\"bf2\": {\"winePrefix\": 42}}") << false;
        QTest::newRow("Heroic: top level is a list") << heroic << "[{\"winePrefix\": \"" + prefix + "\"}]" << false;
        QTest::newRow("Heroic: over 1 MB")
            << heroic << "{\"bf2\": {\"winePrefix\": \"" + prefix + "\", \"pad\": \"" + huge + "\"}}" << false;
        QTest::newRow("Heroic: unreadable") << heroic << "{\"bf2\": {\"winePrefix\": \"" + prefix + "\"}}" << true;
        // The entry naming LIBRARY is closed but the outer object is not. Later rows append a
        // closing brace followed by an unclosed string, a comment past the size limit, or nothing.
        const QByteArray library = "\"libraryfolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"LIBRARY\"\n\t}\n";
        QTest::newRow("Steam: braces not closed") << vdf << library << false;
        QTest::newRow("Steam: string not closed") << vdf << library + "}\n\"tail" << false;
        QTest::newRow("Steam: over 1 MB") << vdf << library + "}\n//" + huge << false;
        QTest::newRow("Steam: unreadable") << vdf << library + "}\n" << true;
    }
    void badLauncherFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, faultOnRead);
        TestFolder folder;
        LauncherHome home(folder / "home");
        // ~/.wine holds the game and is the one prefix every row must still return.
        const fs::path wine = made(home.dotWine());
        // Prefixes that only the bad file names.
        const fs::path elsewhere = made(home.home() / "disk2/bf2");
        // The library prefix lies where only libraryfolders.vdf points. The Steam root is created
        // with nothing else in it, so that file is the only route to the prefix.
        const fs::path library = home.home() / "disk2/SteamLibrary";
        made(home.steamApp(library, "9"));
        fs::create_directories(home.steamRoot());
        bytes.replace("PREFIX", QByteArray::fromStdString(elsewhere.string()));
        bytes.replace("LIBRARY", QByteArray::fromStdString(library.string()));
        const fs::path path = home.home() / file.toStdString();
        fixtures::FixtureBuilder::writeFile(path, bytes.toStdString());

        // Fails only the open-for-read of the launcher file itself and leaves every other file
        // operation untouched.
        platform::FaultHookOverride fault([&](platform::FileOp op, const fs::path& p) {
            return faultOnRead && op == platform::FileOp::OpenRead && p == path
                       ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        });
        // A bad file yields no prefix and must not stop the scan that reaches ~/.wine.
        const auto found = discovery::findGamePrefixes(home.home());
        QCOMPARE(found.size(), std::size_t(1));
        QCOMPARE(found.front().prefix, wine);
    }

    // A prefix whose registry files cannot be read or are not registry files
    // holds nothing; an unlistable folder of prefixes is passed over. The
    // prefix holds only "InstallDir", so only system.reg makes it count.
    void badPrefixes_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<bool>("unlistable");
        QTest::newRow("as it is: counts") << false << false << false;
        QTest::newRow("system.reg unreadable") << true << false << false;
        QTest::newRow("system.reg not a registry file") << false << true << false;
        QTest::newRow("folder of prefixes unlistable") << false << false << true;
    }
    void badPrefixes()
    {
        QFETCH(bool, unreadable);
        QFETCH(bool, garbage);
        QFETCH(bool, unlistable);
        TestFolder folder;
        LauncherHome home(folder / "home");
        // Made under ~/Games, the folder the unlistable row hides from the scan.
        const fs::path prefix = made(home.gamesFolder("bf2"), {"player", false, true, false});
        if (garbage)
            fixtures::FixtureBuilder::writeFile(prefix / "system.reg", std::string("\x7f" "ELF\x02\x01\x01", 7));
        // Fails the read of system.reg or the listing of ~/Games, as the row's flags select.
        platform::FaultHookOverride fault([&](platform::FileOp op, const fs::path& p) {
            const bool fails = (unreadable && op == platform::FileOp::OpenRead && p == prefix / "system.reg")
                               || (unlistable && op == platform::FileOp::ListFolder && p == home.home() / "Games");
            return fails ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        });
        // Any one fault drops the count from 1 to 0. The call must return an empty list rather
        // than fail.
        const bool counts = !unreadable && !garbage && !unlistable;
        QCOMPARE(discovery::findGamePrefixes(home.home()).size(), std::size_t(counts ? 1 : 0));
    }
};

QTEST_MAIN(TestWinePrefixes)
#include "tst_wineprefixes.moc"
