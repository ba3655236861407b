// One window per user and session: a second start hands over to the first
// and ends; a lock left by a process that died is taken over; another key
// (another user or session) is never turned away. Another user can neither
// take the player's start nor be taken for the player's window: the start
// then opens its own window.
//
// The process that dies is this test program run again with
// --claim <folder> <key>, killed while it holds the key. The other user
// runs it through setpriv with --squat <key> <folder>... (holds the key's
// lock and socket in each folder, made open to all, and says "connected"
// when anyone connects) or --knock <socket> (connects).

#include "FixtureBuilder.h"
#include "TestFolder.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

#ifndef _WIN32
#include "OtherUser.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

QString qPath(const fs::path& path)
{
    return QString::fromStdWString(path.wstring());
}

// The other process: claims `key` and runs until it is killed.
int claimAndWait(const QString& folder, const QString& key)
{
    SingleInstance instance(folder, key);
    if (!instance.claimOrHandOver(0))
        return 1;
    std::fputs("claimed\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#ifndef _WIN32
// The other user: holds `key` in every folder given, open to all.
int squat(const QString& key, const QStringList& folders)
{
    std::vector<std::unique_ptr<QLockFile>> locks;
    std::vector<std::unique_ptr<QLocalServer>> servers;
    for (const QString& folder : folders) {
        ::mkdir(QFile::encodeName(folder).constData(), 0777);
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        locks.push_back(std::make_unique<QLockFile>(folder + "/" + key + ".lock"));
        servers.push_back(std::make_unique<QLocalServer>());
        servers.back()->setSocketOptions(QLocalServer::WorldAccessOption);
        if (!locks.back()->tryLock(0) || !servers.back()->listen(folder + "/" + key + ".socket"))
            return 1;
        QObject::connect(servers.back().get(), &QLocalServer::newConnection, [] {
            std::fputs("connected\n", stdout);
            std::fflush(stdout);
        });
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The other user: connects to `socket`, then lingers a moment.
int knock(const QString& socket)
{
    QLocalSocket connection;
    connection.connectToServer(socket);
    std::fputs(connection.waitForConnected(5000) ? "connected\n" : "refused\n", stdout);
    std::fflush(stdout);
    QThread::msleep(500);
    return 0;
}

// Runs this test program as the other user; OTHER_USER_OR_SKIP first.
QStringList otherUserRunning(const QStringList& arguments, QString& why)
{
    return asOtherUser(QStringList{QCoreApplication::applicationFilePath()} + arguments, why);
}

// Sets an environment variable (or unsets it, for a null value) for one test.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~EnvironmentOverride() { had_ ? qputenv(name_, old_) : qunsetenv(name_); }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};
#endif

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    // The second claim of a key hands over: the first is asked for its
    // window, the second is told to end. Another key claims its own.
    void secondHandsOverToFirst()
    {
        TestFolder folder;
        SingleInstance first(qPath(folder.path()), "key");
        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        QVERIFY(first.claimOrHandOver(0));

        SingleInstance second(qPath(folder.path()), "key");
        QVERIFY(!second.claimOrHandOver(2000));
        QVERIFY(activations.wait(5000));
        QCOMPARE(activations.count(), 1);

        SingleInstance otherUser(qPath(folder.path()), "other key");
        QVERIFY(otherUser.claimOrHandOver(0));
    }

    // A start that died holding the key leaves its lock (and on Linux its
    // socket) behind: the next start takes both over, and a later one hands
    // over to it.
    void crashedHolderIsTakenOver()
    {
        TestFolder folder;
        QProcess crashed;
        crashed.start(QCoreApplication::applicationFilePath(), {"--claim", qPath(folder.path()), "key"});
        QVERIFY(crashed.waitForReadyRead(10000));
        QCOMPARE(crashed.readAll().trimmed(), QByteArray("claimed"));
        crashed.kill();
        QVERIFY(crashed.waitForFinished(10000));
        QVERIFY(fs::exists(folder / "key.lock"));

        SingleInstance next(qPath(folder.path()), "key");
        QSignalSpy activations(&next, &SingleInstance::activationRequested);
        QVERIFY(next.claimOrHandOver(2000));
        SingleInstance later(qPath(folder.path()), "key");
        QVERIFY(!later.claimOrHandOver(2000));
        QVERIFY(activations.wait(5000));
    }

    // A socket path longer than a socket's address holds: the second start
    // still hands over.
    void longFolderPath()
    {
        TestFolder folder;
        const fs::path deep = folder / std::string(120, 'd');
        fs::create_directory(deep);
        SingleInstance first(qPath(deep), "key");
        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        QVERIFY(first.claimOrHandOver(0));
        SingleInstance second(qPath(deep), "key");
        QVERIFY(!second.claimOrHandOver(2000));
        QVERIFY(activations.wait(5000));
    }

#ifndef _WIN32
    // Another user prepared the temporary folder, the runtime folder unset:
    // the key's lock and socket in the temporary folder, the runtime folder
    // Qt would fall back to, and perhaps the player's own folder, all open
    // to all. The player's start opens its window and never connects there;
    // with its own folder free, a second start hands over to the first.
    void strangerPreparedTemporaryFolder_data()
    {
        QTest::addColumn<bool>("ownFolderTaken");
        QTest::newRow("temporary folder") << false;
        QTest::newRow("own folder taken too") << true;
    }
    void strangerPreparedTemporaryFolder()
    {
        QFETCH(bool, ownFolderTaken);
        TestFolder folder;
        const fs::path temporary = folder / "tmp";
        fs::create_directory(temporary);
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(temporary, fs::perms::all | fs::perms::sticky_bit);
        const EnvironmentOverride tmpdir("TMPDIR", QFile::encodeName(qPath(temporary)));
        const EnvironmentOverride runtime("XDG_RUNTIME_DIR", QByteArray());
        QStringList squatted{qPath(temporary), qPath(temporary / (std::string("runtime-") + ::getpwuid(::geteuid())->pw_name))};
        if (ownFolderTaken)
            squatted << qPath(temporary / ("vantrim-" + std::to_string(::geteuid())));

        QString why;
        const QStringList command = otherUserRunning(QStringList{"--squat", SingleInstance::sessionKey()} + squatted, why);
        OTHER_USER_OR_SKIP(why);
        QProcess stranger;
        stranger.start(command.front(), command.mid(1));
        QVERIFY(stranger.waitForReadyRead(10000));
        QCOMPARE(stranger.readLine().trimmed(), QByteArray("ready"));

        SingleInstance first = SingleInstance::forThisSession();
        QSignalSpy activations(&first, &SingleInstance::activationRequested);
        QVERIFY(first.claimOrHandOver(1000));
        if (!ownFolderTaken) {
            SingleInstance second = SingleInstance::forThisSession();
            QVERIFY(!second.claimOrHandOver(2000));
            QVERIFY(activations.wait(5000));
        }
        QVERIFY(!stranger.waitForReadyRead(300));
        stranger.kill();
        stranger.waitForFinished();
    }

    // Both ends check the other is the same user: a stranger who reaches the
    // running window's socket brings nothing to the front, and a start that
    // finds a stranger's lock and socket in its folder opens its own window.
    void strangerAtTheOtherEnd_data()
    {
        QTest::addColumn<bool>("strangerListens");
        QTest::newRow("stranger connects") << false;
        QTest::newRow("stranger listens") << true;
    }
    void strangerAtTheOtherEnd()
    {
        QFETCH(bool, strangerListens);
        TestFolder folder;
        fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const fs::path open = folder / "open";
        fs::create_directory(open);
        fs::permissions(open, fs::perms::all);
        QString why;
        const QStringList command = strangerListens
                                        ? otherUserRunning({"--squat", "key", qPath(open)}, why)
                                        : otherUserRunning({"--knock", qPath(folder / "key.socket")}, why);
        OTHER_USER_OR_SKIP(why);
        QProcess stranger;
        if (strangerListens) {
            // Its lock and socket, moved into the player's folder.
            stranger.start(command.front(), command.mid(1));
            QVERIFY(stranger.waitForReadyRead(10000));
            QCOMPARE(stranger.readLine().trimmed(), QByteArray("ready"));
            fs::rename(open / "key.lock", folder / "key.lock");
            fs::rename(open / "key.socket", folder / "key.socket");
            SingleInstance start(qPath(folder.path()), "key");
            QVERIFY(start.claimOrHandOver(0));
        } else {
            SingleInstance running(qPath(folder.path()), "key");
            QSignalSpy activations(&running, &SingleInstance::activationRequested);
            QVERIFY(running.claimOrHandOver(0));
            fs::permissions(folder / "key.socket", fs::perms::all); // reachable by the stranger
            stranger.start(command.front(), command.mid(1));
            QVERIFY(stranger.waitForReadyRead(10000));
            QCOMPARE(stranger.readLine().trimmed(), QByteArray("connected"));
            QVERIFY(!activations.wait(500));
        }
        stranger.kill();
        stranger.waitForFinished();
    }
#endif

#ifdef VANTRIM_PROGRAM
    // The program itself started twice in one session: the second start
    // ends at once with 0, the first goes on.
    void programStartedTwice()
    {
        TestFolder folder;
        fixtures::FixtureBuilder game(folder / "game");
        game.writeRegistry().createPerUserDir();
        const fs::path runtime = folder / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", qPath(runtime));
        environment.insert("WINEPREFIX", qPath(game.prefix()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(VANTRIM_PROGRAM, QStringList());
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(qPath(runtime)).entryList({"*.socket"}, QDir::System).isEmpty(), 10000);

        QProcess second;
        second.setProcessEnvironment(environment);
        QElapsedTimer took;
        took.start();
        second.start(VANTRIM_PROGRAM, QStringList());
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(took.elapsed() < 5000);
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
    }
#endif
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == "--claim")
        return claimAndWait(arguments[2], arguments[3]);
#ifndef _WIN32
    if (arguments.size() >= 4 && arguments[1] == "--squat")
        return squat(arguments[2], arguments.mid(3));
    if (arguments.size() == 3 && arguments[1] == "--knock")
        return knock(arguments[2]);
#endif
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
