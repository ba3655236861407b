// Deleting chains of nested folders deeper than the deletion holds open at
// once: any depth in a bounded number of descriptors, failures far below
// reported as near the top, and a folder moved away during the walk never
// taken for the one that was there.

#include "TestFolder.h"
#include "platform/fence/FileSystem.h"
#include "platform/fence/OpenFolder.h"

#include <QTest>

#include <algorithm>
#include <set>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

namespace {

// Makes `depth` folders "d" below `top`, each in the one before, with a file
// "f" in `top` and in each folder whose level (`top` is 0) is in `files`.
// Built relative to descriptors: paths that deep are longer than the system
// takes.
bool makeChain(const fs::path& top, int depth, const std::set<int>& files)
{
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0; ++level) {
        if (files.count(level)) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (file < 0)
                break;
            ::close(file);
        }
        if (level == depth) {
            ::close(fd);
            return true;
        }
        const int next = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd >= 0)
        ::close(fd);
    return false;
}

std::set<int> everyLevel(int depth)
{
    std::set<int> levels;
    for (int level = 0; level <= depth; ++level)
        levels.insert(level);
    return levels;
}

// The folder at `level` of a chain below `top`, relative to it.
std::string chainLevel(int level)
{
    std::string path;
    for (int i = 0; i < level; ++i)
        path += i ? "/d" : "d";
    return path;
}

int openDescriptors()
{
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Lowers the soft limit of open descriptors for as long as it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(soft, saved_.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

} // namespace

class TestDeepTree : public QObject {
    Q_OBJECT

private slots:
    // A logo-cache subfolder of 20,000 nested folders under the usual soft
    // limit of 1,024 descriptors.
    void deepChainIsDeletedWholeInFewDescriptors()
    {
        TestFolder folder;
        const fs::path top = folder / "chain";
        fs::create_directory(top);
        QVERIFY(makeChain(top, 20000, {0, 1, 61, 62, 63, 10000, 19999, 20000}));
        const int descriptors = openDescriptors();

        platform::FileFailure failure;
        {
            DescriptorLimit limit(1024);
            failure = folder.open().removeTree(top.filename().native());
        }
        QVERIFY2(!failure, failure.describe().c_str());
        QVERIFY(!fs::exists(fs::symlink_status(top)));
        QVERIFY(openDescriptors() <= descriptors);
    }

    // A chain of 150 folders with a file at every level, one step far below
    // the folders held open failing: the failed entry and the folders above
    // it stay, everything else goes, and the failure names that entry.
    void failureFarBelowIsReported_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("file");       // the file of that level fails, not the folder
        QTest::addColumn<int>("keptFolders"); // levels 1 to this stay
        QTest::addColumn<int>("keptFilesFrom");
        QTest::addColumn<int>("keptFilesTo");
        QTest::newRow("file") << int(FileOp::RemoveFile) << 120 << true << 120 << 120 << 120;
        QTest::newRow("folder") << int(FileOp::RemoveFolder) << 130 << false << 130 << 1 << 0;
        QTest::newRow("unreadable folder") << int(FileOp::ListFolder) << 100 << false << 150 << 100 << 150;
    }
    void failureFarBelowIsReported()
    {
        QFETCH(int, op);
        QFETCH(int, level);
        QFETCH(bool, file);
        QFETCH(int, keptFolders);
        QFETCH(int, keptFilesFrom);
        QFETCH(int, keptFilesTo);
        TestFolder folder;
        const fs::path top = folder / "chain";
        fs::create_directory(top);
        QVERIFY(makeChain(top, 150, everyLevel(150)));
        const fs::path failing = file ? top / chainLevel(level) / "f" : top / chainLevel(level);
        platform::FaultHookOverride hook([&](FileOp asked, const fs::path& path) {
            return int(asked) == op && path == failing ? std::make_error_code(std::errc::permission_denied)
                                                       : std::error_code();
        });

        const auto failure = folder.open().removeTree(top.filename().native());
        QCOMPARE(int(failure.op), op);
        QCOMPARE(failure.path, failing);
        QCOMPARE(failure.error, std::make_error_code(std::errc::permission_denied));
        QStringList left;
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it)
            left << QString::fromStdString(it->path().lexically_relative(top).generic_string());
        left.sort();
        QStringList expected;
        for (int kept = 1; kept <= keptFolders; ++kept)
            expected << QString::fromStdString(chainLevel(kept));
        for (int kept = keptFilesFrom; kept <= keptFilesTo; ++kept)
            expected << QString::fromStdString(kept ? chainLevel(kept) + "/f" : "f");
        expected.sort();
        QCOMPARE(left, expected);
    }

    // The walk is 100 levels down when level 10 is moved out of the chain
    // into another folder. Climbing back from there, it finds that folder
    // where level 9 was: it leaves it as it is, and reports level 9.
    void folderMovedDuringTheWalkIsNotActedOn()
    {
        TestFolder folder;
        const fs::path top = folder / "chain";
        fs::create_directory(top);
        QVERIFY(makeChain(top, 100, {}));
        const fs::path outside = folder / "outside";
        writeFile(outside / "keep.txt", "outside file");
        const fs::path deepest = top / chainLevel(100);
        platform::FaultHookOverride hook([&](FileOp op, const fs::path& path) {
            if (op == FileOp::ListFolder && path == deepest)
                fs::rename(top / chainLevel(10), outside / "d");
            return std::error_code();
        });

        const auto failure = folder.open().removeTree(top.filename().native());
        QCOMPARE(failure.op, FileOp::OpenFolder);
        QCOMPARE(failure.path, top / chainLevel(9));
        QVERIFY(failure.error);
        QVERIFY(fs::is_directory(top / chainLevel(9)));
        // What was moved there is where it was put: the walk, taking that
        // folder for level 9, would have removed it as level 10.
        QVERIFY(fs::is_directory(outside / "d"));
        QCOMPARE(readFile(outside / "keep.txt"), "outside file");
    }
};

QTEST_MAIN(TestDeepTree)
#include "tst_deeptree.moc"
