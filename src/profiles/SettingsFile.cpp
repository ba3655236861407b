#include "SettingsFile.h"

#include <exception>
#include <optional>

namespace Vantrim::profiles {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 text without its byte-order mark, as UTF-8. A surrogate without its
// partner and a dangling last byte cannot be written in UTF-8; each becomes
// U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    auto unit = [&](std::size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
    };
    const std::size_t units = bytes.size() / 2;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = replacementCharacter;
        }
        appendUtf8(out, c);
    }
    if (bytes.size() % 2)
        appendUtf8(out, replacementCharacter);
    return out;
}

SettingsResult fromFailure(const platform::FileFailure& failure)
{
    return {failure.notFound() ? Outcome::FileNotFound : Outcome::Failed, failure.describe()};
}

// The lines a handler returned, each followed by CR LF.
std::string withLineEnds(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// UTF-16 without a byte-order mark, by the NUL bytes that text in it holds:
// none at the offsets of one parity, at half of the other's or more (the
// high bytes of its ASCII characters). Text in UTF-8 never looks like that;
// read as bytes, such a file would be split inside its characters and come
// back corrupted. nullopt when the bytes do not look like UTF-16. Bytes that
// end in a single-byte CR LF, as every file this program writes does, are
// never taken for UTF-16 (there the two would be one rare character).
std::optional<bool> unmarkedUtf16IsBigEndian(std::string_view bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 || bytes.ends_with("\r\n"))
        return std::nullopt;
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        zeros[i % 2] += bytes[i] == '\0';
    const std::size_t units = bytes.size() / 2;
    if (zeros[0] == 0 && 2 * zeros[1] >= units)
        return false;
    if (zeros[1] == 0 && 2 * zeros[0] >= units)
        return true;
    return std::nullopt;
}

} // namespace

std::string decodeSettingsText(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE"))
        return utf16ToUtf8(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF"))
        return utf16ToUtf8(bytes.substr(2), true);
    if (const std::optional<bool> bigEndian = unmarkedUtf16IsBigEndian(bytes))
        return utf16ToUtf8(bytes, *bigEndian);
    return std::string(bytes);
}

Lines splitLines(std::string_view text)
{
    Lines lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

bool carriesKeyword(std::string_view line, std::string_view keyword)
{
    const std::size_t at = line.find(keyword);
    return at != std::string_view::npos && at > 0;
}

std::vector<std::string> quotedFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t quote = line.find('"'); quote != std::string_view::npos; quote = line.find('"', start)) {
        fields.emplace_back(line.substr(start, quote - start));
        start = quote + 1;
    }
    fields.emplace_back(line.substr(start));
    return fields;
}

std::string favouriteServerLine(std::string_view address, std::string_view port, std::string_view name)
{
    std::string line = "GeneralSettings.addFavouriteServer \"";
    line += address;
    line += "\" ";
    line += port;
    line += " \"";
    line += name;
    line += '"';
    return line;
}

SettingsResult readSettingsLines(const fs::path& path, Lines& lines)
{
    std::string bytes;
    if (platform::FileFailure failure = platform::readWholeFile(path, bytes))
        return fromFailure(failure);
    lines = splitLines(decodeSettingsText(bytes));
    return {};
}

SettingsResult RewriteSettingsFile(const fs::path& path, LineHandler& handler)
{
    fs::path copyPath = path;
    copyPath += "bak";
    platform::ReplacementFile copy(copyPath);
    Lines lines;
    {
        platform::InputFile input;
        if (platform::FileFailure failure = input.open(path))
            return fromFailure(failure);
        if (platform::FileFailure failure = copy.create())
            return fromFailure(failure);
        std::string bytes;
        if (platform::FileFailure failure = input.readAll(bytes))
            return fromFailure(failure);
        lines = splitLines(decodeSettingsText(bytes));
    } // the settings file is closed before it is replaced

    try {
        handler.begin(lines);
        bool first = true;
        auto writeOut = [&](const Lines& out) {
            if (out.empty())
                return platform::FileFailure{};
            std::string text = withLineEnds(out);
            // Text that begins like a byte-order mark would be taken for one
            // when the file is read again; a UTF-8 mark in front keeps it text.
            if (first && (text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFF\xFE")
                          || text.starts_with("\xFE\xFF")))
                text.insert(0, "\xEF\xBB\xBF");
            first = false;
            return copy.write(text);
        };
        for (const std::string& line : lines) {
            if (platform::FileFailure failure = writeOut(handler.handle(line)))
                return fromFailure(failure);
        }
        if (platform::FileFailure failure = writeOut(handler.end()))
            return fromFailure(failure);
    } catch (const std::exception& error) {
        return {Outcome::Failed, error.what()};
    }

    if (platform::FileFailure failure = copy.replace(path))
        return fromFailure(failure);
    return {};
}

} // namespace Vantrim::profiles
