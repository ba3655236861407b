#include "FavouritesTable.h"

#include "Controls.h"

#include <iterator>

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
    endResetModel();
}

void FavouritesTable::appendRow(const FavouriteServer& row)
{
    appendRows({row});
}

void FavouritesTable::appendRows(std::vector<FavouriteServer> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    if (rows_.empty())
        rows_ = std::move(rows); // no second copy of a whole file's rows
    else
        rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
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

const QString& FavouritesTable::cell(const FavouriteServer& row, int column)
{
    return column == colName ? row.name : column == colIP ? row.address : row.port;
}

QVariant FavouritesTable::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return cell(rows_[static_cast<size_t>(index.row())], index.column());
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
    if (index.column() == colPort && text.size() > portMaxLength)
        return false;
    cell(rows_[static_cast<size_t>(index.row())], index.column()) = text;
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool FavouritesTable::insertRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    beginInsertRows({}, row, row + count - 1);
    rows_.insert(rows_.begin() + row, static_cast<size_t>(count), FavouriteServer{});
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

} // namespace Vantrim
