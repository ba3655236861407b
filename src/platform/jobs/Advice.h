#pragma once
// What the player can do about a failed step, in the program's words: the
// reason of a failure, the advice on each reason, and what Windows adds.

#include "platform/fence/FileFailure.h"
#include "platform/registry/RegistrySource.h"

#include <QString>

#include <string>
#include <system_error>

namespace Vantrim::platform {

// Why a step failed, as far as the player can do something about it. The
// order is the order in which advice for several reasons is given.
enum class FailureReason {
    InUse,        // the game (or another program) holds the file
    NoPermission, // the user may not change the entry
    ReadOnly,     // the file system takes no writes
    DiskFull,     // no space left, or the user's quota used up
    MountPoint,   // another file system is mounted where a folder would go
    Other,
};

// The reason of `error`. `onFolder` tells that the entry is a folder: a busy
// folder is a mount point, a busy file one in use.
FailureReason failureReason(const std::error_code& error, bool onFolder);
// The reason of a failed step; a step on a folder (listing, opening or
// deleting one) counts as on a folder.
FailureReason failureReason(const FileFailure& failure);

// The game's folder a job changes: the per-user folder, below the user's
// Documents folder (every job but the movies'), or the install folder.
enum class JobFolder { PerUser, Install };

// What the player can do about a failure of that reason, as one sentence in
// the program's words; empty when there is nothing to add to the reason
// (and for a step refused at a link).
std::string adviceText(FailureReason reason);

// What Windows adds to that advice, as one sentence, for a step of a job in
// `folder` that was denied: in the install folder, which Windows protects,
// to start Vantrim as administrator; below Documents while Controlled
// folder access is on, to allow Vantrim there. Empty otherwise, elsewhere
// than on Windows, and for a step refused at a link.
std::string windowsAdviceText(FailureReason reason, JobFolder folder, const SystemFacts& facts);
std::string windowsAdviceText(const FileFailure& failure, JobFolder folder, const SystemFacts& facts);

// The advice on a failed step in the per-user folder: adviceText of its
// reason, then on a line of its own what Windows adds (with this system's
// facts); empty when there is neither.
std::string adviceText(const FileFailure& failure);

// The advice on a failed step in the per-user folder (adviceText) after a
// line feed, for a report or a box; empty when there is none.
QString adviceLine(const FileFailure& failure);
// What Windows adds to a failed step in the install folder, after a line
// feed; empty when it adds nothing.
QString installAdviceLine(const FileFailure& failure);

// The reasons of several failures in the per-user folder, to advise on each
// once, in a fixed order.
class FailureReasons {
public:
    void add(FailureReason reason) { seen_ |= 1u << static_cast<unsigned>(reason); }
    void add(const FileFailure& failure)
    {
        if (!failure.throughLink())
            add(failureReason(failure));
    }
    // One advice text per line for each reason seen, each after a line
    // feed, what Windows adds to a reason's advice on a line after it;
    // empty when none has advice.
    std::string adviceLines() const;

private:
    unsigned seen_ = 0;
};

} // namespace Vantrim::platform
