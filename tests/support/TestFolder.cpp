#include "TestFolder.h"

#include <QDir>

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Vantrim::test {

// In the system's own form: with a drive letter and backslashes on Windows.
TestFolder::TestFolder() : path_(QDir::toNativeSeparators(dir_.path()).toStdU16String())
{
}

// QDir cannot remove a name that is no valid UTF-8 (the tests make such
// cache folders), so what is inside goes through the program's own walk
// first, which besides never enters a link or a mount point a test left.
TestFolder::~TestFolder()
{
    const platform::OpenFolder folder = open();
    platform::FileFailure failure;
    for (const platform::FolderEntry& entry : folder.list(failure))
        folder.remove(entry);
}

platform::OpenFolder TestFolder::open() const
{
    platform::FileFailure failure;
    return platform::OpenFolder::open(path_, failure);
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

namespace {

bool makeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder)
{
#ifdef _WIN32
    // Developer mode lets an ordinary account make links without elevation.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2; // ..._ALLOW_UNPRIVILEGED_CREATE
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
        return false;
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    if (folder)
        std::filesystem::create_directory_symlink(target, link);
    else
        std::filesystem::create_symlink(target, link);
    return true;
#endif
}

} // namespace

bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    return makeLink(target, link, true);
}

bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
    return makeLink(target, link, false);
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
