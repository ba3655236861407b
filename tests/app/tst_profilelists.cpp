// The profile lists: which folders are listed and under which name, the
// four lists kept in step with the profile table, when the listing runs,
// and each profile page used from the keyboard alone.

#include "FaultAt.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "platform/fence/FileSystem.h"
#include "profiles/ProfileList.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QTabBar>
#include <QTest>

#include <map>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;

namespace {

const char* const listNames[] = {"cmbProfiles", "cmbSrcProf", "cmbDestProf", "cmbHistory"};

// The subfolders of `folder` by name, in the order the file system lists them.
std::vector<std::string> listedNames(const fs::path& folder)
{
    platform::FileFailure failure;
    std::vector<std::string> names;
    for (const fs::path& subfolder : platform::listSubfolders(folder, failure))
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
            // The two of the same name are told apart by their folders.
            names << (folder == "0003" ? QStringLiteral("Zoë") : "Alpha (" + QString::fromStdString(folder) + ")");
            table.push_back(seenProfiles() / folder / "General.con");
        }
        QCOMPARE(names.size(), 3);
        expectLists(names, table);
    }

    // Profiles that would look alike are told apart in every list: names
    // that differ only in bytes that are not UTF-8 show those bytes escaped;
    // names that still look the same ("café" composed and decomposed) get
    // their folders after them; a plain name shows as it is.
    void lookAlikeProfilesAreToldApart()
    {
        auto& game = fixture->game;
        const std::map<std::string, std::pair<std::string, QString>> profiles{
            {"0001", {"Bad\xFFName", "Bad\\xFFName"}},
            {"0002", {"Bad\xFEName", "Bad\\xFEName"}},
            {"0003", {"caf\xC3\xA9", "caf\u00E9 (0003)"}},
            {"0004", {"cafe\xCC\x81", "cafe\u0301 (0004)"}},
            {"0005", {"Игрок", "Игрок"}},
        };
        for (const auto& [folder, name] : profiles)
            game.addProfile(folder, name.first);
        fixture->show();
        clickHeader(0);

        QStringList names;
        std::vector<fs::path> table;
        for (const std::string& folder : listedNames(game.profilesDir())) {
            names << profiles.at(folder).second;
            table.push_back(seenProfiles() / folder / "General.con");
        }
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

    // Every way the user goes to a page fills the lists, once per run: a
    // mouse click on any tab header, the current one included, or on the bare
    // surface of the favourites page; the page keys; a page tab's press
    // action. The program's own change of page does not. Filling selects
    // nothing and loads no favourites.
    void whatStartsTheListing_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("lists");
        QTest::newRow("click on the current header") << int(Way::ClickCurrentHeader) << true;
        QTest::newRow("click on the favourites page") << int(Way::ClickFavouritesPage) << true;
        QTest::newRow("arrow key on the strip") << int(Way::ArrowOnStrip) << true;
        QTest::newRow("Ctrl+Tab") << int(Way::CtrlTab) << true;
        QTest::newRow("Ctrl+Shift+Tab") << int(Way::CtrlShiftTab) << true;
        QTest::newRow("Ctrl+PageDown") << int(Way::CtrlPageDown) << true;
        QTest::newRow("Ctrl+PageUp") << int(Way::CtrlPageUp) << true;
        QTest::newRow("press action of a page tab") << int(Way::PressAction) << true;
        QTest::newRow("the program's own change") << int(Way::ProgramChange) << false;
    }
    void whatStartsTheListing()
    {
        QFETCH(int, way);
        QFETCH(bool, lists);
        fixture->game.addProfile("0001", "Sam");
        activeWindow();
        auto* tabs = fixture->widget<TabControl>("tabMain");
        tabs->tabBar()->setFocus();
        const int before = tabs->currentIndex();
        goToPage(Way(way));
        if (way != int(Way::ClickCurrentHeader))
            QVERIFY(tabs->currentIndex() != before);
        const QStringList names = lists ? QStringList{"Sam"} : QStringList{};
        const std::vector<fs::path> table =
            lists ? std::vector<fs::path>{seenProfiles() / "0001" / "General.con"} : std::vector<fs::path>{};
        expectLists(names, table);
        QCOMPARE(fixture->form().findChild<FavouritesTable*>("dataServ")->rowCount(), 0);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);

        // Once per run, whichever way it came.
        fixture->game.addProfile("0002", "Ann");
        tabs->tabBar()->setFocus();
        goToPage(Way(way));
        expectLists(names, table);
    }

    // A keyboard-only path through each profile page: the page keys reach
    // the page, the arrow keys choose profiles, Space or Enter presses the
    // job's button, and the job reports.
    void keyboardOnlyJobs_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("choices"); // list name, then how many Down presses
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("pressKey");
        QTest::newRow("account copy") << int(Way::ArrowOnStrip) << 1
                                      << QStringList{"cmbSrcProf", "1", "cmbDestProf", "2"} << "btnUpdateProf"
                                      << int(Qt::Key_Space);
        QTest::newRow("server history") << int(Way::CtrlTab) << 2 << QStringList{"cmbHistory", "1"}
                                        << "btnCleanHistory" << int(Qt::Key_Return);
        QTest::newRow("server favourites") << int(Way::CtrlPageDown) << 3 << QStringList{"cmbProfiles", "2"}
                                           << "btnApplyChanges" << int(Qt::Key_Enter);
    }
    void keyboardOnlyJobs()
    {
        QFETCH(int, way);
        QFETCH(int, page);
        QFETCH(QStringList, choices);
        QFETCH(QString, button);
        QFETCH(int, pressKey);
        using fixtures::FixtureBuilder;
        auto& game = fixture->game;
        game.addProfile("0001", "Sam");
        game.addProfile("0002", "Ann",
                        FixtureBuilder::generalConText({{"1.1.1.1", "29900", "Karkand"}, {"2.2.2.2", "16567", "Oman"}},
                                                       {{"9.9.9.9", "29900", "Wake"}}));
        activeWindow();
        const fs::path sam = seenProfiles() / "0001";
        const fs::path ann = seenProfiles() / "0002";
        // Which folder the file system lists first decides the entries' order.
        const bool annFirst = listedNames(seenProfiles())[0] == "0002";
        auto* tabs = fixture->widget<TabControl>("tabMain");
        QVERIFY(tabTo(tabs->tabBar()));
        // The page keys step one page at a time.
        for (int i = 0; i < page; ++i)
            goToPage(Way(way));
        QCOMPARE(tabs->currentIndex(), page);
        QCOMPARE(fixture->widget<QComboBox>(qPrintable(choices[0]))->count(), 2);

        for (int i = 0; i < choices.size(); i += 2) {
            auto* list = fixture->widget<QComboBox>(qPrintable(choices[i]));
            QVERIFY(tabTo(list));
            for (int down = choices[i + 1].toInt(); down > 0; --down)
                key(Qt::Key_Down);
        }
        // Each list's choice, as an index into the profiles by folder.
        const auto chosen = [&](const char* name) {
            const int k = fixture->widget<QComboBox>(name)->currentIndex();
            return (k == 0) == annFirst ? ann : sam;
        };
        QVERIFY(tabTo(fixture->button(qPrintable(button))));
        std::vector<fs::path> replaced;
        {
            platform::FaultHookOverride seen([&](FileOp op, const fs::path& path) {
                if (op == FileOp::Replace)
                    replaced.push_back(path);
                return std::error_code();
            });
            key(Qt::Key(pressKey));
            fixture->waitForIdle();
        }

        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
        if (page == 1) {
            const fs::path from = chosen("cmbSrcProf");
            const fs::path to = chosen("cmbDestProf");
            QVERIFY(from != to);
            QVERIFY(fixture->paneText("txtAccount").contains(QStringLiteral("Moved File: ")));
            QCOMPARE(readFile(to / "General.con"), readFile(from / "General.con"));
        } else if (page == 2) {
            QVERIFY(fixture->paneText("txtHistory").startsWith(QStringLiteral("Removed: ")));
            QVERIFY(readFile(chosen("cmbHistory") / "General.con").find("addServerHistory") == std::string::npos);
        } else {
            // The arrow keys load the grid as they go; Apply writes back what
            // it shows.
            const fs::path profile = chosen("cmbProfiles");
            const auto* table = fixture->form().findChild<FavouritesTable*>("dataServ");
            QCOMPARE(table->rowCount(), profile == ann ? 2 : int(FixtureBuilder::defaultFavourites().size()));
            QCOMPARE(replaced, std::vector<fs::path>{profile / "General.con"});
        }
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
    enum class Way {
        ClickCurrentHeader,
        ClickFavouritesPage,
        ArrowOnStrip,
        CtrlTab,
        CtrlShiftTab,
        CtrlPageDown,
        CtrlPageUp,
        PressAction,
        ProgramChange,
    };

    // Shows the window as the active one, so that it has the keyboard.
    void activeWindow()
    {
        Form1& form = fixture->show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    // A key pressed where the keyboard focus is.
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, modifiers);
    }

    // Presses Tab until `target` has the focus.
    static bool tabTo(QWidget* target)
    {
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus)
                return false;
            if (focus == target || target->isAncestorOf(focus))
                return true;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return false;
    }

    // Goes one page on (or back) in the way given; a click stays put.
    void goToPage(Way way)
    {
        auto* tabs = fixture->widget<TabControl>("tabMain");
        switch (way) {
        case Way::ClickCurrentHeader:
            clickHeader(tabs->currentIndex());
            break;
        case Way::ClickFavouritesPage:
            tabs->setCurrentIndex(3);
            QTest::mouseClick(fixture->widget("tabFav"), Qt::LeftButton, {}, QPoint(3, 3));
            break;
        case Way::ArrowOnStrip:
            QVERIFY(tabTo(tabs->tabBar()));
            key(Qt::Key_Right);
            break;
        case Way::CtrlTab:
            key(Qt::Key_Tab, Qt::ControlModifier);
            break;
        case Way::CtrlShiftTab:
            key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case Way::CtrlPageDown:
            key(Qt::Key_PageDown, Qt::ControlModifier);
            break;
        case Way::CtrlPageUp:
            key(Qt::Key_PageUp, Qt::ControlModifier);
            break;
        case Way::PressAction: {
            QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(tabs->tabBar());
            QVERIFY(strip);
            QAccessibleInterface* tab = strip->child((tabs->currentIndex() + 1) % tabs->count());
            QVERIFY(tab && tab->actionInterface());
            tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        case Way::ProgramChange:
            tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count());
            break;
        }
    }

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
#include "tst_profilelists.moc"
