// Holds off the screen saver and display sleep while a window the room watches is open.
#pragma once

#include <QObject>
#include <QString>

namespace toolkit {

// On Linux through the desktop's org.freedesktop.ScreenSaver interface on the session bus (asked only when
// hold() is first called, and without waiting for the answer); on Windows through the thread's execution
// state. Elsewhere, or with no session bus, holding changes nothing on the platform.
class ScreenSaverHold : public QObject
{
    Q_OBJECT
public:
    explicit ScreenSaverHold(QObject *parent = nullptr);
    ~ScreenSaverHold() override;

    void hold(const QString &reason);
    void release();
    bool isHeld() const { return holding; }

private:
    bool holding = false;
    quint32 cookie = 0;
    bool haveCookie = false;
    quint64 lastRequest = 0;
};

} // namespace toolkit
