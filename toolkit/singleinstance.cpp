// What both platforms' guards share: bringing the running copy's window forward.
#include "toolkit/singleinstance.h"

#include <QApplication>
#include <QWidget>

namespace toolkit {

void bringToFront(QWidget *mainWindow)
{
    if (!mainWindow)
        return;
    QWidget *dialog = QApplication::activeModalWidget();
    if (dialog)
        dialog = dialog->window();
    if (!dialog || dialog == mainWindow) {
        if (mainWindow->isMinimized() || mainWindow->isMaximized())
            mainWindow->showNormal();
        mainWindow->show();
        mainWindow->raise();
        mainWindow->activateWindow();
        return;
    }
    // The open dialog is the window last used; the main window behind it keeps its size. Only a minimised
    // one comes back, as it was, so the dialog is not left floating over nothing.
    if (mainWindow->isMinimized())
        mainWindow->setWindowState(mainWindow->windowState() & ~Qt::WindowMinimized);
    if (dialog->isMinimized())
        dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace toolkit
