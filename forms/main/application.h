// Process-wide set-up shared by the program and the window tests: fonts, icon, single instance.
#pragma once

class QApplication;

namespace tessaly {

// Fonts and icon; call once the QApplication exists.
void prepareApplication(QApplication &app);

// Runs the program: ends at once when another copy already runs, else shows the main window.
int runApplication(QApplication &app);

} // namespace tessaly
