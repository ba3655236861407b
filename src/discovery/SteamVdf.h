#pragma once
// A reader for Steam's text key-value files (libraryfolders.vdf, the
// appmanifest_*.acf files):
//
//   "libraryfolders"
//   {
//       "0"
//       {
//           "path"      "/home/player/.local/share/Steam"
//           "apps"      { "1234" "5678" }
//       }
//   }
//
// Keys and texts are quoted (with \\, \", \n and \t escapes) or bare words;
// `// comments` run to the end of the line; a "[$CONDITION]" after an entry
// is skipped. Plain C++ so the fuzz target can drive it on its own.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantrim::discovery {

struct VdfNode {
    std::string key;
    std::string text;              // the value of a text entry
    std::vector<VdfNode> children; // the entries of an object, in file order
    bool isObject = false;

    // The first child called `key` (compared without regard to ASCII case),
    // or nullptr.
    const VdfNode* find(std::string_view key) const;
    // The text of the first text child called `key`, or nullptr.
    const std::string* textOf(std::string_view key) const;

    bool operator==(const VdfNode&) const = default;
};

// Objects nested deeper than this make the file malformed: a reader on the
// call stack must not be driven arbitrarily deep by a file.
inline constexpr int maxVdfDepth = 64;

// The file's top-level entries as the children of an object without a key;
// nullopt for a malformed file (unbalanced braces, an unterminated string, a
// key without a value, nesting beyond maxVdfDepth).
std::optional<VdfNode> parseVdf(std::string_view text);

} // namespace Vantrim::discovery
