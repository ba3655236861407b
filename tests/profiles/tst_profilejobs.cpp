// The profile jobs as a command line or the window runs them: how each
// ends (what a window sets its buttons by and a command line its exit
// status), what it counts, and the boxes' words it hands over instead of
// showing them. The window's page suites check the texts in full.

#include "FaultAt.h"
#include "FixtureBuilder.h"
#include "Prerequisite.h"
#include "RecordingSink.h"
#include "TestFolder.h"
#include "profiles/ProfileJobs.h"
#include "platform/text/ShownText.h"
#include "profiles/ProfileReport.h"

#include <QTest>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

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
    std::optional<Cell> writeLines(profiles::LineOutput& out) const override
    {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (const int column = profiles::brokenCell(rows_[i]); column >= 0)
                return Cell{static_cast<int>(i), column};
            out.line(profiles::lineFromFavourite(rows_[i]));
        }
        return std::nullopt;
    }

private:
    std::vector<profiles::FavouriteServer> rows_;
};

// Runs `job` ("history", "apply" or "update") on profile 0001 of `game`,
// "update" copying 0002 (Second) over it.
platform::JobResult runJob(const QString& job, const FixtureBuilder& game, RecordingSink& sink)
{
    const fs::path first = game.profilesDir() / "0001";
    if (job == "history")
        return profiles::cleanHistory(game.perUserDir(), first / "General.con", "First", sink);
    if (job == "apply") {
        const RowList rows({{"Alpha", "1.1.1.1", "16567"}});
        return profiles::applyFavourites(game.perUserDir(), first / "General.con", "First", rows, sink);
    }
    return profiles::updateProfile(game.perUserDir(), game.profilesDir() / "0002", "Second", first, "First", sink);
}

// Everything a job may show: its report and its boxes.
QString shown(const RecordingSink& sink)
{
    QString text = sink.report;
    for (const platform::JobMessage& message : sink.messages)
        text += QLatin1Char('\n') + message.text + QLatin1Char('\n') + message.details;
    return text;
}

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
        QTest::addColumn<QString>("obstacle"); // "", "gone", "same", "fault", "broken row" or both of the last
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
        // The rows are checked as they are written; a rewrite that fails
        // before then still names the broken row.
        QTest::newRow("apply favourites, a broken row, cannot write")
            << "apply" << "fault, broken row" << JobOutcome::Incomplete << 0 << "Row 2 Cannot Be Applied: ";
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
        if (obstacle.startsWith("fault"))
            fault.emplace(job == "update" || obstacle.contains("broken") ? FileOp::OpenRead : FileOp::Replace, settings);

        RecordingSink sink;
        platform::JobResult result;
        if (job == "history") {
            result = profiles::cleanHistory(game.perUserDir(), settings, "First", sink);
        } else if (job == "load") {
            const profiles::FavouritesLoad load = profiles::loadProfileFavourites(settings, sink);
            QCOMPARE(load.lines.spans.size(), std::size_t(load.result.count));
            result = load.result;
        } else if (job == "apply") {
            RowList rows({{"Alpha", "1.1.1.1", "16567"}, {obstacle.endsWith("broken row") ? "Br\"oken" : "Beta", "2.2.2.2", ""}});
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

    // The player's own files stay, whatever their names; what a run stopped
    // part-way left (a name of the temporaries' exact form) goes, whichever
    // job comes first.
    void playersFilesStay_data()
    {
        QTest::addColumn<QString>("job");
        QTest::newRow("clean history") << "history";
        QTest::newRow("apply favourites") << "apply";
        QTest::newRow("update profile") << "update";
    }
    void playersFilesStay()
    {
        QFETCH(QString, job);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const fs::path first = game.addProfile("0001", "First");
        const fs::path second = game.addProfile("0002", "Second");
        writeFile(second / "Video.con", "video");
        const std::vector<std::string> players{"General.conbak", "General.con.part", "Video.con.part",
                                               ".General.con.vantrim-abc.tmp", "General.con.vantrim-abcdef.tmp",
                                               ".General.con.vantrim-abcdef.tmp.old"};
        for (const std::string& name : players)
            writeFile(first / name, "the player's " + name);
        writeFile(first / ".General.con.vantrim-Ab12Cd.tmp", "left by a run stopped part-way");
        fs::create_directory(first / ".Video.con.vantrim-abcdef.tmp"); // a folder is no temporary of ours

        RecordingSink sink;
        QCOMPARE(runJob(job, game, sink).outcome, JobOutcome::Done);
        for (const std::string& name : players)
            QCOMPARE(readFile(first / name), "the player's " + name);
        QVERIFY(fs::is_directory(first / ".Video.con.vantrim-abcdef.tmp"));
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(first))
            ++entries;
        // Profile.con, General.con, the player's files and the folder; with
        // Update Profile, Video.con too.
        QCOMPARE(entries, players.size() + (job == "update" ? 4 : 3));
    }

    // Clean History with no history leaves the file as it is: same inode,
    // same time.
    void cleanHistoryWithNothingToRemove()
    {
#ifdef _WIN32
        QSKIP("the inode and time are read through POSIX calls, on Linux");
#else
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const fs::path settings =
            game.addProfile("0001", "First", FixtureBuilder::generalConText(FixtureBuilder::defaultFavourites(), {})) /
            "General.con";
        const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, settings.c_str(), past, 0), 0);
        struct stat before {};
        QCOMPARE(::stat(settings.c_str(), &before), 0);

        RecordingSink sink;
        const platform::JobResult result = profiles::cleanHistory(game.perUserDir(), settings, "First", sink);
        QCOMPARE(result.outcome, JobOutcome::Done);
        QCOMPARE(result.count, 0);
        struct stat after {};
        QCOMPARE(::stat(settings.c_str(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(std::distance(fs::directory_iterator(settings.parent_path()), fs::directory_iterator()), 2);
#endif
    }

    // The folder's flush fails after the new file took the old one's place:
    // the report says the file was replaced and which step failed, and
    // gives no disk-full advice for a file that was written.
    void failureAfterTheReplacement_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<int>("error");
        for (const char* job : {"history", "apply", "update"}) {
            QTest::addRow("%s, disk full", job) << job << ENOSPC;
            QTest::addRow("%s, input/output error", job) << job << EIO;
        }
    }
    void failureAfterTheReplacement()
    {
        QFETCH(QString, job);
        QFETCH(int, error);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const fs::path first = game.addProfile("0001", "First");
        game.addProfile("0002", "Second", "// Second's settings\r\n");
        const std::string before = readFile(first / "General.con");

        RecordingSink sink;
        platform::JobResult result;
        {
#ifdef _WIN32
            // Windows writes the rename through by flushing the replaced
            // file again.
            const fs::path flushedAfterwards = first / "General.con";
#else
            // Linux writes it through by flushing the folder.
            const fs::path flushedAfterwards = first;
#endif
            FaultAt fault(FileOp::Sync, flushedAfterwards, 1, std::error_code(error, std::generic_category()));
            result = runJob(job, game, sink);
            QCOMPARE(fault.seen(), 1);
        }
        QVERIFY(readFile(first / "General.con") != before);
        QCOMPARE(result.outcome, JobOutcome::Incomplete);
        const QString text = shown(sink);
        QVERIFY2(text.contains(platform::shownPath(first / "General.con")
                               + QStringLiteral(" Was Replaced, But A Later Step Failed: ")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("The disk is full")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Was Not Changed")), qPrintable(text));
        if (job == "update") {
            QVERIFY2(text.contains(QStringLiteral("Moved File: ")
                                   + platform::shownPath(game.profilesDir() / "0002" / "General.con")),
                     qPrintable(text));
        }
    }

    // A replaced file keeps the player's extended attributes and its ACL.
    void extendedAttributesAndAclKept_data()
    {
        QTest::addColumn<QString>("job");
        QTest::newRow("clean history") << "history";
        QTest::newRow("apply favourites") << "apply";
        QTest::newRow("update profile") << "update";
    }
    void extendedAttributesAndAclKept()
    {
#ifdef _WIN32
        QSKIP("extended attributes and POSIX ACLs are Linux's; on Windows the file takes its folder's security");
#else
        QFETCH(QString, job);
        TestFolder folder;
        FixtureBuilder game(folder.path());
        game.createPerUserDir();
        const fs::path first = game.addProfile("0001", "First");
        game.addProfile("0002", "Second", "// Second's settings\r\n");
        const fs::path settings = first / "General.con";
        const std::string tag = "kept by the player";
        NEED_OR_SKIP(::setxattr(settings.c_str(), "user.vantrim-test", tag.data(), tag.size(), 0) == 0,
                     QStringLiteral("the test folder takes no user extended attributes"));
        // An access ACL giving user 4242 read access: version 2, then
        // entries of tag, permissions and id, in the order of their tags.
        struct Entry {
            std::uint16_t tag;
            std::uint16_t permissions;
            std::uint32_t id;
        };
        const std::uint32_t version = 2;
        const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, 4242}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
        std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
        acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
        QCOMPARE(::setxattr(settings.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
        struct stat before {};
        QCOMPARE(::stat(settings.c_str(), &before), 0);

        RecordingSink sink;
        QCOMPARE(runJob(job, game, sink).outcome, JobOutcome::Done);
        const auto attribute = [&](const char* name) {
            std::string value(256, '\0');
            const ssize_t size = ::getxattr(settings.c_str(), name, value.data(), value.size());
            value.resize(size < 0 ? 0 : std::size_t(size));
            return value;
        };
        QCOMPARE(attribute("user.vantrim-test"), tag);
        QCOMPARE(attribute("system.posix_acl_access"), acl);
        struct stat after {};
        QCOMPARE(::stat(settings.c_str(), &after), 0);
        QVERIFY(after.st_ino != before.st_ino); // replaced, not written in place
        QCOMPARE(after.st_mode, before.st_mode);
#endif
    }
};

QTEST_MAIN(TestProfileJobs)
#include "tst_profilejobs.moc"
