// Deletion below an open folder, as the jobs delete: it never follows a
// link, and goes on past what it cannot delete.

#include "TestFolder.h"
#include "platform/fence/FileSystem.h"
#include "platform/fence/OpenFolder.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

// Builds small trees inside a temporary TestFolder, removes them through the OpenFolder that
// folder.open() gives, and checks both the FileFailure returned and what is left on disk.
// removeTree must take away links themselves without touching their targets. When one step fails,
// it must carry on with the rest and return that failure. Failures are forced by a
// FaultHookOverride given a function of operation and path.
class TestDeletion : public QObject {
    Q_OBJECT

private slots:
    void linksAreRemovedNeverEntered()
    {
        TestFolder folder;
        const fs::path outside = folder / "outside";
        writeFile(outside / "keep.txt", "outside file");
        writeFile(outside / "inner" / "keep2.txt", "outside inner file");
        // Taken before any link exists; comparing it again at the end shows nothing reachable
        // through a link was changed.
        const QStringList before = snapshot(outside);

        const fs::path tree = folder / "tree";
        writeFile(tree / "a" / "file.cache", "x");
        writeFile(tree / "a" / "deep" / "deeper" / "file.cache", "y");
        // Only this first link can skip the test; once links can be made, failing to make a later
        // one fails the test.
        LINK_OR_SKIP(makeFolderLink(outside, tree / "linkedFolder"));
        QVERIFY(makeFolderLink(outside, tree / "a" / "deep" / "linkedFolder"));
        QVERIFY(makeFileLink(outside / "keep.txt", tree / "a" / "linkedFile"));
        QVERIFY(makeFileLink(folder / "nowhere", tree / "dangling"));

        const fs::path topLink = folder / "topLink";
        QVERIFY(makeFolderLink(outside, topLink));
        // A link given as the tree itself must go as a link; the returned failure tests false when
        // nothing failed.
        QVERIFY(!folder.open().removeTree(topLink.filename().native()));
        // symlink_status looks at the link itself; plain exists would follow it to outside, which
        // must still exist.
        QVERIFY(!fs::exists(fs::symlink_status(topLink)));

        QVERIFY(!folder.open().removeTree(tree.filename().native()));
        QVERIFY(!fs::exists(fs::symlink_status(tree)));
        QCOMPARE(snapshot(outside), before);
    }

    void removeEntryRefusesARealFolder()
    {
        TestFolder folder;
        writeFile(folder / "sub" / "file", "x");
        // Given a real folder, removeEntry fails with is_a_directory and deletes nothing inside
        // it.
        const auto failure = folder.open().removeEntry(fs::path("sub").native());
        QCOMPARE(failure.error, std::make_error_code(std::errc::is_a_directory));
        QVERIFY(fs::exists(folder / "sub" / "file"));
    }

    void removeEntryReportsWhatTheSystemSaid()
    {
        TestFolder folder;
        const auto failure = folder.open().removeEntry(fs::path("gone").native());
        QCOMPARE(failure.op, platform::FileOp::RemoveFile);
        QCOMPARE(failure.path, folder / "gone");
        // QVERIFY2 prints the system's own message if another error comes back.
        QVERIFY2(failure.error == std::errc::no_such_file_or_directory, failure.error.message().c_str());
    }

    void goesOnPastAFailureAndReportsIt_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("left");
        // Only a/stuck stays, and a because it is not empty; a/other, b and c still go.
        QTest::newRow("file inside") << int(platform::FileOp::RemoveFile) << "a/stuck"
                                     << QStringList{"a", "a/stuck"};
        QTest::newRow("inner folder") << int(platform::FileOp::RemoveFolder) << "a"
                                      << QStringList{"a"};
        // a cannot be listed, so nothing in it is reached, yet b and c are removed anyway.
        QTest::newRow("inner folder unreadable") << int(platform::FileOp::ListFolder) << "a"
                                                 << QStringList{"a", "a/other", "a/stuck"};
    }
    void goesOnPastAFailureAndReportsIt()
    {
        QFETCH(int, op);
        QFETCH(QString, failing);
        QFETCH(QStringList, left);
        TestFolder folder;
        const fs::path tree = folder / "tree";
        for (const char* file : {"a/stuck", "a/other", "b/file", "c"})
            writeFile(tree / file, "x");
        const fs::path failingPath = tree / failing.toStdString();
        // Denies only the one operation on the one path; every other call gets an empty
        // error_code.
        platform::FaultHookOverride hook([&](platform::FileOp asked, const fs::path& path) {
            return int(asked) == op && path == failingPath ? std::make_error_code(std::errc::permission_denied)
                                                           : std::error_code();
        });

        const auto failure = folder.open().removeTree(tree.filename().native());
        QCOMPARE(int(failure.op), op);
        QCOMPARE(failure.path, failingPath);
        QCOMPARE(failure.error, std::make_error_code(std::errc::permission_denied));
        QStringList remaining;
        // Generic form uses / on every platform, and sorting removes the iterator's unspecified
        // order, so the list matches the rows.
        for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it)
            remaining << QString::fromStdString(it->path().lexically_relative(tree).generic_string());
        remaining.sort();
        QCOMPARE(remaining, left);
    }
};

QTEST_MAIN(TestDeletion)
#include "tst_deletion.moc"
