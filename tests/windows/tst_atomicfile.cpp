// The atomic file replacement on the Win32 file API: a file written beside
// its target takes the target's place in one step, a replacement the system
// refuses leaves the target whole, and open files keep other writers out.
// The folder's name is not ASCII, so every path goes through the wide API.

#include "Check.h"
#include "platform/fence/AtomicFile.h"
#include "platform/fence/FileFailure.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Vantrim::platform;
using wintest::readBytes;
using wintest::writeBytes;

namespace {

const std::string oldContent = "GeneralSettings.setPlayerName \"old\"\r\nGeneralSettings.setHUDTransparency 50\r\n";
const std::string newContent = "GeneralSettings.setPlayerName \"new\"\r\n";

// A handle on `path`, closed when destroyed.
class Handle {
public:
    Handle(const fs::path& path, DWORD access, DWORD share)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr)),
          error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0)
    {
    }
    ~Handle()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD error() const { return error_; }

private:
    HANDLE handle_;
    DWORD error_;
};

// Something that makes the system refuse to replace a file, in place until
// the returned guard dies.
struct Obstacle {
    const char* name;
    std::function<std::shared_ptr<void>(const fs::path& target)> apply;
};

const std::vector<Obstacle>& obstacles()
{
    static const std::vector<Obstacle> all = {
        // The running game holds the file open, letting others read and write
        // it but not delete it.
        {"held open by another program",
         [](const fs::path& target) {
             return std::make_shared<Handle>(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
         }},
        {"read-only",
         [](const fs::path& target) {
             SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
             return std::shared_ptr<void>(nullptr, [target](void*) {
                 SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
             });
         }},
    };
    return all;
}

} // namespace

TEST_CASE(replacement_takes_the_place_of_its_target)
{
    wintest::TempFolder folder(L"replace-\u00e9t\u00e9");
    const fs::path target = folder.path() / L"General.con";
    const fs::path copyPath = folder.path() / L"General.conbak";

    for (const bool targetExists : {true, false}) {
        const std::string note = targetExists ? "target exists" : "no target";
        fs::remove(target);
        if (targetExists)
            writeBytes(target, oldContent);
        writeBytes(copyPath, "left over from an earlier failed rewrite, longer than the new content");

        ReplacementFile copy(copyPath);
        CHECK_NOTE(!copy.create(), note);
        CHECK_NOTE(!copy.write(newContent), note);
        const FileFailure failure = copy.replace(target);
        CHECK_NOTE(!failure, note + ": " + failure.describe());
        CHECK_EQ(readBytes(target), newContent);
        CHECK_NOTE(!fs::exists(copyPath), note);
    }
}

// A replacement the system refuses leaves the target whole and the complete
// new content in the copy beside it.
TEST_CASE(refused_replacement_leaves_the_target_whole)
{
    wintest::TempFolder folder(L"refused-\u00e9t\u00e9");
    const fs::path target = folder.path() / L"General.con";
    const fs::path copyPath = folder.path() / L"General.conbak";

    for (const Obstacle& obstacle : obstacles()) {
        writeBytes(target, oldContent);
        ReplacementFile copy(copyPath);
        CHECK_NOTE(!copy.create(), obstacle.name);
        CHECK_NOTE(!copy.write(newContent), obstacle.name);
        {
            const auto guard = obstacle.apply(target);
            const FileFailure failure = copy.replace(target);
            CHECK_NOTE(failure.error.value() == ERROR_ACCESS_DENIED || failure.error.value() == ERROR_SHARING_VIOLATION,
                       obstacle.name + (": " + failure.describe()));
            CHECK_NOTE(failure.op == FileOp::Replace && failure.path == target, obstacle.name);
            CHECK_NOTE(!failure.notFound(), obstacle.name);
        }
        CHECK_EQ(readBytes(target), oldContent);
        CHECK_EQ(readBytes(copyPath), newContent);
        fs::remove(copyPath);
    }
}

TEST_CASE(copy_replacing_a_destination)
{
    wintest::TempFolder folder(L"copy-\u00e9t\u00e9");
    const fs::path source = folder.path() / L"source" / L"Controls.con";
    const fs::path destination = folder.path() / L"destination" / L"Controls.con";
    fs::create_directories(source.parent_path());
    fs::create_directories(destination.parent_path());
    writeBytes(source, newContent);
    const fs::path part = fs::path(destination) += L".part";

    // Refused: the old destination stays whole and no temporary file is left.
    for (const Obstacle& obstacle : obstacles()) {
        writeBytes(destination, oldContent);
        {
            const auto guard = obstacle.apply(destination);
            const FileFailure failure = copyReplacing(source, destination);
            CHECK_NOTE(failure && failure.op == FileOp::Replace, obstacle.name);
        }
        CHECK_EQ(readBytes(destination), oldContent);
        CHECK_NOTE(!fs::exists(part), obstacle.name);
    }

    // A missing source is told apart and changes nothing.
    const FileFailure missing = copyReplacing(folder.path() / L"source" / L"Video.con", destination);
    CHECK(missing.notFound());
    CHECK(missing.op == FileOp::OpenRead);
    CHECK_EQ(readBytes(destination), oldContent);

    CHECK(!copyReplacing(source, destination));
    CHECK_EQ(readBytes(destination), newContent);
    CHECK_EQ(readBytes(source), newContent);
    CHECK(!fs::exists(part));
}

// While the program has a file open, other programs may read it but not
// write it.
TEST_CASE(open_files_let_others_read_but_not_write)
{
    wintest::TempFolder folder(L"sharing");
    const fs::path settings = folder.path() / L"General.con";
    writeBytes(settings, oldContent);

    InputFile input;
    CHECK(!input.open(settings));
    ReplacementFile copy(folder.path() / L"General.conbak");
    CHECK(!copy.create());

    for (const fs::path& path : {settings, copy.path()}) {
        const Handle reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        CHECK_NOTE(reader.opened(), wintest::show(path));
        const Handle writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
        CHECK_NOTE(!writer.opened() && writer.error() == ERROR_SHARING_VIOLATION, wintest::show(path));
    }
    copy.discard();
    CHECK(!fs::exists(copy.path()));
}

// Failures name the step and the file, with the system's reason, on one line.
TEST_CASE(failures_are_told_on_one_line)
{
    wintest::TempFolder folder(L"failures-\u00e9t\u00e9");
    const fs::path missing = folder.path() / L"Profiles" / L"General.con";

    InputFile input;
    const FileFailure failure = input.open(missing);
    CHECK(failure.notFound());
    const std::string text = failure.describe();
    const auto u8 = missing.u8string();
    CHECK_EQ(text.rfind("Cannot open " + std::string(u8.begin(), u8.end()) + ": ", 0), std::size_t(0));
    CHECK(text.size() > ("Cannot open " + std::string(u8.begin(), u8.end()) + ": ").size());
    CHECK(text.find_first_of("\r\n") == std::string::npos);
    CHECK(text.back() != ' ');

    for (const DWORD code : {DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_SHARING_VIOLATION), DWORD(ERROR_DISK_FULL)}) {
        const std::string reason = systemErrorText({static_cast<int>(code), std::system_category()});
        CHECK_NOTE(!reason.empty() && reason.find_first_of("\r\n") == std::string::npos && reason.back() != ' ',
                   reason);
    }
}
