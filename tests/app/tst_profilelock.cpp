// Two writers on one profile: a rewrite or copy that finds another copy of
// the program changing the profile waits for it, and when it does not finish
// in time changes nothing and says the profile is in use; the other's work,
// its temporary copy of General.con included, is left whole.
//
// The other copy is a second process (this test program run again with
// --hold-lock <folder> <milliseconds>, holding the profile's lock) or a
// second window in this process whose job starts while the first window's
// rewrite is writing.

#include "FaultAt.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "platform/fence/FolderLock.h"
#include "profiles/AccountCopy.h"
#include "profiles/History.h"
#include "profiles/ProfileReport.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QThread>

#include <cstdio>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

namespace {

const std::string settings = "GeneralSettings.addFavouriteServer \"1.1.1.1\" 29900 \"Karkand\"\r\n"
                             "GeneralSettings.addServerHistory \"1.2.3.4\" 29900 \"Gulf of Oman\" 1\r\n";
// The same after the history is cleaned.
const std::string cleaned = "GeneralSettings.addFavouriteServer \"1.1.1.1\" 29900 \"Karkand\"\r\n";
// The other copy's temporary copy of General.con, half written, and its name.
const std::string othersCopy = "GeneralSettings.addFavouriteServer \"5.5.5.5\" 16567 \"Other\"\r\n";
const char* const othersCopyName = ".General.con.vantrim-Other1.tmp";

// The other process: holds the lock of `folder` for `milliseconds`.
int holdLock(const QString& folder, int milliseconds)
{
    platform::FileFailure failure;
    const platform::OpenFolder open = platform::OpenFolder::open(folder.toStdWString(), failure);
    const platform::FolderLock lock = platform::FolderLock::take(open, failure, std::chrono::milliseconds(0));
    if (failure || !lock.held())
        return 1;
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    QThread::msleep(static_cast<unsigned long>(milliseconds));
    return 0;
}

} // namespace

class TestProfileLock : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture = std::make_unique<WindowFixture>(); }
    void cleanup() { fixture.reset(); }

    // Another process holds the profile: held past the wait, the job changes
    // nothing and tells why; let go within it, the job waits and then does
    // its work.
    void otherProcessHoldsProfile_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("holdFor");
        QTest::newRow("rewrite, held throughout") << "rewrite" << 6000;
        QTest::newRow("rewrite, let go in time") << "rewrite" << 700;
        QTest::newRow("copy, held throughout") << "copy" << 6000;
        QTest::newRow("copy, let go in time") << "copy" << 700;
    }
    void otherProcessHoldsProfile()
    {
        QFETCH(QString, job);
        QFETCH(int, holdFor);
        const fs::path root = fixture->game.perUserDir();
        const fs::path profile = fixture->game.addProfile("0001", "Player", settings);
        const fs::path source = fixture->game.addProfile("0002", "Other", cleaned);
        writeFile(profile / othersCopyName, othersCopy);
        const bool heldThroughout = holdFor > int(platform::FolderLock::defaultWait.count());

        QProcess other;
        other.start(QCoreApplication::applicationFilePath(),
                    {"--hold-lock", QString::fromStdWString(profile.wstring()), QString::number(holdFor)});
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readAll().trimmed(), QByteArray("held"));
        QElapsedTimer waited;
        waited.start();

        platform::FileFailure failure;
        if (job == "rewrite") {
            profiles::HistoryLineHandler handler([](std::string_view) {});
            const profiles::SettingsResult result = profiles::RewriteSettingsFile(root, profile / "General.con", handler);
            QCOMPARE(result.outcome, heldThroughout ? profiles::Outcome::InUse : profiles::Outcome::Done);
            failure = result.failure;
        } else {
            int copied = 0;
            failure = profiles::copyAccountSettings(root, source, profile,
                                                    {.copied = [&](const fs::path&) { ++copied; },
                                                     .failed = [](const fs::path&, const fs::path&,
                                                                  const platform::FileFailure&) {}});
            QCOMPARE(copied, heldThroughout ? 0 : 1); // the source holds General.con of the set
        }
        if (heldThroughout) {
            QCOMPARE(failure.op, FileOp::LockFolder);
            QCOMPARE(failure.path, profile);
            QCOMPARE(readFile(profile / "General.con"), settings);
            QCOMPARE(readFile(profile / othersCopyName), othersCopy);
            QVERIFY(waited.elapsed() >= platform::FolderLock::defaultWait.count() - 100);
        } else {
            QVERIFY(!failure);
            QCOMPARE(readFile(profile / "General.con"), cleaned);
            QVERIFY(waited.elapsed() >= holdFor - 300); // it waited for the other to finish
        }
        if (heldThroughout)
            other.kill();
        QVERIFY(other.waitForFinished(10000));
        if (!heldThroughout)
            QCOMPARE(other.exitCode(), 0);
    }

    // Two windows of one process: the second window's job starts while the
    // first window is cleaning the history of the same profile. It waits,
    // changes nothing and says the profile is in use; the first window's
    // change is the one in the file, reported as it was made.
    void secondWindowWaitsForFirst_data()
    {
        QTest::addColumn<QString>("secondJob");
        QTest::newRow("Apply Changes") << "btnApplyChanges";
        QTest::newRow("Update Profile") << "btnUpdateProf";
    }
    void secondWindowWaitsForFirst()
    {
        QFETCH(QString, secondJob);
        fixture->game.writeRegistry().createPerUserDir();
        const fs::path profile = fixture->game.addProfile("0001", "Player", settings);
        fixture->game.addProfile("0002", "Other", cleaned);
        fixture->show();
        showPage(fixture->form(), 2);
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(0);

        Form1 second;
        second.show();
        QVERIFY(QTest::qWaitForWindowExposed(&second));
        if (secondJob == "btnApplyChanges") {
            showPage(second, 3);
            second.findChild<QComboBox*>("cmbProfiles")->setCurrentIndex(0);
        } else {
            showPage(second, 1);
            second.findChild<QComboBox*>("cmbSrcProf")->setCurrentIndex(1);
            second.findChild<QComboBox*>("cmbDestProf")->setCurrentIndex(0);
        }
        const fs::path seenProfile = second.profileTable().front().parent_path();
        const fs::path settingsFile = seenProfile / "General.con";
        bool started = false;
        bool copyKept = false;
        platform::FaultHookOverride hook([&](FileOp op, const fs::path& path) {
            if (!started && op == FileOp::Write && isTemporaryOf(path, settingsFile)) {
                started = true;
                // The second window's job runs to its end while the first
                // one's waits at its write.
                onWindowThread([&] {
                    QTest::mouseClick(second.findChild<QPushButton*>(secondJob), Qt::LeftButton);
                    waitForIdle(second);
                });
                copyKept = temporaryLeftBeside(settingsFile);
            }
            return std::error_code();
        });

        fixture->click("btnCleanHistory");
        QVERIFY(started);
        QVERIFY(copyKept);
        QCOMPARE(fixture->dialogs.boxes,
                 (std::vector<ScriptedDialogs::Box>{{profiles::profileInUseText(seenProfile), "Profile In Use"}}));
        QCOMPARE(fixture->paneText("txtHistory"), QStringLiteral("Removed: Gulf of Oman\n"));
        QCOMPARE(readFile(profile / "General.con"), cleaned);
        QVERIFY(!temporaryLeftBeside(profile / "General.con"));
        QVERIFY(second.findChild<OutputPane*>("txtAccount")->toPlainText().isEmpty());
        QCOMPARE(second.statusText(), Form1::idleText);
    }

private:
    static void showPage(Form1& form, int page)
    {
        QTabBar* bar = form.findChild<TabControl*>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    }

    std::unique_ptr<WindowFixture> fixture;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == "--hold-lock")
        return holdLock(arguments[2], arguments[3].toInt());
    TestProfileLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_profilelock.moc"
