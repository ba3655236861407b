#pragma once
// Another local user for a test (Linux): a program run through setpriv
// (util-linux) with the uid and gid 65534 and no supplementary groups. It
// needs root, as in CI; elsewhere the test is skipped with the reason, and
// under CI=true it fails instead, since there both must be at hand.

#include "Prerequisite.h"

#include <QString>
#include <QStringList>

#include <unistd.h>

namespace Vantrim::test {

inline constexpr unsigned otherUserId = 65534;

// The program and arguments that run `command` as the other user; empty,
// with `why` saying why, where that cannot be done.
inline QStringList asOtherUser(const QStringList& command, QString& why)
{
    const QString setpriv = toolPath(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        why = notInstalled(QStringLiteral("setpriv"));
    else if (::geteuid() != 0)
        why = QStringLiteral("only root can run a program as another user");
    if (!why.isEmpty())
        return {};
    const QString id = QString::number(otherUserId);
    return QStringList{setpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups"} + command;
}

} // namespace Vantrim::test

// Skips (fails under CI=true) when `why` says no other user can be had.
#define OTHER_USER_OR_SKIP(why) NEED_OR_SKIP((why).isEmpty(), (why))
