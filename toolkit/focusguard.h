// Keeps the focus in a box whose text fails its check, as a dialog's number boxes need.
#pragma once

#include <QList>
#include <QObject>
#include <functional>

class QWidget;

namespace toolkit {

// When the focus leaves one of the guarded boxes for a control that asks for the check, check(index of the
// box) runs; when it returns false the focus goes back to the box, and the click or access key that moved it
// has no effect. Moves to other controls (Cancel, say) leave the box unchecked until a checking control
// takes the focus. The check may show a warning box: the moves that causes are not checked again.
class FocusGuard : public QObject
{
    Q_OBJECT
public:
    using Check = std::function<bool(int box)>;

    // The boxes ask for the check too, when the focus moves from one to another.
    FocusGuard(QWidget *window, QList<QWidget *> boxes, QList<QWidget *> checkingControls, Check check);
    ~FocusGuard() override;

    // Runs the check outside a focus move (an OK button that checks every box); on failure the box gets
    // the focus back.
    bool checkNow(int box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusChanged(QWidget *old, QWidget *now);
    bool runCheck(int box);
    void moveFocusQuietly(QWidget *control);

    QWidget *window;
    QList<QWidget *> boxes;
    QList<QWidget *> checkingControls;
    Check check;

    int uncheckedBox = -1;
    bool checking = false;
    bool movingFocus = false;
    Qt::FocusReason lastFocusInReason = Qt::OtherFocusReason;
    QObject *refusedPress = nullptr;
};

} // namespace toolkit
