// Another folder bind-mounted below an open folder (same file system, same
// device) is never entered, however the kernel lets the mount be told: by
// openat2's RESOLVE_NO_XDEV, or where a filter refuses that call, by the
// mount ids statx gives, or else /proc/self/fdinfo. A filter in a thread of
// its own stands for an old kernel or a sandbox.

#include "BindMount.h"
#include "TestFolder.h"
#include "platform/fence/OpenFolder.h"

#include <QTest>

#include <cstddef>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

namespace {

// Makes the calling thread's calls `numbers` fail with ENOSYS, as a kernel
// without them does; other threads are not affected.
bool refuseCalls(const QList<long>& numbers)
{
    std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (long number : numbers) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Every entry below `top`, relative, in generic form, sorted; a mount
// point's own entries left out.
QStringList entries(const fs::path& top, const fs::path& mountPoint)
{
    QStringList names;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == mountPoint)
            it.disable_recursion_pending();
        names << QString::fromStdString(it->path().lexically_relative(top).generic_string());
    }
    names.sort();
    return names;
}

} // namespace

class TestMountPoints : public QObject {
    Q_OBJECT

private slots:
    void mountPointIsNeverEntered_data()
    {
        QTest::addColumn<QList<long>>("refused");
        QTest::newRow("openat2") << QList<long>{};
        QTest::newRow("statx mount ids") << QList<long>{SYS_openat2};
        QTest::newRow("fdinfo mount ids") << QList<long>{SYS_openat2, SYS_statx};
    }
    void mountPointIsNeverEntered()
    {
        QFETCH(QList<long>, refused);
        TestFolder folder;
        const fs::path top = folder / "top";
        writeFile(top / "a" / "shader0.cache", "beside");
        writeFile(top / "c" / "shader0.cache", "elsewhere");
        const fs::path mountPoint = top / "a" / "b" / "mnt";
        fs::create_directories(mountPoint);
        const fs::path outside = folder / "outside";
        writeFile(outside / "keep.txt", "outside");
        writeFile(outside / "inner" / "keep.txt", "outside inner");
        const QStringList outsideBefore = snapshot(outside);
        const BindMount mount(outside, mountPoint);
        MOUNT_OR_SKIP(mount);

        bool filtered = false;
        platform::FileFailure opening;
        platform::FileFailure removal;
        std::thread([&] {
            filtered = refuseCalls(refused);
            if (!filtered)
                return;
            platform::OpenFolder::openBelow(folder.path(), "top/a/b/mnt/inner", opening);
            removal = folder.open().removeTree(top.filename().native());
        }).join();
        QVERIFY(filtered);

        QCOMPARE(snapshot(outside), outsideBefore);
        QCOMPARE(snapshot(mountPoint), outsideBefore);
        QCOMPARE(entries(top, mountPoint), (QStringList{"a", "a/b", "a/b/mnt"}));
        for (const platform::FileFailure& failure : {opening, removal}) {
            QCOMPARE(failure.op, FileOp::OpenFolder);
            QCOMPARE(failure.path, mountPoint);
            QVERIFY2(failure.atMountPoint(), failure.describe().c_str());
        }
        QCOMPARE(removal.describe(), "Cannot open the folder " + mountPoint.string() + ": another file system is mounted there");
    }

    // A file can be mounted on too: it is never deleted, and the failure
    // says why.
    void mountedFileStays()
    {
        TestFolder folder;
        const fs::path top = folder / "top";
        const fs::path mountPoint = top / "a" / "shader0.cache";
        writeFile(mountPoint, "under the mount");
        writeFile(folder / "outside.txt", "outside");
        const BindMount mount(folder / "outside.txt", mountPoint);
        MOUNT_OR_SKIP(mount);

        const platform::FileFailure failure = folder.open().removeTree(top.filename().native());

        QCOMPARE(failure.op, FileOp::RemoveFile);
        QCOMPARE(failure.path, mountPoint);
        QVERIFY2(failure.atMountPoint(), failure.describe().c_str());
        QCOMPARE(readFile(mountPoint), "outside");
        QCOMPARE(readFile(folder / "outside.txt"), "outside");
    }
};

QTEST_MAIN(TestMountPoints)
#include "tst_mountpoints.moc"
