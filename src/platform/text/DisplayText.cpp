#include "DisplayText.h"

#include "Utf8.h"

#include <algorithm>
#include <cstdint>

namespace Vantrim::platform {

std::string nameOf(const fs::path& path)
{
    return pathText(path.filename());
}

std::string pathText(const fs::path& path)
{
#ifdef _WIN32
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return path.native(); // bytes as the file system holds them
#endif
}

fs::path pathFromText(const std::string& utf8)
{
#ifdef _WIN32
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return fs::path(utf8);
#endif
}

namespace {

// Characters shown as "\uHHHH": C1 controls, the soft hyphen, bidirectional
// marks, embeddings, overrides and isolates, zero-width spaces, line and
// paragraph separators, invisible operators, the byte-order mark, the
// interlinear annotation marks and the tag characters. The joiners U+200C
// and U+200D stay: Persian, Indic scripts and emoji sequences need them.
bool escapedCodePoint(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x180E || c == 0x200B
           || (c >= 0x200E && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)
           || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

void appendHex(std::string& out, std::uint32_t value, int digits)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// Calls `unit` with each shown piece of `bytes` in turn: one character as
// it is, or one escape.
template <typename Unit>
void forEachDisplayUnit(std::string_view bytes, Unit&& unit)
{
    std::string escape;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        escape.clear();
        if (lead < 0x80) {
            if (lead == '\\')
                escape = "\\\\";
            else if (lead == '\n')
                escape = "\\n";
            else if (lead == '\t')
                escape = "\\t";
            else if (lead == '\r')
                escape = "\\r";
            else if (lead < 0x20 || lead == 0x7F)
                appendHex(escape = "\\x", lead, 2);
            unit(escape.empty() ? bytes.substr(i, 1) : std::string_view(escape));
            ++i;
            continue;
        }
        const Utf8Sequence sequence = decodeUtf8(bytes, i);
        if (!sequence.valid) {
            appendHex(escape = "\\x", lead, 2);
            unit(std::string_view(escape));
            ++i;
            continue;
        }
        const char32_t c = sequence.c;
        const std::size_t length = sequence.length;
        if (escapedCodePoint(c)) {
            if (c > 0xFFFF)
                appendHex(escape = "\\U", c, 8);
            else
                appendHex(escape = "\\u", c, 4);
            unit(std::string_view(escape));
        } else {
            unit(bytes.substr(i, length));
        }
        i += length;
    }
}

} // namespace

bool showsAsItself(std::string_view bytes)
{
    return bytes.size() <= displayLimit && std::all_of(bytes.begin(), bytes.end(), [](char c) {
               return c >= 0x20 && c < 0x7F && c != '\\';
           });
}

std::string displayText(std::string_view bytes)
{
    if (showsAsItself(bytes))
        return std::string(bytes);
    std::size_t units = 0;
    forEachDisplayUnit(bytes, [&units](std::string_view) { ++units; });
    std::string shown;
    if (units <= displayLimit) {
        forEachDisplayUnit(bytes, [&shown](std::string_view unit) { shown += unit; });
        return shown;
    }
    // The start and the end, which often tells names apart (an extension).
    const std::size_t head = displayLimit / 2;
    const std::size_t tail = displayLimit - head - 1;
    std::size_t index = 0;
    forEachDisplayUnit(bytes, [&](std::string_view unit) {
        if (index < head || index >= units - tail)
            shown += unit;
        if (index == head)
            shown += "\xE2\x80\xA6"; // U+2026, the ellipsis
        ++index;
    });
    return shown;
}

std::string displayPath(const fs::path& path)
{
    const std::string text = pathText(path);
#ifdef _WIN32
    // Neither separator can be part of a name on Windows.
    constexpr std::string_view separators = "\\/";
#else
    constexpr std::string_view separators = "/";
#endif
    std::string shown;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        shown += displayText(std::string_view(text).substr(start, end - start));
        if (end == text.size())
            break;
        shown += text[end];
        start = end + 1;
    }
    return shown;
}

std::string displayName(const fs::path& path)
{
    return displayText(nameOf(path));
}

} // namespace Vantrim::platform
