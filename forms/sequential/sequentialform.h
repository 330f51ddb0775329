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
class LineControl;
} // namespace toolkit

class SequentialForm : public QDialog
{
    Q_OBJECT
public:
    // memberBox and zeroPadding belong to the main window; OK writes both, nothing else does.
    SequentialForm(QMainWindow *owner, QPlainTextEdit *memberBox, qint32 *zeroPadding);
    ~SequentialForm() override;

    // Controls; array members carry their index in the objectName ("Text1_0", "Text1_1").
    std::array<QLabel *, 2> Label1{};
    std::array<QLineEdit *, 2> Text1{};
    QCheckBox *Check1 = nullptr;
    toolkit::CommandButton *Command1 = nullptr;
    toolkit::CommandButton *Command2 = nullptr;
    std::array<toolkit::LineControl *, 2> Line1{};

    void Form_Load();
    void Text1_GotFocus(int index);
    void Text1_Validate(int index, bool &cancel);
    void Command1_Click();
    void Command2_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void connectEvents();

    // The focus guard: runs Text1_Validate when the focus leaves a number box for a control that
    // causes validation, and undoes the move (and the click that caused it) when the check fails.
    void focusChanged(QWidget *old, QWidget *now);
    bool causesValidation(const QObject *control) const;
    int boxIndex(const QObject *control) const;
    void moveFocusQuietly(QWidget *control);

    QMainWindow *mainForm;
    QPlainTextEdit *memberBox;
    qint32 *zeroPadding;

    int unvalidatedBox = -1;
    bool inValidate = false;
    bool movingFocus = false;
    Qt::FocusReason lastFocusInReason = Qt::OtherFocusReason;
    QObject *refusedPress = nullptr;
    QObject *refusedRelease = nullptr;
};

// Loads a fresh dialog over the main window, shows it modally and unloads it when it closes.
void showSequentialForm(QMainWindow *owner, QPlainTextEdit *memberBox, qint32 *zeroPadding);
