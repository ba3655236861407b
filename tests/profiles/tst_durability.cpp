// A rewritten settings file, and a copied one, survive a crash whole: the
// system calls of the job, traced with strace, come in the order "write the
// temporary file, flush it to disk, rename it over the target, flush the
// folder". A missing flush passes every test that only looks at the files.
//
// The test starts itself again under strace with VANTRIM_TRACE_JOB set; in
// that mode it runs one job and exits.

#include "TestFolder.h"
#include "platform/AtomicFile.h"
#include "profiles/SettingsFile.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <regex>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

class KeepLines : public profiles::LineHandler {
public:
    void handle(std::string_view line, profiles::LineOutput& out) override { out.line(line); }
};

// The job the traced child runs: "rewrite" (General.con through
// General.conbak) or "copy" (source/Video.con over profile/Video.con).
int runTracedJob(const std::string& job, const fs::path& folder)
{
    if (job == "rewrite") {
        KeepLines handler;
        return profiles::RewriteSettingsFile(folder / "profile" / "General.con", handler).outcome
                       == profiles::Outcome::Done
                   ? 0
                   : 1;
    }
    return platform::copyReplacing(folder / "source" / "Video.con", folder / "profile" / "Video.con") ? 1 : 0;
}

std::vector<std::string> readLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The index of the first line at or after `from` that matches, or -1.
int find(const std::vector<std::string>& lines, const std::regex& pattern, int from = 0)
{
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
        if (std::regex_search(lines[i], pattern))
            return i;
    }
    return -1;
}

std::string escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

} // namespace

class TestDurability : public QObject {
    Q_OBJECT

private slots:
    void flushRenameFlushInOrder_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("temporary");
        QTest::newRow("settings-file rewrite") << "rewrite" << "General.con" << "General.conbak";
        QTest::newRow("account copy") << "copy" << "Video.con" << "Video.con.part";
    }
    void flushRenameFlushInOrder()
    {
        QFETCH(QString, job);
        QFETCH(QString, target);
        QFETCH(QString, temporary);
        const QString strace = QStandardPaths::findExecutable("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed (scripts/install-deps.sh installs it)");
        TestFolder folder;
        writeFile(folder / "profile" / "General.con", "GeneralSettings.setPlayerName \"Player\"\r\n");
        writeFile(folder / "source" / "Video.con", "VideoSettings.setResolution 1024x768@60Hz\r\n");
        const fs::path log = folder / "trace.log";

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTRIM_TRACE_JOB", job);
        environment.insert("VANTRIM_TRACE_FOLDER", QString::fromStdString(folder.path().string()));
        child.setProcessEnvironment(environment);
        child.start(strace, {"-y", "-o", QString::fromStdString(log.string()), "-e",
                             "trace=write,writev,pwrite64,fsync,fdatasync,rename,renameat,renameat2",
                             QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(60000));
        if (child.exitCode() != 0 && readLines(log).empty())
            QSKIP(qPrintable("strace cannot trace here: " + child.readAllStandardError()));
        QCOMPARE(child.exitCode(), 0);

        // strace -y shows each descriptor with the path it stands for.
        const fs::path profile = fs::canonical(folder / "profile");
        const std::string temporaryFd = R"(\(\d+<)" + escaped((profile / temporary.toStdString()).string()) + ">";
        const std::vector<std::string> lines = readLines(log);
        const std::string all = std::accumulate(lines.begin(), lines.end(), std::string(),
                                                [](std::string text, const std::string& line) {
                                                    return std::move(text) + line + "\n";
                                                });

        int lastWrite = -1;
        for (int i = find(lines, std::regex("^(write|writev|pwrite64)" + temporaryFd)); i >= 0;
             i = find(lines, std::regex("^(write|writev|pwrite64)" + temporaryFd), i + 1))
            lastWrite = i;
        const int fileFlush = find(lines, std::regex("^(fsync|fdatasync)" + temporaryFd + R"(\) = 0)"), lastWrite);
        const int rename = find(lines,
                                std::regex("^rename(at2?)?\\(.*/" + escaped(temporary.toStdString()) + "\", .*/"
                                           + escaped(target.toStdString()) + "\".* = 0"),
                                fileFlush);
        const int folderFlush = find(lines, std::regex(R"(^fsync\(\d+<)" + escaped(profile.string()) + R"(>\) = 0)"),
                                     rename);
        QVERIFY2(lastWrite >= 0, all.c_str());
        QVERIFY2(fileFlush > lastWrite, all.c_str());
        QVERIFY2(rename > fileFlush, all.c_str());
        QVERIFY2(folderFlush > rename, all.c_str());
    }
};

int main(int argc, char** argv)
{
    if (const char* job = std::getenv("VANTRIM_TRACE_JOB"))
        return runTracedJob(job, std::getenv("VANTRIM_TRACE_FOLDER"));
    QCoreApplication application(argc, argv);
    TestDurability test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_durability.moc"
