// Small routines several forms share: digits-only boxes, select-all, the etched separator, dialog placement.
#pragma once

#include <array>

class QLineEdit;
class QMainWindow;
class QWidget;

namespace toolkit {
class LineControl;
}

namespace GroupGeneral {

void SetNumberOnly(QLineEdit *box, bool on);
void SelectAllText(QWidget *box);

// Stretches the dark and light line across the client width, the light one a device pixel below.
void FitSeparatorLines(const std::array<toolkit::LineControl *, 2> &Line1, const QWidget *client);

// Centres the dialog horizontally on the main window, its top where the main window's client area begins.
void PlaceDialog(QWidget *dialog, const QMainWindow *mainForm);

} // namespace GroupGeneral
