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

class AboutForm : public QDialog
{
    Q_OBJECT
public:
    // A top-level box with no owner form; mainForm only lends its place and its icon.
    explicit AboutForm(QMainWindow *mainForm);

    QFrame *Frame1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    toolkit::MouseLabel *Label4 = nullptr;
    toolkit::CommandButton *Command1 = nullptr;

    void Form_Load();
    void Label4_MouseDown(int button, int x, int y);
    void Label4_MouseMove(int buttons, int x, int y);
    void Label4_MouseUp(int button, int x, int y);
    void Command1_Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void connectEvents();
    void fitLinkLabel();

    QMainWindow *mainForm;
};

// Loads a fresh about box over the main window, shows it modally to the application and unloads it.
void showAboutForm(QMainWindow *mainForm);
