#include "TestFolder.h"

#include <fstream>
#include <sstream>

namespace Vantrim::test {

TestFolder::TestFolder() : path_(dir_.path().toStdString())
{
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

QStringList snapshot(const std::filesystem::path& folder)
{
    QStringList entries;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        entries << QString::fromStdString(it->path().lexically_relative(folder).generic_string() + " "
                                          + readFile(it->path()));
    entries.sort();
    return entries;
}

} // namespace Vantrim::test
