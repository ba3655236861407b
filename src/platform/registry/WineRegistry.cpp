#include "WineRegistry.h"

#include "platform/fence/AtomicFile.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

// Wine keeps each registry hive as a text file:
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to REGISTRY\\Machine
//   #arch=win64
//
//   [Software\\Wow6432Node\\Some Key] 1797061441
//   #time=1dd8a0c8e0efea8
//   "Name"="C:\\Some\\Path"
//   "Expand"=str(2):"%SystemRoot%\\temp"
//   "Number"=dword:00000001
//   "Blob"=hex:01,02,03,04
//
// Long hex data goes on over indented lines, each line but the last ending in
// a backslash. Key paths and strings use C-like escapes; characters outside
// ASCII are either written as \xNNNN (UTF-16 code units) or as raw UTF-8.

namespace Vantrim::platform {

namespace {

constexpr std::string_view fileHeader = "WINE REGISTRY Version 2";

// One character of raw UTF-8 at `pos`, moving past it; a malformed
// sequence yields U+FFFD and consumes one byte.
char32_t decodeAt(std::string_view text, std::size_t& pos)
{
    const Utf8Sequence sequence = decodeUtf8(text, pos);
    pos += sequence.length;
    return sequence.valid ? sequence.c : replacementCharacter;
}

// Upper case of one UTF-16 unit for name comparison: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic; other characters compare as they are.
char16_t foldCase(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? char16_t(c - 0x20) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F)
            return c;
        const bool oddIsLower = (c < 0x138) || (c > 0x149 && c < 0x178);
        if (oddIsLower)
            return (c & 1) ? char16_t(c - 1) : c;
        return (c & 1) ? c : char16_t(c - 1);
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    return c;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an escaped string from `pos` up to the unescaped `terminator`, which
// is consumed. nullopt when the line ends first.
std::optional<std::u16string> parseEscaped(std::string_view line, std::size_t& pos, char terminator)
{
    std::u16string out;
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == terminator) {
            ++pos;
            return out;
        }
        if (c != '\\') {
            appendUtf16(out, decodeAt(line, pos));
            continue;
        }
        if (++pos >= line.size())
            return std::nullopt;
        const char e = line[pos++];
        switch (e) {
        case 'a': out += u'\a'; break;
        case 'b': out += u'\b'; break;
        case 'e': out += char16_t(0x1B); break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'v': out += u'\v'; break;
        case 'x': {
            unsigned value = 0;
            int digits = 0;
            for (; digits < 4 && pos < line.size() && hexDigit(line[pos]) >= 0; ++digits, ++pos)
                value = value * 16 + unsigned(hexDigit(line[pos]));
            out += digits ? char16_t(value) : u'x';
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned value = unsigned(e - '0');
                for (int digits = 1; digits < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7';
                     ++digits, ++pos)
                    value = value * 8 + unsigned(line[pos] - '0');
                out += char16_t(value);
            } else {
                // \\, \", \[, \] and anything unknown stand for the character itself.
                --pos;
                appendUtf16(out, decodeAt(line, pos));
            }
        }
    }
    return std::nullopt;
}

// Registry strings end at the first NUL, as a program reading them would see.
std::string textUpToNul(std::u16string_view text)
{
    return utf16ToUtf8(text.substr(0, text.find(u'\0')));
}

// The comma-separated bytes of a hex value as UTF-16LE text; nullopt on
// anything that is not a hex byte. Wine writes strings in this form when
// they lack their terminating NUL.
std::optional<std::u16string> parseHexText(std::string_view bytes)
{
    std::u16string out;
    int low = -1;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        if (c == ',' || c == ' ' || c == '\t') {
            ++pos;
            continue;
        }
        if (pos + 1 >= bytes.size() || hexDigit(c) < 0 || hexDigit(bytes[pos + 1]) < 0)
            return std::nullopt;
        const int byte = hexDigit(c) * 16 + hexDigit(bytes[pos + 1]);
        pos += 2;
        if (low < 0) {
            low = byte;
        } else {
            out += char16_t(low | (byte << 8));
            low = -1;
        }
    }
    return out;
}

std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Splits the file into lines, without their "\n" or "\r\n".
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    bool next(std::string_view& line)
    {
        if (pos_ >= text_.size())
            return false;
        const std::size_t end = std::min(text_.find('\n', pos_), text_.size());
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The text of one value line's data, e.g. `"text"`, `str(2):"text"` or
// `hex(1):41,00`; nullopt for data that is not text. `reader` supplies the
// continuation lines of hex data ending in a backslash.
std::optional<std::string> parseTextData(std::string_view data, LineReader& reader)
{
    constexpr std::string_view expandPrefix = "str(2):";
    constexpr std::string_view sz1Prefix = "str(1):";
    if (data.starts_with(expandPrefix))
        data.remove_prefix(expandPrefix.size());
    else if (data.starts_with(sz1Prefix))
        data.remove_prefix(sz1Prefix.size());

    if (data.starts_with('"')) {
        std::size_t pos = 1;
        const auto text = parseEscaped(data, pos, '"');
        if (!text || !trimRight(data.substr(pos)).empty())
            return std::nullopt;
        return textUpToNul(*text);
    }

    // Gather continuation lines even for data that is not text, so that they
    // are not read as values.
    std::string joined(trimRight(data));
    std::string_view line;
    while (joined.ends_with('\\')) {
        if (!reader.next(line))
            return std::nullopt; // the file ended inside the value
        joined.pop_back();
        joined += trimRight(line);
    }
    constexpr std::string_view hexSz = "hex(1):";
    constexpr std::string_view hexExpandSz = "hex(2):";
    if (!joined.starts_with(hexSz) && !joined.starts_with(hexExpandSz))
        return std::nullopt;
    const auto text = parseHexText(std::string_view(joined).substr(hexSz.size()));
    if (!text)
        return std::nullopt;
    return textUpToNul(*text);
}

// The key path asked for, with runs of backslashes made single and any at
// either end dropped, as UTF-16.
std::u16string normalizeKey(std::string_view key)
{
    std::string cleaned;
    for (const char c : key) {
        if (c == '\\' && (cleaned.empty() || cleaned.back() == '\\'))
            continue;
        cleaned += c;
    }
    if (!cleaned.empty() && cleaned.back() == '\\')
        cleaned.pop_back();
    return utf8ToUtf16(cleaned);
}

// A registry file that cannot be read (missing, not a regular file, too
// large, a read error) counts as holding no values; unreadable() says why.
std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::string text;
    if (readRegistryFile(path, text))
        return std::nullopt;
    return text;
}

std::filesystem::path hiveFile(const std::filesystem::path& prefix, RegistryRoot root)
{
    return prefix / (root == RegistryRoot::CurrentUser ? "user.reg" : "system.reg");
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool isDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The components of `text` split at either separator, with "." and ".."
// resolved as Windows resolves them: ".." at the root stays at the root.
std::vector<std::string> resolvedComponents(std::string_view text)
{
    std::vector<std::string> components;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !isSeparator(text[end]))
            ++end;
        const std::string_view component = text.substr(pos, end - pos);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        pos = end + 1;
    }
    return components;
}

// `root` followed by the resolved components of `rest`; a separator at the
// end of `rest` is kept, and the root alone ends in one.
std::filesystem::path below(std::filesystem::path root, std::string_view rest)
{
    const std::vector<std::string> components = resolvedComponents(rest);
    if (components.empty())
        return root / "";
    for (const std::string& component : components)
        root /= component;
    if (isSeparator(rest.back()))
        root /= "";
    return root;
}

// Splits the first component off `rest`, with the separator after it.
std::string_view takeComponent(std::string_view& rest)
{
    const std::size_t end = std::size_t(std::find_if(rest.begin(), rest.end(), isSeparator) - rest.begin());
    const std::string_view component = rest.substr(0, end);
    rest.remove_prefix(std::min(rest.size(), end + 1));
    return component;
}

// A share's server or name: a plain component, never "." or "..".
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != "..";
}

bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// True when `text` holds `wanted` at `at`, ASCII case ignored.
bool holdsNoCase(std::string_view text, std::size_t at, std::string_view wanted)
{
    if (text.size() - at < wanted.size())
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (lowerAscii(text[at + i]) != lowerAscii(wanted[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> findWineRegistryValue(std::string_view fileText, std::string_view key,
                                                 std::string_view name)
{
    LineReader reader(fileText);
    std::string_view line;
    if (!reader.next(line) || trimRight(line) != fileHeader)
        return std::nullopt;

    const std::u16string wantedKey = normalizeKey(key);
    const std::u16string wantedName = utf8ToUtf16(name);
    bool inKey = false;
    while (reader.next(line)) {
        if (line.starts_with('[')) {
            if (inKey)
                return std::nullopt; // only the first copy of a key counts
            std::size_t pos = 1;
            const auto header = parseEscaped(line, pos, ']');
            inKey = header && equalNoCase(*header, wantedKey);
            continue;
        }
        if (!inKey)
            continue;

        std::optional<std::u16string> valueName;
        std::size_t pos = 0;
        if (line.starts_with("@=")) {
            valueName.emplace();
            pos = 1;
        } else if (line.starts_with('"')) {
            pos = 1;
            valueName = parseEscaped(line, pos, '"');
            if (!valueName || pos >= line.size() || line[pos] != '=')
                continue;
        } else {
            continue;
        }
        const std::string_view data = line.substr(pos + 1);
        const bool wanted = equalNoCase(*valueName, wantedName);
        // Parse even unwanted values, to step over their continuation lines.
        auto text = parseTextData(data, reader);
        if (wanted)
            return text;
    }
    return std::nullopt;
}

std::optional<std::string> scanWineRegistryValue(std::string_view file, std::string_view key,
                                                 std::string_view name)
{
    std::string header = "[";
    for (const char c : key)
        header += c == '\\' ? std::string("\\\\") : std::string(1, c);
    header += ']';
    // '[' opens little but the key lines, so this walk goes in long strides.
    for (std::size_t at = file.find('['); at != std::string_view::npos; at = file.find('[', at + 1)) {
        if (at == 0 || file[at - 1] != '\n' || !holdsNoCase(file, at, header))
            continue;
        const std::size_t firstLineEnd = std::min(file.find('\n'), at);
        const std::size_t sectionEnd = std::min(file.find("\n[", at), file.size());
        std::string section(file.substr(0, firstLineEnd + 1));
        section += file.substr(at, sectionEnd - at);
        return findWineRegistryValue(section, key, name);
    }
    return std::nullopt;
}

WineRegistry::WineRegistry(std::filesystem::path prefix) : prefix_(std::move(prefix)) {}

std::filesystem::path WineRegistry::defaultPrefix()
{
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        return prefix;
    std::filesystem::path home;
    if (const char* env = std::getenv("HOME"); env && *env)
        home = env;
    else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        home = user->pw_dir;
    return home / ".wine";
}

std::optional<std::string> WineRegistry::readText(RegistryRoot root, std::string_view key,
                                                  std::string_view name) const
{
    const auto file = readFile(hiveFile(prefix_, root));
    if (!file)
        return std::nullopt;

    // A 64-bit prefix keeps the keys of 32-bit programs under Wow6432Node.
    if (root == RegistryRoot::LocalMachine) {
        const std::u16string normalized = normalizeKey(key);
        constexpr std::u16string_view software = u"Software\\";
        if (startsWithNoCase(normalized, software) &&
            !startsWithNoCase(normalized.substr(software.size()), u"Wow6432Node\\")) {
            const std::string redirected =
                "Software\\Wow6432Node\\" + utf16ToUtf8(normalized.substr(software.size()));
            if (auto text = findWineRegistryValue(*file, redirected, name))
                return text;
        }
    }
    return findWineRegistryValue(*file, key, name);
}

FileFailure WineRegistry::unreadable(RegistryRoot root) const
{
    std::string bytes;
    FileFailure failure = readRegistryFile(hiveFile(prefix_, root), bytes);
    return failure.notFound() ? FileFailure() : failure;
}

std::filesystem::path WineRegistry::toLocalPath(const std::string& text) const
{
    if (text.starts_with('/'))
        return text;

    std::string_view rest = text;
    bool share = false;
    if (rest.size() >= 4 && isSeparator(rest[0]) && isSeparator(rest[1]) && (rest[2] == '?' || rest[2] == '.')
        && isSeparator(rest[3])) {
        // "\\?\" and "\\.\" only say the rest is taken as it stands.
        rest.remove_prefix(4);
        share = holdsNoCase(rest, 0, "UNC") && rest.size() > 3 && isSeparator(rest[3]);
        if (share)
            rest.remove_prefix(4);
    } else if (rest.size() >= 2 && isSeparator(rest[0]) && isSeparator(rest[1])) {
        rest.remove_prefix(2);
        share = true;
    }

    if (share) {
        // "\\server\share\rest": Wine keeps shares below dosdevices/unc,
        // and the share is the root ".." stops at.
        const std::string_view server = takeComponent(rest);
        const std::string_view name = takeComponent(rest);
        if (!isPlainName(server) || !isPlainName(name))
            return {};
        return below(prefix_ / "dosdevices" / "unc" / std::string(server) / std::string(name), rest);
    }
    if (rest.size() >= 2 && isDriveLetter(rest[0]) && rest[1] == ':') {
        const char drive[] = {char(rest[0] | 0x20), ':', '\0'};
        return below(prefix_ / "dosdevices" / drive, rest.substr(2));
    }
    return {};
}

FileFailure readRegistryFile(const std::filesystem::path& path, std::string& bytes)
{
    bytes.clear();
    // The type is checked before opening: opening a device may act on it,
    // and reading one (/dev/zero) never ends.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec)
        return {FileOp::OpenRead, path, ec};
    if (!std::filesystem::is_regular_file(status))
        return {FileOp::OpenRead, path, refusalError(Refusal::NotARegularFile)};
    InputFile file;
    if (FileFailure failure = file.open(path))
        return failure;
    // Again on the open file, which may not be the one looked at.
    const std::optional<std::uint64_t> size = file.regularSize();
    if (!size)
        return {FileOp::OpenRead, path, refusalError(Refusal::NotARegularFile)};
    if (*size > maxRegistryFileBytes)
        return {FileOp::Read, path, std::make_error_code(std::errc::file_too_large)};
    bytes.reserve(std::size_t(*size));
    return file.readAll(bytes, maxRegistryFileBytes);
}

} // namespace Vantrim::platform
