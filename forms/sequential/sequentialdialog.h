// The sequential numbers dialog: replaces the main window's member list with a run of whole numbers.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;

namespace toolkit {
class CommandButton;
class FocusGuard;
class SeparatorLine;
} // namespace toolkit

class SequentialDialog : public QDialog
{
    Q_OBJECT
public:
    // memberBox and zeroPadding belong to the main window; OK writes both, nothing else does.
    SequentialDialog(QMainWindow *owner, QPlainTextEdit *memberBox, qint32 *zeroPadding);
    ~SequentialDialog() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void connectEvents();
    void fillFromOwner();
    // True when the box may be left; otherwise warns and the box keeps the focus.
    bool checkNumberBox(int index);
    void writeNumbers();

    // The first and the last number.
    std::array<QLabel *, 2> numberLabels{};
    std::array<QLineEdit *, 2> numberBoxes{};
    QCheckBox *zeroPaddingCheck = nullptr;
    toolkit::CommandButton *okButton = nullptr;
    toolkit::CommandButton *cancelButton = nullptr;
    std::array<toolkit::SeparatorLine *, 2> separatorLines{};
    toolkit::FocusGuard *focusGuard = nullptr;

    QMainWindow *owner;
    QPlainTextEdit *memberBox;
    qint32 *zeroPadding;
};

// Opens a fresh dialog over the main window, shows it modally and deletes it when it closes.
void showSequentialDialog(QMainWindow *owner, QPlainTextEdit *memberBox, qint32 *zeroPadding);
