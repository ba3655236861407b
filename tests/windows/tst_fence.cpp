// The fence around the game's folders on the Win32 file API: which reparse
// points count as links, folders reached below a root without going
// through a link, and renames relative to an open folder. The runner lays
// out links on the host beside the cache fixture of tst_links.cpp:
//
//   <root>\fence\perUser\mods -> ..\..\outside           a link below the per-user folder
//   <root>\fence\perUser\Profiles\0001 -> ..\..\..\outside
//   <root>\fence\install\bf2 -> ..\..\outside            a link below the install folder
//
// Not exercised under Wine:
// - junctions and mount points made by Windows itself, and cloud
//   placeholders (Wine has neither); the tag table below stands for them.
// - a folder swapped for a link while a job runs: Wine opens what a link
//   leads to even when asked to open the link, so there the fence rests on
//   the entry's listing, looked at just before each folder is opened. On
//   Windows the open handle itself shows the link. That race runs on Linux.

#include "Check.h"
#include "platform/fence/AtomicFile.h"
#include "platform/fence/OpenFolder.h"

#include <windows.h>

#include <cstdint>

using namespace Vantrim::platform;

// Only name surrogates are links: symbolic links, junctions (mount points)
// and the like. Cloud placeholders and other reparse points are ordinary
// files and folders; a tag the system does not give counts as a link.
TEST_CASE(reparse_tags_that_are_links)
{
    struct Tag {
        const char* name;
        std::uint32_t tag;
        bool link;
    };
    const Tag tags[] = {
        {"symbolic link", 0xA000000C, true},
        {"mount point (junction)", 0xA0000003, true},
        {"WSL symbolic link", 0xA000001D, true},
        {"container link", 0xA0000027, true},
        {"unknown (0)", 0, true},
        {"cloud", 0x9000001A, false},
        {"cloud 1", 0x9000101A, false},
        {"cloud F", 0x9000F01A, false},
        {"OneDrive", 0x80000021, false},
        {"app execution alias", 0x8000001B, false},
        {"deduplicated", 0x80000013, false},
        {"projected file system", 0x9000001C, false},
        {"storage tier", 0x80000017, false},
    };
    for (const Tag& tag : tags) {
        CHECK_NOTE(isLinkReparseTag(tag.tag) == tag.link, tag.name);
        CHECK_NOTE(isLinkReparsePoint(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, tag.tag) == tag.link,
                   tag.name);
        CHECK_NOTE(!isLinkReparsePoint(FILE_ATTRIBUTE_DIRECTORY, tag.tag), tag.name);
    }
}

// A folder below a root is reached component by component: a link at any
// of them is refused, naming it and where it leads; writes, copies and
// renames through the folders reached never touch what a link points at.
TEST_CASE(links_below_a_root_are_refused)
{
    const fs::path root = wintest::linkFixtureRoot();
    const fs::path fence = root / "fence";
    const auto outside = wintest::snapshot(root / "outside");

    struct Place {
        const char* root;
        const char* below;
        const char* link;
    };
    for (const Place& place : {Place{"perUser", "mods\\bf2\\cache", "mods"}, Place{"perUser", "Profiles\\0001", "Profiles\\0001"},
                               Place{"install", "bf2", "bf2"}}) {
        FileFailure failure;
        const OpenFolder folder = OpenFolder::openBelow(fence / place.root, place.below, failure);
        CHECK_NOTE(!folder.isOpen(), place.below);
        CHECK_NOTE(failure.throughLink(), std::string(place.below) + ": " + failure.describe());
        CHECK(failure.op == FileOp::OpenFolder);
        CHECK_EQ(failure.path, fence / place.root / place.link);
        if (failure.linkTarget) {
            CHECK_NOTE(failure.linkTarget->filename() == L"outside", wintest::show(*failure.linkTarget));
            CHECK(failure.describe().find("is a link to") != std::string::npos);
        }
    }
    // The real folders on the way open as usual.
    FileFailure failure;
    const OpenFolder profiles = OpenFolder::openBelow(fence / "perUser", "Profiles", failure);
    CHECK_NOTE(!failure, failure.describe());
    CHECK(profiles.isOpen());
    CHECK(profiles.linkTarget(L"0001").has_value());
    CHECK(!OpenFolder::openBelow(fence / "perUser", "..\\..\\outside", failure).isOpen());
    CHECK_EQ(failure.error, std::make_error_code(std::errc::invalid_argument));
    CHECK(wintest::snapshot(root / "outside") == outside);
}

// Renames within an open folder: a rename that may not replace fails when
// the new name is taken, leaving both entries as they were; one that may
// replace puts the file in the other's place in one step.
TEST_CASE(renames_relative_to_an_open_folder)
{
    wintest::TempFolder temp(L"fence-rename");
    const fs::path bf2 = temp.path() / L"bf2";
    fs::create_directories(bf2 / L"Movies");
    fs::create_directories(bf2 / L"bakMovies");
    wintest::writeBytes(bf2 / L"Movies" / L"intro.bik", "film");
    wintest::writeBytes(bf2 / L"bakMovies" / L"old.bik", "old film");
    FileFailure opening;
    const OpenFolder folder = OpenFolder::open(bf2, opening);
    CHECK_NOTE(!opening, opening.describe());

    const std::error_code taken = folder.renameEntry(L"Movies", L"bakMovies", false);
    CHECK_NOTE(taken, "renamed over an existing folder");
    CHECK_EQ(wintest::readBytes(bf2 / L"Movies" / L"intro.bik"), std::string("film"));
    CHECK_EQ(wintest::readBytes(bf2 / L"bakMovies" / L"old.bik"), std::string("old film"));

    fs::remove_all(bf2 / L"bakMovies");
    CHECK_NOTE(!folder.renameEntry(L"Movies", L"bakMovies", false), "the rename failed");
    CHECK_EQ(wintest::readBytes(bf2 / L"bakMovies" / L"intro.bik"), std::string("film"));
    CHECK(!fs::exists(bf2 / L"Movies"));

    // A file written in the folder and moved over another through its own
    // handle.
    wintest::writeBytes(bf2 / L"General.con", "old\r\n");
    ReplacementFile copy(folder, L"General.conbak");
    FileFailure failure = copy.create();
    if (!failure)
        failure = copy.write("new\r\n");
    if (!failure)
        failure = copy.replace(bf2 / L"General.con");
    CHECK_NOTE(!failure, failure.describe());
    CHECK_EQ(wintest::readBytes(bf2 / L"General.con"), std::string("new\r\n"));
    CHECK(!fs::exists(bf2 / L"General.conbak"));
}
