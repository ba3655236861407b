#include "Check.h"

#include "platform/OpenFolder.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace wintest {

namespace {

// Deletes the folder `path` with everything in it as the program deletes,
// paths past MAX_PATH included; what it cannot delete stays.
void removeFolder(const fs::path& path)
{
    Vantrim::platform::FileFailure failure;
    const auto parent = Vantrim::platform::OpenFolder::open(path.parent_path(), failure);
    (void)parent.removeTree(path.filename().native());
}

struct Case {
    const char* name;
    void (*run)();
};

std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}

} // namespace

Registration::Registration(const char* name, void (*run)())
{
    cases().push_back({name, run});
}

void fail(const char* file, int line, const std::string& what)
{
    throw CheckFailed(fs::path(file).filename().string() + ":" + std::to_string(line) + ": " + what);
}

int runAll()
{
    int passed = 0;
    int failed = 0;
    for (const Case& testCase : cases()) {
        std::string failure;
        try {
            testCase.run();
        } catch (const CheckFailed& error) {
            failure = error.what();
        } catch (const std::exception& error) {
            failure = std::string("unexpected exception: ") + error.what();
        }
        if (failure.empty()) {
            ++passed;
            std::printf("PASS   %s\n", testCase.name);
        } else {
            ++failed;
            std::printf("FAIL!  %s: %s\n", testCase.name, failure.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed;
}

TempFolder::TempFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        throw std::runtime_error("no temporary folder");
    path_ = fs::path(temp) / (L"vantrim-" + name + L"-" + std::to_wstring(GetCurrentProcessId()));
    // A leftover of an earlier run may hold paths past MAX_PATH, which the
    // program's own removal handles.
    removeFolder(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder()
{
    // Read-only files would stop the removal on Windows.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    removeFolder(path_);
}

fs::path linkFixtureRoot()
{
    const wchar_t* root = _wgetenv(L"VANTRIM_LINK_FIXTURE");
    if (!root || !*root)
        fail(__FILE__, __LINE__, "VANTRIM_LINK_FIXTURE is not set: run through windows/run-tests.sh");
    return root;
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        fail(__FILE__, __LINE__, "cannot write " + show(path));
}

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(__FILE__, __LINE__, "cannot read " + show(path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<fs::path, std::string> snapshot(const fs::path& folder)
{
    std::map<fs::path, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries[entry.path()] = entry.is_directory() ? "<folder>" : readBytes(entry.path());
    return entries;
}

} // namespace wintest
