// Control kinds the forms are built from that Qt lacks as such: the cancel-aware button, the interval
// timer, the separator line and the label that reports its mouse in twips.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

class QShortcut;

namespace toolkit {

// A push button whose cancel property makes Esc press it anywhere in its window.
class CommandButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CommandButton(QWidget *parent = nullptr);
    void setCancel(bool on);
    bool isCancel() const;

private:
    QShortcut *escape;
};

// A periodic timer driven by its interval alone: 0 stops it, any other value (re)starts it.
// Ticks are scheduled from the start, not from the previous tick, so they do not drift.
class IntervalTimer : public QObject
{
    Q_OBJECT
public:
    explicit IntervalTimer(QObject *parent = nullptr);
    void setInterval(int milliseconds);
    int interval() const { return current; }

signals:
    void timeout();

private:
    QTimer timer;
    int current = 0;
};

// One line of an etched separator, placed by its end points in twips.
class SeparatorLine : public QWidget
{
    Q_OBJECT
public:
    enum Shade
    {
        Shadow,
        Highlight
    };
    SeparatorLine(Shade shade, QWidget *parent = nullptr);
    void setEnds(int x1, int y1, int x2, int y2);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Shade shade;
};

// Mouse buttons as the forms count them: 1 left, 2 right, 4 middle.
int buttonCode(Qt::MouseButtons buttons);

// A label reporting presses, moves and releases with the button code and the position in twips relative
// to itself; a press keeps the moves and the release coming while the button is held, also off the label.
class MouseLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setOutlined(bool on);
    bool isOutlined() const { return frameShape() != QFrame::NoFrame; }

signals:
    void mouseDown(int button, int x, int y);
    void mouseMove(int buttons, int x, int y);
    void mouseUp(int button, int x, int y);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace toolkit
