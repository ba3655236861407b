// The profile jobs as a command line or the window runs them: how each
// ends (what a window sets its buttons by and a command line its exit
// status), what it counts, and the boxes' words it hands over instead of
// showing them. The window's page suites check the texts in full.

#include "FaultAt.h"
#include "FixtureBuilder.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "profiles/ProfileJobs.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
using fixtures::FixtureBuilder;
using platform::FileOp;
using platform::JobOutcome;
namespace fs = std::filesystem;

Q_DECLARE_METATYPE(Vantrim::platform::JobOutcome)

namespace {

// The grid's rows, as a list.
class RowList final : public profiles::FavouriteRows {
public:
    explicit RowList(std::vector<profiles::FavouriteServer> rows) : rows_(std::move(rows)) {}
    std::optional<Cell> firstBrokenCell() const override
    {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (const int column = profiles::brokenCell(rows_[i]); column >= 0)
                return Cell{static_cast<int>(i), column};
        }
        return std::nullopt;
    }
    void writeLines(profiles::LineOutput& out) const override
    {
        for (const profiles::FavouriteServer& row : rows_)
            out.line(profiles::lineFromFavourite(row));
    }

private:
    std::vector<profiles::FavouriteServer> rows_;
};

} // namespace

class TestProfileJobs : public QObject {
    Q_OBJECT

private slots:
    // One table for every profile job: the job, what stands in its way,
    // and how it ends. Profile 0001 holds the sample General.con (three
    // favourites, three servers of history); 0002 another profile.
    void howEachJobEnds_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("obstacle"); // "", "gone", "same", "fault" or "broken row"
        QTest::addColumn<JobOutcome>("outcome");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("box"); // the start of the one box's text; "" for none
        QTest::newRow("clean history") << "history" << "" << JobOutcome::Done << 3 << "";
        QTest::newRow("clean history, file gone") << "history" << "gone" << JobOutcome::NotStarted << 0
                                                  << "File Not Found: ";
        QTest::newRow("clean history, cannot write") << "history" << "fault" << JobOutcome::Incomplete << 0 << "Error";
        QTest::newRow("load favourites") << "load" << "" << JobOutcome::Done << 3 << "";
        QTest::newRow("load favourites, file gone") << "load" << "gone" << JobOutcome::NotStarted << 0
                                                    << "File Not Found: ";
        QTest::newRow("apply favourites") << "apply" << "" << JobOutcome::Done << 0 << "";
        QTest::newRow("apply favourites, a broken row") << "apply" << "broken row" << JobOutcome::Incomplete << 0
                                                        << "Row 2 Cannot Be Applied: ";
        QTest::newRow("update profile") << "update" << "" << JobOutcome::Done << 1 << "";
        QTest::newRow("update profile onto itself") << "update" << "same" << JobOutcome::NotStarted << 0 << "";
        QTest::newRow("update profile, a file fails") << "update" << "fault" << JobOutcome::Incomplete << 0
                                                      << "Could Not Copy ";
    }
    void howEachJobEnds()
    {
        QFETCH(QString, job);
        QFETCH(QString, obstacle);
        QFETCH(JobOutcome, outcome);
        QFETCH(int, count);
        QFETCH(QString, box);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const fs::path first = game.addProfile("0001", "First");
        const fs::path second = game.addProfile("0002", "Second", std::string());
        const fs::path settings = first / "General.con";
        if (obstacle == "gone")
            fs::remove(settings);
        const std::string before = readFile(settings);
        std::optional<FaultAt> fault;
        if (obstacle == "fault")
            fault.emplace(job == "update" ? FileOp::OpenRead : FileOp::Replace, settings);

        RecordingSink sink;
        platform::JobResult result;
        if (job == "history") {
            result = profiles::cleanHistory(game.perUserDir(), settings, "First", sink);
        } else if (job == "load") {
            const profiles::FavouritesLoad load = profiles::loadProfileFavourites(settings, sink);
            QCOMPARE(load.lines.spans.size(), std::size_t(load.result.count));
            result = load.result;
        } else if (job == "apply") {
            RowList rows({{"Alpha", "1.1.1.1", "16567"}, {obstacle == "broken row" ? "Br\"oken" : "Beta", "2.2.2.2", ""}});
            result = profiles::applyFavourites(game.perUserDir(), settings, "First", rows, sink);
            QCOMPARE(readFile(settings) == before, outcome != JobOutcome::Done);
        } else {
            result = profiles::updateProfile(game.perUserDir(), first, "First", obstacle == "same" ? first : second,
                                             obstacle == "same" ? "First" : "Second", sink);
        }

        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.count, count);
        QVERIFY(!result.closing);
        if (box.isEmpty()) {
            QVERIFY(sink.messages.empty());
        } else {
            QCOMPARE(sink.messages.size(), std::size_t(1));
            QVERIFY2(sink.messages.front().text.startsWith(box), qPrintable(sink.messages.front().text));
        }
    }
};

QTEST_MAIN(TestProfileJobs)
#include "tst_profilejobs.moc"
