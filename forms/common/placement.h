// Placement the forms share: the etched separator across a window, a dialog over the main window.
#pragma once

#include <array>

class QMainWindow;
class QWidget;

namespace toolkit {
class SeparatorLine;
}

namespace forms {

// Stretches the dark and light line across the client width, the light one a device pixel below.
void fitSeparatorLines(const std::array<toolkit::SeparatorLine *, 2> &lines, const QWidget *client);

// Centres the dialog horizontally on the main window, its top where the main window's client area begins.
void placeDialog(QWidget *dialog, const QMainWindow *mainWindow);

} // namespace forms
