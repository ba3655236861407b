#include "Baselines.h"

#include <fstream>
#include <stdexcept>
#include <string>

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

void copyLines(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::string line;
    while (std::getline(in, line))
        out << line << '\n';
    out.close();
    if (!in.eof() || !out)
        throw std::runtime_error("cannot copy " + from.string());
}

} // namespace Vantrim::bench
