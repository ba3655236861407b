#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include "platform/fence/OpenFolder.h"

#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <string>

namespace Vantrim::test {

class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
    // The folder held open, as a job holds the folder it acts in; not open
    // when it cannot be opened.
    platform::OpenFolder open() const;

private:
    QTemporaryDir dir_;
    std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating the parent folders.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The whole content of `path` ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);
// Makes `link` a symbolic link to the folder or file `target`. False where
// the system cannot make one: Wine's CreateSymbolicLinkW makes nothing, and a
// Windows account may lack the right to.
bool makeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link);
bool makeFileLink(const std::filesystem::path& target, const std::filesystem::path& link);

// Every entry below `folder` (relative path in generic form) with the
// content of its files, sorted: equal snapshots mean nothing below changed.
QStringList snapshot(const std::filesystem::path& folder);

} // namespace Vantrim::test

// Skips the rest of a test about links where none can be made.
#define LINK_OR_SKIP(made)                                                                               \
    do {                                                                                                 \
        if (!(made))                                                                                     \
            QSKIP("this system cannot make symbolic links (Wine's CreateSymbolicLinkW makes none)");      \
    } while (false)
