// The profile list: the name rule, which folders are listed and under which
// name, the four lists kept in step with the profile table, and when the
// listing runs.

#include "FaultAt.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "platform/FileSystem.h"
#include "profiles/ProfileList.h"

#include <QComboBox>
#include <QTabBar>
#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

namespace {

const char* const listNames[] = {"cmbProfiles", "cmbSrcProf", "cmbDestProf", "cmbHistory"};

// The subfolders of `folder` by name, in the order the file system lists them.
std::vector<std::string> listedNames(const fs::path& folder)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (const fs::path& subfolder : platform::listSubfolders(folder, ec))
        names.push_back(platform::nameOf(subfolder));
    return names;
}

} // namespace

class TestProfileList : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.writeRegistry().createPerUserDir();
    }
    void cleanup() { fixture.reset(); }

    void nameRule_data()
    {
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("hasName");
        QTest::addColumn<QString>("name");
        QTest::newRow("as the game writes it") << "LocalProfile.setName \"Sam\"" << true << "Sam";
        QTest::newRow("any 21 characters first") << "123456789012345678901\"Sam\"" << true << "Sam";
        QTest::newRow("text after the closing quote") << "LocalProfile.setName \"Sam\" rem x" << true << "Sam";
        QTest::newRow("quotes inside the name") << "LocalProfile.setName \"The \"Boss\"\"" << true << "The \"Boss\"";
        QTest::newRow("spaces kept") << "LocalProfile.setName \" Sam \"" << true << " Sam ";
        QTest::newRow("last quote at index 22") << "LocalProfile.setName \"\"" << true << "";
        QTest::newRow("last quote at index 21") << "LocalProfile.setName \"" << false << "";
        QTest::newRow("no quote") << "LocalProfile.setName Sam" << false << "";
        QTest::newRow("short line") << "Sam\"" << false << "";
        QTest::newRow("empty line") << "" << false << "";
    }
    void nameRule()
    {
        QFETCH(QString, firstLine);
        QFETCH(bool, hasName);
        QFETCH(QString, name);
        QCOMPARE(profiles::profileName(firstLine), hasName ? std::optional<QString>(name) : std::nullopt);
    }

    // Folders without Profile.con and the default profile are skipped; the
    // rest are listed in the file system's order, each list entry with its
    // table entry.
    void listsProfilesInListingOrder()
    {
        auto& game = fixture->game;
        game.addProfile("0003", "Zoë");
        fs::create_directories(game.profilesDir() / "0001"); // no Profile.con
        game.addProfile("Default", "Default");
        game.addProfile("1000", "Alpha");
        game.addProfile("0002", "Alpha"); // the same name twice
        game.addProfile("My Default Copy", "Copy");

        fixture->show();
        clickHeader(0);

        QStringList names;
        std::vector<fs::path> table;
        for (const std::string& folder : listedNames(game.profilesDir())) {
            if (folder == "0001" || folder.find("Default") != std::string::npos)
                continue;
            names << (folder == "0003" ? "Zoë" : "Alpha");
            table.push_back(seenProfiles() / folder / "General.con");
        }
        QCOMPARE(names.size(), 3);
        expectLists(names, table);
    }

    // A Profile.con whose name cannot be read lists the profile under its
    // folder's name; one gone by the time it is read is skipped.
    void unreadableNamesFallBackToTheFolder_data()
    {
        QTest::addColumn<QByteArray>("profileCon"); // its bytes, or "denied" / "vanished" / "utf16"
        QTest::addColumn<QString>("listedAs");     // "" for not listed
        QTest::newRow("empty file") << QByteArray() << "Folder X";
        QTest::newRow("byte-order mark only") << QByteArray("\xEF\xBB\xBF") << "Folder X";
        QTest::newRow("no quote at 22 or later") << QByteArray("LocalProfile.setName\r\nx \"quoted later\"") << "Folder X";
        QTest::newRow("cannot be read") << QByteArray("denied") << "Folder X";
        QTest::newRow("gone when read") << QByteArray("vanished") << "";
        QTest::newRow("UTF-16 with a byte-order mark") << QByteArray("utf16") << "Zoë";
    }
    void unreadableNamesFallBackToTheFolder()
    {
        QFETCH(QByteArray, profileCon);
        QFETCH(QString, listedAs);
        writeFile(fixture->game.profilesDir() / "Folder X" / "Profile.con", "");
        fixture->show();
        const fs::path file = seenProfiles() / "Folder X" / "Profile.con";
        const bool fails = profileCon == "denied" || profileCon == "vanished";
        std::string bytes = profileCon.toStdString();
        if (fails) {
            bytes = "LocalProfile.setName \"Sam\"";
        } else if (profileCon == "utf16") {
            const std::u16string line = u"\uFEFFLocalProfile.setName \"Zoë\"\r\n";
            bytes.assign(reinterpret_cast<const char*>(line.data()), line.size() * 2); // little-endian machine
        }
        writeFile(file, bytes);
        FaultAt fault(FileOp::OpenRead, fails ? file : fs::path(), 1,
                      profileCon == "vanished" ? FaultAt::NotFound : FaultAt::Denied);
        clickHeader(0);
        if (listedAs.isEmpty())
            expectLists({}, {});
        else
            expectLists({listedAs}, {file.parent_path() / "General.con"});
        QVERIFY(fixture->dialogs.boxes.empty());
    }

    // The default profile is told by its folder's own name: a per-user
    // folder whose path holds "Default" still lists its profiles.
    void perUserPathWithDefault()
    {
        auto& game = fixture->game;
        game.writeRegistry(std::string("C:\\users\\Default User\\Documents"));
        const fs::path perUser = game.prefix() / "drive_c" / "users" / "Default User" / "Documents" / "Battlefield 2";
        writeFile(perUser / "Profiles" / "0001" / "Profile.con", fixtures::FixtureBuilder::profileConText("Sam"));
        fixture->show();
        clickHeader(0);
        QVERIFY(fixture->form().perUserFolder().string().find("Default") != std::string::npos);
        expectLists({"Sam"}, {seenProfiles() / "0001" / "General.con"});
    }

    // The lists are filled once per run: later clicks add nothing, also
    // after a first listing that found no Profiles folder.
    void listedOncePerRun_data()
    {
        QTest::addColumn<bool>("profilesAtFirst");
        QTest::newRow("profiles at the first click") << true;
        QTest::newRow("no Profiles folder at the first click") << false;
    }
    void listedOncePerRun()
    {
        QFETCH(bool, profilesAtFirst);
        auto& game = fixture->game;
        if (profilesAtFirst)
            game.addProfile("0001", "Sam");
        fixture->show();
        clickHeader(0); // the page already shown
        game.addProfile("0002", "Ann");
        clickHeader(0);
        clickHeader(3);
        if (profilesAtFirst)
            expectLists({"Sam"}, {seenProfiles() / "0001" / "General.con"});
        else
            expectLists({}, {});
    }

    // Only a mouse click fills the lists: on any tab header, the current one
    // included, or on the bare surface of the favourites page. Filling
    // selects nothing and loads no favourites.
    void whatStartsTheListing()
    {
        fixture->game.addProfile("0001", "Sam");
        fixture->show();
        auto* tabs = fixture->widget<TabControl>("tabMain");
        tabs->tabBar()->setFocus();
        QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
        QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
        QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
        QCOMPARE(tabs->currentIndex(), 3);
        expectLists({}, {});

        QTest::mouseClick(fixture->widget("tabFav"), Qt::LeftButton, {}, QPoint(3, 3));
        expectLists({"Sam"}, {seenProfiles() / "0001" / "General.con"});
        QCOMPARE(fixture->form().findChild<FavouritesTable*>("dataServ")->rowCount(), 0);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    void unlistableProfilesFolderIsReported()
    {
        fixture->game.addProfile("0001", "Sam");
        fixture->show();
        const fs::path folder = seenProfiles();
        FaultAt fault(FileOp::ListFolder, folder);
        clickHeader(0);
        expectLists({}, {});
        QCOMPARE(fixture->dialogs.events,
                 QStringList{"box: Error: Cannot list the folder " + QString::fromStdString(folder.string())
                             + ": Permission denied | "});
    }

private:
    // The Profiles folder by the path the window uses.
    fs::path seenProfiles() const { return fixture->form().perUserFolder() / "Profiles"; }

    void clickHeader(int index)
    {
        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }

    // The four lists hold `names` with no entry selected, and the profile
    // table `table`.
    void expectLists(const QStringList& names, const std::vector<fs::path>& table)
    {
        for (const char* name : listNames) {
            auto* list = fixture->widget<QComboBox>(name);
            QStringList items;
            for (int i = 0; i < list->count(); ++i)
                items << list->itemText(i);
            QCOMPARE(items, names);
            QCOMPARE(list->currentIndex(), -1);
        }
        QCOMPARE(fixture->form().profileTable(), table);
    }

    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestProfileList)
#include "tst_profilelist.moc"
