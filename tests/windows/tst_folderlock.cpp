// The writers' lock of a folder on Win32: the program's own lock file,
// shared with nobody, keeps a second holder out (two handles of one process
// as much as two processes) and is gone once released.

#include "Check.h"
#include "platform/fence/FolderLock.h"

using namespace Vantrim::platform;

TEST_CASE(folder_lock_keeps_a_second_holder_out)
{
    wintest::TempFolder folder(L"lock-\u00e9t\u00e9");
    FileFailure failure;
    const OpenFolder first = OpenFolder::open(folder.path(), failure);
    CHECK(!failure);
    const OpenFolder second = OpenFolder::open(folder.path(), failure);
    CHECK(!failure);

    FolderLock held = FolderLock::take(first, failure, std::chrono::milliseconds(0));
    CHECK(!failure);
    CHECK(held.held());
    CHECK(fs::exists(folder.path() / L"Vantrim.lock"));

    const FolderLock refused = FolderLock::take(second, failure, std::chrono::milliseconds(200));
    CHECK(!refused.held());
    CHECK(failure.op == FileOp::LockFolder);
    CHECK_EQ(failure.path, folder.path());

    held.release();
    CHECK(!fs::exists(folder.path() / L"Vantrim.lock"));
    const FolderLock taken = FolderLock::take(second, failure, std::chrono::milliseconds(0));
    CHECK(!failure);
    CHECK(taken.held());
}
