#pragma once
// The output panes, and how jobs write to them.
//
// A pane is a read-only view of a report: the text is kept in one string
// with the offsets where its lines start, and only the lines on screen are
// laid out and painted. A report of a million lines is added in well under
// a second, and the scroll bar knows every line from the first paint. Each
// report line ("\n" ends one) is one line of the pane for scrolling,
// selection, copying, searching and assistive technology.

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

class QMenu;
class QRegularExpression;
class QTextLayout;

namespace Vantrim {

class OutputPane : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit OutputPane(QWidget* parent = nullptr);
    ~OutputPane() override;

    // Long lines wrap at the pane's width, or stay whole and scroll sideways.
    void setWordWrap(bool wrap);
    bool wordWrap() const { return wrap_; }

    // Adds `piece` at the end: time in the size of the piece only.
    void appendText(const QString& piece);
    void setText(const QString& text);
    void clear() { setText(QString()); }
    // Exactly the pieces added, one after the other.
    const QString& toPlainText() const { return text_; }

    // Lines: one more than the line feeds.
    int lineCount() const { return static_cast<int>(lineStarts_.size()); }
    QStringView line(int index) const;

    // Selection, by offsets into the text; `cursor` is the end that moves.
    void setSelection(qsizetype anchor, qsizetype cursor);
    void selectAll();
    void clearSelection() { setSelection(cursor_, cursor_); }
    bool hasSelection() const { return anchor_ != cursor_; }
    qsizetype selectionStart() const { return std::min(anchor_, cursor_); }
    qsizetype selectionEnd() const { return std::max(anchor_, cursor_); }
    qsizetype cursorPosition() const { return cursor_; }
    QString selectedText() const;
    // The selection to the clipboard.
    void copy() const;

    // Selects the next match of `expression` after the selection, searching
    // line by line as a text editor does (so "^" is a line start and no
    // match spans lines), and scrolls it into view. False when none is left.
    bool find(const QRegularExpression& expression);

    // Where the character at `offset` is drawn, in viewport coordinates, and
    // the offset nearest a viewport point.
    QRect characterRect(qsizetype offset) const;
    qsizetype offsetAt(QPoint point) const;
    // Scrolls the least that brings the character at `offset` into view.
    void ensureVisible(qsizetype offset);

    // Copy and Select All, as a read-only text editor offers them.
    QMenu* createStandardContextMenu(QWidget* parent = nullptr);

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Unit { Character, Word, Line };

    void scanLineFeeds(qsizetype from);
    qsizetype lineStart(int line) const { return lineStarts_[std::size_t(line)]; }
    qsizetype lineEnd(int line) const;
    int lineOf(qsizetype offset) const;
    // Rows: lines of the screen. Without wrapping a line is one row.
    int rowCount() const;
    int firstRowOf(int line) const;
    int lineOfRow(int row) const;
    int rowsOf(int line) const;
    int countRows(int line) const;
    void recountRows(int fromLine);

    QTextLayout* layoutOf(int line) const;
    void invalidateLayouts();
    int textWidth() const;
    void updateScrollBars();
    void updateGeometryCaches();

    std::pair<qsizetype, qsizetype> unitAt(qsizetype offset, Unit unit) const;
    void selectUnit(qsizetype offset, Unit unit);
    void extendSelection(qsizetype offset);
    void selectionChanged();

    QString text_;
    std::vector<qsizetype> lineStarts_{0};
    // With wrapping: the first row of each line, and one past the last row.
    std::vector<int> rowStarts_{0, 1};
    int longestLine_ = 0; // in characters; its width sets the sideways range
    qreal widest_ = -1;   // pixels; -1 until measured
    bool wrap_ = false;
    int lineHeight_ = 1;
    int widestCharacter_ = 1;

    qsizetype anchor_ = 0;
    qsizetype cursor_ = 0;
    Unit unit_ = Unit::Character;
    std::pair<qsizetype, qsizetype> origin_{0, 0}; // the word or line a drag by units started on
    bool dragging_ = false;
    qsizetype emptyMatchAt_ = -1; // where find() last matched nothing
    QBasicTimer tripleClick_;
    QPoint tripleClickPoint_;

    mutable std::unordered_map<int, std::unique_ptr<QTextLayout>> layouts_;
};

// Adds `piece` at the end of the pane's text.
void appendToPane(OutputPane* pane, const QString& piece);
// Replaces the pane's whole text.
void setPaneText(OutputPane* pane, const QString& text);

// Gathers a job's pieces and adds them to the pane in one go at the end of
// the job, or when dropped, so an error still leaves what was done on show.
// Nothing is painted while a job runs.
class PaneBatch {
public:
    explicit PaneBatch(OutputPane* pane) : pane_(pane) {}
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
    OutputPane* pane_;
    QString text_;
};

} // namespace Vantrim
