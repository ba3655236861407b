#pragma once
// The in-memory favourites table behind the grid: three text columns,
// "Server Name", "I.P." and "Port", rows in the order loaded or added. The
// grid only shows it sorted; the table keeps its own order. Rows loaded
// from a file are kept as their lines' bytes, a file of 100,000 favourites
// in a few megabytes, and shown through profiles::favouriteFromLine.

#include "profiles/Favourites.h"
#include "profiles/ProfileJobs.h"

#include <QAbstractTableModel>
#include <QString>
#include <QValidator>

#include <functional>
#include <optional>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantrim {

using profiles::FavouriteServer;

class FavouritesTable : public QAbstractTableModel, public profiles::FavouriteRows {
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

    // Every row as the grid shows it.
    std::vector<FavouriteServer> rows() const;
    FavouriteServer row(int row) const;
    void clear();
    // Appends a row as read from a file, whatever the length of its port.
    void appendRow(const FavouriteServer& row);
    // Appends the rows of favourite-server lines read from a file, in one
    // step (an insertion, or a reset when the table is empty): one at a
    // time, the grid above the table would rework its rows for each.
    void appendLines(profiles::FavouriteLines lines);
    // The first row, in the table's order, with a cell that breaks its
    // column's rule (profiles::cellTextAllowed), and that cell's column.
    std::optional<Cell> firstBrokenCell() const override;
    // Writes the favourite-server line of every row (lineFromFavourite) to
    // `out`, in the table's order, up to the first row that firstBrokenCell
    // gives; returns that row's cell, nullopt when every row was written.
    std::optional<Cell> writeLines(profiles::LineOutput& out) const override;
    // The rows as they stand now, apart from the table: what a job on
    // another thread reads while the grid goes on showing (and editing) the
    // table.
    std::shared_ptr<const profiles::FavouriteRows> snapshot() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes the text without line breaks; refuses a "Port" text longer than
    // portMaxLength, and a text that breaks its column's rule.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Empty rows, and rows deleted in the grid.
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

private:
    // A row read from a file is its line, in `lines`, until it is edited:
    // its text is made only for the cells asked for, and written back from
    // the line. An edited or added row holds its text, in `edited`: its
    // length is editedRow and its offset the index there. Loaded rows are
    // the load's spans as they came, taken over without a copy.
    using Row = profiles::FavouriteLines::Span;
    static constexpr std::size_t editedRow = std::size_t(-1);
    static bool isEdited(const Row& row) { return row.length == editedRow; }

    // What the table holds. A snapshot shares it; a change while one does
    // is made to a copy (changing()), so a snapshot costs no copy at all.
    struct Contents {
        // Never changed once made: more lines make a new string.
        std::shared_ptr<const std::string> lines;
        std::vector<Row> rows;
        // The text of the edited and added rows; a row deleted leaves its
        // text here until the table is cleared.
        std::vector<FavouriteServer> edited;

        std::string_view allLines() const { return lines ? std::string_view(*lines) : std::string_view(); }
        std::string_view line(const Row& row) const { return allLines().substr(row.offset, row.length); }
        std::optional<Cell> firstBrokenCell() const;
        std::optional<Cell> writeLines(profiles::LineOutput& out) const;
    };

    class Snapshot;

    static QString& cell(FavouriteServer& row, int column);
    Contents& changing();
    QString cellText(const Row& row, int column) const;
    FavouriteServer rowText(const Row& row) const;

    std::shared_ptr<Contents> contents_ = std::make_shared<Contents>();
};

// The check of a cell editor of `column`, as the user types or pastes:
// characters the column never takes are dropped, a port above 65535 is not
// taken, and `say` gets the column's rule each time. The editor's tool tip and accessible
// description give the rule from the start.
class FavouriteCellValidator : public QValidator {
public:
    FavouriteCellValidator(int column, QWidget* editor, std::function<void(const QString& rule)> say);
    State validate(QString& input, int& position) const override;

private:
    int column_;
    std::function<void(const QString&)> say_;
};

} // namespace Vantrim
