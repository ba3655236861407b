// The output panes: text added by pieces reads back exactly as a plain
// document would hold it, a long report scrolls to its last line and does
// not become a document block per line, and the jobs with long reports add
// them in one piece.

#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/OutputPane.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

using namespace Vantrim;
using namespace Vantrim::test;

namespace {

// The text a plain document shows for the same pieces, each added at its end.
QString plainDocumentText(const QStringList& pieces)
{
    QTextDocument document;
    QTextCursor end(&document);
    for (const QString& piece : pieces)
        end.insertText(piece);
    return document.toPlainText();
}

QString numberedLines(int count, const QString& prefix)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += prefix + QString::number(i);
    return text;
}

// A pane as the window builds it, shown at the designed size.
struct ShownPane {
    explicit ShownPane(bool wrap)
    {
        pane.setReadOnly(true);
        pane.setUndoRedoEnabled(false);
        pane.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        pane.resize(522, 385);
        pane.show();
        (void)QTest::qWaitForWindowExposed(&pane);
    }
    QPlainTextEdit pane;
};

} // namespace

class TestOutputPane : public QObject {
    Q_OBJECT

private slots:
    void piecesReadBackAsAdded_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<bool>("replaceFirst"); // the first piece through setPaneText
        QTest::newRow("lines that begin with their break")
            << QStringList{"\nFiles Found:  \n\n", "\nFile:  a", "\nDirectory: d", "\n\n2 Files Deleted"} << false;
        QTest::newRow("lines that end with their break")
            << QStringList{"Files Found:  \n\n", "Deleted:  x\n", "Deleted:  y\n", "\n\n2 Files Deleted"} << false;
        QTest::newRow("one long piece") << QStringList{numberedLines(1000, "\nline ")} << false;
        QTest::newRow("many short pieces") << numberedLines(100, "\nx").split('x') << false;
        QTest::newRow("carriage returns") << QStringList{"a\r\nb\rc\n", "\r\n", "d\n\re"} << false;
        QTest::newRow("separators in names")
            << QStringList{QString("\nname") + QChar::LineSeparator + "tail", QString("\n") + QChar::ParagraphSeparator}
            << false;
        QTest::newRow("replaced, then added")
            << QStringList{numberedLines(40, "\nDir "), numberedLines(40, "\nmore ")} << true;
        QTest::newRow("empty pieces") << QStringList{"", "\n", "", "a"} << false;
    }
    void piecesReadBackAsAdded()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, replaceFirst);
        QPlainTextEdit pane;
        pane.setPlainText("an earlier report\n");
        QStringList expected = pieces;
        if (replaceFirst)
            setPaneText(&pane, pieces.first());
        else
            expected.prepend("an earlier report\n");
        for (qsizetype i = replaceFirst ? 1 : 0; i < pieces.size(); ++i)
            appendToPane(&pane, pieces[i]);
        QCOMPARE(pane.toPlainText(), plainDocumentText(expected));
    }

    // Scrolled to its end, a long report shows its last line at the bottom.
    void scrollsToTheLastLine_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("no wrap") << false;
        QTest::newRow("wrap") << true;
    }
    void scrollsToTheLastLine()
    {
        QFETCH(bool, wrap);
        ShownPane shown(wrap);
        setPaneText(&shown.pane, "header");
        appendToPane(&shown.pane, numberedLines(5000, "\nDeleted:  shader.cache "));
        QScrollBar* bar = shown.pane.verticalScrollBar();
        // The view learns a block's lines as it lays it out: scroll to the end
        // until the range stops growing.
        for (int previous = -1; previous != bar->maximum();) {
            previous = bar->maximum();
            bar->setValue(bar->maximum());
            QCoreApplication::processEvents();
        }
        QTextCursor bottom = shown.pane.cursorForPosition(QPoint(5, shown.pane.viewport()->height() - 5));
        bottom.select(QTextCursor::LineUnderCursor);
        QCOMPARE(bottom.selectedText(), "Deleted:  shader.cache 4999");
    }

    void longReportIsNotABlockPerLine()
    {
        QPlainTextEdit pane;
        appendToPane(&pane, numberedLines(10000, "\nline "));
        QVERIFY2(pane.document()->blockCount() <= 10000 / 8, qPrintable(QString::number(pane.document()->blockCount())));
    }

    // Each job with a report of a line per item adds it in one piece after
    // emptying the pane, whatever the number of lines.
    void jobsAddTheirReportInOnePiece_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pane");
        QTest::newRow("Show Files") << "btnView" << "txtResults";
        QTest::newRow("Cleanse Files") << "btnCleanse" << "txtResults";
        QTest::newRow("Cleanse Logos") << "btnCleanLogo" << "txtLogoResults";
        QTest::newRow("Clean History") << "btnCleanHistory" << "txtHistory";
    }
    void jobsAddTheirReportInOnePiece()
    {
        QFETCH(QString, button);
        QFETCH(QString, pane);
        WindowFixture fixture;
        fixture.game.writeRegistry().createPerUserDir();
        for (int i = 0; i < 3; ++i) {
            fixture.game.addCacheFolder("level" + std::to_string(i), 5);
            fixture.game.addLogoFolder("server" + std::to_string(i), 2);
        }
        fixture.game.addProfile("0001", "Player", fixtures::FixtureBuilder::largeGeneralConText(0, 30));
        fixture.show();
        QTabBar* bar = fixture.widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center()); // fills the profile lists
        fixture.widget<QComboBox>("cmbHistory")->setCurrentIndex(0);

        auto* document = fixture.widget<QPlainTextEdit>(pane.toLatin1())->document();
        int additions = 0;
        // Emptying the pane first is no addition.
        connect(document, &QTextDocument::contentsChange, this,
                [&](int, int, int added) { additions += added > 0 && !document->isEmpty() ? 1 : 0; });
        fixture.click(button.toLatin1());
        QCOMPARE(additions, 1);
        QVERIFY(fixture.dialogs.boxes.empty());
        const int lines = static_cast<int>(fixture.paneText(pane.toLatin1()).count('\n'));
        QVERIFY2(lines >= 5, qPrintable(fixture.paneText(pane.toLatin1())));
    }
};

QTEST_MAIN(TestOutputPane)
#include "tst_outputpane.moc"
