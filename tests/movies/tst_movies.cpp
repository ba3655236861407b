// The movie jobs as a command line or the window runs them: how each ends,
// and the "mods" rule they and start-up share.

#include "FaultAt.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "movies/MovieJobs.h"
#include "movies/Movies.h"
#include "platform/fence/FileSystem.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
using platform::JobOutcome;
namespace fs = std::filesystem;

// JobOutcome is registered as a metatype so the data-driven tests below can carry it as a column
// through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Vantrim::platform::JobOutcome)

class TestMovies : public QObject {
    Q_OBJECT

private slots:
    // The expected folder is taken from listSubfolders' own first entry rather than a fixed name,
    // so the test holds whatever order that listing yields for "mods", "bf2mods" and "modsx".
    void firstOfTwoCandidatesWins()
    {
        TestFolder folder;
        const fs::path picked = folder / "picked";
        for (const char* subfolder : {"mods", "bf2mods", "modsx"})
            fs::create_directories(picked / subfolder);
        platform::FileFailure failure;
        // The failure filled in by the listing is not checked here; only the order of the returned
        // entries matters.
        const auto listed = platform::listSubfolders(picked, failure);
        QCOMPARE(movies::firstModsSubfolder(picked), std::optional<fs::path>(listed.front()));
    }

    // "Find BF2 Folder"'s check: a folder with a "mods" subfolder is
    // verified; without one, an earlier success in the run still counts.
    void checkInstallFolder_data()
    {
        QTest::addColumn<bool>("hasMods");
        QTest::addColumn<bool>("verifiedBefore");
        QTest::addColumn<JobOutcome>("outcome");
        QTest::addColumn<QString>("report");
        QTest::newRow("mods") << true << false << JobOutcome::Done << "Verified Battlefield 2 Directory";
        QTest::newRow("no mods") << false << false << JobOutcome::NotStarted << "Could Not Verify Battlefield 2 Directory";
        // An earlier success in the run makes this folder count as verified for the outcome and
        // the report, although it has no "mods" of its own.
        QTest::newRow("no mods, verified before") << false << true << JobOutcome::Done << "Verified Battlefield 2 Directory";
    }
    void checkInstallFolder()
    {
        QFETCH(bool, hasMods);
        QFETCH(bool, verifiedBefore);
        QFETCH(JobOutcome, outcome);
        QFETCH(QString, report);
        TestFolder folder;
        const fs::path picked = folder / "picked";
        // Without "mods" the picked folder still holds a subfolder, "other", so the check meets a
        // folder that is not empty but lacks "mods".
        fs::create_directories(picked / (hasMods ? "mods" : "other"));
        RecordingSink sink;
        // The report is seeded and then compared whole against one line, which shows that the
        // check replaces the report's text rather than appending to it.
        sink.report = "earlier lines";
        const movies::FolderCheck check = movies::checkInstallFolder(picked, verifiedBefore, sink);
        QCOMPARE(check.result.outcome, outcome);
        QCOMPARE(sink.report, report);
        // A folder is returned only when "mods" exists: in the "no mods, verified before" row the
        // outcome is Done, yet no folder is returned.
        QCOMPARE(check.verified.has_value(), hasMods);
        if (hasMods) {
            QCOMPARE(check.verified->root, picked);
            QCOMPARE(check.verified->subfolder, fs::path("mods"));
        }
    }

    // How "Rename Movies" ends, for each rule, with the lines it adds.
    void renameMovies_data()
    {
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("root");      // "": none known
        QTest::addColumn<QStringList>("folders"); // below the root's "mods"
        QTest::addColumn<JobOutcome>("outcome");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("renameError"); // 0: the rename works
        QTest::newRow("renamed") << true << "install" << QStringList{"bf2/Movies"} << JobOutcome::Done
                                 << "\nDisabling Movies\nSuccessfully Disabled Movies" << 0;
        QTest::newRow("already disabled") << true << "install" << QStringList{"bf2/bakMovies"} << JobOutcome::Done
                                          << "\nMovies Have Already Been Disabled" << 0;
        QTest::newRow("no folder known") << false << "" << QStringList{} << JobOutcome::NotStarted
                                         << "\nPlease Find BF2 Directory First" << 0;
        // A known root that was never verified gives NotStarted with an empty report, unlike the
        // row where no folder is known at all.
        QTest::newRow("not verified") << false << "install" << QStringList{"bf2/Movies"} << JobOutcome::NotStarted << "" << 0;
        // With both "Movies" and "bakMovies" present, the rename cannot take the backup name and
        // the job ends Incomplete.
        QTest::newRow("both names taken") << true << "install" << QStringList{"bf2/Movies", "bf2/bakMovies"}
                                          << JobOutcome::Incomplete << "\nDisabling Movies\nCould Not Disable Movies: " << 0;
        // An overlay whose lower layer holds the folder refuses its rename:
        // the report says why and what to do instead.
        QTest::newRow("on an overlay") << true << "install" << QStringList{"bf2/Movies"} << JobOutcome::Incomplete
                                       << "\nDisabling Movies\nCould Not Disable Movies: " << EXDEV;
    }
    void renameMovies()
    {
        QFETCH(bool, verified);
        QFETCH(QString, root);
        QFETCH(QStringList, folders);
        QFETCH(JobOutcome, outcome);
        QFETCH(QString, report);
        QFETCH(int, renameError);
        TestFolder folder;
        const fs::path install = root.isEmpty() ? fs::path() : folder / root.toStdString();
        for (const QString& below : folders)
            fs::create_directories(install / "mods" / below.toStdString());
        std::optional<FaultAt> refused;
        // Only a row with a nonzero renameError injects a fault: the rename of that Movies path
        // fails with renameError as a generic errno code.
        if (renameError)
            refused.emplace(platform::FileOp::Rename, install / "mods" / "bf2" / "Movies", 1,
                            std::error_code(renameError, std::generic_category()));
        RecordingSink sink;
        // The subfolder is "mods" only when a root is known; with no root, both the root and the
        // subfolder are empty paths.
        const platform::JobResult result = movies::renameMovies(verified, {install, root.isEmpty() ? fs::path() : "mods"}, sink);
        QCOMPARE(result.outcome, outcome);
        // An empty expected report requires that nothing was written; otherwise only the prefix is
        // compared, because failure rows go on with an error text after the colon.
        QVERIFY2(report.isEmpty() ? sink.report.isEmpty() : sink.report.startsWith(report), qPrintable(sink.report));
        QVERIFY(sink.messages.empty());
        // The overlay hint appears exactly when the rename fails with EXDEV, and never in the
        // other rows.
        QCOMPARE(sink.report.contains("Lies On An Overlay File System"), renameError == EXDEV);
        // The "already disabled" row is left out because "bakMovies" was there from the start;
        // here it must have come from the rename.
        if (outcome == JobOutcome::Done && folders.contains("bf2/Movies"))
            QVERIFY(platform::folderExists(install / "mods" / "bf2" / "bakMovies"));
    }
};

QTEST_MAIN(TestMovies)
#include "tst_movies.moc"
