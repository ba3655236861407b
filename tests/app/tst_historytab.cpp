// Server history cleaning: the report in file order, the lines kept, the
// silent checks, and the failures with their boxes and status text.

#include "FaultAt.h"
#include "Prerequisite.h"
#include "WindowFixture.h"
#include "app/Controls.h"

#include <QComboBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;
using fixtures::FixtureBuilder;

Q_DECLARE_METATYPE(Vantrim::platform::FileOp)
Q_DECLARE_METATYPE(std::error_code)

namespace {

const std::string keptLines = "GeneralSettings.setPlayerName \"Player\"\n"
                              "GeneralSettings.setServerFilter \"\" 0 1 1 0 0 0 \"\" 0 64 \"\"\n"
                              "GeneralSettings.addFavouriteServer \"1.1.1.1\" 29900 \"Karkand\"\n"
                              // a name in quotes never makes a line a history line
                              "GeneralSettings.addFavouriteServer \"2.2.2.2\" 29900 \"addServerHistory Club\"\n"
                              "addServerHistory \"9.9.9.9\" 1 \"at the first character\"\n"
                              "\n";

#ifndef _WIN32
// A tmpfs of `size` mounted on `folder` (created if needed) in a mount
// namespace of the calling thread's own, unmounted when destroyed. Needs the
// right to mount (root, as in CI); mounted() tells whether it was.
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, const char* size) : folder_(folder)
    {
        fs::create_directories(folder);
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::unshare(CLONE_NEWNS) != 0)
            reason_ = "unshare: " + std::string(std::strerror(errno));
        else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason_ = "making mounts private: " + std::string(std::strerror(errno));
        else if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
            reason_ = "mount: " + std::string(std::strerror(errno));
        else
            mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString reason() const { return QString::fromStdString(reason_); }
    std::uintmax_t freeBytes() const { return fs::space(folder_).available; }

private:
    fs::path folder_;
    std::string reason_;
    bool mounted_ = false;
};
#endif

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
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
        const fs::path profile = fixture->game.addProfile(
            "0001", "Player",
            "GeneralSettings.addServerHistory \"1.2.3.4\" 29900 \"Gulf of Oman\" 1733990400\r\n" + keptLines
                + "GeneralSettings.addServerHistory \"5.6.7.8\" 29900 \"  Spaced  \" 1\n"
                  // exactly three double quotes: the name runs to the line's end
                  "GeneralSettings.addServerHistory \"7.7.7.7\" 1 \"No closing quote \n"
                  "GeneralSettings.addServerHistory \"0.0.0.0\" 1 \"\"\n"
                  "GeneralSettings.setToolTips 1");
        fixture->show();
        selectProfile(0);
        setPaneText(fixture->widget<OutputPane>("txtHistory"), "an earlier run's report");

        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->paneText("txtHistory"),
                 QStringLiteral("Removed: Gulf of Oman\nRemoved:   Spaced  \nRemoved: No closing quote \n"
                                "Removed: \n"));
        std::string expected;
        for (char c : keptLines + "GeneralSettings.setToolTips 1\n")
            expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
        QCOMPARE(readFile(profile / "General.con"), expected);
        QVERIFY(!temporaryLeftBeside(profile / "General.con"));
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);

        // Nothing left to remove: the pane ends empty.
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->paneText("txtHistory"), QString());
        QCOMPARE(readFile(profile / "General.con"), expected);
    }

    // A server-history line without a server name fails the rewrite:
    // "Error", General.con unchanged and said to be, the names before it
    // still reported, and no copy left behind.
    void malformedLineFails()
    {
        const std::string before = "GeneralSettings.addServerHistory \"1.1.1.1\" 1 \"First\" 2\r\n"
                                   "GeneralSettings.addServerHistory \"2.2.2.2\" 1 \"Second\" 2\r\n"
                                   "GeneralSettings.addServerHistory \"3.3.3.3\" 1\r\n"
                                   "GeneralSettings.addServerHistory \"4.4.4.4\" 1 \"Fourth\" 2\r\n";
        const fs::path profile = fixture->game.addProfile("0001", "Player", before);
        fixture->show();
        selectProfile(0);
        QString during;
        fixture->dialogs.onMessage = [&](const auto&) { during = fixture->form().statusText(); };

        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->dialogs.events, QStringList{"box: Error | "});
        QCOMPARE(during, QStringLiteral("Cleaning Server History"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
        QCOMPARE(fixture->paneText("txtHistory"),
                 QStringLiteral("Removed: First\nRemoved: Second\nGeneral.con Was Not Changed\n"));
        QCOMPARE(readFile(profile / "General.con"), before);
        QVERIFY(!temporaryLeftBeside(profile / "General.con"));
    }

    // A failed rewrite's box advises on its reason; the pane says that
    // General.con was not changed unless it was (only making the change
    // lasting failed), and no copy is left behind.
    void rewriteFailures_data()
    {
        QTest::addColumn<FileOp>("op");
        QTest::addColumn<QString>("on"); // "file", "copy" or "folder"
        QTest::addColumn<std::error_code>("error");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("changed");
        const auto errc = [](std::errc code) { return std::make_error_code(code); };
        QTest::newRow("settings file gone") << FileOp::OpenRead << "file" << errc(std::errc::no_such_file_or_directory)
                                            << "box: File Not Found:  | <file>" << false;
        QTest::newRow("replace denied") << FileOp::Replace << "file" << errc(std::errc::permission_denied)
                                        << "box: Error\nYou do not have permission to change these files. | " << false;
        QTest::newRow("copy busy") << FileOp::Write << "copy" << errc(std::errc::device_or_resource_busy)
                                   << "box: Error\nClose Battlefield 2 And Try Again. | " << false;
        QTest::newRow("disk full") << FileOp::Write << "copy" << errc(std::errc::no_space_on_device)
                                   << "box: Error\nThe disk is full. Free some space and try again. | " << false;
        QTest::newRow("input/output error") << FileOp::Sync << "copy" << errc(std::errc::io_error) << "box: Error | "
                                            << false;
#ifdef _WIN32 // Windows flushes the renamed file again, which writes the rename through
        QTest::newRow("file flush fails after the replace")
            << FileOp::Sync << "file" << errc(std::errc::io_error) << "box: Error | " << true;
#else // the rename lasts once its folder is flushed
        QTest::newRow("folder flush fails after the replace")
            << FileOp::Sync << "folder" << errc(std::errc::io_error) << "box: Error | " << true;
#endif
    }
    void rewriteFailures()
    {
        QFETCH(FileOp, op);
        QFETCH(QString, on);
        QFETCH(std::error_code, error);
        QFETCH(QString, box);
        QFETCH(bool, changed);
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        const std::string before = readFile(profile / "General.con");
        fixture->show();
        selectProfile(0);
        const fs::path file = fixture->form().profileTable().front();
        std::optional<FaultAt> fault;
        if (on == "copy")
            fault.emplace(op, TemporaryOf{file}, 1, error);
        else
            fault.emplace(op, on == "file" ? file : file.parent_path(), 1, error);
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->dialogs.events, QStringList{box.replace("<file>", QString::fromStdString(file.string()))});
        QCOMPARE(readFile(profile / "General.con") == before, !changed);
        QVERIFY(!temporaryLeftBeside(profile / "General.con"));
        const QString pane = fixture->paneText("txtHistory");
        const bool failed = box.startsWith("box: Error");
        QVERIFY2(pane.endsWith("General.con Was Not Changed\n") == (failed && !changed), qPrintable(pane));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // On a full disk the rewrite fails, General.con stays whole, and its
    // partial copy does not stay to hold the space the next job needs: an
    // account copy of small files onto the same profile then works. The disk
    // is a small tmpfs, mounted in a mount namespace of this test's own.
    void fullDiskLeavesRoomForTheNextJob()
    {
#ifdef _WIN32
        QSKIP("a small file system is mounted only on Linux");
#else
        const fs::path perUser = fixture->game.perUserDir();
        SmallDisk disk(perUser, "200k");
        NEED_OR_SKIP(disk.mounted(), "cannot mount a small tmpfs: " + disk.reason());

        // Two history lines, then far more kept lines than the disk has room
        // for a second time.
        std::string big = FixtureBuilder::historyLine({"1.1.1.1", "29900", "First"}) + "\r\n"
                          + FixtureBuilder::historyLine({"2.2.2.2", "29900", "Second"}) + "\r\n";
        for (int i = 0; big.size() < 110 * 1024; ++i)
            big += "GeneralSettings.setSomething " + std::to_string(i) + " \"kept to fill the disk\"\r\n";
        const fs::path target = fixture->game.addProfile("0001", "Player", big);
        const fs::path source = fixture->game.addProfile("0002", "Other", "GeneralSettings.setPlayerName \"Other\"\r\n");
        for (const char* name : {"Video.con", "Audio.con", "Controls.con"})
            writeFile(source / name, std::string("small ") + name + "\r\n");
        QVERIFY2(disk.freeBytes() < big.size(), "the disk must have no room for a second copy");

        fixture->show();
        selectProfile(0);
        const auto* history = fixture->widget<QComboBox>("cmbHistory");
        const int player = history->findText("Player");
        const int other = history->findText("Other");
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(player);
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(fixture->dialogs.boxes[0].text, QStringLiteral("Error\nThe disk is full. Free some space and try again."));
        QVERIFY2(fixture->dialogs.boxes[0].details.contains("/.General.con.vantrim-"), qPrintable(fixture->dialogs.boxes[0].details));
        QCOMPARE(fixture->paneText("txtHistory"),
                 QStringLiteral("Removed: First\nRemoved: Second\nGeneral.con Was Not Changed\n"));
        QVERIFY(readFile(target / "General.con") == big);
        QVERIFY(!temporaryLeftBeside(target / "General.con"));

        // Update Profile from 0002 onto 0001: every file copied.
        fixture->widget<QComboBox>("cmbSrcProf")->setCurrentIndex(other);
        fixture->widget<QComboBox>("cmbDestProf")->setCurrentIndex(player);
        fixture->click("btnUpdateProf");
        QCOMPARE(fixture->dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(fixture->paneText("txtAccount").count("Moved File: "), 4);
        for (const char* name : {"General.con", "Video.con", "Audio.con", "Controls.con"})
            QCOMPARE(readFile(target / name), readFile(source / name));
#endif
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
        if (missing != "listing" && missing != "selection")
            selectProfile(0);
        if (missing == "file")
            fs::remove(profile / "General.con");
        if (missing == "folder")
            fs::rename(fixture->game.profilesDir(), fixture->folder / "moved away");
        setPaneText(fixture->widget<OutputPane>("txtHistory"), "kept");
        bool wrote = false;
        platform::FaultHookOverride hook([&](FileOp op, const fs::path&) {
            wrote = wrote || op == FileOp::OpenWrite;
            return std::error_code();
        });
        QString seen;
        connect(fixture->widget<QStatusBar>("status"), &QStatusBar::messageChanged, this,
                [&](const QString& text) { seen += text; });
        fixture->click("btnCleanHistory");
        QVERIFY(!wrote);
        QCOMPARE(seen, QString());
        QCOMPARE(fixture->paneText("txtHistory"), QStringLiteral("kept"));
        QVERIFY(fixture->dialogs.events.isEmpty());
    }

private:
    void selectProfile(int k)
    {
        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(k);
    }

    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestHistory)
#include "tst_historytab.moc"
