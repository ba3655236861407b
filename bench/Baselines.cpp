/*
 * Provides the plain baselines the benchmark jobs are timed against: a walk that counts entries, a
 * standard recursive delete, a descriptor-based removal of a known chain of nested folders, and a
 * hand-made durable rewrite. The functions share no state, and removeChain and rewriteDurably
 * throw std::runtime_error when a step fails.
 */
#include "Baselines.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace Vantrim::bench {

std::size_t countEntries(const fs::path& folder)
{
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++count;
    return count;
}

void removeAll(const fs::path& folder)
{
    fs::remove_all(folder);
}

void removeChain(const fs::path& top)
{
    auto check = [&](bool ok) {
        if (!ok)
            throw std::runtime_error("cannot remove the chain " + top.string());
    };
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0);
    int levels = 0;
    // Descends one "d" at a time, holding one descriptor, until openat fails at the bottom;
    // `levels` counts the steps taken.
    for (int next; (next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) >= 0; ++levels) {
        ::close(fd);
        fd = next;
    }
    for (; levels > 0; --levels) {
        // Climbing through ".." avoids building a path, which a deep chain would make longer than
        // the system accepts.
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
        check(fd >= 0 && ::unlinkat(fd, "d", AT_REMOVEDIR) == 0);
    }
    ::close(fd);
    check(::rmdir(top.c_str()) == 0);
}

void rewriteDurably(const fs::path& file)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        bytes = std::move(all).str();
    }
    const fs::path copy = file.string() + ".new";
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
              && ::fsync(fd) == 0;
    // Close runs even after a failed write, and the rename happens only after the data was
    // flushed.
    ok = fd >= 0 && ::close(fd) == 0 && ok && ::rename(copy.c_str(), file.c_str()) == 0;
    const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Flushing the folder makes the rename itself durable.
    ok = ok && folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0)
        ::close(folder);
    if (!ok)
        throw std::runtime_error("cannot rewrite " + file.string());
}

} // namespace Vantrim::bench
