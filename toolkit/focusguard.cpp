#include "toolkit/focusguard.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScopedValueRollback>
#include <QWidget>
#include <utility>

namespace toolkit {

FocusGuard::FocusGuard(QWidget *window, QList<QWidget *> boxes, QList<QWidget *> checkingControls,
                       Check check)
    : QObject(window), window(window), boxes(std::move(boxes)), checkingControls(std::move(checkingControls)),
      check(std::move(check))
{
    for (QWidget *control : this->boxes)
        control->installEventFilter(this);
    for (QWidget *control : this->checkingControls)
        control->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusChanged);
}

FocusGuard::~FocusGuard()
{
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

bool FocusGuard::checkNow(int box)
{
    if (runCheck(box))
        return true;
    moveFocusQuietly(boxes.at(box));
    return false;
}

bool FocusGuard::runCheck(int box)
{
    // A warning box the check shows takes the focus and gives it back; those moves are not checked.
    const QScopedValueRollback guard(checking, true);
    return check(box);
}

bool FocusGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        lastFocusInReason = static_cast<QFocusEvent *>(event)->reason();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The press that tried to move the focus out of a box that failed its check is not delivered.
        if (watched == std::exchange(refusedPress, nullptr))
            return true;
        break;
    case QEvent::Shortcut: {
        // An access key clicks its control without moving the focus first; move it here, so that a box
        // failing its check keeps the focus and the click does not happen.
        auto *control = static_cast<QWidget *>(watched);
        if (!boxes.contains(control) && QApplication::focusWidget() != control && window->isActiveWindow()) {
            control->setFocus(Qt::ShortcutFocusReason);
            if (QApplication::focusWidget() != control)
                return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusGuard::focusChanged(QWidget *old, QWidget *now)
{
    refusedPress = nullptr;
    if (checking || movingFocus)
        return;
    if (const qsizetype left = boxes.indexOf(old); left >= 0)
        uncheckedBox = int(left);
    if (uncheckedBox < 0 || !now || now->window() != window)
        return;
    if (now == boxes.at(uncheckedBox)) {
        uncheckedBox = -1;
        return;
    }
    if (!boxes.contains(now) && !checkingControls.contains(now))
        return;
    const int box = std::exchange(uncheckedBox, -1);
    const Qt::FocusReason reason = std::exchange(lastFocusInReason, Qt::OtherFocusReason);
    if (runCheck(box))
        return;
    moveFocusQuietly(boxes.at(box));
    if (reason == Qt::MouseFocusReason)
        refusedPress = now;
}

void FocusGuard::moveFocusQuietly(QWidget *control)
{
    const QScopedValueRollback guard(movingFocus, true);
    control->setFocus(Qt::OtherFocusReason);
    // A warning box took the activation; without a window manager to hand it back, the window would have
    // none.
    if (!window->isActiveWindow())
        window->activateWindow();
}

} // namespace toolkit
