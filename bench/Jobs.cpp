#include "Jobs.h"

#include "Baselines.h"
#include "FixtureBuilder.h"
#include "LauncherHome.h"
#include "Measure.h"
#include "app/Controls.h"
#include "app/Form1.h"
#include "app/pages/Page.h"
#include "app/OutputPane.h"
#include "discovery/WinePrefixes.h"
#include "app/Dialogs.h"
#include "platform/registry/RegistrySource.h"
#include "platform/fence/OpenFolder.h"
#include "platform/registry/WineRegistry.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <stdexcept>

extern char** environ;

#ifndef VANTRIM_CLI
#define VANTRIM_CLI "vantrim-cli"
#endif

namespace Vantrim::bench {

namespace {

using fixtures::FixtureBuilder;

// Pages by their names in the page list.
constexpr const char* accountPage = "tabAccount";
constexpr const char* historyPage = "tabGeneral";
constexpr const char* favouritesPage = "tabFav";
constexpr const char* logoPage = "tabLogo";
constexpr const char* moviesPage = "tabMovies";

constexpr int filesPerCacheFolder = 100;
constexpr int filesPerLogoFolder = 10;

// Records every box: a measured job runs to its end without one.
class RecordingDialogs final : public platform::Dialogs {
public:
    RecordingDialogs() : guard_(*this) {}
    void message(const QString& text, const QString& caption, const QString& = QString()) override
    {
        shown.push_back(text.toStdString() + " (" + caption.toStdString() + ")");
    }
    std::optional<std::filesystem::path> pickFolder() override
    {
        if (folderToPick)
            return folderToPick;
        shown.push_back("folder picker");
        return std::nullopt;
    }
#ifndef _WIN32
    std::optional<std::size_t> choosePrefix(const std::vector<QStringList>&) override
    {
        shown.push_back("prefix chooser");
        return std::nullopt;
    }
#endif
    std::vector<std::string> shown;
    // Picked without a box when set, as the player picks it.
    std::optional<std::filesystem::path> folderToPick;

private:
    platform::DialogsOverride guard_;
};

void require(bool condition, const std::string& what)
{
    if (!condition)
        throw std::runtime_error(what);
}

void paintPending()
{
    QCoreApplication::processEvents();
}

// The window over one sample installation, shown and painted.
class Window {
public:
    explicit Window(const fs::path& prefix) : registry_(std::make_unique<platform::WineRegistry>(prefix))
    {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            form_.move(screen->availableGeometry().center() - form_.rect().center());
        form_.show(); // the load event runs first
        requireNoBox();
        require(form_.isVisible(), "the window closed at start-up");
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!form_.windowHandle()->isExposed() && Clock::now() < deadline)
            QCoreApplication::processEvents();
        require(form_.windowHandle()->isExposed(), "the window was never shown");
        waitForIdle(); // the start-up report of the cache
        paintPending();
    }

    Form1& form() { return form_; }

    void requireNoBox() const
    {
        require(dialogs_.shown.empty(), "a box was shown: " + (dialogs_.shown.empty() ? "" : dialogs_.shown.front()));
    }

    template <typename T>
    T* widget(const char* name)
    {
        T* found = form_.findChild<T*>(QLatin1String(name));
        require(found, std::string("no widget named ") + name);
        return found;
    }

    // A mouse click on the header of the page named `name`, as the user
    // opens the page.
    void openPage(const char* name)
    {
        auto* tabs = widget<TabControl>("tabMain");
        const QWidget* page = form_.page(QLatin1String(name));
        require(page, std::string("no page named ") + name);
        int index = 0;
        while (index < tabs->count() && tabs->page(index) != page)
            ++index;
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        paintPending();
    }

    // Lets the window run until its job has ended, its report in the pane.
    void waitForIdle()
    {
        while (form_.jobRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Runs `action` and paints what it changed; the seconds both took. The
    // peak memory is taken over the same span.
    double timed(const std::function<void()>& action, long& peakKiB)
    {
        resetPeakMemory();
        const auto start = Clock::now();
        action();
        paintPending();
        const double seconds = secondsSince(start);
        peakKiB = peakMemoryKiB();
        return seconds;
    }

    // A mouse click on the button, and its job run to the end.
    void click(const char* name)
    {
        QTest::mouseClick(widget<QPushButton>(name), Qt::LeftButton);
        waitForIdle();
    }

    // The folder the next folder picker picks.
    void pickFolder(const fs::path& folder) { dialogs_.folderToPick = folder; }

    QString paneText(const char* pane) { return widget<OutputPane>(pane)->toPlainText(); }
    QString lastLine(const char* pane) { return paneText(pane).section(QLatin1Char('\n'), -1); }

private:
    RecordingDialogs dialogs_;
    platform::RegistryOverride registry_;
    Form1 form_;
};

// Runs `timeOurs` and times `baseline` into `sample`, ours first on even
// repetitions and last on odd ones.
void inTurn(int repetition, Sample& sample, const std::function<void()>& timeOurs,
            const std::function<void()>& baseline)
{
    auto runBaseline = [&] {
        const auto start = Clock::now();
        baseline();
        sample.baseline = secondsSince(start);
    };
    if (repetition % 2 == 0) {
        timeOurs();
        runBaseline();
    } else {
        runBaseline();
        timeOurs();
    }
}

// Times the handler and the baseline in the order the repetition asks for.
Sample measure(int repetition, Window& window, const std::function<void()>& ours,
               const std::function<void()>& baseline)
{
    Sample sample;
    inTurn(repetition, sample, [&] { sample.ours = window.timed(ours, sample.peakKiB); }, baseline);
    window.requireNoBox();
    return sample;
}

FixtureBuilder installation(const fs::path& root)
{
    FixtureBuilder game(root);
    game.writeRegistry().createPerUserDir();
    return game;
}

// Builds the same graphics cache in each of `games`, a subfolder at a time
// in turn, so the trees are equally old: the system writes files out to disk
// some seconds after they were made, and deleting a file already on disk
// costs more.
void addGraphicsCache(const std::vector<FixtureBuilder*>& games, int files)
{
    for (int i = 0; i < files / filesPerCacheFolder; ++i) {
        for (FixtureBuilder* game : games)
            game->addCacheFolder("level" + std::to_string(i), filesPerCacheFolder);
    }
}

bool isEmptyFolder(const fs::path& folder)
{
    return fs::is_directory(folder) && fs::is_empty(folder);
}

int countOccurrences(const fs::path& file, const std::string& keyword)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        count += line.find(keyword) != std::string::npos ? 1 : 0;
    return count;
}

Sample graphicsCache(bool cleanse, int files, int repetition, const fs::path& dir)
{
    FixtureBuilder game = installation(dir / "ours");
    // A cleanse needs a tree of its own for the baseline to remove.
    std::optional<FixtureBuilder> twin;
    if (cleanse)
        twin.emplace(dir / "twin");
    addGraphicsCache(cleanse ? std::vector{&game, &*twin} : std::vector{&game}, files);
    Window window(game.prefix());
    std::size_t walked = 0;
    const Sample sample = measure(
        repetition, window, [&] { window.click(cleanse ? "btnCleanse" : "btnView"); },
        [&] {
            if (cleanse)
                removeAll(twin->cacheDir());
            else
                walked = countEntries(game.cacheDir());
        });

    const int items = files + files / filesPerCacheFolder;
    const QString summary = QString::number(items) + (cleanse ? " Files Deleted" : " Files/Directories Found");
    require(window.lastLine("txtResults") == summary, "graphics cache report ends with " + summary.toStdString());
    require(window.form().statusText() == Form1::idleText, "status bar back to the idle text");
    if (cleanse)
        require(isEmptyFolder(game.cacheDir()) && !fs::exists(twin->cacheDir()), "both caches removed");
    else
        require(walked == static_cast<std::size_t>(items), "the baseline walk counts every item");
    return sample;
}

Sample logoCache(int folders, int repetition, const fs::path& dir)
{
    FixtureBuilder game = installation(dir / "ours");
    FixtureBuilder twin(dir / "twin");
    for (int i = 0; i < folders; ++i) { // in turn, as for the graphics cache
        for (FixtureBuilder* builder : {&game, &twin})
            builder->addLogoFolder("server" + std::to_string(i), filesPerLogoFolder);
    }
    Window window(game.prefix());
    window.openPage(logoPage);
    const Sample sample = measure(
        repetition, window, [&] { window.click("btnCleanLogo"); }, [&] { removeAll(twin.logoCacheDir()); });

    require(window.lastLine("txtLogoResults") == QString::number(folders) + " Files Deleted",
            "logo cache report counts every subfolder");
    require(isEmptyFolder(game.logoCacheDir()) && !fs::exists(twin.logoCacheDir()), "both logo caches removed");
    return sample;
}

// A profile whose settings file holds `favourites` favourite-server and
// `history` server-history lines, and a twin of that file for the baseline
// to rewrite.
struct SettingsInput {
    FixtureBuilder game;
    fs::path settingsFile;
    fs::path twin;

    SettingsInput(const fs::path& dir, int favourites, int history)
        : game(installation(dir / "ours")), twin(dir / "twin.con")
    {
        const std::string text = FixtureBuilder::largeGeneralConText(favourites, history);
        settingsFile = game.addProfile("0001", "Player", text) / "General.con";
        FixtureBuilder::writeFile(twin, text);
    }
};

Sample history(int lines, int repetition, const fs::path& dir)
{
    SettingsInput input(dir, 0, lines);
    Window window(input.game.prefix());
    window.openPage(historyPage);
    window.widget<QComboBox>("cmbHistory")->setCurrentIndex(0);
    const Sample sample = measure(
        repetition, window, [&] { window.click("btnCleanHistory"); }, [&] { rewriteDurably(input.twin); });

    require(window.paneText("txtHistory").count(QStringLiteral("Removed: ")) == lines,
            "one report line per server-history line");
    require(window.form().statusText() == Form1::idleText, "status bar back to the idle text");
    require(countOccurrences(input.settingsFile, "addServerHistory") == 0, "every server-history line removed");
    return sample;
}

Sample favourites(int lines, int repetition, const fs::path& dir)
{
    SettingsInput input(dir, lines, 0);
    Window window(input.game.prefix());
    window.openPage(favouritesPage);
    const Sample sample = measure(
        repetition, window,
        [&] {
            window.widget<QComboBox>("cmbProfiles")->setCurrentIndex(0); // loads the grid
            window.click("btnApplyChanges");
        },
        [&] { rewriteDurably(input.twin); });

    require(window.widget<QAbstractItemModel>("dataServ")->rowCount() == lines, "one row per favourite-server line");
    require(countOccurrences(input.settingsFile, "addFavouriteServer") == lines, "every favourite written back");
    return sample;
}

// A report of `lines` lines of the kind "Show Files" writes, added to the
// window's pane through a PaneBatch as a job adds it, then painted. The
// baseline gathers the same pieces into one string: the least any pane
// showing the report would do.
Sample paneReport(int lines, int repetition, const fs::path& dir)
{
    FixtureBuilder game = installation(dir / "ours");
    Window window(game.prefix());
    auto* pane = window.widget<OutputPane>("txtResults");
    setPaneText(pane, QString()); // the load event's report
    paintPending();
    auto piece = [](int i) {
        return QStringLiteral("\nFile:  level") + QString::number(i / 100) + QStringLiteral("_shader")
               + QString::number(i) + QStringLiteral(".cache");
    };
    qsizetype gathered = 0;
    const Sample sample = measure(
        repetition, window,
        [&] {
            PaneBatch batch(pane);
            for (int i = 0; i < lines; ++i)
                batch << piece(i);
        },
        [&] {
            QString text;
            for (int i = 0; i < lines; ++i)
                text += piece(i);
            gathered = text.size(); // and freed, so it does not weigh on the pane's peak
        });

    require(pane->lineCount() == lines + 1, "one pane line per report line");
    require(pane->toPlainText().size() == gathered, "the pane holds the whole report");
    require(window.lastLine("txtResults") == piece(lines - 1).mid(1), "the report's last line at the end");
    return sample;
}

// Grows a registry file written by the fixture builder to `bytes` with keys
// of the kind a fresh prefix holds, placed before the fixture's own keys as
// Wine's sorted files place the bulk of Software\Classes before them.
void growRegistry(const fs::path& file, std::size_t bytes)
{
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t firstKey = std::min(text.find("\n["), text.size());
    std::string filler;
    for (int i = 0; text.size() + filler.size() < bytes; ++i) {
        const std::string id = std::to_string(100000 + i);
        filler += "\n[Software\\\\Classes\\\\CLSID\\\\{0000" + id + "-0000-0000-C000-000000000046}] 1733990400\n"
                  "#time=1db4c6f2a1e0000\n@=\"Class " + id + "\"\n\"ThreadingModel\"=\"Both\"\n"
                  "\"Flags\"=dword:00000001\n\"Data\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10\n";
    }
    text.insert(firstKey, filler);
    FixtureBuilder::writeFile(file, text);
}

// A home with `count` prefixes holding the game, named by five launchers in
// turn (Lutris, Bottles, Steam, ~/Games, ~/.local/share/wineprefixes), each
// with a profile and registry files of a real prefix's size; the game's keys
// lie after the bulk of the file, as in Wine's sorted files. Discovery is timed warm, after a first untimed run; the
// baseline reads every prefix's two registry files whole into memory.
Sample prefixDiscovery(int count, int repetition, const fs::path& dir)
{
    fixtures::LauncherHome home(dir / "home");
    std::vector<fs::path> registryFiles;
    for (int i = 0; i < count; ++i) {
        const std::string name = "game" + std::to_string(i);
        fs::path prefix;
        switch (i % 5) {
        case 0: prefix = home.lutrisGame(name, home.home() / "lutris" / name); break;
        case 1: prefix = home.bottle(name); break;
        case 2: prefix = home.steamApp(home.steamRoot(), std::to_string(1000 + i)); break;
        case 3: prefix = home.gamesFolder(name); break;
        default: prefix = home.winePrefixes(name); break;
        }
        fixtures::LauncherHome::makePrefix(prefix, {"player", true, true, true, true, true});
        // The sizes of a fresh 64-bit prefix's registry files.
        growRegistry(prefix / "system.reg", 1536 * 1024);
        growRegistry(prefix / "user.reg", 160 * 1024);
        registryFiles.push_back(prefix / "system.reg");
        registryFiles.push_back(prefix / "user.reg");
    }
    require(discovery::findGamePrefixes(home.home()).size() == std::size_t(count), "every prefix found");

    Sample sample;
    std::size_t found = 0;
    std::size_t bytes = 0;
    inTurn(
        repetition, sample,
        [&] {
            resetPeakMemory();
            const auto start = Clock::now();
            found = discovery::findGamePrefixes(home.home()).size();
            sample.ours = secondsSince(start);
            sample.peakKiB = peakMemoryKiB();
        },
        [&] {
            for (const fs::path& file : registryFiles) {
                std::ifstream in(file, std::ios::binary);
                std::string text(fs::file_size(file), '\0');
                in.read(text.data(), std::streamsize(text.size()));
                bytes += std::size_t(in.gcount());
            }
        });
    require(found == std::size_t(count), "every prefix found");
    require(bytes > 0, "the baseline read the registry files");
    return sample;
}

// Makes a chain of `levels` nested folders "d" below each of `tops`, a level
// of each in turn (as the twin caches above are built), relative to
// descriptors: paths that deep are longer than the system takes.
void buildChains(const std::vector<fs::path>& tops, int levels)
{
    std::vector<int> fds;
    for (const fs::path& top : tops) {
        fs::create_directories(top);
        fds.push_back(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    bool ok = true;
    for (int level = 0; ok && level < levels; ++level) {
        for (int& fd : fds) {
            const int next = fd >= 0 && ::mkdirat(fd, "d", 0700) == 0
                                 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                 : -1;
            if (fd >= 0)
                ::close(fd);
            fd = next;
            ok = ok && fd >= 0;
        }
    }
    for (int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
    require(ok, "cannot build the folder chains");
}

// A chain of `levels` nested folders deleted by OpenFolder::removeTree,
// against the same chain removed by hand (removeChain).
Sample folderChain(int levels, int repetition, const fs::path& dir)
{
    const fs::path ours = dir / "ours";
    const fs::path twin = dir / "twin";
    buildChains({ours, twin}, levels);
    Sample sample;
    platform::FileFailure failure;
    const platform::OpenFolder folder = platform::OpenFolder::open(dir, failure);
    require(!failure, "the chains' folder opened: " + failure.describe());
    inTurn(
        repetition, sample,
        [&] {
            resetPeakMemory();
            const auto start = Clock::now();
            failure = folder.removeTree(ours.filename().native());
            sample.ours = secondsSince(start);
            sample.peakKiB = peakMemoryKiB();
        },
        [&] { removeChain(twin); });
    require(!failure, "the chain deleted: " + failure.describe());
    require(!fs::exists(ours) && !fs::exists(twin), "both chains removed");
    return sample;
}

// A program run to its end: its seconds from the spawn to its exit and its
// peak resident memory.
struct ProgramRun {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs `argv` (looked up in PATH) with `environment` added to this
// process's, its standard output into the file `output` (/dev/null when
// empty). Throws when it cannot start or does not exit with 0.
ProgramRun runProgram(const std::vector<std::string>& argv, const fs::path& output = {},
                      const std::vector<std::string>& environment = {})
{
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    for (std::string& argument : arguments)
        args.push_back(argument.data());
    args.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> env;
    for (std::string& variable : variables)
        env.push_back(variable.data());
    for (char** variable = environ; *variable; ++variable)
        env.push_back(*variable);
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string target = output.empty() ? std::string("/dev/null") : output.string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    require(spawned == 0, "cannot start " + argv[0]);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ProgramRun run{secondsSince(start), usage.ru_maxrss};
    require(WIFEXITED(status) && WEXITSTATUS(status) == 0, argv[0] + " failed");
    return run;
}

std::vector<std::string> lastLinesOf(const fs::path& file, std::size_t& lines)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::vector<std::string> last;
    lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        last.push_back(line);
        if (last.size() > 2)
            last.erase(last.begin());
    }
    return last;
}

// `vantrim-cli show-cache` or `cleanse-cache` on a graphics cache of `files`
// files, its report into a file, against `find` listing the same tree into
// a file of its own, or `rm -rf` removing an identical one. Both are processes: the
// seconds run from the spawn to the exit, and the peak memory is the
// command line's own.
Sample commandLineCache(bool cleanse, int files, int repetition, const fs::path& dir)
{
    FixtureBuilder game = installation(dir / "ours");
    // `find` lists the same tree; `rm -rf` needs one of its own.
    std::optional<FixtureBuilder> twin;
    if (cleanse)
        twin.emplace(dir / "twin");
    addGraphicsCache(cleanse ? std::vector{&game, &*twin} : std::vector{&game}, files);
    const fs::path report = dir / "report.txt";
    const fs::path listing = dir / "listing.txt";
    Sample sample;
    inTurn(
        repetition, sample,
        [&] {
            const ProgramRun run = runProgram({VANTRIM_CLI, cleanse ? "cleanse-cache" : "show-cache"}, report,
                                              {"WINEPREFIX=" + game.prefix().string()});
            sample.ours = run.seconds;
            sample.peakKiB = run.peakKiB;
        },
        [&] {
            if (cleanse)
                runProgram({"rm", "-rf", "--", twin->cacheDir().string()});
            else
                runProgram({"find", game.cacheDir().string()}, listing);
        });

    const int items = files + files / filesPerCacheFolder;
    std::size_t lines = 0;
    const std::vector<std::string> last = lastLinesOf(report, lines);
    const std::string summary = std::to_string(items) + (cleanse ? " Files Deleted" : " Files/Directories Found");
    require(!last.empty() && last.back().starts_with(summary), "the command line's report ends with " + summary);
    if (cleanse) {
        require(isEmptyFolder(game.cacheDir()) && !fs::exists(twin->cacheDir()), "both caches removed");
    } else {
        std::size_t found = 0;
        lastLinesOf(listing, found);
        require(found == static_cast<std::size_t>(items) + 1, "find lists every item and the cache folder");
    }
    return sample;
}

// "Update Profile" copying a profile's settings files (General.con of
// `lines` lines and the six others) over another profile's, against `cp` of
// the same files into a fresh folder followed by `sync -f` of that folder.
Sample updateProfile(int lines, int repetition, const fs::path& dir)
{
    FixtureBuilder game = installation(dir / "ours");
    const std::string generalCon = FixtureBuilder::largeGeneralConText(lines / 3, lines / 3);
    const fs::path source = game.addProfile("0001", "First", generalCon);
    game.addProfile("0002", "Second", std::string());
    const fs::path twinSource = dir / "twin" / "source";
    const fs::path twinCopy = dir / "twin" / "copy";
    std::vector<std::string> copyCommand{"cp", "--"};
    for (const std::string_view file : {"General.con", "ServerSettings.con", "Video.con", "DemoBookmarks.con",
                                        "Audio.con", "Controls.con", "mapList.con"}) {
        const std::string name(file);
        const std::string text = name == "General.con" ? generalCon : "Settings.set" + name + " 1\n";
        FixtureBuilder::writeFile(source / name, text);
        FixtureBuilder::writeFile(twinSource / name, text);
        copyCommand.push_back((twinSource / name).string());
    }
    fs::create_directories(twinCopy);
    copyCommand.push_back(twinCopy.string() + "/");

    Window window(game.prefix());
    window.openPage(accountPage);
    auto* from = window.widget<QComboBox>("cmbSrcProf");
    auto* to = window.widget<QComboBox>("cmbDestProf");
    require(from->count() == 2 && to->count() == 2, "both profiles listed");
    from->setCurrentIndex(0);
    to->setCurrentIndex(1);
    const Sample sample = measure(
        repetition, window, [&] { window.click("btnUpdateProf"); },
        [&] {
            runProgram(copyCommand);
            runProgram({"sync", "-f", twinCopy.string()});
        });

    require(window.paneText("txtAccount").count(QStringLiteral("Moved File: ")) == 7, "every settings file copied");
    require(fs::file_size(game.profilesDir() / "0002" / "General.con") == generalCon.size(),
            "General.con copied whole");
    require(fs::file_size(twinCopy / "General.con") == generalCon.size(), "the baseline copied General.con");
    return sample;
}

// "Rename Movies" on the install folder's movie folder of `movies` movies,
// against `mv` of an identical folder.
Sample renameMovies(int movies, int repetition, const fs::path& dir)
{
    FixtureBuilder game = installation(dir / "ours");
    const fs::path twin = dir / "twin" / "Movies";
    for (int i = 0; i < movies; ++i) {
        FixtureBuilder::writeFile(game.moviesDir() / ("movie" + std::to_string(i) + ".bik"), "BIKi movie");
        FixtureBuilder::writeFile(twin / ("movie" + std::to_string(i) + ".bik"), "BIKi movie");
    }
    Window window(game.prefix());
    window.openPage(moviesPage);
    window.pickFolder(game.installDir());
    window.click("btnFindFolder");
    require(window.form().installFolderVerified(), "Find BF2 Folder verifies the install folder");
    const Sample sample = measure(
        repetition, window, [&] { window.click("btnRenameMovies"); },
        [&] { runProgram({"mv", "--", twin.string(), twin.string() + ".off"}); });

    require(window.lastLine("txtMovies") == QStringLiteral("Successfully Disabled Movies"),
            "the movies page reports the movies disabled");
    require(!fs::exists(game.moviesDir()) && !fs::exists(twin), "both movie folders renamed");
    return sample;
}

} // namespace

const std::vector<Job>& jobs()
{
    static const std::vector<Job> all{
        {"show", "Show Files", "files", {1000, 10000, 100000}, {1000000}},
        {"cleanse", "Cleanse Files", "files", {1000, 10000, 100000}, {1000000}},
        {"logos", "Cleanse Logos", "subfolders", {100, 1000, 10000}},
        {"history", "Clean History", "history lines", {1000, 10000, 100000}},
        {"favourites", "Favourites load + apply", "favourite lines", {1000, 10000, 100000}},
        {"prefixes", "Prefix discovery", "candidate prefixes", {50}},
        {"pane", "Report added to a pane", "report lines", {100000, 1000000}},
        {"chain", "Folder chain deleted", "levels", {1000, 20000}},
        {"update", "Update Profile", "General.con lines", {1000, 100000}},
        {"movies", "Rename Movies", "movies", {3}},
        {"cli-show", "vantrim-cli show-cache", "files", {1000, 10000, 100000}, {1000000}},
        {"cli-cleanse", "vantrim-cli cleanse-cache", "files", {1000, 10000, 100000}, {1000000}},
    };
    return all;
}

const Job* findJob(const std::string& key)
{
    for (const Job& job : jobs()) {
        if (job.key == key)
            return &job;
    }
    return nullptr;
}

Sample runRepetition(const Job& job, int size, int repetition, const fs::path& workDir)
{
    if (job.key == "show" || job.key == "cleanse")
        return graphicsCache(job.key == "cleanse", size, repetition, workDir);
    if (job.key == "logos")
        return logoCache(size, repetition, workDir);
    if (job.key == "history")
        return history(size, repetition, workDir);
    if (job.key == "prefixes")
        return prefixDiscovery(size, repetition, workDir);
    if (job.key == "pane")
        return paneReport(size, repetition, workDir);
    if (job.key == "chain")
        return folderChain(size, repetition, workDir);
    if (job.key == "update")
        return updateProfile(size, repetition, workDir);
    if (job.key == "movies")
        return renameMovies(size, repetition, workDir);
    if (job.key == "cli-show" || job.key == "cli-cleanse")
        return commandLineCache(job.key == "cli-cleanse", size, repetition, workDir);
    return favourites(size, repetition, workDir);
}

void showWindow(const fs::path& prefix, const std::function<void()>& shown)
{
    Window window(prefix);
    shown();
}

} // namespace Vantrim::bench
