// The about box: product name, version, copyright and the link to the support page.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QMainWindow;

namespace toolkit {
class CommandButton;
class MouseLabel;
} // namespace toolkit

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    // A top-level box with no owner window; mainWindow only lends its place and its icon.
    explicit AboutDialog(QMainWindow *mainWindow);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void connectEvents();
    void fillFromProgram();
    void fitSupportLink();
    void linkPressed(int button, int x, int y);
    void linkDragged(int buttons, int x, int y);
    void linkReleased(int button, int x, int y);

    QFrame *frame = nullptr;
    QLabel *iconLabel = nullptr;
    QLabel *productLabel = nullptr;
    QLabel *versionLabel = nullptr;
    QLabel *copyrightLabel = nullptr;
    toolkit::MouseLabel *supportLink = nullptr;
    toolkit::CommandButton *okButton = nullptr;

    QMainWindow *mainWindow;
};

// Opens a fresh about box over the main window, shows it modally to the application and deletes it.
void showAboutDialog(QMainWindow *mainWindow);
