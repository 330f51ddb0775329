// Deferred start-up work: it waits for the window's first paint, and never for ever.
#include "toolkit/firstpaint.h"

#include <QPainter>
#include <QTest>
#include <QWidget>

namespace {

class CountingWidget : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

} // namespace

class FirstPaintTest : public QObject
{
    Q_OBJECT

private slots:
    void runsOnceAfterTheFirstPaint()
    {
        CountingWidget window;
        window.resize(200, 100);
        int runs = 0;
        int paintsSeen = -1;
        toolkit::afterFirstPaint(&window, [&] {
            ++runs;
            paintsSeen = window.paints;
        });
        QCOMPARE(runs, 0);
        window.show();
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsSeen >= 1);
        window.update();
        QTest::qWait(600);
        QCOMPARE(runs, 1);
    }

    void runsForAWindowThatIsNeverPainted()
    {
        CountingWidget window;
        int runs = 0;
        toolkit::afterFirstPaint(&window, [&] { ++runs; });
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 5000);
        QCOMPARE(window.paints, 0);
    }
};

QObject *makeFirstPaintTest()
{
    return new FirstPaintTest;
}
#include "firstpaint_test.moc"
