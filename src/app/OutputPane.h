#pragma once
// How jobs write to an output pane: a piece is added at the end in time that
// does not depend on what the pane already holds.

#include <QString>

class QPlainTextEdit;

namespace Vantrim {

// Adds `piece` at the end of the pane's text.
void appendToPane(QPlainTextEdit* pane, const QString& piece);
// Replaces the pane's whole text.
void setPaneText(QPlainTextEdit* pane, const QString& text);

} // namespace Vantrim
