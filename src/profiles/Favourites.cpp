#include "Favourites.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace Vantrim::profiles {

namespace {

// The port forms: a port as the settings file stores it, and the form the
// grid shows.
struct PortForm {
    std::string_view file;
    std::string_view shown;
};
using PortSide = std::string_view PortForm::*;

constexpr std::array<PortForm, 7> portForms{{
    {"29900", "16567"},
    {"29901", "16568"},
    {"29902", "16569"},
    {"16865", "16767"},
    {"29903", "16768"},
    {"29904", "16769"},
    {"29905", "16770"},
}};

// Every form is this long.
constexpr qsizetype portFormLength = 5;
static_assert(std::all_of(portForms.begin(), portForms.end(), [](const PortForm& form) {
    return form.file.size() == portFormLength && form.shown.size() == portFormLength;
}));

// Mapping a port is replacing each form of side `from` by its form of side
// `to`, form by form in table order. A text that is a whole form becomes
// that form's other side and stays so when no later form of side `from` is
// that result: then one lookup of the whole text gives the same.
constexpr bool oneLookupMaps(PortSide from, PortSide to)
{
    for (std::size_t i = 0; i < portForms.size(); ++i) {
        for (std::size_t later = i + 1; later < portForms.size(); ++later) {
            if (portForms[later].*from == portForms[i].*to)
                return false;
        }
    }
    return true;
}
static_assert(oneLookupMaps(&PortForm::file, &PortForm::shown) && oneLookupMaps(&PortForm::shown, &PortForm::file),
              "a port that is a whole form is mapped by one lookup");

// Whether a port as long as the forms is `form`.
bool isPortForm(std::string_view port, std::string_view form)
{
    return std::memcmp(port.data(), form.data(), static_cast<std::size_t>(portFormLength)) == 0;
}

bool isPortForm(QStringView port, std::string_view form)
{
    return std::equal(form.begin(), form.end(), port.begin(),
                      [](char digit, QChar c) { return c == QLatin1Char(digit); });
}

// The first form whose side `side` is the whole of `port`; nullptr when
// none is.
template <typename Port>
const PortForm* findPortForm(Port port, PortSide side)
{
    if (port.size() != static_cast<decltype(port.size())>(portFormLength))
        return nullptr;
    for (const PortForm& form : portForms) {
        if (isPortForm(port, form.*side))
            return &form;
    }
    return nullptr;
}

// The side `side` of `form` as text, made once: a port turned into a form
// shares its text and allocates nothing.
const QString& portFormText(const PortForm& form, PortSide side)
{
    static const auto texts = [] {
        const auto text = [](std::string_view digits) {
            return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
        };
        std::array<std::array<QString, 2>, portForms.size()> made;
        for (std::size_t i = 0; i < portForms.size(); ++i)
            made[i] = {text(portForms[i].file), text(portForms[i].shown)};
        return made;
    }();
    return texts[static_cast<std::size_t>(&form - portForms.data())][side == &PortForm::file ? 0 : 1];
}

// `port` with each form of side `from` replaced by its side `to`.
QString mapPort(QString port, PortSide from, PortSide to)
{
    if (port.size() > portFormLength) {
        for (const PortForm& form : portForms)
            port.replace(portFormText(form, from), portFormText(form, to));
        return port;
    }
    // A text no longer than the forms holds one only when it is that form.
    const PortForm* form = findPortForm(QStringView(port), from);
    return form ? portFormText(*form, to) : port;
}

// A plain port no longer than the forms as the grid writes it back: in the
// form the grid shows it, then in the file's form again. A file form stays
// as it is; a shown form turns into its file form.
std::string_view roundTripShortPort(std::string_view port)
{
    const PortForm* toShown = findPortForm(port, &PortForm::file);
    const std::string_view shown = toShown ? toShown->shown : port;
    const PortForm* toFile = findPortForm(shown, &PortForm::shown);
    return toFile ? toFile->file : shown;
}

// Where a byte that is not part of valid UTF-8 goes in cell text.
constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(QStringView text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    // A low surrogate right after a high one is half of a real character.
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF && !(i > 0 && text[i - 1].isHighSurrogate());
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendUtf8(std::string& bytes, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    bytes.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Cell text decoded one character at a time, each byte that is not part of
// valid UTF-8 escaped.
QString decodeEscaping(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        const platform::Utf8Sequence sequence = platform::decodeUtf8(bytes, i);
        if (!sequence.valid) {
            text += QChar(char16_t(escapeBase + sequence.c));
            ++i;
            continue;
        }
        const char32_t c = sequence.c;
        if (c >= 0x10000) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
        i += sequence.length;
    }
    return text;
}

} // namespace

QString withoutLineBreaks(QString text)
{
    // Most cells hold no line break; those need no copy.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; }))
        return text;
    return text.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString shownPort(QString port)
{
    return mapPort(std::move(port), &PortForm::file, &PortForm::shown);
}

QString filePort(QString port)
{
    return mapPort(std::move(port), &PortForm::shown, &PortForm::file);
}

QString cellText(std::string_view bytes)
{
    const auto size = static_cast<qsizetype>(bytes.size());
    // ASCII is the same text in Latin-1.
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.data(), size);
    // Valid UTF-8 needs no escaping; a leading byte-order mark, which the
    // UTF-8 decoder would drop, goes the long way and stays in the text.
    if (QByteArrayView(bytes.data(), size).isValidUtf8() && !bytes.starts_with("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.data(), size);
    return decodeEscaping(bytes);
}

namespace {

// Appends the bytes of cell text to `bytes` (see cellBytes).
void appendCellBytes(std::string& bytes, QStringView text)
{
    // ASCII, the usual case, byte for byte; anything else from the start
    // again.
    const std::size_t start = bytes.size();
    bytes.resize(start + static_cast<std::size_t>(text.size()));
    char* out = bytes.data() + start;
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    while (unit != end && *unit < 0x80)
        *out++ = static_cast<char>(*unit++);
    if (unit == end)
        return;
    bytes.resize(start);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isEscapedByte(text, i))
            continue;
        appendUtf8(bytes, text.mid(runStart, i - runStart));
        bytes += static_cast<char>(text[i].unicode() - escapeBase);
        runStart = i + 1;
    }
    appendUtf8(bytes, text.mid(runStart));
}

} // namespace

std::string cellBytes(const QString& text)
{
    std::string bytes;
    appendCellBytes(bytes, text);
    return bytes;
}

namespace {

// Writes favourite-server lines for rows, with buffers kept from one row to
// the next.
class FavouriteLineWriter {
public:
    // The line for `row`, valid until the next call.
    std::string_view line(const FavouriteServer& row)
    {
        fieldBytes(address_, withoutLineBreaks(row.address));
        fieldBytes(port_, filePort(withoutLineBreaks(row.port).trimmed()));
        fieldBytes(name_, withoutLineBreaks(row.name));
        line_.clear();
        appendFavouriteServerLine(line_, address_, port_, name_);
        return line_;
    }

private:
    static void fieldBytes(std::string& bytes, const QString& text)
    {
        bytes.clear();
        appendCellBytes(bytes, text);
    }

    std::string address_;
    std::string port_;
    std::string name_;
    std::string line_;
};

} // namespace

FavouriteServer favouriteFromLine(std::string_view line)
{
    auto field = [&](std::size_t i) {
        const std::optional<std::string_view> text = quotedField(line, i);
        return text ? cellText(*text).trimmed() : QString();
    };
    return {field(3), field(1), shownPort(field(2))};
}

QString favouriteCellFromLine(std::string_view line, int column)
{
    // Field 3 holds the name, 1 the address and 2 the port.
    const std::optional<std::string_view> field = quotedField(line, column == 0 ? 3 : column == 1 ? 1 : 2);
    QString text = field ? cellText(*field).trimmed() : QString();
    return column == 2 ? shownPort(std::move(text)) : text;
}

std::string lineFromFavourite(const FavouriteServer& row)
{
    return std::string(FavouriteLineWriter().line(row));
}

namespace {

// Where the first four double quotes of a line are, as quotedField finds
// them; `count` says how many there are in all. `controls` tells whether
// the line holds a control character anywhere.
struct QuotePositions {
    std::size_t at[4] = {};
    std::size_t count = 0;
    bool controls = false;

    void add(std::size_t position)
    {
        if (count < 4)
            at[count] = position;
        ++count;
    }
};

// Lines are looked at eight bytes at a time, as one word.
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;
constexpr std::uint64_t lowBits = ~highBits;

// The high bit of each byte of `word` (all ASCII) that equals `byte`: a
// word XORed with the byte in every place has a zero byte where the word
// holds it. Exact, since no sum carries into the next byte.
std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte)
{
    const std::uint64_t x = word ^ (ones * byte);
    return ~(((x & lowBits) + lowBits) | x) & highBits;
}

// Adds the quotes of the word at `at` of `text` to `quotes`.
void addQuotes(std::string_view text, std::size_t at, std::uint64_t word, QuotePositions& quotes)
{
    const std::uint64_t found = bytesEqual(word, '"');
    // Byte k of the word is the (k + 1)-th byte in memory on a
    // little-endian machine; elsewhere the bytes are looked at one by one.
    if constexpr (std::endian::native == std::endian::little) {
        for (std::uint64_t rest = found; rest != 0; rest &= rest - 1)
            quotes.add(at + static_cast<std::size_t>(std::countr_zero(rest)) / 8);
    } else if (found != 0) {
        for (std::size_t k = 0; k < 8; ++k)
            if (text[at + k] == '"')
                quotes.add(at + k);
    }
}

// True for ASCII text without line breaks, a field of which is its own cell
// text and its own bytes; fills `quotes` on the way. A byte with its high
// bit set is not ASCII.
bool isPlainLine(std::string_view line, QuotePositions& quotes)
{
    // The high bit of each byte of `word` (all ASCII) below the space, or DEL.
    const auto controlBytes = [](std::uint64_t word) {
        return (((word - ones * ' ') & ~word) & highBits) | bytesEqual(word, '\x7F');
    };
    std::size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, line.data() + i, 8);
        if ((word & highBits) != 0)
            return false;
        if (controlBytes(word) != 0) {
            if (bytesEqual(word, '\r') != 0 || bytesEqual(word, '\n') != 0)
                return false;
            quotes.controls = true;
        }
        addQuotes(line, i, word, quotes);
    }
    for (; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c >= 0x80 || c == '\r' || c == '\n')
            return false;
        if (c == '"')
            quotes.add(i);
        quotes.controls = quotes.controls || c < ' ' || c == 0x7F;
    }
    return true;
}

// A field of a plain line trimmed as QString::trimmed trims its text (the
// white space below 128 is the space and TAB to CR).
std::string_view trimmedAscii(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The fields of a plain line (isPlainLine): 1 the address, 2 the port and
// 3 the name, as quotedField finds them (field i follows quote i - 1 and
// runs to the next quote or the line's end; a missing one is empty),
// trimmed. nullopt for any other line.
struct PlainFields {
    std::string_view address;
    std::string_view port;
    std::string_view name;
    bool controls = false; // a control character somewhere in the line
};

std::optional<PlainFields> plainFields(std::string_view line)
{
    QuotePositions quotes;
    if (!isPlainLine(line, quotes))
        return std::nullopt;
    const auto field = [&](std::size_t i) {
        if (i > quotes.count)
            return std::string_view();
        const std::size_t start = quotes.at[i - 1] + 1;
        const std::size_t end = i < quotes.count ? quotes.at[i] : line.size();
        return trimmedAscii(line.substr(start, end - start));
    };
    return PlainFields{field(1), field(2), field(3), quotes.controls};
}

// brokenCell of a plain line's row, on its bytes.
int brokenPlainCell(const PlainFields& fields)
{
    // A plain field holds no quote (quotes end it) and no byte of 128 or
    // more: a control character is below the space or DEL.
    const auto hasControl = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return c < ' ' || c == '\x7F'; });
    };
    if (fields.controls && hasControl(fields.name))
        return 0;
    if (fields.controls && hasControl(fields.address))
        return 1;
    // The port forms are numbers of five digits below 65536 both ways, so
    // the file's port keeps the rule when the shown one does.
    const std::string_view port = fields.port;
    if (port.empty())
        return -1;
    if (port.size() > static_cast<std::size_t>(portDigits)
        || std::any_of(port.begin(), port.end(), [](char c) { return c < '0' || c > '9'; }))
        return 2;
    unsigned value = 0;
    for (const char digit : port)
        value = value * 10 + static_cast<unsigned>(digit - '0');
    return value <= 65535 ? -1 : 2;
}

// Fills `quotes` for `text`; false when a byte of `text` is not printable
// ASCII (the space to '~').
bool scanPrintable(std::string_view text, QuotePositions& quotes)
{
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        // With no high bit set, a byte below the space borrows into its own
        // high bit when the space is taken away, and a byte of 0x7F carries
        // into it when one is added.
        if (((word | (word - ones * ' ') | (word + ones)) & highBits) != 0)
            return false;
        addQuotes(text, i, word, quotes);
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i] - ' ') >= 0x5F)
            return false;
        if (text[i] == '"')
            quotes.add(i);
    }
    return true;
}

// True when `line` is exactly the line appendFavouriteServerLine writes for
// the row it holds, and that row breaks no rule: printable ASCII, four
// quotes where the written form has them, no space at the edges of the
// address or the name, a port of digits below 65536 in its file form (or
// none).
bool isValidWrittenLine(std::string_view line)
{
    const std::size_t addressAt = favouriteLineOpening.size();
    QuotePositions quotes;
    if (!line.starts_with(favouriteLineOpening) || line.size() < addressAt + 5 || !scanPrintable(line, quotes)
        || quotes.count != 4 || quotes.at[3] != line.size() - 1)
        return false;
    // The first quote ends the opening; the address runs to the second,
    // which a space follows; a space comes before the third, and the name
    // runs from there to the last byte.
    const std::size_t addressEnd = quotes.at[1];
    const std::size_t nameQuote = quotes.at[2];
    if (line[addressEnd + 1] != ' ' || line[nameQuote - 1] != ' ' || nameQuote - 1 < addressEnd + 2)
        return false;
    const std::string_view address = line.substr(addressAt, addressEnd - addressAt);
    const std::string_view port = line.substr(addressEnd + 2, nameQuote - 1 - (addressEnd + 2));
    const std::string_view name = line.substr(nameQuote + 1, line.size() - 1 - (nameQuote + 1));
    const auto edgeSpace = [](std::string_view text) { return !text.empty() && (text.front() == ' ' || text.back() == ' '); };
    if (edgeSpace(address) || edgeSpace(name) || port.size() > static_cast<std::size_t>(portDigits))
        return false;
    unsigned value = 0;
    for (const char digit : port) {
        if (digit < '0' || digit > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    return value <= 65535 && roundTripShortPort(port) == port;
}

// Appends the rewritten line of a plain line.
void appendRewrittenPlainLine(std::string& out, const PlainFields& fields, std::string_view line)
{
    // A port of five characters or fewer takes its forms by lookup; a longer
    // one goes through the text the grid would show.
    if (fields.port.size() > static_cast<std::size_t>(portFormLength)) {
        out += lineFromFavourite(favouriteFromLine(line));
        return;
    }
    appendFavouriteServerLine(out, fields.address, roundTripShortPort(fields.port), fields.name);
}

} // namespace

void appendRewrittenFavouriteLine(std::string& out, std::string_view line)
{
    if (const std::optional<PlainFields> fields = plainFields(line))
        appendRewrittenPlainLine(out, *fields, line);
    else
        out += lineFromFavourite(favouriteFromLine(line));
}

int appendCheckedFavouriteLine(std::string& out, std::string_view line)
{
    // A line as this program writes it, the usual case, is checked in a
    // few searches and copied whole.
    if (isValidWrittenLine(line)) {
        out += line;
        return -1;
    }
    // Any other plain line is looked at once for both.
    if (const std::optional<PlainFields> fields = plainFields(line)) {
        const int broken = brokenPlainCell(*fields);
        if (broken < 0)
            appendRewrittenPlainLine(out, *fields, line);
        return broken;
    }
    const FavouriteServer row = favouriteFromLine(line);
    const int broken = brokenCell(row);
    if (broken < 0)
        out += lineFromFavourite(row);
    return broken;
}

QString cellRule(int column)
{
    if (column == 2)
        return QStringLiteral("A Port Is A Number From 0 To 65535");
    return QStringLiteral("A Server Name Or I.P. Cannot Hold A Double Quote Or A Control Character");
}

bool isRefusedCharacter(int column, QChar c)
{
    if (column == 2)
        return c < u'0' || c > u'9';
    return c == u'"' || c.category() == QChar::Other_Control;
}

bool cellTextAllowed(int column, QStringView text)
{
    if (std::any_of(text.begin(), text.end(), [column](QChar c) { return isRefusedCharacter(column, c); }))
        return false;
    return column != 2 || text.isEmpty() || (text.size() <= portDigits && text.toInt() <= 65535);
}

int brokenCell(const FavouriteServer& row)
{
    if (!cellTextAllowed(0, row.name))
        return 0;
    if (!cellTextAllowed(1, row.address))
        return 1;
    return cellTextAllowed(2, row.port) ? -1 : 2;
}

int brokenCellOfLine(std::string_view line)
{
    const std::optional<PlainFields> fields = plainFields(line);
    return fields ? brokenPlainCell(*fields) : brokenCell(favouriteFromLine(line));
}

std::string_view FavouriteLines::line(std::size_t i) const
{
    return std::string_view(bytes).substr(spans[i].offset, spans[i].length);
}

// True when `line` opens as a favourite-server line this program writes
// ("GeneralSettings.addFavouriteServer \""): its command, up to that first
// quote, carries the favourite keyword and no other, so no search is needed.
namespace {

static_assert(favouriteLineOpening.find(favouriteKeyword) != std::string_view::npos
              && favouriteLineOpening.find(favouriteKeyword) > 0
              && favouriteLineOpening.find(filterKeyword) == std::string_view::npos
              && favouriteLineOpening.find('"') == favouriteLineOpening.size() - 1);

bool opensAsWritten(std::string_view line)
{
    return line.starts_with(favouriteLineOpening);
}

} // namespace

// No favourite line is shorter than its keyword, a space and a line break.
constexpr std::size_t minimumFavouriteLine = favouriteKeyword.size() + 2;

SettingsResult loadFavouriteLines(const fs::path& settingsFile, FavouriteLines& lines)
{
    lines.bytes.clear();
    lines.spans.clear();
    SettingsReader reader;
    if (SettingsResult opened = reader.open(settingsFile); opened.outcome != Outcome::Done)
        return opened;
    // Room for the whole file, which the favourite lines never exceed: the
    // system only provides the pages that are written, and the lines are
    // never moved while they grow.
    if (reader.size()) {
        lines.bytes.reserve(static_cast<std::size_t>(*reader.size()));
        // As many spans as a file of the shortest favourite lines could
        // hold; only the pages the spans fill are ever provided.
        lines.spans.reserve(static_cast<std::size_t>(*reader.size()) / minimumFavouriteLine);
    }
    const KeywordSearch favourite(favouriteKeyword);
    const SettingsResult result = reader.forEachLine([&](std::string_view line) {
        if (!opensAsWritten(line) && !favourite.carriedBy(line))
            return;
        lines.spans.push_back({lines.bytes.size(), line.size()});
        lines.bytes += line;
    });
    if (result.outcome != Outcome::Done) {
        lines.bytes.clear();
        lines.spans.clear();
        return result;
    }
    // A file of mostly other lines gives the rest of its room back.
    if (lines.bytes.size() < lines.bytes.capacity() / 2)
        lines.bytes.shrink_to_fit();
    return result;
}

SettingsResult loadFavourites(const fs::path& settingsFile, std::vector<FavouriteServer>& rows)
{
    FavouriteLines lines;
    const SettingsResult result = loadFavouriteLines(settingsFile, lines);
    rows.reserve(rows.size() + lines.spans.size());
    for (std::size_t i = 0; i < lines.spans.size(); ++i)
        rows.push_back(favouriteFromLine(lines.line(i)));
    return result;
}

FavouritesLineHandler::FavouritesLineHandler(Lines favourites) : favourites_(std::move(favourites))
{
}

FavouritesLineHandler::FavouritesLineHandler(std::function<void(LineOutput&)> writeLines)
    : writeLines_(std::move(writeLines))
{
}

bool FavouritesLineHandler::preview(std::string_view line)
{
    // Where the favourites go depends on whether any line is a filter line.
    hasFilterLine_ = filterSearch_.carriedBy(line);
    return !hasFilterLine_;
}

void FavouritesLineHandler::writeFavourites(LineOutput& out)
{
    written_ = true;
    for (const std::string& favourite : favourites_)
        out.line(favourite);
    if (writeLines_)
        writeLines_(out);
}

void FavouritesLineHandler::handle(std::string_view line, LineOutput& out)
{
    // A line that opens as this program writes favourites carries the
    // favourite keyword, and no other, before its first quote.
    const bool writtenOpening = opensAsWritten(line);
    const bool favouriteKeywordHere = writtenOpening || favouriteSearch_.carriedBy(line);
    // Whether a line is a filter line matters until the favourites are
    // written, and for a line that carries both keywords, which is no
    // favourite line: other lines need one search, not two.
    const bool filterLine = !writtenOpening && (favouriteKeywordHere || !written_) && filterSearch_.carriedBy(line);
    const bool favouriteLine = !filterLine && favouriteKeywordHere;
    if (!favouriteLine)
        out.line(line);
    if (!written_ && (filterLine || (favouriteLine && !hasFilterLine_)))
        writeFavourites(out);
}

void FavouritesLineHandler::end(LineOutput& out)
{
    if (!written_)
        writeFavourites(out);
}

} // namespace Vantrim::profiles
