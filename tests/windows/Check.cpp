/*
 * Runs the registered Windows checks and gives them helpers. Each Registration adds a case to one
 * static list, and runAll runs the chosen ones, turning exceptions into FAIL lines and returning
 * the failure count. TempFolder makes a per-process folder and removes it through the program's
 * own OpenFolder removal. Probes tell whether handles honour POSIX-style delete and rename, and
 * systemName tells Wine from Windows.
 */
#include "Check.h"

#include "platform/fence/OpenFolder.h"

#include <windows.h>

#include <algorithm>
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
    // Failures are dropped, both the opening's and removeTree's.
    const auto parent = Vantrim::platform::OpenFolder::open(path.parent_path(), failure);
    (void)parent.removeTree(path.filename().native());
}

struct Case {
    const char* name;
    void (*run)();
};

std::vector<Case>& cases()
{
    // A function-local static, so registrations made by static initialisers elsewhere find it
    // built, whatever the initialisation order.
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

int runAll(const std::vector<std::string>& only)
{
    int passed = 0;
    int failed = 0;
    for (const Case& testCase : cases()) {
        const std::string name = testCase.name;
        // An empty filter runs every case; otherwise a name must contain one of the texts, so
        // "link" picks every case whose name holds "link".
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& text) {
                return name.find(text) != std::string::npos;
            }))
            continue;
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
        // Flushed after each case, so its line reaches a pipe even if a later case brings the
        // process down.
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed;
}

TempFolder::TempFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // On success the length excludes the null; a short buffer yields the size needed instead, so
    // anything past MAX_PATH means it did not fit.
    if (length == 0 || length > MAX_PATH)
        throw std::runtime_error("no temporary folder");
    // The process id keeps simultaneous runs apart, e.g. vantrim-probe-delete-1234.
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
    // fail throws, so an empty path is never returned.
    if (!root || !*root)
        fail(__FILE__, __LINE__, "VANTRIM_LINK_FIXTURE is not set: run through windows/run-tests.sh");
    return root;
}

std::string systemName()
{
    using WineVersion = const char*(__cdecl*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Only Wine's ntdll exports wine_get_version; the cast goes through a plain function pointer
    // rather than straight from FARPROC.
    const auto version = ntdll ? reinterpret_cast<WineVersion>(
                                     reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "wine_get_version")))
                               : nullptr;
    return version ? std::string("Wine ") + version() : std::string("Windows");
}

namespace {

// FILE_INFO_BY_HANDLE_CLASS values and flags the headers declare only when
// building for Windows 10 1607 or later.
constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr auto fileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

HANDLE openForDeleting(const fs::path& path)
{
    // DELETE access with full sharing lets the handle set delete or rename information while
    // others hold the file.
    return CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

} // namespace

bool posixDeleteWorks()
{
    TempFolder folder(L"probe-delete");
    const fs::path file = folder.path() / L"probe";
    writeBytes(file, "probe");
    HANDLE handle = openForDeleting(file);
    DWORD flags = 0x1 | 0x2; // FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
    // False where the system rejects the extended disposition class or its POSIX flag.
    const bool works = SetFileInformationByHandle(handle, fileDispositionInfoEx, &flags, sizeof flags);
    CloseHandle(handle);
    return works;
}

bool posixRenameReplacesHeldFiles()
{
    TempFolder folder(L"probe-rename");
    const fs::path target = folder.path() / L"target";
    const fs::path source = folder.path() / L"source";
    writeBytes(target, "old");
    writeBytes(source, "new");
    // Held open with full sharing, as another program might hold it; the POSIX rename must replace
    // it regardless.
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE moved = openForDeleting(source);
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    HANDLE parent = CreateFileW(folder.path().c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS, the name relative to `parent`.
    struct {
        DWORD flags;
        HANDLE root;
        DWORD nameLength;
        // nameLength is 6 characters in bytes, without the null; the 8-character buffer holds
        // "target" and its null.
        WCHAR name[8];
    } rename{0x1 | 0x2, parent, 6 * sizeof(WCHAR), L"target"};
    const bool works = SetFileInformationByHandle(moved, fileRenameInfoEx, &rename, sizeof rename);
    // The held handle is closed last, so it stays open through the whole rename.
    CloseHandle(parent);
    CloseHandle(moved);
    CloseHandle(held);
    return works;
}

void note(const std::string& text)
{
    std::printf("       note: %s\n", text.c_str());
    std::fflush(stdout);
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // flush surfaces a write error here instead of losing it in the destructor.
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
