#include "toolkit/singleinstance.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

namespace toolkit {

namespace {

constexpr QByteArrayView raiseRequest = "raise\n";

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    return folder;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent)
{
    const QString folder = runtimeFolder();
    lockPath = QDir(folder).filePath(key + QStringLiteral(".lock"));
    serverName = QDir(folder).filePath(key + QStringLiteral(".socket"));
}

SingleInstance::~SingleInstance()
{
    if (server)
        server->close();
}

bool SingleInstance::claim()
{
    lock = std::make_unique<QLockFile>(lockPath);
    // A lock whose owner process is gone counts as stale and is taken over; a live owner's never is.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        listen();
        return true;
    }
    if (lock->error() == QLockFile::LockFailedError) {
        notifyRunning();
        return false;
    }
    // Lock folder unusable: run rather than refuse to start at all.
    return true;
}

bool SingleInstance::notifyRunning()
{
    // The running copy may still be starting; give it a moment to listen.
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverName);
        if (socket.waitForConnected(200)) {
            socket.write(raiseRequest.data(), raiseRequest.size());
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::listen()
{
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind is a dead instance's.
    QLocalServer::removeServer(serverName);
    if (!server->listen(serverName))
        return;
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Only the one fixed request means anything; anything else is dropped unread.
                const QByteArray data = peer->read(raiseRequest.size());
                if (data == raiseRequest)
                    emit activationRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

void bringToFront(QWidget *mainWindow)
{
    if (!mainWindow)
        return;
    QWidget *dialog = QApplication::activeModalWidget();
    if (dialog)
        dialog = dialog->window();
    if (!dialog || dialog == mainWindow) {
        if (mainWindow->isMinimized() || mainWindow->isMaximized())
            mainWindow->showNormal();
        mainWindow->show();
        mainWindow->raise();
        mainWindow->activateWindow();
        return;
    }
    // The open dialog is the window last used; the main window behind it keeps its size. Only a minimised
    // one comes back, as it was, so the dialog is not left floating over nothing.
    if (mainWindow->isMinimized())
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
    if (dialog->isMinimized())
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace toolkit
