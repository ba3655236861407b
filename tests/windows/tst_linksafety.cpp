// Temporary files are created exclusively and never through a link, on the
// Win32 file API. Wine cannot make a link, nor move one (it moves what the
// link points at), so the runner makes them on the host, beside the cache
// fixture of tst_links.cpp, and a host process puts links in the race
// folder's temporary names and takes them away while the tests run:
//
//   <root>\writes\rewrite-folder-link\General.conbak -> ..\..\outside
//   <root>\writes\copy-folder-link\Video.con.part -> ..\..\outside
//   <root>\writes\race\General.conbak, Video.con.part: come and go
//
// Not exercised under Wine:
// - links to files: Wine shows a host link to a file as the file itself
//   (no reparse point, neither by path nor in the listing) and deletes the
//   file it points at when asked to delete it. On Windows such a link is a
//   reparse point and is removed as the link.
// - a junction or a symbolic link made by Windows itself.
// - the deletion race of a cache folder swapped for a link: Wine resolves a
//   link on opening even with FILE_OPEN_REPARSE_POINT, so there the race
//   cannot be closed, and the cache jobs only keep from opening what the
//   listing called a link (tst_links.cpp). That race runs on Linux.

#include "Check.h"
#include "platform/fence/AtomicFile.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>

using namespace Vantrim::platform;

namespace {

bool present(const fs::path& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

DWORD handleCount()
{
    DWORD count = 0;
    return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

const std::string oldContent = "old\r\n";
const std::string newContent = "new\r\n";

// A rewrite's steps on `target` through `copyPath`, as the settings-file
// rewrite takes them.
FileFailure rewrite(const fs::path& copyPath, const fs::path& target)
{
    ReplacementFile copy(copyPath);
    FileFailure failure = copy.create();
    if (!failure)
        failure = copy.write(newContent);
    if (!failure)
        failure = copy.replace(target);
    if (failure)
        copy.discard();
    return failure;
}

} // namespace

// A stale file is replaced; a link is removed as a link, or, where the system
// will not remove it as one (Wine, for a link to a folder), the job fails
// naming it; a folder fails the job. What a link points at is never written.
TEST_CASE(entry_where_the_temporary_file_goes)
{
    const fs::path root = wintest::linkFixtureRoot();
    const fs::path writes = root / "writes";
    const auto outside = wintest::snapshot(root / "outside");
    const fs::path source = writes / "Video.con";
    wintest::writeBytes(source, newContent);

    for (const bool account : {false, true}) {
        for (const char* entry : {"stale-file", "folder-link", "folder"}) {
            const std::string note = std::string(account ? "copy-" : "rewrite-") + entry;
            const fs::path profile = writes / note;
            fs::create_directories(profile);
            const fs::path target = profile / (account ? L"Video.con" : L"General.con");
            const fs::path temporary = fs::path(target) += (account ? L".part" : L"bak");
            wintest::writeBytes(target, oldContent);
            const std::string what = entry;
            if (what == "stale-file")
                wintest::writeBytes(temporary, "left over by an earlier failed job");
            else if (what == "folder")
                fs::create_directories(temporary / L"inside");
            CHECK_NOTE(present(temporary), note);
            const DWORD handles = handleCount();

            const FileFailure failure = account ? copyReplacing(source, target) : rewrite(temporary, target);

            CHECK_NOTE(wintest::snapshot(root / "outside") == outside, note);
            CHECK_NOTE(handleCount() == handles, note);
            if (!failure) {
                CHECK_NOTE(wintest::readBytes(target) == newContent, note);
                // The copy draws a temporary name of its own: what stands at
                // Video.con.part is the player's and stays.
                CHECK_NOTE(account ? present(temporary) : !present(temporary), note);
                continue;
            }
            CHECK_NOTE(what != "stale-file", note + ": " + failure.describe());
            const auto name = temporary.u8string();
            CHECK_NOTE(failure.describe().find(std::string(name.begin(), name.end())) != std::string::npos,
                       note + ": " + failure.describe());
            CHECK_NOTE(wintest::readBytes(target) == oldContent, note);
            std::printf("       note: %s: %s\n", note.c_str(), failure.describe().c_str());
        }
    }
}

// While the runner puts links in the temporary names of the race folder for links,
// the rewrite and the copy run over and over: every run writes its target or
// fails with a message, and nothing the links point at changes.
TEST_CASE(temporary_file_swapped_for_a_link)
{
    const fs::path root = wintest::linkFixtureRoot();
    const fs::path writes = root / "writes";
    const fs::path race = writes / "race";
    CHECK(fs::is_directory(race));
    const fs::path settings = race / "General.con";
    const fs::path destination = race / "Video.con";
    const fs::path source = writes / "Video.con";
    wintest::writeBytes(source, newContent);
    wintest::writeBytes(settings, oldContent);
    const auto outside = wintest::snapshot(root / "outside");
    const DWORD handles = handleCount();

    int done = 0;
    int failed = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int run = 0; run < 5000 && std::chrono::steady_clock::now() < until; ++run) {
        const bool account = run % 2;
        const FileFailure failure =
            account ? copyReplacing(source, destination) : rewrite(fs::path(settings) += L"bak", settings);
        (failure ? failed : done) += 1;
        CHECK_NOTE(!failure || !failure.describe().empty(), "a failure without a message");
        if (run % 16 == 0)
            CHECK(wintest::snapshot(root / "outside") == outside);
    }
    CHECK(wintest::snapshot(root / "outside") == outside);
    CHECK_EQ(handleCount(), handles);
    CHECK(done > 0);
    std::printf("       note: %d runs written, %d failed with a message\n", done, failed);
}
