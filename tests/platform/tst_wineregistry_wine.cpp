// Reading registry files that a real Wine wrote: boots a fresh prefix once,
// stores the two values the program needs with Wine's own reg tool, then
// reads them back.

#include "Prerequisite.h"
#include "TestFolder.h"
#include "platform/registry/WineRegistry.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Vantrim;
using namespace Vantrim::platform;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

// The key as readText receives it; for Wine's reg tool the same key gets HKLM in front.
const std::string bf2Key = "Software\\Electronic Arts\\EA Games\\Battlefield 2";
const std::string shellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

QString toQString(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

} // namespace

class TestWineRegistryWithWine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The whole test case is skipped when wine or wineboot cannot be found.
        for (const QString& tool : {QStringLiteral("wine"), QStringLiteral("wineboot")})
            NEED_OR_SKIP(!toolPath(tool).isEmpty(), notInstalled(tool));

        // Held by pointer so cleanupTestCase can tell whether set-up got this far before a skip.
        folder = std::make_unique<TestFolder>();
        prefix = folder->path() / "prefix";
        // Wine links the prefix's user folders into $HOME and adds menu
        // entries there: give it a home of its own.
        fs::create_directories(folder->path() / "home");

        environment = QProcessEnvironment::systemEnvironment();
        // WINEPREFIX points every tool at the test prefix; WINEDEBUG=-all keeps debug text out of
        // the captured output.
        environment.insert(QStringLiteral("WINEPREFIX"), toQString(prefix));
        environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
        // Empty overrides turn off mscoree and mshtml so wineboot does not try to install them,
        // and winemenubuilder is disabled so no menu entries are made.
        environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml=;winemenubuilder.exe=d"));
        environment.insert(QStringLiteral("HOME"), toQString(folder->path() / "home"));
        // With no display variables Wine runs without a window; without the XDG variables their
        // folders default under the test HOME.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment.remove(QString::fromLatin1(name));

        QElapsedTimer timer;
        timer.start();
        // Set before the first command: if a step fails, QVERIFY2 returns early and cleanup still
        // stops the server.
        serverStarted = true;
        // /reg:32 writes to the 32-bit view, which Wine keeps under Wow6432Node in system.reg, the
        // copy LocalMachine reads prefer.
        const QList<QStringList> setUp = {
            {"wineboot", "-i"},
            {"wine", "reg", "add", "HKLM\\Software\\Electronic Arts\\EA Games\\Battlefield 2", "/v", "InstallDir", "/d",
             "C:\\Program Files\\EA GAMES\\Battlefield 2", "/f", "/reg:32"},
            {"wine", "reg", "add", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "/v",
             "Personal", "/d", "C:\\users\\Player\\Documents", "/f"},
            // The registry reaches the files only when the server shuts down.
            {"wineserver", "-w"},
        };
        for (const QStringList& command : setUp) {
            const QString failure = run(command);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            if (command.first() == QLatin1String("wineboot"))
                qInfo("wineboot took %lld ms", timer.elapsed());
        }
        // Cleared only after wineserver -w has waited for the server to exit.
        serverStarted = false;
        qInfo("set-up took %lld ms", timer.elapsed());
    }

    void cleanupTestCase()
    {
        if (!folder)
            return;
        // wineserver -k stops a server left running by a set-up that failed partway.
        if (serverStarted)
            run({"wineserver", "-k"});
        // remove_all does not follow the prefix's links (z: points at /).
        std::error_code ignored;
        // Errors are ignored so cleanup never fails the run.
        fs::remove_all(prefix, ignored);
    }

    void readsValuesStoredByWine()
    {
        const WineRegistry registry(prefix);

        const auto installDir = registry.readText(RegistryRoot::LocalMachine, bf2Key, "InstallDir");
        QVERIFY(installDir);
        QCOMPARE(*installDir, std::string("C:\\Program Files\\EA GAMES\\Battlefield 2"));
        QCOMPARE(registry.toLocalPath(*installDir), prefix / "dosdevices/c:/Program Files/EA GAMES/Battlefield 2");

        const auto personal = registry.readText(RegistryRoot::CurrentUser, shellFoldersKey, "Personal");
        QVERIFY(personal);
        QCOMPARE(*personal, std::string("C:\\users\\Player\\Documents"));
        QCOMPARE(registry.toLocalPath(*personal), prefix / "dosdevices/c:/users/Player/Documents");
    }

    void mapsWineDefaultsToExistingFolders()
    {
        const WineRegistry registry(prefix);
        const auto programFiles =
            registry.readText(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
        QVERIFY(programFiles);
        // These values are wineboot's defaults; their mapping to existing folders shows that the
        // prefix's drive links under dosdevices resolve.
        QVERIFY2(fs::is_directory(registry.toLocalPath(*programFiles)), programFiles->c_str());

        const auto windows = registry.readText(RegistryRoot::LocalMachine, "Software\\Microsoft\\Windows NT\\CurrentVersion",
                                               "SystemRoot");
        QVERIFY(windows);
        QVERIFY2(fs::is_directory(registry.toLocalPath(*windows) / "system32"), windows->c_str());
    }

    void missingEntriesAreAbsent()
    {
        const WineRegistry registry(prefix);
        QVERIFY(!registry.readText(RegistryRoot::LocalMachine, bf2Key, "NoSuchValue"));
        QVERIFY(!registry.readText(RegistryRoot::LocalMachine, bf2Key + "\\NoSuchKey", "InstallDir"));
        // The value was written only under HKLM, so the user registry must not have it.
        QVERIFY(!registry.readText(RegistryRoot::CurrentUser, bf2Key, "InstallDir"));
    }

private:
    // Runs a Wine tool in the test prefix; the error with its output, or "".
    QString run(const QStringList& command) const
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(command.first(), command.mid(1));
        // Each command gets up to 240 seconds; on timeout it is killed and reported as failed
        // along with the output so far.
        const bool finished = process.waitForFinished(240'000);
        if (!finished)
            process.kill();
        const QByteArray output = process.readAll();
        // Success needs a normal exit with code 0; a crash or non-zero code returns the command
        // and its merged output.
        if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return {};
        return command.join(' ') + QStringLiteral(" failed:\n") + QString::fromLocal8Bit(output);
    }

    std::unique_ptr<TestFolder> folder;
    fs::path prefix;
    QProcessEnvironment environment;
    bool serverStarted = false;
};

QTEST_MAIN(TestWineRegistryWithWine)
#include "tst_wineregistry_wine.moc"
