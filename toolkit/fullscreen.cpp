#include "toolkit/fullscreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace toolkit {

QScreen *screenAwayFrom(const QList<QScreen *> &screens, QScreen *windowScreen)
{
    for (QScreen *screen : screens)
        if (screen != windowScreen)
            return screen;
    return windowScreen;
}

QScreen *screenAwayFrom(const QWidget *window)
{
    QScreen *own = window ? window->screen() : QGuiApplication::primaryScreen();
    return screenAwayFrom(QGuiApplication::screens(), own);
}

void showFullScreenOn(QWidget *window, QScreen *screen)
{
    if (screen) {
        // The window must be on the screen before it goes full screen: the platform fills the screen it is
        // on.
        window->setGeometry(screen->geometry());
        window->winId();
        if (QWindow *handle = window->windowHandle())
            handle->setScreen(screen);
        window->setGeometry(screen->geometry());
    }
    window->showFullScreen();
}

} // namespace toolkit
