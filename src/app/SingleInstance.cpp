#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QThread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

QString hashed(const QString& text)
{
    const QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("vantrim-") + QString::fromLatin1(hash.left(16));
}

#ifdef Q_OS_WIN

// The user of the process `process`; empty when it cannot be read.
QByteArray userOfProcess(DWORD process)
{
    QByteArray sid;
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle)
        return sid;
    HANDLE token = nullptr;
    if (OpenProcessToken(handle, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray buffer(int(size), '\0');
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
            PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
            if (IsValidSid(user))
                sid = QByteArray(static_cast<const char*>(user), int(GetLengthSid(user)));
        }
        CloseHandle(token);
    }
    CloseHandle(handle);
    return sid;
}

// Whether the process at the other end of the pipe runs as this user.
bool peerIsThisUser(const QLocalSocket& socket, bool peerIsServer)
{
    const HANDLE pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    ULONG process = 0;
    const BOOL known = peerIsServer ? GetNamedPipeServerProcessId(pipe, &process)
                                    : GetNamedPipeClientProcessId(pipe, &process);
    if (!known)
        return false;
    const QByteArray peer = userOfProcess(process);
    return !peer.isEmpty() && peer == userOfProcess(GetCurrentProcessId());
}

#else

// Whether the process at the other end of the socket runs as this user
// (its effective user when it connected or listened).
bool peerIsThisUser(const QLocalSocket& socket, bool)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
           && size == sizeof peer && peer.uid == ::geteuid();
}

// Opens `folder` when only this user may change it: a real folder (no link
// as its last step), owned by this user, writable by no group and no other
// user. -1 otherwise, with `why` saying what is wrong.
int openPrivateFolder(const QString& folder, QString& why)
{
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (status.st_uid != ::geteuid())
        why = QStringLiteral("it belongs to another user");
    else if (status.st_mode & (S_IWGRP | S_IWOTH))
        why = QStringLiteral("other users may write in it");
    if (why.isEmpty())
        return fd;
    ::close(fd);
    return -1;
}

// The path that reaches the open folder `fd` through the handle itself, so
// that nothing done there goes through a path looked up again; the folder's
// own path where /proc is not mounted.
QString pathThroughHandle(int fd, const QString& folder)
{
    const QString handlePath = QStringLiteral("/proc/self/fd/") + QString::number(fd);
    struct stat viaHandle;
    struct stat held;
    if (::stat(QFile::encodeName(handlePath).constData(), &viaHandle) == 0 && ::fstat(fd, &held) == 0
        && viaHandle.st_dev == held.st_dev && viaHandle.st_ino == held.st_ino)
        return handlePath;
    return folder;
}

// Whether `path` fits a socket's address, with its closing zero.
bool fitsSocketAddress(const QString& path)
{
    return QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

#endif

} // namespace

SingleInstance::SingleInstance(const QString& folder, const QString& key)
{
#ifdef Q_OS_WIN
    folder_ = folder;
    socketName_ = key; // a named pipe of this session
#else
    QString why;
    folderHandle_ = openPrivateFolder(folder, why);
    if (folderHandle_ < 0) {
        qWarning("Vantrim: not using %ls for the single window (%ls)", qUtf16Printable(folder), qUtf16Printable(why));
        return;
    }
    folder_ = pathThroughHandle(folderHandle_, folder);
    socketName_ = QDir(folder_).filePath(key + QStringLiteral(".socket"));
    if (!fitsSocketAddress(socketName_)) // a long key: a short name of its own
        socketName_ = QDir(folder_).filePath(hashed(key) + QStringLiteral(".socket"));
    if (!fitsSocketAddress(socketName_)) {
        qWarning("Vantrim: the folder %ls is too long a path for the single window's socket", qUtf16Printable(folder));
        return;
    }
#endif
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(key + QStringLiteral(".lock")));
    // The window may stay open for days: the lock is stale only when its
    // process is gone, never by its age.
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    server_.reset(); // closed before the lock goes, so a later start finds one or the other
    lock_.reset();
#ifndef Q_OS_WIN
    if (folderHandle_ >= 0)
        ::close(folderHandle_);
#endif
}

QString SingleInstance::sessionKey()
{
    return hashed(sessionIdentity());
}

SingleInstance SingleInstance::forThisSession()
{
#ifdef Q_OS_WIN
    // Windows has no runtime folder (Qt gives the home folder); the
    // temporary folder is the user's own.
    return SingleInstance(QDir::tempPath(), sessionKey());
#else
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    QString why;
    const int probe = runtime.isEmpty() ? -1 : openPrivateFolder(runtime, why);
    if (probe >= 0) {
        ::close(probe);
        return SingleInstance(runtime, sessionKey());
    }
    // Made here when missing; one that another user made first is refused
    // when it is opened and checked.
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("vantrim-") + QString::number(::geteuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return SingleInstance(own, sessionKey());
#endif
}

bool SingleInstance::claimOrHandOver(int patience)
{
    if (!lock_)
        return true; // no private folder: run alone
    const QDeadlineTimer deadline(patience);
    for (;;) {
        if (lock_->tryLock(0))
            return listen();
        if (lock_->error() != QLockFile::LockFailedError)
            return true; // no lock to be had here: run alone
        switch (handOver()) {
        case Answer::HandedOver: return false;
        case Answer::Stranger: return true;
        case Answer::NoAnswer: break;
        }
        if (deadline.hasExpired())
            return true;
        QThread::msleep(50);
    }
}

bool SingleInstance::listen()
{
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a process that died; the lock says none is running.
    QLocalServer::removeServer(socketName_);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            const bool ours = peerIsThisUser(*socket, false);
            socket->disconnectFromServer();
            socket->deleteLater();
            if (ours)
                emit activationRequested();
        }
    });
    if (!server_->listen(socketName_)) {
        qWarning("Vantrim: the single window cannot listen on %ls (%ls)", qUtf16Printable(socketName_),
                 qUtf16Printable(server_->errorString()));
        server_.reset(); // still the only window; later starts go on alone
    }
    return true;
}

SingleInstance::Answer SingleInstance::handOver()
{
#ifdef Q_OS_WIN
    // The running window may then take the foreground from this process,
    // which the player has just started.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    QLocalSocket socket;
    socket.connectToServer(socketName_);
    if (!socket.waitForConnected(1000))
        return Answer::NoAnswer;
    const bool ours = peerIsThisUser(socket, true);
    socket.disconnectFromServer();
    return ours ? Answer::HandedOver : Answer::Stranger;
}

} // namespace Vantrim
