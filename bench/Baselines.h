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

// Deletes a chain of nested folders "d" below `top`, and `top`, knowing its
// shape: down to the bottom a descriptor at a time, then back up with
// openat("..") and unlinkat(AT_REMOVEDIR), nothing listed. Throws when a
// step fails.
void removeChain(const fs::path& top);

// The durable work of a rewrite, done by hand: reads `file` whole, writes it
// to a new file beside it, flushes that to disk, renames it over `file` and
// flushes the folder.
void rewriteDurably(const fs::path& file);

} // namespace Vantrim::bench
