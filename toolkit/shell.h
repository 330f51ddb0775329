// Opening an address in the desktop's browser, and the system sounds.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace toolkit {

// Opens an https address with the desktop's default browser; other schemes are refused.
void openAddress(QWidget *owner, const QString &address);
// Tests record the requests instead of starting a browser.
void setOpenAddressHandler(std::function<void(const QString &address)> handler);

void beep();
void informationSound();
void setSoundHandler(std::function<void()> handler);

} // namespace toolkit
