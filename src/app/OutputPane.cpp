#include "OutputPane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>
#include <cstring>

namespace Vantrim {

namespace {

// The space between the frame and the text, as a text document leaves it.
constexpr int margin = 4;
// Characters of one line that are laid out and drawn; the rest of a longer
// line is marked by an ellipsis but still selected, copied and searched.
// Laying out a line of millions of characters would stall the window.
constexpr qsizetype shownCharacters = 20000;
// Layouts kept for painting; lines further away are laid out again.
constexpr std::size_t cachedLayouts = 512;

// Characters that would break a line inside a layout or draw nothing are
// drawn as visible marks; the text itself keeps them.
QChar shownAs(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 && u != u'\t')
        return QChar(char16_t(0x2400 + u)); // the control pictures: ␀, ␍, ...
    if (u == 0x7f)
        return QChar(char16_t(0x2421));
    if (u == 0x2028 || u == 0x2029 || u == 0xfffc)
        return QChar(char16_t(0xfffd));
    return c;
}

enum class CharClass { Word, Space, Other };

CharClass classOf(QChar c)
{
    if (c.isLetterOrNumber() || c == u'_' || c.isMark())
        return CharClass::Word;
    return c.isSpace() ? CharClass::Space : CharClass::Other;
}

// What a screen reader reads: the pane as a read-only, multi-line text with
// "\n" between its lines, and its selection.
class OutputPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit OutputPaneAccessible(OutputPane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return pane()->toPlainText();
        return QAccessibleWidget::text(type);
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && pane()->hasSelection()) {
            *start = int(pane()->selectionStart());
            *end = int(pane()->selectionEnd());
        }
    }
    int selectionCount() const override { return pane()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { pane()->setSelection(start, end); }
    void removeSelection(int) override { pane()->clearSelection(); }
    void setSelection(int, int start, int end) override { pane()->setSelection(start, end); }
    int cursorPosition() const override { return int(pane()->cursorPosition()); }
    void setCursorPosition(int position) override { pane()->setSelection(position, position); }
    QString text(int start, int end) const override
    {
        const QString& all = pane()->toPlainText();
        start = std::clamp(start, 0, int(all.size()));
        end = std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(pane()->toPlainText().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect rect = pane()->characterRect(offset);
        return QRect(pane()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return int(pane()->offsetAt(pane()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int) override { pane()->ensureVisible(start); }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return QString();
    }

private:
    OutputPane* pane() const { return static_cast<OutputPane*>(widget()); }
};

QAccessibleInterface* accessiblePane(const QString& className, QObject* object)
{
    if (className == QLatin1String(OutputPane::staticMetaObject.className()))
        return new OutputPaneAccessible(static_cast<OutputPane*>(object));
    return nullptr;
}

// A search over one line held as a view. Qt 6.5 named this matchView and
// deprecated match() on a view; 6.4 has only match().
QRegularExpressionMatch matchIn(const QRegularExpression& expression, QStringView text, qsizetype from)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    return expression.matchView(text, from);
#else
    return expression.match(text, from);
#endif
}

} // namespace

OutputPane::OutputPane(QWidget* parent) : QAbstractScrollArea(parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(accessiblePane), true);
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    // The pane itself has the focus, never its viewport: a scroll area makes
    // itself the viewport's focus proxy, so the viewport, a nameless inner
    // area to a screen reader, would say it has the focus as well. A click
    // on the viewport still focuses the pane, its parent.
    viewport()->setFocusProxy(nullptr);
    viewport()->setCursor(Qt::IBeamCursor);
    updateGeometryCaches();
}

OutputPane::~OutputPane() = default;

void OutputPane::setWordWrap(bool wrap)
{
    if (wrap == wrap_)
        return;
    wrap_ = wrap;
    horizontalScrollBar()->setValue(0);
    invalidateLayouts();
    recountRows(0);
    updateScrollBars();
}

void OutputPane::appendText(const QString& piece)
{
    if (piece.isEmpty())
        return;
    const qsizetype from = text_.size();
    const int firstChanged = lineCount() - 1; // the last line grows
    text_ += piece; // shares the piece when the pane was empty
    scanLineFeeds(from);
    for (int line = firstChanged; line < lineCount(); ++line) {
        if (lineEnd(line) - lineStart(line) > lineEnd(longestLine_) - lineStart(longestLine_)) {
            longestLine_ = line;
            widest_ = -1;
        }
    }
    layouts_.erase(firstChanged);
    recountRows(firstChanged);
    updateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(this, int(from), piece);
        QAccessible::updateAccessibility(&event);
    }
    emit textChanged();
}

void OutputPane::scanLineFeeds(qsizetype from)
{
    // Four characters at a time where none is a line feed, which is most of
    // a report; a search call per line cost more than the whole scan.
    const char16_t* const text = reinterpret_cast<const char16_t*>(text_.constData());
    const qsizetype size = text_.size();
    constexpr quint64 feeds = 0x000a000a000a000aULL;
    constexpr quint64 ones = 0x0001000100010001ULL;
    constexpr quint64 highs = 0x8000800080008000ULL;
    qsizetype i = from;
    for (; i + 4 <= size; i += 4) {
        quint64 four;
        std::memcpy(&four, text + i, sizeof four);
        const quint64 x = four ^ feeds; // a line feed becomes a zero unit
        if (((x - ones) & ~x & highs) == 0)
            continue;
        for (qsizetype j = i; j < i + 4; ++j) {
            if (text[j] == u'\n')
                lineStarts_.push_back(j + 1);
        }
    }
    for (; i < size; ++i) {
        if (text[i] == u'\n')
            lineStarts_.push_back(i + 1);
    }
}

void OutputPane::setText(const QString& text)
{
    text_.clear();
    lineStarts_.assign(1, 0);
    longestLine_ = 0;
    widest_ = -1;
    anchor_ = cursor_ = 0;
    emptyMatchAt_ = -1;
    invalidateLayouts();
    recountRows(0);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    if (text.isEmpty()) {
        updateScrollBars();
        viewport()->update();
        emit textChanged();
    } else {
        appendText(text);
    }
}

QStringView OutputPane::line(int index) const
{
    return QStringView(text_).mid(lineStart(index), lineEnd(index) - lineStart(index));
}

qsizetype OutputPane::lineEnd(int line) const
{
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : text_.size();
}

int OutputPane::lineOf(qsizetype offset) const
{
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return int(after - lineStarts_.begin()) - 1;
}

int OutputPane::rowCount() const
{
    return wrap_ ? rowStarts_.back() : lineCount();
}

int OutputPane::firstRowOf(int line) const
{
    return wrap_ ? rowStarts_[std::size_t(line)] : line;
}

int OutputPane::lineOfRow(int row) const
{
    if (!wrap_)
        return std::clamp(row, 0, lineCount() - 1);
    const auto after = std::upper_bound(rowStarts_.begin(), rowStarts_.end() - 1, row);
    return std::clamp(int(after - rowStarts_.begin()) - 1, 0, lineCount() - 1);
}

int OutputPane::rowsOf(int line) const
{
    return wrap_ ? rowStarts_[std::size_t(line) + 1] - rowStarts_[std::size_t(line)] : 1;
}

int OutputPane::countRows(int line) const
{
    const qsizetype length = std::min(lineEnd(line) - lineStart(line), shownCharacters);
    // A line that fits even in the widest characters needs no layout: most
    // report lines are short.
    if (length * widestCharacter_ <= textWidth() && !this->line(line).contains(u'\t'))
        return 1;
    return layoutOf(line)->lineCount();
}

void OutputPane::recountRows(int fromLine)
{
    if (!wrap_)
        return;
    rowStarts_.resize(std::size_t(fromLine) + 1);
    rowStarts_.reserve(lineStarts_.size() + 1);
    for (int line = fromLine; line < lineCount(); ++line)
        rowStarts_.push_back(rowStarts_.back() + countRows(line));
}

int OutputPane::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * margin);
}

QTextLayout* OutputPane::layoutOf(int line) const
{
    if (const auto found = layouts_.find(line); found != layouts_.end())
        return found->second.get();
    if (layouts_.size() >= cachedLayouts)
        layouts_.clear();

    const QStringView whole = this->line(line);
    QString shown = whole.left(shownCharacters).toString();
    for (QChar& c : shown)
        c = shownAs(c);
    if (whole.size() > shownCharacters)
        shown += QChar(0x2026);

    auto layout = std::make_unique<QTextLayout>(shown, font());
    QTextOption option;
    option.setWrapMode(wrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine textLine = layout->createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(wrap_ ? textWidth() : 0xffffff);
        textLine.setPosition(QPointF(0, row * lineHeight_));
    }
    layout->endLayout();
    return layouts_.emplace(line, std::move(layout)).first->second.get();
}

void OutputPane::invalidateLayouts()
{
    layouts_.clear();
    widest_ = -1;
}

void OutputPane::updateGeometryCaches()
{
    const QFontMetrics metrics(font());
    lineHeight_ = std::max(1, metrics.height());
    widestCharacter_ = std::max(1, metrics.maxWidth());
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(std::max(1, metrics.averageCharWidth() * 2));
}

void OutputPane::updateScrollBars()
{
    const int visibleRows = std::max(1, (viewport()->height() - 2 * margin) / lineHeight_);
    verticalScrollBar()->setPageStep(visibleRows);
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - visibleRows));
    if (wrap_) {
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    if (widest_ < 0)
        widest_ = layoutOf(longestLine_)->lineAt(0).naturalTextWidth();
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(widest_)) + 2 * margin - viewport()->width()));
}

void OutputPane::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int x = margin - (wrap_ ? 0 : horizontalScrollBar()->value());
    const int topRow = verticalScrollBar()->value();
    int line = lineOfRow(topRow);
    int y = margin - (topRow - firstRowOf(line)) * lineHeight_;
    const qsizetype selStart = selectionStart();
    const qsizetype selEnd = selectionEnd();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    bool wider = false;
    for (; line < lineCount() && y < viewport()->height(); ++line) {
        QTextLayout* layout = layoutOf(line);
        QList<QTextLayout::FormatRange> formats;
        const qsizetype start = lineStart(line);
        const qsizetype shownEnd = start + layout->text().size();
        if (selStart < selEnd && selStart < shownEnd && selEnd > start) {
            const qsizetype from = std::max(selStart, start) - start;
            const qsizetype to = std::min(selEnd, shownEnd) - start;
            formats.append({int(from), int(to - from), selected});
        }
        // The clip is in the painter's coordinates: rows of a long wrapped
        // line outside it are skipped.
        layout->draw(&painter, QPointF(x, y), formats, QRectF(event->rect()));
        if (!wrap_ && layout->lineAt(0).naturalTextWidth() > widest_) {
            widest_ = layout->lineAt(0).naturalTextWidth();
            wider = true;
        }
        y += rowsOf(line) * lineHeight_;
    }
    // A line wider than the one with the most characters (other glyphs, tabs)
    // widens the sideways range once it has been seen.
    if (wider)
        QMetaObject::invokeMethod(this, &OutputPane::updateScrollBars, Qt::QueuedConnection);
}

void OutputPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (wrap_) {
        // The rows follow the width; keep the line at the top in place.
        const int topLine = lineOfRow(verticalScrollBar()->value());
        invalidateLayouts();
        recountRows(0);
        updateScrollBars();
        verticalScrollBar()->setValue(firstRowOf(topLine));
    } else {
        updateScrollBars();
    }
}

void OutputPane::scrollContentsBy(int, int)
{
    viewport()->update();
}

void OutputPane::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometryCaches();
        invalidateLayouts();
        recountRows(0);
        updateScrollBars();
        viewport()->update();
    }
}

void OutputPane::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void OutputPane::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void OutputPane::setSelection(qsizetype anchor, qsizetype cursor)
{
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
    cursor_ = std::clamp<qsizetype>(cursor, 0, text_.size());
    selectionChanged();
}

void OutputPane::selectAll()
{
    setSelection(0, text_.size());
}

void OutputPane::selectionChanged()
{
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextSelectionEvent event(this, int(selectionStart()), int(selectionEnd()));
        event.setCursorPosition(int(cursor_));
        QAccessible::updateAccessibility(&event);
    }
}

QString OutputPane::selectedText() const
{
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void OutputPane::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

bool OutputPane::find(const QRegularExpression& expression)
{
    const qsizetype from = selectionEnd();
    // An empty match ("^") found last time is not found again in its place.
    const bool pastEmpty = !hasSelection() && emptyMatchAt_ == from;
    for (int line = lineOf(from); line < lineCount(); ++line) {
        const qsizetype start = lineStart(line);
        const QStringView text = this->line(line);
        qsizetype column = std::max<qsizetype>(from - start, 0);
        QRegularExpressionMatch match = matchIn(expression, text, column);
        if (pastEmpty && match.hasMatch() && match.capturedLength() == 0 && start + match.capturedStart() == from)
            match = column < text.size() ? matchIn(expression, text, column + 1) : QRegularExpressionMatch();
        if (!match.hasMatch())
            continue;
        const qsizetype matchStart = start + match.capturedStart();
        setSelection(matchStart, start + match.capturedEnd());
        emptyMatchAt_ = hasSelection() ? -1 : matchStart;
        ensureVisible(matchStart);
        return true;
    }
    return false;
}

QRect OutputPane::characterRect(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, text_.size());
    const int line = lineOf(offset);
    QTextLayout* layout = layoutOf(line);
    const int column = int(std::min(offset - lineStart(line), layout->text().size()));
    const QTextLine textLine = layout->lineForTextPosition(column);
    const int row = firstRowOf(line) + (textLine.isValid() ? textLine.lineNumber() : 0);
    const qreal left = textLine.isValid() ? textLine.cursorToX(column) : 0;
    const qreal right = textLine.isValid() ? textLine.cursorToX(column + 1) : left;
    const int x = margin - (wrap_ ? 0 : horizontalScrollBar()->value()) + int(left);
    const int y = margin + (row - verticalScrollBar()->value()) * lineHeight_;
    return QRect(x, y, std::max(1, int(right - left)), lineHeight_);
}

qsizetype OutputPane::offsetAt(QPoint point) const
{
    const int dy = point.y() - margin;
    const int row = std::clamp(verticalScrollBar()->value() + (dy < 0 ? -1 - (-dy - 1) / lineHeight_ : dy / lineHeight_),
                               0, std::max(0, rowCount() - 1));
    const int line = lineOfRow(row);
    QTextLayout* layout = layoutOf(line);
    const QTextLine textLine = layout->lineAt(std::clamp(row - firstRowOf(line), 0, std::max(0, layout->lineCount() - 1)));
    const int x = point.x() - margin + (wrap_ ? 0 : horizontalScrollBar()->value());
    qsizetype column = textLine.isValid() ? textLine.xToCursor(x) : 0;
    const qsizetype length = lineEnd(line) - lineStart(line);
    if (column > std::min(length, shownCharacters) - (length > shownCharacters ? 1 : 0))
        column = length; // on the ellipsis of a cut line: its end
    return lineStart(line) + std::min(column, length);
}

void OutputPane::ensureVisible(qsizetype offset)
{
    const QRect rect = characterRect(offset);
    const int rowOnScreen = (rect.y() - margin) / lineHeight_;
    const int visibleRows = verticalScrollBar()->pageStep();
    QScrollBar* vertical = verticalScrollBar();
    if (rect.y() < margin)
        vertical->setValue(vertical->value() + (rect.y() - margin) / lineHeight_);
    else if (rowOnScreen >= visibleRows)
        vertical->setValue(vertical->value() + rowOnScreen - visibleRows + 1);
    if (!wrap_) {
        QScrollBar* horizontal = horizontalScrollBar();
        if (rect.left() < margin)
            horizontal->setValue(horizontal->value() + rect.left() - margin);
        else if (rect.right() > viewport()->width() - margin)
            horizontal->setValue(horizontal->value() + rect.right() - viewport()->width() + margin);
    }
}

std::pair<qsizetype, qsizetype> OutputPane::unitAt(qsizetype offset, Unit unit) const
{
    const int line = lineOf(offset);
    const qsizetype start = lineStart(line);
    const qsizetype end = lineEnd(line);
    if (unit == Unit::Line) // the line and its line feed, as a text editor selects it
        return {start, std::min(end + 1, text_.size())};
    if (unit == Unit::Character || start == end)
        return {offset, offset};
    // The run of characters of one kind under the point: a word, spaces, or
    // other marks.
    const qsizetype at = offset == end ? offset - 1 : offset;
    const CharClass kind = classOf(text_.at(at));
    qsizetype first = at;
    qsizetype last = at + 1;
    while (first > start && classOf(text_.at(first - 1)) == kind)
        --first;
    while (last < end && classOf(text_.at(last)) == kind)
        ++last;
    return {first, last};
}

void OutputPane::selectUnit(qsizetype offset, Unit unit)
{
    unit_ = unit;
    origin_ = unitAt(offset, unit);
    setSelection(origin_.first, origin_.second);
}

void OutputPane::extendSelection(qsizetype offset)
{
    if (unit_ == Unit::Character) {
        setSelection(anchor_, offset);
        return;
    }
    const auto [first, last] = unitAt(offset, unit_);
    if (offset < origin_.first)
        setSelection(origin_.second, first);
    else
        setSelection(origin_.first, std::max(last, origin_.second));
}

void OutputPane::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else if (event == QKeySequence::MoveToStartOfLine) {
        horizontalScrollBar()->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfLine) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
    } else {
        QAbstractScrollArea::keyPressEvent(event); // arrows and pages scroll
        return;
    }
    event->accept();
}

void OutputPane::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const qsizetype offset = offsetAt(point);
    dragging_ = true;
    if (tripleClick_.isActive()
        && (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClick_.stop();
        selectUnit(offset, Unit::Line);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        unit_ = Unit::Character;
        setSelection(anchor_, offset);
    } else {
        selectUnit(offset, Unit::Character);
    }
}

void OutputPane::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    dragging_ = true;
    selectUnit(offsetAt(point), Unit::Word);
    // A third press soon after selects the line.
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    tripleClickPoint_ = point;
}

void OutputPane::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls that way.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (!wrap_ && point.x() < 0)
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (!wrap_ && point.x() > viewport()->width())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    extendSelection(offsetAt(point));
}

void OutputPane::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void OutputPane::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == tripleClick_.timerId())
        tripleClick_.stop();
    else
        QAbstractScrollArea::timerEvent(event);
}

QMenu* OutputPane::createStandardContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* copyAction = menu->addAction(tr("&Copy"), this, &OutputPane::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    menu->addSeparator();
    QAction* selectAllAction = menu->addAction(tr("Select All"), this, &OutputPane::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(!text_.isEmpty());
    selectAllAction->setObjectName(QStringLiteral("select-all"));
    return menu;
}

void OutputPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void appendToPane(OutputPane* pane, const QString& piece)
{
    pane->appendText(piece);
}

void setPaneText(OutputPane* pane, const QString& text)
{
    pane->setText(text);
}

void PaneBatch::flush()
{
    if (!text_.isEmpty())
        appendToPane(pane_, text_);
    text_.clear();
}

} // namespace Vantrim
