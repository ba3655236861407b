// The graphics cache and logo cache tabs: whole reports, counts, the status
// text and buttons during and after each job, links that must never be
// followed, and items that cannot be listed or deleted.

#include "WindowFixture.h"
#include "caches/CacheCleaning.h"
#include "platform/fence/FileFailure.h"
#include "platform/fence/FileSystem.h"

#include <QSet>
#include <QTest>

#include <cerrno>
#include <map>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

// Tests the graphics cache and logo cache tabs by building real cache folders, clicking a tab's
// button and comparing the whole report pane, the item count, the status text, the enabled buttons
// and any message boxes. Expected reports come from graphicsReport and logoReport, which read the
// same folders in listing order before the job runs, because a cleanse removes what they list.
// watchJob wraps a click: its fault hook records the window's state each time the job touches an
// entry below the cache folder and fails one chosen entry with "permission denied". Its message
// hook records the state while a box is open. The macro lets std::error_code travel in QTest data
// columns.
Q_DECLARE_METATYPE(std::error_code)

namespace {

// enabled() joins names in the order of these lists, so expected strings such as "btnView
// btnCleanse btnExit" must follow it.
const QStringList graphicsButtons{"btnView", "btnCleanse", "btnExit"};
const QStringList logoButtons{"btnCleanLogo", "btnExit1"};

// Subfolder name -> the names of the files lying directly in it that a
// graphics job reports.
using Layout = std::map<QString, QStringList>;

// Holds what differs between Show Files and Cleanse Files: the button to click, the status text
// while the job runs, the prefixes of file and folder lines, and the text after the final count.
struct GraphicsWords {
    QString button, activity, file, folder, summary;
};
const GraphicsWords showWords{"btnView", "Searching Graphics Cache", "\nFile:  ", "\nDirectory: ",
                              " Files/Directories Found"};
const GraphicsWords cleanseWords{"btnCleanse", "Cleaning Graphics Cache", "\nDeleted:  ", "\nDeleted Directory: ",
                                 " Files Deleted"};

// The names in `folder`, in the order the file system lists them.
QStringList listed(const fs::path& folder)
{
    // Tests compare whole reports, so they take the order from this listing instead of sorting
    // names.
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder))
        names << QString::fromStdString(entry.path().filename().string());
    return names;
}

// A graphics job's whole report on a cache holding `layout`, in listing
// order (taken before a cleanse).
QString graphicsReport(const fs::path& cache, const Layout& layout, const GraphicsWords& words)
{
    // Only subfolders named in the layout are reported, and only their listed files, each file
    // before its folder's line. Files lying directly in the cache and nested folders are left out.
    // The count covers files and folders: three (3 files) + none (0) + deep (2) gives 3+1 + 0+1 +
    // 2+1 = 8, the count in graphicsJobs_data.
    QString text = "\nFiles Found:  \n\n";
    int count = 0;
    for (const QString& subfolder : listed(cache)) {
        const auto files = layout.find(subfolder);
        if (files == layout.end())
            continue;
        for (const QString& file : listed(cache / subfolder.toStdString())) {
            if (files->second.contains(file)) {
                text += words.file + file;
                ++count;
            }
        }
        text += words.folder + subfolder;
        ++count;
    }
    return text + "\n\n" + QString::number(count) + words.summary;
}

// "Cleanse Logos"' whole report on a logo cache whose subfolders are
// `subfolders`, in listing order.
QString logoReport(const fs::path& logoCache, const QStringList& subfolders)
{
    // Unlike the graphics report, each line ends with its break instead of starting with one. The
    // final count is the number of subfolders given, not the number of lines matched.
    QString text = "Files Found:  \n\n";
    for (const QString& name : listed(logoCache)) {
        if (subfolders.contains(name))
            text += "Deleted:  " + name + "\n";
    }
    return text + "\n\n" + QString::number(subfolders.size()) + " Files Deleted";
}

// `path` relative to `top` in generic form, or "" when it is not below it.
QString below(const fs::path& top, const fs::path& path)
{
    // Purely lexical, with no file system access: top /c and path /c/a/x give "a/x". The path /c
    // itself gives "." and /d gives "../d", and both come back empty. The generic form uses '/',
    // so it matches failing entries like "a/shader1.cache" on every platform.
    const fs::path relative = path.lexically_relative(top);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return QString();
    return QString::fromStdString(relative.generic_string());
}

fs::path makeOutsideFolder(const fs::path& where)
{
    // Five files and a nested one give folder links a target whose snapshot must survive every job
    // unchanged.
    for (int i = 0; i < 5; ++i)
        writeFile(where / ("keep" + std::to_string(i) + ".txt"), "outside " + std::to_string(i));
    writeFile(where / "inner" / "keep.txt", "outside inner");
    return where;
}

} // namespace

class TestCaches : public QObject {
    Q_OBJECT

private slots:
    // Each test function and each data row gets a fresh fixture with its registry and per-user
    // folder. The cache folders are created only by the tests that need them.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.writeRegistry().createPerUserDir();
    }
    // Destroys the window and its folders between rows, so no state carries over.
    void cleanup() { fixture.reset(); }

    void graphicsJobs_data()
    {
        QTest::addColumn<bool>("cleanse");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<int>("count");
        QTest::newRow("Show Files, no subfolders") << false << false << 0;
        QTest::newRow("Cleanse Files, no subfolders") << true << false << 0;
        QTest::newRow("Show Files, several subfolders") << false << true << 8;
        QTest::newRow("Cleanse Files, several subfolders") << true << true << 8;
    }
    void graphicsJobs()
    {
        QFETCH(bool, cleanse);
        QFETCH(bool, filled);
        QFETCH(int, count);
        auto& game = fixture->game;
        Layout layout;
        // Created even when empty, so the "no subfolders" rows meet an existing cache rather than
        // a missing one.
        fs::create_directories(game.cacheDir());
        if (filled) {
            game.addCacheFolder("three", 3);
            game.addCacheFolder("none", 0);
            // The lightmaps folder inside "deep" is not in the layout, so it is walked and deleted
            // but never reported as a file.
            writeFile(game.addCacheFolder("deep", 2) / "lightmaps" / "terrain.cache", "deeper");
            layout = {{"three", {"shader0.cache", "shader1.cache", "shader2.cache"}},
                      {"none", {}},
                      {"deep", {"shader0.cache", "shader1.cache"}}};
        }
        // This file lies directly in the cache folder rather than in a subfolder, so the report
        // leaves it out and a cleanse keeps it, as the listing at the end checks.
        writeFile(game.cacheDir() / "cache.index", "lies directly in the cache folder");
        // Taken so that Show Files can be shown to have changed nothing.
        const QStringList before = snapshot(game.cacheDir());
        const GraphicsWords& words = cleanse ? cleanseWords : showWords;
        // Computed before the window runs the job, because a cleanse removes the subfolders the
        // report lists.
        const QString expected = graphicsReport(game.cacheDir(), layout, words);

        Form1& form = fixture->show();
        const JobStates states =
            watchJob(cacheSeenByWindow(), graphicsButtons, [&] { fixture->click(words.button.toLatin1()); });

        QCOMPARE(fixture->paneText("txtResults"), expected);
        QCOMPARE(form.itemCount(), count);
        QCOMPARE(form.statusText(), Form1::idleText);
        // While the job runs no button of the page takes input.
        QCOMPARE(states.during, filled ? QSet<QString>{words.activity + " | "} : QSet<QString>{});
        // After a cleanse only Exit stays enabled, while after Show Files all three do. With no
        // subfolders the job touches nothing below the cache folder, so no state was recorded.
        QCOMPARE(enabled(graphicsButtons), cleanse ? "btnExit" : "btnView btnCleanse btnExit");
        QVERIFY(fixture->dialogs.boxes.empty());
        if (cleanse) {
            QCOMPARE(listed(game.cacheDir()), QStringList{"cache.index"});
        } else {
            QCOMPARE(snapshot(game.cacheDir()), before);
            fixture->click("btnView"); // the pane holds only the latest report
            QCOMPARE(fixture->paneText("txtResults"), expected);
            QCOMPARE(enabled(graphicsButtons), "btnView btnCleanse btnExit");
        }
    }

    void logoJob_data()
    {
        QTest::addColumn<QStringList>("subfolders");
        QTest::newRow("three subfolders") << QStringList{"85.214.10.7_29900", "194.97.5.12_29901", "62.104.80.3_16865"};
        QTest::newRow("no subfolders") << QStringList{};
    }
    // Each logo subfolder holds 20 files and a nested file, and whole subfolders are deleted. The
    // item count is the number of subfolders, and index.dat directly in the logo cache stays.
    void logoJob()
    {
        QFETCH(QStringList, subfolders);
        auto& game = fixture->game;
        for (const QString& name : subfolders)
            writeFile(game.addLogoFolder(name.toStdString(), 20) / "nested" / "logo.dds", "deeper");
        writeFile(game.logoCacheDir() / "index.dat", "lies directly in the logo cache folder");
        const QString expected = logoReport(game.logoCacheDir(), subfolders);

        Form1& form = fixture->show();
        const JobStates states =
            watchJob(caches::logoCacheFolder(form.perUserFolder()), logoButtons, [&] { fixture->click("btnCleanLogo"); });

        QCOMPARE(fixture->paneText("txtLogoResults"), expected);
        QCOMPARE(form.itemCount(), int(subfolders.size()));
        QCOMPARE(form.statusText(), Form1::idleText);
        QCOMPARE(states.during, subfolders.isEmpty() ? QSet<QString>{}
                                                     : QSet<QString>{"Cleaning Logo Cache | "});
        QCOMPARE(enabled(logoButtons), "btnExit1");
        QCOMPARE(listed(game.logoCacheDir()), QStringList{"index.dat"});
        QVERIFY(fixture->dialogs.boxes.empty());
    }

    // Each item is one line of its pane, shown as itself: a name holding a
    // line break, an override or bytes that are not UTF-8 adds no line and
    // cannot pass for another name.
    void namesShowOnOneLineAsThemselves_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Cleanse Logos, an override") << QByteArray("btnCleanLogo") << QByteArrayList{"rtl\u202Egpj.exe", "a"}
                                                    << QStringList{"rtl\\u202Egpj.exe", "a"};
#ifndef _WIN32 // names Windows does not allow
        // A name holding a line break and the text of a report line must show escaped, or it would
        // add a fake "Deleted:" line. The other three names check that the count is not thrown
        // off.
        QTest::newRow("Cleanse Logos, a line break")
            << QByteArray("btnCleanLogo") << QByteArrayList{"logo\nDeleted:  fakelogo", "a", "b", "c"}
            << QStringList{"logo\\nDeleted:  fakelogo", "a", "b", "c"};
        const QByteArrayList notUtf8{"map_\xFF", "map_\xFE", "map_\xEF\xBF\xBD"};
        const QStringList notUtf8Shown{"map_\\xFF", "map_\\xFE", "map_\uFFFD"};
        QTest::newRow("Show Files, bytes not UTF-8") << QByteArray("btnView") << notUtf8 << notUtf8Shown;
        QTest::newRow("Cleanse Logos, bytes not UTF-8") << QByteArray("btnCleanLogo") << notUtf8 << notUtf8Shown;
#endif
    }
    void namesShowOnOneLineAsThemselves()
    {
        QFETCH(QByteArray, button);
        QFETCH(QByteArrayList, names);
        QFETCH(QStringList, shown);
        const bool logo = button == "btnCleanLogo";
        for (const QByteArray& name : names)
            logo ? fixture->game.addLogoFolder(name.toStdString(), 1) : fixture->game.addCacheFolder(name.toStdString(), 0);
        Form1& form = fixture->show();
        fixture->click(button);

        const QString itemStart = logo ? "Deleted:  " : "Directory: ";
        QStringList lines;
        // Keeps only item lines, without their prefix. Both sides are sorted below because the
        // listing order is not fixed.
        for (const QString& line : fixture->paneText(logo ? "txtLogoResults" : "txtResults").split('\n')) {
            if (line.startsWith(itemStart))
                lines << line.mid(itemStart.size());
        }
        // An item count equal to the number of names shows that no name split into extra items.
        QCOMPARE(form.itemCount(), int(names.size()));
        lines.sort();
        shown.sort();
        QCOMPARE(lines, shown);
    }

    void missingCacheFolderIsNamed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<bool>("logo");
        QTest::addColumn<QString>("report");
        // %1 is filled with platform::pathText of the folder the window looked in. The logo report
        // places its blank lines differently from the graphics reports.
        QTest::newRow("Show Files")
            << "btnView" << "txtResults" << false
            << "\nFiles Found:  \n\n\nNo graphics cache folder was found at %1\n\n0 Files/Directories Found";
        QTest::newRow("Cleanse Files") << "btnCleanse" << "txtResults" << false
                                       << "\nFiles Found:  \n\n\nNo graphics cache folder was found at %1\n\n0 Files Deleted";
        QTest::newRow("Cleanse Logos") << "btnCleanLogo" << "txtLogoResults" << true
                                       << "Files Found:  \n\nNo logo cache folder was found at %1\n\n\n0 Files Deleted";
    }
    void missingCacheFolderIsNamed()
    {
        QFETCH(QString, button);
        QFETCH(QString, pane);
        QFETCH(bool, logo);
        QFETCH(QString, report);
        Form1& form = fixture->show();
        // No cache folder is created in this test, so each job finds none and names the path where
        // it looked.
        const fs::path folder = logo ? caches::logoCacheFolder(form.perUserFolder()) : cacheSeenByWindow();
        fixture->click(button.toLatin1());

        // The folder the window reached through its per-user folder is the one the report must
        // name.
        QCOMPARE(fixture->paneText(pane.toLatin1()), report.arg(QString::fromStdString(platform::pathText(folder))));
        QCOMPARE(form.itemCount(), 0);
        QCOMPARE(form.statusText(), Form1::idleText);
        // Nothing was cleansed, so every button can still be used.
        QCOMPARE(enabled(graphicsButtons + logoButtons), (graphicsButtons + logoButtons).join(' '));
        QVERIFY(fixture->dialogs.boxes.empty());
    }

    void linkedSubfoldersAreNeverEntered_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Show Files") << "btnView";
        QTest::newRow("Cleanse Files") << "btnCleanse";
        QTest::newRow("Cleanse Logos") << "btnCleanLogo";
    }
    void linkedSubfoldersAreNeverEntered()
    {
        QFETCH(QString, button);
        auto& game = fixture->game;
        // The outside folder's snapshot is compared after the job to show that no link was
        // followed.
        const fs::path outside = makeOutsideFolder(fixture->folder / "outside");
        const QStringList outsideBefore = snapshot(outside);
        for (const fs::path& cache : {game.cacheDir(), game.logoCacheDir()}) {
            fs::create_directories(cache / "real");
            writeFile(cache / "real" / "shader0.cache", "cache file");
            // Inside each cache, a real subfolder holds a file and a link to the outside folder,
            // and a second link sits at the top. LINK_OR_SKIP skips the row when links cannot be
            // made.
            LINK_OR_SKIP(makeFolderLink(outside, cache / "real" / "linkedDeeper"));
            QVERIFY(makeFolderLink(outside, cache / "linked"));
        }
        QVERIFY(makeFileLink(outside / "keep0.txt", game.cacheDir() / "real" / "linkedFile"));
        const bool logo = button == "btnCleanLogo";
        const GraphicsWords& words = button == "btnView" ? showWords : cleanseWords;
        // The links are reported as themselves: "linked" as a subfolder with no files and
        // "linkedFile" as a file. The outside files never appear, and linkedDeeper is not reported
        // as a file.
        const QString expected =
            logo ? logoReport(game.logoCacheDir(), {"real", "linked"})
                 : graphicsReport(game.cacheDir(), {{"real", {"shader0.cache", "linkedFile"}}, {"linked", {}}}, words);

        fixture->show();
        fixture->click(button.toLatin1());

        QCOMPARE(fixture->paneText(logo ? "txtLogoResults" : "txtResults"), expected);
        QCOMPARE(snapshot(outside), outsideBefore);
        // An empty cache after a cleanse shows that the links themselves were removed while their
        // targets stayed.
        if (button != "btnView")
            QCOMPARE(listed(logo ? game.logoCacheDir() : game.cacheDir()), QStringList{});
    }

    // watchJob fails a/shader1.cache, so "a" cannot be removed and its line gives the file's
    // reason. The count of 4 is the two other files of "a" plus b's file and b itself. The box
    // counts 2 items: the file and the folder "a".
    void cleanseGoesOnPastAFileItCannotDelete()
    {
        auto& game = fixture->game;
        game.addCacheFolder("a", 3);
        game.addCacheFolder("b", 1);
        QString expected = "\nFiles Found:  \n\n";
        for (const QString& subfolder : listed(game.cacheDir())) {
            for (const QString& file : listed(game.cacheDir() / subfolder.toStdString()))
                expected += subfolder == "a" && file == "shader1.cache"
                                ? "\nCould Not Delete:  shader1.cache (Permission denied)"
                                : "\nDeleted:  " + file;
            expected += subfolder == "a" ? "\nCould Not Delete Directory: a (shader1.cache: Permission denied)"
                                         : "\nDeleted Directory: b";
        }
        expected += "\n\n4 Files Deleted";

        Form1& form = fixture->show();
        const JobStates states =
            watchJob(cacheSeenByWindow(), graphicsButtons, [&] { fixture->click("btnCleanse"); }, "a/shader1.cache");

        QCOMPARE(fixture->paneText("txtResults"), expected);
        QCOMPARE(form.itemCount(), 4);
        QCOMPARE(states.during, QSet<QString>{"Cleaning Graphics Cache | "});
        QCOMPARE(fixture->dialogs.boxes,
                 (std::vector<ScriptedDialogs::Box>{
                     {"2 Items Could Not Be Deleted.\nYou do not have permission to change these files.", "Graphics Cache"}}));
        // The box opens only after the job, so the status is already idle and the buttons are
        // enabled again.
        QCOMPARE(states.withBoxOpen, Form1::idleText + " | btnView btnCleanse btnExit");
        QCOMPARE(enabled(graphicsButtons), "btnView btnCleanse btnExit");
        QCOMPARE(listed(game.cacheDir()), QStringList{"a"});
        QCOMPARE(listed(game.cacheDir() / "a"), QStringList{"shader1.cache"});

        // Once the file is free, a second cleanse finishes the job.
        fixture->click("btnCleanse");
        QCOMPARE(fixture->paneText("txtResults"),
                 "\nFiles Found:  \n\n\nDeleted:  shader1.cache\nDeleted Directory: a\n\n2 Files Deleted");
        QCOMPARE(enabled(graphicsButtons), "btnExit");
        // There is still one box, because the second cleanse failed nothing.
        QCOMPARE(fixture->dialogs.boxes.size(), std::size_t(1));
        QCOMPARE(listed(game.cacheDir()), QStringList{});
    }

    // While the game runs it holds cache files open without letting others
    // delete them: such a file is listed as not deleted, the player is asked
    // to close the game, and the file stays whole.
    void aFileTheGameHoldsOpenIsLeftWhole()
    {
#ifndef _WIN32
        QSKIP("only Windows refuses to delete a file that another program holds open");
#else
        auto& game = fixture->game;
        const fs::path held = game.addCacheFolder("a", 2) / "shader1.cache";
        const std::string bytes = readFile(held);
        // Opened with FILE_SHARE_READ only, without delete sharing, so deleting the file fails
        // with a sharing violation. The handle is closed only after the click, so the job meets it
        // held.
        HANDLE handle = CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        fixture->show();
        fixture->click("btnCleanse");
        CloseHandle(handle);

        // Uses the same platform text the job puts after a failed item, so the check does not
        // depend on the system's wording.
        const QString reason =
            QString::fromStdString(platform::systemErrorText(std::error_code(ERROR_SHARING_VIOLATION, std::system_category())));
        QVERIFY2(fixture->paneText("txtResults").contains("\nCould Not Delete:  shader1.cache (" + reason + ")"),
                 qPrintable(fixture->paneText("txtResults")));
        QCOMPARE(fixture->dialogs.boxes,
                 (std::vector<ScriptedDialogs::Box>{
                     {"2 Items Could Not Be Deleted.\nClose Battlefield 2 And Try Again.", "Graphics Cache"}}));
        QCOMPARE(readFile(held), bytes);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
#endif
    }

    // The box after a cleanse advises on each reason among the failures, once
    // each and in a fixed order: closing the game only where a file is in
    // use, nothing where there is nothing to advise.
    void adviceFollowsTheReason_data()
    {
        QTest::addColumn<std::error_code>("error");
        QTest::addColumn<bool>("onFolder"); // deleting folder "a" itself fails, or a file in it
        QTest::addColumn<std::error_code>("second"); // for a file in "b", when set
        QTest::addColumn<QString>("box");
        const auto errc = [](std::errc code) { return std::make_error_code(code); };
        const QString two = "2 Items Could Not Be Deleted.";
        const QString inUse = "\nClose Battlefield 2 And Try Again.";
        const QString permission = "\nYou do not have permission to change these files.";
        const QString full = "\nThe disk is full. Free some space and try again.";
        const QString mount = "\nAnother file system is mounted there. Unmount it and try again.";
        const std::error_code none;
        QTest::newRow("busy file") << errc(std::errc::device_or_resource_busy) << false << none << two + inUse;
        QTest::newRow("text file busy") << errc(std::errc::text_file_busy) << false << none << two + inUse;
        QTest::newRow("permission denied") << errc(std::errc::permission_denied) << false << none << two + permission;
        QTest::newRow("not permitted") << errc(std::errc::operation_not_permitted) << false << none << two + permission;
        QTest::newRow("read-only file system")
            << errc(std::errc::read_only_file_system) << false << none
            << two + "\nThe disk is read-only. Make it writable and try again.";
        QTest::newRow("no space") << errc(std::errc::no_space_on_device) << false << none << two + full;
#ifdef EDQUOT
        QTest::newRow("quota") << std::error_code(EDQUOT, std::system_category()) << false << none << two + full;
#endif
        // A busy error while removing a folder is advised as a mount point, while the same error
        // on a file means it is in use. Only the folder fails, so there is one item.
        QTest::newRow("busy folder: a mount point")
            << errc(std::errc::device_or_resource_busy) << true << none << "1 Item Could Not Be Deleted." + mount;
        QTest::newRow("other device") << errc(std::errc::cross_device_link) << true << none
                                      << "1 Item Could Not Be Deleted." + mount;
        // An I/O error is counted but gets no advice line.
        QTest::newRow("input/output error: no advice") << errc(std::errc::io_error) << false << none << two;
        // Four items: the file and folder in "a" and the file and folder in "b". The in-use advice
        // comes before the permission advice even though permission is the first error.
        QTest::newRow("two reasons, each advised once")
            << errc(std::errc::permission_denied) << false << errc(std::errc::text_file_busy)
            << "4 Items Could Not Be Deleted." + inUse + permission;
#ifdef _WIN32
        const auto win32 = [](int code) { return std::error_code(code, std::system_category()); };
        QTest::newRow("sharing violation") << win32(ERROR_SHARING_VIOLATION) << false << none << two + inUse;
        QTest::newRow("lock violation") << win32(ERROR_LOCK_VIOLATION) << false << none << two + inUse;
        QTest::newRow("access denied") << win32(ERROR_ACCESS_DENIED) << false << none << two + permission;
        QTest::newRow("write protected") << win32(ERROR_WRITE_PROTECT) << false << none
                                         << two + "\nThe disk is read-only. Make it writable and try again.";
        QTest::newRow("disk full") << win32(ERROR_DISK_FULL) << false << none << two + full;
        QTest::newRow("handle disk full") << win32(ERROR_HANDLE_DISK_FULL) << false << none << two + full;
#endif
    }
    void adviceFollowsTheReason()
    {
        QFETCH(std::error_code, error);
        QFETCH(bool, onFolder);
        QFETCH(std::error_code, second);
        QFETCH(QString, box);
        fixture->game.addCacheFolder("a", 2);
        fixture->game.addCacheFolder("b", 2);
        fixture->show();
        {
            // The override lives only in this block, so it ends before the box is compared.
            platform::FaultHookOverride hook([&](FileOp op, const fs::path& path) -> std::error_code {
                const std::string name = path.filename().string();
                const std::string folder = path.parent_path().filename().string();
                if (onFolder ? op == FileOp::RemoveFolder && name == "a"
                             : op == FileOp::RemoveFile && folder == "a" && name == "shader1.cache")
                    return error;
                // A default-constructed error_code is false, so rows without a second reason skip
                // this.
                if (second && op == FileOp::RemoveFile && folder == "b" && name == "shader0.cache")
                    return second;
                return {};
            });
            fixture->click("btnCleanse");
        }
        QCOMPARE(fixture->dialogs.boxes, (std::vector<ScriptedDialogs::Box>{{box, "Graphics Cache"}}));
    }

    // An error the walk does not expect is reported by the window, and the
    // tab stays usable: Exit and Cleanse Files enabled, status idle.
    void unexpectedErrorMidWalkLeavesTheTabUsable()
    {
        fixture->game.addCacheFolder("a", 2);
        fixture->show();
        {
            // Any file removal throws, so the walk stops on an exception instead of an error code.
            // The window shows it as "Error: " followed by the message.
            platform::FaultHookOverride hook([](FileOp op, const fs::path&) -> std::error_code {
                if (op == FileOp::RemoveFile)
                    throw std::runtime_error("out of memory");
                return {};
            });
            fixture->click("btnCleanse");
        }
        QCOMPARE(fixture->dialogs.boxes.back().text, QStringLiteral("Error: out of memory"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
        QCOMPARE(enabled(graphicsButtons), "btnView btnCleanse btnExit");
        // The report was started before the failure, and the window did not clear it.
        QVERIFY(fixture->paneText("txtResults").startsWith("\nFiles Found:  \n\n"));
    }

    // watchJob fails the listing of "a", so a's files are never reported. The count of 2 is b's
    // file and b itself, and the box counts one item that could not be listed.
    void showFilesGoesOnPastAnUnreadableSubfolder()
    {
        auto& game = fixture->game;
        game.addCacheFolder("a", 2);
        game.addCacheFolder("b", 1);
        QString expected = "\nFiles Found:  \n\n";
        for (const QString& subfolder : listed(game.cacheDir()))
            expected += subfolder == "a" ? "\nCould Not List Directory: a (Permission denied)"
                                         : "\nFile:  shader0.cache\nDirectory: b";
        expected += "\n\n2 Files/Directories Found";

        Form1& form = fixture->show();
        const JobStates states =
            watchJob(cacheSeenByWindow(), graphicsButtons, [&] { fixture->click("btnView"); }, "a");

        QCOMPARE(fixture->paneText("txtResults"), expected);
        QCOMPARE(form.itemCount(), 2);
        QCOMPARE(fixture->dialogs.boxes,
                 (std::vector<ScriptedDialogs::Box>{
                     {"1 Item Could Not Be Listed.\nYou do not have permission to change these files.", "Graphics Cache"}}));
        QCOMPARE(states.withBoxOpen, Form1::idleText + " | btnView btnCleanse btnExit");
        QCOMPARE(enabled(graphicsButtons), "btnView btnCleanse btnExit");
    }

    // Failing x/logo1.dds leaves "x" in place, so its single line gives that file's reason. Only
    // "y" is counted as deleted.
    void cleanseLogosGoesOnPastASubfolderItCannotDelete()
    {
        auto& game = fixture->game;
        game.addLogoFolder("x", 2);
        game.addLogoFolder("y", 1);
        QString expected = "Files Found:  \n\n";
        for (const QString& subfolder : listed(game.logoCacheDir()))
            expected += subfolder == "x" ? "Could Not Delete:  x (logo1.dds: Permission denied)\n" : "Deleted:  y\n";
        expected += "\n\n1 Files Deleted";

        Form1& form = fixture->show();
        const JobStates states = watchJob(caches::logoCacheFolder(form.perUserFolder()), logoButtons,
                                          [&] { fixture->click("btnCleanLogo"); }, "x/logo1.dds");

        QCOMPARE(fixture->paneText("txtLogoResults"), expected);
        QCOMPARE(form.itemCount(), 1);
        QCOMPARE(states.during, QSet<QString>{"Cleaning Logo Cache | "});
        QCOMPARE(fixture->dialogs.boxes,
                 (std::vector<ScriptedDialogs::Box>{
                     {"1 Item Could Not Be Deleted.\nYou do not have permission to change these files.", "Logo Cache"}}));
        QCOMPARE(states.withBoxOpen, Form1::idleText + " | btnCleanLogo btnExit1");
        QCOMPARE(listed(game.logoCacheDir()), QStringList{"x"});
        QCOMPARE(listed(game.logoCacheDir() / "x"), QStringList{"logo1.dds"});

        // The pane is never cleared: the second report follows the first.
        fixture->click("btnCleanLogo");
        // With the hook gone, "x" is deleted, and its report is appended to the first.
        QCOMPARE(fixture->paneText("txtLogoResults"), expected + "Files Found:  \n\nDeleted:  x\n\n\n1 Files Deleted");
        QCOMPARE(enabled(logoButtons), "btnExit1");
        QCOMPARE(listed(game.logoCacheDir()), QStringList{});
    }

private:
    // The graphics cache folder as the window reaches it (through the
    // per-user folder that discovery found).
    fs::path cacheSeenByWindow() const { return caches::graphicsCacheFolder(fixture->form().perUserFolder()); }

    // The enabled ones among `buttons`, space-separated.
    QString enabled(const QStringList& buttons) const
    {
        // Walks `buttons` in order, so the result follows the order of the list given.
        QStringList names;
        for (const QString& name : buttons) {
            if (fixture->button(name.toLatin1())->isEnabled())
                names << name;
        }
        return names.join(' ');
    }

    // The window's state, "status text | enabled buttons", while a job ran.
    struct JobStates {
        QSet<QString> during; // each time it touched an entry below its folder
        QString withBoxOpen;  // while its message box was open
    };

    // Runs `job`, recording the state of the window and of `buttons`. The
    // entry `failing` (relative to `top`) cannot be listed or deleted.
    JobStates watchJob(const fs::path& top, const QStringList& buttons, const std::function<void()>& job,
                       const QString& failing = QString())
    {
        JobStates states;
        // Status text and enabled buttons in one string, so a single comparison checks both.
        const auto state = [&] { return fixture->form().statusText() + " | " + enabled(buttons); };
        // Runs when the scripted dialogs show a box, recording the state while that box is open.
        fixture->dialogs.onMessage = [&](const ScriptedDialogs::Box&) { states.withBoxOpen = state(); };
        // The hook sees every file operation while it lives. Paths outside `top` pass with no
        // error and record nothing.
        platform::FaultHookOverride hook([&](FileOp op, const fs::path& path) {
            const QString relative = below(top, path);
            if (relative.isEmpty())
                return std::error_code();
            // Widgets are read through onWindowThread, on the thread that owns them.
            onWindowThread([&] { states.during << state(); });
            // Folder removal is never failed here, so a folder fails only because the entry left
            // in it was not deleted, and its line gives that entry's reason.
            const bool fails = relative == failing && op != FileOp::RemoveFolder;
            // "Permission denied" yields the permission advice in the box that the tests expect.
            return fails ? std::make_error_code(std::errc::permission_denied) : std::error_code();
        });
        job();
        // Cleared because the callback captures this call's locals. The hook ends at return, so
        // later clicks run without faults.
        fixture->dialogs.onMessage = nullptr;
        return states;
    }

    // Rebuilt by init for each test and each data row, and reset by cleanup.
    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestCaches)
#include "tst_cachetabs.moc"
