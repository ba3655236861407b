#pragma once
// The lock that keeps two copies of the program from changing the files of
// one folder at once: a job that rewrites or copies over a profile's files
// holds it from its first read to its last rename, and removes a leftover
// copy only while holding it, so that it never takes another job's copy for
// a leftover. See OpenFolder::tryLockWriters for how the system keeps it.
//
// Only someone who can write the folder can take it: the lock is a write
// lock on a file in the folder that only those who may write the folder can
// open, created exclusively (which needs write access to the folder) and
// removed when the job lets go. A lock on the folder itself (flock) would need only read
// access, and another user who may read the profile could then hold off
// every writer for as long as they like. A check of write access before
// such a lock would stop only this program, never another user's own.

#include "OpenFolder.h"

#include <chrono>

namespace Vantrim::platform {

class FolderLock {
public:
    // How long a job waits for another copy's job to finish.
    static constexpr std::chrono::milliseconds defaultWait{2000};

    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of `folder`, which must outlive it, trying again for up
    // to `wait` while another holds it. Still held then: `failure` is
    // FileOp::LockFolder on the folder, and the job changes nothing. Where
    // no lock can be had (a file system that keeps no such locks, a folder
    // this user may not write), the job goes on without one, as it would
    // alone, and its own steps report what stops them.
    static FolderLock take(const OpenFolder& folder, FileFailure& failure,
                           std::chrono::milliseconds wait = defaultWait);

    bool held() const { return folder_ != nullptr; }
    void release();

private:
    const OpenFolder* folder_ = nullptr;
    NativeHandle lockFile_ = noHandle;
};

} // namespace Vantrim::platform
