// Account settings copy: the seven files in order, skipped and untouched
// files, the report, and a failure at each step of one file's copy.

#include "FaultAt.h"
#include "Prerequisite.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "platform/fence/FolderLock.h"
#include "profiles/AccountCopy.h"
#include "profiles/SettingsFile.h"

#include <QComboBox>
#include <QStatusBar>
#include <QTabBar>
#include <QRegularExpression>
#include <QTest>

#include <fstream>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

Q_DECLARE_METATYPE(Vantrim::platform::FileOp)

namespace {

const QStringList allFiles{"General.con", "ServerSettings.con", "Video.con", "DemoBookmarks.con",
                           "Audio.con",   "Controls.con",       "mapList.con"};

void writeSettings(const fs::path& folder, const QStringList& names, const std::string& tag)
{
    for (const QString& name : names)
        writeFile(folder / name.toStdString(), tag + " " + name.toStdString() + "\r\n");
}

QString text(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// A report that lists what it is told, one line a file.
struct ListedReport {
    QStringList lines;
    profiles::CopyReport report{
        [this](const fs::path& source) { lines << "copied " + text(source.filename()); },
        [this](const fs::path& source, const fs::path&, const platform::FileFailure& failure) {
            lines << "failed " + text(source.filename()) + ": " + QString::fromStdString(failure.describe());
        },
    };
};

#ifdef __linux__
// A line of this process's /proc status in KiB ("VmHWM", the peak resident
// memory, or "VmRSS"); nullopt when it cannot be read.
std::optional<long> statusKiB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(key + ":"))
            return std::stol(line.substr(key.size() + 1));
    return std::nullopt;
}

// Sets the peak resident memory back to the present one.
bool resetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}
#endif

class KeepLines : public profiles::LineHandler {
public:
    void handle(std::string_view line, profiles::LineOutput& out) override { out.line(line); }
};

} // namespace

class TestAccountCopy : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.writeRegistry().createPerUserDir();
        source = fixture->game.addProfile("Source", "Source", std::nullopt);
        // A folder whose name holds "General.con" is a folder like any other.
        destination = fixture->game.addProfile("General.con backup", "Destination", std::nullopt);
    }
    void cleanup() { fixture.reset(); }

    void nameSetInOrder()
    {
        QStringList names;
        for (std::string_view name : profiles::accountFiles)
            names << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        QCOMPARE(names, allFiles);
    }

    // Every file of the set is copied over the destination's, in order, and
    // reported by its source path; a second press does it all again.
    void copiesAllSevenTwice()
    {
        writeSettings(source, allFiles, "new");
        writeSettings(destination, {"Video.con", "mapList.con"}, "old");
        fixture->show();
        choose("Source", "General.con backup");

        QString report;
        for (const QString& name : allFiles)
            report += "\nMoved File: " + text(seenFolder("Source") / name.toStdString());
        fixture->click("btnUpdateProf");
        fixture->click("btnUpdateProf");
        QCOMPARE(fixture->paneText("txtAccount"), report + report);
        for (const QString& name : allFiles) {
            QCOMPARE(readFile(destination / name.toStdString()), "new " + name.toStdString() + "\r\n");
            QCOMPARE(readFile(source / name.toStdString()), "new " + name.toStdString() + "\r\n");
            QVERIFY(!temporaryLeftBeside(destination / name.toStdString()));
        }
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // Files the source lacks are skipped and the destination's files of
    // those names stay as they were.
    void missingSourceFilesAreSkipped()
    {
        writeSettings(source, {"Controls.con", "General.con"}, "new");
        writeSettings(destination, {"ServerSettings.con", "Video.con", "DemoBookmarks.con", "Audio.con", "mapList.con"},
                      "old");
        fixture->show();
        choose("Source", "General.con backup");
        QString seen;
        connect(fixture->widget<QStatusBar>("status"), &QStatusBar::messageChanged, this,
                [&](const QString& status) { seen += status + "|"; });
        fixture->click("btnUpdateProf");
        QCOMPARE(fixture->paneText("txtAccount"), "\nMoved File: " + text(seenFolder("Source") / "General.con")
                                                      + "\nMoved File: " + text(seenFolder("Source") / "Controls.con"));
        QCOMPARE(seen, "Copying Settings|" + Form1::idleText + "|");
        for (const QString& name : allFiles) {
            const bool copied = name == "General.con" || name == "Controls.con";
            QCOMPARE(readFile(destination / name.toStdString()),
                     (copied ? "new " : "old ") + name.toStdString() + "\r\n");
        }
    }

    // Without two different profiles chosen nothing happens at all.
    void needsTwoDifferentProfiles_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("no source") << "" << "General.con backup";
        QTest::newRow("no destination") << "Source" << "";
        QTest::newRow("the same profile") << "Source" << "Source";
    }
    void needsTwoDifferentProfiles()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        writeSettings(source, allFiles, "new");
        writeSettings(destination, allFiles, "old");
        fixture->show();
        choose(from.toStdString(), to.toStdString());
        QString seen;
        connect(fixture->widget<QStatusBar>("status"), &QStatusBar::messageChanged, this,
                [&](const QString& status) { seen += status; });
        fixture->click("btnUpdateProf");
        QCOMPARE(seen, QString());
        QCOMPARE(fixture->paneText("txtAccount"), QString());
        QCOMPARE(readFile(destination / "General.con"), std::string("old General.con\r\n"));
    }

    // A failure at any step of one file's copy: the box names it and why,
    // the destination file is whole (old, or new once it was replaced), no
    // temporary file stays, and the other files are still copied.
    void failureAtEachStep_data()
    {
        QTest::addColumn<FileOp>("op");
        QTest::addColumn<QString>("on"); // "source", "part", "destination" or "folder"
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("reason");
        QTest::newRow("open source") << FileOp::OpenRead << "source" << false << "Cannot open <source>";
        QTest::newRow("read source") << FileOp::Read << "source" << false << "Cannot read <source>";
        QTest::newRow("create temporary") << FileOp::OpenWrite << "part" << false << "Cannot create <part>";
        QTest::newRow("write temporary") << FileOp::Write << "part" << false << "Cannot write <part>";
        QTest::newRow("flush temporary") << FileOp::Sync << "part" << false << "Cannot flush to disk <part>";
        QTest::newRow("replace") << FileOp::Replace << "destination" << false << "Cannot replace <destination>";
#ifdef _WIN32 // Windows flushes the renamed file again, which writes the rename through
        QTest::newRow("flush after the replace") << FileOp::Sync << "destination" << true << "Cannot flush to disk <destination>";
#else // the rename lasts once its folder is flushed
        QTest::newRow("flush folder") << FileOp::Sync << "folder" << true << "Cannot flush to disk <folder>";
#endif
    }
    void failureAtEachStep()
    {
        QFETCH(FileOp, op);
        QFETCH(QString, on);
        QFETCH(bool, replaced);
        QFETCH(QString, reason);
        writeSettings(source, allFiles, "new");
        writeSettings(destination, allFiles, "old");
        fixture->show();
        choose("Source", "General.con backup");
        const fs::path from = seenFolder("Source") / "Video.con";
        const fs::path to = seenFolder("General.con backup") / "Video.con";
        // The temporary file, by the name its letters stand for.
        const fs::path part = to.parent_path() / ".Video.con.vantrim-XXXXXX.tmp";
        const fs::path folder = to.parent_path();
        const fs::path target = on == "source" ? from : on == "destination" ? to : folder;
        // The folder is flushed once per file; Video.con is the third.
        std::optional<FaultAt> fault;
        if (on == "part")
            fault.emplace(op, TemporaryOf{to});
        else
            fault.emplace(op, target, on == "folder" ? 3 : 1);
        QString during;
        fixture->dialogs.onMessage = [&](const auto&) { during = fixture->form().statusText(); };

        fixture->click("btnUpdateProf");
        reason.replace("<source>", text(from)).replace("<part>", text(part));
        reason.replace("<destination>", text(to)).replace("<folder>", text(folder));
        QStringList events = fixture->dialogs.events;
        events.replaceInStrings(QRegularExpression("\\.vantrim-[A-Za-z0-9]{6}\\.tmp"), ".vantrim-XXXXXX.tmp");
        // Once replaced, the file is reported copied, with the step that
        // failed afterwards on a line of its own.
        QCOMPARE(events, replaced ? QStringList()
                                  : QStringList{"box: Could Not Copy " + text(from) + " To " + text(to) + "\n" + reason
                                                + ": Permission denied\nYou do not have permission to change these files. | "});
        QCOMPARE(during, replaced ? QString() : QStringLiteral("Copying Settings"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
        QCOMPARE(readFile(destination / "Video.con"), std::string(replaced ? "new" : "old") + " Video.con\r\n");
        QVERIFY(!temporaryLeftBeside(destination / "Video.con"));
        QString report;
        for (const QString& name : allFiles) {
            if (name == "Video.con" && replaced)
                report += "\nMoved File: " + text(from) + "\n" + text(to) + " Was Replaced, But A Later Step Failed: "
                          + reason + ": Permission denied";
            if (name == "Video.con")
                continue;
            report += "\nMoved File: " + text(seenFolder("Source") / name.toStdString());
            QCOMPARE(readFile(destination / name.toStdString()), "new " + name.toStdString() + "\r\n");
        }
        QCOMPARE(fixture->paneText("txtAccount"), report);
    }

    // A box of the job shows once its work is done, at its place in the
    // report: the files copied before the failure are on show, those after
    // it not yet, and the destination profile is no longer locked.
    void boxWaitsForTheJobsEnd()
    {
        writeSettings(source, allFiles, "new");
        writeSettings(destination, allFiles, "old");
        fixture->show();
        choose("Source", "General.con backup");
        FaultAt fault(FileOp::Replace, seenFolder("General.con backup") / "Video.con", 1);
        QString shownWithBox;
        bool lockFree = false;
        fixture->dialogs.onMessage = [&](const auto&) {
            shownWithBox = fixture->paneText("txtAccount");
            platform::FileFailure failure;
            const platform::OpenFolder folder = platform::OpenFolder::open(destination, failure);
            QVERIFY(!failure);
            const platform::FolderLock lock = platform::FolderLock::take(folder, failure, std::chrono::milliseconds(0));
            lockFree = !failure && lock.held();
        };

        fixture->click("btnUpdateProf");
        QCOMPARE(fixture->dialogs.boxes.size(), size_t(1));
        QVERIFY(lockFree);
        QCOMPARE(shownWithBox, "\nMoved File: " + text(seenFolder("Source") / "General.con") + "\nMoved File: "
                                   + text(seenFolder("Source") / "ServerSettings.con"));
        QCOMPARE(readFile(destination / "mapList.con"), std::string("new mapList.con\r\n"));
    }

    // A settings file larger than the rewrite would take (and than any the
    // game writes) is copied like the others, a block at a time: the peak
    // memory stays near where it was, the copy is whole, and the files after
    // it are copied too. The source is sparse; the copy writes real bytes.
    void largeFileCopiedInFlatMemory()
    {
#ifndef __linux__
        QSKIP("The peak memory is read from /proc");
#else
        constexpr std::uint64_t size = profiles::maxSettingsFileSize + (64 << 20);
        std::error_code ec;
        const fs::space_info space = fs::space(destination, ec);
        NEED_OR_SKIP(!ec && space.available >= 2 * size, "Too little free disk space for the copy of a large file");
        writeSettings(source, allFiles, "new");
        const fs::path large = source / "Video.con";
        const std::string end = "the last line\r\n";
        fs::resize_file(large, size - end.size());
        std::ofstream(large, std::ios::binary | std::ios::app) << end;
        QCOMPARE(fs::file_size(large), size);

        ListedReport listed;
        QVERIFY(resetPeakMemory());
        const std::optional<long> before = statusKiB("VmRSS");
        const platform::FileFailure failure =
            profiles::copyAccountSettings(fixture->game.perUserDir(), source, destination, listed.report);
        const std::optional<long> peak = statusKiB("VmHWM");

        QVERIFY2(!failure, failure.describe().c_str());
        QVERIFY(before && peak);
        QVERIFY2(*peak - *before < 32 * 1024, qPrintable(QString("the copy took %1 KiB").arg(*peak - *before)));
        QStringList expected;
        for (const QString& name : allFiles)
            expected << "copied " + name;
        QCOMPARE(listed.lines, expected);
        const fs::path copied = destination / "Video.con";
        QCOMPARE(fs::file_size(copied), size);
        std::ifstream in(copied, std::ios::binary);
        std::string head(15, '\0');
        std::string tail(end.size(), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        in.seekg(-static_cast<std::streamoff>(end.size()), std::ios::end);
        in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
        QCOMPARE(head, std::string("new Video.con\r\n"));
        QCOMPARE(tail, end);
        QVERIFY(!temporaryLeftBeside(destination / "Video.con"));
        QCOMPARE(readFile(destination / "Controls.con"), std::string("new Controls.con\r\n"));
#endif
    }

    // Run as root, a file the rewrite or the copy replaces keeps the owner,
    // group and permissions of the one it replaces, and a file the copy
    // makes new takes the owner and group of its folder: the player, and so
    // the game, can still write them afterwards.
    void replacedFilesKeepTheirOwner_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("file");
        QTest::newRow("rewrite") << "rewrite" << "General.con";
        QTest::newRow("copy over a file") << "copy" << "Audio.con";
        QTest::newRow("copy as a new file") << "copy" << "Controls.con";
    }
    void replacedFilesKeepTheirOwner()
    {
#ifdef _WIN32
        QSKIP("Windows files inherit their folder's access rights");
#else
        QFETCH(QString, job);
        QFETCH(QString, file);
        NEED_OR_SKIP(::geteuid() == 0, "Only root can give files away");
        constexpr uid_t player = 1000;
        constexpr gid_t group = 1000;
        writeSettings(source, allFiles, "new");
        writeSettings(destination, {"General.con", "Audio.con"}, "old");
        const fs::path target = destination / file.toStdString();
        const bool isNew = !fs::exists(target);
        QCOMPARE(::chown(destination.c_str(), player + 1, group + 1), 0);
        if (!isNew) {
            QCOMPARE(::chown(target.c_str(), player, group), 0);
            QCOMPARE(::chmod(target.c_str(), 0640), 0);
        }

        if (job == "rewrite") {
            KeepLines handler;
            QCOMPARE(profiles::RewriteSettingsFile(fixture->game.perUserDir(), target, handler).outcome,
                     profiles::Outcome::Done);
        } else {
            ListedReport listed;
            QVERIFY(!profiles::copyAccountSettings(fixture->game.perUserDir(), source, destination, listed.report));
            QVERIFY2(listed.lines.contains("copied " + file), qPrintable(listed.lines.join('\n')));
            QCOMPARE(readFile(target), "new " + file.toStdString() + "\r\n");
        }
        struct stat status {};
        QCOMPARE(::stat(target.c_str(), &status), 0);
        QCOMPARE(status.st_uid, isNew ? player + 1 : player);
        QCOMPARE(status.st_gid, isNew ? group + 1 : group);
        if (!isNew)
            QCOMPARE(status.st_mode & 07777, mode_t(0640));
#endif
    }

private:
    // The profile folder by the path the window uses.
    fs::path seenFolder(const std::string& folder) const
    {
        return fixture->form().perUserFolder() / "Profiles" / folder;
    }

    // Fills the lists and chooses the profiles in these folders ("" for none).
    void choose(const std::string& from, const std::string& to)
    {
        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        const std::vector<fs::path>& table = fixture->form().profileTable();
        auto indexOf = [&](const std::string& folder) {
            for (std::size_t k = 0; k < table.size(); ++k) {
                if (table[k].parent_path().filename() == folder)
                    return static_cast<int>(k);
            }
            return -1;
        };
        fixture->widget<QComboBox>("cmbSrcProf")->setCurrentIndex(indexOf(from));
        fixture->widget<QComboBox>("cmbDestProf")->setCurrentIndex(indexOf(to));
    }

    std::unique_ptr<WindowFixture> fixture;
    fs::path source;
    fs::path destination;
};

QTEST_MAIN(TestAccountCopy)
#include "tst_accounttab.moc"
