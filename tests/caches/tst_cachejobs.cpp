// The cache jobs as a command line or the window runs them: how each ends
// (what a window sets its buttons by and a command line its exit status),
// what it counts, and the boxes' words it hands over instead of showing
// them: a link on the way at once, the items left behind once the job is
// over. The window's page suites check the texts in full.

#include "FaultAt.h"
#include "FixtureBuilder.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "caches/CacheJobs.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
using fixtures::FixtureBuilder;
using platform::FileOp;
using platform::JobOutcome;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(Vantrim::platform::JobOutcome)

namespace {

using Job = platform::JobResult (*)(const fs::path&, platform::JobSink&);

Job jobNamed(const QString& name)
{
    if (name == "start-up report")
        return caches::startUpReport;
    if (name == "show files")
        return caches::showFiles;
    if (name == "cleanse files")
        return caches::cleanseFiles;
    return caches::cleanseLogos;
}

// A sink whose runner wants the job to stop once it has asked `allowed`
// times whether to.
class StoppingSink final : public platform::JobSink {
public:
    explicit StoppingSink(int allowed) : allowed_(allowed) {}
    void clear() override {}
    void write(const QString&) override {}
    void message(const platform::JobMessage&) override {}
    bool stopRequested() const override { return ++asked_ > allowed_; }

private:
    int allowed_;
    mutable int asked_ = 0;
};

int filesBelow(const fs::path& folder)
{
    int files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        files += entry.is_regular_file();
    return files;
}

} // namespace

class TestCacheJobs : public QObject {
    Q_OBJECT

private slots:
    // A stop asked for during a cleanse ends it between two items: the one
    // done stays done, the rest stay, and the job ends Incomplete.
    void stopsBetweenItems_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("allowed"); // the questions answered "go on"
        QTest::addColumn<int>("filesLeft");
        // Asked before the first folder, then before each of its files.
        QTest::newRow("cleanse files") << "cleanse files" << 2 << 3;
        // Asked before each folder.
        QTest::newRow("cleanse logos") << "cleanse logos" << 1 << 2;
    }
    void stopsBetweenItems()
    {
        QFETCH(QString, job);
        QFETCH(int, allowed);
        QFETCH(int, filesLeft);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const bool logos = job == "cleanse logos";
        for (const char* subfolder : {"a", "b"})
            logos ? game.addLogoFolder(subfolder, 2) : game.addCacheFolder(subfolder, 2);

        StoppingSink sink(allowed);
        const platform::JobResult result = jobNamed(job)(game.perUserDir(), sink);
        QCOMPARE(result.outcome, JobOutcome::Incomplete);
        QCOMPARE(result.count, 1);
        QCOMPARE(filesBelow(logos ? game.logoCacheDir() : game.cacheDir()), filesLeft);
    }

    // Each cache holds two subfolders of two files.
    void howEachJobEnds_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("obstacle"); // "", "no cache", "link" or "fault"
        QTest::addColumn<JobOutcome>("outcome");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("box");     // the start of a box shown during the job; "" for none
        QTest::addColumn<QString>("closing"); // the start of the closing box; "" for none
        for (const char* job : {"start-up report", "show files", "cleanse files", "cleanse logos"}) {
            const bool graphics = QString(job) != "cleanse logos";
            const bool startUp = QString(job) == "start-up report";
            // Files and folders for the graphics jobs; folders for the start-up report and the logos.
            const int items = startUp || !graphics ? 2 : 6;
            QTest::addRow("%s", job) << job << "" << JobOutcome::Done << items << "" << "";
            QTest::addRow("%s, no cache", job) << job << "no cache" << JobOutcome::NotStarted << 0 << "" << "";
            const bool deleting = QString(job).startsWith("cleanse");
            if (deleting) {
#ifndef _WIN32
                QTest::addRow("%s, a link on the way", job)
                    << job << "link" << JobOutcome::Incomplete << 0 << "Link Not Followed" << "";
#endif
                QTest::addRow("%s, an item left", job)
                    << job << "fault" << JobOutcome::Incomplete << items - 1 << ""
                    << "1 Item Could Not Be Deleted.";
            }
        }
    }
    void howEachJobEnds()
    {
        QFETCH(QString, job);
        QFETCH(QString, obstacle);
        QFETCH(JobOutcome, outcome);
        QFETCH(int, count);
        QFETCH(QString, box);
        QFETCH(QString, closing);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const bool logos = job == "cleanse logos";
        const fs::path cache = logos ? game.logoCacheDir() : game.cacheDir();
        if (obstacle == "link") {
            // The cache's parent is a link to a folder elsewhere.
            const fs::path elsewhere = folder / "elsewhere";
            fs::create_directories(elsewhere);
            const fs::path parent = logos ? cache : cache.parent_path();
            fs::create_directories(parent.parent_path());
            fs::create_directory_symlink(elsewhere, parent);
        }
        for (const char* subfolder : {"a", "b"}) {
            if (obstacle == "no cache")
                break;
            logos ? game.addLogoFolder(subfolder, 2) : game.addCacheFolder(subfolder, 2);
        }
        // One file of "b" (for the logos: "b" itself) cannot be deleted.
        std::optional<FaultAt> fault;
        if (obstacle == "fault")
            fault.emplace(logos ? FileOp::RemoveFolder : FileOp::RemoveFile, logos ? cache / "b" : cache / "b" / "shader0.cache");

        RecordingSink sink;
        sink.report = "earlier lines";
        const platform::JobResult result = jobNamed(job)(game.perUserDir(), sink);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.count, count);
        // Every job but the logos' starts its report afresh.
        QCOMPARE(sink.report.startsWith("earlier lines"), logos);
        if (box.isEmpty()) {
            QVERIFY(sink.messages.empty());
        } else {
            QCOMPARE(sink.messages.size(), std::size_t(1));
            QVERIFY2(sink.messages.front().caption == box, qPrintable(sink.messages.front().caption));
        }
        QCOMPARE(result.closing.has_value(), !closing.isEmpty());
        if (result.closing)
            QVERIFY2(result.closing->text.startsWith(closing), qPrintable(result.closing->text));
    }
};

QTEST_MAIN(TestCacheJobs)
#include "tst_cachejobs.moc"
