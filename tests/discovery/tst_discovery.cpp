// Finding the game's folders for a job: what a request names, the boxes
// and questions handed to the job's sink, and the refusal of a folder that
// is not set.

#include "LauncherHome.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "caches/CacheReport.h"
#include "discovery/Discovery.h"
#include "movies/Movies.h"
#include "platform/fence/FileSystem.h"
#include "profiles/ProfileList.h"

#include <QScopeGuard>
#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
using fixtures::LauncherHome;
namespace fs = std::filesystem;

namespace {

const platform::JobMessage selectBox{discovery::selectFolderText, discovery::selectFolderCaption};

fs::path same(const fs::path& path)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
}

} // namespace

class TestDiscovery : public QObject {
    Q_OBJECT

private slots:
    // What a request names is used as named; what it leaves out is found as
    // at start-up, and a folder that cannot be found is asked of the sink,
    // which here never answers.
    void namedFolders_data()
    {
        QTest::addColumn<QString>("perUser");  // "": not named; "game": the prefix's; else below the test folder
        QTest::addColumn<QString>("prefix");   // "": not named; "game" or "empty" (a prefix without the game)
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("installFound");
        QTest::addColumn<bool>("asked");        // the select box and the picker
        QTest::newRow("per-user folder alone") << "game" << "" << true << false << false;
        QTest::newRow("per-user folder that is no folder") << "missing" << "" << false << false << false;
#ifndef _WIN32
        QTest::newRow("per-user folder and prefix") << "elsewhere" << "game" << true << true << false;
        QTest::newRow("prefix alone") << "" << "game" << true << true << false;
        QTest::newRow("prefix without the game") << "" << "empty" << false << false << true;
#endif
    }
    void namedFolders()
    {
        QFETCH(QString, perUser);
        QFETCH(QString, prefix);
        QFETCH(bool, found);
        QFETCH(bool, installFound);
        QFETCH(bool, asked);
        TestFolder folder;
        fixtures::FixtureBuilder game = fixtures::FixtureBuilder::atPrefix(folder / "game");
        game.createPerUserDir();
        fs::create_directories(game.installDir());
        fs::create_directories(folder / "elsewhere");
#ifndef _WIN32
        game.writeRegistry();
        fixtures::FixtureBuilder::atPrefix(folder / "empty").writeRegistry(std::nullopt, std::nullopt);
#endif

        discovery::FolderRequest request;
        if (!prefix.isEmpty())
            request.winePrefix = folder / prefix.toStdString();
        if (perUser == "game")
            request.perUserDir = game.perUserDir();
        else if (!perUser.isEmpty())
            request.perUserDir = folder / perUser.toStdString();

        RecordingSink sink;
        const std::optional<discovery::GameFolders> folders = discovery::discoverGameFolders(request, sink);
        QCOMPARE(folders.has_value(), found);
        QCOMPARE(sink.messages, asked ? std::vector<platform::JobMessage>{selectBox} : std::vector<platform::JobMessage>{});
        QCOMPARE(sink.pickerQuestions, asked ? 1 : 0);
        QVERIFY(sink.prefixRows.empty());
        if (!found)
            return;
        QCOMPARE(same(folders->perUserDir), same(request.perUserDir.value_or(game.perUserDir())));
        QCOMPARE(same(folders->installDir), installFound ? same(game.installDir()) : fs::path());
    }

#ifndef _WIN32
    // With several prefixes holding the game and none named, the sink
    // chooses, from the rows the chooser would show; the one it takes is
    // read. (This machine's registry is chosen once a run: one case.)
    void sinkChoosesAmongPrefixes()
    {
        TestFolder folder;
        LauncherHome home(folder / "home");
        LauncherHome::makePrefix(home.gamesFolder("first"), {"player", true, true, true, true});
        const fixtures::FixtureBuilder second = LauncherHome::makePrefix(home.winePrefixes("second"));
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldPrefix = qgetenv("WINEPREFIX");
        auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("WINEPREFIX", oldPrefix);
        });
        qputenv("HOME", QByteArray::fromStdString(home.home().string()));
        qunsetenv("WINEPREFIX");

        RecordingSink sink;
        sink.prefixAnswers.push_back(1);
        const std::optional<discovery::GameFolders> folders = discovery::discoverGameFolders({}, sink);
        QCOMPARE(sink.prefixRows.size(), std::size_t(1));
        QCOMPARE(sink.prefixRows.front().size(), std::size_t(2));
        QVERIFY(sink.prefixRows.front()[1][0].startsWith("~/.local/share/wineprefixes/second/"));
        QVERIFY(sink.messages.empty());
        QVERIFY(folders);
        QCOMPARE(same(folders->perUserDir), same(second.perUserDir()));
    }
#endif

    // Every job, listing or acting, refuses a per-user or install folder
    // that is empty or relative, instead of working in the working folder.
    void jobsRefuseAnUnsetRoot()
    {
        TestFolder folder;
        const fs::path work = folder / "work";
        for (const char* folder : {"mods/bf2/cache/shaders", "LogoCache/logo", "Profiles/0001", "bf2/Movies"})
            fs::create_directories(work / folder);
        writeFile(work / "mods/bf2/cache/shaders/a.cache", "a");
        writeFile(work / "Profiles/0001/Profile.con", "LocalProfile.setName \"Player\"\n");
        const fs::path before = fs::current_path();
        fs::current_path(work);
        auto back = qScopeGuard([&] { fs::current_path(before); });
        const QStringList untouched = snapshot(work);

        for (const fs::path& root : {fs::path(), fs::path("."), fs::path("relative")}) {
            for (const bool deleting : {false, true}) {
                std::optional<caches::CacheProblem> problem;
                test::RecordingSink sink;
                const caches::CacheListing cache = caches::openCache(root, caches::graphicsCacheBelow(), deleting,
                                                                     QStringLiteral("graphics cache"), problem, sink);
                QVERIFY(problem);
                QVERIFY2(problem->line.contains("not set, or is not a full path"), qPrintable(problem->line));
                QVERIFY(cache.subfolders.empty());
            }
            const profiles::ProfileListing listing = profiles::listProfiles(root);
            QVERIFY(listing.failure);
            QVERIFY(listing.entries.empty());
            QVERIFY(movies::lookUpMovieFolder(root, {}).failure);
            platform::FileFailure failure;
            QVERIFY(!platform::OpenFolder::openBelow(root, "Profiles", failure).isOpen());
            QCOMPARE(failure.path, root);
        }
        QCOMPARE(snapshot(work), untouched);
    }
};

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
