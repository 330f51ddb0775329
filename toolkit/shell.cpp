#include "toolkit/shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace toolkit {

namespace {

std::function<void(const QString &)> &openHandler()
{
    static std::function<void(const QString &)> handler;
    return handler;
}

std::function<void()> &soundHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void openAddress(QWidget *, const QString &address)
{
    if (openHandler()) {
        openHandler()(address);
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1StringView("https"))
        QDesktopServices::openUrl(url);
}

void setOpenAddressHandler(std::function<void(const QString &address)> handler)
{
    openHandler() = std::move(handler);
}

void beep()
{
    if (soundHandler())
        soundHandler()();
    else
        QApplication::beep();
}

void informationSound()
{
    beep();
}

void setSoundHandler(std::function<void()> handler)
{
    soundHandler() = std::move(handler);
}

} // namespace toolkit
