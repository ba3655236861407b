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

// Gathers a job's pieces and adds them to the pane in one go at the end of
// the job, or when dropped, so an error still leaves what was done on show.
// The pane ends with exactly the text of one append per piece: nothing is
// painted while a job runs, and one append per line of a 100,000-line report
// would cost ten times the file system's own time.
class PaneBatch {
public:
    explicit PaneBatch(QPlainTextEdit* pane) : pane_(pane) {}
    ~PaneBatch() { flush(); }
    PaneBatch(const PaneBatch&) = delete;
    PaneBatch& operator=(const PaneBatch&) = delete;

    PaneBatch& operator<<(const QString& piece)
    {
        text_ += piece;
        return *this;
    }
    // Adds what was gathered so far.
    void flush();

private:
    QPlainTextEdit* pane_;
    QString text_;
};

} // namespace Vantrim
