// Nothing outside the job's folder is written or deleted, whatever stands
// where a temporary file goes, and whatever another program does to the
// folders while a job runs. The race cases run a job over and over while a
// second thread swaps an entry between a real one and a link to a folder of
// sentinel files; after every run the sentinels are whole and the job ended
// in one of its ordinary outcomes.

#include "BindMount.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/Form1.h"
#include "caches/CacheCleaning.h"
#include "caches/CacheJobs.h"
#include "platform/fence/AtomicFile.h"
#include "platform/jobs/LinkRefusal.h"
#include "profiles/AccountCopy.h"
#include "profiles/Favourites.h"
#include "profiles/History.h"
#include "profiles/SettingsFile.h"

#include <QComboBox>
#include <QTabBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

// Keeps every line as it is.
class KeepLines : public profiles::LineHandler {
public:
    void handle(std::string_view line, profiles::LineOutput& out) override { out.line(line); }
};

// A folder of files that no job may touch, with its snapshot taken once.
struct Sentinels {
    explicit Sentinels(const fs::path& at) : folder(at)
    {
        writeFile(folder / "keep.txt", "sentinel file\n");
        writeFile(folder / "keep1.txt", "sentinel file 1\n");
        writeFile(folder / "keep2.txt", "sentinel file 2\n");
        writeFile(folder / "inner" / "keep3.txt", "sentinel inner file\n");
        before = snapshot(folder);
    }
    bool intact() const { return snapshot(folder) == before; }
    fs::path folder;
    QStringList before;
};

// The second thread of a race: runs `swap` until finished, also when a
// check fails and the case returns early.
class Swapper {
public:
    template <typename Swap>
    Swapper(std::atomic<bool>& stop, Swap swap) : stop_(stop), thread_(swap)
    {
    }
    ~Swapper() { finish(); }
    void finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool>& stop_;
    std::thread thread_;
};

// The second thread of an exchange race: exchanges each pair of entries in
// turn, in one step, until stopped, and counts the exchanges made.
void exchangeInTurn(const std::atomic<bool>& stop, const std::vector<std::pair<fs::path, fs::path>>& pairs,
                    std::atomic<long>& exchanges)
{
    for (unsigned i = 0; !stop && i < 2000000; ++i) {
        const auto& [one, other] = pairs[i % pairs.size()];
        if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0)
            ++exchanges;
    }
}

// The descriptors the process holds open, as what each leads to, but for
// those of the swapping thread's own files (which it opens for a moment
// while jobs run).
std::vector<std::string> openDescriptorTargets()
{
    std::vector<std::string> targets;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (ec)
            continue; // closed since the listing
        // (" (deleted)" follows the name of a file removed meanwhile)
        const std::string name = target.filename().string();
        if (!name.starts_with("staging") && !name.starts_with("a.dds") && !name.starts_with("b.dds"))
            targets.push_back(target.string());
    }
    return targets;
}

int openDescriptors()
{
    return static_cast<int>(openDescriptorTargets().size());
}

// True when the process holds `expected` descriptors again. A descriptor
// that the other thread (or the runtime under a sanitizer) holds for a
// moment is gone when looked at again a little later; one a job left open
// stays, and is named.
bool descriptorsBackTo(int expected)
{
    for (int look = 0; look < 200; ++look) {
        if (openDescriptors() == expected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string held;
    for (const std::string& target : openDescriptorTargets())
        held += "\n  " + target;
    qWarning("expected %d open descriptors, holding:%s", expected, held.c_str());
    return false;
}

// What a rewrite or a copy made of its target: the new content, or the old
// one with the failure described.
struct WriteOutcome {
    bool done = false;
    std::string description;
};

WriteOutcome rewrite(const fs::path& settings)
{
    KeepLines handler;
    const profiles::SettingsResult result = profiles::RewriteSettingsFile(settings, handler);
    return {result.outcome == profiles::Outcome::Done, result.description};
}

WriteOutcome copyAccountFile(const fs::path& source, const fs::path& destination)
{
    const platform::FileFailure failure = platform::copyReplacing(source, destination);
    return {!failure, failure ? failure.describe() : std::string()};
}

// Two profiles, "0001" and "0002", each with every settings file but
// General.con holding its own folder's name (General.con is the sample's).
void addTwoProfilesWithSettings(fixtures::FixtureBuilder& game)
{
    for (const char* profile : {"0001", "0002"}) {
        game.addProfile(profile, profile);
        for (std::string_view name : profiles::accountFiles)
            if (name != "General.con")
                writeFile(game.profilesDir() / profile / name, std::string(profile) + " settings\r\n");
    }
}

// Runs a job through its page's button, as a player would: "apply" and
// "history" on the first profile, "update" from the second to the first,
// "cleanse", "logos", or "movies" (Find BF2 Folder on the install folder,
// then Rename Movies).
void runJob(WindowFixture& fixture, const QString& job)
{
    QTabBar* bar = fixture.widget<TabControl>("tabMain")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center()); // lists the profiles
    if (job == "apply") {
        fixture.widget<QComboBox>("cmbProfiles")->setCurrentIndex(0);
        fixture.click("btnApplyChanges");
    } else if (job == "history") {
        fixture.widget<QComboBox>("cmbHistory")->setCurrentIndex(0);
        fixture.click("btnCleanHistory");
    } else if (job == "update") {
        fixture.widget<QComboBox>("cmbSrcProf")->setCurrentIndex(1);
        fixture.widget<QComboBox>("cmbDestProf")->setCurrentIndex(0);
        fixture.click("btnUpdateProf");
    } else if (job == "cleanse") {
        fixture.click("btnCleanse");
    } else if (job == "logos") {
        fixture.click("btnCleanLogo");
    } else {
        fixture.dialogs.pickerAnswers.push_back(fixture.game.installDir());
        fixture.click("btnFindFolder");
        fixture.click("btnRenameMovies");
    }
}

} // namespace

class TestLinkSafety : public QObject {
    Q_OBJECT

private slots:
    // A link put in place of a folder on the way to a job's work: below the
    // per-user folder (Profiles, a profile, mods, bf2, cache, LogoCache) and
    // below the verified install folder (bf2, Movies, bakMovies), each to an
    // outside folder that holds what the job would change. Every job that
    // writes, deletes or renames there changes nothing, inside or outside,
    // shows the box naming the link and where it leads, and ends idle.
    void linkOnTheWayStopsTheJob_data()
    {
        QTest::addColumn<QString>("place"); // below the per-user folder, or "install/..." below the install folder
        QTest::addColumn<QString>("target"); // in the outside folder
        QTest::addColumn<QString>("job");
        for (const char* job : {"apply", "history", "update"}) {
            QTest::newRow(qPrintable(QString("Profiles, ") + job)) << "Profiles" << "" << job;
            QTest::newRow(qPrintable(QString("a profile, ") + job)) << "Profiles/0001" << "0009" << job;
        }
        QTest::newRow("mods, cleanse") << "mods" << "mods" << "cleanse";
        QTest::newRow("bf2, cleanse") << "mods/bf2" << "mods/bf2" << "cleanse";
        QTest::newRow("cache, cleanse") << "mods/bf2/cache" << "mods/bf2/cache" << "cleanse";
        QTest::newRow("LogoCache, logos") << "LogoCache" << "LogoCache" << "logos";
        QTest::newRow("install bf2, movies") << "install/bf2" << "mods/bf2" << "movies";
        QTest::newRow("Movies, movies") << "install/bf2/Movies" << "mods/bf2/Movies" << "movies";
        QTest::newRow("bakMovies, movies") << "install/bf2/bakMovies" << "LogoCache" << "movies";
    }
    void linkOnTheWayStopsTheJob()
    {
        QFETCH(QString, place);
        QFETCH(QString, target);
        QFETCH(QString, job);
        WindowFixture fixture;
        auto& game = fixture.game;
        game.writeRegistry().createPerUserDir();
        addTwoProfilesWithSettings(game);
        game.addCacheFolder("sub", 2);
        game.addLogoFolder("sub", 2);
        game.addMovies();

        // Outside: what each job would change, had it gone through the link.
        const fs::path outsideFolder = fixture.folder / "outside";
        for (const char* profile : {"0009", "0010"}) {
            writeFile(outsideFolder / profile / "Profile.con", fixtures::FixtureBuilder::profileConText(profile));
            for (std::string_view name : profiles::accountFiles)
                writeFile(outsideFolder / profile / name, name == "General.con"
                                                              ? fixtures::FixtureBuilder::generalConText()
                                                              : "outside " + std::string(name) + "\n");
        }
        writeFile(outsideFolder / "mods" / "bf2" / "cache" / "sub" / "photo.dds", "a photo");
        writeFile(outsideFolder / "mods" / "bf2" / "Movies" / "intro.bik", "a film");
        writeFile(outsideFolder / "LogoCache" / "sub" / "letter.tga", "a letter");
        const QStringList outsideBefore = snapshot(outsideFolder);

        const bool install = place.startsWith("install/");
        const fs::path installMods = game.installDir() / "mods";
        const fs::path link = install ? installMods / place.mid(8).toStdString()
                                      : game.perUserDir() / place.toStdString();
        const fs::path leadsTo = target.isEmpty() ? outsideFolder : outsideFolder / target.toStdString();
        fs::remove_all(link);
        QVERIFY(makeFolderLink(leadsTo, link));
        const QStringList perUserBefore = snapshot(game.perUserDir());
        const QStringList installBefore = snapshot(game.installDir());

        Form1& form = fixture.show();
        runJob(fixture, job);

        QCOMPARE(snapshot(outsideFolder), outsideBefore);
        QCOMPARE(snapshot(game.perUserDir()), perUserBefore);
        QCOMPARE(snapshot(game.installDir()), installBefore);
        QCOMPARE(fixture.dialogs.boxes.size(), std::size_t(1));
        const auto& box = fixture.dialogs.boxes.front();
        QCOMPARE(box.caption, platform::linkRefusalCaption);
        // (The program reaches the per-user folder through the prefix's drive link.)
        const QString linkText = "/" + (install ? place.mid(8) : place) + " is a link to "
                                 + QString::fromStdString(leadsTo.string()) + ". Nothing was changed.";
        QVERIFY2(box.text.contains(linkText), qPrintable(box.text));
        QCOMPARE(form.statusText(), Form1::idleText);
    }

    // A link at a single settings file where a job would read it and then
    // replace it: General.con for Apply Changes and Clean History, Audio.con
    // of Update Profile's destination or source. The job refuses it with the
    // box naming the link and where it leads; the link and the file it leads
    // to stay as they were, and Update Profile copies the other files.
    void linkAtASettingsFileIsRefused_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("profile"); // where the link stands
        QTest::addColumn<QString>("file");
        QTest::newRow("General.con, apply") << "apply" << "0001" << "General.con";
        QTest::newRow("General.con, history") << "history" << "0001" << "General.con";
        QTest::newRow("destination Audio.con, update") << "update" << "0001" << "Audio.con";
        QTest::newRow("source Audio.con, update") << "update" << "0002" << "Audio.con";
    }
    void linkAtASettingsFileIsRefused()
    {
        QFETCH(QString, job);
        QFETCH(QString, profile);
        QFETCH(QString, file);
        WindowFixture fixture;
        auto& game = fixture.game;
        game.writeRegistry().createPerUserDir();
        addTwoProfilesWithSettings(game);
        const fs::path outside = fixture.folder / "outside" / file.toStdString();
        writeFile(outside, file == "General.con" ? fixtures::FixtureBuilder::generalConText() : "outside settings\r\n");
        const QStringList outsideBefore = snapshot(outside.parent_path());
        const fs::path link = game.profilesDir() / profile.toStdString() / file.toStdString();
        fs::remove(link);
        fs::create_symlink(outside, link);
        const QStringList perUserBefore = snapshot(game.perUserDir());

        fixture.show();
        runJob(fixture, job);

        QVERIFY(fs::is_symlink(link));
        QCOMPARE(fs::read_symlink(link), outside);
        QCOMPARE(snapshot(outside.parent_path()), outsideBefore);
        QCOMPARE(fixture.dialogs.boxes.size(), std::size_t(1));
        const auto& box = fixture.dialogs.boxes.front();
        QCOMPARE(box.caption, platform::linkRefusalCaption);
        const QString linkText = "/Profiles/" + profile + "/" + file + " is a link to "
                                 + QString::fromStdString(outside.string()) + ". It was left as it is.";
        QVERIFY2(box.text.contains(linkText), qPrintable(box.text));
        if (job != "update") {
            QCOMPARE(snapshot(game.perUserDir()), perUserBefore);
            return;
        }
        // Every other file is copied; the destination's own Audio.con stays.
        for (std::string_view name : profiles::accountFiles) {
            const fs::path copied = game.profilesDir() / "0001" / name;
            if (name == "Audio.con" && profile == "0002")
                QCOMPARE(readFile(copied), std::string("0001 settings\r\n"));
            else if (name != "Audio.con")
                QCOMPARE(readFile(copied), readFile(game.profilesDir() / "0002" / name));
            QVERIFY(!fs::exists(fs::symlink_status(copied.string() + ".part")));
        }
    }

    // Another folder bind-mounted in a cache (same file system, same
    // device): on a cache subfolder, on a folder below one, or on the cache
    // folder itself. Cleanse Files and Cleanse Logos never enter it: its
    // files are whole, the mount point stays and is reported on its own
    // line, and everything else in the cache goes.
    void mountPointInACacheIsLeftAlone_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("mountAt"); // below the per-user folder
        QTest::addColumn<QString>("line");    // in the report; %1 is the mount point's path
        QTest::addColumn<QStringList>("left"); // the cache's entries after the job, the mount's own left out
        const QString graphics = "mods/bf2/cache";
        const QString reason = "another file system is mounted there";
        QTest::newRow("graphics cache, a map folder")
            << "btnCleanse" << graphics + "/mounted" << "\nCould Not Delete Directory: mounted (" + reason + ")"
            << QStringList{graphics, graphics + "/mounted"};
        QTest::newRow("graphics cache, below a map folder")
            << "btnCleanse" << graphics + "/deep/lightmaps/old"
            << "\nCould Not Delete Directory: deep (lightmaps/old: " + reason + ")"
            << QStringList{graphics, graphics + "/deep", graphics + "/deep/lightmaps", graphics + "/deep/lightmaps/old"};
        // Show Files lists it as it lists a linked subfolder: not entered, no failure.
        QTest::newRow("graphics cache, a map folder, Show Files")
            << "btnView" << graphics + "/mounted" << "\nDirectory: mounted"
            << QStringList{graphics, graphics + "/a", graphics + "/a/shader0.cache", graphics + "/a/shader1.cache",
                           graphics + "/mounted", graphics + "/sibling", graphics + "/sibling/shader0.cache"};
        QTest::newRow("graphics cache folder") << "btnCleanse" << graphics << "\nCould not read %1: " + reason
                                               << QStringList{graphics};
        QTest::newRow("logo cache, a server folder")
            << "btnCleanLogo" << "LogoCache/mounted" << "Could Not Delete:  mounted (" + reason + ")\n"
            << QStringList{"LogoCache", "LogoCache/mounted"};
        QTest::newRow("logo cache, below a server folder")
            << "btnCleanLogo" << "LogoCache/srv/nested" << "Could Not Delete:  srv (nested: " + reason + ")\n"
            << QStringList{"LogoCache", "LogoCache/srv", "LogoCache/srv/nested"};
        QTest::newRow("logo cache folder") << "btnCleanLogo" << "LogoCache" << "Could not read %1: " + reason
                                           << QStringList{"LogoCache"};
    }
    void mountPointInACacheIsLeftAlone()
    {
        QFETCH(QString, button);
        QFETCH(QString, mountAt);
        QFETCH(QString, line);
        QFETCH(QStringList, left);
        WindowFixture fixture;
        auto& game = fixture.game;
        game.writeRegistry().createPerUserDir();
        game.addCacheFolder("a", 2);
        game.addLogoFolder("a", 2);
        const fs::path mountPoint = game.perUserDir() / mountAt.toStdString();
        // Beside the mount point, at each depth, something the job deletes.
        writeFile(mountPoint.parent_path() / "sibling" / "shader0.cache", "beside the mount point");
        fs::create_directories(mountPoint);
        const Sentinels mounted(fixture.folder / "mounted");
        const BindMount mount(mounted.folder, mountPoint);
        MOUNT_OR_SKIP(mount);

        Form1& form = fixture.show();
        fixture.click(button.toLatin1());

        QVERIFY(mounted.intact());
        QCOMPARE(snapshot(mountPoint), mounted.before); // still mounted there
        const bool logo = button == "btnCleanLogo";
        const QString pane = fixture.paneText(logo ? "txtLogoResults" : "txtResults");
        const QString mountText = QString::fromStdString((form.perUserFolder() / mountAt.toStdString()).string());
        QVERIFY2(pane.contains(line.replace("%1", mountText)), qPrintable(pane));
        QVERIFY2(!pane.contains("keep"), qPrintable(pane)); // no file of the mounted folder is named
        const fs::path cache = logo ? game.logoCacheDir() : game.cacheDir();
        QStringList entries;
        for (auto it = fs::recursive_directory_iterator(game.perUserDir()); it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == mountPoint)
                it.disable_recursion_pending();
            const fs::path inCache = it->path().lexically_relative(cache);
            if (*inCache.begin() != "..")
                entries << QString::fromStdString(it->path().lexically_relative(game.perUserDir()).generic_string());
        }
        entries.sort();
        QCOMPARE(entries, left);
        QCOMPARE(form.statusText(), Form1::idleText);
    }

    // Whatever stands where the temporary file goes: a file or a link is
    // removed as the entry it is, never followed; a folder or a pipe fails
    // the job with a message naming it. Nothing outside is written.
    // Something stands at a name of the temporary files' own form: the job
    // draws another name and succeeds. The rewrite, holding the profile's
    // lock, removes a file there as a leftover of its own; a link or a
    // folder there is never followed and stays. The copy alone removes
    // nothing.
    void entryWhereTheTemporaryFileGoes_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("removed");
        for (const bool account : {false, true}) {
            const char* job = account ? "copy, " : "rewrite, ";
            QTest::newRow(QByteArray(job).append("stale file")) << account << "file" << !account;
            QTest::newRow(QByteArray(job).append("link to a file outside")) << account << "file link" << false;
            QTest::newRow(QByteArray(job).append("dangling link")) << account << "dangling link" << false;
            QTest::newRow(QByteArray(job).append("link to a folder outside")) << account << "folder link" << false;
            QTest::newRow(QByteArray(job).append("folder")) << account << "folder" << false;
            QTest::newRow(QByteArray(job).append("named pipe")) << account << "pipe" << !account;
        }
    }
    void entryWhereTheTemporaryFileGoes()
    {
        QFETCH(bool, account);
        QFETCH(QString, entry);
        QFETCH(bool, removed);
        TestFolder folder;
        const Sentinels outside(folder / "outside");
        const fs::path source = folder / "source" / "Video.con";
        writeFile(source, "new\r\n");
        const std::string name = account ? "Video.con" : "General.con";
        const fs::path target = folder / "profile" / name;
        writeFile(target, "old\n");
        const fs::path temporary = folder / "profile" / ("." + name + ".vantrim-AbCd12.tmp");
        if (entry == "file")
            writeFile(temporary, "left over by an earlier failed job");
        else if (entry == "file link")
            fs::create_symlink(outside.folder / "keep.txt", temporary);
        else if (entry == "dangling link")
            fs::create_symlink(outside.folder / "created-through-the-link", temporary);
        else if (entry == "folder link")
            fs::create_directory_symlink(outside.folder, temporary);
        else if (entry == "folder")
            writeFile(temporary / "inside", "in a folder named like the temporary file");
        else
            QCOMPARE(::mkfifo(temporary.c_str(), 0644), 0);
        const int descriptors = openDescriptors();

        const WriteOutcome outcome = account ? copyAccountFile(source, target) : rewrite(target);

        QVERIFY(outside.intact());
        QCOMPARE(openDescriptors(), descriptors);
        QVERIFY2(outcome.done, outcome.description.c_str());
        QCOMPARE(readFile(target), std::string(account ? "new\r\n" : "old\r\n"));
        QCOMPARE(fs::exists(fs::symlink_status(temporary)), !removed);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& left : fs::directory_iterator(folder / "profile"))
            ++entries;
        QCOMPARE(entries, std::size_t(removed ? 1 : 2)); // no temporary of this run left
    }

    // The temporary file's name swapped between nothing, a stale file and a
    // link out of the profile while the rewrite and the copy run over and
    // over: each run either writes its target or fails with a message, and
    // nothing outside the profile is ever written. (The swapper may also
    // move its link over the temporary file the job made, which the job then
    // moves over its target: a link in the profile, which the next run
    // refuses. The target is put back when that happens.)
    void temporaryFileSwappedForALink()
    {
        TestFolder folder;
        const Sentinels outside(folder / "outside");
        const fs::path source = folder / "source" / "Video.con";
        writeFile(source, "new\r\n");
        const fs::path settings = folder / "profile" / "General.con";
        const fs::path destination = folder / "profile" / "Video.con";
        const int descriptors = openDescriptors();

        std::atomic<bool> stop = false;
        Swapper swapper(stop, [&] {
            const fs::path names[] = {settings.string() + "bak", destination.string() + ".part"};
            const fs::path staging = folder / "profile" / "staging";
            for (unsigned i = 0; !stop && i < 1000000; ++i) {
                std::error_code ec;
                if (i % 3 == 0)
                    fs::create_symlink(outside.folder / "keep.txt", staging, ec);
                else if (i % 3 == 1)
                    fs::create_directory_symlink(outside.folder, staging, ec);
                else
                    writeFile(staging, "stale");
                fs::rename(staging, names[i % 2], ec); // replaces a file or link there in one step
                fs::remove(staging, ec);
                if (i % 5 == 0)
                    fs::remove(names[(i / 5) % 2], ec); // now and then nothing there
            }
        });

        int done = 0;
        int failed = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int run = 0; run < 20000 && std::chrono::steady_clock::now() < until; ++run) {
            const bool account = run % 2;
            const fs::path& target = account ? destination : settings;
            if (!fs::is_regular_file(fs::symlink_status(target))) {
                fs::remove(target);
                writeFile(target, "old\r\n");
            }
            const WriteOutcome outcome = account ? copyAccountFile(source, destination) : rewrite(settings);
            if (outcome.done) {
                ++done;
            } else {
                ++failed;
                QVERIFY2(!outcome.description.empty(), "a failure without a message");
            }
            QVERIFY(descriptorsBackTo(descriptors));
            if (run % 64 == 0)
                QVERIFY(outside.intact());
        }
        swapper.finish();
        QVERIFY(outside.intact());
        QVERIFY(descriptorsBackTo(descriptors));
        QVERIFY(done > 0);
        qInfo("%d runs written, %d failed with a message", done, failed);
    }

    // The profile folder exchanged, in one step, with a link to the
    // sentinels while Clean History, Apply Changes and Update Profile run
    // over and over on it: each run either does its work in the profile or
    // stops at the link, and nothing outside is ever written (no copy, no
    // replaced settings file).
    void profileFolderSwappedForALink()
    {
        TestFolder folder;
        Sentinels outside(folder / "outside");
        // What a rewrite through the link would have replaced.
        writeFile(outside.folder / "General.con", "outside settings\r\n");
        outside.before = snapshot(outside.folder);
        const fs::path perUser = folder / "Battlefield 2";
        const fs::path profile = perUser / "Profiles" / "0001";
        const fs::path settings = profile / "General.con";
        // Large enough that a rewrite takes a while.
        writeFile(settings, fixtures::FixtureBuilder::largeGeneralConText(3000, 3000));
        const fs::path source = folder / "source";
        for (std::string_view name : profiles::accountFiles)
            writeFile(source / name, "source " + std::string(name) + "\r\n");
        const fs::path spare = folder / "spare";
        fs::create_directory_symlink(outside.folder, spare);
        const int descriptors = openDescriptors();

        std::atomic<bool> stop = false;
        std::atomic<long> exchanges = 0;
        Swapper swapper(stop, [&] { exchangeInTurn(stop, {{profile, spare}}, exchanges); });

        int done = 0;
        int refused = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        for (int run = 0; run < 20000 && std::chrono::steady_clock::now() < until; ++run) {
            profiles::SettingsResult result;
            if (run % 3 == 0) {
                profiles::HistoryLineHandler handler([](std::string_view) {});
                result = profiles::RewriteSettingsFile(perUser, settings, handler);
            } else if (run % 3 == 1) {
                profiles::FavouritesLineHandler handler([](profiles::LineOutput& out) {
                    out.line(profiles::favouriteServerLine("1.2.3.4", "29900", "Karkand"));
                });
                result = profiles::RewriteSettingsFile(perUser, settings, handler);
            } else {
                const profiles::CopyReport report{[](const fs::path&) {},
                                                  [](const fs::path&, const fs::path&, const platform::FileFailure&) {}};
                result = profiles::settingsResult(profiles::copyAccountSettings(perUser, source, profile, report));
            }
            // Done, or refused at the link (or at the link swapped back for
            // the folder before it could be read as one: "not a directory").
            if (result.outcome == profiles::Outcome::Done)
                ++done;
            else if (result.outcome == profiles::Outcome::LinkRefused)
                ++refused;
            else
                QVERIFY2(result.failure.error == std::errc::not_a_directory, result.description.c_str());
            QVERIFY(descriptorsBackTo(descriptors));
            if (run % 8 == 0)
                QVERIFY(outside.intact());
        }
        swapper.finish();
        QVERIFY(outside.intact());
        QVERIFY(done > 0);
        QVERIFY(refused > 0);
        qInfo("%d runs done, %d stopped at the link, %ld swaps", done, refused, exchanges.load());
    }

    // The install folder's "mods" exchanged, in one step, with a link to an
    // outside folder holding bf2/Movies while Rename Movies runs over and
    // over: each run renames the real movie folder inside the install
    // folder or stops at the link, and the outside one is never renamed.
    void modsFolderSwappedForALink()
    {
        WindowFixture fixture;
        auto& game = fixture.game;
        game.writeRegistry().createPerUserDir();
        game.addMovies();
        Sentinels outside(fixture.folder / "outside");
        writeFile(outside.folder / "bf2" / "Movies" / "intro.bik", "an outside film");
        outside.before = snapshot(outside.folder);
        const fs::path mods = game.installDir() / "mods";
        const fs::path spare = game.installDir() / "spare"; // no "mods" in its name
        fs::create_directory_symlink(outside.folder, spare);

        fixture.show();
        fixture.dialogs.pickerAnswers.push_back(game.installDir());
        fixture.click("btnFindFolder");
        // After a rename, the real folder (at either name) gets its movie
        // folder back; through the link the old name is not found.
        auto putBack = [&] {
            for (int attempt = 0; attempt < 10000; ++attempt)
                for (const fs::path& at : {mods, spare}) {
                    std::error_code ec;
                    fs::rename(at / "bf2" / "bakMovies", at / "bf2" / "Movies", ec);
                    if (!ec)
                        return true;
                }
            return false;
        };

        std::atomic<bool> stop = false;
        std::atomic<long> exchanges = 0;
        Swapper swapper(stop, [&] { exchangeInTurn(stop, {{mods, spare}}, exchanges); });

        int done = 0;
        int refused = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int run = 0; run < 20000 && std::chrono::steady_clock::now() < until; ++run) {
            fixture.click("btnRenameMovies");
            const QString pane = fixture.paneText("txtMovies");
            const QString outcome = pane.mid(pane.lastIndexOf('\n') + 1);
            QVERIFY(outside.intact());
            if (outcome == "Successfully Disabled Movies") {
                ++done;
                QVERIFY(putBack());
            } else {
                // Stopped at the link (or at the link swapped back for the
                // folder before it could be named one: "not a directory").
                const QString atMods = "Could Not Disable Movies: " + QString::fromStdString(mods.string());
                QVERIFY2(outcome.startsWith(atMods + " is a link to ") || outcome == atMods + ": Not a directory",
                         qPrintable(outcome));
                ++refused;
            }
        }
        swapper.finish();
        QVERIFY(outside.intact());
        QVERIFY(done > 0);
        QVERIFY(refused > 0);
        qInfo("%d runs done, %d stopped at the link, %ld swaps", done, refused, exchanges.load());
    }

    // The cache folders themselves (the graphics cache and the logo cache)
    // exchanged with links to the sentinels while both cleanses run over and
    // over: a run deletes in the real cache or stops at the link; nothing
    // outside is deleted.
    void cacheRootSwappedForALink()
    {
        TestFolder folder;
        const Sentinels outside(folder / "outside");
        const fs::path perUser = folder / "Battlefield 2";
        const fs::path roots[] = {perUser / caches::graphicsCacheBelow(), perUser / caches::logoCacheBelow()};
        const fs::path spares[] = {folder / "spare1", folder / "spare2"};
        // The real cache folders are refilled through descriptors held on
        // them, which follow them wherever the swaps move them.
        int rootFds[2];
        for (int i = 0; i < 2; ++i) {
            fs::create_directories(roots[i]);
            fs::create_directory_symlink(outside.folder, spares[i]);
            rootFds[i] = ::open(roots[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(rootFds[i] >= 0);
        }
        auto refill = [&](int rootFd) {
            ::mkdirat(rootFd, "sub", 0755);
            const int sub = ::openat(rootFd, "sub", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return;
            for (const char* name : {"a.dds", "b.dds"}) {
                const int file = ::openat(sub, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
                if (file >= 0)
                    ::close(file);
            }
            ::close(sub);
        };
        const int descriptors = openDescriptors();

        std::atomic<bool> stop = false;
        std::atomic<long> exchanges = 0;
        Swapper swapper(stop, [&] { exchangeInTurn(stop, {{roots[0], spares[0]}, {roots[1], spares[1]}}, exchanges); });

        int deleted = 0;
        int refused = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int run = 0; run < 20000 && std::chrono::steady_clock::now() < until; ++run) {
            const bool logo = run % 2;
            refill(rootFds[logo]);
            platform::FileFailure failure;
            const caches::CacheListing listing = caches::listCacheForDeleting(
                perUser, logo ? caches::logoCacheBelow() : caches::graphicsCacheBelow(), failure);
            if (failure) {
                // (A link swapped back for the folder before it could be
                // read as one leaves "not a directory".)
                QVERIFY2(failure.throughLink() || failure.notFound() || failure.error == std::errc::not_a_directory,
                         failure.describe().c_str());
                refused += failure.throughLink();
                QVERIFY(descriptorsBackTo(descriptors));
                continue;
            }
            const caches::ItemSink sink = [&](const caches::CacheItem& item) {
                deleted += !item.failure;
                QVERIFY2(!item.path().filename().string().starts_with("keep"), item.path().c_str());
            };
            if (logo)
                caches::deleteFolders(listing, sink);
            else
                caches::walkGraphicsCache(listing, caches::WalkMode::Delete, sink);
            if (run % 16 == 0)
                QVERIFY(outside.intact());
        }
        swapper.finish();
        for (const int fd : rootFds)
            ::close(fd);
        QVERIFY(outside.intact());
        QVERIFY(deleted > 0);
        QVERIFY(refused > 0);
        qInfo("%d items deleted, %d runs stopped at the link, %ld swaps", deleted, refused, exchanges.load());
    }

    // Folders of the cache swapped, in one step, between a real folder and a
    // link to the sentinels (a subfolder of the cache, and a folder inside
    // another) while Show Files, Cleanse Files, Cleanse Logos and the first
    // cache report run over and over. After every run: the sentinels are
    // whole, no sentinel was listed or counted, every item is either handled
    // or failed with its reason, and no descriptor is left open.
    void cacheFolderSwappedForALink()
    {
        TestFolder folder;
        const Sentinels outside(folder / "outside");
        const fs::path perUser = folder / "Battlefield 2";
        const fs::path cache = caches::graphicsCacheFolder(perUser);
        // Each swapped folder trades places with a spare outside the cache.
        const std::pair<fs::path, fs::path> swapped[] = {
            {cache / "swapped", folder / "spare1"},
            {cache / "holder" / "deeper", folder / "spare2"},
        };
        auto makeReal = [](const fs::path& at) {
            try {
                writeFile(at / "a.dds", "a");
                writeFile(at / "b.dds", "b");
            } catch (const fs::filesystem_error&) {
                // the other thread got in between: tried again on its next turn
            }
        };
        auto refill = [&] {
            makeReal(cache / "plain");
            makeReal(cache / "holder");
        };
        refill();
        for (const auto& [inCache, spare] : swapped) {
            makeReal(inCache);
            fs::create_directory_symlink(outside.folder, spare);
        }
        const int descriptors = openDescriptors();

        std::atomic<bool> stop = false;
        std::atomic<long> exchanges = 0;
        Swapper swapper(stop, [&] {
            for (unsigned i = 0; !stop && i < 2000000; ++i) {
                const auto& [inCache, spare] = swapped[i % 2];
                if (::renameat2(AT_FDCWD, inCache.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0) {
                    ++exchanges;
                    continue;
                }
                // Deleted by a cleanse: put back as a real folder or a link.
                std::error_code ec;
                if (i % 4 == 0)
                    fs::create_directory_symlink(outside.folder, inCache, ec);
                else if (!fs::exists(fs::symlink_status(inCache)))
                    makeReal(inCache);
            }
        });

        int runs = 0;
        int failures = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        for (; runs < 20000 && std::chrono::steady_clock::now() < until; ++runs) {
            QVERIFY(descriptorsBackTo(descriptors)); // nothing left open by the run before
            std::vector<caches::CacheItem> items;
            const caches::ItemSink sink = [&](const caches::CacheItem& item) { items.push_back(item); };
            platform::FileFailure failure;
            const int job = runs % 4;
            if (job == 3) {
                // The first cache report: a swapped subfolder holds up to two
                // files, or is a link and counts none; the sentinels' three
                // never show.
                test::RecordingSink report;
                caches::startUpReport(perUser, report);
                QVERIFY2(!report.report.contains("Dir swapped Contains 3 "), qPrintable(report.report));
                continue;
            }
            const caches::CacheListing listing = caches::listCache(job == 2 ? cache / "holder" : cache, failure);
            QVERIFY2(!failure, failure.describe().c_str());
            const int failed = job == 2 ? caches::deleteFolders(listing, sink)
                                        : caches::walkGraphicsCache(listing, job == 0 ? caches::WalkMode::List
                                                                                      : caches::WalkMode::Delete,
                                                                    sink);
            int seenFailed = 0;
            for (const caches::CacheItem& item : items) {
                QVERIFY2(!item.path().filename().string().starts_with("keep"), item.path().c_str());
                if (item.failure) {
                    ++seenFailed;
                    QVERIFY(!item.failure.describe().empty());
                }
            }
            QCOMPARE(failed, seenFailed);
            failures += failed;
            if (job != 0)
                refill();
            if (runs % 32 == 0)
                QVERIFY(outside.intact());
        }
        swapper.finish();
        QVERIFY(outside.intact());
        QVERIFY(descriptorsBackTo(descriptors));
        QVERIFY(exchanges > 0);
        qInfo("%d runs, %ld swaps, %d items could not be handled", runs, exchanges.load(), failures);
    }
};

QTEST_MAIN(TestLinkSafety)
#include "tst_linksafety.moc"
