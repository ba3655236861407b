/*
 * Decodes UTF-8 one sequence at a time and encodes code points as UTF-8 or UTF-16. decodeUtf8
 * checks the lead byte, each continuation byte and the final range, and reports a malformed
 * sequence as its first byte with length 1. utf8ToUtf16 walks a string with decodeUtf8 and puts
 * U+FFFD in place of each malformed sequence. utf16ToUtf8 pairs surrogates itself, replaces each
 * lone one with U+FFFD and hands every code point to appendUtf8.
 */
#include "Utf8.h"

namespace Vantrim::platform {

namespace {
bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
} // namespace

Utf8Sequence decodeUtf8(std::string_view bytes, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80)
        return {lead, 1, true};
    // No lead byte of an overlong two-byte form, nothing past U+10FFFF.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                                : 0;
    const Utf8Sequence malformed{lead, 1, false};
    // A sequence running past the end is malformed rather than read out of bounds, and the caller
    // then moves on by one byte.
    if (length == 0 || pos + length > bytes.size())
        return malformed;
    // Keeps the lead byte's payload bits: 5, 4 or 3 of them for lengths 2, 3 and 4.
    char32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[pos + k]);
        if ((next & 0xC0) != 0x80)
            return malformed;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (next & 0x3F);
    }
    // The lead range already keeps two-byte forms above U+007F; here a three-byte form below
    // U+0800 or in the surrogate range is refused, and so is a four-byte form below U+10000 or
    // past U+10FFFF (F4 90 80 80 gives 0x110000).
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return malformed;
    return {c, length, true};
}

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

void appendUtf16(std::u16string& out, char32_t c)
{
    // A code point above U+FFFF becomes a surrogate pair: U+1F600 leaves 0xF600, so D83D DE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (c >> 10));
        out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
}

std::u16string utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    // One unit per byte is always enough, since no sequence yields more UTF-16 units than it has
    // bytes.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Sequence sequence = decodeUtf8(text, pos);
        appendUtf16(out, sequence.valid ? sequence.c : replacementCharacter);
        pos += sequence.length;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units
        // are consumed.
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, replacementCharacter);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

} // namespace Vantrim::platform
