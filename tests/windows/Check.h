#pragma once
// A small test harness for the Windows pieces, which are built without Qt.
// A case is a function registered with TEST_CASE; a failed CHECK ends it.
// The run prints one line per case and ends with "N passed, N failed".

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace wintest {

namespace fs = std::filesystem;

struct Registration {
    Registration(const char* name, void (*run)());
};

// Thrown by a failed check; carries where and what.
struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const char* file, int line, const std::string& what);

// Runs every registered case, or with `only` given just those whose names
// hold one of its texts; returns the number that failed.
int runAll(const std::vector<std::string>& only = {});

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Printed form of values in failure messages.
template <typename T>
std::string show(const T& value)
{
    std::ostringstream out;
    if constexpr (IsOptional<T>::value)
        out << (value ? show(*value) : std::string("absent"));
    else if constexpr (std::is_same_v<T, fs::path>)
        out << '"' << reinterpret_cast<const char*>(value.u8string().c_str()) << '"';
    else if constexpr (std::is_convertible_v<T, std::string>)
        out << '"' << std::string(value) << '"';
    else
        out << value;
    return out.str();
}

// A folder of its own below %TEMP% for one case, removed with everything in
// it when the case ends.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The root of the folders with links that windows/run-tests.sh lays out on
// the prefix's drive (VANTRIM_LINK_FIXTURE); fails the case elsewhere.
fs::path linkFixtureRoot();

// Every file below `folder` with its content, and every folder: equal
// snapshots mean nothing below changed.
std::map<fs::path, std::string> snapshot(const fs::path& folder);

// Which system runs the tests, for cases whose path depends on it:
// "Wine 8.0" under Wine (ntdll's wine_get_version), "Windows" elsewhere.
std::string systemName();
// What the system under the tests does, found by trying it on files of its
// own in %TEMP%: a deletion with POSIX semantics (FileDispositionInfoEx),
// and a rename with POSIX semantics over a file another handle holds open
// with delete sharing (FileRenameInfoEx).
bool posixDeleteWorks();
bool posixRenameReplacesHeldFiles();
// Prints a line under the case's own, for what a reader of the log should
// know (which path ran, and on which system).
void note(const std::string& text);

void writeBytes(const fs::path& path, const std::string& bytes);
// The whole content of `path`; fails the case when it cannot be read.
std::string readBytes(const fs::path& path);

} // namespace wintest

#define TEST_CASE(name)                                                                                  \
    static void name();                                                                                  \
    static const wintest::Registration name##Registration(#name, name);                                 \
    static void name()

#define CHECK(condition)                                                                                 \
    do {                                                                                                 \
        if (!(condition))                                                                                \
            wintest::fail(__FILE__, __LINE__, #condition);                                              \
    } while (false)

// Like CHECK, with a note (a row of a table, say) added to the message.
#define CHECK_NOTE(condition, note)                                                                      \
    do {                                                                                                 \
        if (!(condition))                                                                                \
            wintest::fail(__FILE__, __LINE__, std::string(#condition) + " [" + (note) + "]");          \
    } while (false)

#define CHECK_EQ(actual, expected)                                                                       \
    do {                                                                                                 \
        const auto& actualValue = (actual);                                                              \
        const auto& expectedValue = (expected);                                                          \
        if (!(actualValue == expectedValue))                                                             \
            wintest::fail(__FILE__, __LINE__,                                                            \
                          std::string(#actual) + " is " + wintest::show(actualValue) + ", expected "      \
                              + wintest::show(expectedValue));                                           \
    } while (false)
