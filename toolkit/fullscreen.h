// Full-screen windows for the room: which screen to use, and showing a window full screen on it.
#pragma once

#include <QList>

class QScreen;
class QWidget;

namespace toolkit {

// The first screen in the platform's order that the window is not on; the window's own when there is no
// other.
QScreen *screenAwayFrom(const QWidget *window);
// Pure form of the choice, over a given list.
QScreen *screenAwayFrom(const QList<QScreen *> &screens, QScreen *windowScreen);

// Shows a top-level window full screen on the given screen.
void showFullScreenOn(QWidget *window, QScreen *screen);

} // namespace toolkit
