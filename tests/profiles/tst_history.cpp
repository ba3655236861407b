// Server history cleaning: the report in file order, the lines kept, the
// silent checks, and the failures with their boxes and status text.

#include "FaultAt.h"
#include "WindowFixture.h"
#include "app/Controls.h"

#include <QComboBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

// Registering FileOp as a metatype lets rewriteFailures keep the file operation to fault as a data
// column.
Q_DECLARE_METATYPE(Vantrim::platform::FileOp)

namespace {

// These lines must survive a clean unchanged, apart from their line ends. A line that starts with
// addServerHistory is kept, and so are the server filter's empty quotes, a favourite and a blank
// line.
const std::string keptLines = "GeneralSettings.setPlayerName \"Player\"\n"
                              "GeneralSettings.setServerFilter \"\" 0 1 1 0 0 0 \"\" 0 64 \"\"\n"
                              "GeneralSettings.addFavouriteServer \"1.1.1.1\" 29900 \"Karkand\"\n"
                              "addServerHistory \"9.9.9.9\" 1 \"at the first character\"\n"
                              "\n";

} // namespace

// Each test drives the whole window: it clicks the clean button, then checks the report pane,
// General.con, the boxes and the status bar.
class TestHistory : public QObject {
    Q_OBJECT

private slots:
    // A fresh window fixture, with its registry written and its per-user folder created, is built
    // before each test, so no profile or pane text carries over between tests.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.writeRegistry().createPerUserDir();
    }
    void cleanup() { fixture.reset(); }

    // Each server-history line is dropped and its field 3 reported, in file
    // order, untrimmed (without a closing quote, to the line's end); every
    // other line stays in place.
    void removesAndReportsInFileOrder()
    {
        // The file mixes CR LF and bare LF line ends, and its last line has no line end. A
        // favourite line whose name holds addServerHistory is removed as well, since only lines
        // starting with that text are kept.
        const fs::path profile = fixture->game.addProfile(
            "0001", "Player",
            "GeneralSettings.addServerHistory \"1.2.3.4\" 29900 \"Gulf of Oman\" 1733990400\r\n" + keptLines
                + "GeneralSettings.addServerHistory \"5.6.7.8\" 29900 \"  Spaced  \" 1\n"
                  // exactly three double quotes: the name runs to the line's end
                  "GeneralSettings.addServerHistory \"7.7.7.7\" 1 \"No closing quote \n"
                  "x.addFavouriteServer \"2.2.2.2\" 80 \"my addServerHistory fav\"\n"
                  "GeneralSettings.addServerHistory \"0.0.0.0\" 1 \"\"\n"
                  "GeneralSettings.setToolTips 1");
        fixture->show();
        selectProfile(0);
        // The pane is filled first to show that a clean replaces the earlier report rather than
        // adding to it.
        setPaneText(fixture->widget<OutputPane>("txtHistory"), "an earlier run's report");

        fixture->click("btnCleanHistory");
        // Each name is reported exactly as it stands: "  Spaced  " keeps its spaces, and the empty
        // name gives "Removed: " on its own.
        QCOMPARE(fixture->paneText("txtHistory"),
                 QStringLiteral("Removed: Gulf of Oman\nRemoved:   Spaced  \nRemoved: No closing quote \n"
                                "Removed: my addServerHistory fav\nRemoved: \n"));
        // The expected file is the kept lines with every LF turned into CR LF. A CR LF is added
        // after the last line, so the rewritten file always ends with one.
        std::string expected;
        for (char c : keptLines + "GeneralSettings.setToolTips 1\n")
            expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        QCOMPARE(readFile(profile / "General.con"), expected);
        // No General.conbak backup file is expected next to the rewritten file.
        QVERIFY(!fs::exists(profile / "General.conbak"));
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);

        // Nothing left to remove: the pane ends empty.
        fixture->click("btnCleanHistory");
        // The second clean finds nothing to remove, so it empties the earlier report and leaves
        // the file as it was.
        QCOMPARE(fixture->paneText("txtHistory"), QString());
        QCOMPARE(readFile(profile / "General.con"), expected);
    }

    // A server-history line without a server name fails the rewrite:
    // "Error", General.con unchanged, the names before it still reported.
    void malformedLineFails()
    {
        // The third line has only two double quotes, so it has no server name. The two lines
        // before it are reported, and Fourth, after it, is not.
        const std::string before = "GeneralSettings.addServerHistory \"1.1.1.1\" 1 \"First\" 2\r\n"
                                   "GeneralSettings.addServerHistory \"2.2.2.2\" 1 \"Second\" 2\r\n"
                                   "GeneralSettings.addServerHistory \"3.3.3.3\" 1\r\n"
                                   "GeneralSettings.addServerHistory \"4.4.4.4\" 1 \"Fourth\" 2\r\n";
        const fs::path profile = fixture->game.addProfile("0001", "Player", before);
        fixture->show();
        selectProfile(0);
        QString during;
        // The status text is recorded while the box is open, because once the job ends it is back
        // to the idle text.
        fixture->dialogs.onMessage = [&](const auto&) { during = fixture->form().statusText(); };

        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->dialogs.events, QStringList{"box: Error | "});
        QCOMPARE(during, QStringLiteral("Cleaning Server History"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
        QCOMPARE(fixture->paneText("txtHistory"), QStringLiteral("Removed: First\nRemoved: Second\n"));
        // The file must be byte for byte what it was, so the names already reported were not
        // written out.
        QCOMPARE(readFile(profile / "General.con"), before);
    }

    void rewriteFailures_data()
    {
        QTest::addColumn<FileOp>("op");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<QString>("box");
        QTest::newRow("settings file gone") << FileOp::OpenRead << true << "box: File Not Found:  | <file>";
        QTest::newRow("replace fails") << FileOp::Replace << false << "box: Error | ";
    }
    void rewriteFailures()
    {
        QFETCH(FileOp, op);
        QFETCH(bool, notFound);
        QFETCH(QString, box);
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        const std::string before = readFile(profile / "General.con");
        fixture->show();
        selectProfile(0);
        // The first entry of the form's profile table is the path that the fault targets and the
        // not-found box names.
        const fs::path file = fixture->form().profileTable().front();
        FaultAt fault(op, file, 1, notFound ? FaultAt::NotFound : FaultAt::Denied);
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->dialogs.events, QStringList{box.replace("<file>", QString::fromStdString(file.string()))});
        QCOMPARE(readFile(profile / "General.con"), before);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // A failed check ends the job before it starts: no status text, the pane
    // untouched, no box, no file written.
    void silentChecks_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("lists not filled yet") << "listing";
        QTest::newRow("no profile selected") << "selection";
        QTest::newRow("settings file removed") << "file";
        QTest::newRow("Profiles folder removed") << "folder";
    }
    void silentChecks()
    {
        QFETCH(QString, missing);
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        fixture->show();
        // The listing and selection rows both skip choosing a profile. The file and folder rows
        // choose profile 0 first and only then remove what they name.
        if (missing != "listing" && missing != "selection")
            selectProfile(0);
        if (missing == "file")
            fs::remove(profile / "General.con");
        if (missing == "folder")
            fs::rename(fixture->game.profilesDir(), fixture->folder / "moved away");
        setPaneText(fixture->widget<OutputPane>("txtHistory"), "kept");
        bool wrote = false;
        // The hook only records whether a file is opened for writing. Its empty error_code lets
        // every operation go ahead.
        platform::FaultHookOverride hook([&](FileOp op, const fs::path&) {
            wrote = wrote || op == FileOp::OpenWrite;
            return std::error_code();
        });
        QString seen;
        // Every status-bar message is appended to seen, so even a message that is shown and then
        // cleared makes the check on seen fail.
        connect(fixture->widget<QStatusBar>("status"), &QStatusBar::messageChanged, this,
                [&](const QString& text) { seen += text; });
        fixture->click("btnCleanHistory");
        QVERIFY(!wrote);
        QCOMPARE(seen, QString());
        QCOMPARE(fixture->paneText("txtHistory"), QStringLiteral("kept"));
        QVERIFY(fixture->dialogs.events.isEmpty());
    }

private:
    // This clicks the centre of the third tab of tabMain, then picks entry k in cmbHistory.
    void selectProfile(int k)
    {
        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(k);
    }

    // The fixture is held through a pointer so that init and cleanup can build and destroy a
    // separate window for each test.
    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
