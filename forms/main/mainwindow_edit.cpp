// MainWindow's Edit menu: enabling by the active box, the edit commands and their keys, sequential numbers.
#include "forms/main/mainwindow.h"

#include "forms/sequential/sequentialdialog.h"
#include "toolkit/editbox.h"
#include "toolkit/resultview.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

// The control of this window that last had the focus. Opening a menu from the keyboard moves the focus to
// the menu bar, and a menu or pop-up may hold it while open; none of them is a control the commands act on.
QWidget *MainWindow::activeControl() const
{
    if (lastFocusedControl)
        return lastFocusedControl;
    QWidget *focused = focusWidget();
    return qobject_cast<QMenuBar *>(focused) ? nullptr : focused;
}

void MainWindow::noteFocusedControl(QWidget *, QWidget *now)
{
    if (now && now->window() == this && !qobject_cast<QMenuBar *>(now) && !qobject_cast<QMenu *>(now))
        lastFocusedControl = now;
}

// The rules are evaluated afresh when a command runs, as when the menu opens, whatever started it.
bool MainWindow::editAllowed(QAction *action)
{
    updateEditActions();
    return action->isEnabled();
}

void MainWindow::updateEditActions()
{
    const QWidget *active = activeControl();
    const bool onList = active == memberBox;
    const bool onResult = active == resultBox;
    const bool cut = onList && toolkit::selectionLength(memberBox) > 0;
    cutAction->setEnabled(cut);
    copyAction->setEnabled(cut || (onResult && toolkit::selectionLength(resultBox) > 0));
    deleteAction->setEnabled(cut);
    selectAllAction->setEnabled(onResult || onList);
    pasteAction->setEnabled(onList && toolkit::clipboardHasText());
    undoAction->setEnabled(onList && toolkit::canUndo(memberBox));
}

void MainWindow::copy()
{
    if (!editAllowed(copyAction))
        return;
    if (QWidget *active = activeControl())
        toolkit::copySelection(active);
}

void MainWindow::selectAll()
{
    if (!editAllowed(selectAllAction))
        return;
    if (QWidget *active = activeControl())
        toolkit::selectAllText(active);
}

void MainWindow::enterSequentialNumbers()
{
    showSequentialDialog(this, memberBox, &zeroPaddingValue);
}

QAction *MainWindow::editActionFor(const QKeyEvent *key) const
{
    const QKeySequence pressed(key->keyCombination());
    for (QAction *action : {undoAction, cutAction, copyAction, pasteAction, deleteAction, selectAllAction})
        if (action->shortcut() == pressed)
            return action;
    return nullptr;
}

// The boxes would take the edit keys as their own. Instead the Edit menu's rules, evaluated afresh as when
// the menu opens, decide: an enabled item runs through its shortcut; the key of a disabled one is
// swallowed, except Delete, which stays the box's own key for the next character.
bool MainWindow::filterEditKey(QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    QAction *action = editActionFor(key);
    if (!action)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        updateEditActions();
        // Left unaccepted, the override lets the item's shortcut fire; accepted, the box gets the key.
        if (!action->isEnabled() && action == deleteAction)
            event->accept();
        return true;
    }
    // A key press arrives only when the item is disabled.
    return action != deleteAction;
}
