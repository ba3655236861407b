// The chooser of Wine prefixes (Linux): start-up asking through the dialog
// seam when several prefixes hold the game, and the real dialog, its
// columns and its keys.

#include "LauncherHome.h"
#include "WindowFixture.h"
#include "app/PaneSink.h"
#include "app/PrefixDialog.h"
#include "app/QtDialogs.h"
#include "discovery/WinePrefixes.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Vantrim;
using namespace Vantrim::test;
using fixtures::GameInPrefix;
using fixtures::LauncherHome;
namespace fs = std::filesystem;

namespace {

// Builds a prefix under `prefix` through LauncherHome::makePrefix and hands back the same path, so
// a test can make a prefix and keep its path in one expression; with no `game` given, a
// value-initialised GameInPrefix is used.
fs::path made(const fs::path& prefix, const GameInPrefix& game = {})
{
    LauncherHome::makePrefix(prefix, game);
    return prefix;
}

// Resolves symbolic links so that two routes to one folder compare equal, for example
// dosdevices/c: against drive_c; if fs::canonical fails, the path is returned as given and so is
// compared by its spelling.
fs::path same(const fs::path& path)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    return ec ? path : canonical;
}

// The event the dialog seam records for the folder question that start-up asks after the chooser
// is cancelled, in the same "box: text | title" form as the events list.
const QString selectBox =
    QStringLiteral("box: Please Select The Battlefield 2 Folder Located In Your My Documents Folder | "
                   "Could Not Find BF2 Graphics Cache");
// Recorded after the folder picker when start-up gives up, which leaves the window hidden.
const QString errorBox = QStringLiteral("box: Closing Program Due To Failure To Verify BF2 Cache | Error");

} // namespace

class TestPrefixChooser : public QObject {
    Q_OBJECT

private slots:
    // Several prefixes: the chooser lists them best first; the one taken is
    // read, and Cancel leads start-up to ask for the folder.
    void chooserThroughTheSeam_data()
    {
        // An index into the chooser's rows, queued as the seam's reply; for -1 nothing is queued,
        // and the test then expects start-up to go on as if Cancel were pressed.
        QTest::addColumn<int>("answer"); // -1: Cancel
        QTest::newRow("first") << 0;
        QTest::newRow("second") << 1;
        QTest::newRow("cancel") << -1;
    }
    void chooserThroughTheSeam()
    {
        QFETCH(int, answer);
        WindowFixture fixture;
        // A home of the test's own, so discovery sees only the two prefixes made here: the Steam
        // one with the game in it, and a bare ~/.wine.
        LauncherHome home(fixture.folder / "home");
        const fs::path steam = made(home.steamApp(home.steamRoot(), "2917470000", "Battlefield 2"),
                                    {"steamuser", true, true, true, true});
        // Made with a default GameInPrefix, which is why its row shows "never" under Last played
        // while the Steam row has a date.
        const fs::path wine = made(home.dotWine());
        if (answer >= 0)
            fixture.dialogs.prefixAnswers.push_back(std::size_t(answer));

        // The window's sink asks through the dialogs.
        PaneSink asking(nullptr);
        fixture.useRegistry(discovery::prefixRegistry({std::nullopt, home.home()}, asking));
        Form1& form = fixture.show();

        // The chooser is asked exactly once, with both prefixes; each row holds the folder, what
        // it was found through, and when it was last played.
        QCOMPARE(fixture.dialogs.prefixRows.size(), std::size_t(1));
        const std::vector<QStringList>& rows = fixture.dialogs.prefixRows.front();
        QCOMPARE(rows.size(), std::size_t(2));
        const fs::path steamFolder = steam / "drive_c/users/steamuser/Documents/Battlefield 2";
        // Each folder is shown below "~" and drive_c; the one chosen is used
        // as found, through dosdevices/c:.
        QCOMPARE(rows[0][0], QStringLiteral("~/.local/share/Steam/steamapps/compatdata/2917470000/pfx/drive_c/users/"
                                            "steamuser/Documents/Battlefield 2"));
        QCOMPARE(rows[0][1], QStringLiteral("Steam: Battlefield 2"));
        // Only the format is checked, since the time depends on when the fixture files were
        // written.
        QCOMPARE(QDateTime::fromString(rows[0][2], QStringLiteral("yyyy-MM-dd HH:mm")).isValid(), true);
        QCOMPARE(rows[1][0], QStringLiteral("~/.wine/drive_c/users/player/Documents/Battlefield 2"));
        QCOMPARE(rows[1][1], QStringLiteral("Wine: ~/.wine"));
        QCOMPARE(rows[1][2], QStringLiteral("never"));

        if (answer < 0) {
            // Cancel leads through the folder question and the picker to the error, in that order,
            // and the window is never shown.
            QCOMPARE(fixture.dialogs.events, (QStringList{"prefix chooser", selectBox, "picker", errorBox}));
            QVERIFY(!form.isVisible());
            return;
        }
        QCOMPARE(fixture.dialogs.events, QStringList{"prefix chooser"});
        QVERIFY(form.isVisible());
        const fs::path chosen = answer == 0 ? steamFolder : wine / "drive_c/users/player/Documents/Battlefield 2";
        // Compared after resolving links, so this checks only that the chosen folder is the right
        // one.
        QCOMPARE(same(form.perUserFolder()), same(chosen));
        const fs::path asFound = (answer == 0 ? steam / "dosdevices/c:/users/steamuser" : wine / "dosdevices/c:/users/player")
                                 / "Documents/Battlefield 2";
        // Compared by spelling, so this also checks that the folder is kept by the route it was
        // found through, dosdevices/c:, rather than by drive_c.
        QCOMPARE(form.perUserFolder().lexically_normal(), asFound.lexically_normal());
    }

    // At the dialog's first size every column is in view, "Last played"
    // whole, with no sideways scrolling, however long the folder or the
    // launcher's name; the first row is chosen and the headers are as
    // before.
    void chooserColumnsFitTheDialog_data()
    {
        QTest::addColumn<QStringList>("first"); // the first of two rows
        const QString folder = "~/.wine/drive_c/users/player/Documents/Battlefield 2";
        QTest::newRow("short") << QStringList{folder, "Wine: ~/.wine", "never"};
        QTest::newRow("long folder")
            << QStringList{"~/Games/Battlefield 2 Complete Collection/backups/2024/prefix/drive_c/users/player/"
                           "Documents/Battlefield 2",
                           "Lutris: battlefield-2", "2024-05-01 21:30"};
        QTest::newRow("long launcher entry")
            << QStringList{folder, "Steam: Battlefield 2 Complete Collection With Every Booster Pack Installed",
                           "2024-05-01 21:30"};
    }
    void chooserColumnsFitTheDialog()
    {
        QFETCH(QStringList, first);
        const auto dialog = makePrefixDialog({first, {"~/Games/bf2", "Wine: bf2", "never"}});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The column checks below hold only at this first size.
        QCOMPARE(dialog->size(), QSize(720, 240));
        auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lstPrefixes"));
        QVERIFY(list);
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
        const QStringList headers{"Battlefield 2 folder", "Found through", "Last played"};
        const QHeaderView* header = list->header();
        QCOMPARE(header->count(), 3);
        // Each header section must both start and end inside this width for its column to be
        // wholly in view.
        const int width = list->viewport()->width();
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(list->headerItem()->text(column), headers[column]);
            QVERIFY(header->sectionSize(column) > 0);
            QVERIFY(header->sectionViewportPosition(column) >= 0);
            QVERIFY2(header->sectionViewportPosition(column) + header->sectionSize(column) <= width,
                     qPrintable(headers[column]));
        }
        // The width its dates take, as the view measures its cells.
        const int lastPlayedWidth = static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(2);
        // The Last played section is at least as wide as its widest cell, so no date is cut short
        // even when the other columns carry long text.
        QVERIFY(header->sectionSize(2) >= lastPlayedWidth);
        // A maximum of zero means the list cannot be scrolled sideways at all.
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    }

    // The chooser from the keyboard: the first row is chosen to begin with,
    // the arrow keys choose another, Return takes it and Escape cancels.
    void chooserFromTheKeyboard_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("answer"); // -1: cancelled
        QTest::newRow("Return") << QList<int>{Qt::Key_Return} << 0;
        QTest::newRow("Down, Return") << QList<int>{Qt::Key_Down, Qt::Key_Return} << 1;
        // Two Downs reach row 2, and Up brings the choice back to row 1.
        QTest::newRow("Down, Down, Up, Return") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << 1;
        // End jumps to the last of the three rows.
        QTest::newRow("End, Return") << QList<int>{Qt::Key_End, Qt::Key_Return} << 2;
        QTest::newRow("Down, Escape") << QList<int>{Qt::Key_Down, Qt::Key_Escape} << -1;
    }
    void chooserFromTheKeyboard()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, answer);
        const std::vector<QStringList> rows{
            {"~/.wine/drive_c/users/player/Documents/Battlefield 2", "Wine: ~/.wine", "never"},
            {"~/Games/bf2/drive_c/users/player/Documents/Battlefield 2", "Lutris: battlefield-2", "never"},
            {"~/Games/old/drive_c/users/player/Documents/Battlefield 2", "Wine: old", "never"},
        };
        QString focused;
        // choosePrefix blocks in the dialog's own event loop, so the keys are sent from a
        // zero-delay timer that runs inside that loop; if no modal dialog becomes active,
        // `focused` stays empty and the check below fails.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || !QTest::qWaitForWindowActive(dialog))
                return;
            // Recorded before any key is sent, to prove that the list has the focus when the
            // dialog opens.
            focused = QApplication::focusWidget()->objectName();
            for (const int key : keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        });
        // Returns the index of the row taken, or nullopt when Escape cancels.
        const std::optional<std::size_t> chosen = qtDialogs().choosePrefix(rows);
        QCOMPARE(focused, QStringLiteral("lstPrefixes"));
        QCOMPARE(chosen, answer < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(answer)));
    }

    void chooserDialogListsRowsBestFirst()
    {
        // The rows are given with Lutris ahead of Wine, and the checks below expect the dialog to
        // keep that order without sorting and to start with the first row chosen.
        const auto dialog = makePrefixDialog({{"/a", "Lutris: bf2", "never"}, {"/b", "Wine: ~/.wine", "never"}});
        const auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("lstPrefixes"));
        QVERIFY(list);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Wine: ~/.wine"));
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
    }
};

QTEST_MAIN(TestPrefixChooser)
#include "tst_prefixchooser.moc"
