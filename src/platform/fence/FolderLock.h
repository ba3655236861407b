#pragma once
// The lock that keeps two copies of the program from changing the files of
// one folder at once: a job that rewrites or copies over a profile's files
// holds it from its first read to its last rename, and removes a leftover
// copy only while holding it, so that it never takes another job's copy for
// a leftover. See OpenFolder::tryLockWriters for how the system keeps it.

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
    // the file system keeps no such locks (some network file systems), the
    // job goes on without one, as it would alone.
    static FolderLock take(const OpenFolder& folder, FileFailure& failure,
                           std::chrono::milliseconds wait = defaultWait);

    bool held() const { return folder_ != nullptr; }
    void release();

private:
    const OpenFolder* folder_ = nullptr;
    NativeHandle lockFile_ = noHandle;
};

} // namespace Vantrim::platform
