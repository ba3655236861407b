#include "Controls.h"

#include "Layout.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace Vantrim {

// The rows of a table followed by one empty row, the new row. What is typed
// into the new row's cells is held here, not in the table, until the row is
// committed: then it becomes one row of the table, all its cells at once,
// and an empty new row follows it. Moving between the new row's cells keeps
// building the same row.
class NewRowModel : public QIdentityProxyModel {
public:
    NewRowModel(QAbstractItemModel* table, QObject* parent) : QIdentityProxyModel(parent)
    {
        setSourceModel(table);
        // A table emptied or loaded anew takes nothing of a row begun before.
        connect(table, &QAbstractItemModel::modelAboutToBeReset, this, [this] { typed_.clear(); });
    }

    int newRow() const { return sourceModel()->rowCount(); }
    bool isNewRow(const QModelIndex& index) const
    {
        return index.isValid() && index.model() == this && index.row() == newRow();
    }
    // Text has been typed into the new row and not yet committed.
    bool hasTypedRow() const
    {
        return std::any_of(typed_.begin(), typed_.end(), [](const QString& text) { return !text.isEmpty(); });
    }

    // Appends the new row's text to the table as one row. False when nothing
    // was typed into it.
    bool commitNewRow()
    {
        if (!hasTypedRow())
            return false;
        // The empty new row that follows shows nothing from the start.
        std::vector<QString> typed = std::exchange(typed_, {});
        QAbstractItemModel* table = sourceModel();
        const int row = table->rowCount();
        if (!table->insertRows(row, 1)) {
            typed_ = std::move(typed);
            return false;
        }
        for (int column = 0; column < int(typed.size()); ++column) {
            if (!typed[std::size_t(column)].isEmpty())
                table->setData(table->index(row, column), typed[std::size_t(column)], Qt::EditRole);
        }
        return true;
    }
    // Forgets what was typed into the new row. False when nothing was.
    bool discardNewRow()
    {
        if (!hasTypedRow())
            return false;
        typed_.clear();
        emit dataChanged(index(newRow(), 0), index(newRow(), columnCount() - 1), {Qt::DisplayRole, Qt::EditRole});
        return true;
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : newRow() + 1;
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid() && row == newRow() && column >= 0 && column < columnCount())
            return createIndex(row, column);
        return QIdentityProxyModel::index(row, column, parent);
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        return isNewRow(child) ? QModelIndex() : QIdentityProxyModel::parent(child);
    }
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override
    {
        return this->index(row, column, parent(index));
    }
    QModelIndex mapToSource(const QModelIndex& index) const override
    {
        return isNewRow(index) ? QModelIndex() : QIdentityProxyModel::mapToSource(index);
    }
    // The empty row has no row of the table behind it: answer for it here,
    // never through the table.
    QModelIndex buddy(const QModelIndex& index) const override
    {
        return isNewRow(index) ? index : QIdentityProxyModel::buddy(index);
    }
    bool hasChildren(const QModelIndex& parent = {}) const override
    {
        return !isNewRow(parent) && QIdentityProxyModel::hasChildren(parent);
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (!isNewRow(index))
            return QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        const QString text = typedText(index.column());
        return role == Qt::DisplayRole && text.isEmpty() ? QVariant() : QVariant(text);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (isNewRow(index))
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
        return QIdentityProxyModel::flags(index);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Vertical && section == newRow() && role == Qt::DisplayRole)
            return QStringLiteral("*");
        if (orientation == Qt::Vertical && section == newRow())
            return {};
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override
    {
        if (!isNewRow(index))
            return QIdentityProxyModel::setData(index, value, role);
        const QString text = value.toString();
        // Leaving an empty cell of the new row without typing changes nothing.
        if (role != Qt::EditRole || text == typedText(index.column()))
            return false;
        // The table would refuse a longer text when the row is committed.
        const QVariant limit = headerData(index.column(), Qt::Horizontal, maxLengthRole);
        if (limit.isValid() && text.size() > limit.toInt())
            return false;
        typed_.resize(std::size_t(columnCount()));
        typed_[std::size_t(index.column())] = text;
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    // A grid commits its model's cache when an edit ends with Return, and
    // when the current row changes during an edit: the new row's moment to
    // become a row of the table.
    bool submit() override
    {
        commitNewRow();
        return QIdentityProxyModel::submit();
    }

private:
    QString typedText(int column) const
    {
        return column >= 0 && std::size_t(column) < typed_.size() ? typed_[std::size_t(column)] : QString();
    }

    std::vector<QString> typed_; // by column; empty until something is typed
};

namespace {

// A cell editor that takes no more characters than its column allows, and
// no character its column's validator drops. Left
// at the start of its text and Right at the end go to the grid, which moves
// to the cell beside, as they do in a desktop grid.
class LimitedEditorDelegate : public QStyledItemDelegate {
public:
    explicit LimitedEditorDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        const QVariant limit = index.model()->headerData(index.column(), Qt::Horizontal, maxLengthRole);
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && limit.isValid())
            line->setMaxLength(limit.toInt());
        if (line && makeValidator)
            line->setValidator(makeValidator(index.column(), line));
        return editor;
    }

    DataGrid::ValidatorMaker makeValidator;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* line = qobject_cast<QLineEdit*>(object);
        if (line && event->type() == QEvent::KeyPress && leavesText(*line, *static_cast<QKeyEvent*>(event))) {
            // The grid's move commits the edit and closes the editor.
            QKeyEvent move(QEvent::KeyPress, static_cast<QKeyEvent*>(event)->key(), Qt::NoModifier);
            QCoreApplication::sendEvent(view_, &move);
            return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    static bool leavesText(const QLineEdit& line, const QKeyEvent& key)
    {
        if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || line.hasSelectedText())
            return false;
        if (key.key() != Qt::Key_Left && key.key() != Qt::Key_Right)
            return false;
        const bool towardsStart = (key.key() == Qt::Key_Left) == (line.layoutDirection() == Qt::LeftToRight);
        return towardsStart ? line.cursorPosition() == 0 : line.cursorPosition() == line.text().size();
    }

    QAbstractItemView* view_;
};

// Sorts the rows above a NewRowModel and keeps its empty row last.
class NewRowLastSort : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // The grid filters nothing; a load of 100,000 rows need not ask for each.
    bool filterAcceptsRow(int, const QModelIndex&) const override { return true; }

    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        // A descending sort asks lessThan(right, left).
        const auto* rows = static_cast<const NewRowModel*>(sourceModel());
        if (rows->isNewRow(left))
            return sortOrder() == Qt::DescendingOrder;
        if (rows->isNewRow(right))
            return sortOrder() == Qt::AscendingOrder;
        return QSortFilterProxyModel::lessThan(left, right);
    }
};

// The grid's table view. Tab and Shift+Tab move from cell to cell, in an
// editor as well; from the last cell Tab, and from the first Shift+Tab,
// leave the grid for the next or the previous control, so the keyboard is
// never held in it. Escape outside an editor forgets a new row begun (in an
// editor, Escape undoes that cell's edit only).
class GridView : public QTableView {
public:
    GridView(QWidget* parent, std::function<bool()> discardNewRow)
        : QTableView(parent), discardNewRow_(std::move(discardNewRow))
    {
    }

protected:
    bool focusNextPrevChild(bool next) override
    {
        if (tabKeyNavigation() && atEdge(next))
            return QWidget::focusNextPrevChild(next);
        return QTableView::focusNextPrevChild(next);
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        if ((next || hint == QAbstractItemDelegate::EditPreviousItem) && atEdge(next)) {
            QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
            QWidget::focusNextPrevChild(next);
            return;
        }
        QTableView::closeEditor(editor, hint);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && state() != EditingState
            && discardNewRow_()) {
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    // The current cell is the grid's last one (`next`) or its first.
    bool atEdge(bool next) const
    {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return false;
        const int row = verticalHeader()->visualIndex(current.row());
        const int column = horizontalHeader()->visualIndex(current.column());
        if (!next)
            return row == 0 && column == 0;
        return row == model()->rowCount(rootIndex()) - 1 && column == model()->columnCount(rootIndex()) - 1;
    }

    std::function<bool()> discardNewRow_;
};

} // namespace

TabControl::TabControl(QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)), pages_(new QStackedWidget(this))
{
    bar_->setObjectName(QStringLiteral("tabMainHeaders"));
    pages_->setObjectName(QStringLiteral("tabMainPages"));
    // Flat buttons: no tab-shaped frame, no base line under the strip.
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { border: 1px solid palette(mid); padding: 3px 5px; margin: 2px 1px;"
        " background: palette(button); color: palette(button-text); }"
        "QTabBar::tab:selected { background: palette(light); border-color: palette(shadow); }"));

    resize(designSize);
    auto* layout = new AnchorLayout(this, designSize);
    // The control reaches 8 pixels past the window's sides; the strip starts
    // inside the visible part.
    layout->add(bar_, QRect(8, 0, designSize.width() - 16, pageArea.top()), AnchorTopLeftRight);
    layout->add(pages_, pageArea, AnchorAll);

    connect(bar_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // A mouse press on a header reports the click first and then changes the
    // page; the change it makes is that click's, not a second choice.
    connect(bar_, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index < 0)
            return;
        clicked_ = index;
        emit pageChosen();
    });
    // Every other change of the strip's page is the user's: the strip's own
    // arrow keys and wheel, the shortcuts below, and the press action of a
    // page tab's accessible interface, which sets the strip's page directly.
    // A stale clicked_ names the page that was current, which a change
    // never goes to.
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        const bool byClick = index == clicked_;
        clicked_ = -1;
        if (!byClick && !ownChange_)
            emit pageChosen();
    });

    // Tab and Shift+Tab on the strip enter the current page.
    bar_->installEventFilter(this);

    // The page keys of a tabbed window, wherever the focus is in the control.
    const auto shortcut = [this](const QList<QKeySequence>& keys, int step) {
        auto* keysHere = new QShortcut(this);
        keysHere->setKeys(keys);
        keysHere->setContext(Qt::WidgetWithChildrenShortcut);
        connect(keysHere, &QShortcut::activated, this, [this, step] { stepPage(step); });
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
              QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
             -1);
}

void TabControl::addPage(QWidget* page, const QString& header)
{
    page->resize(pageArea.size());
    // A screen reader names the page by its header's words.
    qsizetype wordsStart = 0;
    while (wordsStart < header.size() && header.at(wordsStart).isSpace())
        ++wordsStart;
    page->setAccessibleName(header.mid(wordsStart));
    pages_->addWidget(page);
    // The first page becomes current as it is added.
    const QScopedValueRollback own(ownChange_, true);
    bar_->addTab(header);
}

void TabControl::stepPage(int step)
{
    const int pages = count();
    if (pages <= 1)
        return;
    bar_->setCurrentIndex((currentIndex() + step + pages) % pages);
    // A page key pressed inside a page enters the new page at its first
    // control, whatever control of it last had the focus.
    if (!bar_->hasFocus()) {
        if (QWidget* first = pageEnd(false))
            first->setFocus(Qt::OtherFocusReason);
    }
}

bool TabControl::eventFilter(QObject* watched, QEvent* event)
{
    // Tab on the strip goes to the page's first control and Shift+Tab to its
    // last, whatever else the window's focus chain holds between the page
    // and the strip (the inner parts a page's tab order leaves behind).
    if (watched == bar_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier;
        const bool backward = (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab)
            && modifiers == Qt::ShiftModifier;
        if (forward || backward) {
            if (QWidget* control = pageEnd(backward)) {
                control->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* TabControl::pageEnd(bool last) const
{
    QWidget* page = currentPage();
    if (!page)
        return nullptr;
    if (const auto* stops = dynamic_cast<const TabStops*>(page))
        return stops->tabStop(last);
    // A control that takes Tab itself, not through another (a container
    // handing its focus on, a view's viewport), and not part of such a
    // control (a cell editor, a drop-down list's edit field).
    const auto takesTab = [](const QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
    };
    const auto isStop = [&](const QWidget* widget) {
        if (!page->isAncestorOf(widget) || !takesTab(widget) || !widget->isVisible() || !widget->isEnabled())
            return false;
        for (const QWidget* outer = widget->parentWidget(); outer != page; outer = outer->parentWidget()) {
            if (takesTab(outer))
                return false;
        }
        return true;
    };
    QWidget* found = nullptr;
    for (QWidget* widget = page->nextInFocusChain(); widget != page; widget = widget->nextInFocusChain()) {
        if (!isStop(widget))
            continue;
        found = widget;
        if (!last)
            break;
    }
    return found;
}

int TabControl::count() const
{
    return bar_->count();
}

int TabControl::currentIndex() const
{
    return bar_->currentIndex();
}

void TabControl::setCurrentIndex(int index)
{
    const QScopedValueRollback own(ownChange_, true);
    bar_->setCurrentIndex(index);
}

QWidget* TabControl::page(int index) const
{
    return pages_->widget(index);
}

QWidget* TabControl::currentPage() const
{
    return pages_->currentWidget();
}

DataGrid::DataGrid(const QString& captionText, QWidget* parent)
    : QFrame(parent), caption_(new QLabel(captionText, this)),
      view_(new GridView(this, [this] { return discardNewRow(); }))
{
    caption_->setObjectName(QStringLiteral("tblFavsCaption"));
    view_->setObjectName(QStringLiteral("tblFavsView"));
    // A screen reader names the grid and its container by the caption's
    // words.
    setAccessibleName(captionText.trimmed());
    view_->setAccessibleName(captionText.trimmed());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption_);
    layout->addWidget(view_, 1);
    setFocusProxy(view_);
    // The grid takes its place in its page's tab order as one control: a
    // container without a focus policy is left out of the order, and the
    // view would then stand wherever it was made instead.
    setFocusPolicy(view_->focusPolicy());

    view_->setItemDelegate(new LimitedEditorDelegate(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* remove = new QAction(tr("Delete"), view_);
    remove->setObjectName(QStringLiteral("tblFavsDelete"));
    remove->setShortcut(QKeySequence::Delete);
    // Only while the grid itself has the focus: in a cell editor the key
    // deletes text.
    remove->setShortcutContext(Qt::WidgetShortcut);
    connect(remove, &QAction::triggered, this, &DataGrid::deleteSelectedRows);
    view_->addAction(remove);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);

    // A new row begun is committed as the focus goes to a control outside
    // the grid (not as the window merely loses the focus).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inGrid = [this](QWidget* widget) { return widget == view_ || view_->isAncestorOf(widget); };
        if (old && now && inGrid(old) && !inGrid(now))
            commitNewRow();
    });
}

void DataGrid::setEditorValidator(ValidatorMaker make)
{
    static_cast<LimitedEditorDelegate*>(view_->itemDelegate())->makeValidator = std::move(make);
}

void DataGrid::setModel(QAbstractItemModel* model)
{
    model_ = model;
    withNewRow_ = new NewRowModel(model, this);
    sorted_ = new NewRowLastSort(this);
    sorted_->setSourceModel(withNewRow_);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    view_->setModel(sorted_);
    // Unsorted until a header is clicked; a third click returns to the
    // table's own order.
    view_->horizontalHeader()->setSortIndicatorClearable(true);
    view_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    view_->setSortingEnabled(true);

    // Leaving the new row commits it, as a desktop grid does: to another row
    // by the arrow keys, Tab or the mouse. An edit ending with Return, or
    // closed by the move to another row, commits it through the model's
    // submit(); this covers the moves made with no editor open.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex& previous) {
                if (withNewRow_->isNewRow(sorted_->mapToSource(previous)))
                    commitNewRow();
            });
}

bool DataGrid::commitNewRow()
{
    return withNewRow_ && withNewRow_->commitNewRow();
}

bool DataGrid::discardNewRow()
{
    return withNewRow_ && withNewRow_->discardNewRow();
}

void DataGrid::deleteSelectedRows()
{
    std::vector<int> rows;
    for (const QModelIndex& selected : view_->selectionModel()->selectedRows()) {
        const QModelIndex row = withNewRow_->mapToSource(sorted_->mapToSource(selected));
        if (row.isValid())
            rows.push_back(row.row());
    }
    // From the last row up, so the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows)
        model_->removeRows(row, 1);
}

} // namespace Vantrim
