/*
 * Holds the favourites grid's rows in two forms: rows loaded from a file stay as spans into one
 * immutable byte string and are parsed only for the cells asked for, while edited and added rows
 * hold their text in `edited`. Appends and edits go through changing(), which copies the shared
 * Contents whenever a snapshot still holds it, so a job thread reading a snapshot never sees a
 * later edit. Checking and writing lines live in Contents, and both the table and its Snapshot
 * forward to it. FavouriteCellValidator drops refused characters as the user types and hands the
 * column's rule to its callback.
 */
#include "FavouritesTable.h"

#include "Controls.h"

#include <QWidget>

#include <atomic>

namespace Vantrim {

FavouritesTable::FavouritesTable(QObject* parent) : QAbstractTableModel(parent)
{
    setObjectName(QStringLiteral("dataServ"));
}

QString FavouritesTable::columnName(int column)
{
    switch (column) {
    case colName: return QStringLiteral("Server Name");
    case colIP: return QStringLiteral("I.P.");
    case colPort: return QStringLiteral("Port");
    }
    // Any other column has an empty name.
    return {};
}

void FavouritesTable::clear()
{
    beginResetModel();
    // A whole file's lines and rows: the memory goes back once no snapshot
    // holds them.
    contents_ = std::make_shared<Contents>();
    endResetModel();
}

FavouritesTable::Contents& FavouritesTable::changing()
{
    // Only the window's thread makes new holders; a job's thread only lets
    // its snapshot go, so a count of one cannot be out of date. The fence
    // orders that thread's last reads before the changes made here.
    if (contents_.use_count() > 1)
        contents_ = std::make_shared<Contents>(*contents_);
    std::atomic_thread_fence(std::memory_order_acquire);
    return *contents_;
}

std::vector<FavouriteServer> FavouritesTable::rows() const
{
    std::vector<FavouriteServer> rows;
    // Every loaded row is parsed from its line here, so this costs one parse per row.
    rows.reserve(contents_->rows.size());
    for (const Row& row : contents_->rows)
        rows.push_back(rowText(row));
    return rows;
}

FavouriteServer FavouritesTable::row(int row) const
{
    return rowText(contents_->rows.at(static_cast<std::size_t>(row)));
}

void FavouritesTable::appendRow(const FavouriteServer& row)
{
    // The new row's offset is its index in `edited`: with two edited entries already, the row
    // becomes {2, editedRow}.
    const int first = rowCount();
    // Qt must be told before the row count changes, so the insertion is announced before
    // changing() touches the rows.
    beginInsertRows({}, first, first);
    Contents& contents = changing();
    contents.edited.push_back(row);
    contents.rows.push_back({contents.edited.size() - 1, editedRow});
    endInsertRows();
}

void FavouritesTable::appendLines(profiles::FavouriteLines lines)
{
    if (lines.spans.empty())
        return;
    // Into an empty table, as a load right after clear(), the rows come as a
    // new table: the grid then sizes its row headers and its sorting layer's
    // mapping in one go instead of fitting 100,000 rows into them.
    const bool wasEmpty = contents_->rows.empty();
    const int first = rowCount();
    if (wasEmpty)
        beginResetModel();
    else
        beginInsertRows({}, first, first + static_cast<int>(lines.spans.size()) - 1);
    Contents& contents = changing();
    // New spans count from the start of the new bytes, so they are shifted by the old lines'
    // length: with 1000 bytes held, a span at offset 20 becomes 1020.
    const std::size_t base = contents.allLines().size();
    // The held string is never changed in place; concatenation makes a new one, and a snapshot
    // keeps the old one alive.
    if (!contents.lines)
        contents.lines = std::make_shared<const std::string>(std::move(lines.bytes));
    else
        contents.lines = std::make_shared<const std::string>(*contents.lines + lines.bytes);
    if (wasEmpty) {
        contents.rows = std::move(lines.spans);
    } else {
        contents.rows.reserve(contents.rows.size() + lines.spans.size());
        for (const profiles::FavouriteLines::Span& span : lines.spans)
            contents.rows.push_back({base + span.offset, span.length});
    }
    if (wasEmpty)
        endResetModel();
    else
        endInsertRows();
}

std::optional<FavouritesTable::Cell> FavouritesTable::Contents::firstBrokenCell() const
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        // Loaded rows are checked on their line, without making their text.
        const int column = isEdited(row) ? profiles::brokenCell(edited[row.offset]) : profiles::brokenCellOfLine(line(row));
        if (column >= 0)
            return Cell{static_cast<int>(i), column}; // the table's columns are the row's, in order
    }
    return std::nullopt;
}

std::optional<FavouritesTable::Cell> FavouritesTable::Contents::writeLines(profiles::LineOutput& out) const
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        int broken = -1;
        // `broken` is set inside the callback; an edited row with a broken cell appends no text.
        out.lineFrom([&](std::string& text) {
            if (!isEdited(row))
                broken = profiles::appendCheckedFavouriteLine(text, line(row));
            else if ((broken = profiles::brokenCell(edited[row.offset])) < 0)
                text += profiles::lineFromFavourite(edited[row.offset]);
        });
        // Stops at the first broken row; the rows before it have already gone to `out`.
        if (broken >= 0)
            return Cell{static_cast<int>(i), broken};
    }
    return std::nullopt;
}

std::optional<FavouritesTable::Cell> FavouritesTable::firstBrokenCell() const
{
    return contents_->firstBrokenCell();
}

std::optional<FavouritesTable::Cell> FavouritesTable::writeLines(profiles::LineOutput& out) const
{
    return contents_->writeLines(out);
}

// The table's contents as they were when it was taken; later changes to the
// table go to a copy of their own.
class FavouritesTable::Snapshot final : public profiles::FavouriteRows {
public:
    explicit Snapshot(std::shared_ptr<const Contents> contents) : contents_(std::move(contents)) {}
    std::optional<Cell> firstBrokenCell() const override { return contents_->firstBrokenCell(); }
    std::optional<Cell> writeLines(profiles::LineOutput& out) const override { return contents_->writeLines(out); }

private:
    // Holding this pointer keeps the use count above one, so the table's next change goes to a
    // copy.
    std::shared_ptr<const Contents> contents_;
};

std::shared_ptr<const profiles::FavouriteRows> FavouritesTable::snapshot() const
{
    // Each snapshot shares the current Contents, which costs no copy until the table changes.
    return std::make_shared<const Snapshot>(contents_);
}

QString FavouritesTable::cellText(const Row& row, int column) const
{
    if (!isEdited(row))
        return profiles::favouriteCellFromLine(contents_->line(row), column);
    const FavouriteServer& text = contents_->edited[row.offset];
    // Any column other than name and IP reads the port.
    return column == colName ? text.name : column == colIP ? text.address : text.port;
}

FavouriteServer FavouritesTable::rowText(const Row& row) const
{
    return isEdited(row) ? contents_->edited[row.offset] : profiles::favouriteFromLine(contents_->line(row));
}

int FavouritesTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(contents_->rows.size());
}

int FavouritesTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QString& FavouritesTable::cell(FavouriteServer& row, int column)
{
    return column == colName ? row.name : column == colIP ? row.address : row.port;
}

QVariant FavouritesTable::data(const QModelIndex& index, int role) const
{
    // Refuses an index outside the rows before the unchecked vector access below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return cellText(contents_->rows[static_cast<size_t>(index.row())], index.column());
}

QVariant FavouritesTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnName(section);
    // The Port header also answers maxLengthRole with portMaxLength; other roles and sections go
    // to the base class.
    if (orientation == Qt::Horizontal && role == maxLengthRole && section == colPort)
        return portMaxLength;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags FavouritesTable::flags(const QModelIndex& index) const
{
    // Every cell is editable.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool FavouritesTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const QString text = profiles::withoutLineBreaks(value.toString());
    // A "Port" text of six characters, such as "123456", is refused here before the column rule is
    // checked.
    if ((index.column() == colPort && text.size() > portMaxLength)
        || !profiles::cellTextAllowed(index.column(), text))
        return false;
    // changing() comes before the row reference is taken, because a copy made there would leave an
    // earlier reference pointing at the shared contents.
    Contents& contents = changing();
    Row& row = contents.rows[static_cast<size_t>(index.row())];
    // A loaded row's first edit copies its parsed text into `edited` and repoints the row; later
    // edits change that entry.
    if (!isEdited(row)) {
        contents.edited.push_back(rowText(row));
        row = {contents.edited.size() - 1, editedRow};
    }
    cell(contents.edited[row.offset], index.column()) = text;
    // Only the changed cell is reported.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool FavouritesTable::insertRows(int row, int count, const QModelIndex& parent)
{
    // A row equal to rowCount() appends at the end.
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    beginInsertRows({}, row, row + count - 1);
    std::vector<Row> added;
    added.reserve(static_cast<size_t>(count));
    Contents& contents = changing();
    for (int i = 0; i < count; ++i) {
        // Each inserted row starts as an empty FavouriteServer.
        contents.edited.emplace_back();
        added.push_back({contents.edited.size() - 1, editedRow});
    }
    contents.rows.insert(contents.rows.begin() + row, added.begin(), added.end());
    endInsertRows();
    return true;
}

bool FavouritesTable::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    std::vector<Row>& rows = changing().rows;
    // Only the row entries go; their edited text and line bytes stay until clear().
    rows.erase(rows.begin() + row, rows.begin() + row + count);
    endRemoveRows();
    return true;
}

FavouriteCellValidator::FavouriteCellValidator(int column, QWidget* editor, std::function<void(const QString&)> say)
    : QValidator(editor), column_(column), say_(std::move(say))
{
    // The same rule text serves as the editor's tool tip and as its screen-reader description.
    editor->setToolTip(profiles::cellRule(column));
    editor->setAccessibleDescription(profiles::cellRule(column));
}

QValidator::State FavouriteCellValidator::validate(QString& input, int& position) const
{
    bool dropped = false;
    // Walks backwards so a removal never shifts a character still to be checked; each removal
    // before the cursor moves it one left, so "ab#c" with the cursor at 4 and '#' refused becomes
    // "abc" with the cursor at 3.
    for (qsizetype i = input.size(); i-- > 0;) {
        if (!profiles::isRefusedCharacter(column_, input[i]))
            continue;
        input.remove(i, 1);
        if (i < position)
            --position;
        dropped = true;
    }
    const bool allowed = profiles::cellTextAllowed(column_, input);
    // The rule is handed over on every check that drops a character or leaves the text disallowed,
    // not only on the first.
    if (dropped || !allowed)
        say_(profiles::cellRule(column_));
    // Invalid makes the editor refuse the change, so a disallowed text never reaches setData.
    return allowed ? Acceptable : Invalid;
}

} // namespace Vantrim
