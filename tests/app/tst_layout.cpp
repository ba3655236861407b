// Where every control stands at start, and how the anchors move and stretch
// the controls when the window is widened or heightened.

#include "WindowFixture.h"
#include "app/Controls.h"

#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;

namespace {
enum Widening { Stays, Grows, Moves, MovesHalf };
}
Q_DECLARE_METATYPE(Widening)

class TestLayout : public QObject {
    Q_OBJECT

private slots:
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
        auto row = [](const char* name, QRect design, Widening widening, bool grows = false) {
            QTest::newRow(name) << QString(name) << design << widening << grows;
        };
        row("lblUser", {0, 0, 562, 23}, Grows);
        row("tabMain", {-8, 24, 578, 515}, Grows, true);
        row("label2", {48, 12, 474, 23}, Grows);
        row("btnView", {48, 45, 130, 23}, Stays);
        row("btnCleanse", {224, 45, 130, 23}, MovesHalf);
        row("btnExit", {400, 44, 130, 23}, Moves);
        row("txtResults", {24, 80, 522, 385}, Grows, true);
        row("label1", {48, 12, 474, 23}, Grows);
        row("lblSrcProf", {48, 44, 122, 23}, Grows);
        row("cmbSrcProf", {192, 44, 306, 23}, Grows);
        row("lblDestProf", {48, 84, 122, 23}, Grows);
        row("cmbDestProf", {192, 84, 306, 23}, Grows);
        row("btnUpdateProf", {64, 124, 178, 23}, Stays);
        row("btnExit2", {328, 124, 178, 23}, Moves);
        row("txtAccount", {32, 160, 506, 305}, Grows, true);
        row("lblHistory", {48, 12, 474, 23}, Grows);
        row("lblProfHistory", {72, 44, 90, 23}, Grows);
        row("cmbHistory", {184, 44, 306, 23}, Grows);
        row("btnCleanHistory", {80, 80, 168, 23}, Stays);
        row("btnExit3", {328, 80, 168, 23}, Moves);
        row("txtHistory", {32, 120, 506, 345}, Grows, true);
        row("btnApplyChanges", {24, 16, 96, 23}, Stays);
        row("lblProfile", {117, 16, 64, 23}, Grows);
        row("cmbProfiles", {181, 16, 248, 21}, Grows);
        row("btnResetFavs", {440, 16, 112, 23}, Moves);
        row("tblFavs", {13, 48, 544, 425}, MovesHalf, true);
        row("label3", {48, 12, 474, 23}, Grows);
        row("btnCleanLogo", {40, 60, 130, 23}, Stays);
        row("btnExit1", {400, 60, 130, 23}, Moves);
        row("txtLogoResults", {32, 112, 506, 353}, Grows, true);
        row("lblMovies", {48, 12, 474, 23}, Grows);
        row("btnFindFolder", {40, 60, 130, 23}, Stays);
        row("btnRenameMovies", {216, 60, 130, 23}, MovesHalf);
        row("btnExit4", {400, 60, 130, 23}, Moves);
        row("txtMovies", {32, 112, 506, 353}, Grows, true);
    }
    void anchors()
    {
        QFETCH(QString, name);
        QFETCH(QRect, design);
        QFETCH(Widening, widening);
        QFETCH(bool, growsInHeight);
        QWidget* control = fixture->widget(name.toLatin1());
        showPageOf(control);
        QCOMPARE(control->geometry(), design);

        const int d = 100;
        const int h = 60;
        fixture->form().resize(562 + d, 553 + h);
        QRect expected = design;
        switch (widening) {
        case Stays: break;
        case Grows: expected.setWidth(design.width() + d); break;
        case Moves: expected.moveLeft(design.x() + d); break;
        case MovesHalf: expected.moveLeft(design.x() + d / 2); break;
        }
        if (growsInHeight)
            expected.setHeight(design.height() + h);
        showPageOf(control);
        QCOMPARE(control->geometry(), expected);
    }

    void pagesFillThePageArea()
    {
        auto* tabs = fixture->widget<TabControl>("tabMain");
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* page = tabs->page(i);
            QCOMPARE(page->size(), QSize(570, 484));
            QCOMPARE(page->parentWidget()->geometry().topLeft(), QPoint(4, 27));
        }
        fixture->form().resize(562 + 40, 553 + 30);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCOMPARE(tabs->page(i)->size(), QSize(570 + 40, 484 + 30));
        }
    }

    void statusBarDocksToTheBottom()
    {
        QWidget* status = fixture->widget("status");
        QCOMPARE(status->geometry(), QRect(0, 537, 562, 16));
        fixture->form().resize(562 + 40, 553 + 30);
        QCOMPARE(status->geometry(), QRect(0, 537 + 30, 562 + 40, 16));
    }

private:
    // Hidden pages lay out when they are shown, as they do for the user.
    void showPageOf(QWidget* control)
    {
        auto* tabs = fixture->widget<TabControl>("tabMain");
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->page(i)->isAncestorOf(control))
                tabs->setCurrentIndex(i);
        }
    }

    std::unique_ptr<WindowFixture> fixture;
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
