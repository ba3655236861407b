#include "LauncherFiles.h"

#include "platform/fence/AtomicFile.h"
#include "platform/fence/FileSystem.h"

#include <algorithm>

namespace Vantrim::discovery {

using platform::fileExists;

std::vector<fs::path> subfolders(const fs::path& folder)
{
    platform::FileFailure failure;
    auto found = platform::listSubfolders(folder, failure);
    if (failure)
        return {};
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<fs::path> filesEndingIn(const fs::path& folder, std::string_view extension)
{
    platform::FileFailure failure;
    std::vector<fs::path> found;
    for (fs::path& file : platform::listFiles(folder, failure)) {
        if (platform::nameOf(file).ends_with(extension))
            found.push_back(std::move(file));
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::string> readLauncherFile(const fs::path& path)
{
    if (!fileExists(path))
        return std::nullopt;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > maxLauncherFileBytes)
        return std::nullopt;
    std::string bytes;
    if (platform::readWholeFile(path, bytes) || bytes.size() > maxLauncherFileBytes)
        return std::nullopt;
    return bytes;
}

std::optional<fs::path> launcherPath(const std::string& text, const fs::path& home)
{
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    if (text.starts_with("~/"))
        return home / text.substr(2);
    if (!text.starts_with('/'))
        return std::nullopt;
    return fs::path(text);
}

namespace {

// Flow collections nested deeper than this are not handed to the parser,
// which descends them on the call stack.
constexpr int maxYamlFlowDepth = 64;

bool flowDepthWithin(std::string_view text)
{
    int depth = 0;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{') {
            if (++depth > maxYamlFlowDepth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == '\n') {
            quote = 0; // a quote left open does not hide the rest of the file
        }
    }
    return true;
}

} // namespace

std::optional<YAML::Node> readYaml(const fs::path& path)
{
    const auto bytes = readLauncherFile(path);
    if (!bytes || !flowDepthWithin(*bytes))
        return std::nullopt;
    try {
        return YAML::Load(*bytes);
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> yamlText(const YAML::Node& node, const char* key)
{
    try {
        if (!node.IsMap())
            return std::nullopt;
        const YAML::Node value = node[key];
        if (!value.IsDefined() || !value.IsScalar())
            return std::nullopt;
        return value.Scalar();
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

YAML::Node yamlChild(const YAML::Node& node, const char* key)
{
    try {
        if (node.IsMap()) {
            const YAML::Node value = node[key];
            if (value.IsDefined())
                return value;
        }
    } catch (const YAML::Exception&) {
    }
    return YAML::Node(YAML::NodeType::Undefined);
}

} // namespace Vantrim::discovery
