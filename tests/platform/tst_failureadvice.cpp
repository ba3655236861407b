// The advice that Windows adds to a failure: which failure, in which of the
// game's folders and with which facts about the system gets which line, how
// it joins the boxes' advice, and how Controlled folder access is read.

#include "platform/fence/FileFailure.h"
#include "platform/jobs/Advice.h"
#include "platform/registry/RegistrySource.h"

#include <QTest>

#include <map>
#include <utility>

using namespace Vantrim::platform;

namespace {

// The advice lines are compared word for word, so these must change whenever the advice text does.
const std::string administrator =
    "Windows Protects The Game's Folder, So Vantrim Must Be Started With \"Run as administrator\" To Disable Movies.";
const std::string controlledFolders =
    "Controlled folder access in Windows Security is on: allow Vantrim through it (Virus & threat protection, "
    "Manage ransomware protection, Allow an app through Controlled folder access) and try again.";
const std::string noPermission = "You do not have permission to change these files.";
const std::string inUse = "Close Battlefield 2 And Try Again.";

// Turns std::string into QString for QCOMPARE, which then prints both texts on a mismatch.
QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A permission_denied failure on a fixed path; only the operation varies between callers.
FileFailure denied(FileOp op = FileOp::RemoveFile)
{
    return {op, "C:\\Games\\a.dds", std::make_error_code(std::errc::permission_denied)};
}

// Number values under HKEY_LOCAL_MACHINE, by key and value name.
class NumberRegistry final : public RegistrySource {
public:
    // Values keyed by key path and value name; a missing pair reads as absent.
    std::map<std::pair<std::string, std::string>, std::uint32_t> numbers;

    std::optional<std::string> readText(RegistryRoot, std::string_view, std::string_view) const override
    {
        return std::nullopt;
    }
    std::optional<std::uint32_t> readNumber(RegistryRoot root, std::string_view key,
                                            std::string_view name) const override
    {
        // The root is checked after the lookup, so a matching key under any other root still reads
        // as absent.
        const auto found = numbers.find({std::string(key), std::string(name)});
        if (root != RegistryRoot::LocalMachine || found == numbers.end())
            return std::nullopt;
        return found->second;
    }
    std::filesystem::path toLocalPath(const std::string& text) const override { return text; }
};

} // namespace

// Lets JobFolder be a QTest data column.
Q_DECLARE_METATYPE(Vantrim::platform::JobFolder)

class TestFailureAdvice : public QObject {
    Q_OBJECT

private slots:
    // facts: "windows", "windows+cfa" or "elsewhere".
    void windowsAdvice_data()
    {
        // Stored as an int and turned back into std::errc when the failure is built.
        QTest::addColumn<int>("error"); // an std::errc
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<JobFolder>("folder");
        QTest::addColumn<QString>("facts");
        QTest::addColumn<QString>("advice");
        const int denied = int(std::errc::permission_denied);
        const int busy = int(std::errc::text_file_busy);
        const int exists = int(std::errc::file_exists);
        const QString admin = q(administrator);
        const QString cfa = q(controlledFolders);
        // Administrator advice needs all of these: the Install folder, permission denied, no link,
        // and Windows; Controlled folder access does not change it.
        QTest::newRow("install folder denied on Windows") << denied << false << JobFolder::Install << "windows" << admin;
        QTest::newRow("install folder denied, Controlled folder access on")
            << denied << false << JobFolder::Install << "windows+cfa" << admin;
        QTest::newRow("install folder denied elsewhere") << denied << false << JobFolder::Install << "elsewhere" << "";
        QTest::newRow("install folder name taken") << exists << false << JobFolder::Install << "windows" << "";
        QTest::newRow("install folder in use") << busy << false << JobFolder::Install << "windows" << "";
        QTest::newRow("install folder link") << denied << true << JobFolder::Install << "windows" << "";
        // For per-user folders only a denial with Controlled folder access on, not through a link,
        // gets advice, and that advice is the Controlled folder access line.
        QTest::newRow("per-user denied, Controlled folder access on")
            << denied << false << JobFolder::PerUser << "windows+cfa" << cfa;
        QTest::newRow("per-user denied, Controlled folder access off")
            << denied << false << JobFolder::PerUser << "windows" << "";
        QTest::newRow("per-user in use, Controlled folder access on")
            << busy << false << JobFolder::PerUser << "windows+cfa" << "";
        QTest::newRow("per-user link, Controlled folder access on")
            << denied << true << JobFolder::PerUser << "windows+cfa" << "";
    }
    void windowsAdvice()
    {
        QFETCH(int, error);
        QFETCH(bool, throughLink);
        QFETCH(JobFolder, folder);
        QFETCH(QString, facts);
        QFETCH(QString, advice);
        // Every row uses a rename of the same path; only the error and the link vary.
        FileFailure failure{FileOp::Rename, "C:\\Games\\bf2\\Movies", std::make_error_code(std::errc(error))};
        // A link target marks the failure as met through a link, which no row gives advice for.
        if (throughLink)
            failure.linkTarget = "C:\\elsewhere";
        // The first fact is false only for elsewhere, the second true only for windows+cfa.
        const SystemFacts system{facts != "elsewhere", facts == "windows+cfa"};
        QCOMPARE(q(windowsAdviceText(failure, folder, system)), advice);
    }

    // The per-user jobs' boxes: the reason's advice, then on its own line
    // the Controlled folder access advice after the permission line only.
    void boxAdviceAddsControlledFolderAccess_data()
    {
        QTest::addColumn<bool>("cfaOn");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void boxAdviceAddsControlledFolderAccess()
    {
        QFETCH(bool, cfaOn);
        // adviceText and adviceLines are given no facts, so they come from this object: Windows,
        // and Controlled folder access as the row says.
        const SystemFactsOverride facts({true, cfaOn});
        const std::string added = cfaOn ? "\n" + controlledFolders : std::string();

        // A denied replace gets the permission line, followed by the Controlled folder access line
        // when that is on.
        QCOMPARE(q(adviceText(denied(FileOp::Replace))), q(noPermission + added));
        // A busy file gets the in-use line only, whatever the Controlled folder access state.
        QCOMPARE(q(adviceText(FileFailure{FileOp::Replace, "General.con", std::make_error_code(std::errc::text_file_busy)})),
                 q(inUse));
        FileFailure link = denied();
        link.linkTarget = "C:\\elsewhere";
        // A failure through a link gets no advice at all.
        QCOMPARE(q(adviceText(link)), QString());

        FailureReasons reasons;
        reasons.add(denied());
        reasons.add(FileFailure{FileOp::RemoveFile, "b.dds", std::make_error_code(std::errc::text_file_busy)});
        reasons.add(denied(FileOp::RemoveFolder));
        // Two denials and one busy file give two lines, each after a newline: the in-use line
        // first though added second, then the permission line once.
        QCOMPARE(q(reasons.adviceLines()), q("\n" + inUse + "\n" + noPermission + added));
        // With no reasons there is no line and no newline.
        QCOMPARE(q(FailureReasons().adviceLines()), QString());
    }

    // Only block mode counts; a policy's setting wins over Windows
    // Security's. -1: the value is absent.
    void controlledFolderAccessState_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("on");
        // Absent values mean off.
        QTest::newRow("neither") << -1 << -1 << false;
        QTest::newRow("off") << -1 << 0 << false;
        // Only 1 counts as on; 2, 3 and 4 are all off.
        QTest::newRow("block") << -1 << 1 << true;
        QTest::newRow("audit") << -1 << 2 << false;
        QTest::newRow("block disk sectors only") << -1 << 3 << false;
        QTest::newRow("audit disk sectors only") << -1 << 4 << false;
        // A present policy decides alone: off or audit there overrides a setting of block, and
        // block there wins over off or nothing.
        QTest::newRow("policy off over block") << 0 << 1 << false;
        QTest::newRow("policy audit over block") << 2 << 1 << false;
        QTest::newRow("policy block over off") << 1 << 0 << true;
        QTest::newRow("policy block alone") << 1 << -1 << true;
    }
    void controlledFolderAccessState()
    {
        QFETCH(int, policy);
        QFETCH(int, setting);
        QFETCH(bool, on);
        const std::string value = "EnableControlledFolderAccess";
        NumberRegistry registry;
        // -1 leaves the value out of the map, so it reads as absent.
        if (policy >= 0)
            registry.numbers[{"SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\"
                              "Controlled Folder Access",
                              value}] = std::uint32_t(policy);
        if (setting >= 0)
            registry.numbers[{"SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\"
                              "Controlled Folder Access",
                              value}] = std::uint32_t(setting);
        QCOMPARE(controlledFolderAccessOn(registry), on);
    }
};

QTEST_GUILESS_MAIN(TestFailureAdvice)
#include "tst_failureadvice.moc"
