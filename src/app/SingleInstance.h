#pragma once
// One window per user and desktop session: the first start of the program
// holds a lock file and listens on a local socket; a later start finds the
// lock held, connects, and so asks the running window to come to the front,
// then ends. A lock left by a process that died is taken over (its process
// id is checked). Another user, or another desktop session, has keys of its
// own and is never turned away.
//
// Nobody else can stop the player's window. On Linux the lock and the socket
// live only in a folder the player alone may change: owned by this user,
// writable by no group or other user, and no link, all checked on the folder
// held open, which every later step goes through (/proc/self/fd), so a
// folder swapped meanwhile is never used, and a socket path never grows past
// the 107 bytes a socket's address holds. The runtime folder
// (XDG_RUNTIME_DIR) when it is such a folder, else a folder of our own in
// the temporary folder, "vantrim-<uid>", made with mode 0700. Both ends of
// the socket check that the other is the same user before the hand-over
// counts: the running window ignores a stranger, and a start that reaches a
// stranger's socket opens its own window. Whatever is wrong (no private
// folder, a stranger, no socket to be made), the start opens its own window.
// On Windows the socket is a named pipe open to this user alone, and both
// ends compare the other process's user.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace Vantrim {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The lock file and the socket are named after `key` in `folder`. On
    // Linux `folder` is used only when it is private (above).
    SingleInstance(const QString& folder, const QString& key);
    ~SingleInstance() override;

    // The key of this user and desktop session.
    static QString sessionKey();
    // The key of this session in the runtime folder, or in this user's own
    // folder in the temporary folder when the runtime folder is unset or not
    // private (on Windows the temporary folder, which is the user's own).
    static SingleInstance forThisSession();

    // Either takes the lock and listens (true: this is the first start), or
    // hands over to the start holding it (false: this process should end).
    // Tries for up to `patience` milliseconds while the holder is starting
    // or ending; when it can neither take the lock nor reach its holder, the
    // holder is another user, or the lock cannot be made at all, it goes on
    // as the first start, so the player is never left with no window.
    bool claimOrHandOver(int patience = 3000);

signals:
    // A later start of this user asked for the window.
    void activationRequested();

private:
    enum class Answer { HandedOver, NoAnswer, Stranger };

    bool listen();
    Answer handOver();

    // Where the lock and the socket are reached: the open folder's own path
    // on Linux; empty when there is no private folder.
    QString folder_;
    QString socketName_;
#ifndef Q_OS_WIN
    int folderHandle_ = -1;
#endif
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace Vantrim
