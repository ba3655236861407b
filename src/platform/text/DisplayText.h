#pragma once
// Names and paths as text: a path's bytes as UTF-8 and back, and text from
// disk as the window and the reports show it. Plain standard C++.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Vantrim::platform {

namespace fs = std::filesystem;

// The last component of `path`, as UTF-8 (what the reports call the name).
std::string nameOf(const fs::path& path);

// `path` as UTF-8 text, and back.
std::string pathText(const fs::path& path);
fs::path pathFromText(const std::string& utf8);

// Text from disk or from a file as the window shows it: on one line, and
// never looking like another text. A backslash starts every escape and is
// itself shown as "\\"; line feed, tab and carriage return are "\n", "\t",
// "\r"; other control bytes and each byte that is not valid UTF-8 are
// "\xHH"; C1 controls, bidirectional controls, line and paragraph
// separators and invisible format characters are "\uHHHH" (or
// "\UHHHHHHHH"). Everything else, non-Latin scripts and the joiners that
// some of them need among it, is shown as it is. A text of more than
// displayLimit characters and escapes keeps its start and end around an
// ellipsis (U+2026), so that a huge name cannot stall a list. Display only:
// the jobs keep using the real bytes.
inline constexpr std::size_t displayLimit = 200;
std::string displayText(std::string_view bytes);
// True when displayText gives `bytes` back unchanged without looking
// further: printable ASCII without a backslash, within the limit (what most
// names are), so a report of many thousand names can skip the copy.
bool showsAsItself(std::string_view bytes);

// `path` for display: each name as displayText shows it (each shortened on
// its own), the separators as they are.
std::string displayPath(const fs::path& path);
// The last component of `path` for display.
std::string displayName(const fs::path& path);

} // namespace Vantrim::platform
