// A test whose tool is missing: run by hand it skips, under CI it fails, so
// that CI never counts a test that did not run as passed. The suite runs a
// second copy of itself, with PATH emptied, as the test that needs strace.

#include "Prerequisite.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstring>

using namespace Vantrim::test;

namespace {

const char* const childArgument = "--needs-strace";

} // namespace

// What the child runs: a test that needs strace, with none on PATH.
class NeedsStrace : public QObject {
    Q_OBJECT

private slots:
    void tracesARewrite()
    {
        const QString strace = toolPath(QStringLiteral("strace"));
        NEED_OR_SKIP(!strace.isEmpty(), notInstalled(QStringLiteral("strace")));
        QFAIL("strace was found with PATH empty");
    }
};

class TestPrerequisite : public QObject {
    Q_OBJECT

private slots:
    void missingToolSkipsByHandFailsUnderCi_data()
    {
        QTest::addColumn<QString>("ci"); // "-": not set
        QTest::addColumn<bool>("fails");
        QTest::newRow("not set") << "-" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("1") << "1" << true;
    }
    void missingToolSkipsByHandFailsUnderCi()
    {
        QFETCH(QString, ci);
        QFETCH(bool, fails);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), QString());
        environment.remove(QStringLiteral("CI"));
        if (ci != QLatin1String("-"))
            environment.insert(QStringLiteral("CI"), ci);
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childArgument)});
        QVERIFY(child.waitForFinished(60'000));
        const QString log = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());

        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2((child.exitCode() != 0) == fails, qPrintable(log));
        QVERIFY2(log.contains(QLatin1String(fails ? "FAIL!  : NeedsStrace::tracesARewrite()"
                                                  : "SKIP   : NeedsStrace::tracesARewrite()")),
                 qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("strace is not installed (scripts/install-deps.sh installs it)")),
                 qPrintable(log));
        QCOMPARE(log.contains(QLatin1String("CI=true")), fails);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], childArgument) == 0) {
        NeedsStrace child;
        return QTest::qExec(&child, 1, argv);
    }
    TestPrerequisite test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prerequisite.moc"
