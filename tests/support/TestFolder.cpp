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

} // namespace Vantrim::test
