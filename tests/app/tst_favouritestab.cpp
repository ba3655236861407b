// The "Server Favorites" page: where apply puts the list, the grid's
// editing, and load, apply and reset on a realistic settings file, with
// their failures.

#include "FaultAt.h"
#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "profiles/Favourites.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;
namespace fs = std::filesystem;
using platform::FileOp;
using fixtures::FixtureBuilder;
using fixtures::ServerEntry;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(Vantrim::platform::FileOp)

namespace {

std::string joined(const QStringList& lines, const char* end)
{
    std::string text;
    for (const QString& line : lines)
        text += line.toStdString() + end;
    return text;
}

const QString filterLine = "GeneralSettings.setServerFilter \"\" 0 1 1 0 0 0 \"\" 0 64 \"\"";
const QString alphaLine = "GeneralSettings.addFavouriteServer \"A\" 29900 \"Alpha\"";

QString favourite(const char* address, const char* port, const char* name)
{
    return QString::fromStdString(FixtureBuilder::favouriteLine({address, port, name}));
}

} // namespace

class TestFavourites : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.writeRegistry().createPerUserDir();
    }
    void cleanup() { fixture.reset(); }

    // A row loaded into the table stays its line until edited: each cell
    // shows what favouriteFromLine reads, and apply writes what
    // lineFromFavourite makes of that, whether the line takes the way for
    // ASCII fields or goes through the text. An edit changes its own row
    // only.
    void loadedRowAsItsText_data()
    {
        QTest::addColumn<std::string>("line");
        QTest::newRow("as written") << alphaLine.toStdString();
        QTest::newRow("white space of every kind trimmed")
            << std::string("x.addFavouriteServer \"\t1.2.3.4\v \" 29901 \" \x0bNight Ops\f\"");
        QTest::newRow("white space around the port")
            << std::string("x.addFavouriteServer \"A\" \t29901\f \"B\"");
        QTest::newRow("control characters that are not white space")
            << std::string("x.addFavouriteServer \"\x01" "A\x1F\" \x1C" "80 \"\x1D" "B\"");
        QTest::newRow("shown form in the file") << std::string("x.addFavouriteServer \"A\" 16767 \"B\"");
        QTest::newRow("another shown form") << std::string("x.addFavouriteServer \"A\" 16570 \"B\"");
        QTest::newRow("quotes beyond the fourth") << std::string("x.addFavouriteServer \"A\" 29903 \"B\"C\"D\"");
        QTest::newRow("quotes side by side") << std::string("\"\"\"\"\"x.addFavouriteServer");
        QTest::newRow("port shorter than a form") << std::string("x.addFavouriteServer \"A\" 2990 \"B\"");
        QTest::newRow("port longer than a form") << std::string("x.addFavouriteServer \"A\" 129900 \"B\"");
        QTest::newRow("fields missing") << std::string("x.addFavouriteServer \"A\"");
        QTest::newRow("no quote") << std::string("x.addFavouriteServer");
        QTest::newRow("UTF-8 name") << std::string("x.addFavouriteServer \"A\" 29905 \"Zo\xC3\xAB\"");
        QTest::newRow("no-break spaces trimmed")
            << std::string("x.addFavouriteServer \"\xC2\xA0" "A\" 29900\xC2\xA0 \"B\xC2\xA0\"");
        QTest::newRow("byte that is not UTF-8") << std::string("x.addFavouriteServer \"10.0.0.\xB9\" 80 \"Caf\xE9 \"");
    }
    void loadedRowAsItsText()
    {
        QFETCH(std::string, line);
        const std::string other = "x.addFavouriteServer \"9.9.9.9\" 29900 \"Other\"";
        profiles::FavouriteLines lines;
        for (const std::string& each : {line, other}) {
            lines.spans.push_back({lines.bytes.size(), each.size()});
            lines.bytes += each;
        }
        FavouritesTable table;
        table.appendLines(lines);
        const FavouriteServer row = profiles::favouriteFromLine(line);
        QCOMPARE(table.row(0), row);
        const QStringList shown{row.name, row.address, row.port};
        for (int column = 0; column < 3; ++column)
            QCOMPARE(table.data(table.index(0, column)).toString(), shown[column]);
        const std::string otherWritten = profiles::lineFromFavourite(profiles::favouriteFromLine(other));

        // What apply writes: both lines, or nothing past a first row that
        // breaks a rule, whose cell it gives.
        const auto requireWritten = [&](const FavouriteServer& first) {
            profiles::LineOutput out;
            const std::optional<FavouritesTable::Cell> stopped = table.writeLines(out);
            if (const int broken = profiles::brokenCell(first); broken >= 0) {
                QVERIFY(stopped && stopped->row == 0 && stopped->column == broken);
                QVERIFY(!QByteArrayView(out.text()).contains(QByteArrayView(otherWritten)));
            } else {
                QVERIFY(!stopped);
                QCOMPARE(out.text(), profiles::lineFromFavourite(first) + "\r\n" + otherWritten + "\r\n");
            }
        };
        requireWritten(row);

        QVERIFY(table.setData(table.index(0, FavouritesTable::colName), QStringLiteral("Edited")));
        FavouriteServer edited = row;
        edited.name = QStringLiteral("Edited");
        QCOMPARE(table.row(0), edited);
        requireWritten(edited);
    }

    // A snapshot for Apply Changes keeps the rows as they were when it was
    // taken, whatever the grid does to the table afterwards, and the table
    // takes every change all the same.
    void snapshotKeepsItsRows()
    {
        const std::vector<std::string> loaded = {alphaLine.toStdString(),
                                                 FixtureBuilder::favouriteLine({"2.2.2.2", "80", "Bravo"})};
        profiles::FavouriteLines lines;
        for (const std::string& each : loaded) {
            lines.spans.push_back({lines.bytes.size(), each.size()});
            lines.bytes += each;
        }
        FavouritesTable table;
        table.appendLines(lines);
        table.appendRow({QStringLiteral("Charlie"), QStringLiteral("3.3.3.3"), QStringLiteral("29901")});
        const auto written = [](const profiles::FavouriteRows& rows) {
            profiles::LineOutput out;
            const bool whole = !rows.writeLines(out);
            return whole ? out.text() : std::string("(stopped)");
        };
        const std::string before = written(table);
        const std::shared_ptr<const profiles::FavouriteRows> snapshot = table.snapshot();

        QVERIFY(table.setData(table.index(0, FavouritesTable::colName), QStringLiteral("Edited")));
        QVERIFY(table.setData(table.index(2, FavouritesTable::colPort), QStringLiteral("80")));
        QVERIFY(table.removeRows(1, 1));
        QVERIFY(table.insertRows(0, 1));
        table.appendLines(lines);
        QCOMPARE(written(*snapshot), before);
        QCOMPARE(table.rowCount(), 5);
        QCOMPARE(table.row(1).name, QStringLiteral("Edited"));
        QCOMPARE(table.row(2).port, QStringLiteral("80"));

        table.clear();
        QCOMPARE(written(*snapshot), before);
        QCOMPARE(written(table), std::string());
    }

    // Where apply puts the list: after the first server-filter line; else in
    // place of the first favourite; else at the end.
    void placement_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("withRow");
        QTest::addColumn<QStringList>("after");
        const QString fav1 = favourite("1.1.1.1", "80", "One");
        const QString fav2 = favourite("2.2.2.2", "81", "Two");
        QTest::newRow("after the filter line")
            << QStringList{"a", filterLine, fav1, "b", fav2} << true << QStringList{"a", filterLine, alphaLine, "b"};
        QTest::newRow("favourites before the filter line")
            << QStringList{fav1, "a", filterLine, "b"} << true << QStringList{"a", filterLine, alphaLine, "b"};
        QTest::newRow("two filter lines: once, after the first")
            << QStringList{filterLine, fav1, "a", filterLine} << true << QStringList{filterLine, alphaLine, "a", filterLine};
        QTest::newRow("no filter line: where the first favourite was")
            << QStringList{"a", fav1, "b", fav2, "c"} << true << QStringList{"a", alphaLine, "b", "c"};
        QTest::newRow("neither: at the end") << QStringList{"a", "b"} << true << QStringList{"a", "b", alphaLine};
        QTest::newRow("empty file") << QStringList{} << true << QStringList{alphaLine};
        QTest::newRow("line carrying filter and favourite keywords")
            << QStringList{"x.setServerFilter addFavouriteServer", fav1} << true
            << QStringList{"x.setServerFilter addFavouriteServer", alphaLine};
        QTest::newRow("keyword at the first character is no favourite")
            << QStringList{"addFavouriteServer \"9\" 1 \"n\"", filterLine} << true
            << QStringList{"addFavouriteServer \"9\" 1 \"n\"", filterLine, alphaLine};
        QTest::newRow("empty table") << QStringList{filterLine, fav1, fav2} << false << QStringList{filterLine};
        // Far into a large file, read a piece at a time (an odd size is
        // never taken for UTF-16), the filter line still decides.
        QStringList filler;
        for (int i = 0; i < 20000; ++i)
            filler << "GeneralSettings.setToolTips 1";
        QStringList before = QStringList{fav1} + filler + QStringList{filterLine, fav2, "b"};
        QStringList after = filler + QStringList{filterLine, alphaLine, "b"};
        if (joined(before, "\n").size() % 2 == 0) {
            before.last() += "c";
            after.last() += "c";
        }
        QTest::newRow("filter line pieces into a large file") << before << true << after;
    }
    void placement()
    {
        QFETCH(QStringList, before);
        QFETCH(bool, withRow);
        QFETCH(QStringList, after);
        TestFolder folder;
        writeFile(folder / "General.con", joined(before, "\n"));
        profiles::FavouritesLineHandler handler(withRow ? profiles::Lines{alphaLine.toStdString()} : profiles::Lines{});
        QCOMPARE(profiles::RewriteSettingsFile(folder / "General.con", handler).outcome, profiles::Outcome::Done);
        QCOMPARE(readFile(folder / "General.con"), joined(after, "\r\n"));
    }

    // The grid edits the table in place: a trailing empty row takes a new
    // server, "Port" takes at most 5 characters, line breaks become spaces.
    void gridEditing()
    {
        fixture->show();
        fixture->widget<TabControl>("tabMain")->setCurrentIndex(3);
        QTableView* view = grid()->view();
        QAbstractItemModel* shown = view->model();
        table()->appendRow({"Alpha", "A", "16567"});
        QCOMPARE(shown->rowCount(), 2);
        QCOMPARE(shown->headerData(1, Qt::Vertical).toString(), QStringLiteral("*"));

        // Leaving the new row empty, or with a refused port, adds nothing.
        QVERIFY(!shown->setData(shown->index(1, FavouritesTable::colName), QString()));
        QVERIFY(!shown->setData(shown->index(1, FavouritesTable::colPort), "123456"));
        QCOMPARE(table()->rowCount(), 1);

        // Typing into the new row appends a row to the table.
        typeInto(shown->index(1, FavouritesTable::colIP), "10.0.0.1");
        QCOMPARE(table()->rows().back(), (FavouriteServer{"", "10.0.0.1", ""}));
        QCOMPARE(shown->rowCount(), 3);
        typeInto(shown->index(1, FavouritesTable::colPort), "1234567");
        typeInto(shown->index(1, FavouritesTable::colName), "A name longer than five");
        QCOMPARE(table()->rows().back(), (FavouriteServer{"A name longer than five", "10.0.0.1", "12345"}));
        QVERIFY(!shown->setData(shown->index(0, FavouritesTable::colPort), "123456"));
        QVERIFY(shown->setData(shown->index(0, FavouritesTable::colName), "Two\nLines\r\nHere"));
        QCOMPARE(table()->rows().front(), (FavouriteServer{"Two Lines Here", "A", "16567"}));
    }

    // A header click sorts the grid's rows, never the table's; the new row
    // stays last. The Delete key and the context menu delete the selected
    // rows.
    void gridSortsAndDeletes()
    {
        Form1& form = fixture->show();
        fixture->widget<TabControl>("tabMain")->setCurrentIndex(3);
        QTableView* view = grid()->view();
        for (const char* name : {"bravo", "Charlie", "alpha", "Delta"})
            table()->appendRow({name, "", ""});
        auto shownNames = [&] {
            QStringList names;
            for (int row = 0; row < view->model()->rowCount(); ++row)
                names << view->model()->index(row, FavouritesTable::colName).data().toString();
            return names;
        };
        auto clickNameHeader = [&] {
            QHeaderView* header = view->horizontalHeader();
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
        };
        clickNameHeader();
        QCOMPARE(shownNames(), (QStringList{"alpha", "bravo", "Charlie", "Delta", ""}));
        clickNameHeader();
        QCOMPARE(shownNames(), (QStringList{"Delta", "Charlie", "bravo", "alpha", ""}));
        QCOMPARE(table()->rows()[0].name, QStringLiteral("bravo"));

        // Delete "Charlie" and "alpha" (shown rows 1 and 3) with the key; the
        // new row cannot be deleted.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        view->setFocus();
        view->selectionModel()->clearSelection();
        for (int row : {1, 3, 4})
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(shownNames(), (QStringList{"Delta", "bravo", ""}));

        view->selectRow(0);
        QCOMPARE(view->contextMenuPolicy(), Qt::ActionsContextMenu);
        QAction* remove = view->findChild<QAction*>("tblFavsDelete");
        QVERIFY(view->actions().contains(remove));
        QCOMPARE(remove->text(), QStringLiteral("Delete"));
        remove->trigger();
        QCOMPARE(table()->rows(), (std::vector<FavouriteServer>{{"bravo", "", ""}}));
    }

    // The new row is built across its cells however the user moves between
    // them, and reaches the table once, whole, as the row is left, Return is
    // pressed in it or the focus goes to "Apply Changes"; Apply writes it as
    // one favourite line. Escape in a cell undoes that cell; Escape again,
    // outside the editor, forgets the row.
    void newRowIsBuiltAsOneRow_data()
    {
        QTest::addColumn<QStringList>("steps"); // as run() takes them
        QTest::addColumn<QStringList>("added"); // name, address, port; empty: no row
        const QStringList server{"Dust Bowl Nights", "10.1.2.3", "16567"};
        const QStringList forward{"type:" + server[0], "type:" + server[1], "type:" + server[2]};
        // From the first cell to the last, moving with `moves`, then `end`.
        const auto moving = [&](const QStringList& moves, const QString& end) {
            return QStringList{"cell:0", forward[0], moves[0], forward[1], moves[1], forward[2], end};
        };
        QTest::newRow("Tab, Return") << moving({"Tab", "Tab"}, "Return") << server;
        QTest::newRow("arrow keys, Return") << moving({"Right", "Right"}, "Return") << server;
        QTest::newRow("mouse, Return") << moving({"click:1", "click:2"}, "Return") << server;
        QTest::newRow("Left from each text's start, Return")
            << QStringList{"cell:2", forward[2], "Home", "Left", forward[1], "Home", "Left", forward[0], "Return"}
            << server;
        QTest::newRow("Shift+Tab, Return")
            << QStringList{"cell:2", forward[2], "Backtab", forward[1], "Backtab", forward[0], "Return"} << server;
        QTest::newRow("Tab, then up to the row above") << moving({"Tab", "Tab"}, "Up") << server;
        QTest::newRow("Tab, then Tab out of the grid") << moving({"Tab", "Tab"}, "Tab") << server;
        QTest::newRow("sorted by name, Tab, Return")
            << QStringList{"sortByName"} + moving({"Tab", "Tab"}, "Return") << server;
        QTest::newRow("arrow keys, then a click on another row") << moving({"Right", "Right"}, "clickRow:0") << server;
        QTest::newRow("mouse, then a click on Apply Changes") << moving({"click:1", "click:2"}, "apply") << server;
        QTest::newRow("Shift+Tab, then a click on Apply Changes")
            << QStringList{"cell:2", forward[2], "Backtab", forward[1], "Backtab", forward[0], "apply"} << server;

        QTest::newRow("Escape before any cell is committed")
            << QStringList{"cell:0", forward[0], "Escape", "Up"} << QStringList{};
        QTest::newRow("Escape undoes its own cell only")
            << QStringList{"cell:0", forward[0], "Tab", forward[1], "Escape", "Up"} << QStringList{server[0], "", ""};
        QTest::newRow("Escape again forgets the row")
            << QStringList{"cell:0", forward[0], "Tab", forward[1], "Escape", "Escape", "apply"} << QStringList{};
    }
    void newRowIsBuiltAsOneRow()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, added);
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        showActive();
        selectProfile(0);
        const int loaded = table()->rowCount();

        // Nothing reaches the table before the last step.
        for (qsizetype step = 0; step < steps.size(); ++step) {
            run({steps[step]});
            if (step + 1 < steps.size())
                QCOMPARE(table()->rowCount(), loaded);
        }

        std::vector<ServerEntry> written = FixtureBuilder::defaultFavourites();
        if (!added.isEmpty()) {
            QCOMPARE(table()->rowCount(), loaded + 1);
            QCOMPARE(table()->rows().back(), (FavouriteServer{added[0], added[1], added[2]}));
            written.push_back({added[1].toStdString(), profiles::filePort(added[2]).toStdString(),
                               added[0].toStdString()});
        }
        QCOMPARE(table()->rowCount(), loaded + int(!added.isEmpty()));
        if (steps.back() != "apply")
            fixture->click("btnApplyChanges");
        QCOMPARE(readFile(profile / "General.con"),
                 FixtureBuilder::generalConText(written, FixtureBuilder::defaultHistory()));
    }

    // The keyboard alone: the page and the profile picked, Tab to the grid,
    // a server renamed there, Tab on through the grid's cells and out of its
    // last one to the profile list, the next control of the page's order,
    // then "Apply Changes", and Space presses it.
    // Shift+Tab leaves the grid from its first cell, in an editor or not.
    void keyboardReachesApplyFromTheGrid()
    {
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        showActive();
        QTabBar* pages = fixture->widget<TabControl>("tabMain")->tabBar();
        pages->setFocus(Qt::TabFocusReason);
        for (int page = 0; page < 3; ++page)
            QTest::keyClick(pages, Qt::Key_Right);
        QCOMPARE(pages->currentIndex(), 3);
        auto* profiles = fixture->widget<QComboBox>("cmbProfiles");
        profiles->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(profiles->currentIndex(), 0);
        QCOMPARE(table()->rowCount(), 3);

        QTableView* view = grid()->view();
        for (int press = 0; press < 5 && !inGrid(QApplication::focusWidget()); ++press)
            run({"Tab"});
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentIndex(), view->model()->index(0, FavouritesTable::colName));
        run({"type:Karkand Renamed"});

        // Every cell once, then out of the grid to the profile list and on
        // to the button.
        const int cells = view->model()->rowCount() * view->model()->columnCount();
        QList<QWidget*> outside;
        int pressesInGrid = 0;
        for (int press = 0; press < cells + 6 && QApplication::focusWidget() != fixture->button("btnApplyChanges");
             ++press) {
            run({"Tab"});
            if (!inGrid(QApplication::focusWidget()))
                outside.append(QApplication::focusWidget());
            if (!outside.isEmpty())
                continue;
            pressesInGrid = press + 1;
            QCOMPARE(view->currentIndex().row() * 3 + view->currentIndex().column(), press + 1);
        }
        QCOMPARE(pressesInGrid, cells - 1);
        QCOMPARE(outside, (QList<QWidget*>{profiles, fixture->button("btnApplyChanges")}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        fixture->waitForIdle();
        std::vector<ServerEntry> written = FixtureBuilder::defaultFavourites();
        written[0].name = "Karkand Renamed";
        QCOMPARE(readFile(profile / "General.con"),
                 FixtureBuilder::generalConText(written, FixtureBuilder::defaultHistory()));

        for (const bool editing : {false, true}) {
            view->setFocus(Qt::TabFocusReason);
            view->setCurrentIndex(view->model()->index(0, 0));
            if (editing)
                view->edit(view->currentIndex());
            QVERIFY(inGrid(QApplication::focusWidget()));
            run({"Backtab"});
            QVERIFY(!inGrid(QApplication::focusWidget()));
        }
    }

    // A favourite's name never changes what its line is: one named after the
    // filter or the history command is a favourite like any other, and the
    // game's file goes through apply and reset unchanged, round after round.
    void namesInQuotesKeepTheirLinesKind()
    {
        std::vector<ServerEntry> favourites = FixtureBuilder::defaultFavourites();
        favourites.push_back({"1.2.3.4", "29900", "setServerFilter Fans"});
        favourites.push_back({"5.6.7.8", "29901", "addServerHistory Club"});
        const std::string before = FixtureBuilder::generalConText(favourites, FixtureBuilder::defaultHistory());
        const fs::path profile = fixture->game.addProfile("0001", "Player", before);
        fixture->show();
        selectProfile(0);
        QCOMPARE(table()->rowCount(), 5);
        for (int round = 0; round < 3; ++round) {
            fixture->click("btnApplyChanges");
            QCOMPARE(readFile(profile / "General.con"), before);
            fixture->click("btnResetFavs");
            QCOMPARE(table()->rowCount(), 5);
        }
        grid()->view()->selectAll();
        grid()->deleteSelectedRows();
        fixture->click("btnApplyChanges");
        QCOMPARE(readFile(profile / "General.con"),
                 FixtureBuilder::generalConText({}, FixtureBuilder::defaultHistory()));
        QVERIFY(fixture->dialogs.events.isEmpty());
    }

    // A cell editor drops what the file cannot hold, typed or pasted, and the
    // status line names the rule; a port above 65535 is not taken.
    void cellTakesOnlyWhatTheFileHolds_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("refused");
        const QString nameRule = profiles::cellRule(FavouritesTable::colName);
        QTest::newRow("quote typed in an address") << int(FavouritesTable::colIP) << "1.2\"3" << "" << "1.23" << true;
        QTest::newRow("quotes pasted into a name") << int(FavouritesTable::colName) << "" << "My \"Best\" Server"
                                                   << "My Best Server" << true;
        QTest::newRow("NUL, TAB and line break pasted") << int(FavouritesTable::colName) << ""
                                                        << QString::fromLatin1("A\0B\tC\nD", 7) << "ABCD" << true;
        QTest::newRow("port with quotes pasted") << int(FavouritesTable::colPort) << "" << "1\"2\"3" << "123" << true;
        QTest::newRow("port -1 typed") << int(FavouritesTable::colPort) << "-1" << "" << "1" << true;
        QTest::newRow("port abc typed") << int(FavouritesTable::colPort) << "a8b0c" << "" << "80" << true;
        QTest::newRow("port 99999 typed") << int(FavouritesTable::colPort) << "99999" << "" << "9999" << true;
        QTest::newRow("port 65535 typed") << int(FavouritesTable::colPort) << "65535" << "" << "65535" << false;
        QTest::newRow("plain names unchanged") << int(FavouritesTable::colName) << "" << QString::fromUtf8("Café Ночь 夜")
                                               << QString::fromUtf8("Café Ночь 夜") << false;
    }
    void cellTakesOnlyWhatTheFileHolds()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, cell);
        QFETCH(bool, refused);
        fixture->game.addProfile("0001", "Player");
        showActive();
        selectProfile(0);
        QTableView* view = grid()->view();
        const QModelIndex index = view->model()->index(0, column);
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(index);
        view->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->toolTip(), profiles::cellRule(column));
        QCOMPARE(editor->accessibleDescription(), profiles::cellRule(column));
        editor->clear();
        QTest::keyClicks(editor, typed);
        editor->insert(pasted); // as a paste inserts
        QCOMPARE(editor->text(), cell);
        QCOMPARE(fixture->form().statusText(), refused ? profiles::cellRule(column) : Form1::idleText);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(view->model()->index(0, column).data().toString(), cell);
    }

    // A row that breaks the rules, loaded from a file or put into the table
    // whole, stops Apply before anything is written; the box names the row.
    void applyRefusesARowTheFileCannotHold_data()
    {
        QTest::addColumn<std::string>("brokenLine"); // empty: a row put into the table
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::newRow("port abc") << std::string("GeneralSettings.addFavouriteServer \"1.1.1.1\" abc \"B\"")
                                  << int(FavouritesTable::colPort) << 2;
        QTest::newRow("port 99999") << std::string("GeneralSettings.addFavouriteServer \"1.1.1.1\" 99999 \"B\"")
                                    << int(FavouritesTable::colPort) << 2;
        QTest::newRow("port -1") << std::string("GeneralSettings.addFavouriteServer \"1.1.1.1\" -1 \"B\"")
                                 << int(FavouritesTable::colPort) << 2;
        QTest::newRow("control character in a name")
            << std::string("GeneralSettings.addFavouriteServer \"1.1.1.1\" 80 \"B\x01x\"") << int(FavouritesTable::colName)
            << 2;
        QTest::newRow("DEL in an address") << std::string("GeneralSettings.addFavouriteServer \"1.1\x7F\" 80 \"B\"")
                                           << int(FavouritesTable::colIP) << 2;
        QTest::newRow("control character in a UTF-8 name")
            << std::string("GeneralSettings.addFavouriteServer \"1.1.1.1\" 80 \"Caf\xC3\xA9\x02\"")
            << int(FavouritesTable::colName) << 2;
        QTest::newRow("quote in a row of the table") << std::string() << int(FavouritesTable::colIP) << 4;
    }
    void applyRefusesARowTheFileCannotHold()
    {
        QFETCH(std::string, brokenLine);
        QFETCH(int, column);
        QFETCH(int, row);
        std::string before = FixtureBuilder::generalConText();
        if (!brokenLine.empty()) {
            const std::string after = FixtureBuilder::favouriteLine(FixtureBuilder::defaultFavourites()[0]) + "\r\n";
            before.insert(before.find(after) + after.size(), brokenLine + "\r\n");
        }
        const fs::path profile = fixture->game.addProfile("0001", "Player", before);
        fixture->show();
        selectProfile(0);
        if (brokenLine.empty())
            table()->appendRow({"Fine", "1.2\"3", "80"});
        fixture->click("btnApplyChanges");
        QCOMPARE(fixture->dialogs.events,
                 QStringList{QString("box: Row %1 Cannot Be Applied: %2.\nGeneral.con Was Not Changed | ")
                                 .arg(row)
                                 .arg(profiles::cellRule(column))});
        QCOMPARE(readFile(profile / "General.con"), before);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // Load, edit, add, delete, sort, apply and reset on a realistic file.
    void loadEditApplyReset()
    {
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        fixture->show();
        selectProfile(0);
        QCOMPARE(table()->rows(), (std::vector<FavouriteServer>{{"Karkand 24/7 Infantry", "85.214.10.7", "16567"},
                                                                {"Old Guard Veterans", "194.97.5.12", "16568"},
                                                                {"Night Ops Wake Island", "62.104.80.3", "16767"}}));

        QAbstractItemModel* shown = grid()->view()->model();
        shown->setData(shown->index(1, FavouritesTable::colName), "Old Guard");
        grid()->view()->selectRow(0);
        grid()->deleteSelectedRows();
        shown->setData(shown->index(2, FavouritesTable::colName), " New One ");
        shown->setData(shown->index(2, FavouritesTable::colIP), " 10.0.0.1 ");
        shown->setData(shown->index(2, FavouritesTable::colPort), "29900");
        grid()->view()->sortByColumn(FavouritesTable::colName, Qt::DescendingOrder);

        fixture->click("btnApplyChanges");
        const std::vector<ServerEntry> written{{"194.97.5.12", "29901", "Old Guard"},
                                               {"62.104.80.3", "16865", "Night Ops Wake Island"},
                                               {" 10.0.0.1 ", "29900", " New One "}};
        QCOMPARE(readFile(profile / "General.con"),
                 FixtureBuilder::generalConText(written, FixtureBuilder::defaultHistory()));
        QVERIFY(!temporaryLeftBeside(profile / "General.con"));
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);

        shown->setData(shown->index(0, FavouritesTable::colName), "unsaved edit");
        fixture->click("btnResetFavs");
        QCOMPARE(table()->rows(), (std::vector<FavouriteServer>{{"Old Guard", "194.97.5.12", "16568"},
                                                                {"Night Ops Wake Island", "62.104.80.3", "16767"},
                                                                {"New One", "10.0.0.1", "16567"}}));
    }

    // A long list reaches the grid in one step (an insertion or a reset),
    // after the one that empties it, in file order.
    void loadInsertsOnce()
    {
        std::vector<ServerEntry> servers;
        for (int i = 0; i < 300; ++i)
            servers.push_back(FixtureBuilder::generatedServer(i));
        fixture->game.addProfile("0001", "Player", FixtureBuilder::generalConText(servers, {}));
        fixture->show();
        QAbstractItemModel* shown = grid()->view()->model();
        QList<int> rowsAtEachChange; // the new row included
        const auto changed = [&] { rowsAtEachChange.append(shown->rowCount()); };
        connect(shown, &QAbstractItemModel::rowsInserted, this, changed);
        connect(shown, &QAbstractItemModel::modelReset, this, changed);
        selectProfile(0);
        QCOMPARE(rowsAtEachChange, (QList<int>{1, 301}));
        QCOMPARE(table()->rows().size(), servers.size());
        QCOMPARE(table()->rows().back().name, QString::fromStdString(servers.back().name));
    }

    // Favourites the user did not touch are written back byte for byte, also
    // where their bytes are not UTF-8.
    void untouchedFavouritesKeepTheirBytes()
    {
        const std::string before = filterLine.toStdString() + "\r\n"
                                   + "GeneralSettings.addFavouriteServer \"10.0.0.\xB9\" 29900 \"Caf\xE9 \xFF\"\r\n"
                                   + "GeneralSettings.addFavouriteServer \"1.2.3.4\" 80 \"Zo\xC3\xAB\"\r\n";
        const fs::path profile = fixture->game.addProfile("0001", "Player", before);
        fixture->show();
        selectProfile(0);
        QCOMPARE(table()->rows().back().name, QString::fromUtf8("Zoë"));
        fixture->click("btnApplyChanges");
        QCOMPARE(readFile(profile / "General.con"), before);
    }

    void statusWhileApplying()
    {
        fixture->game.addProfile("0001", "Player");
        fixture->show();
        selectProfile(0);
        QString during;
        FaultAt fault(FileOp::Write, TemporaryOf{seenProfile(0) / "General.con"});
        fixture->dialogs.onMessage = [&](const auto&) { during = fixture->form().statusText(); };
        fixture->click("btnApplyChanges");
        QCOMPARE(during, QStringLiteral("Applying Changes To Favorites"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // A failed apply shows what failed, says that General.con was not
    // changed and what to do, and leaves it whole with no copy beside it; the
    // status bar goes back to the idle text.
    void applyFailures_data()
    {
        QTest::addColumn<FileOp>("op");
        QTest::addColumn<bool>("onCopy");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<QString>("box"); // with <file> for the settings file
        QTest::newRow("gone before it is read") << FileOp::OpenRead << false << true << "box: File Not Found:  | <file>";
        const QString notChanged = "\nGeneral.con Was Not Changed\nYou do not have permission to change these files.";
        QTest::newRow("cannot write the copy")
            << FileOp::Write << true << false << "box: Error: Cannot write <copy>: Permission denied" + notChanged + " | ";
        QTest::newRow("cannot replace")
            << FileOp::Replace << false << false << "box: Error: Cannot replace <file>: Permission denied" + notChanged + " | ";
    }
    void applyFailures()
    {
        QFETCH(FileOp, op);
        QFETCH(bool, onCopy);
        QFETCH(bool, notFound);
        QFETCH(QString, box);
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        const std::string before = readFile(profile / "General.con");
        fixture->show();
        selectProfile(0);
        table()->clear();
        const fs::path file = seenProfile(0) / "General.con";
        std::optional<FaultAt> fault;
        if (onCopy)
            fault.emplace(op, TemporaryOf{file}, 1, notFound ? FaultAt::NotFound : FaultAt::Denied);
        else
            fault.emplace(op, file, 1, notFound ? FaultAt::NotFound : FaultAt::Denied);
        fixture->click("btnApplyChanges");
        // The copy by the name its letters stand for.
        QStringList events = fixture->dialogs.events;
        events.replaceInStrings(QRegularExpression("\\.vantrim-[A-Za-z0-9]{6}\\.tmp"), ".vantrim-XXXXXX.tmp");
        const fs::path copy = file.parent_path() / ".General.con.vantrim-XXXXXX.tmp";
        box.replace("<copy>", QString::fromStdString(copy.string()));
        QCOMPARE(events, QStringList{box.replace("<file>", QString::fromStdString(file.string()))});
        QCOMPARE(readFile(profile / "General.con"), before);
        QVERIFY(!temporaryLeftBeside(profile / "General.con"));
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    void loadFailures_data()
    {
        QTest::addColumn<FileOp>("op");
        QTest::addColumn<bool>("notFound");
        QTest::addColumn<QString>("box");
        QTest::newRow("gone before it is read") << FileOp::OpenRead << true << "box: File Not Found:  | <file>";
        QTest::newRow("cannot be read") << FileOp::Read << false << "box: Error: Cannot read <file>: Permission denied\nYou do not have permission to change these files. | ";
    }
    void loadFailures()
    {
        QFETCH(FileOp, op);
        QFETCH(bool, notFound);
        QFETCH(QString, box);
        fixture->game.addProfile("0001", "Player");
        fixture->show();
        const fs::path file = fixture->form().perUserFolder() / "Profiles" / "0001" / "General.con";
        FaultAt fault(op, file, 1, notFound ? FaultAt::NotFound : FaultAt::Denied);
        selectProfile(0);
        QCOMPARE(fixture->dialogs.events, QStringList{box.replace("<file>", QString::fromStdString(file.string()))});
        QCOMPARE(table()->rowCount(), 0);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // Without a selected profile, a Profiles folder or a settings file, load
    // empties the grid and apply does nothing, both silently.
    void silentStops_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("no profile selected") << "selection";
        QTest::newRow("settings file removed") << "file";
        QTest::newRow("Profiles folder removed") << "folder";
    }
    void silentStops()
    {
        QFETCH(QString, missing);
        const fs::path profile = fixture->game.addProfile("0001", "Player");
        fixture->show();
        selectProfile(0);
        if (missing == "selection")
            fixture->widget<QComboBox>("cmbProfiles")->setCurrentIndex(-1);
        else
            fs::rename(missing == "file" ? profile / "General.con" : fixture->game.profilesDir(),
                       fixture->folder / "moved away");
        table()->clear();
        table()->appendRow({"typed", "row", "1"});
        bool wrote = false;
        platform::FaultHookOverride hook([&](FileOp op, const fs::path&) {
            wrote = wrote || op == FileOp::OpenWrite;
            return std::error_code();
        });
        fixture->click("btnApplyChanges");
        QVERIFY(!wrote);
        QCOMPARE(table()->rowCount(), 1);
        fixture->click("btnResetFavs");
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(fixture->dialogs.events.isEmpty());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

private:
    // The window shown and active, so that keys and clicks move the focus.
    Form1& showActive()
    {
        Form1& form = fixture->show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form))
            qFatal("the window did not become active");
        return form;
    }

    bool inGrid(QWidget* widget) const
    {
        return widget && (widget == grid()->view() || grid()->view()->isAncestorOf(widget));
    }

    // Runs `steps` as a user would, each on the focused control:
    // "cell:<column>" puts the cursor on that cell of the grid's new row,
    // "type:<text>" types the text, "click:<column>" clicks that cell of the
    // grid's last row, "clickRow:<row>" a cell of that row, "sortByName"
    // sorts the grid, "apply" clicks "Apply Changes"; anything else is a key.
    void run(const QStringList& steps)
    {
        static const QHash<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
            {"Tab", {Qt::Key_Tab, Qt::NoModifier}}, {"Backtab", {Qt::Key_Backtab, Qt::ShiftModifier}},
            {"Home", {Qt::Key_Home, Qt::NoModifier}}, {"Left", {Qt::Key_Left, Qt::NoModifier}},
            {"Right", {Qt::Key_Right, Qt::NoModifier}}, {"Up", {Qt::Key_Up, Qt::NoModifier}},
            {"Return", {Qt::Key_Return, Qt::NoModifier}},
            {"Escape", {Qt::Key_Escape, Qt::NoModifier}},
        };
        QTableView* view = grid()->view();
        const auto clickCell = [&](int row, int column) {
            const QModelIndex cell = view->model()->index(row, column);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        };
        for (const QString& step : steps) {
            const QString argument = step.section(':', 1);
            const int newRow = view->model()->rowCount() - 1;
            if (step.startsWith("cell:")) {
                view->setFocus(Qt::TabFocusReason);
                view->setCurrentIndex(view->model()->index(newRow, argument.toInt()));
            } else if (step.startsWith("type:")) {
                for (const QChar c : argument)
                    QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            } else if (step.startsWith("click:")) {
                clickCell(newRow, argument.toInt());
            } else if (step.startsWith("clickRow:")) {
                clickCell(argument.toInt(), 0);
            } else if (step == "sortByName") {
                view->sortByColumn(FavouritesTable::colName, Qt::DescendingOrder);
            } else if (step == "apply") {
                fixture->click("btnApplyChanges");
            } else {
                QVERIFY2(keys.contains(step), qPrintable(step));
                QTest::keyClick(QApplication::focusWidget(), keys[step].first, keys[step].second);
            }
            // A Return commits through the event loop; closed editors go later.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Types `text` into the cell's editor and presses Return.
    void typeInto(const QModelIndex& cell, const QString& text)
    {
        QTableView* view = grid()->view();
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor hands its text over, and goes, through the event loop.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DataGrid* grid() const { return fixture->widget<DataGrid>("tblFavs"); }
    FavouritesTable* table() const { return fixture->form().findChild<FavouritesTable*>("dataServ"); }
    fs::path seenProfile(int k) const { return fixture->form().profileTable().at(k).parent_path(); }

    void selectProfile(int k)
    {
        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(3).center());
        fixture->widget<QComboBox>("cmbProfiles")->setCurrentIndex(k);
    }

    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestFavourites)
#include "tst_favouritestab.moc"
