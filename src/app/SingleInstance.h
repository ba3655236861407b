#pragma once
// One window per user and desktop session: the first start of the program
// holds a lock file and listens on a local socket; a later start finds the
// lock held, connects, and so asks the running window to come to the front,
// then ends. A lock left by a process that died is taken over (its process
// id is checked). Another user, or another desktop session, has keys of its
// own and is never turned away.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace Vantrim {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // The lock file and the socket are named after `key` in `folder`.
    SingleInstance(const QString& folder, const QString& key);
    ~SingleInstance() override;

    // The key of this user and desktop session, in the runtime folder (on
    // Windows the temporary folder, which is the user's own).
    static SingleInstance forThisSession();

    // Either takes the lock and listens (true: this is the first start), or
    // hands over to the start holding it (false: this process should end).
    // Tries for up to `patience` milliseconds while the holder is starting
    // or ending; when it can neither take the lock nor reach its holder, or
    // the lock cannot be made at all, it goes on as the first start, so the
    // player is never left with no window.
    bool claimOrHandOver(int patience = 3000);

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    bool listen();
    bool handOver();

    QString folder_;
    QString key_;
    QLockFile lock_;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace Vantrim
