#pragma once
// The suite's application object: finds out at start whether the suite already runs for this
// user and offers a small message channel, so a second start can hand its program files to the
// running instance and quit.
//
// The instance is held by a lock file in the user's runtime folder, not by a shared-memory
// segment: a segment outlives a crashed process on Linux and would lock out every later start,
// while the lock file is found stale by its process id. The message server listens on a full
// path in the same folder with user-only access, so no other user can feed it file names or
// take its name first. A message is read in the event loop, never by waiting in the GUI
// thread: a peer has kWaitMs in all to deliver it and close, and kMaxMessageBytes at most (a
// message is a list of paths); one that breaks either bound is dropped without a message.

#include <QApplication>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    static constexpr int kWaitMs = 1000;
    static constexpr int kMaxMessageBytes = 64 * 1024;

    SingleApplication(int& argc, char** argv, const QString& key);
    ~SingleApplication() override;

    // True when another instance held the key when this object was built.
    bool isRunning() const { return m_running; }
    // Hands one message (UTF-8) to the running instance; false in the first instance or when
    // the running one does not take it within kWaitMs.
    bool sendMessage(const QString& message);

signals:
    // One message of a later start, emitted from the event loop once its peer has closed.
    void messageAvailable(QString message);

public slots:
    // Takes each pending connection and reads its message without blocking.
    void receiveMessage();

private:
    QString RuntimePath(const QString& suffix) const;

    bool m_running = false;
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;  // child of this object, first instance only
};
