#pragma once
// A bind mount for one test (Linux). It is made in a mount namespace of the
// test's own, entered by the calling thread on the first mount, so no other
// process ever sees it and a test that dies leaves no mount behind; threads
// the caller starts afterwards see it too. Unmounted when it goes: declare it
// after the temporary folder it lies in, so it goes first.

#include "Prerequisite.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sched.h>
#include <sys/mount.h>

namespace Vantrim::test {

class BindMount {
public:
    BindMount(const std::filesystem::path& source, const std::filesystem::path& target) : target_(target)
    {
        static thread_local QString namespaceRefusal = enterPrivateNamespace();
        refusal_ = namespaceRefusal;
        if (refusal_.isEmpty() && ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            refusal_ = QStringLiteral("cannot bind-mount a folder here: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~BindMount()
    {
        if (refusal_.isEmpty())
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    // Empty when mounted; otherwise why not (not root, no namespaces).
    const QString& refusal() const { return refusal_; }

private:
    static QString enterPrivateNamespace()
    {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("cannot make a mount namespace (needs root): ")
                   + QString::fromLocal8Bit(std::strerror(errno));
        // Mounts made here must not propagate back to the system's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("cannot make the mounts private: ") + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }

    std::filesystem::path target_;
    QString refusal_;
};

} // namespace Vantrim::test

// Skips the rest of a test about mount points where none can be made (fails
// under CI, which runs as root and can make them).
#define MOUNT_OR_SKIP(mount) NEED_OR_SKIP((mount).refusal().isEmpty(), (mount).refusal())
