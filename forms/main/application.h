// Process-wide set-up shared by the program and the window tests: fonts, icon, single instance.
#pragma once

class QApplication;

namespace tessaly {

// Names, fonts and icon, for tests and tools; call once the QApplication exists.
void prepareApplication(QApplication &app);

// Runs the program: prepares the application as above (the icon once the window has painted), then ends at
// once when another copy already runs, else shows the main window.
int runApplication(QApplication &app);

} // namespace tessaly
