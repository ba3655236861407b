#pragma once
// Favourite servers between a settings file and the favourites table: the
// two port forms, the text of a cell, reading a favourite-server line, and
// the LineHandler that writes the table back.

#include "SettingsFile.h"

#include <QString>

#include <functional>
#include <string_view>
#include <vector>

namespace Vantrim::profiles {

// One favourite server as the grid shows it.
struct FavouriteServer {
    QString name;
    QString address;
    QString port;
    bool operator==(const FavouriteServer&) const = default;
};

// Cell text with each line break (CR LF, CR or LF) replaced by a space: a
// cell is written into a single line of the settings file.
QString withoutLineBreaks(QString text);

// A port as the file stores it, in the form the grid shows, and back. Each
// is the same seven replacements applied in order (for a text of five
// characters or fewer, the length of every form, a lookup that gives the
// same result).
QString shownPort(QString filePort);
QString filePort(QString shownPort);

// The bytes of a field as cell text, and back. Bytes that are not valid
// UTF-8 become U+DC80 to U+DCFF and turn back into the same bytes, so a cell
// the user did not touch is written back byte for byte.
QString cellText(std::string_view bytes);
std::string cellBytes(const QString& text);

// The row that a favourite-server line shows: fields 3, 1 and 2, trimmed,
// the port in shown form. Fields the line lacks are empty.
FavouriteServer favouriteFromLine(std::string_view line);
// One cell of that row: column 0 the name, 1 the address, 2 the port.
QString favouriteCellFromLine(std::string_view line, int column);
// The favourite-server line written for a row.
std::string lineFromFavourite(const FavouriteServer& row);
// Appends lineFromFavourite(favouriteFromLine(line)) to `out`; a line whose
// fields are ASCII goes without making their text.
void appendRewrittenFavouriteLine(std::string& out, std::string_view line);

// What a favourite-server line can hold. A name or an address never holds a
// double quote, which would end its field early and move the fields after
// it, nor a control character (a line break would split the line, a NUL
// corrupt the file). A port is empty or a number from 0 to 65535 in digits
// only, at most portDigits of them. Columns as in favouriteCellFromLine.
inline constexpr qsizetype portDigits = 5;
// The rule of a column as the window says it.
QString cellRule(int column);
// A character that a cell of `column` never takes.
bool isRefusedCharacter(int column, QChar c);
// True when `text` keeps the rule of `column`.
bool cellTextAllowed(int column, QStringView text);
// The first column of `row` (name, address, port) whose text breaks its
// rule; -1 when none does.
int brokenCell(const FavouriteServer& row);
// brokenCell(favouriteFromLine(line)), with a line of ASCII fields checked
// on its bytes.
int brokenCellOfLine(std::string_view line);
// brokenCellOfLine(line), and when that is -1, appendRewrittenFavouriteLine
// too: a line of ASCII fields is looked at once for both.
int appendCheckedFavouriteLine(std::string& out, std::string_view line);

// The favourite-server lines of a settings file, in file order, back to back
// in one buffer.
struct FavouriteLines {
    struct Span {
        std::size_t offset;
        std::size_t length;
    };
    std::string bytes;
    std::vector<Span> spans;

    std::string_view line(std::size_t i) const;
};
// Fills `lines` with those of `settingsFile`, in place of what it held.
SettingsResult loadFavouriteLines(const fs::path& settingsFile, FavouriteLines& lines);
// The favourites of a settings file as rows, in file order.
SettingsResult loadFavourites(const fs::path& settingsFile, std::vector<FavouriteServer>& rows);

// Drops every favourite-server line and writes `favourites` once: after the
// first server-filter line; in a file without one, in place of the first
// favourite-server line; in a file with neither, after the last line.
class FavouritesLineHandler : public LineHandler {
public:
    explicit FavouritesLineHandler(Lines favourites);
    // `writeLines` writes the favourite-server lines where they go, as it
    // makes them, so they are never all held at once.
    explicit FavouritesLineHandler(std::function<void(LineOutput&)> writeLines);
    bool preview(std::string_view line) override;
    void handle(std::string_view line, LineOutput& out) override;
    void end(LineOutput& out) override;

private:
    void writeFavourites(LineOutput& out);

    Lines favourites_;
    std::function<void(LineOutput&)> writeLines_;
    KeywordSearch favouriteSearch_{favouriteKeyword};
    KeywordSearch filterSearch_{filterKeyword};
    bool hasFilterLine_ = false;
    bool written_ = false;
};

} // namespace Vantrim::profiles
