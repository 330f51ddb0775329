#include "toolkit/screensaver.h"

#include "toolkit/appinfo.h"

#include <QPointer>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(TESSALY_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

using namespace Qt::StringLiterals;

namespace toolkit {

#if !defined(Q_OS_WIN) && defined(TESSALY_HAVE_DBUS)
namespace {

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                                          u"org.freedesktop.ScreenSaver"_s, method);
}

} // namespace
#endif

ScreenSaverHold::ScreenSaverHold(QObject *parent) : QObject(parent) {}

ScreenSaverHold::~ScreenSaverHold()
{
    release();
}

void ScreenSaverHold::hold(const QString &reason)
{
    if (holding)
        return;
    holding = true;
#if defined(Q_OS_WIN)
    Q_UNUSED(reason);
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
#elif defined(TESSALY_HAVE_DBUS)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(u"Inhibit"_s);
    call << productName() << reason;
    const quint64 request = ++lastRequest;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                const QDBusPendingReply<quint32> reply = *done;
                if (reply.isError())
                    return;
                if (holding && request == lastRequest) {
                    cookie = reply.value();
                    haveCookie = true;
                    return;
                }
                // Released before the desktop answered, or released and held again: a later request holds
                // now.
                QDBusMessage undo = screenSaverCall(u"UnInhibit"_s);
                undo << reply.value();
                QDBusConnection::sessionBus().send(undo);
            });
#else
    Q_UNUSED(reason);
#endif
}

void ScreenSaverHold::release()
{
    if (!holding)
        return;
    holding = false;
#if defined(Q_OS_WIN)
    SetThreadExecutionState(ES_CONTINUOUS);
#elif defined(TESSALY_HAVE_DBUS)
    if (haveCookie) {
        QDBusMessage undo = screenSaverCall(u"UnInhibit"_s);
        undo << cookie;
        QDBusConnection::sessionBus().send(undo);
        haveCookie = false;
    }
#endif
}

} // namespace toolkit
