#pragma once
// What a test needs from the machine beyond the program: a tool (strace,
// Wine), the right to mount, room on the disk. Where it is missing, a test
// run by hand skips; under CI (CI=true) the test fails instead, since a skip
// counts as passed there and would hide that the test never ran. Skips that
// are about the system a test runs on (Linux-only tests on Windows) are
// plain QSKIPs and stay skips everywhere.

#include <QString>
#include <QTest>

namespace Vantrim::test {

// True when the environment says the tests run in CI: CI set to "true" (any
// case) or "1".
bool underCi();

// The full path of the program `name` found on PATH; empty when none is.
QString toolPath(const QString& name);

// "<name> is not installed (scripts/install-deps.sh installs it)".
QString notInstalled(const QString& name);

// The message of a missing prerequisite under CI.
QString requiredUnderCi(const QString& reason);

} // namespace Vantrim::test

// Ends the current test where `available` is false: a skip giving `reason`,
// or under CI a failure giving it.
#define NEED_OR_SKIP(available, reason)                                                                  \
    do {                                                                                                 \
        if (!(available)) {                                                                              \
            const QString vantrimReason_ = (reason);                                                     \
            if (::Vantrim::test::underCi())                                                              \
                QFAIL(qPrintable(::Vantrim::test::requiredUnderCi(vantrimReason_)));                     \
            QSKIP(qPrintable(vantrimReason_));                                                           \
        }                                                                                                \
    } while (false)
