// The window's start-up: registry values, the fallback picker, the boxes in
// order, and the first report of the graphics cache.

#include "WindowFixture.h"
#include "caches/CacheCleaning.h"
#include "discovery/Discovery.h"
#include "platform/fence/FileSystem.h"
#include "platform/registry/RegistrySource.h"

#include <QTest>

#include <new>
#include <stdexcept>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

// Every report in the results pane begins with this text; a found cache adds one line per
// subfolder after it, and a missing cache adds one line naming the path.
const QString header = QStringLiteral("Cache Directory Successfully Found\n\nDirectories Containing Files To Be Deleted:\n");
// The fixture's dialogs record a box as "box: " followed by its text, " | " and its title; this
// box starts the fallback and always comes just before the "picker" event.
const QString selectBox =
    QStringLiteral("box: Please Select The Battlefield 2 Folder Located In Your My Documents Folder | "
                   "Could Not Find BF2 Graphics Cache");
// This box follows a cancelled or unverified pick and ends start-up with the window hidden, so
// every fallback that fails ends with it.
const QString errorBox = QStringLiteral("box: Closing Program Due To Failure To Verify BF2 Cache | Error");

// The loop in folderFoundAtOnceReportsCache uses this to match listed subfolders against the names
// the test created.
QString name(const fs::path& path)
{
    return QString::fromStdString(platform::nameOf(path));
}

// A registry source with a shell behind it: the known Documents folder is
// `known`, everything else comes from `registry`.
class ShellRegistry final : public platform::RegistrySource {
public:
    // Only a reference to the wrapped source is kept, so that source has to stay alive while this
    // object is in use.
    ShellRegistry(const platform::RegistrySource& registry, std::optional<std::string> known)
        : registry_(registry), known_(std::move(known))
    {
    }
    std::optional<std::string> readText(platform::RegistryRoot root, std::string_view key,
                                        std::string_view name) const override
    {
        // Registry reads, unreadable-root reasons and path conversion all go straight to the
        // wrapped source; only the known Documents folder differs.
        return registry_.readText(root, key, name);
    }
    platform::FileFailure unreadable(platform::RegistryRoot root) const override { return registry_.unreadable(root); }
    fs::path toLocalPath(const std::string& text) const override { return registry_.toLocalPath(text); }
    // This returns `known` whatever the registry holds; std::nullopt stands for a shell that
    // cannot name the folder.
    std::optional<std::string> knownDocumentsFolder() const override { return known_; }

private:
    const platform::RegistrySource& registry_;
    std::optional<std::string> known_;
};

} // namespace

class TestDiscovery : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before each test function and each data row, so every row gets a fresh
    // fixture with its own folders; cleanup drops it afterwards.
    void init() { fixture = std::make_unique<WindowFixture>(); }
    void cleanup() { fixture.reset(); }

    // The registry is written and the per-user folder exists, so discovery succeeds without any
    // box, and the cache report is the first text shown.
    void folderFoundAtOnceReportsCache()
    {
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        const fs::path twelve = game.addCacheFolder("twelve", 12);
        // The inner folders hold no files, so the expected count for "twelve" stays 12.
        fs::create_directories(twelve / "inner1");
        fs::create_directories(twelve / "inner2");
        game.addCacheFolder("empty", 0);
        // A linked subfolder counts no files (where links can be made).
        (void)makeFileLink(game.addLogoFolder("elsewhere", 5), game.cacheDir() / "linked");
        writeFile(game.cacheDir() / "loose.cache", "not in a subfolder");

        Form1& form = fixture->show();
        QVERIFY(form.isVisible());
        QVERIFY(fixture->dialogs.events.isEmpty());
        // The per-user folder comes from the sample's "Personal" value, and the movie search
        // folder comes from its install folder.
        QCOMPARE(form.perUserFolder(), game.driveC() / "users" / "player" / "Documents" / "Battlefield 2");
        QCOMPARE(form.movieSearchFolder(),
                 game.driveC() / "Program Files" / "EA GAMES" / "Battlefield 2");
        QVERIFY(!form.installFolderVerified());

        platform::FileFailure failure;
        QString expected = header;
        // The expected lines follow the order listSubfolders gives, so the test fixes no order;
        // any listed subfolder other than "twelve" (the empty one, the link) is expected to report
        // 0 files.
        for (const fs::path& subfolder : platform::listSubfolders(game.cacheDir(), failure)) {
            const int files = name(subfolder) == "twelve" ? 12 : 0;
            expected += "\nDir " + name(subfolder) + " Contains " + QString::number(files) + " Files To Be Deleted";
        }
        QCOMPARE(fixture->paneText("txtResults"), expected);
        // Once the report is written, the status line is back to the idle text.
        QCOMPARE(form.statusText(), Form1::idleText);
    }

    // The cache folder exists with no subfolders, so the pane holds the header alone, without any
    // trailing line.
    void cacheWithoutSubfoldersGivesHeaderOnly()
    {
        fixture->game.writeRegistry().createPerUserDir();
        fs::create_directories(fixture->game.cacheDir());
        fixture->show();
        QCOMPARE(fixture->paneText("txtResults"), header);
    }

    // The per-user folder exists but no cache folder was made: no box is shown and the window
    // stays, and the pane names the path that graphicsCacheFolder gives for the per-user folder.
    void missingCacheFolderIsNamedAndWindowStays()
    {
        fixture->game.writeRegistry().createPerUserDir();
        Form1& form = fixture->show();
        QVERIFY(form.isVisible());
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->paneText("txtResults"),
                 header + "\nNo graphics cache folder was found at "
                     + QString::fromStdString(platform::pathText(caches::graphicsCacheFolder(form.perUserFolder()))));
    }

    // The fallback runs when "Personal" is missing or the per-user folder does not exist; a
    // missing install folder alone opens no box and only leaves the movie search folder empty.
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
        // A missing registry value is written as std::nullopt.
        game.writeRegistry(hasPersonal ? std::optional<std::string>(game.documentsText) : std::nullopt,
                           hasInstallDir ? std::optional<std::string>(game.installText) : std::nullopt);
        if (perUserExists)
            game.createPerUserDir();

        Form1& form = fixture->show(); // a fallback's picker is cancelled
        // The window is visible exactly in the rows without a fallback, because the cancelled
        // picker closes it.
        QCOMPARE(form.isVisible(), !fallback);
        QCOMPARE(fixture->dialogs.events, (fallback ? QStringList{selectBox, "picker", errorBox} : QStringList{}));
        if (!fallback)
            QCOMPARE(form.movieSearchFolder().empty(), !hasInstallDir);
    }

    // Documents where the shell has it wins over a "Personal" value that
    // names another folder; "Personal" counts only when the shell cannot
    // say. A shell folder without the game's folder leads to the picker
    // (cancelled here), not to the other folder.
    void knownDocumentsFolder_data()
    {
        // In the first row the shell's folder wins although "Personal" names the player's folder,
        // which exists too; in the second, "Personal" is used; in the third, the fallback runs
        // although the "Personal" folder exists.
        QTest::addColumn<bool>("shellAnswers");
        QTest::addColumn<bool>("gameFolderThere");
        QTest::addColumn<QString>("perUserBelowC"); // "" = the fallback runs
        QTest::newRow("shell and registry disagree") << true << true << "users/known/Documents/Battlefield 2";
        QTest::newRow("shell cannot say") << false << false << "users/player/Documents/Battlefield 2";
        QTest::newRow("no game folder where the shell says") << true << false << "";
    }
    void knownDocumentsFolder()
    {
        QFETCH(bool, shellAnswers);
        QFETCH(bool, gameFolderThere);
        QFETCH(QString, perUserBelowC);
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        // The shell's folder sits on the sample's drive C beside the player's folder; the game's
        // folder is created inside it only when the row asks.
        const fs::path known = game.prefix() / "drive_c" / "users" / "known" / "Documents";
        fs::create_directories(gameFolderThere ? known / "Battlefield 2" : known);
        // The shell's answer as the registry source gives it: "C:\" is the
        // sample's drive, through the prefix under Wine, as the folder itself
        // on Windows.
#ifdef _WIN32
        const std::string knownText = platform::pathText(game.driveC() / "users" / "known" / "Documents");
#else
        const std::string knownText = "C:\\users\\known\\Documents";
#endif
        // The wrapper answers every read through the source installed now, so only the
        // known-folder answer changes for the rest of the test.
        const platform::RegistryOverride shell(std::make_unique<ShellRegistry>(
            *platform::registryOverride(), shellAnswers ? std::optional(knownText) : std::nullopt));

        Form1& form = fixture->show();
        // An empty perUserBelowC marks the row where the fallback runs.
        if (perUserBelowC.isEmpty()) {
            QVERIFY(!form.isVisible());
            QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker", errorBox}));
            return;
        }
        QVERIFY(fixture->dialogs.events.isEmpty());
        // For example, the first row expects driveC()/users/known/Documents/Battlefield 2.
        QCOMPARE(form.perUserFolder(), game.driveC() / perUserBelowC.toStdString());
    }

    // The folder picked in the fallback: the first subfolder whose own name
    // holds "mods" verifies it.
    void pickedFolder_data()
    {
        // The match is by substring and case-sensitive: "oldmods_backup" verifies, "Mods" and
        // "MODS" do not, and a "mods" in the picked folder's own path does not count.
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
        // Leaving "Personal" out sends start-up straight to the fallback.
        fixture->game.writeRegistry(std::nullopt);
        const fs::path picked = fixture->folder / (pickedInsideMods ? "gamemods/Battlefield 2" : "Battlefield 2");
        fs::create_directories(picked);
        for (const QString& subfolder : subfolders)
            fs::create_directories(picked / subfolder.toStdString());
        // The queued answer is what the picker returns; with no answer queued it is cancelled.
        fixture->dialogs.pickerAnswers.push_back(picked);

        Form1& form = fixture->show();
        if (match.isEmpty()) {
            QVERIFY(!form.isVisible());
            QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker", errorBox}));
            // A start-up that closes writes nothing to the results pane.
            QCOMPARE(fixture->paneText("txtResults"), QString());
            return;
        }
        QVERIFY(form.isVisible());
        QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker"}));
        QCOMPARE(form.perUserFolder(), picked);
        // The matching subfolder becomes the movie search folder; in the "longer name" row that is
        // picked/oldmods_backup.
        QCOMPARE(form.movieSearchFolder(), picked / match.toStdString());
        QVERIFY(!form.installFolderVerified());
        // The cache is looked for under picked/mods/bf2/cache even when another subfolder matched,
        // and it is never created here, so the pane names it as missing.
        QCOMPARE(fixture->paneText("txtResults"),
                 header + "\nNo graphics cache folder was found at "
                     + QString::fromStdString(platform::pathText(picked / "mods" / "bf2" / "cache")));
    }

    void pickedFolderThatCannotBeListedIsNotVerified()
    {
        fixture->game.writeRegistry(std::nullopt);
        const fs::path picked = fixture->folder / "picked";
        fs::create_directories(picked / "mods");
        fixture->dialogs.pickerAnswers.push_back(picked);
        // Only listing the picked folder fails, with permission denied; the "mods" inside it then
        // cannot be seen, so the pick is not verified and the error box follows.
        platform::FaultHookOverride hook([&](platform::FileOp op, const fs::path& path) {
            return op == platform::FileOp::ListFolder && path == picked
                       ? std::make_error_code(std::errc::permission_denied)
                       : std::error_code();
        });
        QVERIFY(!fixture->show().isVisible());
        QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker", errorBox}));
    }

#ifndef _WIN32
    // The "Personal" value as Wine resolves it: "." and ".." within the
    // drive, then the drive through the prefix. "" for a value that leads
    // to no folder: the fallback runs (its picker cancelled).
    void personalValue_data()
    {
        // "C:\..\..\elsewhere" stays at the drive's root and reaches drive_c/elsewhere; "outside"
        // exists only beside the prefix, so that value reaches no folder; the last row's folder
        // exists relative to the working folder, yet the fallback runs.
        QTest::addColumn<QString>("personal");
        QTest::addColumn<QString>("perUserBelowPrefix");
        QTest::newRow("ordinary") << "C:\\users\\player\\Documents"
                                  << "dosdevices/c:/users/player/Documents/Battlefield 2";
        QTest::newRow("dot-dot past the drive's root") << "C:\\..\\..\\elsewhere\\Documents"
                                                       << "dosdevices/c:/elsewhere/Documents/Battlefield 2";
        QTest::newRow("dot-dot leads out only") << "C:\\..\\..\\outside\\Documents" << "";
        QTest::newRow("Z: drive") << "Z:<prefix>\\..\\zdocs" << "../zdocs/Battlefield 2";
        QTest::newRow("unexpanded variable") << "%USERPROFILE%\\Documents" << "";
    }
    void personalValue()
    {
        QFETCH(QString, personal);
        QFETCH(QString, perUserBelowPrefix);
        auto& game = fixture->game;
        const fs::path prefix = game.prefix();
        // Folders a value could reach: inside drive C, beside the prefix
        // (what ".." past the root would reach if not held at the root),
        // and in the working folder.
        for (const char* folder : {"drive_c/elsewhere/Documents", "../elsewhere/Documents", "../outside/Documents",
                                   "../zdocs"})
            fs::create_directories(prefix / folder / "Battlefield 2");
        fs::create_directories(fs::current_path() / "%USERPROFILE%" / "Documents" / "Battlefield 2");
        // The scope guard removes the working-folder copy even when a QCOMPARE returns early.
        auto removeRelative = qScopeGuard([] { fs::remove_all(fs::current_path() / "%USERPROFILE%"); });
        QString value = personal;
        // For a prefix of /tmp/x/prefix the Z: row becomes "Z:\tmp\x\prefix\..\zdocs", which leads
        // to /tmp/x/zdocs.
        value.replace("<prefix>", QString::fromStdString(prefix.string()).replace('/', '\\'));
        game.writeRegistry(value.toStdString()).createPerUserDir();
        // The z: entry maps drive Z: to the file system's root, so a Z: value is read as an
        // absolute path.
        fs::create_symlink("/", prefix / "dosdevices" / "z:");

        Form1& form = fixture->show();
        if (perUserBelowPrefix.isEmpty()) {
            QVERIFY(!form.isVisible());
            QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker", errorBox}));
            return;
        }
        QVERIFY(form.isVisible());
        QVERIFY(fixture->dialogs.events.isEmpty());
        // Both sides go through weakly_canonical, so the dosdevices/c: link and any ".." resolve
        // before the paths are compared.
        QCOMPARE(fs::weakly_canonical(form.perUserFolder()),
                 fs::weakly_canonical(prefix / perUserBelowPrefix.toStdString()));
    }

    // A registry file that cannot be read is named with the reason, then
    // the folder is asked for; the window shows only once one is verified.
    void unreadableRegistryFile_data()
    {
        // "device" replaces the file with a link to /dev/zero, which never ends; "oversized" grows
        // the file beyond what the registry reader accepts.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("pick");
        QTest::newRow("user.reg links to a device") << "user.reg" << "device" << true;
        QTest::newRow("user.reg links to a device, picker cancelled") << "user.reg" << "device" << false;
        QTest::newRow("system.reg past the size limit") << "system.reg" << "oversized" << true;
    }
    void unreadableRegistryFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(bool, pick);
        auto& game = fixture->game;
        game.writeRegistry(std::nullopt);
        const fs::path registryFile = game.prefix() / file.toStdString();
        if (kind == "device") {
            fs::remove(registryFile);
            QVERIFY(makeFileLink("/dev/zero", registryFile));
        } else {
            // 1536 × 1024 × 1024 = 1,610,612,736 bytes, made without writing data.
            fs::resize_file(registryFile, 1536ull * 1024 * 1024); // sparse
        }
        const fs::path picked = fixture->folder / "picked";
        fs::create_directories(picked / "mods");
        if (pick)
            fixture->dialogs.pickerAnswers.push_back(picked);
        // Any read of the file fails at once, so a reader that would read
        // it whole shows here as the missing box instead of filling memory.
        platform::FaultHookOverride hook([&](platform::FileOp op, const fs::path& path) {
            return op == platform::FileOp::Read && path == registryFile ? std::make_error_code(std::errc::io_error)
                                                                         : std::error_code();
        });

        Form1& form = fixture->show();
        // Each reason names the file by its full path; the oversized reason ends with the system's
        // own text for file_too_large, so the expected words follow the platform.
        const QString shownFile = QString::fromStdString(registryFile.string());
        const QString tooLarge = QString::fromStdString(std::make_error_code(std::errc::file_too_large).message());
        const QString reason = kind == "device"
                                   ? "Cannot open " + shownFile + ": Not a regular file (a device, pipe, socket or folder)"
                                   : "Cannot read " + shownFile + ": " + tooLarge;
        const QString registryBox = "box: " + reason + " | Could Not Read The Registry";
        // The registry box comes first and the usual fallback sequence follows; the error box is
        // added only when the picker is cancelled.
        QStringList expected{registryBox, selectBox, "picker"};
        if (!pick)
            expected << errorBox;
        QCOMPARE(fixture->dialogs.events, expected);
        QCOMPARE(form.isVisible(), pick);
        if (pick)
            QCOMPARE(form.perUserFolder(), picked);
    }
#endif

    // An error escaping start-up is told in words and leaves no window
    // half set up: it closes as when no folder was verified.
    void errorDuringStartUpCloses_data()
    {
        // Row 0 throws std::bad_alloc and row 1 std::length_error, and both are expected to give
        // the same memory words; row 2's std::runtime_error is shown with its own description.
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("words");
        QTest::newRow("out of memory") << 0 << "Error: not enough memory to finish";
        QTest::newRow("string past its largest size") << 1 << "Error: not enough memory to finish";
        QTest::newRow("error with a description") << 2 << "Error: listing exploded";
    }
    void errorDuringStartUpCloses()
    {
        QFETCH(int, thrown);
        QFETCH(QString, words);
        fixture->game.writeRegistry(std::nullopt);
        // A pick with a "mods" folder makes start-up list the picked folder, which is where the
        // hook throws.
        fixture->dialogs.pickerAnswers.push_back(fixture->folder / "picked");
        fs::create_directories(fixture->folder / "picked" / "mods");
        // Operations other than listing a folder go through with no error, so the throw happens
        // only once the picked folder is listed.
        platform::FaultHookOverride hook([&](platform::FileOp op, const fs::path&) -> std::error_code {
            if (op != platform::FileOp::ListFolder)
                return {};
            if (thrown == 0)
                throw std::bad_alloc();
            if (thrown == 1)
                std::string().reserve(std::string().max_size() + 1);
            throw std::runtime_error("listing exploded");
        });
        Form1& form = fixture->show();
        QVERIFY(!form.isVisible());
        // The error's box has an empty title and comes between the picker and the closing error
        // box.
        QCOMPARE(fixture->dialogs.events, (QStringList{selectBox, "picker", "box: " + words + " | ", errorBox}));
        QCOMPARE(fixture->paneText("txtResults"), QString());
    }

private:
    // Each test owns its fixture through this pointer; init sets it and cleanup resets it.
    std::unique_ptr<WindowFixture> fixture;
};

// QTEST_MAIN gives the program a main that runs every private slot above, including each data row.
QTEST_MAIN(TestDiscovery)
#include "tst_startup.moc"
