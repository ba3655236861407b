// A rewritten settings file, and a copied one, survive a crash whole: the
// system calls of the job, traced with strace, come in the order "write the
// temporary file, flush it to disk, rename it over the target, flush the
// folder". A missing flush passes every test that only looks at the files.
//
// The test starts itself again under strace with VANTRIM_TRACE_JOB set; in
// that mode it runs one job and exits.

#include "Prerequisite.h"
#include "TestFolder.h"
#include "platform/fence/AtomicFile.h"
#include "profiles/SettingsFile.h"

#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <algorithm>
#include <initializer_list>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

class KeepLines : public profiles::LineHandler {
public:
    void handle(std::string_view line, profiles::LineOutput& out) override { out.line(line); }
};

// The job the traced child runs: "rewrite" (General.con through a
// temporary copy) or "copy" (source/Video.con over profile/Video.con).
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

// The index of the first line at or after `from` for which `matches` holds,
// or -1.
template <typename Matches>
int find(const std::vector<std::string>& lines, Matches matches, int from = 0)
{
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
        if (matches(lines[i]))
            return i;
    }
    return -1;
}

// A traced call of one of `calls` on a descriptor that stands for `path`
// (strace -y shows it as "3</the/path>"), which succeeded when `succeeded`.
bool callOn(const std::string& line, std::initializer_list<const char*> calls, const std::string& path,
            bool succeeded)
{
    const bool call = std::any_of(calls.begin(), calls.end(), [&](const char* name) {
        return line.starts_with(std::string(name) + "(");
    });
    return call && line.find("<" + path + ">") != std::string::npos && (!succeeded || line.ends_with(" = 0"));
}

} // namespace

class TestDurability : public QObject {
    Q_OBJECT

private slots:
    void flushRenameFlushInOrder_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("target");
        QTest::newRow("settings-file rewrite") << "rewrite" << "General.con";
        QTest::newRow("account copy") << "copy" << "Video.con";
    }
    void flushRenameFlushInOrder()
    {
        QFETCH(QString, job);
        QFETCH(QString, target);
        const QString strace = toolPath("strace");
        NEED_OR_SKIP(!strace.isEmpty(), notInstalled("strace"));
        TestFolder folder;
        writeFile(folder / "profile" / "General.con", "GeneralSettings.setPlayerName \"Player\"\r\n");
        writeFile(folder / "source" / "Video.con", "VideoSettings.setResolution 1024x768@60Hz\r\n");
        const fs::path log = folder / "trace.log";

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTRIM_TRACE_JOB", job);
        environment.insert("VANTRIM_TRACE_FOLDER", QString::fromStdString(folder.path().string()));
        // LeakSanitizer cannot run in a traced process; the suite's own run
        // looks for leaks.
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
        child.setProcessEnvironment(environment);
        child.start(strace, {"-y", "-o", QString::fromStdString(log.string()), "-e",
                             "trace=write,writev,pwrite64,fsync,fdatasync,rename,renameat,renameat2",
                             QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(60000));
        NEED_OR_SKIP(child.exitCode() == 0 || !readLines(log).empty(),
                     "strace cannot trace here: " + QString::fromLocal8Bit(child.readAllStandardError()));
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());

        const fs::path profile = fs::canonical(folder / "profile");
        const std::vector<std::string> lines = readLines(log);
        const std::string all = std::accumulate(lines.begin(), lines.end(), std::string(),
                                                [](std::string text, const std::string& line) {
                                                    return std::move(text) + line + "\n";
                                                });
        // The temporary file beside the target, by the name it drew.
        const std::string temporaryStart = (profile / ("." + target.toStdString() + ".vantrim-")).string();
        std::string temporary;
        for (const std::string& line : lines) {
            const std::size_t at = line.find("<" + temporaryStart);
            if (at != std::string::npos) {
                const std::size_t from = at + 1 + profile.string().size() + 1;
                temporary = line.substr(from, line.find('>', from) - from);
                break;
            }
        }
        QVERIFY2(!temporary.empty(), all.c_str());
        const std::string temporaryPath = (profile / temporary).string();

        int lastWrite = -1;
        auto isWrite = [&](const std::string& line) {
            return callOn(line, {"write", "writev", "pwrite64"}, temporaryPath, false);
        };
        for (int i = find(lines, isWrite); i >= 0; i = find(lines, isWrite, i + 1))
            lastWrite = i;
        const int fileFlush = find(
            lines, [&](const std::string& line) { return callOn(line, {"fsync", "fdatasync"}, temporaryPath, true); },
            lastWrite);
        const int rename = find(
            lines,
            [&](const std::string& line) {
                // Both names relative to the profile folder's descriptor.
                const std::string inProfile = "<" + profile.string() + ">, \"";
                return line.starts_with("rename") && line.ends_with(" = 0")
                       && line.find(inProfile + temporary + "\", ") != std::string::npos
                       && line.find(inProfile + target.toStdString() + "\"") != std::string::npos;
            },
            fileFlush);
        const int folderFlush = find(
            lines, [&](const std::string& line) { return callOn(line, {"fsync"}, profile.string(), true); }, rename);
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
