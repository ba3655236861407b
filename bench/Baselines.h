#pragma once
// The plain work each job is compared with: what the file system and the
// standard library do for the same input, with nothing shown.

#include <cstddef>
#include <filesystem>

namespace Vantrim::bench {

namespace fs = std::filesystem;

// Walks everything below `folder` and only counts the entries.
std::size_t countEntries(const fs::path& folder);

// std::filesystem::remove_all of `folder`.
void removeAll(const fs::path& folder);

// Copies `from` to a new file `to` line by line.
void copyLines(const fs::path& from, const fs::path& to);

} // namespace Vantrim::bench
