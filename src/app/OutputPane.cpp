#include "OutputPane.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace Vantrim {

namespace {

// Lines kept in one block of the pane's document. A block per line would
// make a 100,000-line report cost several times the file system's own time
// to add; inside a block the lines are joined by line separators, which show
// and copy as line breaks, so the text is the same. As with wrapped lines,
// the view counts a block it has not laid out yet as one line, so a long
// report's scroll bar grows as it is scrolled through.
constexpr int linesPerBlock = 16;

bool isBlockBreak(QChar c)
{
    // What the document itself turns into a new block.
    return c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

int linesIn(const QTextBlock& block)
{
    return static_cast<int>(block.text().count(QChar::LineSeparator)) + 1;
}

} // namespace

void appendToPane(QPlainTextEdit* pane, const QString& piece)
{
    QTextDocument* document = pane->document();
    int lines = linesIn(document->lastBlock());
    QString text = piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isBlockBreak(c)) {
            lines = 1;
        } else if (c == u'\n' && !(i > 0 && text.at(i - 1) == u'\r')) { // CR LF is one break
            if (lines < linesPerBlock) {
                text[i] = QChar::LineSeparator;
                ++lines;
            } else {
                lines = 1;
            }
        }
    }

    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

void setPaneText(QPlainTextEdit* pane, const QString& text)
{
    pane->clear();
    appendToPane(pane, text);
}

void PaneBatch::flush()
{
    if (!text_.isEmpty())
        appendToPane(pane_, text_);
    text_.clear();
}

} // namespace Vantrim
