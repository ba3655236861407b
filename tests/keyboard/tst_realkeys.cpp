// The real program on a virtual X display (Xvfb, the xcb platform), driven
// by real key events from xdotool, as a keyboard user drives it. The focus
// is read from the program's focus log (VANTRIM_FOCUS_LOG): one line per key,
// naming the focused control, a grid's current cell or a list's entry.

#include "FixtureBuilder.h"
#include "Prerequisite.h"
#include "TestFolder.h"
#include "app/pages/PageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;

namespace {

QString qPath(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Each page's controls in their keyboard order, from the page strip on,
// read from the pages' own tables in the order of the page list: the
// controls by tab index, without the labels, which take no focus. The grid
// takes the focus in its view, named after it.
struct PageOrder {
    QString page;
    QStringList controls;
};
const std::vector<PageOrder>& pageOrders()
{
    static const std::vector<PageOrder> orders = [] {
        std::vector<PageOrder> built;
        for (const PageListEntry& entry : pageList()) {
            std::vector<ControlPlace> places = entry.plan.controls;
            std::stable_sort(places.begin(), places.end(),
                             [](const ControlPlace& a, const ControlPlace& b) { return a.tabIndex < b.tabIndex; });
            PageOrder order{QString::fromLatin1(entry.plan.name), {}};
            for (const ControlPlace& place : places) {
                const QString name = QString::fromLatin1(place.name);
                if (name.startsWith(QLatin1String("lbl")) || name.startsWith(QLatin1String("label")))
                    continue;
                order.controls << (name.startsWith(QLatin1String("tbl")) ? name + QStringLiteral("View") : name);
            }
            built.push_back(order);
        }
        return built;
    }();
    return orders;
}
const QString strip = QStringLiteral("tabMainHeaders");
const QString grid = QStringLiteral("tblFavsView");
const int favouritesPage = 3;

// The control a focus log line names: its first word.
QString control(const QString& line)
{
    return line.section(QLatin1Char(' '), 0, 0);
}

// A tool the suite needs: its path, or empty after failing (under CI, where
// the install script must have brought it) or skipping the test.
#define REQUIRE_TOOL(variable, name)                                                                   \
    const QString variable = toolPath(QStringLiteral(name));                                           \
    NEED_OR_SKIP(!variable.isEmpty(), notInstalled(QStringLiteral(name)));

// A virtual X display of its own, for one test.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString& xvfb)
    {
        // Xvfb picks a free display and writes its number to the descriptor
        // given, here its standard output.
        server_.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QElapsedTimer waited;
        waited.start();
        while (!server_.canReadLine() && waited.elapsed() < 10000 && server_.state() != QProcess::NotRunning)
            server_.waitForReadyRead(100);
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (!number.isEmpty())
            name_ = QLatin1Char(':') + number;
    }
    ~VirtualDisplay()
    {
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished();
    }
    // ":N", or empty when the server did not start.
    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// The program over a sample installation, its window focused, and the keys
// sent to it. The installation is the demo's, with one favourite server,
// Alpha at 1.2.3.4 (port 16567 as the grid shows it, 29900 in the file), in
// the profile listed first ("Player").
class Program {
public:
    Program(const QString& xdotool, const QString& display) : xdotool_(xdotool), display_(display)
    {
        game_ = std::make_unique<fixtures::FixtureBuilder>(folder_ / "game");
        game_->buildDemo();
        fixtures::FixtureBuilder::writeFile(
            generalCon(), fixtures::FixtureBuilder::generalConText({{"1.2.3.4", "29900", "Alpha"}}));
        const fs::path runtime = folder_ / "runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        log_ = qPath(folder_ / "focus.log");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_RUNTIME_DIR", qPath(runtime));
        environment.insert("WINEPREFIX", qPath(game_->prefix()));
        environment.insert("VANTRIM_FOCUS_LOG", log_);
        program_.setProcessEnvironment(environment);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(VANTRIM_PROGRAM, QStringList());
    }
    ~Program()
    {
        program_.kill();
        program_.waitForFinished();
    }

    const fixtures::FixtureBuilder& game() const { return *game_; }
    fs::path generalCon() const { return game_->profilesDir() / "0001" / "General.con"; }

    // Waits for the program's window, or another of its windows by its
    // title, and gives it the keyboard (there is no window manager to do
    // so). False when it never showed.
    bool focusWindow(const QString& title = QStringLiteral("Vantrim"))
    {
        if (!program_.waitForStarted())
            return false;
        QProcess search;
        search.setProcessEnvironment(xEnvironment());
        search.start(xdotool_, {"search", "--sync", "--onlyvisible", "--name", '^' + title + '$', "windowfocus", "--sync"});
        const bool found = search.waitForFinished(15000) && search.exitCode() == 0;
        if (!found)
            search.kill();
        // A key released as another window closed may still reach the log:
        // the next key is counted from after it.
        QTest::qWait(300);
        readLog();
        return found;
    }

    // Presses and releases each of `keys` (xdotool's names: "Tab",
    // "shift+Tab", "ctrl+Next"), or types the text after "type:", and
    // returns the focus log's line after the last key.
    QString press(const QStringList& keys)
    {
        for (const QString& key : keys) {
            const bool typing = key.startsWith(QLatin1String("type:"));
            const QString text = key.mid(5);
            send(typing ? QStringList{"type", "--delay", "20", text} : QStringList{"key", key},
                 typing ? int(text.size()) : 1);
        }
        return lines_.isEmpty() ? QString() : lines_.last();
    }
    QString press(const QString& key) { return press(QStringList{key}); }

    // Presses `key` until the focus leaves the grid, at most `times` times;
    // returns where it went.
    QString pressOutOfGrid(const QString& key, int times)
    {
        QString line = press(key);
        for (int press = 1; press < times && control(line) == grid; ++press)
            line = this->press(key);
        return line;
    }

    // From anywhere in a page back to the strip, by Shift+Tab, and Tab to
    // the page's first control; returns that control's line.
    QString enterPage()
    {
        for (int press = 0; press < 12 && control(lines_.value(lines_.size() - 1)) != strip; ++press)
            this->press("shift+Tab");
        return press("Tab");
    }

    // Presses `key` until the focus is back on the strip; returns the
    // controls passed, a grid once however many cells it moved through.
    QStringList round(const QString& key)
    {
        QStringList controls;
        for (int press = 0; press < 40 && controls.value(controls.size() - 1) != strip; ++press) {
            const QString reached = control(this->press(key));
            if (controls.isEmpty() || controls.last() != reached)
                controls << reached;
        }
        return controls;
    }

    // Ctrl+Tab to the next page and in at its first control.
    QString nextPage()
    {
        press("ctrl+Tab");
        return enterPage();
    }

    // Ctrl+Tab from the strip to page `page` (from the first); the focus
    // stays on the strip.
    void goToPage(int page)
    {
        for (int step = 0; step < page; ++step)
            press("ctrl+Tab");
    }

    // The favourites page with the first profile's servers loaded: the
    // strip, Tab through the grid to the profile list, and Down; the focus
    // is left on the profile list.
    void loadFavourites()
    {
        goToPage(favouritesPage);
        press("Tab");
        pressOutOfGrid("Tab", 12);
        press("Down");
    }

    const QStringList& lines() const { return lines_; }

    // A window of the program with this title is shown.
    bool hasWindow(const QString& title)
    {
        return run({"search", "--onlyvisible", "--name", '^' + title + '$'}) == 0;
    }

    // Runs xdotool with `arguments` and waits for it alone: for a key that
    // closes a dialog, whose release no window of the program may see.
    // Returns its exit code, -1 when it did not finish.
    int run(const QStringList& arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(xEnvironment());
        tool.start(xdotool_, arguments);
        if (!tool.waitForFinished(5000)) {
            tool.kill();
            tool.waitForFinished();
            return -1;
        }
        return tool.exitCode();
    }

private:
    QProcessEnvironment xEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        return environment;
    }

    // Runs xdotool with `arguments`, then waits for `keys` more lines in the
    // focus log: the keys handled.
    void send(const QStringList& arguments, int keys)
    {
        run(arguments);
        const int expected = lines_.size() + keys;
        QElapsedTimer waited;
        waited.start();
        while (lines_.size() < expected && waited.elapsed() < 5000) {
            QTest::qWait(10);
            readLog();
        }
    }

    void readLog()
    {
        QFile file(log_);
        if (file.open(QIODevice::ReadOnly))
            lines_ = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TestFolder folder_;
    std::unique_ptr<fixtures::FixtureBuilder> game_;
    QString xdotool_;
    QString display_;
    QString log_;
    QProcess program_;
    QStringList lines_;
};

// The display and the program of one test, or the test's failure or skip.
#define START_PROGRAM(program)                                                                                         \
    REQUIRE_TOOL(xvfb, "Xvfb")                                                                                         \
    REQUIRE_TOOL(xdotool, "xdotool")                                                                                   \
    VirtualDisplay display(xvfb);                                                                                             \
    QVERIFY2(!display.name().isEmpty(), "Xvfb did not start");                                                         \
    Program program(xdotool, display.name());                                                                          \
    QVERIFY2(program.focusWindow(), "the window did not show")

bool contains(const fs::path& file, const std::string& text)
{
    return readFile(file).find(text) != std::string::npos;
}

// A cache folder cleansed: its subfolders gone, the files lying directly in
// it kept.
bool hasSubfolders(const fs::path& folder)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory())
            return true;
    }
    return false;
}

} // namespace

class TestRealKeys : public QObject {
    Q_OBJECT

private slots:
    // A favourite renamed in its cell, Tab on through the grid and out of
    // it to the profile list and "Apply Changes", and Space there writes
    // the new name.
    void renameThenTabToApply()
    {
        START_PROGRAM(program);
        program.loadFavourites();
        QCOMPARE(program.lines().last(), "cmbProfiles Player");
        QCOMPARE(program.pressOutOfGrid("shift+Tab", 1), grid + " 0 0 Alpha");
        QCOMPARE(program.press({"ctrl+Home", "F2", "ctrl+a", "type:Bravo", "Return"}), grid + " 0 0 Bravo");

        QStringList visited;
        for (int press = 0; press < 30 && visited.value(visited.size() - 1) != "btnApplyChanges"; ++press)
            visited << program.press("Tab");
        const QStringList expected{grid + " 0 1 1.2.3.4", grid + " 0 2 16567", grid + " 1 0 ", grid + " 1 1 ",
                                   grid + " 1 2 ",       "cmbProfiles Player", "btnApplyChanges"};
        QCOMPARE(visited, expected);

        program.press("space");
        QTRY_VERIFY2(contains(program.generalCon(), "GeneralSettings.addFavouriteServer \"1.2.3.4\" 29900 \"Bravo\""),
                     readFile(program.generalCon()).c_str());
        QVERIFY(!contains(program.generalCon(), "Alpha"));
    }

    // Tab from the grid's last cell, and Shift+Tab from its first, leave it
    // for the page's next or previous control however the cell was reached.
    void leaveGridAtItsEdges_data()
    {
        QTest::addColumn<bool>("load");        // the first profile's servers loaded
        QTest::addColumn<QStringList>("keys"); // in the grid, from its first cell
        QTest::addColumn<QString>("leaveBy");
        QTest::addColumn<int>("presses"); // of leaveBy, the last one leaving the grid
        QTest::addColumn<QString>("reached");

        const QString profiles = QStringLiteral("cmbProfiles Player");
        QTest::newRow("empty grid, Tab") << false << QStringList{} << "Tab" << 3 << "cmbProfiles ";
        QTest::newRow("empty grid, Shift+Tab") << false << QStringList{} << "shift+Tab" << 1 << strip;
        QTest::newRow("editor open on the last cell") << true << QStringList{"ctrl+End", "F2"} << "Tab" << 1 << profiles;
        QTest::newRow("editor closed by Return, then down to the last cell")
            << true << QStringList{"Down", "End", "Up", "F2", "Return", "Down"} << "Tab" << 1 << profiles;
        QTest::newRow("new row being typed") << true << QStringList{"ctrl+End", "type:16567"} << "Tab" << 1 << profiles;
        QTest::newRow("new row entered by Tab")
            << true << QStringList{"Tab", "Tab", "Tab", "Tab"} << "Tab" << 2 << profiles;
        QTest::newRow("after Reset Favorites")
            << true
            << QStringList{"type:Edited", "Return", "ctrl+End", "Tab", "Tab", "Tab", "space", "shift+Tab", "shift+Tab",
                           "shift+Tab", "ctrl+End"}
            << "Tab" << 1 << profiles;
        QTest::newRow("first cell, editor open") << true << QStringList{"F2"} << "shift+Tab" << 1 << strip;
        QTest::newRow("first cell, editor closed by Return")
            << true << QStringList{"F2", "Return", "Up"} << "shift+Tab" << 1 << strip;
    }
    void leaveGridAtItsEdges()
    {
        QFETCH(bool, load);
        QFETCH(QStringList, keys);
        QFETCH(QString, leaveBy);
        QFETCH(int, presses);
        QFETCH(QString, reached);

        START_PROGRAM(program);
        if (load) {
            program.loadFavourites();
            program.press("shift+Tab");
        } else {
            program.goToPage(favouritesPage);
            program.press("Tab");
        }
        QCOMPARE(control(program.lines().last()), grid);
        program.press(keys);
        QCOMPARE(control(program.lines().last()), grid);
        QCOMPARE(program.pressOutOfGrid(leaveBy, presses), reached);
    }

    // Tab from the strip goes through every control of the page in the
    // page's order and back to the strip; Shift+Tab the other way. Right on
    // the strip goes to the next page.
    void tabRoundThroughEveryPage()
    {
        START_PROGRAM(program);
        for (const PageOrder& order : pageOrders()) {
            QCOMPARE(program.round("Tab"), order.controls + QStringList{strip});
            const QStringList reversed(order.controls.rbegin(), order.controls.rend());
            QCOMPARE(program.round("shift+Tab"), reversed + QStringList{strip});
            QCOMPARE(program.press("Right"), strip);
        }
    }

    // The page keys, from the strip and from inside a page: the next
    // page's first control follows.
    void pageKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("reached");

        QTest::newRow("Ctrl+Tab on the strip") << QStringList{"ctrl+Tab", "Tab"} << "cmbSrcProf ";
        QTest::newRow("Ctrl+PageDown on the strip") << QStringList{"ctrl+Next", "ctrl+Next", "Tab"} << "cmbHistory ";
        QTest::newRow("Ctrl+Shift+Tab on the strip") << QStringList{"ctrl+shift+Tab", "Tab"} << "txtMovies";
        QTest::newRow("Ctrl+PageUp in a page") << QStringList{"Tab", "ctrl+Prior", "shift+Tab", "Tab"} << "txtMovies";
        QTest::newRow("Ctrl+Tab in the grid")
            << QStringList{"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "Tab", "ctrl+Tab", "shift+Tab", "Tab"}
            << "txtLogoResults";
    }
    void pageKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, reached);
        START_PROGRAM(program);
        QCOMPARE(program.press(keys), reached);
    }

    // Escape outside an editor forgets the new row typed: Apply writes the
    // servers as they were.
    void escapeForgetsNewRow()
    {
        START_PROGRAM(program);
        program.loadFavourites();
        program.press("shift+Tab");
        QCOMPARE(program.press({"ctrl+End", "Home", "type:Zulu", "Tab"}), grid + " 1 1  editing");
        QCOMPARE(program.press({"Escape", "Escape", "Home"}), grid + " 1 0 ");
        QCOMPARE(program.press({"Tab", "Tab", "Tab", "Tab"}), "btnApplyChanges");
        program.press("Return");
        QTRY_VERIFY(contains(program.generalCon(), "\"Alpha\""));
        QVERIFY(!contains(program.generalCon(), "Zulu"));
    }

    // One job of every page, by keys alone; Space and Return each press
    // the focused button.
    void jobOfEveryPage()
    {
        START_PROGRAM(program);
        const fixtures::FixtureBuilder& game = program.game();
        const fs::path historyCon = game.profilesDir() / "0002" / "General.con";
        QVERIFY(contains(historyCon, "addServerHistory"));
        QVERIFY(!fs::exists(game.profilesDir() / "0002" / "Audio.con"));
        QVERIFY(hasSubfolders(game.cacheDir()) && hasSubfolders(game.logoCacheDir()));

        // Graphics Cache: Cleanse Files.
        QCOMPARE(program.press({"Tab", "Tab"}), "btnCleanse");
        program.press("space");
        QTRY_VERIFY(!hasSubfolders(game.cacheDir()));

        // Account Settings: Player's settings over Sniper Elite's.
        QCOMPARE(program.nextPage(), "cmbSrcProf ");
        QCOMPARE(program.press("Down"), "cmbSrcProf Player");
        QCOMPARE(program.press({"Tab", "Down", "Down"}), "cmbDestProf Sniper Elite");
        QCOMPARE(program.press("Tab"), "btnUpdateProf");
        program.press("Return");
        QTRY_VERIFY(fs::exists(game.profilesDir() / "0002" / "Audio.con"));

        // Server History: Sniper Elite's history.
        QCOMPARE(program.nextPage(), "cmbHistory ");
        QCOMPARE(program.press({"Down", "Down"}), "cmbHistory Sniper Elite");
        QCOMPARE(program.press({"Tab", "Tab"}), "btnCleanHistory");
        program.press("space");
        QTRY_VERIFY(!contains(historyCon, "addServerHistory"));

        // Server Favorites: Alpha removed by the Delete key.
        QCOMPARE(control(program.nextPage()), grid);
        QCOMPARE(program.pressOutOfGrid("Tab", 12), "cmbProfiles ");
        QCOMPARE(program.press("Down"), "cmbProfiles Player");
        QCOMPARE(program.press({"shift+Tab", "Down", "Up", "Delete"}), grid + " 0 0 ");
        QCOMPARE(program.pressOutOfGrid("Tab", 12), "cmbProfiles Player");
        QCOMPARE(program.press("Tab"), "btnApplyChanges");
        program.press("Return");
        QTRY_VERIFY(!contains(program.generalCon(), "Alpha"));

        // Logo Cache: Cleanse Logos.
        QCOMPARE(program.nextPage(), "txtLogoResults");
        QCOMPARE(program.press("Tab"), "btnCleanLogo");
        program.press("Return");
        QTRY_VERIFY(!hasSubfolders(game.logoCacheDir()));

        // Disable Movies: the install folder picked in the folder dialog,
        // then Rename Movies.
        QCOMPARE(program.nextPage(), "txtMovies");
        QCOMPARE(program.press({"Tab", "Tab", "Tab"}), "btnFindFolder");
        program.press("space");
        QVERIFY(program.focusWindow("Find Directory"));
        program.press("type:" + qPath(game.installDir()));
        // Return takes the folder typed; one pressed while the name field's
        // completion is still showing takes the completion first.
        for (int press = 0; press < 5 && program.hasWindow("Find Directory"); ++press) {
            program.run({"key", "Return"});
            QTest::qWait(500);
        }
        QVERIFY(!program.hasWindow("Find Directory"));
        QVERIFY(program.focusWindow());
        QCOMPARE(program.enterPage(), "txtMovies");
        QCOMPARE(program.press("Tab"), "btnRenameMovies");
        program.press("space");
        QTRY_VERIFY(!fs::exists(game.moviesDir()));
        QVERIFY(fs::exists(game.moviesDir().parent_path() / "bakMovies"));
    }
};

QTEST_GUILESS_MAIN(TestRealKeys)
#include "tst_realkeys.moc"
