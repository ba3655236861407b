// The output panes: text added by pieces reads back exactly as added, each
// report line is one line of the pane for scrolling, selection, copying,
// searching and screen readers, odd lines cost no others, and the jobs with
// long reports add them in one piece.

#include "WindowFixture.h"
#include "app/Controls.h"
#include "app/OutputPane.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

using namespace Vantrim;
using namespace Vantrim::test;

namespace {

QString numberedLines(int count, const QString& prefix)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += prefix + QString::number(i);
    return text;
}

// A pane as the window builds it, shown at the designed size.
struct ShownPane {
    explicit ShownPane(bool wrap, const QString& text = QString())
    {
        pane.setWordWrap(wrap);
        pane.resize(522, 385);
        setPaneText(&pane, text);
        pane.show();
        (void)QTest::qWaitForWindowExposed(&pane);
    }
    QScrollBar* bar() { return pane.verticalScrollBar(); }
    // The middle of the character at `offset`, in the viewport.
    QPoint pointAt(qsizetype offset) { return pane.characterRect(offset).center(); }
    OutputPane pane;
};

// The line on screen at the viewport's last full row.
QString bottomLine(OutputPane& pane)
{
    const int lineHeight = pane.characterRect(0).height();
    const int y = 4 + (pane.verticalScrollBar()->pageStep() - 1) * lineHeight + lineHeight / 2;
    const qsizetype offset = pane.offsetAt(QPoint(5, y));
    const QString& text = pane.toPlainText();
    const qsizetype start = text.lastIndexOf(u'\n', offset - 1) + 1;
    const qsizetype end = text.indexOf(u'\n', offset);
    return text.mid(start, (end < 0 ? text.size() : end) - start);
}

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
        QTest::newRow("separators and NULs in names")
            << QStringList{QString("\nname") + QChar::LineSeparator + "tail", QString("\n") + QChar::ParagraphSeparator,
                           QString("\nnul") + QChar(0) + "x" + QChar(0)}
            << false;
        QTest::newRow("names that were not UTF-8")
            << QStringList{QString("\nbad ") + QChar(0xfffd), QString("\nlone ") + QChar(0xd800) + QChar(0xdfff) + "end"}
            << false;
        QTest::newRow("replaced, then added")
            << QStringList{numberedLines(40, "\nDir "), numberedLines(40, "\nmore ")} << true;
        QTest::newRow("empty pieces") << QStringList{"", "\n", "", "a"} << false;
    }
    void piecesReadBackAsAdded()
    {
        QFETCH(QStringList, pieces);
        QFETCH(bool, replaceFirst);
        OutputPane pane;
        setPaneText(&pane, "an earlier report\n");
        QStringList expected = pieces;
        if (replaceFirst)
            setPaneText(&pane, pieces.first());
        else
            expected.prepend("an earlier report\n");
        {
            PaneBatch batch(&pane);
            // In turn through the batch and straight to the pane.
            for (qsizetype i = replaceFirst ? 1 : 0; i < pieces.size(); ++i) {
                if (i % 2) {
                    batch << pieces[i];
                } else {
                    batch.flush();
                    appendToPane(&pane, pieces[i]);
                }
            }
        }
        const QString text = expected.join(QString());
        QCOMPARE(pane.toPlainText(), text);
        // Lines are what lies between line feeds, nothing else.
        const QStringList lines = text.split(u'\n');
        QCOMPARE(pane.lineCount(), lines.size());
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(pane.line(i).toString(), lines[i]);
    }

    // The scroll bar has a step per row from the first paint: a line each
    // without wrapping, each wrapped row with it; at its end the last line
    // is at the bottom.
    void scrollRangeFromTheFirstPaint_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("rowsPerLine");
        QTest::newRow("no wrap") << false << "\nDeleted:  shader.cache " << 1;
        QTest::newRow("no wrap, lines wider than the pane") << false << QString("\n" + QString(200, 'w') + " ") << 1;
        QTest::newRow("wrap, short lines") << true << "\nDeleted:  shader.cache " << 1;
        // About one and a half rows of the pane (522 wide, some 500 of them
        // for text) in the font a pane gets on this system, whichever face
        // its default resolves to.
        const int wide = qRound(1.5 * 500 / QFontMetricsF(OutputPane().font()).horizontalAdvance(u'w'));
        QTest::newRow("wrap, lines of two rows") << true << QString("\n" + QString(wide, 'w') + " ") << 2;
    }
    void scrollRangeFromTheFirstPaint()
    {
        QFETCH(bool, wrap);
        QFETCH(QString, prefix);
        QFETCH(int, rowsPerLine);
        constexpr int lines = 2000;
        ShownPane shown(wrap, "header" + numberedLines(lines - 1, prefix));
        if (rowsPerLine == 2) { // the pane must be between one and two such lines wide
            const int width = QFontMetrics(shown.pane.font()).horizontalAdvance(prefix.trimmed());
            QVERIFY(width > shown.pane.viewport()->width() - 8 && width < 2 * (shown.pane.viewport()->width() - 8));
        }
        QCoreApplication::processEvents();
        QScrollBar* bar = shown.bar();
        QVERIFY(bar->pageStep() > 10);
        QCOMPARE(bar->maximum() + bar->pageStep(), 1 + (lines - 1) * rowsPerLine);
        QCOMPARE(shown.pane.horizontalScrollBar()->maximum() > 0, !wrap && prefix.size() > 100);

        bar->setValue(bar->maximum());
        QCOMPARE(bottomLine(shown.pane), prefix.mid(1) + QString::number(lines - 2));
    }

    // Every row on screen is painted, down to the last.
    void paintsEveryRowOnScreen_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("no wrap") << false;
        QTest::newRow("wrap") << true;
    }
    void paintsEveryRowOnScreen()
    {
        QFETCH(bool, wrap);
        ShownPane shown(wrap, numberedLines(500, "\nDeleted:  shader.cache "));
        shown.bar()->setValue(10);
        const QImage image = shown.pane.viewport()->grab().toImage();
        const int lineHeight = shown.pane.characterRect(0).height();
        const QRgb base = shown.pane.palette().color(QPalette::Base).rgb();
        for (int row = 0; row < shown.bar()->pageStep(); ++row) {
            bool inked = false;
            for (int y = 4 + row * lineHeight; y < 4 + (row + 1) * lineHeight && !inked; ++y) {
                for (int x = 4; x < 60 && !inked; ++x)
                    inked = image.pixel(x, y) != base;
            }
            QVERIFY2(inked, qPrintable(QString("row %1 is blank").arg(row)));
        }
    }

    void mouseSelectsCharactersWordsAndLines()
    {
        ShownPane shown(false, "first line\nDeleted:  shader.cache 1\nthird line\nfourth");
        QWidget* viewport = shown.pane.viewport();
        const QString& text = shown.pane.toPlainText();
        const qsizetype shader = text.indexOf("shader");
        shown.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.pane));
        shown.pane.clearFocus();

        QTest::mouseDClick(viewport, Qt::LeftButton, {}, shown.pointAt(shader + 2));
        QCOMPARE(shown.pane.selectedText(), "shader");
        QCOMPARE(QApplication::focusWidget(), &shown.pane); // the pane, not its viewport
        // A third press at once: the line, with its line feed.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, shown.pointAt(shader + 2));
        QCOMPARE(shown.pane.selectedText(), "Deleted:  shader.cache 1\n");
        // Later, a press is a plain click again.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, shown.pointAt(shader + 2));
        QVERIFY(!shown.pane.hasSelection());

        // A drag from "line" of the first line to the "h" of "third".
        QTest::mousePress(viewport, Qt::LeftButton, {}, shown.pointAt(6) - QPoint(2, 0));
        QTest::mouseMove(viewport, shown.pointAt(text.indexOf("third") + 1) - QPoint(1, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, shown.pointAt(text.indexOf("third") + 1) - QPoint(1, 0));
        QCOMPARE(shown.pane.selectedText(), "line\nDeleted:  shader.cache 1\nt");
    }

    // Copied text and what a screen reader reads have "\n" between lines.
    void copyAndScreenReadersSeeLineFeeds()
    {
        ShownPane shown(true, numberedLines(3000, "\nDeleted:  x"));
        const QString& text = shown.pane.toPlainText();
        auto noSeparators = [](const QString& seen) {
            return !seen.contains(QChar::LineSeparator) && !seen.contains(QChar::ParagraphSeparator);
        };

        QScopedPointer<QMenu> menu(shown.pane.createStandardContextMenu());
        QAction* copy = menu->findChild<QAction*>("edit-copy");
        QAction* selectAll = menu->findChild<QAction*>("select-all");
        QVERIFY(copy && selectAll && !copy->isEnabled() && selectAll->isEnabled());
        selectAll->trigger();
        menu.reset(shown.pane.createStandardContextMenu());
        QGuiApplication::clipboard()->clear();
        menu->findChild<QAction*>("edit-copy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        shown.pane.clearSelection();
        QGuiApplication::clipboard()->clear();
        shown.pane.setFocus();
        QTest::keyClick(&shown.pane, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&shown.pane, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shown.pane);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().readOnly);
        QVERIFY(accessible->state().multiLine);
        QAccessibleTextInterface* readable = accessible->textInterface();
        QVERIFY(readable);
        QCOMPARE(readable->characterCount(), text.size());
        QCOMPARE(readable->text(0, readable->characterCount()), text);
        QVERIFY(noSeparators(readable->text(0, readable->characterCount())));
        QCOMPARE(accessible->text(QAccessible::Value), text);
        int start = 0;
        int end = 0;
        QCOMPARE(readable->textAtOffset(text.indexOf("x1234"), QAccessible::LineBoundary, &start, &end).trimmed(),
                 "Deleted:  x1234");
        readable->setSelection(0, 1, 5);
        QCOMPARE(shown.pane.selectedText(), text.mid(1, 4));
    }

    void findMatchesByLine_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QList<int>>("lines"); // where each match in turn starts
        QTest::newRow("anchored at line starts") << "^Deleted" << QList<int>{1, 3};
        QTest::newRow("anchored at line ends") << "cache$" << QList<int>{1, 2};
        QTest::newRow("every line start") << "^" << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("never across lines") << "cache\\s+Not" << QList<int>{};
    }
    void findMatchesByLine()
    {
        QFETCH(QString, pattern);
        QFETCH(QList<int>, lines);
        ShownPane shown(false, "header\nDeleted:  a.cache\nNot Deleted: b.cache\nDeleted:  c\n" + QString(600, 'x'));
        shown.pane.verticalScrollBar()->setValue(0);
        QRegularExpression expression(pattern);
        for (int line : lines) {
            QVERIFY(shown.pane.find(expression));
            const qsizetype at = shown.pane.selectionStart();
            QCOMPARE(shown.pane.toPlainText().left(at).count(u'\n'), line);
            QCOMPARE(shown.pane.selectedText(), expression.match(shown.pane.selectedText()).captured());
        }
        QVERIFY(!shown.pane.find(expression));
    }

    // The match of a search is scrolled into view.
    void findScrollsToTheMatch()
    {
        ShownPane shown(false, numberedLines(5000, "\nline ") + "\n" + QString(300, 'w') + "target");
        QVERIFY(shown.pane.find(QRegularExpression("target$")));
        const QRect rect = shown.pane.characterRect(shown.pane.selectionStart());
        QVERIFY(shown.pane.viewport()->rect().contains(rect));
    }

    void keysAndWheelScroll()
    {
        ShownPane shown(false, numberedLines(500, "\nline "));
        QScrollBar* bar = shown.bar();
        shown.pane.setFocus();
        QTest::keyClick(&shown.pane, Qt::Key_PageDown);
        QCOMPARE(bar->value(), bar->pageStep());
        QTest::keyClick(&shown.pane, Qt::Key_Down);
        QCOMPARE(bar->value(), bar->pageStep() + 1);
        QTest::keyClick(&shown.pane, Qt::Key_PageUp);
        QCOMPARE(bar->value(), 1);
        QTest::keyClick(&shown.pane, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(&shown.pane, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(bar->value(), 0);

        const QPoint middle = shown.pane.viewport()->rect().center();
        QWheelEvent wheel(middle, shown.pane.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(shown.pane.viewport(), &wheel);
        QCOMPARE(bar->value(), QApplication::wheelScrollLines());
    }

    // A huge line, NULs or text that was not UTF-8 are shown and painted in
    // their place, and the lines after them are all there.
    void oddLinesKeepTheLinesAfterThem_data()
    {
        QTest::addColumn<QString>("odd");
        QTest::addColumn<bool>("wrap");
        const QString huge(5 * 1024 * 1024, 'h'); // 10 MB of UTF-16
        QTest::newRow("10 MB line") << huge << false;
        QTest::newRow("10 MB line, wrapped") << huge << true;
        QTest::newRow("10 MB line of words, wrapped") << QString("word ").repeated(1024 * 1024) << true;
        QTest::newRow("NULs") << QString("a") + QChar(0) + QChar(0) + "b" << false;
        QTest::newRow("not UTF-8") << QString("x") + QChar(0xfffd) + QChar(0xdc80) + QChar(0xd800) + "y" << true;
    }
    void oddLinesKeepTheLinesAfterThem()
    {
        QFETCH(QString, odd);
        QFETCH(bool, wrap);
        ShownPane shown(wrap);
        const QString after = numberedLines(100, "\nafter ");
        {
            PaneBatch batch(&shown.pane);
            batch << "\nbefore" << "\n" + odd << after;
        }
        QCOMPARE(shown.pane.lineCount(), 103);
        QCOMPARE(shown.pane.line(2).size(), odd.size());
        QCOMPARE(shown.pane.toPlainText(), "\nbefore\n" + odd + after);
        // Painted with the odd line on screen, then at the end.
        shown.pane.viewport()->repaint();
        shown.bar()->setValue(shown.bar()->maximum());
        shown.pane.viewport()->repaint();
        QCOMPARE(bottomLine(shown.pane), "after 99");
        // Triple-click on the odd line selects it whole.
        shown.bar()->setValue(0);
        const QPoint onOdd = shown.pane.characterRect(8).center();
        QTest::mouseDClick(shown.pane.viewport(), Qt::LeftButton, {}, onOdd);
        QTest::mouseClick(shown.pane.viewport(), Qt::LeftButton, {}, onOdd);
        QCOMPARE(shown.pane.selectedText().size(), odd.size() + 1);
    }

    // Each job with a report of a line per item adds it in batches after
    // emptying the pane, a few dozen times a second however many lines it
    // writes: never a piece per line. A quick job's report comes in one.
    void jobsAddTheirReportInBatches_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pane");
        QTest::newRow("Show Files") << "btnView" << "txtResults";
        QTest::newRow("Cleanse Files") << "btnCleanse" << "txtResults";
        QTest::newRow("Cleanse Logos") << "btnCleanLogo" << "txtLogoResults";
        QTest::newRow("Clean History") << "btnCleanHistory" << "txtHistory";
    }
    void jobsAddTheirReportInBatches()
    {
        QFETCH(QString, button);
        QFETCH(QString, pane);
        WindowFixture fixture;
        fixture.game.writeRegistry().createPerUserDir();
        for (int i = 0; i < 3; ++i)
            fixture.game.addCacheFolder("level" + std::to_string(i), 50);
        for (int i = 0; i < 60; ++i)
            fixture.game.addLogoFolder("server" + std::to_string(i), 1);
        fixture.game.addProfile("0001", "Player", fixtures::FixtureBuilder::largeGeneralConText(0, 30));
        fixture.show();
        QTabBar* bar = fixture.widget<TabControl>("tabMain")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center()); // fills the profile lists
        fixture.widget<QComboBox>("cmbHistory")->setCurrentIndex(0);

        auto* shown = fixture.widget<OutputPane>(pane.toLatin1());
        int additions = 0;
        // Emptying the pane first is no addition.
        connect(shown, &OutputPane::textChanged, this, [&] { additions += shown->toPlainText().isEmpty() ? 0 : 1; });
        fixture.click(button.toLatin1());
        QVERIFY(fixture.dialogs.boxes.empty());
        QVERIFY2(shown->lineCount() >= 6, qPrintable(shown->toPlainText()));
        QVERIFY(additions >= 1);
        QVERIFY2(additions <= shown->lineCount() / 3,
                 qPrintable(QStringLiteral("%1 additions for %2 lines").arg(additions).arg(shown->lineCount())));
    }
};

QTEST_MAIN(TestOutputPane)
#include "tst_outputpane.moc"
