// Reading a settings file over arbitrary bytes: decoding, line splitting,
// the keyword test of the three line kinds and quoted fields.

#include "FuzzSupport.h"
#include "profiles/SettingsFile.h"

#include <algorithm>

using namespace Vantrim;
using namespace Vantrim::fuzz;

namespace {

// The text with every line end (CR LF, CR, LF) made one LF and a last one
// dropped: what the lines joined by LF must give.
std::string normalized(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\r' ? '\n' : text[i];
    }
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = profiles::decodeSettingsText(bytes);

    // Only a byte-order mark or UTF-16 (whose ASCII holds NUL bytes) changes
    // the bytes, and UTF-16 always gives UTF-8.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        FUZZ_REQUIRE(text == bytes.substr(3));
    else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        FUZZ_REQUIRE(isUtf8(text));
    else if (text != bytes)
        FUZZ_REQUIRE(isUtf8(text) && bytes.find('\0') != std::string_view::npos);

    const profiles::Lines lines = profiles::splitLines(text);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        FUZZ_REQUIRE(lines[i].find_first_of("\r\n") == std::string::npos);
        joined += (i ? "\n" : "") + lines[i];
    }
    FUZZ_REQUIRE(lines.empty() ? text.empty() : joined == normalized(text));

    for (const std::string& line : lines) {
        // A keyword counts only in the line's command, the text before its
        // first double quote, and not at the line's first character.
        const std::string_view command = std::string_view(line).substr(0, line.find('"'));
        for (std::string_view keyword : {profiles::favouriteKeyword, profiles::historyKeyword,
                                         profiles::filterKeyword}) {
            const std::size_t at = command.find(keyword);
            FUZZ_REQUIRE(profiles::carriesKeyword(line, keyword) == (at != std::string_view::npos && at > 0));
        }
        // The fields put back together with their double quotes are the line.
        const std::vector<std::string> fields = profiles::quotedFields(line);
        FUZZ_REQUIRE(fields.size() == static_cast<std::size_t>(std::count(line.begin(), line.end(), '"')) + 1);
        std::string rebuilt;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            FUZZ_REQUIRE(fields[i].find('"') == std::string::npos);
            rebuilt += (i ? "\"" : "") + fields[i];
        }
        FUZZ_REQUIRE(rebuilt == line);
    }
    return 0;
}
