#include "toolkit/firstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace toolkit {

namespace {

constexpr int noPaintMs = 500;

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *window, std::function<void()> work) : QObject(window), work(std::move(work))
    {
        window->installEventFilter(this);
        QTimer::singleShot(noPaintMs, this, &FirstPaintWatch::finish);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        // Queued, so it runs after this paint has been flushed to the screen.
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(this, &FirstPaintWatch::finish, Qt::QueuedConnection);
        return false;
    }

private:
    void finish()
    {
        if (!work)
            return;
        auto run = std::move(work);
        work = nullptr;
        deleteLater();
        run();
    }

    std::function<void()> work;
};

} // namespace

void afterFirstPaint(QWidget *window, std::function<void()> work)
{
    new FirstPaintWatch(window, std::move(work));
}

} // namespace toolkit
