#pragma once
// The files and folders of the launchers as discovery reads them: a
// launcher's file may be malformed, huge or not a file at all, and then
// names nothing.

#include "WinePrefixes.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantrim::discovery {

// The immediate subfolders of `folder` sorted by name, so that the order of
// candidates does not depend on the file system; none when it cannot be
// listed.
std::vector<fs::path> subfolders(const fs::path& folder);

// The files of `folder` whose names end in `extension`, sorted by name.
std::vector<fs::path> filesEndingIn(const fs::path& folder, std::string_view extension);

// The bytes of a launcher's file; nullopt when it is not a regular file, is
// larger than maxLauncherFileBytes or cannot be read.
std::optional<std::string> readLauncherFile(const fs::path& path);

// A path as a launcher stores it: absolute, or below the home folder with a
// leading "~/". Anything else (relative, empty, holding NUL) names nothing.
std::optional<fs::path> launcherPath(const std::string& text, const fs::path& home);

// The YAML document of a launcher's file (Lutris, Bottles); nullopt when the
// file names nothing (readLauncherFile), nests flow collections too deep for
// the parser or is no YAML.
std::optional<YAML::Node> readYaml(const fs::path& path);

// The text of `key` in the mapping `node`; nullopt when `node` is not a
// mapping or the value is not a text.
std::optional<std::string> yamlText(const YAML::Node& node, const char* key);

// The value of `key` in the mapping `node`; an undefined node when `node`
// is not a mapping or has no such key.
YAML::Node yamlChild(const YAML::Node& node, const char* key);

} // namespace Vantrim::discovery
