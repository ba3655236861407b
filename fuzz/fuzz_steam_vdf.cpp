// The Steam key-value reader over arbitrary files: a tree or nothing, never
// a crash; a tree written back the way Steam writes it reads as the same
// tree.

#include "FuzzSupport.h"
#include "discovery/SteamVdf.h"

#include <algorithm>

using namespace Vantrim;
using discovery::VdfNode;

namespace {

// Wraps text in double quotes and puts a backslash before each backslash and double quote, so a"b
// becomes "a\"b"; the round trip below holds only if parseVdf reads these escapes back.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes each child at `depth` tabs. A value goes on one line as key, two tabs, value. An object
// puts its key and then its braces on lines of their own at that indent, with its children one tab
// deeper.
void write(const VdfNode& object, int depth, std::string& out)
{
    const std::string indent(std::size_t(depth), '\t');
    for (const VdfNode& entry : object.children) {
        out += indent + quoted(entry.key);
        if (entry.isObject) {
            out += "\n" + indent + "{\n";
            write(entry, depth + 1, out);
            out += indent + "}\n";
        } else {
            out += "\t\t" + quoted(entry.text) + "\n";
        }
    }
}

// Leaves add no depth: a root whose only child is an object holding strings gives max(0, 1 + 0) =
// 1.
int depthOf(const VdfNode& node)
{
    int deepest = 0;
    for (const VdfNode& child : node.children) {
        if (child.isObject)
            deepest = std::max(deepest, 1 + depthOf(child));
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto tree = discovery::parseVdf(bytes);
    // Input the reader rejects ends the run here; only a tree goes on to the checks.
    if (!tree)
        return 0;
    FUZZ_REQUIRE(tree->isObject && tree->key.empty());
    FUZZ_REQUIRE(depthOf(*tree) <= discovery::maxVdfDepth);

    std::string written;
    write(*tree, 0, written);
    const auto again = discovery::parseVdf(written);
    FUZZ_REQUIRE(again && *again == *tree);
    return 0;
}
