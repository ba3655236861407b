// vantrim-cli as a game launcher starts it: a real process over a sample
// installation, with no terminal (its input and outputs are no tty) and no
// display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), the prefix in
// WINEPREFIX or named on its command line. Each command's output and exit
// status, how the folders are found (and when they are not), a link in the
// way, the guide's launcher steps run as the guide writes them, and nothing
// it loads being a display library. Then what scripts and launchers meet:
// names that are no valid UTF-8, an output that is closed or full, a stop
// signal in the middle of a job, and the help and the manual page made from
// the command and exit status tables.

#include "cli/CommandLine.h"
#include "FixtureBuilder.h"
#include "LauncherHome.h"
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <unistd.h>

using namespace Vantrim::test;
using Vantrim::fixtures::FixtureBuilder;
using Vantrim::fixtures::LauncherHome;
namespace table = Vantrim::cli;
namespace fs = std::filesystem;

namespace {

const QString cli = QStringLiteral(VANTRIM_CLI);

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
    QStringList outLines() const { return out.split(QLatin1Char('\n')); }
};

// What a launcher gives the programs it starts: a search path, a home, a
// locale and whatever it adds (WINEPREFIX, its own variables), with no
// display and no terminal.
QProcessEnvironment launcherEnvironment(const fs::path& home, const std::map<QString, QString>& added = {})
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), text(home));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Sanitizer settings of an instrumented build reach the program too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    }
    for (const auto& [name, value] : added)
        environment.insert(name, value);
    return environment;
}

// `prepare` sets up the process further before it starts (its outputs).
Run start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
          const std::function<void(QProcess&)>& prepare = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    if (prepare)
        prepare(process);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit) {
        run.err = QStringLiteral("did not finish: ") + process.errorString();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A shell word that gives `bytes` exactly, whatever they are: QProcess
// hands its arguments over as UTF-8 text, a shell hands over bytes.
QString shellWord(const std::string& bytes)
{
    QString word = QStringLiteral("\"$(printf '");
    for (const unsigned char byte : bytes)
        word += QStringLiteral("\\%1").arg(unsigned(byte), 3, 8, QLatin1Char('0'));
    return word + QStringLiteral("')\"");
}

bool listedStatus(int status)
{
    return std::any_of(table::exitStatuses.begin(), table::exitStatuses.end(),
                       [&](const table::ExitStatusWords& listed) { return listed.status == status; });
}

QByteArray describe(const Run& run)
{
    return QStringLiteral("exit %1\n--- standard output:\n%2--- standard error:\n%3")
        .arg(run.exitCode)
        .arg(run.out, run.err)
        .toUtf8();
}

// The sample installation of the demo, below its own home.
struct Demo {
    TestFolder folder;
    fs::path home = folder / "home";
    FixtureBuilder game{folder / "demo"};

    Demo()
    {
        fs::create_directories(home);
        game.buildDemo();
    }

    QProcessEnvironment environment() const
    {
        return launcherEnvironment(home, {{QStringLiteral("WINEPREFIX"), text(game.prefix())}});
    }

    Run run(const QStringList& arguments, std::map<QString, QString> added = {},
            const std::function<void(QProcess&)>& prepare = {}) const
    {
        added.emplace(QStringLiteral("WINEPREFIX"), text(game.prefix()));
        return start(cli, arguments, launcherEnvironment(home, added), prepare);
    }

    // The arguments as bytes, through a shell.
    Run runBytes(const std::vector<std::string>& arguments) const
    {
        QStringList words;
        for (const std::string& argument : arguments)
            words << shellWord(argument);
        return start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + words.join(QLatin1Char(' ')), cli},
                     environment());
    }
};

int entriesIn(const fs::path& folder)
{
    return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// What a command changes on disk, checked after it ran.
enum class Effect { Nothing, CacheCleansed, LogosCleansed, HistoryCleaned, ProfileCopied, MoviesDisabled };

void checkEffect(Effect effect, const FixtureBuilder& game, const QStringList& before)
{
    switch (effect) {
    case Effect::Nothing:
        QCOMPARE(snapshot(game.prefix()), before);
        return;
    case Effect::CacheCleansed:
        // The file lying directly in the cache folder stays.
        QCOMPARE(entriesIn(game.cacheDir()), 1);
        QVERIFY(fs::exists(game.cacheDir() / "cache.index"));
        return;
    case Effect::LogosCleansed:
        QCOMPARE(entriesIn(game.logoCacheDir()), 0);
        return;
    case Effect::HistoryCleaned: {
        const std::string general = readFile(game.profilesDir() / "0002" / "General.con");
        QVERIFY(general.find("addServerHistory") == std::string::npos);
        QVERIFY(general.find("addFavouriteServer") != std::string::npos);
        return;
    }
    case Effect::ProfileCopied:
        for (const char* name : {"General.con", "Audio.con", "Controls.con", "Video.con", "mapList.con"})
            QCOMPARE(readFile(game.profilesDir() / "0003" / name), readFile(game.profilesDir() / "0001" / name));
        return;
    case Effect::MoviesDisabled:
        QVERIFY(!fs::exists(game.moviesDir()));
        QCOMPARE(entriesIn(game.moviesDir().parent_path() / "bakMovies"), 3);
        return;
    }
}

// The launcher steps of the guide's section on cleaning the cache before
// every start: the code blocks below each launcher's heading, in order.
std::map<QString, QStringList> guideLauncherBlocks()
{
    QFile file(QStringLiteral(VANTRIM_SOURCE_DIR "/docs/guide.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString guide = QString::fromUtf8(file.readAll());
    const qsizetype section = guide.indexOf(QStringLiteral("\n## Clean the cache before every game start\n"));
    if (section < 0)
        return {};
    const qsizetype next = guide.indexOf(QStringLiteral("\n## "), section + 1);
    const QString text = guide.mid(section, next < 0 ? -1 : next - section);

    std::map<QString, QStringList> blocks;
    QString heading;
    QStringList block;
    bool inBlock = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString bare = line.trimmed();
        if (line.startsWith(QStringLiteral("### "))) {
            heading = line.mid(4).trimmed();
        } else if (bare.startsWith(QStringLiteral("```"))) {
            if (inBlock)
                blocks[heading] << block.join(QLatin1Char('\n')) + QLatin1Char('\n');
            inBlock = !inBlock;
            block.clear();
        } else if (inBlock) {
            // Blocks inside list items are indented with the item.
            static const QRegularExpression indent(QStringLiteral("^ {0,5}"));
            block << QString(line).remove(indent);
        }
    }
    return blocks;
}

// The guide writes the Debian package's path; the test runs this build's.
QString withThisBuild(QString script)
{
    return script.replace(QStringLiteral("/usr/bin/vantrim-cli"), cli);
}

fs::path writeScript(const fs::path& path, const QString& script)
{
    writeFile(path, script.toStdString());
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    return path;
}

} // namespace

Q_DECLARE_METATYPE(Effect)
Q_DECLARE_METATYPE(std::vector<std::string>)

class TestCli : public QObject {
    Q_OBJECT

private slots:
    // WINEPREFIX=<demo prefix> vantrim-cli cleanse-cache: the cache is
    // empty and the output is exactly the pane's lines: the header, one
    // line for each file and each folder deleted (a folder's after its
    // files), and the count of both.
    void cleanseCachePrintsThePanesLines()
    {
        const Demo demo;
        const Run run = demo.run({QStringLiteral("cleanse-cache")});
        QVERIFY2(run.exitCode == 0 && run.err.isEmpty(), describe(run));
        checkEffect(Effect::CacheCleansed, demo.game, {});

        QStringList lines = run.outLines();
        QCOMPARE(lines.takeFirst(), QString());
        QCOMPARE(lines.takeFirst(), QStringLiteral("Files Found:  "));
        QCOMPARE(lines.takeFirst(), QString());
        QCOMPARE(lines.takeFirst(), QString());
        QCOMPARE(lines.takeLast(), QString()); // the last line ends too
        QCOMPARE(lines.takeLast(), QStringLiteral("33 Files Deleted"));
        QCOMPARE(lines.takeLast(), QString());

        const std::map<QString, int> filesIn{
            {QStringLiteral("strike_at_karkand"), 14}, {QStringLiteral("gulf_of_oman"), 9},
            {QStringLiteral("wake_island_2007"), 6},   {QStringLiteral("menu"), 0}};
        QStringList files;
        for (const QString& line : std::as_const(lines)) {
            if (line.startsWith(QStringLiteral("Deleted:  "))) {
                files << line;
                continue;
            }
            QVERIFY2(line.startsWith(QStringLiteral("Deleted Directory: ")), qPrintable(line));
            const QString folder = line.mid(19);
            QVERIFY2(filesIn.count(folder), qPrintable(folder));
            QCOMPARE(files.size(), filesIn.at(folder));
            for (int i = 0; i < filesIn.at(folder); ++i)
                QVERIFY2(files.contains(QStringLiteral("Deleted:  shader%1.cache").arg(i)), qPrintable(folder));
            files.clear();
        }
        QVERIFY(files.isEmpty());
        QCOMPARE(lines.size(), 33);
    }

    void commands_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("outLines"); // each among the output's lines
        QTest::addColumn<QString>("errText");      // in standard error; empty: nothing there
        QTest::addColumn<Effect>("effect");

        QTest::newRow("list") << QStringList{QStringLiteral("list")} << 0
                              << QStringList{QStringLiteral("Cache Directory Successfully Found"),
                                             QStringLiteral("Dir strike_at_karkand Contains 14 Files To Be Deleted"),
                                             QStringLiteral("Dir menu Contains 0 Files To Be Deleted"),
                                             QStringLiteral("Profiles:"), QStringLiteral("  0001  Player"),
                                             QStringLiteral("  0002  Sniper Elite"), QStringLiteral("  0003  Clan Match")}
                              << QString() << Effect::Nothing;
        QTest::newRow("show-cache") << QStringList{QStringLiteral("show-cache")} << 0
                                    << QStringList{QStringLiteral("Files Found:  "), QStringLiteral("File:  shader13.cache"),
                                                   QStringLiteral("Directory: wake_island_2007"),
                                                   QStringLiteral("33 Files/Directories Found")}
                                    << QString() << Effect::Nothing;
        QTest::newRow("cleanse-logos") << QStringList{QStringLiteral("cleanse-logos")} << 0
                                       << QStringList{QStringLiteral("Files Found:  "),
                                                      QStringLiteral("Deleted:  62.104.80.3_16865"),
                                                      QStringLiteral("3 Files Deleted")}
                                       << QString() << Effect::LogosCleansed;
        QTest::newRow("clean-history, the profile by its folder")
            << QStringList{QStringLiteral("clean-history"), QStringLiteral("0002")} << 0
            << QStringList{QStringLiteral("Removed: Zatar Wetlands Night")} << QString() << Effect::HistoryCleaned;
        QTest::newRow("clean-history, the profile by its name")
            << QStringList{QStringLiteral("clean-history"), QStringLiteral("Sniper Elite")} << 0
            << QStringList{QStringLiteral("Removed: Zatar Wetlands Night")} << QString() << Effect::HistoryCleaned;
        QTest::newRow("copy-profile") << QStringList{QStringLiteral("copy-profile"), QStringLiteral("Player"),
                                                     QStringLiteral("0003")}
                                      << 0 << QStringList{QStringLiteral("Moved File: ")} << QString()
                                      << Effect::ProfileCopied;
        QTest::newRow("favourites") << QStringList{QStringLiteral("favourites"), QStringLiteral("0002")} << 0
                                    << QStringList{QStringLiteral("Server Name\tI.P.\tPort"),
                                                   QStringLiteral("Sharqi Peninsula 64\t88.198.1.2\t16567")}
                                    << QString() << Effect::Nothing;
        QTest::newRow("disable-movies, the registry's install folder")
            << QStringList{QStringLiteral("disable-movies")} << 0
            << QStringList{QStringLiteral("Verified Battlefield 2 Directory"), QStringLiteral("Disabling Movies"),
                           QStringLiteral("Successfully Disabled Movies")}
            << QString() << Effect::MoviesDisabled;

        QTest::newRow("a profile that does not exist")
            << QStringList{QStringLiteral("clean-history"), QStringLiteral("0009")} << 2 << QStringList()
            << QStringLiteral("0009") << Effect::Nothing;
        QTest::newRow("the same profile twice")
            << QStringList{QStringLiteral("copy-profile"), QStringLiteral("0001"), QStringLiteral("Player")} << 2
            << QStringList() << QStringLiteral("same profile") << Effect::Nothing;
        QTest::newRow("a command that does not exist") << QStringList{QStringLiteral("clean")} << 2 << QStringList()
                                                       << QStringLiteral("no command 'clean'") << Effect::Nothing;
        QTest::newRow("a profile missing") << QStringList{QStringLiteral("favourites")} << 2 << QStringList()
                                           << QStringLiteral("favourites takes one profile") << Effect::Nothing;
        QTest::newRow("an option of another command")
            << QStringList{QStringLiteral("list"), QStringLiteral("--install"), QStringLiteral("/tmp")} << 2
            << QStringList() << QStringLiteral("--install is for disable-movies") << Effect::Nothing;
        QTest::newRow("no command") << QStringList() << 2 << QStringList() << QStringLiteral("no command given")
                                    << Effect::Nothing;
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringList{QStringLiteral("  clean-history PROFILE  removes a profile's server history (Clean History)"),
                                             QStringLiteral("Exit status:"), QStringLiteral("  2  could not start: bad arguments, no game folder found, several Wine")}
                              << QString() << Effect::Nothing;
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringList{QStringLiteral("vantrim-cli 2.0.0")} << QString() << Effect::Nothing;
    }

    void commands()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, outLines);
        QFETCH(QString, errText);
        QFETCH(Effect, effect);

        const Demo demo;
        const QStringList before = snapshot(demo.game.prefix());
        const Run run = demo.run(arguments);
        QVERIFY2(run.exitCode == exitCode, describe(run));
        QVERIFY(listedStatus(run.exitCode));
        const QStringList lines = run.outLines();
        for (const QString& line : std::as_const(outLines))
            QVERIFY2(lines.contains(line) || (line.endsWith(QLatin1Char(' ')) && run.out.contains(line)),
                     qPrintable(line + QStringLiteral(" is not a line of:\n") + run.out));
        if (errText.isEmpty())
            QVERIFY2(run.err.isEmpty(), describe(run));
        else
            QVERIFY2(run.err.contains(errText), describe(run));
        checkEffect(effect, demo.game, before);
    }

    // Where the game's folders come from: the prefix named on the command
    // line (before WINEPREFIX), the one prefix the launchers know, or the
    // Documents folder named on the command line.
    void folders_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("--prefix") << QStringLiteral("--prefix");
        QTest::newRow("--prefix over WINEPREFIX") << QStringLiteral("--prefix over WINEPREFIX");
        QTest::newRow("the one prefix the launchers know") << QStringLiteral("found");
        QTest::newRow("--documents") << QStringLiteral("--documents");
    }

    void folders()
    {
        QFETCH(QString, how);
        TestFolder folder;
        LauncherHome launchers(folder / "home");
        fs::create_directories(launchers.home());
        const fs::path prefix = launchers.gamesFolder("battlefield-2");
        FixtureBuilder game = LauncherHome::makePrefix(prefix);
        game.addCacheFolder("strike_at_karkand", 2);

        QStringList arguments{QStringLiteral("list")};
        std::map<QString, QString> environment;
        // As the registry names it: through the prefix's drive C:.
        fs::path perUserDir = game.driveC() / "users" / "player" / "Documents" / "Battlefield 2";
        if (how == QLatin1String("--prefix")) {
            arguments << QStringLiteral("--prefix") << text(prefix);
        } else if (how == QLatin1String("--prefix over WINEPREFIX")) {
            arguments << QStringLiteral("--prefix") << text(prefix);
            fs::create_directories(folder / "empty");
            environment.emplace(QStringLiteral("WINEPREFIX"), text(folder / "empty"));
        } else if (how == QLatin1String("--documents")) {
            // Found without any registry: no prefix is looked for.
            arguments << QStringLiteral("--documents") << text(game.documents());
            environment.emplace(QStringLiteral("HOME"), text(folder / "nobody"));
            perUserDir = game.perUserDir();
        }
        const Run run = start(cli, arguments, launcherEnvironment(launchers.home(), environment));
        QVERIFY2(run.exitCode == 0, describe(run));
        QVERIFY2(run.outLines().contains(QStringLiteral("Dir strike_at_karkand Contains 2 Files To Be Deleted")),
                 describe(run));
        QVERIFY2(run.outLines().contains(QStringLiteral("Per-User Folder: ") + text(perUserDir)), describe(run));
    }

    // Several prefixes hold the game and none is named: nothing is asked
    // and nothing is done; each prefix is listed, and named it is used.
    void severalPrefixesWithoutAChoice()
    {
        TestFolder folder;
        LauncherHome launchers(folder / "home");
        fs::create_directories(launchers.home());
        std::vector<FixtureBuilder> games;
        for (const char* name : {"bf2-lan", "bf2-online"}) {
            games.push_back(LauncherHome::makePrefix(launchers.gamesFolder(name)));
            games.back().addCacheFolder("strike_at_karkand", 2);
        }
        const QStringList before = snapshot(launchers.home());

        const Run run = start(cli, {QStringLiteral("cleanse-cache")}, launcherEnvironment(launchers.home()));
        QVERIFY2(run.exitCode == 2 && run.out.isEmpty(), describe(run));
        QCOMPARE(snapshot(launchers.home()), before);
        QVERIFY2(run.err.contains(QStringLiteral("--prefix")), describe(run));
        for (const FixtureBuilder& game : games)
            QVERIFY2(run.err.contains(text(game.prefix())), describe(run));

        const Run named = start(cli, {QStringLiteral("--prefix"), text(games[1].prefix()), QStringLiteral("cleanse-cache")},
                                launcherEnvironment(launchers.home()));
        QVERIFY2(named.exitCode == 0, describe(named));
        QCOMPARE(entriesIn(games[0].cacheDir()), 1);
        QCOMPARE(entriesIn(games[1].cacheDir()), 0);
    }

    // No game folder: nothing is asked, the reason is told, and the status
    // says that nothing could start.
    void noGameFound_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("WINEPREFIX names an empty folder") << QStringLiteral("empty prefix");
        QTest::newRow("no prefix anywhere") << QStringLiteral("nowhere");
        QTest::newRow("--documents without Battlefield 2") << QStringLiteral("documents");
    }

    void noGameFound()
    {
        QFETCH(QString, where);
        TestFolder folder;
        fs::create_directories(folder / "home");
        fs::create_directories(folder / "empty");
        QStringList arguments{QStringLiteral("cleanse-cache")};
        std::map<QString, QString> environment;
        if (where == QLatin1String("empty prefix"))
            environment.emplace(QStringLiteral("WINEPREFIX"), text(folder / "empty"));
        else if (where == QLatin1String("documents"))
            arguments << QStringLiteral("--documents") << text(folder / "empty");
        const Run run = start(cli, arguments, launcherEnvironment(folder / "home", environment));
        QVERIFY2(run.exitCode == 2 && run.out.isEmpty() && !run.err.isEmpty(), describe(run));
    }

    // A link on the way into the cache: nothing is deleted through it, the
    // box's words say so, and the status tells a refusal.
    void linkInTheWay()
    {
        const Demo demo;
        TestFolder outside;
        const fs::path elsewhere = outside / "elsewhere";
        fs::rename(demo.game.perUserDir() / "mods", elsewhere);
        LINK_OR_SKIP(makeFolderLink(elsewhere, demo.game.perUserDir() / "mods"));
        const QStringList before = snapshot(elsewhere);

        const Run run = demo.run({QStringLiteral("cleanse-cache")});
        QVERIFY2(run.exitCode == 1, describe(run));
        QVERIFY2(run.err.startsWith(QStringLiteral("Link Not Followed: ")), describe(run));
        QVERIFY2(run.err.contains(text(elsewhere)), describe(run));
        QCOMPARE(snapshot(elsewhere), before);
    }

    // A job that cannot start says why on standard error alone, naming the
    // folder or profile it was given, and changes nothing.
    void refusals_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("errText");
        QTest::newRow("no graphics cache") << QStringLiteral("no cache") << QStringList{QStringLiteral("cleanse-cache")}
                                           << QStringLiteral("No graphics cache folder was found at ");
        QTest::newRow("no logo cache") << QStringLiteral("no logos") << QStringList{QStringLiteral("cleanse-logos")}
                                       << QStringLiteral("No logo cache folder was found at ");
        QTest::newRow("an install folder without the game")
            << QString() << QStringList{QStringLiteral("disable-movies"), QStringLiteral("--install"), QStringLiteral("/")}
            << QStringLiteral("Could Not Verify Battlefield 2 Directory\nThe folder checked: /\n");
        QTest::newRow("copy-profile from a profile without settings files")
            << QStringLiteral("empty profile")
            << QStringList{QStringLiteral("copy-profile"), QStringLiteral("0009"), QStringLiteral("0001")}
            << QStringLiteral("Empty (");
        QTest::newRow("a prefix that does not exist")
            << QString() << QStringList{QStringLiteral("--prefix"), QStringLiteral("/nonexistent"), QStringLiteral("list")}
            << QStringLiteral("/nonexistent");
    }

    void refusals()
    {
        QFETCH(QString, refusal);
        QFETCH(QStringList, arguments);
        QFETCH(QString, errText);
        Demo demo;
        if (refusal == QLatin1String("no cache"))
            fs::remove_all(demo.game.cacheDir());
        else if (refusal == QLatin1String("no logos"))
            fs::remove_all(demo.game.logoCacheDir());
        else if (refusal == QLatin1String("empty profile"))
            demo.game.addProfile("0009", "Empty", std::nullopt);
        const QStringList before = snapshot(demo.game.prefix());

        const Run run = demo.run(arguments);
        QVERIFY2(run.exitCode == 2 && run.out.isEmpty() && run.err.contains(errText), describe(run));
        QCOMPARE(snapshot(demo.game.prefix()), before);
    }

    // Names are bytes: a profile or folder whose name is no valid UTF-8 is
    // named by those bytes, or as the lists write them, and never mistaken
    // for another name that decodes alike.
    void namesAsBytes_data()
    {
        QTest::addColumn<std::vector<std::string>>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("changed"); // the profile folder cleaned, or "logos"; empty: nothing
        QTest::newRow("the folder's bytes") << std::vector<std::string>{"clean-history", "\xFE"} << 0 << QStringLiteral("fe");
        QTest::newRow("the folder as the lists write it")
            << std::vector<std::string>{"clean-history", "\\xFE"} << 0 << QStringLiteral("fe");
        QTest::newRow("another folder that decodes alike")
            << std::vector<std::string>{"clean-history", "\xFD"} << 2 << QString();
        QTest::newRow("the profile name's bytes")
            << std::vector<std::string>{"clean-history", "Bad\xFEName"} << 0 << QStringLiteral("0007");
        QTest::newRow("the profile name as the lists write it")
            << std::vector<std::string>{"clean-history", "Bad\\xFEName"} << 0 << QStringLiteral("0007");
        QTest::newRow("--documents") << std::vector<std::string>{"--documents", "docs-\xFF", "cleanse-logos"} << 0
                                     << QStringLiteral("logos");
    }

    void namesAsBytes()
    {
        QFETCH(std::vector<std::string>, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, changed);
        Demo demo;
        demo.game.addProfile("\xFE", "Raw Folder");
        demo.game.addProfile("\xFF", "Other Raw Folder");
        demo.game.addProfile("0007", "Bad\xFEName");
        // For --documents, the Documents folder moved to a name of bytes, and
        // a decoy at the name its lossy decoding gives.
        fs::path documents = demo.game.documents();
        if (arguments.front() == "--documents") {
            documents = demo.folder / "docs-\xFF";
            fs::rename(demo.game.documents(), documents);
            fs::create_directories(demo.folder / "docs-\xEF\xBF\xBD" / "Battlefield 2" / "LogoCache" / "decoy");
            arguments[1] = documents.string(); // its bytes
        }
        const fs::path profiles = documents / "Battlefield 2" / "Profiles";
        const QStringList before = snapshot(demo.folder.path());

        const Run run = demo.runBytes(arguments);
        QVERIFY2(run.exitCode == exitCode, describe(run));
        for (const char* folder : {"\xFE", "\xFF", "0007"}) {
            const bool cleaned = readFile(profiles / folder / "General.con").find("addServerHistory") == std::string::npos;
            const std::string name = folder == std::string("0007") ? folder : QByteArray(folder).toHex().toStdString();
            QVERIFY2(cleaned == (changed.toStdString() == name), folder);
        }
        if (changed == QLatin1String("logos")) {
            QCOMPARE(entriesIn(documents / "Battlefield 2" / "LogoCache"), 0);
            QVERIFY(fs::exists(demo.folder / "docs-\xEF\xBF\xBD" / "Battlefield 2" / "LogoCache" / "decoy"));
        }
        if (changed.isEmpty()) {
            QCOMPARE(snapshot(demo.folder.path()), before);
            QVERIFY2(run.err.contains(QStringLiteral("No profile is named \\xFD")), describe(run));
        }
    }

    // An output that cannot take the report does not stop the job: it runs
    // to its end, and the status and standard error say the report is lost.
    void lostOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Effect>("effect");
        QTest::newRow("a closed pipe, cleanse-cache")
            << QStringLiteral("closed pipe") << QStringList{QStringLiteral("cleanse-cache")} << Effect::CacheCleansed;
        QTest::newRow("a closed pipe, clean-history")
            << QStringLiteral("closed pipe") << QStringList{QStringLiteral("clean-history"), QStringLiteral("0002")}
            << Effect::HistoryCleaned;
        QTest::newRow("a full disk, list") << QStringLiteral("/dev/full") << QStringList{QStringLiteral("list")}
                                           << Effect::Nothing;
        QTest::newRow("a full disk, favourites")
            << QStringLiteral("/dev/full") << QStringList{QStringLiteral("favourites"), QStringLiteral("0002")}
            << Effect::Nothing;
    }

    void lostOutput()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, arguments);
        QFETCH(Effect, effect);
        const Demo demo;
        const QStringList before = snapshot(demo.game.prefix());
        int pipeEnds[2] = {-1, -1};
        const auto prepare = [&](QProcess& process) {
            if (output == QLatin1String("/dev/full")) {
                process.setStandardOutputFile(output);
                return;
            }
            // A pipe whose reader is gone, as after `| head -c 1`; the shell
            // leaves SIGPIPE at its default.
            QVERIFY(::pipe(pipeEnds) == 0);
            ::close(pipeEnds[0]);
            process.setChildProcessModifier([writer = pipeEnds[1]] {
                ::dup2(writer, STDOUT_FILENO);
                std::signal(SIGPIPE, SIG_DFL);
            });
        };
        const Run run = demo.run(arguments, {}, prepare);
        if (pipeEnds[1] >= 0)
            ::close(pipeEnds[1]);
        QVERIFY2(run.exitCode == table::ExitOutputLost, describe(run));
        QVERIFY2(run.err.contains(QStringLiteral("the report could not be written to standard output")), describe(run));
        checkEffect(effect, demo.game, before);
        const QStringList leftovers = snapshot(demo.game.profilesDir());
        QVERIFY2(std::none_of(leftovers.begin(), leftovers.end(),
                              [](const QString& entry) { return entry.contains(QStringLiteral(".part")) || entry.contains(QStringLiteral("bak")); }),
                 qPrintable(leftovers.join(QLatin1Char('\n'))));
    }

    // SIGTERM or SIGINT while copy-profile writes its first file: that file
    // is finished, no other is begun, nothing temporary stays, the report
    // names what was copied, and the status names the signal.
    void stopSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::newRow("SIGINT") << int(SIGINT) << 130;
    }

    void stopSignal()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        const Demo demo;
        const fs::path from = demo.game.profilesDir() / "0001";
        const fs::path to = demo.game.profilesDir() / "0003";
        // General.con, copied first, large enough to be caught in the middle.
        writeFile(from / "General.con", std::string(96 << 20, 'x'));
        const std::string video = readFile(to / "Video.con");
        QVERIFY(video != readFile(from / "Video.con"));
        std::set<fs::path> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(to))
            entries.insert(entry.path());

        QProcess process;
        process.setProcessEnvironment(demo.environment());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(cli, {QStringLiteral("copy-profile"), QStringLiteral("0001"), QStringLiteral("0003")});
        QVERIFY(process.waitForStarted());
        // The signal goes once the copy's temporary file shows, with bytes in.
        const auto started = std::chrono::steady_clock::now();
        bool writing = false;
        while (!writing && process.state() == QProcess::Running
               && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
            std::error_code error;
            for (const fs::directory_entry& entry : fs::directory_iterator(to, error))
                writing = writing || (!entries.count(entry.path()) && entry.is_regular_file(error) && entry.file_size(error) > 0);
            if (!writing)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        QVERIFY2(writing, "no temporary file was seen");
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(120'000));
        Run run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());

        QVERIFY2(run.exitCode == exitCode && listedStatus(run.exitCode), describe(run));
        QVERIFY2(run.err.contains(QStringLiteral("stopped by ")), describe(run));
        QVERIFY2(run.out.startsWith(QStringLiteral("\nMoved File: ")) && run.out.count(QStringLiteral("Moved File: ")) == 1
                     && run.out.endsWith(QStringLiteral("/0001/General.con\n")),
                 describe(run));
        QCOMPARE(fs::file_size(to / "General.con"), fs::file_size(from / "General.con"));
        QCOMPARE(readFile(to / "Video.con"), video);
        std::set<fs::path> after;
        for (const fs::directory_entry& entry : fs::directory_iterator(to))
            after.insert(entry.path());
        QVERIFY(after == entries);
    }

    // --help lists every exit status of the table, in its order and words,
    // and no other.
    void exitStatusesInHelp()
    {
        const Run run = start(cli, {QStringLiteral("--help")}, launcherEnvironment(QDir::tempPath().toStdString()));
        QVERIFY2(run.exitCode == 0, describe(run));
        const qsizetype section = run.out.indexOf(QStringLiteral("\nExit status:\n"));
        QVERIFY2(section >= 0, describe(run));
        QString expected;
        static const QRegularExpression lineStart(QStringLiteral("^\\s+(\\d+)  "), QRegularExpression::MultilineOption);
        QStringList listed;
        for (auto match = lineStart.globalMatch(run.out.mid(section)); match.hasNext();)
            listed << match.next().captured(1);
        QStringList table;
        for (const table::ExitStatusWords& exit : table::exitStatuses) {
            table << QString::number(exit.status);
            const QString words = QString::fromLatin1(exit.help.data(), qsizetype(exit.help.size())).section(QLatin1Char('\n'), 0, 0);
            QVERIFY2(run.out.contains(QStringLiteral("  %1  %2\n").arg(exit.status).arg(words)), qPrintable(words));
        }
        QCOMPARE(listed, table);
    }

    // Every command of the table is in --help and in the manual page the
    // build made, and so is every exit status.
    void commandTableInHelpAndManual()
    {
        const Run help = start(cli, {QStringLiteral("--help")}, launcherEnvironment(QDir::tempPath().toStdString()));
        QFile manualFile(QStringLiteral(VANTRIM_CLI_MANUAL));
        QVERIFY2(manualFile.open(QIODevice::ReadOnly), VANTRIM_CLI_MANUAL);
        const QString manual = QString::fromUtf8(manualFile.readAll());
        QVERIFY(!table::commands().empty());
        for (const table::Command& command : table::commands()) {
            const QString name = QString::fromLatin1(command.name.data(), qsizetype(command.name.size()));
            QString usage = name;
            if (!command.arguments.empty())
                usage += QLatin1Char(' ') + QString::fromLatin1(command.arguments.data(), qsizetype(command.arguments.size()));
            const QStringList lines = help.outLines();
            QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                 [&](const QString& line) {
                                     return line == QStringLiteral("  ") + usage
                                            || line.startsWith(QStringLiteral("  ") + usage + QStringLiteral("  "));
                                 }),
                     qPrintable(usage + QStringLiteral(" is not in --help")));
            const QString roffName = QString(name).replace(QLatin1Char('-'), QStringLiteral("\\-"));
            static const QRegularExpression item(QStringLiteral("^\\.BI? (\\S+)"), QRegularExpression::MultilineOption);
            QStringList items;
            for (auto match = item.globalMatch(manual); match.hasNext();)
                items << match.next().captured(1);
            QVERIFY2(items.contains(roffName), qPrintable(roffName + QStringLiteral(" is not in the manual page")));
        }
        for (const table::ExitStatusWords& exit : table::exitStatuses)
            QVERIFY2(manual.contains(QStringLiteral("\n.TP\n.B %1\n").arg(exit.status)), qPrintable(QString::number(exit.status)));
    }

    // The guide's steps for each launcher, run as that launcher runs them:
    // Lutris splits the pre-launch command and runs it with the game's
    // environment; Heroic runs the script file with its own variables;
    // Bottles runs the script with sh in the bottle's environment; Steam
    // puts the script before the game's command.
    void guideLauncherSteps_data()
    {
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<bool>("proton");
        QTest::newRow("Lutris") << QStringLiteral("Lutris") << false;
        QTest::newRow("Heroic, Wine") << QStringLiteral("Heroic") << false;
        QTest::newRow("Heroic, Proton") << QStringLiteral("Heroic") << true;
        QTest::newRow("Bottles") << QStringLiteral("Bottles") << false;
        QTest::newRow("Steam, Proton") << QStringLiteral("Steam") << true;
    }

    void guideLauncherSteps()
    {
        QFETCH(QString, launcher);
        QFETCH(bool, proton);
        const std::map<QString, QStringList> blocks = guideLauncherBlocks();
        QVERIFY2(blocks.count(launcher), qPrintable(launcher + QStringLiteral(" has no steps in the guide")));
        const QStringList& steps = blocks.at(launcher);

        TestFolder folder;
        fs::create_directories(folder / "home");
        // A Proton prefix keeps the Wine prefix in pfx below the folder
        // the launcher knows.
        const fs::path known = folder / "compatdata" / "2000";
        FixtureBuilder game = FixtureBuilder::atPrefix(proton ? known / "pfx" : known);
        game.buildDemo();
        const fs::path script = folder / "home" / "bin" / "bf2-clean-cache.sh";

        Run run;
        if (launcher == QLatin1String("Lutris")) {
            QStringList command = QProcess::splitCommand(withThisBuild(steps.value(0)).trimmed());
            const QString program = command.takeFirst();
            run = start(program, command, launcherEnvironment(folder / "home", {{QStringLiteral("WINEPREFIX"), text(known)}}));
        } else if (launcher == QLatin1String("Heroic")) {
            writeScript(script, withThisBuild(steps.value(0)));
            run = start(text(script), {},
                        launcherEnvironment(folder / "home", {{QStringLiteral("HEROIC_GAME_PREFIX"), text(known)}}));
        } else if (launcher == QLatin1String("Bottles")) {
            writeFile(script, withThisBuild(steps.value(0)).toStdString());
            run = start(QStringLiteral("sh"), {text(script)},
                        launcherEnvironment(folder / "home", {{QStringLiteral("WINEPREFIX"), text(known)}}));
        } else if (launcher == QLatin1String("Steam")) {
            writeScript(script, withThisBuild(steps.value(0)));
            // The game: it tells that it started, and with which arguments.
            const fs::path started = folder / "started";
            const fs::path gameCommand =
                writeScript(folder / "proton", QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" >'") + text(started)
                                                   + QStringLiteral("'\n"));
            QString options = steps.value(1).trimmed();
            options.replace(QStringLiteral("/home/you/bin/bf2-clean-cache.sh"), text(script));
            options.replace(QStringLiteral("%command%"),
                            text(gameCommand) + QStringLiteral(" waitforexitandrun \"Battlefield 2/BF2.exe\""));
            QStringList command = QProcess::splitCommand(options);
            const QString program = command.takeFirst();
            run = start(program, command,
                        launcherEnvironment(folder / "home", {{QStringLiteral("STEAM_COMPAT_DATA_PATH"), text(known)}}));
            QCOMPARE(QString::fromStdString(readFile(started)), QStringLiteral("waitforexitandrun|Battlefield 2/BF2.exe|"));
        }
        QVERIFY2(run.exitCode == 0, describe(run));
        QVERIFY2(run.outLines().contains(QStringLiteral("33 Files Deleted")), describe(run));
        checkEffect(Effect::CacheCleansed, game, {});
    }

    // Nothing the program loads, directly or through another library, draws
    // on a display: Qt Core and the C and C++ runtimes, no Qt Gui or
    // Widgets, no X11, Wayland or OpenGL.
    void loadsNoDisplayLibrary()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {cli});
        QVERIFY(ldd.waitForFinished(60'000));
        const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Core.so")), qPrintable(libraries));
        static const QRegularExpression display(
            QStringLiteral("^\\s*(libQt6(Gui|Widgets|OpenGL)|libX11|libxcb|libwayland|libGL|libEGL|libOpenGL)\\S*"),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch found = display.match(libraries);
        QVERIFY2(!found.hasMatch(), qPrintable(found.captured(0) + QStringLiteral(" is loaded:\n") + libraries));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
