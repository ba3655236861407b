#include "Favourites.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Vantrim::profiles {

namespace {

// File form, shown form.
constexpr std::array<std::pair<const char*, const char*>, 7> portForms{{
    {"29900", "16567"},
    {"29901", "16568"},
    {"29902", "16569"},
    {"16865", "16767"},
    {"29903", "16768"},
    {"29904", "16769"},
    {"29905", "16770"},
}};

// Where a byte that is not part of valid UTF-8 goes in cell text.
constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(const QString& text, qsizetype i)
{
    const char16_t unit = text[i].unicode();
    // A low surrogate right after a high one is half of a real character.
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF && !(i > 0 && text[i - 1].isHighSurrogate());
}

} // namespace

QString withoutLineBreaks(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString shownPort(QString port)
{
    for (const auto& [file, shown] : portForms)
        port.replace(QLatin1String(file), QLatin1String(shown));
    return port;
}

QString filePort(QString port)
{
    for (const auto& [file, shown] : portForms)
        port.replace(QLatin1String(shown), QLatin1String(file));
    return port;
}

QString cellText(std::string_view bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
            smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            smallest = 0x10000;
        }
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        valid = valid && c >= smallest && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            text += QChar(char16_t(escapeBase + lead));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(char16_t(c));
        }
        i += length;
    }
    return text;
}

std::string cellBytes(const QString& text)
{
    std::string bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isEscapedByte(text, i))
            continue;
        bytes += text.mid(runStart, i - runStart).toStdString();
        bytes += static_cast<char>(text[i].unicode() - escapeBase);
        runStart = i + 1;
    }
    bytes += text.mid(runStart).toStdString();
    return bytes;
}

FavouriteServer favouriteFromLine(std::string_view line)
{
    auto field = [&](std::size_t i) {
        const std::optional<std::string_view> text = quotedField(line, i);
        return text ? cellText(*text).trimmed() : QString();
    };
    return {field(3), field(1), shownPort(field(2))};
}

std::string lineFromFavourite(const FavouriteServer& row)
{
    return favouriteServerLine(cellBytes(withoutLineBreaks(row.address)),
                               cellBytes(filePort(withoutLineBreaks(row.port).trimmed())),
                               cellBytes(withoutLineBreaks(row.name)));
}

SettingsResult loadFavourites(const fs::path& settingsFile, std::vector<FavouriteServer>& rows)
{
    std::string text;
    const SettingsResult result = readSettingsText(settingsFile, text);
    if (result.outcome != Outcome::Done)
        return result;
    for (const std::string_view line : splitLineViews(text)) {
        if (carriesKeyword(line, favouriteKeyword))
            rows.push_back(favouriteFromLine(line));
    }
    return result;
}

FavouritesLineHandler::FavouritesLineHandler(Lines favourites) : favourites_(std::move(favourites))
{
}

void FavouritesLineHandler::begin(const LineViews& lines)
{
    hasFilterLine_ = std::any_of(lines.begin(), lines.end(),
                                 [](std::string_view line) { return carriesKeyword(line, filterKeyword); });
}

void FavouritesLineHandler::writeFavourites(LineOutput& out)
{
    written_ = true;
    for (const std::string& favourite : favourites_)
        out.line(favourite);
}

void FavouritesLineHandler::handle(std::string_view line, LineOutput& out)
{
    const bool filterLine = carriesKeyword(line, filterKeyword);
    const bool favouriteLine = !filterLine && carriesKeyword(line, favouriteKeyword);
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
