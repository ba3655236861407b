// The profile writers' lock against another user who may only read the
// profile: whatever that user does to the folder, and to a lock file left by
// a job that died, the player's writer still takes the lock, and nothing of
// the lock stays behind once it lets go. Another user who may write the
// profile is still kept out while the player's job holds it.
//
// The other user is this test program run again through setpriv with
// --try-lock <folder>.

#include "OtherUser.h"
#include "TestFolder.h"
#include "platform/fence/FolderLock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

// The other user: takes the writers' lock as this program does, and says
// whether it was "held", "in use" by another, or "none" to be had. A reader
// besides tries every lock its own program could, then it waits to be
// killed.
int tryLock(const QString& folder)
{
    platform::FileFailure failure;
    const platform::OpenFolder open = platform::OpenFolder::open(folder.toStdString(), failure);
    const platform::FolderLock lock = platform::FolderLock::take(open, failure, std::chrono::milliseconds(0));
    // Whatever else a reader's own program may lock: the folder, and the
    // lock file where one is left.
    const int dir = ::open(folder.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0)
        ::flock(dir, LOCK_EX | LOCK_NB);
    const int file = ::open((folder + "/Vantrim.lock").toLocal8Bit().constData(), O_RDONLY);
    struct flock range{};
    range.l_type = F_RDLCK;
    if (file >= 0 && ::flock(file, LOCK_SH | LOCK_NB) != 0)
        ::fcntl(file, F_OFD_SETLK, &range);
    std::fputs(lock.held() ? "held\n" : failure.op == platform::FileOp::LockFolder ? "in use\n" : "none\n", stdout);
    std::fflush(stdout);
    ::sleep(60);
    return 0;
}

// Runs tryLock on `folder` as the other user; the first line it says.
QByteArray otherUserTries(QProcess& other, const fs::path& folder, QString& why)
{
    const QStringList command =
        asOtherUser({QCoreApplication::applicationFilePath(), "--try-lock", QString::fromStdString(folder.string())}, why);
    if (command.isEmpty())
        return {};
    other.start(command.front(), command.mid(1));
    return other.waitForReadyRead(10000) ? other.readLine().trimmed() : QByteArray("no answer");
}

} // namespace

class TestFolderLock : public QObject {
    Q_OBJECT

private slots:
    void readerCannotHoldOffWriter_data()
    {
        QTest::addColumn<bool>("leftover");
        QTest::newRow("no lock file") << false;
        QTest::newRow("lock file left by a job that died") << true;
    }
    void readerCannotHoldOffWriter()
    {
        QFETCH(bool, leftover);
        TestFolder folder;
        const fs::path profile = folder / "profile";
        writeFile(profile / "General.con", "GeneralSettings.setPlayerName \"Player\"\r\n");
        // The other user may read the profile and nothing more.
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                           | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(profile, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        if (leftover) {
            // As a job that died leaves it: the player's, for the player alone.
            writeFile(profile / "Vantrim.lock", "");
            fs::permissions(profile / "Vantrim.lock", fs::perms::owner_read | fs::perms::owner_write);
        }

        QString why;
        QProcess reader;
        const QByteArray tried = otherUserTries(reader, profile, why);
        OTHER_USER_OR_SKIP(why);

        platform::FileFailure failure;
        const platform::OpenFolder open = platform::OpenFolder::open(profile, failure);
        QVERIFY(!failure);
        {
            const platform::FolderLock lock = platform::FolderLock::take(open, failure, std::chrono::milliseconds(0));
            QVERIFY2(!failure, qPrintable(QString::fromStdString(failure.error.message())));
            QVERIFY(lock.held());
        }
        QCOMPARE(tried, QByteArray("none"));
        QVERIFY(!fs::exists(profile / "Vantrim.lock"));
        reader.kill();
        reader.waitForFinished();
    }

    // A folder its group may write: a writer of that group who is another
    // user waits for the player's job like any other copy of the program.
    void otherWriterWaits()
    {
        QString why;
        asOtherUser({}, why);
        OTHER_USER_OR_SKIP(why);
        TestFolder folder;
        const fs::path profile = folder / "profile";
        fs::create_directory(profile);
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        QVERIFY(::chown(profile.c_str(), 0, otherUserId) == 0);
        fs::permissions(profile, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read
                                     | fs::perms::others_exec);
        platform::FileFailure failure;
        const platform::OpenFolder open = platform::OpenFolder::open(profile, failure);
        const platform::FolderLock lock = platform::FolderLock::take(open, failure, std::chrono::milliseconds(0));
        QVERIFY(lock.held());

        QProcess writer;
        const QByteArray tried = otherUserTries(writer, profile, why);
        OTHER_USER_OR_SKIP(why);
        QCOMPARE(tried, QByteArray("in use"));
        writer.kill();
        writer.waitForFinished();
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == "--try-lock")
        return tryLock(arguments[2]);
    TestFolderLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_folderlock.moc"
