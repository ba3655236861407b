// Start-up discovery: registry values, the fallback picker, the boxes in
// order, and the first report of the graphics cache.

#include "WindowFixture.h"
#include "discovery/Discovery.h"
#include "platform/FileSystem.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

const QString header = QStringLiteral("Cache Directory Successfully Found\n\nDirectories Containing Files To Be Deleted:\n");
const QString selectBox =
    QStringLiteral("box: Please Select The Battlefield 2 Folder Located In Your My Documents Folder | "
                   "Could Not Find BF2 Graphics Cache");
const QString errorBox = QStringLiteral("box: Closing Program Due To Failure To Verify BF2 Cache | Error");

QString name(const fs::path& path)
{
    return QString::fromStdString(platform::nameOf(path));
}

} // namespace

class TestDiscovery : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }
    void cleanup() { fixture.reset(); }

    void folderFoundAtOnceReportsCache()
    {
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        const fs::path twelve = game.addCacheFolder("twelve", 12);
        fs::create_directories(twelve / "inner1");
        fs::create_directories(twelve / "inner2");
        game.addCacheFolder("empty", 0);
        // A linked subfolder counts no files (where links can be made).
        (void)makeFileLink(game.addLogoFolder("elsewhere", 5), game.cacheDir() / "linked");
        writeFile(game.cacheDir() / "loose.cache", "not in a subfolder");

        Form1& form = fixture->show();
        QVERIFY(form.isVisible());
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(form.perUserFolder(), game.driveC() / "users" / "player" / "Documents" / "Battlefield 2");
        QCOMPARE(form.movieSearchFolder(),
                 game.driveC() / "Program Files" / "EA GAMES" / "Battlefield 2");
        QVERIFY(!form.installFolderVerified());

        platform::FileFailure failure;
        QString expected = header;
        for (const fs::path& subfolder : platform::listSubfolders(game.cacheDir(), failure)) {
            const int files = name(subfolder) == "twelve" ? 12 : 0;
            expected += "\nDir " + name(subfolder) + " Contains " + QString::number(files) + " Files To Be Deleted";
        }
        QCOMPARE(fixture->paneText("txtResults"), expected);
        QCOMPARE(form.statusText(), Form1::idleText);
    }

    void cacheWithoutSubfoldersGivesHeaderOnly()
    {
        fixture->game.writeRegistry().createPerUserDir();
        fs::create_directories(fixture->game.cacheDir());
        fixture->show();
        QCOMPARE(fixture->paneText("txtResults"), header);
    }

    void missingCacheFolderIsNamedAndWindowStays()
    {
        fixture->game.writeRegistry().createPerUserDir();
        Form1& form = fixture->show();
        QVERIFY(form.isVisible());
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->paneText("txtResults"),
                 header + "\nNo graphics cache folder was found at "
                     + QString::fromStdString(platform::pathText(discovery::cacheFolder(form.perUserFolder()))));
    }

    void registryGaps_data()
    {
        QTest::addColumn<bool>("hasPersonal");
        QTest::addColumn<bool>("hasInstallDir");
        QTest::addColumn<bool>("perUserExists");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("install dir missing") << true << false << true << false;
        QTest::newRow("personal missing") << false << true << true << true;
        QTest::newRow("per-user folder missing") << true << true << false << true;
        QTest::newRow("both missing") << false << false << false << true;
    }
    void registryGaps()
    {
        QFETCH(bool, hasPersonal);
        QFETCH(bool, hasInstallDir);
        QFETCH(bool, perUserExists);
        QFETCH(bool, fallback);
        auto& game = fixture->game;
        game.writeRegistry(hasPersonal ? std::optional<std::string>(game.documentsText) : std::nullopt,
                           hasInstallDir ? std::optional<std::string>(game.installText) : std::nullopt);
        if (perUserExists)
            game.createPerUserDir();

        Form1& form = fixture->show(); // a fallback's picker is cancelled
        QCOMPARE(form.isVisible(), !fallback);
        QCOMPARE(fixture->dialogs.events, (fallback ? QStringList{selectBox, "picker", errorBox} : QStringList{}));
        if (!fallback)
            QCOMPARE(form.movieSearchFolder().empty(), !hasInstallDir);
    }

    // The folder picked in the fallback: the first subfolder whose own name
    // holds "mods" verifies it.
    void pickedFolder_data()
    {
        QTest::addColumn<QStringList>("subfolders");
        QTest::addColumn<bool>("pickedInsideMods");
        QTest::addColumn<QString>("match");
        QTest::newRow("mods among others") << QStringList{"LogoCache", "mods", "Profiles"} << false << "mods";
        QTest::newRow("longer name") << QStringList{"Profiles", "oldmods_backup"} << false << "oldmods_backup";
        QTest::newRow("no subfolders") << QStringList{} << false << "";
        QTest::newRow("capitals only") << QStringList{"Mods", "MODS"} << false << "";
        QTest::newRow("picked inside a mods folder") << QStringList{"Profiles", "LogoCache"} << true << "";
    }
    void pickedFolder()
    {
        QFETCH(QStringList, subfolders);
        QFETCH(bool, pickedInsideMods);
        QFETCH(QString, match);
        fixture->game.writeRegistry(std::nullopt);
        const fs::path picked = fixture->folder / (pickedInsideMods ? "gamemods/Battlefield 2" : "Battlefield 2");
        fs::create_directories(picked);
        for (const QString& subfolder : subfolders)
            fs::create_directories(picked / subfolder.toStdString());
        fixture->dialogs.pickerAnswers.push_back(picked);

        Form1& form = fixture->show();
        if (match.isEmpty()) {
            QVERIFY(!form.isVisible());
            QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker", errorBox}));
            QCOMPARE(fixture->paneText("txtResults"), QString());
            return;
        }
        QVERIFY(form.isVisible());
        QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker"}));
        QCOMPARE(form.perUserFolder(), picked);
        QCOMPARE(form.movieSearchFolder(), picked / match.toStdString());
        QVERIFY(!form.installFolderVerified());
        QCOMPARE(fixture->paneText("txtResults"),
                 header + "\nNo graphics cache folder was found at "
                     + QString::fromStdString(platform::pathText(picked / "mods" / "bf2" / "cache")));
    }

    void firstOfTwoCandidatesWins()
    {
        const fs::path picked = fixture->folder / "picked";
        for (const char* subfolder : {"mods", "bf2mods", "modsx"})
            fs::create_directories(picked / subfolder);
        platform::FileFailure failure;
        const auto listed = platform::listSubfolders(picked, failure);
        QCOMPARE(discovery::firstModsSubfolder(picked), std::optional<fs::path>(listed.front()));
    }

    void pickedFolderThatCannotBeListedIsNotVerified()
    {
        fixture->game.writeRegistry(std::nullopt);
        const fs::path picked = fixture->folder / "picked";
        fs::create_directories(picked / "mods");
        fixture->dialogs.pickerAnswers.push_back(picked);
        platform::FaultHookOverride hook([&](platform::FileOp op, const fs::path& path) {
            return op == platform::FileOp::ListFolder && path == picked
                       ? std::make_error_code(std::errc::permission_denied)
                       : std::error_code();
        });
        QVERIFY(!fixture->show().isVisible());
        QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker", errorBox}));
    }

private:
    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestDiscovery)
#include "tst_discovery.moc"
