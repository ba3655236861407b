#include "FavouritesTable.h"

#include "Controls.h"

#include <QWidget>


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
    return {};
}

void FavouritesTable::clear()
{
    beginResetModel();
    rows_.clear();
    edited_.clear();
    lines_.reset(); // a whole file's lines: give the memory back once no snapshot holds them
    endResetModel();
}

std::vector<FavouriteServer> FavouritesTable::rows() const
{
    std::vector<FavouriteServer> rows;
    rows.reserve(rows_.size());
    for (const Row& row : rows_)
        rows.push_back(rowText(row));
    return rows;
}

FavouriteServer FavouritesTable::row(int row) const
{
    return rowText(rows_.at(static_cast<std::size_t>(row)));
}

void FavouritesTable::appendRow(const FavouriteServer& row)
{
    const int first = rowCount();
    beginInsertRows({}, first, first);
    edited_.push_back(row);
    rows_.push_back({edited_.size() - 1, editedRow});
    endInsertRows();
}

void FavouritesTable::appendLines(profiles::FavouriteLines lines)
{
    if (lines.spans.empty())
        return;
    // Into an empty table, as a load right after clear(), the rows come as a
    // new table: the grid then sizes its row headers and its sorting layer's
    // mapping in one go instead of fitting 100,000 rows into them.
    const bool wasEmpty = rows_.empty();
    const int first = rowCount();
    if (wasEmpty)
        beginResetModel();
    else
        beginInsertRows({}, first, first + static_cast<int>(lines.spans.size()) - 1);
    const std::size_t base = lines_ ? lines_->size() : 0;
    if (!lines_)
        lines_ = std::make_shared<const std::string>(std::move(lines.bytes));
    else
        lines_ = std::make_shared<const std::string>(*lines_ + lines.bytes);
    if (wasEmpty) {
        rows_ = std::move(lines.spans);
    } else {
        rows_.reserve(rows_.size() + lines.spans.size());
        for (const profiles::FavouriteLines::Span& span : lines.spans)
            rows_.push_back({base + span.offset, span.length});
    }
    if (wasEmpty)
        endResetModel();
    else
        endInsertRows();
}

std::optional<FavouritesTable::Cell> FavouritesTable::firstBrokenCellOf(std::string_view lines, const std::vector<Row>& rows,
                                                                      const std::vector<FavouriteServer>& edited)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const int column = isEdited(row) ? profiles::brokenCell(edited[row.offset])
                                         : profiles::brokenCellOfLine(lineIn(lines, row));
        if (column >= 0)
            return Cell{static_cast<int>(i), column}; // the table's columns are the row's, in order
    }
    return std::nullopt;
}

std::optional<FavouritesTable::Cell> FavouritesTable::writeLinesOf(std::string_view lines, const std::vector<Row>& rows,
                                                                 const std::vector<FavouriteServer>& edited,
                                                                 profiles::LineOutput& out)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        int broken = -1;
        out.lineFrom([&](std::string& text) {
            if (!isEdited(row))
                broken = profiles::appendCheckedFavouriteLine(text, lineIn(lines, row));
            else if ((broken = profiles::brokenCell(edited[row.offset])) < 0)
                text += profiles::lineFromFavourite(edited[row.offset]);
        });
        if (broken >= 0)
            return Cell{static_cast<int>(i), broken};
    }
    return std::nullopt;
}

std::optional<FavouritesTable::Cell> FavouritesTable::firstBrokenCell() const
{
    return firstBrokenCellOf(allLines(), rows_, edited_);
}

std::optional<FavouritesTable::Cell> FavouritesTable::writeLines(profiles::LineOutput& out) const
{
    return writeLinesOf(allLines(), rows_, edited_, out);
}

// A copy of the table's rows and edited texts, sharing its lines.
class FavouritesTable::Snapshot final : public profiles::FavouriteRows {
public:
    Snapshot(std::shared_ptr<const std::string> lines, const std::vector<Row>& rows,
             const std::vector<FavouriteServer>& edited)
        : lines_(std::move(lines)), rows_(rows), edited_(edited)
    {
    }
    std::optional<Cell> firstBrokenCell() const override { return firstBrokenCellOf(text(), rows_, edited_); }
    std::optional<Cell> writeLines(profiles::LineOutput& out) const override
    {
        return writeLinesOf(text(), rows_, edited_, out);
    }

private:
    std::string_view text() const { return lines_ ? std::string_view(*lines_) : std::string_view(); }

    std::shared_ptr<const std::string> lines_;
    std::vector<Row> rows_;
    std::vector<FavouriteServer> edited_;
};

std::shared_ptr<const profiles::FavouriteRows> FavouritesTable::snapshot() const
{
    return std::make_shared<const Snapshot>(lines_, rows_, edited_);
}

std::string_view FavouritesTable::allLines() const
{
    return lines_ ? std::string_view(*lines_) : std::string_view();
}

std::string_view FavouritesTable::line(const Row& row) const
{
    return lineIn(allLines(), row);
}

QString FavouritesTable::cellText(const Row& row, int column) const
{
    if (!isEdited(row))
        return profiles::favouriteCellFromLine(line(row), column);
    const FavouriteServer& text = edited_[row.offset];
    return column == colName ? text.name : column == colIP ? text.address : text.port;
}

FavouriteServer FavouritesTable::rowText(const Row& row) const
{
    return isEdited(row) ? edited_[row.offset] : profiles::favouriteFromLine(line(row));
}

int FavouritesTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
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
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return cellText(rows_[static_cast<size_t>(index.row())], index.column());
}

QVariant FavouritesTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnName(section);
    if (orientation == Qt::Horizontal && role == maxLengthRole && section == colPort)
        return portMaxLength;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags FavouritesTable::flags(const QModelIndex& index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool FavouritesTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const QString text = profiles::withoutLineBreaks(value.toString());
    if ((index.column() == colPort && text.size() > portMaxLength)
        || !profiles::cellTextAllowed(index.column(), text))
        return false;
    Row& row = rows_[static_cast<size_t>(index.row())];
    if (!isEdited(row)) {
        edited_.push_back(rowText(row));
        row = {edited_.size() - 1, editedRow};
    }
    cell(edited_[row.offset], index.column()) = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool FavouritesTable::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    beginInsertRows({}, row, row + count - 1);
    std::vector<Row> added;
    added.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        edited_.emplace_back();
        added.push_back({edited_.size() - 1, editedRow});
    }
    rows_.insert(rows_.begin() + row, added.begin(), added.end());
    endInsertRows();
    return true;
}

bool FavouritesTable::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    endRemoveRows();
    return true;
}

FavouriteCellValidator::FavouriteCellValidator(int column, QWidget* editor, std::function<void(const QString&)> say)
    : QValidator(editor), column_(column), say_(std::move(say))
{
    editor->setToolTip(profiles::cellRule(column));
    editor->setAccessibleDescription(profiles::cellRule(column));
}

QValidator::State FavouriteCellValidator::validate(QString& input, int& position) const
{
    bool dropped = false;
    for (qsizetype i = input.size(); i-- > 0;) {
        if (!profiles::isRefusedCharacter(column_, input[i]))
            continue;
        input.remove(i, 1);
        if (i < position)
            --position;
        dropped = true;
    }
    const bool allowed = profiles::cellTextAllowed(column_, input);
    if (dropped || !allowed)
        say_(profiles::cellRule(column_));
    return allowed ? Acceptable : Invalid;
}

} // namespace Vantrim
