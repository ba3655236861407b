#pragma once
// The one UTF-8 codec: decoding one sequence at a time, so that each caller
// decides what a malformed one becomes, and the conversions to and from
// UTF-16. Plain standard C++.

#include <cstddef>
#include <string>
#include <string_view>

namespace Vantrim::platform {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// One sequence of UTF-8: the character and its length in bytes. A sequence
// that is not well-formed (an overlong form, a surrogate, past U+10FFFF,
// cut short, a stray byte) is not valid: then `c` is its first byte and the
// length 1, so a caller always moves forward.
struct Utf8Sequence {
    char32_t c = 0;
    std::size_t length = 1;
    bool valid = false;
};

// The sequence at `pos` of `bytes` (pos < bytes.size()).
Utf8Sequence decodeUtf8(std::string_view bytes, std::size_t pos);

void appendUtf8(std::string& out, char32_t c);
void appendUtf16(std::u16string& out, char32_t c);

// UTF-8 as UTF-16; each malformed sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace Vantrim::platform
