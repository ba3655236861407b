// What other programs on a player's PC do to the files the jobs change: a
// cloud client, the search indexer or a virus scanner holds a file open for
// a moment, a deletion of theirs is still pending, Explorer or the player
// made a file read-only. And a link in the program's current folder that is
// named like a folder of a cache (the runner lays out <root>\cwd\inner ->
// ..\outside beside the cache fixture of tst_links.cpp).
//
// Some paths depend on the system: Wine 8 knows neither the POSIX delete nor
// the POSIX rename and takes the classic ones; Wine 10 deletes with POSIX
// semantics but renames the classic way; Windows 10 1809 and later on NTFS
// does both. Each such case says in a note which ran, and where.

#include "Check.h"
#include "caches/CacheCleaning.h"
#include "platform/fence/AtomicFile.h"
#include "platform/fence/FileFailure.h"
#include "platform/fence/FileSystem.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Vantrim;
using namespace Vantrim::platform;

namespace {

bool present(const fs::path& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A handle another program holds on `path`; closed after `holdFor` by a
// thread of its own (or when destroyed, at the latest).
class Holder {
public:
    Holder(const fs::path& path, DWORD access, DWORD share, std::chrono::milliseconds holdFor)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr))
    {
        CHECK_NOTE(handle_ != INVALID_HANDLE_VALUE, wintest::show(path));
        if (holdFor.count() > 0)
            closer_ = std::thread([this, holdFor] {
                std::this_thread::sleep_for(holdFor);
                CloseHandle(handle_);
            });
    }
    ~Holder()
    {
        if (closer_.joinable())
            closer_.join();
        else if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_;
    std::thread closer_;
};

// The process's current folder, `folder` while this object lives.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path previous_;
};

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr auto aMoment = std::chrono::milliseconds(100);

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string seconds(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", value);
    return text;
}

// The logo cache job over the logo cache folder `cache`; the failures it
// reported, one line each.
std::vector<std::string> cleanseLogos(const fs::path& cache)
{
    FileFailure failure;
    const caches::CacheListing listing = caches::listCache(cache, failure);
    CHECK_NOTE(!failure, failure.describe());
    std::vector<std::string> failures;
    caches::deleteFolders(listing, [&](const caches::CacheItem& item) {
        if (item.failure)
            failures.push_back(item.failure.describe());
    });
    return failures;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "; ";
    return text;
}

// The steps of a settings-file rewrite on `target`, through its copy;
// `beforeReplacing` runs just before the copy takes the target's place.
FileFailure rewrite(const fs::path& target, const std::string& content, const std::function<void()>& beforeReplacing)
{
    ReplacementFile copy(fs::path(target) += L"bak");
    FileFailure failure = copy.create();
    if (!failure)
        failure = copy.write(content);
    if (!failure) {
        beforeReplacing();
        failure = copy.replace(target);
    }
    if (failure)
        copy.discard();
    return failure;
}

const std::string oldContent = "GeneralSettings.setPlayerName \"old\"\r\n";
const std::string newContent = "GeneralSettings.setPlayerName \"new\"\r\n";

} // namespace

// Read-only files lying in a cache subfolder and deeper in it go like the
// others, and so does a read-only folder.
TEST_CASE(read_only_cache_files_are_deleted)
{
    wintest::TempFolder folder(L"readonly");
    const fs::path cache = folder.path() / "cache";
    const fs::path subfolder = cache / "strike_at_karkand";
    fs::create_directories(subfolder / "lightmaps");
    for (const fs::path& file : {subfolder / "a.dds", subfolder / "b.dds", subfolder / "lightmaps" / "c.dds"})
        wintest::writeBytes(file, "cached");
    for (const fs::path& readOnly : {subfolder / "a.dds", subfolder / "lightmaps" / "c.dds", subfolder / "lightmaps"})
        CHECK(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));

    FileFailure failure;
    const caches::CacheListing listing = caches::listCache(cache, failure);
    CHECK_NOTE(!failure, failure.describe());
    std::vector<std::string> failures;
    const int failed = caches::walkGraphicsCache(listing, caches::WalkMode::Delete, [&](const caches::CacheItem& item) {
        if (item.failure)
            failures.push_back(item.failure.describe());
    });

    CHECK_NOTE(failed == 0, joined(failures));
    CHECK(!present(subfolder));
    wintest::note(wintest::systemName()
                  + (wintest::posixDeleteWorks() ? ": the POSIX delete ran, ignoring the read-only attribute"
                                                 : ": the classic delete ran, the read-only attribute cleared first"));
}

// An entry another program holds for a moment does not fail the cache job:
// a file open without delete sharing (a scanner reading it), and a file
// whose deletion that program began and whose last handle it has yet to
// close, which keeps its folder from being empty until then.
TEST_CASE(cache_entries_held_for_a_moment_are_deleted)
{
    struct Row {
        const char* name;
        DWORD access;
        DWORD share;
        bool markDeleted;
    };
    for (const Row& row : {Row{"open without delete sharing", GENERIC_READ, FILE_SHARE_READ, false},
                           Row{"deletion pending", DELETE, shareAll, true}}) {
        wintest::TempFolder folder(L"held");
        const fs::path cache = folder.path() / "LogoCache";
        const fs::path deeper = cache / "85.214.10.7_29900" / "deeper";
        fs::create_directories(deeper);
        wintest::writeBytes(deeper / "held.dds", "held");
        wintest::writeBytes(deeper / "free.dds", "free");

        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> failures;
        {
            Holder holder(deeper / "held.dds", row.access, row.share, aMoment);
            if (row.markDeleted) {
                FILE_DISPOSITION_INFO deleted{TRUE};
                CHECK(SetFileInformationByHandle(holder.handle(), FileDispositionInfo, &deleted, sizeof deleted));
            }
            failures = cleanseLogos(cache);
        }
        CHECK_NOTE(failures.empty(), std::string(row.name) + ": " + joined(failures));
        CHECK_NOTE(!present(cache / "85.214.10.7_29900"), row.name);
        CHECK_NOTE(present(cache), row.name);
        wintest::note(wintest::systemName() + ", " + row.name + ": deleted in " + seconds(secondsSince(start)));
    }
}

// General.con open in another program that lets others delete it (a cloud
// client, the search indexer): the rewrite replaces it once that program
// lets go. Where the system knows the POSIX rename it replaces it at once,
// even while it stays open; elsewhere the rewrite gives up after a short
// wait with one clear line, and General.con keeps its old content whole.
TEST_CASE(a_held_settings_file_is_replaced_or_left_whole)
{
    wintest::TempFolder folder(L"heldsettings");
    const fs::path target = folder.path() / L"General.con";
    const bool posixRename = wintest::posixRenameReplacesHeldFiles();
    const std::string system = wintest::systemName();

    for (const bool letsGo : {true, false}) {
        wintest::writeBytes(target, oldContent);
        auto start = std::chrono::steady_clock::now();
        std::optional<Holder> holder;
        const FileFailure failure = rewrite(target, newContent, [&] {
            start = std::chrono::steady_clock::now();
            holder.emplace(target, GENERIC_READ, shareAll, letsGo ? aMoment : std::chrono::milliseconds(0));
        });
        holder.reset();
        const std::string took = seconds(secondsSince(start));
        CHECK_NOTE(!present(fs::path(target) += L"bak"), failure.describe());
        if (letsGo || posixRename) {
            CHECK_NOTE(!failure, failure.describe());
            CHECK_EQ(wintest::readBytes(target), newContent);
            const std::string how =
                posixRename ? ": the POSIX rename" : ": no POSIX rename over a held file; the rename, tried again,";
            wintest::note(system + how + " replaced General.con " + (letsGo ? "held for a moment" : "while held")
                          + " in " + took);
            continue;
        }
        const std::string line = failure.describe();
        const auto name = target.u8string();
        CHECK_EQ(line, "Cannot replace " + std::string(name.begin(), name.end()) + ": "
                           + systemErrorText({ERROR_ACCESS_DENIED, std::system_category()}));
        CHECK(failure.op == FileOp::Replace);
        CHECK_EQ(wintest::readBytes(target), oldContent);
        wintest::note(system + ": no POSIX rename over a held file; the rename gave up after " + took + ": " + line);
    }
}

// Below a cache's first level the walk knows its folders by their handles
// only; the look at a folder's listing for a link is made there too, never
// by its bare name in the program's current folder, where a link of that
// name must not make the real folder be refused.
TEST_CASE(a_link_in_the_current_folder_stops_no_cache_folder)
{
    const fs::path root = wintest::linkFixtureRoot();
    const auto outside = wintest::snapshot(root / "outside");
    wintest::TempFolder folder(L"currentfolder");
    const fs::path cache = folder.path() / "LogoCache";
    fs::create_directories(cache / "85.214.10.7_29900" / "inner");
    wintest::writeBytes(cache / "85.214.10.7_29900" / "inner" / "logo.dds", "logo");

    CHECK(isLink(root / "cwd" / "inner"));

    std::vector<std::string> failures;
    {
        const CurrentFolder current(root / "cwd");
        failures = cleanseLogos(cache);
    }
    CHECK_NOTE(failures.empty(), joined(failures));
    CHECK(!present(cache / "85.214.10.7_29900"));
    CHECK(wintest::snapshot(root / "outside") == outside);
}

// The running game holds many cache files for good: the job reports each of
// them without waiting two seconds for every one (beyond the first quarter
// second, the waits draw on a reserve the first file spends).
TEST_CASE(many_files_held_for_good_cost_no_long_wait_each)
{
    wintest::TempFolder folder(L"heldforgood");
    const fs::path cache = folder.path() / "cache";
    const fs::path subfolder = cache / "strike_at_karkand";
    fs::create_directories(subfolder);
    std::vector<std::unique_ptr<Holder>> held;
    for (int i = 0; i < 8; ++i) {
        const fs::path file = subfolder / ("held" + std::to_string(i) + ".cache");
        wintest::writeBytes(file, "held by the game");
        held.push_back(std::make_unique<Holder>(file, GENERIC_READ, FILE_SHARE_READ, std::chrono::milliseconds(0)));
    }

    FileFailure failure;
    const caches::CacheListing listing = caches::listCache(cache, failure);
    CHECK_NOTE(!failure, failure.describe());
    const auto start = std::chrono::steady_clock::now();
    const int failed = caches::walkGraphicsCache(listing, caches::WalkMode::Delete, [](const caches::CacheItem&) {});
    const double took = secondsSince(start);
    held.clear();

    CHECK_EQ(failed, 9); // the files, and their subfolder
    // Two seconds for each would be 32 (each file is met twice: on its own,
    // then with its subfolder).
    CHECK_NOTE(took < 12, seconds(took));
    wintest::note(wintest::systemName() + ": 8 held files reported in " + seconds(took));
}
