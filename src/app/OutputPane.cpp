#include "OutputPane.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

namespace Vantrim {

void appendToPane(QPlainTextEdit* pane, const QString& piece)
{
    QTextCursor end(pane->document());
    end.movePosition(QTextCursor::End);
    end.insertText(piece);
}

void setPaneText(QPlainTextEdit* pane, const QString& text)
{
    pane->setPlainText(text);
}

} // namespace Vantrim
