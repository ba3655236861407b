// The window as built: pages, texts, fonts, panes, grid, status bar, closing,
// and the activity a running job shows.

#include "WindowFixture.h"
#include "app/App.h"
#include "app/Controls.h"
#include "app/FavouritesTable.h"
#include "platform/fence/FileSystem.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace Vantrim;
using namespace Vantrim::test;

class TestForm1 : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function, and again for each data row, so each run
    // starts from a new fixture on which buildDemo() has been called; cleanup() destroys it
    // afterwards, so no window or game state carries from one test to the next.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.buildDemo();
    }
    void cleanup() { fixture.reset(); }

    // The six headers are matched by index to the page object names. The comparison is exact, so
    // the two leading spaces of the first header are part of what is checked. The first page must
    // be current right after show().
    void pagesInOrderFirstShown()
    {
        fixture->show();
        auto* tabs = fixture->widget<TabControl>("tabMain");
        const QStringList headers{"  Graphics Cache", "Account Settings", "Server History",
                                  "Server Favorites", "Logo Cache", "Disable Movies"};
        const QStringList pages{"tabGraphics", "tabAccount", "tabGeneral", "tabFav", "tabLogo", "tabMovies"};
        QCOMPARE(tabs->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(tabs->tabBar()->tabText(i), headers[i]);
            QCOMPARE(tabs->page(i)->objectName(), pages[i]);
        }
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(fixture->form().windowTitle(), QStringLiteral("Vantrim"));
        // The window must open at exactly 562 by 553 pixels; a layout change that resizes the form
        // fails here.
        QCOMPARE(fixture->form().size(), QSize(562, 553));
        // Both drawings of the icon, from the window's own library.
        const QIcon icon = fixture->form().windowIcon();
        QVERIFY(!icon.isNull());
        // The icon must offer a 48×48 and a 256×256 size. QVERIFY2 passes the side as its message,
        // so a failure names the missing size.
        for (int side : {48, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(side, side)), qPrintable(QString::number(side)));
    }

    // Each row is named by its object name, so a failing row points at the control. Every page but
    // the favourites page has its own exit button, from btnExit to btnExit4, and all read "Exit".
    void controlTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QList<std::pair<const char*, const char*>> texts{
            {"lblUser", "Vantrim"},
            {"label2", "Clean Battlefield 2 Graphics Cache"},
            {"btnView", "Show Files"}, {"btnCleanse", "Cleanse Files"}, {"btnExit", "Exit"},
            {"label1", "Copy Account Settings To A Different Account"},
            {"lblSrcProf", "Source Profile:"}, {"lblDestProf", "Dest Profile:"},
            {"btnUpdateProf", "Update Profile"}, {"btnExit2", "Exit"},
            {"lblHistory", "Clean Server History"}, {"lblProfHistory", "Profile:"},
            {"btnCleanHistory", "Clean History"}, {"btnExit3", "Exit"},
            {"btnApplyChanges", "Apply Changes"}, {"lblProfile", "Profile:"}, {"btnResetFavs", "Reset Favorites"},
            {"label3", "Clean Battlefield 2 Logo Cache"}, {"btnCleanLogo", "Cleanse Logos"}, {"btnExit1", "Exit"},
            {"lblMovies", "Disable Battlefield 2 Movies"}, {"btnFindFolder", "Find BF2 Folder"},
            {"btnRenameMovies", "Rename Movies"}, {"btnExit4", "Exit"},
        };
        for (const auto& [name, text] : texts)
            QTest::newRow(name) << QString(name) << QString(text);
    }
    void controlTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        fixture->show();
        auto* widget = fixture->widget(name.toLatin1());
        // Labels are read through QLabel::text. Any other name is treated as a button, so every
        // row must name either a label or a button; otherwise the cast gives null.
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QAbstractButton*>(widget)->text(), text);
        // Every listed control must also be enabled straight after show(), before any profile or
        // folder is chosen.
        QVERIFY(widget->isEnabled());
    }

    // Each row gives a control, its expected family and its point size as a qreal, for example
    // 9.75 points. The grid caption is listed apart from the grid's view because the two are
    // expected to differ.
    void fonts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::newRow("banner") << "lblUser" << "Courier New" << 9.75;
        QTest::newRow("heading") << "label2" << "Courier New" << 9.75;
        QTest::newRow("courier button") << "btnCleanse" << "Courier New" << 9.0;
        QTest::newRow("field label") << "lblSrcProf" << "Microsoft Sans Serif" << 12.0;
        QTest::newRow("inherited button") << "btnUpdateProf" << "Times New Roman" << 9.0;
        QTest::newRow("inherited pane") << "txtResults" << "Times New Roman" << 9.0;
        QTest::newRow("own pane font") << "txtHistory" << "Times New Roman" << 9.0;
        QTest::newRow("profile list") << "cmbProfiles" << "Times New Roman" << 9.0;
        QTest::newRow("grid") << "tblFavsView" << "Times New Roman" << 9.0;
        QTest::newRow("grid caption") << "tblFavsCaption" << "Courier New" << 9.0;
    }
    void fonts()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(qreal, points);
        fixture->show();
        const QFont font = fixture->widget(name.toLatin1())->font();
        QCOMPARE(font.family(), family);
        // QCOMPARE on floating-point values uses a fuzzy compare, so 9.75 matches a size stored as
        // 9.75 points.
        QCOMPARE(font.pointSizeF(), points);
#ifdef Q_OS_WIN
        // Windows has the design's fonts: no stand-in is asked for.
        QCOMPARE(font.families(), QStringList{family});
#endif
    }

    // Each pane's expected accessible name is the heading text of its page in controlTexts. For
    // example, txtResults carries label2's text. Only the last two panes wrap words.
    void panes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("txtResults") << "txtResults" << false << "Clean Battlefield 2 Graphics Cache";
        QTest::newRow("txtAccount") << "txtAccount" << false << "Copy Account Settings To A Different Account";
        QTest::newRow("txtHistory") << "txtHistory" << false << "Clean Server History";
        QTest::newRow("txtLogoResults") << "txtLogoResults" << true << "Clean Battlefield 2 Logo Cache";
        QTest::newRow("txtMovies") << "txtMovies" << true << "Disable Battlefield 2 Movies";
    }
    void panes()
    {
        QFETCH(QString, name);
        QFETCH(bool, wraps);
        QFETCH(QString, accessibleName);
        fixture->show();
        auto* pane = fixture->widget<OutputPane>(name.toLatin1());
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(pane);
        // Read-only is checked as the accessibility layer reports it, not only as a widget
        // property, because that is what a screen reader is given.
        QVERIFY(seen && seen->state().readOnly);
        QCOMPARE(pane->wordWrap(), wraps);
        QCOMPARE(pane->accessibleName(), accessibleName);
        // txtResults is exempt from the empty check: its content after show() is not asserted.
        if (name != "txtResults")
            QCOMPARE(pane->toPlainText(), QString());

        // Reached with Tab from the page strip, the focus is on the pane
        // itself, read as a named, read-only, multi-line text; nothing inside
        // the pane claims the focus.
        Form1& form = fixture->form();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* tabs = fixture->widget<TabControl>("tabMain");
        // The page holding the pane is made current first. A widget on a hidden page cannot take
        // focus, so otherwise Tab would never reach it.
        for (int page = 0; page < tabs->count(); ++page) {
            if (tabs->page(page)->isAncestorOf(pane))
                tabs->setCurrentIndex(page);
        }
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        const auto inPane = [&] {
            return pane == QApplication::focusWidget() || pane->isAncestorOf(QApplication::focusWidget());
        };
        // At most ten Tab presses are made. If the pane is not reached in that many, the loop ends
        // and the next check fails instead of spinning forever.
        for (int press = 0; press < 10 && !inPane(); ++press)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(inPane());
        QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), accessibleName);
        QCOMPARE(focused->role(), QAccessible::EditableText);
        QVERIFY(focused->state().focused);
        QVERIFY(focused->state().readOnly);
        QVERIFY(focused->state().multiLine);
        QStringList focusedInside;
        // walk visits every accessible descendant of the focused pane and records any that report
        // focus. An empty list means only the pane itself holds focus. It is a std::function so
        // that the lambda can call itself.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* parent) {
            for (int i = 0; i < parent->childCount(); ++i) {
                QAccessibleInterface* child = parent->child(i);
                if (child->state().focused)
                    focusedInside << child->object()->objectName();
                walk(child);
            }
        };
        walk(focused);
        QCOMPARE(focusedInside, QStringList());
    }

    // All four profile lists are editable, yet they start with no entries and no selection (index
    // -1). NoInsert stops typed text from being added as a new entry when Enter is pressed. Each
    // list must also carry a non-empty accessible name.
    void profileListsStartEmptyAndTakeNoTypedEntries()
    {
        fixture->show();
        for (const char* name : {"cmbProfiles", "cmbSrcProf", "cmbDestProf", "cmbHistory"}) {
            auto* list = fixture->widget<QComboBox>(name);
            QVERIFY(list->isEditable());
            QCOMPARE(list->count(), 0);
            QCOMPARE(list->currentIndex(), -1);
            QCOMPARE(list->insertPolicy(), QComboBox::NoInsert);
            QVERIFY(!list->accessibleName().isEmpty());
        }
    }

    // The form's statusText() and the status bar's shown message must agree on the idle text right
    // after show().
    void statusBarShowsIdleText()
    {
        fixture->show();
        QCOMPARE(fixture->form().statusText(), QStringLiteral("Vantrim v2.0 By Tobrin"));
        QCOMPARE(fixture->widget<QStatusBar>("status")->currentMessage(), QStringLiteral("Vantrim v2.0 By Tobrin"));
    }

    // The caption is compared with its leading spaces. The grid must show the form's
    // FavouritesTable named dataServ, with three empty columns that are each 168 pixels wide.
    void gridColumnsAndPortLimit()
    {
        fixture->show();
        auto* grid = fixture->widget<DataGrid>("tblFavs");
        QCOMPARE(grid->caption()->text(), QStringLiteral("                    Battlefield 2 Server Favorites"));
        auto* table = fixture->form().findChild<FavouritesTable*>("dataServ");
        QVERIFY(table);
        QCOMPARE(grid->model(), table);
        QCOMPARE(table->columnCount(), 3);
        QCOMPARE(table->rowCount(), 0);
        const QStringList names{"Server Name", "I.P.", "Port"};
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(table->headerData(column, Qt::Horizontal).toString(), names[column]);
            QCOMPARE(grid->view()->horizontalHeader()->sectionSize(column), 168);
        }
        // Port limit, worked through: "123456" has six characters, so it is rejected and "29900"
        // stays; "12345" has five, so it is accepted and reaches the row's port field. A long name
        // is accepted, so the limit applies to the port column only.
        table->appendRow({"Alpha", "1.2.3.4", "29900"});
        const QModelIndex port = table->index(0, FavouritesTable::colPort);
        QVERIFY(!table->setData(port, "123456"));
        QCOMPARE(table->data(port).toString(), QStringLiteral("29900"));
        QVERIFY(table->setData(port, "12345"));
        QCOMPARE(table->rows().front().port, QStringLiteral("12345"));
        QVERIFY(table->setData(table->index(0, FavouritesTable::colName), "A name longer than five"));
    }

    void exitButtonsClose_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"btnExit", "btnExit1", "btnExit2", "btnExit3", "btnExit4"})
            QTest::newRow(name) << QString(name);
    }
    // The last page is made current before the click, so buttons on other pages are clicked while
    // their page is not shown. Closing must not depend on which page is in front.
    void exitButtonsClose()
    {
        QFETCH(QString, name);
        fixture->show();
        auto* button = fixture->button(name.toLatin1());
        fixture->widget<TabControl>("tabMain")->setCurrentIndex(
            fixture->widget<TabControl>("tabMain")->tabBar()->count() - 1);
        QCOMPARE(button->text(), QStringLiteral("Exit"));
        button->click();
        // A closed form is checked by visibility, because closing hides it.
        QVERIFY(!fixture->form().isVisible());
    }

    // Every descendant push button of the favourites page is searched by its text, so an exit
    // button added anywhere on that page would fail this test.
    void favouritesPageHasNoExitButton()
    {
        fixture->show();
        const auto buttons = fixture->widget("tabFav")->findChildren<QPushButton*>();
        for (const QPushButton* button : buttons)
            QVERIFY(button->text() != QStringLiteral("Exit"));
    }

    // The program's run ends with 0 whether the user leaves by an "Exit"
    // button, by the close box, or start-up closes the window unseen.
    void runEndsWithZero_data()
    {
        // "how" holds an exit button's object name, the word "close", or "unverified". The last
        // one selects a set-up path instead of naming a widget.
        QTest::addColumn<QString>("how");
        QTest::newRow("exit button") << "btnExit3";
        QTest::newRow("close box") << "close";
        QTest::newRow("start-up fails") << "unverified";
    }
    void runEndsWithZero()
    {
        QFETCH(QString, how);
#ifndef _WIN32
        // A runtime folder of its own, so a Vantrim the user has open is not
        // taken for an earlier start of this one.
        const std::filesystem::path runtime = fixture->folder / "runtime";
        // Qt expects the runtime directory to belong to the user with 0700 permissions, so the new
        // folder is restricted to its owner before XDG_RUNTIME_DIR points at it.
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
#endif
        // leave is held by a shared_ptr so that it can post itself again. It captures only a
        // weak_ptr to its own holder, because a strong one would form a cycle. The test function
        // keeps the strong reference alive until runMainWindow() returns.
        auto leave = std::make_shared<std::function<void()>>();
        if (how == "unverified") {
            fixture->game.writeRegistry(std::nullopt, std::nullopt); // the picker is cancelled
        } else {
            // Once the window is up and its start-up report has run, the
            // window is left as the user leaves it.
            *leave = [how, again = std::weak_ptr(leave)] {
                // This runs inside runMainWindow()'s event loop. It acts on each visible Form1
                // among the top-level widgets and skips everything else.
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* form = qobject_cast<Form1*>(top);
                    if (!form || !form->isVisible())
                        continue;
                    // While a job is running, the step is put off and retried every 10 ms, so the
                    // start-up report finishes before the window is left.
                    if (form->jobRunning()) {
                        QTimer::singleShot(10, *again.lock());
                        return;
                    }
                    if (how == "close")
                        top->close();
                    else
                        top->findChild<QPushButton*>(how)->click();
                }
            };
            QTimer::singleShot(0, *leave);
        }
        // runMainWindow() runs the whole program and returns its exit code, which must be 0 for
        // all three ways of leaving.
        QCOMPARE(runMainWindow(), 0);
        // The unverified start must show exactly two message boxes. Leaving by button or close box
        // must show none.
        if (how == "unverified")
            QCOMPARE(fixture->dialogs.boxes.size(), size_t(2));
        else
            QVERIFY(fixture->dialogs.boxes.empty());
    }

    // An error escaping a handler is shown, and the window stays usable.
    // (One escaping start-up closes the window: tst_discovery.)
    void escapedErrorIsReported()
    {
        // The registry, the per-user folder and one cache folder are set up so that Show Files has
        // something to list and reaches ListFolder.
        fixture->game.writeRegistry().createPerUserDir();
        fixture->game.addCacheFolder("shaders", 1);
        fixture->show();
        // The hook throws only on ListFolder and returns an empty error_code, meaning success, for
        // every other operation. The override lasts until the end of this function.
        platform::FaultHookOverride hook([](platform::FileOp op, const std::filesystem::path&) -> std::error_code {
            if (op == platform::FileOp::ListFolder)
                throw std::runtime_error("listing exploded");
            return {};
        });
        fixture->click("btnView");
        QVERIFY(fixture->form().isVisible());
        // The error box text is "Error: " followed by the exception's what(), with an empty
        // caption. The status bar must be back at the idle text afterwards.
        QCOMPARE(fixture->dialogs.boxes.back().text, QStringLiteral("Error: listing exploded"));
        QCOMPARE(fixture->dialogs.boxes.back().caption, QString());
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
    }

    // What a screen reader is told: the window is a window with its title,
    // each page is named by its header's words, the grid's container is a
    // named group, and every button, list (and its edit field), pane and the
    // grid keeps its name.
    void accessibleRolesAndNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("accessibleName");
        // Roles are stored as int and cast back to QAccessible::Role in the test.
        QTest::newRow("Form1") << "Form1" << int(QAccessible::Window) << "Vantrim";
        const QList<std::pair<const char*, const char*>> pages{
            {"tabGraphics", "Graphics Cache"}, {"tabAccount", "Account Settings"}, {"tabGeneral", "Server History"},
            {"tabFav", "Server Favorites"},    {"tabLogo", "Logo Cache"},          {"tabMovies", "Disable Movies"},
        };
        // Page names are the header words without padding: the first header's two leading spaces
        // are absent here.
        for (const auto& [name, header] : pages)
            QTest::newRow(name) << name << int(QAccessible::Client) << header;
        // The grid's container and its table view both carry the caption text without its leading
        // spaces.
        QTest::newRow("tblFavs") << "tblFavs" << int(QAccessible::Grouping) << "Battlefield 2 Server Favorites";
        QTest::newRow("tblFavsView") << "tblFavsView" << int(QAccessible::Table) << "Battlefield 2 Server Favorites";
        const QList<std::pair<const char*, const char*>> buttons{
            {"btnView", "Show Files"}, {"btnCleanse", "Cleanse Files"}, {"btnExit", "Exit"},
            {"btnUpdateProf", "Update Profile"}, {"btnExit2", "Exit"}, {"btnCleanHistory", "Clean History"},
            {"btnExit3", "Exit"}, {"btnApplyChanges", "Apply Changes"}, {"btnResetFavs", "Reset Favorites"},
            {"btnCleanLogo", "Cleanse Logos"}, {"btnExit1", "Exit"}, {"btnFindFolder", "Find BF2 Folder"},
            {"btnRenameMovies", "Rename Movies"}, {"btnExit4", "Exit"},
        };
        for (const auto& [name, text] : buttons)
            QTest::newRow(name) << name << int(QAccessible::Button) << text;
        const QList<std::pair<const char*, const char*>> lists{
            {"cmbSrcProf", "Source Profile:"}, {"cmbDestProf", "Dest Profile:"},
            {"cmbHistory", "Profile:"}, {"cmbProfiles", "Profile:"},
        };
        // Lists are named by their labels' text, colon included. Two lists share "Profile:", so
        // names need not be unique.
        for (const auto& [name, label] : lists)
            QTest::newRow(name) << name << int(QAccessible::ComboBox) << label;
        const QList<std::pair<const char*, const char*>> panes{
            {"txtResults", "Clean Battlefield 2 Graphics Cache"},
            {"txtAccount", "Copy Account Settings To A Different Account"},
            {"txtHistory", "Clean Server History"},
            {"txtLogoResults", "Clean Battlefield 2 Logo Cache"},
            {"txtMovies", "Disable Battlefield 2 Movies"},
        };
        for (const auto& [name, heading] : panes)
            QTest::newRow(name) << name << int(QAccessible::EditableText) << heading;
    }
    void accessibleRolesAndNames()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QString, accessibleName);
        fixture->show();
        // The "Form1" row is the window itself, not a child looked up by name.
        QWidget* widget = name == "Form1" ? &fixture->form() : fixture->widget(name.toLatin1());
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(seen);
        QCOMPARE(seen->role(), QAccessible::Role(role));
        QCOMPARE(seen->text(QAccessible::Name), accessibleName);
        // A profile list's edit field, what the keyboard works in, carries
        // the list's name too.
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            // lineEdit() is non-null here because every profile list is editable, as
            // profileListsStartEmptyAndTakeNoTypedEntries checks.
            QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(list->lineEdit());
            QVERIFY(edit);
            QCOMPARE(edit->role(), QAccessible::EditableText);
            QCOMPARE(edit->text(QAccessible::Name), accessibleName);
        }
    }

    // Each job's activity text is painted before its first file step, under
    // the wait cursor; the normal cursor and the idle text come back at its
    // end, also when its first step fails or throws.
    void activityShownWhileAJobRuns_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("profiles"); // list name, then the index chosen
        QTest::addColumn<QString>("activity");
        QTest::addColumn<QString>("fault");
        const QList<std::tuple<const char*, QStringList, const char*>> jobs{
            {"btnView", {}, "Searching Graphics Cache"},
            {"btnCleanse", {}, "Cleaning Graphics Cache"},
            {"btnCleanLogo", {}, "Cleaning Logo Cache"},
            {"btnApplyChanges", {"cmbProfiles", "0"}, "Applying Changes To Favorites"},
            {"btnCleanHistory", {"cmbHistory", "1"}, "Cleaning Server History"},
            {"btnUpdateProf", {"cmbSrcProf", "1", "cmbDestProf", "2"}, "Copying Settings"},
        };
        // Six jobs times three faults gives 18 rows, named for example "btnView, first step
        // fails".
        for (const auto& [button, profiles, activity] : jobs)
            for (const char* fault : {"none", "fails", "throws"})
                QTest::addRow("%s, first step %s", button, fault)
                    << QString(button) << profiles << QString(activity) << QString(fault);
    }
    void activityShownWhileAJobRuns()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, profiles);
        QFETCH(QString, activity);
        QFETCH(QString, fault);
        fixture->show();
        QTabBar* bar = fixture->widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center()); // fills the profile lists
        // profiles is read in pairs: profiles[i] is the list name and profiles[i + 1] is the index
        // to select. For btnUpdateProf, source index 1 is chosen, then destination index 2.
        for (int i = 0; i < profiles.size(); i += 2)
            fixture->widget<QComboBox>(qPrintable(profiles[i]))->setCurrentIndex(profiles[i + 1].toInt());

        // Each paint of the status bar, with its text and the file steps
        // taken before it.
        std::atomic<int> steps{0}; // taken on the job's worker
        QList<std::pair<QString, int>> paints;
        auto* status = fixture->widget<QStatusBar>("status");
        // The callback runs on the GUI thread whenever the status bar is about to paint. It
        // records the message and how many file steps the worker had taken by then.
        PaintWatch watch(status, [&] { paints.append({status->currentMessage(), steps}); });
        const QCursor* cursorAtFirstStep = nullptr;
        Qt::CursorShape shapeAtFirstStep = Qt::ArrowCursor;
        {
            platform::FaultHookOverride hook([&](platform::FileOp, const std::filesystem::path&) -> std::error_code {
                // The post-increment compares the old count, so only the very first step records
                // the cursor and injects the fault; all later steps succeed.
                if (steps++ > 0)
                    return {};
                // The wait cursor must already be set by the time of the first file step, so it is
                // captured there.
                cursorAtFirstStep = QApplication::overrideCursor();
                if (cursorAtFirstStep)
                    shapeAtFirstStep = cursorAtFirstStep->shape();
                if (fault == "fails")
                    return std::make_error_code(std::errc::permission_denied);
                if (fault == "throws")
                    throw std::runtime_error("first step exploded");
                return {};
            });
            // The checks below treat the job as finished once click() has returned and the hook's
            // block has closed.
            fixture->click(button.toLatin1());
        }
        QVERIFY(steps > 0);
        // This finds the first paint that shows the activity text. Its step count must be 0,
        // meaning it was painted before any file step. A first paint after one step would record 1
        // and fail.
        const auto activityPaint = std::find_if(paints.begin(), paints.end(),
                                                [&](const auto& paint) { return paint.first == activity; });
        QVERIFY2(activityPaint != paints.end(), "the activity text was never painted");
        QCOMPARE(activityPaint->second, 0);
        QVERIFY(cursorAtFirstStep);
        QCOMPARE(shapeAtFirstStep, Qt::WaitCursor);

        // For every fault, including a throw, the override cursor is cleared and the idle text is
        // restored.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(fixture->form().statusText(), Form1::idleText);
        // Only the throwing case is required to show an error box. A returned error code is not
        // checked for one here.
        if (fault == "throws")
            QCOMPARE(fixture->dialogs.boxes.back().text, QStringLiteral("Error: first step exploded"));
    }

private:
    // Calls `painted` as `widget` is about to paint.
    class PaintWatch : public QObject {
    public:
        // The event filter is installed on construction and removed on destruction. widget_ is not
        // owned and must outlive the watch; here the status bar, which belongs to the form, does.
        PaintWatch(QWidget* widget, std::function<void()> painted) : widget_(widget), painted_(std::move(painted))
        {
            widget_->installEventFilter(this);
        }
        ~PaintWatch() override { widget_->removeEventFilter(this); }

    protected:
        // The filter sees the paint event before the widget handles it, and it returns false so
        // the paint goes ahead unchanged.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == widget_ && event->type() == QEvent::Paint)
                painted_();
            return false;
        }

    private:
        QWidget* widget_;
        std::function<void()> painted_;
    };

    // Owned by the test object. It is rebuilt in init() and destroyed in cleanup().
    std::unique_ptr<WindowFixture> fixture;
};

// QTEST_MAIN supplies main(), creating the application object and running every private slot as a
// test. The moc include is needed because this Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
