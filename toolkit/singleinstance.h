// One running copy per user: a lock file decides who runs, a local socket carries "come forward".
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace toolkit {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // key names the program; the lock and the socket live in the user's private runtime folder.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the running instance. False when another one runs: it has been asked
    // to come forward, and this process should end without showing anything.
    bool claim();

signals:
    void activationRequested();

private:
    bool notifyRunning();
    void listen();

    QString lockPath;
    QString serverName;
    std::unique_ptr<QLockFile> lock;
    QLocalServer *server = nullptr;
};

// Brings forward the window last used: the modal dialog open over the main window (which keeps its size),
// else the main window, restored from minimised or maximised.
void bringToFront(QWidget *mainWindow);

} // namespace toolkit
