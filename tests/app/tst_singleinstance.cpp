// One window per user and session: a second start hands over to the first
// and ends; a lock left by a process that died is taken over; another key
// (another user or session) is never turned away.
//
// The process that dies is this test program run again with
// --claim <folder> <key>, killed while it holds the key.

#include "FixtureBuilder.h"
#include "TestFolder.h"
#include "app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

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
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
