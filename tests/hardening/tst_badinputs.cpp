// Inputs the game never writes but a player's disk may hold, each through the
// window: settings files in every encoding and line end, with a 10 MB line,
// NUL bytes or bytes that are not UTF-8; empty files; folders where files are
// expected; names with non-ASCII characters, quotes and spaces at the ends;
// link loops in the caches; 5,000 profiles; broken registry files. Nothing
// crashes, and nothing the program does not mean to change is changed.

#include "FaultAt.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "platform/fence/FileFailure.h"
#include "platform/fence/FileSystem.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTest>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h> // mkfifo
#endif

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using fixtures::FixtureBuilder;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

using Lines = std::vector<std::string>;

enum class Encoding { Utf8, Utf8Mark, Utf16LeMark, Utf16BeMark, Utf16Le, Utf16Be };

// `lines` (UTF-8) as a file's bytes: in `encoding`, each followed by `end`.
std::string encoded(const Lines& lines, Encoding encoding, const std::string& end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    if (encoding == Encoding::Utf8)
        return text;
    if (encoding == Encoding::Utf8Mark)
        return "\xEF\xBB\xBF" + text;
    const bool bigEndian = encoding == Encoding::Utf16BeMark || encoding == Encoding::Utf16Be;
    const bool mark = encoding == Encoding::Utf16LeMark || encoding == Encoding::Utf16BeMark;
    std::string bytes = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const QChar c : QString::fromStdString(text)) {
        const char16_t unit = c.unicode();
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string crLf(const Lines& lines)
{
    return encoded(lines, Encoding::Utf8, "\r\n");
}

const std::string history1 = FixtureBuilder::historyLine({"85.214.10.7", "29900", "Karkand 24/7"});
const std::string history2 = FixtureBuilder::historyLine({"91.121.4.55", "29902", " Zürich \xE7\x8B\x99 "});
const std::string filter = "GeneralSettings.setServerFilter \"\" 0 1 1 0 0 0 \"\" 0 64 \"\"";
const std::string favourite = FixtureBuilder::favouriteLine({"62.104.80.3", "16865", "Nacht \xC3\x9C" "bung"});

// A settings file with every kind of line, non-ASCII text included.
Lines ordinaryLines()
{
    return {"GeneralSettings.setPlayerName \"J\xC3\xA4ger\"", history1, filter, favourite,
            "GeneralSettings.setHUDTransparency 50", history2, "", "GeneralSettings.setToolTips 1"};
}

Lines withoutHistory(const Lines& lines)
{
    Lines kept;
    for (const std::string& line : lines) {
        if (line.find("addServerHistory") == std::string::npos)
            kept.push_back(line);
    }
    return kept;
}

void fillProfileLists(WindowFixture& f)
{
    QTabBar* bar = f.widget<TabControl>("tabMain")->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
}

QStringList items(const QComboBox* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->itemText(i);
    return names;
}

} // namespace

class TestBadInputs : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.writeRegistry().createPerUserDir();
    }
    void cleanup() { fixture.reset(); }

    // "Apply Changes" without an edit, then "Clean History", on one profile's
    // General.con: every line that is not a server-history line comes back
    // whole and in order, as UTF-8 with CR LF; the history is reported.
    void settingsFiles_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<Lines>("lines"); // what the file holds, as UTF-8
        const Lines ordinary = ordinaryLines();
        const struct {
            const char* name;
            Encoding encoding;
        } encodings[] = {{"UTF-8", Encoding::Utf8},
                         {"UTF-8 with mark", Encoding::Utf8Mark},
                         {"UTF-16 LE with mark", Encoding::Utf16LeMark},
                         {"UTF-16 BE with mark", Encoding::Utf16BeMark},
                         {"UTF-16 LE without mark", Encoding::Utf16Le},
                         {"UTF-16 BE without mark", Encoding::Utf16Be}};
        for (const auto& [name, encoding] : encodings) {
            for (const auto& [endName, end] : {std::pair{"CR LF", "\r\n"}, std::pair{"LF", "\n"}, std::pair{"CR", "\r"}})
                QTest::addRow("%s, %s", name, endName) << encoded(ordinary, encoding, end) << ordinary;
        }

        Lines tenMegabytes = ordinary;
        tenMegabytes.insert(tenMegabytes.begin() + 2, "GeneralSettings.setNote \"" + std::string(10 << 20, 'x') + "\"");
        QTest::newRow("a 10 MB line") << crLf(tenMegabytes) << tenMegabytes;

        const Lines nul{std::string("GeneralSettings.setPlayerName \"a\0b\"", 34), filter,
                        FixtureBuilder::favouriteLine({"1.2.3.4", "29900", std::string("N\0L", 3)}),
                        FixtureBuilder::historyLine({"1.2.3.4", "29900", std::string("\0", 1)}),
                        std::string(5, '\0')};
        QTest::newRow("NUL bytes") << crLf(nul) << nul;

        const Lines invalid{"GeneralSettings.setPlayerName \"caf\xE9\"", filter,
                            FixtureBuilder::favouriteLine({"1.2.3.4", "29901", "\xFF\xC3( \xED\xA0\x80"}),
                            FixtureBuilder::historyLine({"1.2.3.4", "29900", "\xC0\xAF"}), "\xF8\x88\x80\x80\x80"};
        QTest::newRow("bytes that are not UTF-8") << crLf(invalid) << invalid;
        QTest::newRow("empty file") << std::string() << Lines{};
        QTest::newRow("line ends only") << std::string("\r\n\n\r") << Lines{"", "", ""};
    }
    void settingsFiles()
    {
        QFETCH(std::string, bytes);
        QFETCH(Lines, lines);
        const fs::path profile = fixture->game.addProfile("0001", "Player", bytes);
        const fs::path file = profile / "General.con";
        fixture->show();
        fillProfileLists(*fixture);

        QElapsedTimer timer;
        timer.start();
        fixture->widget<QComboBox>("cmbProfiles")->setCurrentIndex(0);
        auto* table = fixture->form().findChild<FavouritesTable*>();
        const qsizetype favourites = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("addFavouriteServer") != std::string::npos;
        });
        QCOMPARE(table->rowCount(), favourites);
        fixture->click("btnApplyChanges");
        QCOMPARE(readFile(file), crLf(lines));
        // A favourite holding a control character is never written: Apply
        // names its row and leaves the file as it was.
        QStringList refused;
        if (const std::optional<FavouritesTable::Cell> broken = table->firstBrokenCell())
            refused << QString("box: Row %1 Cannot Be Applied: %2.\nGeneral.con Was Not Changed | ")
                           .arg(broken->row + 1)
                           .arg(profiles::cellRule(broken->column));
        QCOMPARE(fixture->dialogs.events, refused);
        fixture->dialogs.events.clear();

        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(0);
        fixture->click("btnCleanHistory");
        QCOMPARE(readFile(file), crLf(withoutHistory(lines)));
        QVERIFY(!fs::exists(profile / "General.conbak"));
        QString removed;
        for (const std::string& line : lines) {
            if (line.find("addServerHistory") != std::string::npos)
                removed += "Removed: " + QString::fromStdString(platform::displayText(historyName(line))) + "\n";
        }
        QCOMPARE(fixture->paneText("txtHistory"), removed);
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
        QVERIFY2(timer.elapsed() < 20000, "a job took more than 20 seconds");
    }

    // A 10 MB server-history line without a server name: the cleaning fails
    // as for any such line, and the box quotes only its start.
    void hugeMalformedHistoryLine()
    {
        const std::string before = crLf({history1, "GeneralSettings.addServerHistory \"" + std::string(10 << 20, 'x'),
                                         history2});
        const fs::path profile = fixture->game.addProfile("0001", "Player", before);
        fixture->show();
        fillProfileLists(*fixture);
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(0);
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->dialogs.events, QStringList{"box: Error | "});
        const QString details = fixture->dialogs.boxes.front().details;
        QVERIFY(details.startsWith("Server history line without a server name: GeneralSettings.addServerHistory \"xxx"));
        QVERIFY2(details.size() < 1000, qPrintable(QString::number(details.size())));
        QCOMPARE(fixture->paneText("txtHistory"), QStringLiteral("Removed: Karkand 24/7\nGeneral.con Was Not Changed\n"));
        QVERIFY(readFile(profile / "General.con") == before);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // Settings files of 4 GiB (sparse, so they take no room): the profile is
    // listed under its folder's name, and loading, applying and cleaning say
    // the file is too large, naming it, without reading it into memory or
    // leaving a copy behind.
    void settingsFilesTooLargeToRead()
    {
        constexpr std::uintmax_t fourGiB = std::uintmax_t(4) << 30;
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        fs::resize_file(profile / "Profile.con", fourGiB);
        fs::resize_file(profile / "General.con", fourGiB);
        fixture->show();
        fillProfileLists(*fixture);
        QCOMPARE(items(fixture->widget<QComboBox>("cmbProfiles")), QStringList{"0001"});

        const fs::path seen = fixture->form().perUserFolder() / "Profiles" / "0001" / "General.con";
        const QString tooLarge = "Cannot read " + QString::fromStdString(seen.string()) + ": File too large";
        fixture->widget<QComboBox>("cmbProfiles")->setCurrentIndex(0);
        fixture->click("btnApplyChanges");
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(0);
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->dialogs.events,
                 QStringList({"box: Error: " + tooLarge + " | ",
                              "box: Error: " + tooLarge + "\nGeneral.con Was Not Changed | ", "box: Error | "}));
        QVERIFY2(fixture->dialogs.boxes.back().details.endsWith(tooLarge),
                 qPrintable(fixture->dialogs.boxes.back().details));
        QCOMPARE(fs::file_size(profile / "General.con"), fourGiB);
        QVERIFY(!temporaryLeftBeside(profile / "General.con"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // Profile.con in every odd form: the profile is listed, by the name rule
    // or by its folder's name, and the lists stay aligned with the table.
    void profileFiles_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<QString>("name"); // "" when the profile is not listed
        const std::string line = FixtureBuilder::profileConText("J\xC3\xA4ger \"1\" ");
        QTest::newRow("UTF-16 LE with mark") << encoded({line}, Encoding::Utf16LeMark, "\r\n") << "Jäger \"1\" ";
        QTest::newRow("UTF-16 BE without mark") << encoded({line}, Encoding::Utf16Be, "\r\n") << "Jäger \"1\" ";
        QTest::newRow("CR only") << line + "\rLocalProfile.setNick \"x\"\r" << "Jäger \"1\" ";
        QTest::newRow("NUL in the name") << FixtureBuilder::profileConText(std::string("a\0b", 3)) << "a\\x00b";
        QTest::newRow("not UTF-8") << FixtureBuilder::profileConText("caf\xE9") << "caf\\xE9";
        QTest::newRow("a 10 MB first line") << FixtureBuilder::profileConText(std::string(10 << 20, 'n'))
                                            << QString(100, 'n') + QChar(0x2026) + QString(99, 'n');
        QTest::newRow("empty") << std::string() << "0001";
        QTest::newRow("short line") << std::string("x\"y\"") << "0001";
        QTest::newRow("binary") << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << "0001";
    }
    void profileFiles()
    {
        QFETCH(std::string, bytes);
        QFETCH(QString, name);
        fixture->game.addProfile("0000", "Before");
        const fs::path profile = fixture->game.addProfile("0001", "unused");
        writeFile(profile / "Profile.con", bytes);
        fixture->game.addProfile("0002", "After");
        fixture->show();
        QElapsedTimer timer;
        timer.start();
        fillProfileLists(*fixture);
        QVERIFY2(timer.elapsed() < 20000, "listing took more than 20 seconds");
        checkAligned();
        const QString listed = fixture->widget<QComboBox>("cmbHistory")->itemText(indexOf("0001"));
        QCOMPARE(listed.size(), name.size());
        QVERIFY(listed == name);
    }

    // A folder where a file is expected, or a file where a folder is: the
    // job says so or passes by, and changes nothing it should not.
    void foldersWhereFilesAreExpected()
    {
        auto& game = fixture->game;
        const fs::path source = game.addProfile("0001", "Source");
        const fs::path folderAsSettings = game.addProfile("0002", "Folder as settings", std::nullopt);
        fs::create_directories(folderAsSettings / "General.con" / "inside");
        const fs::path folderAsCopy = game.addProfile("0003", "Folder as copy");
        fs::create_directories(folderAsCopy / "General.conbak" / "inside");
        fs::create_directories(game.profilesDir() / "0004" / "Profile.con"); // not listed
        writeFile(source / "Video.con", "video\r\n");
        const std::string settings3 = readFile(folderAsCopy / "General.con");
        fixture->show();
        fillProfileLists(*fixture);
        QStringList listed = items(fixture->widget<QComboBox>("cmbHistory"));
        listed.sort();
        QCOMPARE(listed, (QStringList{"Folder as copy", "Folder as settings", "Source"}));

        // General.con is a folder: the history check finds no file and stops.
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(indexOf("0002"));
        fixture->click("btnCleanHistory");
        QVERIFY(fixture->dialogs.events.isEmpty());
        QVERIFY(fs::is_directory(folderAsSettings / "General.con" / "inside"));

        // A folder named General.conbak is the player's: the rewrite goes
        // through a temporary of its own and leaves the folder as it is.
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(indexOf("0003"));
        fixture->click("btnCleanHistory");
        QVERIFY(fixture->dialogs.events.isEmpty());
        QVERIFY(readFile(folderAsCopy / "General.con") != settings3);
        QVERIFY(fs::is_directory(folderAsCopy / "General.conbak" / "inside"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);

        // Copied onto a profile whose General.con is a folder: that file
        // fails with a box, the folder stays, the rest is copied.
        fixture->dialogs.events.clear();
        fixture->widget<QComboBox>("cmbSrcProf")->setCurrentIndex(indexOf("0001"));
        fixture->widget<QComboBox>("cmbDestProf")->setCurrentIndex(indexOf("0002"));
        fixture->click("btnUpdateProf");
        QCOMPARE(fixture->dialogs.events.size(), 1);
        QVERIFY(fixture->dialogs.events.front().contains("General.con"));
        QVERIFY2(fixture->dialogs.events.front().contains(folderRefused()), qPrintable(fixture->dialogs.events.front()));
        QVERIFY(fs::is_directory(folderAsSettings / "General.con" / "inside"));
        QCOMPARE(readFile(folderAsSettings / "Video.con"), std::string("video\r\n"));
        QVERIFY(!temporaryLeftBeside(folderAsSettings / "General.con"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // Named pipes where files are expected never hold the window: they are
    // passed by as files that are not there, or fail with a message.
    void namedPipesNeverBlock()
    {
        auto& game = fixture->game;
        const fs::path source = game.addProfile("0001", "Source");
        const fs::path pipeSettings = game.addProfile("0002", "Pipe settings", std::nullopt);
        const fs::path pipeCopy = game.addProfile("0003", "Pipe copy");
        const fs::path pipeProfile = game.profilesDir() / "0004";
        fs::create_directories(pipeProfile);
#ifdef _WIN32
        QSKIP("Windows keeps named pipes in their own namespace, never in a folder");
#else
        QCOMPARE(::mkfifo((pipeSettings / "General.con").c_str(), 0644), 0);
        QCOMPARE(::mkfifo((pipeCopy / "General.conbak").c_str(), 0644), 0);
        QCOMPARE(::mkfifo((pipeProfile / "Profile.con").c_str(), 0644), 0);
        QCOMPARE(::mkfifo((source / "Video.con").c_str(), 0644), 0);
        const std::string settings3 = readFile(pipeCopy / "General.con");
        fixture->show();
        fillProfileLists(*fixture);
        QStringList listed = items(fixture->widget<QComboBox>("cmbHistory"));
        listed.sort();
        QCOMPARE(listed, (QStringList{"Pipe copy", "Pipe settings", "Source"}));

        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(indexOf("0002"));
        fixture->click("btnCleanHistory");
        QVERIFY(fixture->dialogs.events.isEmpty());

        // A named pipe called General.conbak is the player's and stays.
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(indexOf("0003"));
        fixture->click("btnCleanHistory");
        QVERIFY(fixture->dialogs.events.isEmpty());
        QVERIFY(readFile(pipeCopy / "General.con") != settings3);
        QVERIFY(fs::exists(fs::symlink_status(pipeCopy / "General.conbak")));

        fixture->dialogs.events.clear();
        fixture->widget<QComboBox>("cmbSrcProf")->setCurrentIndex(indexOf("0001"));
        fixture->widget<QComboBox>("cmbDestProf")->setCurrentIndex(indexOf("0003"));
        fixture->click("btnUpdateProf");
        QVERIFY(fixture->dialogs.events.isEmpty());
        QVERIFY(!fixture->paneText("txtAccount").contains("Video.con"));
        QVERIFY(!fs::exists(pipeCopy / "Video.con"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
#endif
    }

    // Files where the cache folders should be: the jobs name the folder and
    // delete nothing.
    void filesWhereFoldersAreExpected()
    {
        auto& game = fixture->game;
        writeFile(game.cacheDir(), "a file named cache");
        writeFile(game.logoCacheDir(), "a file named LogoCache");
        writeFile(game.profilesDir(), "a file named Profiles");
        fixture->show();
        fixture->click("btnCleanse");
        QVERIFY(fixture->paneText("txtResults").contains("No graphics cache folder was found at "));
        fixture->click("btnCleanLogo");
        QVERIFY(fixture->paneText("txtLogoResults").contains("No logo cache folder was found at "));
        fillProfileLists(*fixture);
        QCOMPARE(fixture->widget<QComboBox>("cmbHistory")->count(), 0);
        QCOMPARE(readFile(game.cacheDir()), std::string("a file named cache"));
        QCOMPARE(readFile(game.logoCacheDir()), std::string("a file named LogoCache"));
        QCOMPARE(readFile(game.profilesDir()), std::string("a file named Profiles"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // Names with non-ASCII characters, double quotes and spaces at the ends,
    // in the per-user folder's own path, the caches and the profiles.
    void oddNames()
    {
        auto& game = fixture->game;
#ifdef _WIN32
        // Windows refuses quotes in names and drops a trailing space.
        const std::string odd = " J\xC3\xA4ger '\xE7\x8B\x99' #";
#else
        const std::string odd = " J\xC3\xA4ger \"\xE7\x8B\x99\" ";
#endif
        const fs::path cacheFolder = game.addCacheFolder(odd, 0);
        writeFile(cacheFolder / platform::pathFromText(odd + ".cache"), "x");
        writeFile(game.addLogoFolder(odd, 0) / platform::pathFromText(odd), "x");
        const fs::path from = game.addProfile(odd, odd);
        const fs::path to = game.addProfile(odd + "2", odd + "2", std::nullopt);
        fixture->show();
        const QString name = QString::fromStdString(odd);

        fixture->click("btnView");
        QCOMPARE(fixture->paneText("txtResults"), "\nFiles Found:  \n\n\nFile:  " + name + ".cache\nDirectory: " + name
                                                      + "\n\n2 Files/Directories Found");
        fixture->click("btnCleanse");
        QVERIFY(!fs::exists(cacheFolder));
        fixture->click("btnCleanLogo");
        QCOMPARE(fixture->paneText("txtLogoResults"), "Files Found:  \n\nDeleted:  " + name + "\n\n\n1 Files Deleted");

        fillProfileLists(*fixture);
        QCOMPARE(items(fixture->widget<QComboBox>("cmbHistory")).contains(name), true);
        const auto& table = fixture->form().profileTable();
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(indexOf(platform::nameOf(from)));
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->paneText("txtHistory").count("Removed: "), 3);
        fixture->widget<QComboBox>("cmbSrcProf")->setCurrentIndex(indexOf(platform::nameOf(from)));
        fixture->widget<QComboBox>("cmbDestProf")->setCurrentIndex(indexOf(platform::nameOf(to)));
        fixture->click("btnUpdateProf");
        QCOMPARE(fixture->paneText("txtAccount"),
                 "\nMoved File: " + QString::fromStdString(platform::pathText(table[indexOf(platform::nameOf(from))].parent_path() / "General.con")));
        QCOMPARE(readFile(to / "General.con"), readFile(from / "General.con"));
        QVERIFY(fixture->dialogs.events.isEmpty());
    }

    // The per-user folder below a "My Documents" with non-ASCII characters,
    // read from the registry as UTF-8.
    void nonAsciiDocumentsFolder()
    {
        auto& game = fixture->game;
#ifdef _WIN32
        const std::string documents = "\xD0\x9C\xD0\xBE\xD0\xB8 'docs' #"; // no quotes or trailing space there
#else
        const std::string documents = "\xD0\x9C\xD0\xBE\xD0\xB8 \"docs\" ";
#endif
        game.writeRegistry("C:\\users\\player\\" + documents);
        const fs::path perUser =
            game.prefix() / "drive_c" / "users" / "player" / platform::pathFromText(documents) / "Battlefield 2";
        fs::create_directories(perUser / "mods" / "bf2" / "cache" / "map");
        Form1& form = fixture->show();
        QVERIFY(form.isVisible());
        QVERIFY(fixture->dialogs.events.isEmpty());
        QVERIFY(fixture->paneText("txtResults").endsWith("\nDir map Contains 0 Files To Be Deleted"));
    }

    // Link loops inside the cache subfolders: every job ends, lists the links
    // as the entries they are, removes them as links, and touches nothing
    // outside the cache.
    void linkLoops()
    {
        auto& game = fixture->game;
        const fs::path sub = game.addCacheFolder("loops", 2);
        LINK_OR_SKIP(makeFolderLink(sub, sub / "parent"));   // back to its own folder
        QVERIFY(makeFolderLink(game.cacheDir(), sub / "up")); // up to the cache
        QVERIFY(makeFileLink(sub / "self", sub / "self"));    // a link to itself
        QVERIFY(makeFileLink(sub / "b", sub / "a"));          // two links to each other
        QVERIFY(makeFileLink(sub / "a", sub / "b"));
        QVERIFY(makeFolderLink(game.cacheDir(), game.cacheDir() / "cache loop"));
        const fs::path logo = game.addLogoFolder("logo loops", 1);
        QVERIFY(makeFolderLink(game.logoCacheDir(), logo / "up"));
        writeFile(fixture->folder / "outside" / "keep.txt", "kept");
        QVERIFY(makeFolderLink(fixture->folder / "outside", sub / "outside"));
        const QStringList outsideBefore = snapshot(fixture->folder / "outside");

        fixture->show();
        QVERIFY(fixture->paneText("txtResults").contains("\nDir loops Contains 5 Files To Be Deleted"));
        fixture->click("btnView");
        const QString shown = fixture->paneText("txtResults");
        for (const char* entry : {"File:  self", "File:  a", "File:  b", "Directory: loops", "Directory: cache loop"})
            QVERIFY2(shown.contains(entry), entry);
        QVERIFY(shown.endsWith("\n\n7 Files/Directories Found"));
        fixture->click("btnCleanse");
        QVERIFY(fixture->paneText("txtResults").endsWith("\n\n7 Files Deleted"));
        QVERIFY(fs::is_directory(game.cacheDir()));
        QVERIFY(fs::is_empty(game.cacheDir()));
        fixture->click("btnCleanLogo");
        QVERIFY(fixture->paneText("txtLogoResults").endsWith("\n\n1 Files Deleted"));
        QVERIFY(fs::is_empty(game.logoCacheDir()));
        QCOMPARE(snapshot(fixture->folder / "outside"), outsideBefore);
        QVERIFY(fixture->dialogs.events.isEmpty());
    }

    // 5,000 profiles: listed once, in the file system's order, the four lists
    // and the table aligned; a job on the last one reaches the right folder.
    void fiveThousandProfiles()
    {
        auto& game = fixture->game;
        constexpr int count = 5000;
        for (int i = 0; i < count; ++i) {
            const fs::path folder = game.profilesDir() / QString::asprintf("%04d", i).toStdString();
            std::string name = "P";
            name += std::to_string(i); // (not "P" + ...: GCC 12 warns wrongly of an overlap there)
            writeFile(folder / "Profile.con", FixtureBuilder::profileConText(name));
        }
        writeFile(game.profilesDir() / "4999" / "General.con", FixtureBuilder::generalConText());
        fixture->show();
        QElapsedTimer timer;
        timer.start();
        fillProfileLists(*fixture);
        qInfo("5,000 profiles listed in %lld ms", timer.elapsed());
        QVERIFY2(timer.elapsed() < 30000, "listing took more than 30 seconds");
        checkAligned();
        QCOMPARE(fixture->form().profileTable().size(), std::size_t(count));

        const int last = indexOf("4999");
        QCOMPARE(fixture->widget<QComboBox>("cmbHistory")->itemText(last), QStringLiteral("P4999"));
        fixture->widget<QComboBox>("cmbHistory")->setCurrentIndex(last);
        fixture->click("btnCleanHistory");
        QCOMPARE(fixture->paneText("txtHistory").count("Removed: "), 3);
    }

    // Registry files cut short, or not registry files at all: the value
    // counts as missing, so the program asks for the folder (and closes when
    // none is picked), or Rename asks for a Find first.
    void brokenRegistryFiles_data()
    {
        QTest::addColumn<std::string>("user");
        QTest::addColumn<std::string>("system");
        auto registry = [](const std::string& key, const std::string& name, const std::string& data) {
            return "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\n\n[" + key + "] 1733990400\n\"" + name
                   + "\"=" + data + "\n";
        };
        const std::string shell = "Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders";
        const std::string install = "Software\\\\Wow6432Node\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2";
        const std::string personal = registry(shell, "Personal", "\"C:\\\\users\\\\player\\\\Documents\"");
        const std::string installDir = registry(install, "InstallDir", "\"C:\\\\Program Files\\\\EA GAMES\"");
        QTest::newRow("cut inside the value") << personal.substr(0, personal.size() - 8) << installDir.substr(0, 40);
        QTest::newRow("cut inside hex data")
            << registry(shell, "Personal", "hex(1):43,00,3a,00,\\\n  5c,00,\\") << registry(install, "InstallDir", "hex(2):43,");
        QTest::newRow("cut inside the key") << personal.substr(0, 70) << installDir.substr(0, 70);
        QTest::newRow("no header") << personal.substr(personal.find('\n') + 1) << installDir.substr(installDir.find('\n') + 1);
        QTest::newRow("binary") << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xFF\xFE", 18) << std::string(4096, '\0');
        QTest::newRow("UTF-16") << encoded({"WINE REGISTRY Version 2", "[" + shell + "]", "\"Personal\"=\"C:\\\\x\""},
                                           Encoding::Utf16LeMark, "\n")
                                << std::string();
        QTest::newRow("empty") << std::string() << std::string();
        QTest::newRow("a 10 MB line") << registry(shell, "Personal", "\"" + std::string(10 << 20, 'x'))
                                      << registry(install, "InstallDir", std::string(10 << 20, '\\'));
    }
    void brokenRegistryFiles()
    {
#ifdef _WIN32
        QSKIP("Windows reads the Win32 registry, never a Wine prefix's registry files");
#endif
        QFETCH(std::string, user);
        QFETCH(std::string, system);
        auto& game = fixture->game;
        writeFile(game.prefix() / "user.reg", user);
        writeFile(game.prefix() / "system.reg", system);
        Form1& form = fixture->show();
        QCOMPARE(fixture->dialogs.events,
                 (QStringList{"box: Please Select The Battlefield 2 Folder Located In Your My Documents Folder | "
                              "Could Not Find BF2 Graphics Cache",
                              "picker", "box: Closing Program Due To Failure To Verify BF2 Cache | Error"}));
        QVERIFY(!form.isVisible());
        QVERIFY(form.movieSearchFolder().empty());
    }

    // A registry file that is a folder is named, and its values read as
    // missing: the fallback follows.
    void registryFileIsAFolder()
    {
#ifdef _WIN32
        QSKIP("Windows reads the Win32 registry, never a Wine prefix's registry files");
#endif
        auto& game = fixture->game;
        fs::remove(game.prefix() / "user.reg");
        fs::create_directories(game.prefix() / "user.reg" / "inside");
        fs::remove(game.prefix() / "system.reg");
        fs::create_directories(game.prefix() / "system.reg");
        fixture->dialogs.pickerAnswers.push_back(game.perUserDir().parent_path()); // holds no "mods"
        fixture->show();
        const QStringList& events = fixture->dialogs.events;
        QVERIFY2(events.size() == 5, qPrintable(events.join(" / ")));
        for (const char* file : {"system.reg", "user.reg"}) {
            const QString named = QString::fromStdString(platform::pathText(game.prefix() / file));
            const QStringList boxes = events.filter(named);
            QVERIFY2(boxes.size() == 1 && boxes.front().endsWith("| Could Not Read The Registry"),
                     qPrintable(events.join(" / ")));
        }
        QVERIFY(!fixture->form().isVisible());
    }

private:
    // The entry of the profile table for the profile folder `folder`.
    // The reason the system gives for a folder where a file is put in place.
    static QString folderRefused()
    {
#ifdef _WIN32
        return QString::fromStdString(platform::systemErrorText(std::error_code(ERROR_ACCESS_DENIED, std::system_category())));
#else
        return QStringLiteral("Is a directory");
#endif
    }

    int indexOf(const std::string& folder) const
    {
        const auto& table = fixture->form().profileTable();
        return static_cast<int>(std::find_if(table.begin(), table.end(), [&](const fs::path& entry) {
                                    return platform::nameOf(entry.parent_path()) == folder;
                                }) - table.begin());
    }

    // The four lists hold the same names in the same order, one per entry of
    // the profile table.
    void checkAligned()
    {
        const QStringList names = items(fixture->widget<QComboBox>("cmbProfiles"));
        for (const char* list : {"cmbSrcProf", "cmbDestProf", "cmbHistory"})
            QVERIFY(items(fixture->widget<QComboBox>(list)) == names);
        QCOMPARE(static_cast<std::size_t>(names.size()), fixture->form().profileTable().size());
        for (const char* list : {"cmbProfiles", "cmbSrcProf", "cmbDestProf", "cmbHistory"})
            QCOMPARE(fixture->widget<QComboBox>(list)->currentIndex(), -1);
    }

    // Field 3 of a server-history line.
    static std::string historyName(const std::string& line)
    {
        std::size_t at = 0;
        for (int quote = 0; quote < 3; ++quote)
            at = line.find('"', at) + 1;
        return line.substr(at, line.find('"', at) - at);
    }

    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestBadInputs)
#include "tst_badinputs.moc"
