// Jobs run off the window's thread: the window answers while one runs, its
// report reaches the pane in order and while it runs, and closing the window
// mid-job leaves every file whole.

#include "RecordingSink.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "caches/CacheCleaning.h"
#include "caches/CacheJobs.h"
#include "profiles/AccountCopy.h"

#include <QComboBox>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

namespace {

bool isBelow(const fs::path& top, const fs::path& path)
{
    const fs::path relative = path.lexically_relative(top);
    return !relative.empty() && *relative.begin() != "..";
}

// Waits on the worker for what the window's thread does; false after five
// seconds without it.
bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

} // namespace

class TestJobs : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.writeRegistry().createPerUserDir();
    }
    void cleanup() { fixture.reset(); }

    // The window's event loop goes on handling events between the job's
    // first item and its last.
    void windowAnswersWhileAJobRuns()
    {
        for (const char* folder : {"a", "b", "c"})
            fixture->game.addCacheFolder(folder, 100);
        Form1& form = fixture->show();
        std::atomic<int> handled{0};
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] { ++handled; });
        ticker.start();
        const fs::path cache = caches::graphicsCacheFolder(form.perUserFolder());
        int atFirst = -1;
        int atLast = -1;
        platform::FaultHookOverride hook([&](FileOp, const fs::path& path) {
            if (!isBelow(cache, path))
                return std::error_code();
            if (atFirst < 0) {
                atFirst = handled;
                waitUntil([&] { return handled >= atFirst + 3; });
            }
            atLast = handled;
            return std::error_code();
        });

        fixture->click("btnCleanse");
        QVERIFY(atFirst >= 0);
        QVERIFY2(atLast - atFirst >= 3, qPrintable(QString::number(atLast - atFirst)));
        QVERIFY(fs::is_empty(fixture->game.cacheDir()));
        QCOMPARE(form.itemCount(), 303);
    }

    // The pane takes the report in parts while the job runs, each part
    // added after the last, and ends with the whole report in order.
    void paneGetsTheLinesInOrder()
    {
        for (const char* folder : {"a", "b", "c"})
            fixture->game.addCacheFolder(folder, 300);
        Form1& form = fixture->show();
        auto* pane = fixture->widget<OutputPane>("txtResults");
        QStringList seen;
        std::atomic<int> shown{0};
        connect(pane, &OutputPane::textChanged, this, [&] {
            seen << pane->toPlainText();
            shown = int(pane->toPlainText().size());
        });
        const fs::path middle = caches::graphicsCacheFolder(form.perUserFolder()) / "b";
        bool waited = false;
        platform::FaultHookOverride hook([&](FileOp, const fs::path& path) {
            if (!waited && isBelow(middle, path))
                waited = waitUntil([&] { return shown > 0; });
            return std::error_code();
        });

        fixture->click("btnView");
        QVERIFY(waited);
        RecordingSink plain;
        caches::showFiles(form.perUserFolder(), plain);
        QCOMPARE(pane->toPlainText(), plain.report);
        // From the clear on, every change adds at the end.
        const qsizetype start = seen.lastIndexOf(QString());
        QVERIFY(start >= 0);
        for (qsizetype i = start + 1; i < seen.size(); ++i)
            QVERIFY(seen[i].startsWith(seen[i - 1]));
        QVERIFY(seen.size() - start > 2);
    }

    // The short reads the window waits for, the profile list and a
    // profile's favourites, also run off its thread: the event loop goes on
    // while the file is read, and the result is in place when the list or
    // the grid is next looked at.
    void windowAnswersWhileItWaitsForARead_data()
    {
        QTest::addColumn<QString>("read");
        QTest::newRow("the profile list") << "Profile.con";
        QTest::newRow("a profile's favourites") << "General.con";
    }
    void windowAnswersWhileItWaitsForARead()
    {
        QFETCH(QString, read);
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        fixture->show();
        std::atomic<int> handled{0};
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] { ++handled; });
        ticker.start();
        bool answered = false;
        platform::FaultHookOverride hook([&](FileOp op, const fs::path& path) {
            if ((op == FileOp::Read || op == FileOp::OpenRead) && path.filename() == read.toStdString()
                && path.parent_path().filename() == profile.filename() && !answered) {
                const int before = handled;
                answered = waitUntil([&] { return handled >= before + 3; });
            }
            return std::error_code();
        });

        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        auto* list = fixture->widget<QComboBox>("cmbProfiles");
        QCOMPARE(list->count(), 1);
        list->setCurrentIndex(0);
        QVERIFY(answered);
        QCOMPARE(fixture->widget<DataGrid>("tblFavs")->model()->rowCount(), 3);
    }

    // The window closed while "Update Profile" runs: the job stops, the
    // window closes, and every settings file of the destination is whole,
    // the old one or the new one, with no temporary file left.
    void closingMidJobLeavesFilesWhole()
    {
        const fs::path source = fixture->game.addProfile("0001", "Source", std::nullopt);
        const fs::path destination = fixture->game.addProfile("0002", "Destination", std::nullopt);
        for (std::string_view name : profiles::accountFiles) {
            writeFile(source / name, "new " + std::string(name) + "\r\n");
            writeFile(destination / name, "old " + std::string(name) + "\r\n");
        }
        Form1& form = fixture->show();
        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        const std::vector<fs::path>& table = form.profileTable();
        QCOMPARE(table.size(), size_t(2));
        const int sourceIndex = table[0].parent_path().filename() == "0001" ? 0 : 1;
        fixture->widget<QComboBox>("cmbSrcProf")->setCurrentIndex(sourceIndex);
        fixture->widget<QComboBox>("cmbDestProf")->setCurrentIndex(1 - sourceIndex);

        std::atomic<bool> closing{false};
        bool closedDuringJob = false;
        const fs::path third = table[1 - sourceIndex].parent_path() / "Video.con";
        platform::FaultHookOverride hook([&](FileOp op, const fs::path& path) {
            if (op == FileOp::Replace && path == third) {
                QMetaObject::invokeMethod(
                    &form, [&] { closing = true; form.close(); }, Qt::QueuedConnection);
                closedDuringJob = waitUntil([&] { return bool(closing); });
            }
            return std::error_code();
        });

        fixture->click("btnUpdateProf");
        QVERIFY(closedDuringJob);
        QVERIFY(!form.isVisible());
        QVERIFY(!form.jobRunning());
        for (const auto& entry : fs::directory_iterator(destination)) {
            const std::string name = entry.path().filename().string();
            if (name == "Profile.con")
                continue;
            QVERIFY2(std::find(profiles::accountFiles.begin(), profiles::accountFiles.end(), name)
                         != profiles::accountFiles.end(),
                     name.c_str());
            const std::string text = readFile(entry.path());
            QVERIFY2(text == "new " + name + "\r\n" || text == "old " + name + "\r\n", name.c_str());
        }
    }

private:
    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestJobs)
#include "tst_jobs.moc"
