// MainForm's Edit menu: enabling by the active box, the edit commands, Clear and sequential numbers.
#include "forms/main/mainform.h"

#include "forms/sequential/sequentialform.h"
#include "toolkit/editbox.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

QWidget *MainForm::activeControl() const
{
    return focusWidget();
}

void MainForm::mnuEdit_Click()
{
    const QWidget *active = activeControl();
    const QString name = active ? active->objectName() : QString();
    const bool onList = name == u"Text1"_s;
    const bool onResult = name == u"Text3"_s;
    const bool cut = onList && toolkit::selectionLength(Text1) > 0;
    mnuEditCut->setEnabled(cut);
    mnuEditCopy->setEnabled(cut || (onResult && toolkit::selectionLength(Text3) > 0));
    mnuEditDelete->setEnabled(cut);
    mnuEditAllselect->setEnabled(onResult || onList);
    mnuEditPaste->setEnabled(onList && toolkit::clipboardHasText());
    mnuEditUndo->setEnabled(onList && toolkit::canUndo(Text1));
}

void MainForm::mnuEditUndo_Click()
{
    toolkit::undoAndForget(Text1);
}

void MainForm::mnuEditCut_Click()
{
    toolkit::cutSelection(Text1);
}

void MainForm::mnuEditCopy_Click()
{
    if (QWidget *active = activeControl())
        toolkit::copySelection(active);
}

void MainForm::mnuEditPaste_Click()
{
    toolkit::pasteText(Text1);
}

void MainForm::mnuEditDelete_Click()
{
    toolkit::deleteSelection(Text1);
}

void MainForm::mnuEditAllselect_Click()
{
    if (QWidget *active = activeControl())
        toolkit::selectAllText(active);
}

void MainForm::mnuEditClearText_Click(int index)
{
    switch (index) {
    case 1:
        Text1->setPlainText(QString());
        break;
    case 2:
        Text2->setText(QString());
        break;
    case 3:
        Text3->setPlainText(QString());
        break;
    default:
        break;
    }
}

void MainForm::mnuEditSequential_Click()
{
    showSequentialForm(this, Text1, &ZeroPadding);
}

bool MainForm::editShortcut(QKeyEvent *key)
{
    struct Binding
    {
        QKeySequence sequence;
        QAction *item;
        void (MainForm::*command)();
    };
    const Binding bindings[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), mnuEditUndo, &MainForm::mnuEditUndo_Click},
        {QKeySequence(Qt::CTRL | Qt::Key_X), mnuEditCut, &MainForm::mnuEditCut_Click},
        {QKeySequence(Qt::CTRL | Qt::Key_C), mnuEditCopy, &MainForm::mnuEditCopy_Click},
        {QKeySequence(Qt::CTRL | Qt::Key_V), mnuEditPaste, &MainForm::mnuEditPaste_Click},
        {QKeySequence(Qt::Key_Delete), mnuEditDelete, &MainForm::mnuEditDelete_Click},
        {QKeySequence(Qt::CTRL | Qt::Key_A), mnuEditAllselect, &MainForm::mnuEditAllselect_Click},
    };
    const QKeySequence pressed(key->keyCombination());
    for (const Binding &binding : bindings) {
        if (pressed != binding.sequence)
            continue;
        // The rules are evaluated afresh, exactly as when the menu opens.
        mnuEdit_Click();
        if (binding.item->isEnabled()) {
            (this->*binding.command)();
            return true;
        }
        // A disabled Delete is still the ordinary key that deletes the next character.
        return binding.item != mnuEditDelete;
    }
    return false;
}
