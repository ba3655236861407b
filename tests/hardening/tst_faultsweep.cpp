// Every file-system step of the jobs that write (the settings-file rewrite of
// "Clean History" and "Apply Changes", "Update Profile", both cleanses, the
// movie rename), and of "Show Files" and "Reset Favorites", made to fail in
// turn through the failure seam, each with several reasons. After each
// failure: the file the job rewrites is whole, old or new; nothing outside
// the job's folder changed; the status bar is idle; the buttons follow the
// job's rules; and the user was told which file failed and why.

#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "platform/fence/FileFailure.h"
#include "platform/fence/FileSystem.h"

#include <QComboBox>
#include <QTabBar>
#include <QTest>

#include <functional>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

Q_DECLARE_METATYPE(std::error_code)

namespace {

struct Step {
    FileOp op;
    fs::path path;
};

// Asks the seam's question for every step and records it; the `failAt`-th
// step (counting from 1; 0 for none) fails with `error`.
class StepRecorder {
public:
    StepRecorder(int failAt, std::error_code error)
        : hook_([this, failAt, error](FileOp op, const fs::path& path) {
              steps.push_back({op, path});
              return static_cast<int>(steps.size()) == failAt ? error : std::error_code();
          })
    {
    }
    std::vector<Step> steps;

private:
    platform::FaultHookOverride hook_;
};

const char* opName(FileOp op)
{
    switch (op) {
    case FileOp::ListFolder: return "list";
    case FileOp::OpenFolder: return "open folder";
    case FileOp::OpenRead: return "open";
    case FileOp::Read: return "read";
    case FileOp::OpenWrite: return "create";
    case FileOp::Write: return "write";
    case FileOp::RemoveFile: return "delete";
    case FileOp::RemoveFolder: return "delete folder";
    case FileOp::Rename: return "rename";
    case FileOp::Replace: return "replace";
    case FileOp::CopyFile: return "copy";
    case FileOp::Sync: return "flush";
    case FileOp::LockFolder: return "lock";
    }
    return "?";
}

// The entries of a snapshot that lie below none of `folders` (relative
// paths in generic form).
QStringList outside(const QStringList& entries, const QStringList& folders)
{
    QStringList kept;
    for (const QString& entry : entries) {
        const bool below = std::any_of(folders.begin(), folders.end(),
                                       [&](const QString& folder) { return entry.startsWith(folder + "/"); });
        if (!below)
            kept << entry;
    }
    return kept;
}

// One job swept: how to set it up, run it and check what it left.
struct Job {
    // Builds the installation, shows the window and makes the job's choices.
    std::function<void(WindowFixture&)> prepare;
    std::function<void(WindowFixture&)> run;
    // The folders the job may change, relative to the test folder.
    std::function<QStringList(WindowFixture&)> folders;
    // What the user reads afterwards: boxes and the job's pane.
    const char* pane;
    // Checks specific to the job after the step `failed` failed; `clean` is
    // the snapshot of the job's folders after a run without failure, `before`
    // the one before the run.
    std::function<void(WindowFixture&, const Step& failed, const QStringList& before, const QStringList& clean)> check;
};

QString relative(const WindowFixture& f, const fs::path& path)
{
    return QString::fromStdString(path.lexically_relative(f.folder.path()).generic_string());
}

QString everythingSaid(WindowFixture& f, const char* pane)
{
    QString said = f.paneText(pane);
    for (const auto& box : f.dialogs.boxes)
        said += "\n" + box.text + "\n" + box.caption + "\n" + box.details;
    return said;
}

QStringList jobSnapshot(WindowFixture& f, const QStringList& folders)
{
    QStringList entries;
    for (const QString& entry : snapshot(f.folder.path())) {
        for (const QString& folder : folders) {
            if (entry.startsWith(folder + "/"))
                entries << entry;
        }
    }
    return entries;
}

void fillProfileLists(WindowFixture& f)
{
    QTabBar* bar = f.widget<TabControl>("tabMain")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
}

int profileIndex(WindowFixture& f, const std::string& folder)
{
    const auto& table = f.form().profileTable();
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (table[k].parent_path().filename() == folder)
            return static_cast<int>(k);
    }
    return -1;
}

// A sample installation with something in every folder, so that a change
// outside a job's folder shows.
void buildInstallation(WindowFixture& f)
{
    f.game.writeRegistry().createPerUserDir();
    f.game.addCacheFolder("strike_at_karkand", 3);
    const fs::path wake = f.game.addCacheFolder("wake_island", 1);
    writeFile(wake / "lightmaps" / "terrain.cache", "deeper");
    f.game.addCacheFolder("menu", 0);
    writeFile(f.game.cacheDir() / "cache.index", "lies directly in the cache folder");
    f.game.addLogoFolder("85.214.10.7_29900", 2);
    writeFile(f.game.addLogoFolder("62.104.80.3_16865", 1) / "deeper" / "logo.dds", "deeper logo");
    writeFile(f.game.logoCacheDir() / "logo.index", "lies directly in the logo cache folder");
    f.game.addProfile("0001", "Player");
    f.game.addProfile("0002", "Other");
    for (const char* name : {"ServerSettings.con", "Video.con", "Controls.con", "mapList.con"}) {
        writeFile(f.game.profilesDir() / "0001" / name, std::string("new ") + name + "\r\n");
        writeFile(f.game.profilesDir() / "0002" / name, std::string("old ") + name + "\r\n");
    }
    f.game.addMovies();
    // A linked cache subfolder: what it points at lies outside every job's folder.
    writeFile(f.folder / "elsewhere" / "keep.txt", "never deleted");
    // (Where no link can be made, as under Wine, the sweep runs without it.)
    (void)makeFolderLink(f.folder / "elsewhere", f.game.cacheDir() / "linked");
}

// The settings file of profile 0001 is whole, old or new; nothing else
// changed in the profile folder, and no copy of a failed rewrite is left.
void checkSettingsFile(WindowFixture& f, const QStringList& before, const QStringList& clean)
{
    const QString file = relative(f, f.game.profilesDir() / "0001" / "General.con");
    auto settings = [&](const QStringList& entries) {
        QStringList kept;
        for (const QString& entry : entries) {
            if (entry.startsWith(file + " "))
                kept << entry;
        }
        return kept;
    };
    auto others = [&](const QStringList& entries) {
        QStringList kept;
        for (const QString& entry : entries) {
            if (!entry.startsWith(file + " "))
                kept << entry;
        }
        return kept;
    };
    const QStringList after = jobSnapshot(f, {relative(f, f.game.profilesDir() / "0001")});
    QVERIFY2(settings(after) == settings(before) || settings(after) == settings(clean),
             qPrintable(settings(after).join("|")));
    QCOMPARE(others(after), others(before));
}

const Job historyJob{
    [](WindowFixture& f) {
        buildInstallation(f);
        f.show();
        fillProfileLists(f);
        f.widget<QComboBox>("cmbHistory")->setCurrentIndex(profileIndex(f, "0001"));
    },
    [](WindowFixture& f) { f.click("btnCleanHistory"); },
    [](WindowFixture& f) { return QStringList{relative(f, f.game.profilesDir() / "0001")}; },
    "txtHistory",
    [](WindowFixture& f, const Step&, const QStringList& before, const QStringList& clean) {
        checkSettingsFile(f, before, clean);
    },
};

const Job favouritesJob{
    [](WindowFixture& f) {
        buildInstallation(f);
        f.show();
        fillProfileLists(f);
        f.widget<QComboBox>("cmbProfiles")->setCurrentIndex(profileIndex(f, "0001"));
        f.form().findChild<FavouritesTable*>()->appendRow({"Added", "10.0.0.1", "16567"});
    },
    [](WindowFixture& f) { f.click("btnApplyChanges"); },
    [](WindowFixture& f) { return QStringList{relative(f, f.game.profilesDir() / "0001")}; },
    "txtHistory", // apply writes to no pane
    [](WindowFixture& f, const Step&, const QStringList& before, const QStringList& clean) {
        checkSettingsFile(f, before, clean);
        QCOMPARE(f.form().findChild<FavouritesTable*>()->rowCount(), 4); // the grid keeps the edits
    },
};

const Job resetJob{
    favouritesJob.prepare,
    [](WindowFixture& f) { f.click("btnResetFavs"); },
    [](WindowFixture&) { return QStringList(); }, // a load writes nothing
    "txtHistory",
    [](WindowFixture& f, const Step&, const QStringList&, const QStringList&) {
        QCOMPARE(f.form().findChild<FavouritesTable*>()->rowCount(), 0); // nothing half loaded
    },
};

const Job accountJob{
    [](WindowFixture& f) {
        buildInstallation(f);
        f.show();
        fillProfileLists(f);
        f.widget<QComboBox>("cmbSrcProf")->setCurrentIndex(profileIndex(f, "0001"));
        f.widget<QComboBox>("cmbDestProf")->setCurrentIndex(profileIndex(f, "0002"));
    },
    [](WindowFixture& f) { f.click("btnUpdateProf"); },
    [](WindowFixture& f) { return QStringList{relative(f, f.game.profilesDir() / "0002")}; },
    "txtAccount",
    [](WindowFixture& f, const Step&, const QStringList& before, const QStringList& clean) {
        // Each destination file is the old one or the source's, whole; no
        // temporary file is left.
        const QStringList after = jobSnapshot(f, {relative(f, f.game.profilesDir() / "0002")});
        for (const QString& entry : after)
            QVERIFY2(before.contains(entry) || clean.contains(entry), qPrintable(entry));
        QCOMPARE(after.size(), before.size());
    },
};

// The three graphics buttons after a job: Exit always enabled; after a
// cleanse that left something behind, or after Show Files, both others too.
void checkGraphicsButtons(WindowFixture& f)
{
    for (const char* name : {"btnView", "btnCleanse", "btnExit"})
        QVERIFY2(f.button(name)->isEnabled(), name);
}

// Every cache subfolder still there after a cleanse is named in the pane as
// one that could not be deleted; files lying in the cache folder stay.
void checkLeftBehind(const fs::path& cache, const QString& said)
{
    for (const auto& entry : fs::directory_iterator(cache)) {
        if (!entry.is_directory() || fs::is_symlink(entry.symlink_status()))
            continue;
        const QString name = QString::fromStdString(entry.path().filename().string());
        QVERIFY2(said.contains("Could Not Delete Directory: " + name) || said.contains("Could Not Delete:  " + name)
                     || said.contains("Could not read"),
                 qPrintable(name + " stayed without a word: " + said));
    }
}

const Job cleanseJob{
    [](WindowFixture& f) {
        buildInstallation(f);
        f.show();
    },
    [](WindowFixture& f) { f.click("btnCleanse"); },
    [](WindowFixture& f) { return QStringList{relative(f, f.game.cacheDir())}; },
    "txtResults",
    [](WindowFixture& f, const Step&, const QStringList& before, const QStringList&) {
        checkGraphicsButtons(f);
        checkLeftBehind(f.game.cacheDir(), f.paneText("txtResults"));
        const QString index = relative(f, f.game.cacheDir() / "cache.index");
        QCOMPARE(jobSnapshot(f, {relative(f, f.game.cacheDir())}).filter(index), before.filter(index));
    },
};

const Job showJob{
    cleanseJob.prepare,
    [](WindowFixture& f) { f.click("btnView"); },
    [](WindowFixture&) { return QStringList(); }, // changes nothing at all
    "txtResults",
    [](WindowFixture& f, const Step&, const QStringList&, const QStringList&) { checkGraphicsButtons(f); },
};

const Job logoJob{
    cleanseJob.prepare,
    [](WindowFixture& f) { f.click("btnCleanLogo"); },
    [](WindowFixture& f) { return QStringList{relative(f, f.game.logoCacheDir())}; },
    "txtLogoResults",
    [](WindowFixture& f, const Step&, const QStringList& before, const QStringList&) {
        // Something was left, so the job can be tried again.
        QVERIFY(f.button("btnCleanLogo")->isEnabled());
        QVERIFY(f.button("btnExit1")->isEnabled());
        checkLeftBehind(f.game.logoCacheDir(), f.paneText("txtLogoResults"));
        const QString index = relative(f, f.game.logoCacheDir() / "logo.index");
        QCOMPARE(jobSnapshot(f, {relative(f, f.game.logoCacheDir())}).filter(index), before.filter(index));
    },
};

const Job renameJob{
    [](WindowFixture& f) {
        buildInstallation(f);
        f.dialogs.pickerAnswers.push_back(f.game.installDir());
        f.show();
        f.click("btnFindFolder");
    },
    [](WindowFixture& f) { f.click("btnRenameMovies"); },
    [](WindowFixture& f) { return QStringList{relative(f, f.game.installDir() / "mods" / "bf2")}; },
    "txtMovies",
    [](WindowFixture& f, const Step&, const QStringList& before, const QStringList&) {
        // Both folders as they were; never a word of success.
        QCOMPARE(jobSnapshot(f, {relative(f, f.game.installDir() / "mods" / "bf2")}), before);
        const QString pane = f.paneText("txtMovies");
        QVERIFY(pane.startsWith("Verified Battlefield 2 Directory\nDisabling Movies\n"));
        QVERIFY(!pane.contains("Successfully"));
    },
};

} // namespace

class TestFaultSweep : public QObject {
    Q_OBJECT

private slots:
    void sweep_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<std::error_code>("error");
        const std::error_code reasons[] = {std::make_error_code(std::errc::permission_denied),
                                           std::make_error_code(std::errc::no_such_file_or_directory),
                                           std::make_error_code(std::errc::no_space_on_device)};
        for (const char* job : {"Clean History", "Apply Changes", "Reset Favorites", "Update Profile", "Cleanse Files",
                                "Show Files", "Cleanse Logos", "Rename Movies"}) {
            for (const std::error_code& reason : reasons)
                QTest::addRow("%s, %s", job, reason.message().c_str()) << QString(job) << reason;
        }
    }

    // A run without failure counts the steps; then each step fails in turn,
    // on a fresh installation.
    void sweep()
    {
        QFETCH(QString, job);
        QFETCH(std::error_code, error);
        const std::map<QString, const Job*> jobs{
            {"Clean History", &historyJob}, {"Apply Changes", &favouritesJob}, {"Reset Favorites", &resetJob},
            {"Update Profile", &accountJob},
            {"Cleanse Files", &cleanseJob}, {"Show Files", &showJob},          {"Cleanse Logos", &logoJob},
            {"Rename Movies", &renameJob},
        };
        const Job& tried = *jobs.at(job);

        int steps = 0;
        QStringList clean;
        {
            WindowFixture f;
            tried.prepare(f);
            StepRecorder recorder(0, {});
            tried.run(f);
            steps = static_cast<int>(recorder.steps.size());
            clean = jobSnapshot(f, tried.folders(f));
            QVERIFY(f.dialogs.boxes.empty());
        }
        QVERIFY(steps > 0);
        qInfo("%s: %d steps", qPrintable(job), steps);

        for (int failAt = 1; failAt <= steps; ++failAt) {
            WindowFixture f;
            tried.prepare(f);
            const QStringList folders = tried.folders(f);
            const QStringList everything = snapshot(f.folder.path());
            const QStringList before = jobSnapshot(f, folders);
            Step failed;
            {
                StepRecorder recorder(failAt, error);
                tried.run(f);
                QVERIFY(static_cast<int>(recorder.steps.size()) >= failAt);
                failed = recorder.steps[static_cast<std::size_t>(failAt - 1)];
            }
            const QString where = QStringLiteral("%1 failed at step %2 of %3: %4 %5")
                                      .arg(job).arg(failAt).arg(steps)
                                      .arg(opName(failed.op), relative(f, failed.path));

            QVERIFY2(outside(snapshot(f.folder.path()), folders) == outside(everything, folders), qPrintable(where));
            QVERIFY2(f.form().statusText() == Form1::idleText, qPrintable(where));

            // The user is told which file and why: its name and the reason,
            // or the file-not-found box, which names the file in its caption.
            const QString said = everythingSaid(f, tried.pane);
            const QString name = QString::fromStdString(platform::nameOf(failed.path));
            const QString reason = QString::fromStdString(platform::systemErrorText(error));
            const bool notFoundBox = std::any_of(f.dialogs.boxes.begin(), f.dialogs.boxes.end(), [](const auto& box) {
                return box.text == "File Not Found: " && box.caption.endsWith("General.con");
            });
            QVERIFY2(notFoundBox ? error == std::errc::no_such_file_or_directory
                                 : said.contains(name) && said.contains(reason),
                     qPrintable(where + "\nsaid: " + said));

            tried.check(f, failed, before, clean);
            if (QTest::currentTestFailed()) {
                qWarning("%s", qPrintable(where));
                return;
            }
        }
    }
};

QTEST_MAIN(TestFaultSweep)
#include "tst_faultsweep.moc"
