/*
 * Decides whether the tests run under CI and builds the texts NEED_OR_SKIP reports; toolPath
 * searches PATH through Qt's executable lookup.
 */
#include "Prerequisite.h"

#include <QStandardPaths>

namespace Vantrim::test {

bool underCi()
{
    const QString ci = qEnvironmentVariable("CI");
    // "TRUE" counts too, but "yes" or "0" leave the run treated as one by hand.
    return ci.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || ci == QLatin1String("1");
}

QString toolPath(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

QString notInstalled(const QString& name)
{
    return name + QStringLiteral(" is not installed (scripts/install-deps.sh installs it)");
}

QString requiredUnderCi(const QString& reason)
{
    return reason + QStringLiteral("; CI=true, where every test must run");
}

} // namespace Vantrim::test
