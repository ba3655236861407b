// The movie tab: the rules of "Rename Movies", repeated Finds, and failures
// that must leave both folders as they were.

#include "WindowFixture.h"
#include "movies/Movies.h"
#include "platform/fence/FileSystem.h"
#include "platform/registry/RegistrySource.h"

#include <QRegularExpression>
#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

// The lines a Find writes to the movie pane when it does, or does not, accept the picked folder.
const QString verified = QStringLiteral("Verified Battlefield 2 Directory");
const QString notVerified = QStringLiteral("Could Not Verify Battlefield 2 Directory");

QString text(const fs::path& path)
{
    // Expected messages render paths through the same platform::pathText the program uses, so
    // separators and encoding match on every platform.
    return QString::fromStdString(platform::pathText(path));
}

} // namespace

class TestMovies : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }
    void cleanup() { fixture.reset(); }

    void renameRules_data()
    {
        // Whether the registry gets an install folder at all; with false the install value is
        // passed as nullopt.
        QTest::addColumn<bool>("installInRegistry");
        // Whether Find is clicked with the install folder picked before Rename.
        QTest::addColumn<bool>("find");
        QTest::addColumn<QString>("moviesBelow"); // "mods", "install" or none
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("pane");
        // One click disables the movies; the second row clicks twice and gets the already-disabled
        // line on the second click.
        QTest::newRow("1: verified, movie folder present")
            << true << true << "mods" << 1 << verified + "\nDisabling Movies\nSuccessfully Disabled Movies";
        QTest::newRow("1 then 3: renamed twice")
            << true << true << "mods" << 2
            << verified + "\nDisabling Movies\nSuccessfully Disabled Movies\nMovies Have Already Been Disabled";
        // With no install folder known and no Find, the pane holds only the request to find the
        // folder, after an empty first line.
        QTest::newRow("2: no folder known") << false << false << "mods" << 1 << "\nPlease Find BF2 Directory First";
        QTest::newRow("3: none below the start-up folder")
            << true << false << "mods" << 1 << "\nMovies Have Already Been Disabled";
        QTest::newRow("3: verified, no movie folder")
            << true << true << "" << 1 << verified + "\nMovies Have Already Been Disabled";
        // The movie folder lies in install/bf2 rather than below mods, and without a Find the pane
        // stays empty.
        QTest::newRow("4: unverified, movie folder present") << true << false << "install" << 1 << "";
    }
    void renameRules()
    {
        QFETCH(bool, installInRegistry);
        QFETCH(bool, find);
        QFETCH(QString, moviesBelow);
        QFETCH(int, clicks);
        QFETCH(QString, pane);
        auto& game = fixture->game;
        game.writeRegistry(std::string(game.documentsText),
                           installInRegistry ? std::optional<std::string>(game.installText) : std::nullopt);
        game.createPerUserDir();
        fs::create_directories(game.installDir() / "mods");
        fs::path movies;
        // The "mods" case builds the movie folder through addMovies, which the success check
        // expects to hold three .bik files.
        if (moviesBelow == "mods")
            movies = game.addMovies();
        if (moviesBelow == "install") {
            movies = game.installDir() / "bf2" / "Movies";
            writeFile(movies / "Intro.bik", "movie");
        }
        // Taken before the window starts, so the failure branch can show that nothing under the
        // install folder moved.
        const QStringList installBefore = snapshot(game.installDir());

        Form1& form = fixture->show();
        if (find) {
            fixture->dialogs.pickerAnswers.push_back(game.installDir());
            fixture->click("btnFindFolder");
            // A verifying Find points the movie search at the install folder's mods subfolder.
            QCOMPARE(form.movieSearchFolder(), game.installDir() / "mods");
        }
        for (int i = 0; i < clicks; ++i)
            fixture->click("btnRenameMovies");

        QCOMPARE(fixture->paneText("txtMovies"), pane);
        // On success the movie folder is gone and a sibling bakMovies holds the same three files.
        if (pane.contains("Successfully")) {
            QVERIFY(!fs::exists(movies));
            QCOMPARE(snapshot(movies.parent_path() / "bakMovies"),
                     (QStringList{"EA.bik BIKi movie EA.bik", "Intro.bik BIKi movie Intro.bik",
                                  "Menu.bik BIKi movie Menu.bik"}));
        } else {
            // Every row that does not succeed, including the unverified row with a real movie
            // folder, must leave the install tree exactly as it was.
            QCOMPARE(snapshot(game.installDir()), installBefore);
        }
        // Rename shows no message box in any of these rows, and the status line is back to its
        // idle text afterwards.
        QVERIFY(fixture->dialogs.boxes.empty());
        QCOMPARE(form.statusText(), Form1::idleText);
    }

    // The pane, bf2Dir and found after a series of picks; "cancel" closes
    // the picker without a folder.
    void repeatedFinds_data()
    {
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("pane");
        // The expected search folder, relative to the test folder; when empty, the value the
        // window started with must be kept.
        QTest::addColumn<QString>("searchFolder"); // below the test folder; "" = the start-up value
        QTest::newRow("verified") << QStringList{"install"} << verified << "install/mods";
        // other holds no folder named mods, but oldmods_backup, whose name contains "mods", is
        // taken as the search folder.
        QTest::newRow("name contains mods") << QStringList{"other"} << verified << "other/oldmods_backup";
        QTest::newRow("no match") << QStringList{"plain"} << notVerified << "";
        // caps holds only Mods and MODS. Neither is accepted, so the match on "mods" is
        // case-sensitive.
        QTest::newRow("capitals only") << QStringList{"caps"} << notVerified << "";
        // Picking the mods folder itself fails, since its only child, bf2, has no "mods" in its
        // name.
        QTest::newRow("picked the mods folder itself") << QStringList{"install/mods"} << notVerified << "";
        QTest::newRow("cancelled") << QStringList{"cancel"} << "" << "";
        // A later Find that fails or is cancelled keeps the earlier result: the pane still holds
        // just the verified line and the search folder is unchanged.
        QTest::newRow("verified, then no match") << QStringList{"install", "plain"} << verified << "install/mods";
        QTest::newRow("verified, then cancelled") << QStringList{"install", "cancel"} << verified << "install/mods";
        QTest::newRow("verified twice") << QStringList{"install", "other"} << verified << "other/oldmods_backup";
        QTest::newRow("no match, then verified") << QStringList{"plain", "install"} << verified << "install/mods";
    }
    void repeatedFinds()
    {
        QFETCH(QStringList, picks);
        QFETCH(QString, pane);
        QFETCH(QString, searchFolder);
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        const fs::path root = fixture->folder.path();
        // plain holds other game-like folders but nothing named with "mods", so it counts as no
        // match.
        for (const char* folder : {"install/mods/bf2", "plain/Profiles", "plain/LogoCache", "caps/Mods", "caps/MODS",
                                   "other/Profiles", "other/oldmods_backup"})
            fs::create_directories(root / folder);

        Form1& form = fixture->show();
        // Kept to check that failed or cancelled Finds leave the search folder where it started.
        const fs::path startUp = form.movieSearchFolder();
        for (const QString& pick : picks) {
            fixture->dialogs.pickerAnswers.push_back(
                pick == "cancel" ? std::nullopt : std::optional<fs::path>(root / pick.toStdString()));
            fixture->click("btnFindFolder");
        }

        QCOMPARE(fixture->paneText("txtMovies"), pane);
        QCOMPARE(form.movieSearchFolder(), searchFolder.isEmpty() ? startUp : root / searchFolder.toStdString());
        // The verified flag must be set exactly in the rows where a search folder is expected.
        QCOMPARE(form.installFolderVerified(), !searchFolder.isEmpty());
        // Each pick opens the picker once, and no other dialog appears.
        QCOMPARE(fixture->dialogs.events, QStringList(picks.size(), "picker"));
    }

    void findThatCannotReadThePickedFolder_data()
    {
        QTest::addColumn<bool>("earlierSuccess");
        QTest::newRow("first Find") << false;
        QTest::newRow("after a success") << true;
    }
    void findThatCannotReadThePickedFolder()
    {
        QFETCH(bool, earlierSuccess);
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        fs::create_directories(game.installDir() / "mods");
        const fs::path unreadable = fixture->folder / "unreadable";
        // The folder does hold a mods child, so the only thing that makes this Find fail is the
        // refused listing.
        fs::create_directories(unreadable / "mods");

        Form1& form = fixture->show();
        if (earlierSuccess) {
            fixture->dialogs.pickerAnswers.push_back(game.installDir());
            fixture->click("btnFindFolder");
        }
        const fs::path searchBefore = form.movieSearchFolder();
        // Only listing this exact folder is refused; every other file operation goes through
        // untouched.
        platform::FaultHookOverride hook([&](platform::FileOp op, const fs::path& path) {
            return op == platform::FileOp::ListFolder && path == unreadable
                       ? std::make_error_code(std::errc::permission_denied)
                       : std::error_code();
        });
        fixture->dialogs.pickerAnswers.push_back(unreadable);
        fixture->click("btnFindFolder");

        // The pane holds only the read error, while the search folder and the verified flag stay
        // as they were: false on a first Find, true after an earlier success.
        QCOMPARE(fixture->paneText("txtMovies"), "Could Not Read " + text(unreadable) + ": Permission denied");
        QCOMPARE(form.movieSearchFolder(), searchBefore);
        QCOMPARE(form.installFolderVerified(), earlierSuccess);
    }

    // On Windows a refused rename adds the advice to start Vantrim as
    // administrator, since Windows protects the install folder; a name
    // already taken adds nothing.
    void failedRenameChangesNothing_data()
    {
        // "files" puts Old.bik in an existing bakMovies, "nothing" makes bakMovies empty, and an
        // empty value leaves it absent.
        QTest::addColumn<QString>("disabledHolds"); // "files", "nothing" or none
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("onWindows");
        QTest::newRow("disabled folder exists with files") << "files" << false << false;
        QTest::newRow("empty disabled folder exists") << "nothing" << false << false;
        QTest::newRow("rename refused") << "" << true << false;
        QTest::newRow("rename refused on Windows") << "" << true << true;
        QTest::newRow("disabled folder exists, on Windows") << "files" << false << true;
    }
    void failedRenameChangesNothing()
    {
        QFETCH(QString, disabledHolds);
        QFETCH(bool, refused);
        QFETCH(bool, onWindows);
        // Makes the program see itself as running on Windows or not for this row.
        const platform::SystemFactsOverride facts({onWindows, false});
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        const fs::path movies = game.addMovies();
        const fs::path disabled = movies.parent_path() / "bakMovies";
        if (disabledHolds == "files")
            writeFile(disabled / "Old.bik", "an older backup");
        if (disabledHolds == "nothing")
            fs::create_directories(disabled);
        const QStringList before = snapshot(movies.parent_path());

        fixture->show();
        fixture->dialogs.pickerAnswers.push_back(game.installDir());
        fixture->click("btnFindFolder");
        // Set after the Find, so only the rename of the movie folder during Rename is refused.
        platform::FaultHookOverride hook([&](platform::FileOp op, const fs::path& path) {
            return refused && op == platform::FileOp::Rename && path == movies
                       ? std::make_error_code(std::errc::permission_denied)
                       : std::error_code();
        });
        fixture->click("btnRenameMovies");

        // An existing bakMovies blocks the rename even when it is empty. The administrator advice
        // is added only when the rename was refused on Windows, so the last row gets none.
        const QString reason = refused ? text(movies) + ": Permission denied" : text(disabled) + " already exists";
        const QString advice = refused && onWindows ? "\nWindows Protects The Game's Folder, So Vantrim Must Be Started "
                                                      "With \"Run as administrator\" To Disable Movies."
                                                    : "";
        QCOMPARE(fixture->paneText("txtMovies"),
                 verified + "\nDisabling Movies\nCould Not Disable Movies: " + reason + advice);
        // The whole folder holding Movies, including any older backup, must look exactly as it did
        // before.
        QCOMPARE(snapshot(movies.parent_path()), before);
    }

    // The subfolder the "mods" rule selects is a link to an outside folder
    // holding bf2/Movies: at "mods" itself, or under another name listed
    // before the real "mods". Rename goes through no link: nothing changes
    // inside or outside, and the pane names the link.
    void modsRuleSelectsALink_data()
    {
        QTest::addColumn<bool>("realModsToo");
        QTest::newRow("mods is a link") << false;
        QTest::newRow("a link listed before mods") << true;
    }
    void modsRuleSelectsALink()
    {
        QFETCH(bool, realModsToo);
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        const fs::path outside = fixture->folder / "outside";
        // The outside folder holds a bf2/Movies tree, so following the link would find a movie
        // folder to rename.
        writeFile(outside / "bf2" / "Movies" / "Intro.bik", "outside movie");
        const fs::path install = game.installDir();
        fs::create_directories(install);
        fs::path link = install / "mods";
        if (realModsToo) {
            game.addMovies();
            // Listing order is the file system's own: links with other
            // names containing "mods" are added until one lists first.
            for (const char* name : {"oldmods", "mods_old", "mods2", "xmods", "mods.bak", "amods", "zmods", "mods-1"}) {
                LINK_OR_SKIP(makeFolderLink(outside, install / name));
                // When no subfolder is found this gives an empty path, which is_symlink reports as
                // no link, so the loop tries the next name.
                link = movies::firstModsSubfolder(install).value_or(fs::path());
                if (fs::is_symlink(link))
                    break;
            }
            QVERIFY2(fs::is_symlink(link), "no link lists before mods");
        } else {
            LINK_OR_SKIP(makeFolderLink(outside, link));
        }
        const QStringList outsideBefore = snapshot(outside);
        const QStringList installBefore = snapshot(install);

        fixture->show();
        fixture->dialogs.pickerAnswers.push_back(install);
        fixture->click("btnFindFolder");
        fixture->click("btnRenameMovies");

        QCOMPARE(snapshot(outside), outsideBefore);
        QCOMPARE(snapshot(install), installBefore);
        // The failure names both the link and the folder it leads to, and states that nothing was
        // changed.
        QCOMPARE(fixture->paneText("txtMovies"), verified + "\nDisabling Movies\nCould Not Disable Movies: "
                                                     + text(link) + " is a link to " + text(outside)
                                                     + ". Nothing was changed.");
        // Besides the pane text, exactly one message box is shown for the link.
        QCOMPARE(fixture->dialogs.boxes.size(), std::size_t(1));
    }

    // "bf2" and "Movies" found as the game finds them: the exact name, else
    // the one entry equal to it ignoring case. Several such entries and none
    // exact: nothing is renamed and the pane names them. Each movie folder
    // holds a file naming it, to tell which one was renamed.
    void movieFolderInAnyCase_data()
    {
        // Each listed folder gets an Intro.bik whose text is that folder's own relative name, such
        // as "BF2/Movies".
        QTest::addColumn<QStringList>("folders"); // below the install folder's mods
        QTest::addColumn<QString>("renamed");     // the folder renamed; empty: none
        QTest::addColumn<QString>("failure");     // after "Could Not Disable Movies: <mods>"
        QTest::newRow("bf2/movies") << QStringList{"bf2/movies"} << "bf2/movies" << "";
        QTest::newRow("bf2/MOVIES") << QStringList{"bf2/MOVIES"} << "bf2/MOVIES" << "";
        QTest::newRow("BF2/Movies") << QStringList{"BF2/Movies"} << "BF2/Movies" << "";
        QTest::newRow("Bf2/mOVIEs") << QStringList{"Bf2/mOVIEs"} << "Bf2/mOVIEs" << "";
#ifndef _WIN32 // Windows holds one name in one case only
        QTest::newRow("exact Movies beside movies")
            << QStringList{"bf2/movies", "bf2/Movies"} << "bf2/Movies" << "";
        QTest::newRow("exact bf2 beside BF2") << QStringList{"BF2/Movies", "bf2/Movies"} << "bf2/Movies" << "";
        // Two case variants of Movies with no exact Movies among them: nothing is renamed, and the
        // failure names both, added after bf2's path.
        QTest::newRow("movies and MOVIES")
            << QStringList{"bf2/movies", "bf2/MOVIES"} << "" << "/bf2: MOVIES, movies differ only in case";
        QTest::newRow("BF2 and Bf2")
            << QStringList{"Bf2/Movies", "BF2/movies"} << "" << ": BF2, Bf2 differ only in case";
        // A bakMovies in any case counts as taken, so the rename stops with that name in the
        // message.
        QTest::newRow("disabled name taken in another case")
            << QStringList{"bf2/Movies", "bf2/BAKMOVIES"} << "" << "/bf2/BAKMOVIES already exists";
#endif
    }
    void movieFolderInAnyCase()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, renamed);
        QFETCH(QString, failure);
        auto& game = fixture->game;
        game.writeRegistry().createPerUserDir();
        const fs::path mods = game.installDir() / "mods";
        for (const QString& folder : folders)
            writeFile(mods / folder.toStdString() / "Intro.bik", folder.toStdString());
        const QStringList before = snapshot(mods);

        fixture->show();
        fixture->dialogs.pickerAnswers.push_back(game.installDir());
        fixture->click("btnFindFolder");
        fixture->click("btnRenameMovies");

        if (renamed.isEmpty()) {
            QCOMPARE(fixture->paneText("txtMovies"),
                     verified + "\nDisabling Movies\nCould Not Disable Movies: " + text(mods) + failure);
            QCOMPARE(snapshot(mods), before);
            return;
        }
        QCOMPARE(fixture->paneText("txtMovies"), verified + "\nDisabling Movies\nSuccessfully Disabled Movies");
        const fs::path moved = mods / renamed.toStdString();
        // The renamed folder's file lands in bakMovies beside it. For "BF2/Movies" that is
        // mods/BF2/bakMovies/Intro.bik, still reading "BF2/Movies".
        QCOMPARE(readFile(moved.parent_path() / "bakMovies" / "Intro.bik"), renamed.toStdString());
        QStringList after = before;
        const QString parent = QString::fromStdString(moved.parent_path().filename().string());
        // Only the start of each snapshot line is rewritten, so a line for bf2/MOVIES/Intro.bik
        // becomes bf2/bakMovies/Intro.bik while the file text it records stays as before. The list
        // is then sorted before it is compared.
        after.replaceInStrings(QRegularExpression("^" + QRegularExpression::escape(renamed) + "\\b"),
                               parent + "/bakMovies");
        after.sort();
        QCOMPARE(snapshot(mods), after);
    }

private:
    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestMovies)
#include "tst_moviestab.moc"
