// Where every control stands at start, and how the anchors move and stretch
// the controls when the window is widened or heightened.

#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/pages/PageList.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;

namespace {
// How a control's rectangle answers when the window grows wider by d: Stays keeps it, Grows adds d
// to its width, Moves shifts its left edge by d, and MovesHalf shifts it by d / 2, as anchors()
// works it out.
enum Widening { Stays, Grows, Moves, MovesHalf };

// The designed place of a page's control, from its page's table.
QRect designOf(const char* name)
{
    // Walks the pages in list order and each page's controls in table order, and returns the first
    // control whose name matches.
    for (const PageListEntry& page : pageList()) {
        for (const ControlPlace& control : page.plan.controls) {
            if (qstrcmp(control.name, name) == 0)
                return control.design;
        }
    }
    // A name that no page places stops the whole run here instead of handing an empty rectangle to
    // the row.
    qFatal("no page places %s", name);
}
}
// Lets Widening be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(Widening)

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    // Each row gets a fresh window with the demo game data, so every row starts at the designed
    // size of 562 by 553.
    void init()
    {
        fixture = std::make_unique<WindowFixture>();
        fixture->game.buildDemo();
        fixture->show();
    }
    void cleanup() { fixture.reset(); }

    void anchors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("design");
        QTest::addColumn<Widening>("widening");
        QTest::addColumn<bool>("growsInHeight");
        // frameRow covers the window's own controls, which no page table holds, so their designed
        // rectangles are written out here.
        auto frameRow = [](const char* name, QRect design, Widening widening, bool grows = false) {
            QTest::newRow(name) << QString(name) << design << widening << grows;
        };
        // A page's control stands where its page's own table puts it.
        auto row = [](const char* name, Widening widening, bool grows = false) {
            QTest::newRow(name) << QString(name) << designOf(name) << widening << grows;
        };
        frameRow("lblUser", {0, 0, 562, 23}, Grows);
        // tabMain is the one frame control that also grows in height.
        frameRow("tabMain", {-8, 24, 578, 515}, Grows, true);
        row("label2", Grows);
        row("btnView", Stays);
        row("btnCleanse", MovesHalf);
        row("btnExit", Moves);
        row("txtResults", Grows, true);
        row("label1", Grows);
        row("lblSrcProf", Grows);
        row("cmbSrcProf", Grows);
        row("lblDestProf", Grows);
        row("cmbDestProf", Grows);
        row("btnUpdateProf", Stays);
        row("btnExit2", Moves);
        row("txtAccount", Grows, true);
        row("lblHistory", Grows);
        row("lblProfHistory", Grows);
        row("cmbHistory", Grows);
        row("btnCleanHistory", Stays);
        row("btnExit3", Moves);
        row("txtHistory", Grows, true);
        row("btnApplyChanges", Stays);
        row("lblProfile", Grows);
        row("cmbProfiles", Grows);
        row("btnResetFavs", Moves);
        row("tblFavs", MovesHalf, true);
        row("label3", Grows);
        row("btnCleanLogo", Stays);
        row("btnExit1", Moves);
        row("txtLogoResults", Grows, true);
        row("lblMovies", Grows);
        row("btnFindFolder", Stays);
        row("btnRenameMovies", MovesHalf);
        row("btnExit4", Moves);
        row("txtMovies", Grows, true);
    }
    void anchors()
    {
        QFETCH(QString, name);
        QFETCH(QRect, design);
        QFETCH(Widening, widening);
        QFETCH(bool, growsInHeight);
        // Looks the control up by its object name.
        QWidget* control = fixture->widget(name.toLatin1());
        // The page is brought up first so the control has been laid out before its designed place
        // is checked.
        showPageOf(control);
        QCOMPARE(control->geometry(), design);

        const int d = 100;
        const int h = 60;
        // With d = 100 and h = 60 the window becomes 662 by 613. For example, a MovesHalf control
        // designed at x = 200 should then stand at x = 250 with its width unchanged.
        fixture->form().resize(562 + d, 553 + h);
        QRect expected = design;
        switch (widening) {
        case Stays: break;
        case Grows: expected.setWidth(design.width() + d); break;
        case Moves: expected.moveLeft(design.x() + d); break;
        case MovesHalf: expected.moveLeft(design.x() + d / 2); break;
        }
        // Height growth is applied apart from the widening case, so a control can both move
        // sideways and grow taller, as tblFavs does.
        if (growsInHeight)
            expected.setHeight(design.height() + h);
        // Shown again after the resize, because a page's layout is only brought up to date when
        // the page is shown.
        showPageOf(control);
        QCOMPARE(control->geometry(), expected);
    }

    void pagesFillThePageArea()
    {
        auto* tabs = fixture->widget<TabControl>("tabMain");
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->page(i);
            // At design size every page is 570 by 484, with its parent set at (4, 27) inside the
            // tab control.
            QCOMPARE(page->size(), QSize(570, 484));
            QCOMPARE(page->parentWidget()->geometry().topLeft(), QPoint(4, 27));
        }
        fixture->form().resize(562 + 40, 553 + 30);
        for (int i = 0; i < tabs->count(); ++i) {
            // Each page is made current before it is measured, so it has laid out at the new size
            // and has grown by exactly the 40 by 30 the window gained.
            tabs->setCurrentIndex(i);
            QCOMPARE(tabs->page(i)->size(), QSize(570 + 40, 484 + 30));
        }
    }

    void statusBarDocksToTheBottom()
    {
        QWidget* status = fixture->widget("status");
        // The bar's bottom edge, 537 + 16, lies on the window's designed height of 553. After 30
        // more pixels of height it moves down to 567 and widens with the window.
        QCOMPARE(status->geometry(), QRect(0, 537, 562, 16));
        fixture->form().resize(562 + 40, 553 + 30);
        QCOMPARE(status->geometry(), QRect(0, 537 + 30, 562 + 40, 16));
    }

private:
    // Hidden pages lay out when they are shown, as they do for the user.
    void showPageOf(QWidget* control)
    {
        auto* tabs = fixture->widget<TabControl>("tabMain");
        // Selects whichever tab's page holds the control. Frame controls such as lblUser belong to
        // no page and leave the current tab as it is.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->page(i)->isAncestorOf(control))
                tabs->setCurrentIndex(i);
        }
    }

    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
