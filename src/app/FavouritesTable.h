#pragma once
// The in-memory favourites table behind the grid: three text columns,
// "Server Name", "I.P." and "Port", rows in the order loaded or added. The
// grid only shows it sorted; the table keeps its own order.

#include "profiles/Favourites.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace Vantrim {

using profiles::FavouriteServer;

class FavouritesTable : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int colName = 0;
    static constexpr int colIP = 1;
    static constexpr int colPort = 2;
    // The longest "Port" text the table takes from an edit.
    static constexpr int portMaxLength = 5;

    explicit FavouritesTable(QObject* parent = nullptr);

    static QString tableName() { return QStringLiteral("Server Favorites"); }
    static QString columnName(int column);

    const std::vector<FavouriteServer>& rows() const { return rows_; }
    void clear();
    // Appends a row as read from a file, whatever the length of its port.
    void appendRow(const FavouriteServer& row);
    // Appends rows as read from a file in one insertion: one at a time, the
    // grid above the table would rework its rows for each.
    void appendRows(std::vector<FavouriteServer> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes the text without line breaks; refuses a "Port" text longer than
    // portMaxLength.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Empty rows, and rows deleted in the grid.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

private:
    static QString& cell(FavouriteServer& row, int column);
    static const QString& cell(const FavouriteServer& row, int column);

    std::vector<FavouriteServer> rows_;
};

} // namespace Vantrim
