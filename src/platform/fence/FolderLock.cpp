/*
 * Holds the writers' lock that OpenFolder::tryLockWriters takes and gives it back through
 * unlockWriters on release or destruction. The move operations hand over the folder pointer and
 * the lock handle and leave the source empty, so only one object ever unlocks. take retries every
 * 50 ms until its deadline.
 */
#include "FolderLock.h"

#include <thread>
#include <utility>

namespace Vantrim::platform {

FolderLock::FolderLock(FolderLock&& other) noexcept
    : folder_(std::exchange(other.folder_, nullptr)), lockFile_(std::exchange(other.lockFile_, noHandle))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        // Drops any lock this object already holds before taking over the other's.
        release();
        folder_ = std::exchange(other.folder_, nullptr);
        lockFile_ = std::exchange(other.lockFile_, noHandle);
    }
    return *this;
}

void FolderLock::release()
{
    if (folder_)
        folder_->unlockWriters(lockFile_);
    folder_ = nullptr;
    lockFile_ = noHandle;
}

FolderLock FolderLock::take(const OpenFolder& folder, FileFailure& failure, std::chrono::milliseconds wait)
{
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds poll{50};
    const Clock::time_point giveUp = Clock::now() + wait;
    failure = {};
    FolderLock lock;
    for (;;) {
        // The deadline is checked only after a failed try, so even a zero wait makes one attempt;
        // the 2000 ms default allows about 40.
        const std::error_code ec = folder.tryLockWriters(lock.lockFile_);
        if (!ec) {
            lock.folder_ = &folder;
            return lock;
        }
        // Any other error returns an unheld lock with `failure` left empty.
        if (ec != std::errc::resource_unavailable_try_again)
            return lock; // no lock to be had here; the job's own steps report what stops them
        if (Clock::now() >= giveUp) {
            failure = {FileOp::LockFolder, folder.path(), ec};
            return lock;
        }
        std::this_thread::sleep_for(poll);
    }
}

} // namespace Vantrim::platform
