#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace Vantrim {

namespace {

// Who and where: the user, and the desktop session the window shows on.
QString sessionIdentity()
{
#ifdef Q_OS_WIN
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME")
           + QStringLiteral(" session ") + QString::number(session);
#else
    // The display names the desktop session: the same user on a second
    // display gets a window there.
    return QStringLiteral("uid ") + QString::number(::getuid()) + QStringLiteral(" display ")
           + qEnvironmentVariable("WAYLAND_DISPLAY") + QLatin1Char(' ') + qEnvironmentVariable("DISPLAY");
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& key)
    : folder_(folder), key_(key), lock_(QDir(folder).filePath(key + QStringLiteral(".lock")))
{
    // The window may stay open for days: the lock is stale only when its
    // process is gone, never by its age.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    server_.reset(); // closed before the lock goes, so a later start finds one or the other
}

SingleInstance SingleInstance::forThisSession()
{
#ifdef Q_OS_WIN
    // Windows has no runtime folder (Qt gives the home folder); the
    // temporary folder is the user's own.
    QString folder = QDir::tempPath();
#else
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
#endif
    const QByteArray hash = QCryptographicHash::hash(sessionIdentity().toUtf8(), QCryptographicHash::Sha256).toHex();
    return SingleInstance(folder, QStringLiteral("vantrim-") + QString::fromLatin1(hash.left(16)));
}

bool SingleInstance::claimOrHandOver(int patience)
{
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (lock_.tryLock(0))
            return listen();
        if (lock_.error() != QLockFile::LockFailedError)
            return true; // no lock to be had here: run alone
        if (handOver())
            return false;
        if (deadline.hasExpired())
            return true;
        QThread::msleep(50);
    }
}

bool SingleInstance::listen()
{
#ifdef Q_OS_WIN
    const QString name = key_; // a named pipe of this session
#else
    const QString name = QDir(folder_).filePath(key_ + QStringLiteral(".socket"));
#endif
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a process that died; the lock says none is running.
    QLocalServer::removeServer(name);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            emit activationRequested();
        }
    });
    if (!server_->listen(name))
        server_.reset(); // still the only window; later starts go on alone
    return true;
}

bool SingleInstance::handOver()
{
#ifdef Q_OS_WIN
    const QString name = key_;
    // The running window may then take the foreground from this process,
    // which the player has just started.
    AllowSetForegroundWindow(ASFW_ANY);
#else
    const QString name = QDir(folder_).filePath(key_ + QStringLiteral(".socket"));
#endif
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(1000))
        return false;
    socket.disconnectFromServer();
    return true;
}

} // namespace Vantrim
