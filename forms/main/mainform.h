// The main window: member list, divide condition, Generate/Stop, the result box and the menu tree.
#pragma once

#include "engine/divisionplan.h"
#include "engine/memberlist.h"
#include "engine/resultwriter.h"

#include <QMainWindow>
#include <array>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace toolkit {
class CommandButton;
class IntervalTimer;
class LineControl;
class MouseLabel;
} // namespace toolkit

class MainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainForm(QWidget *parent = nullptr);
    ~MainForm() override;

    qint32 ZeroPadding = 0;

    // Controls, named as the window's design names them.
    QLabel *Label1 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    toolkit::MouseLabel *Label2 = nullptr;
    QLineEdit *Text2 = nullptr;
    toolkit::CommandButton *Command1 = nullptr;
    QLabel *Label3 = nullptr;
    QPlainTextEdit *Text3 = nullptr;
    toolkit::IntervalTimer *Timer1 = nullptr;
    std::array<toolkit::LineControl *, 2> Line1{};

    QMenu *mnuFile = nullptr;
    QAction *mnuFileExit = nullptr;
    QMenu *mnuEdit = nullptr;
    QAction *mnuEditUndo = nullptr;
    QAction *mnuEditCut = nullptr;
    QAction *mnuEditCopy = nullptr;
    QAction *mnuEditPaste = nullptr;
    QAction *mnuEditDelete = nullptr;
    QAction *mnuEditAllselect = nullptr;
    QMenu *mnuEditClear = nullptr;
    std::array<QAction *, 4> mnuEditClearText{}; // 1 to 3; slot 0 unused
    QAction *mnuEditSequential = nullptr;
    QMenu *mnuView = nullptr;
    QMenu *mnuViewDivide = nullptr;
    std::array<QAction *, 3> mnuViewDivideMode{};
    QMenu *mnuViewRate = nullptr;
    std::array<QAction *, 5> mnuViewDispRate{}; // 1 to 4; slot 0 unused
    QAction *mnuViewFont = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuHelpHelp = nullptr;
    QAction *mnuHelpWebpage = nullptr;
    QAction *mnuHelpAbout = nullptr;

    // Draw.
    void Command1_Click();
    void Timer1_Timer();
    void ShowRangeWarning(qint32 lo, qint32 hi);

    // Menus.
    void mnuEdit_Click();
    void mnuEditUndo_Click();
    void mnuEditCut_Click();
    void mnuEditCopy_Click();
    void mnuEditPaste_Click();
    void mnuEditDelete_Click();
    void mnuEditAllselect_Click();
    void mnuEditClearText_Click(int index);
    void mnuEditSequential_Click();
    void mnuViewDivideMode_Click(qint16 index);
    void mnuViewDispRate_Click(qint16 index);
    void mnuViewFont_Click();
    void Label2_MouseUp(int button, int x, int y);
    void Text2_GotFocus();
    void mnuHelpHelp_Click();
    void mnuHelpWebpage_Click();
    void mnuHelpAbout_Click();
    void mnuFileExit_Click();

    // Window events.
    void Form_Load();
    void Form_Resize();
    void Form_Unload();

    // Client area in twips, below the menu bar.
    int ScaleWidth() const;
    int ScaleHeight() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void connectEvents();
    void settleFrame();

    void Generate();
    void Stop();
    qint16 checkedDivideMode() const;
    qint16 checkedDispRate() const;
    QWidget *activeControl() const;
    bool editShortcut(QKeyEvent *key);

    engine::MemberList memberList;
    engine::DivisionPlan plan;
    engine::ResultWriter writer;

    QRect loadedOuter;   // the stored rectangle, re-applied once the window frame is known
    bool frameSettled = false;
    bool restorePending = false; // the frame became known while maximised
    bool unloaded = false;
    bool inResize = false;
};
