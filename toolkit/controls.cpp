#include "toolkit/controls.h"

#include "toolkit/screen.h"

#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace toolkit {

CommandButton::CommandButton(QWidget *parent) : QPushButton(parent), escape(new QShortcut(this))
{
    setAutoDefault(false);
    escape->setKey(QKeySequence(Qt::Key_Escape));
    escape->setContext(Qt::WindowShortcut);
    escape->setEnabled(false);
    connect(escape, &QShortcut::activated, this, &QPushButton::click);
}

void CommandButton::setCancel(bool on)
{
    escape->setEnabled(on);
}

bool CommandButton::isCancel() const
{
    return escape->isEnabled();
}

IntervalTimer::IntervalTimer(QObject *parent) : QObject(parent)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &IntervalTimer::timeout);
}

void IntervalTimer::setInterval(int milliseconds)
{
    current = milliseconds > 0 ? milliseconds : 0;
    if (current == 0)
        timer.stop();
    else
        timer.start(current);
}

SeparatorLine::SeparatorLine(Shade shade, QWidget *parent) : QWidget(parent), shade(shade)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SeparatorLine::setEnds(int x1, int y1, int x2, int y2)
{
    this->x1 = x1;
    this->y1 = y1;
    this->x2 = x2;
    this->y2 = y2;
    // A horizontal rule one device pixel high on the row of its y.
    const int left = twipsToPixelsX(qMin(x1, x2));
    const int right = twipsToPixelsX(qMax(x1, x2));
    const int top = twipsToPixelsY(qMin(y1, y2));
    const int bottom = twipsToPixelsY(qMax(y1, y2));
    setGeometry(left, top, qMax(1, right - left), qMax(1, bottom - top + 1));
}

void SeparatorLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(shade == Shadow ? QPalette::Dark : QPalette::Light));
}

int buttonCode(Qt::MouseButtons buttons)
{
    int code = 0;
    if (buttons & Qt::LeftButton)
        code |= 1;
    if (buttons & Qt::RightButton)
        code |= 2;
    if (buttons & Qt::MiddleButton)
        code |= 4;
    return code;
}

void MouseLabel::setOutlined(bool on)
{
    setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
}

namespace {

QPoint twipsOf(const QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    return {pixelsToTwipsX(p.x()), pixelsToTwipsY(p.y())};
}

} // namespace

void MouseLabel::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = twipsOf(event);
    emit mouseDown(buttonCode(event->button()), p.x(), p.y());
    QLabel::mousePressEvent(event);
}

void MouseLabel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = twipsOf(event);
    emit mouseMove(buttonCode(event->buttons()), p.x(), p.y());
    QLabel::mouseMoveEvent(event);
}

void MouseLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint p = twipsOf(event);
    emit mouseUp(buttonCode(event->button()), p.x(), p.y());
    QLabel::mouseReleaseEvent(event);
}

} // namespace toolkit
