// Window benchmark: the cost of each tick through a long draw in the main window. (Start-up is measured
// from outside, against a bare Qt program, by startup_bench.)
#include "engine/random.h"
#include "forms/main/application.h"
#include "forms/main/mainwindow.h"
#include "toolkit/appinfo.h"
#include "toolkit/controls.h"
#include "toolkit/editbox.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void tickCosts(int groups)
{
    QTemporaryDir dir;
    toolkit::setAppLocationForTesting(dir.path(), u"Tessaly"_s);
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    QString members;
    for (int i = 1; i <= 2048; ++i)
        members += u"メンバー%1\r\n"_s.arg(i);
    toolkit::setTextFromCrLf(window.findChild<QPlainTextEdit *>(u"memberBox"_s), members);
    window.findChild<QAction *>(u"groupCountAction"_s)->trigger();
    window.findChild<QLineEdit *>(u"divideValueBox"_s)->setText(QString::number(groups));
    window.findChild<QPushButton *>(u"generateButton"_s)->click();

    // The ticks are driven here, one after another; the window's own timer must not add any, so its
    // signal is let through only for the tick this loop sends.
    auto *drawTimer = window.findChild<toolkit::IntervalTimer *>(u"drawTimer"_s);
    const QSignalBlocker quiet(drawTimer);
    std::vector<double> costs, inserts;
    costs.reserve(2048);
    inserts.reserve(2048);
    QElapsedTimer clock;
    while (drawTimer->interval() != 0) {
        clock.start();
        drawTimer->blockSignals(false);
        emit drawTimer->timeout();
        drawTimer->blockSignals(true);
        inserts.push_back(clock.nsecsElapsed() / 1e6);
        // Layout and painting of what the tick inserted count too: the updates it posted are handled here.
        QCoreApplication::processEvents();
        costs.push_back(clock.nsecsElapsed() / 1e6);
    }
    const auto quarter = costs.size() / 4;
    auto meanOf = [&](size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i)
            sum += costs[i];
        return sum / double(to - from);
    };
    std::printf("ticks of a 2048-member draw in %d group(s): %zu ticks\n", groups, costs.size());
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    std::printf("  tick with painting: max %.3f ms, p99 %.3f ms, median %.3f ms; first quarter mean %.3f ms, "
                "last quarter mean %.3f ms\n",
                sorted.back(), sorted[sorted.size() * 99 / 100], median(costs), meanOf(0, quarter),
                meanOf(costs.size() - quarter, costs.size()));
    if (qEnvironmentVariableIsSet("TESSALY_BENCH_SLOWEST")) {
        std::vector<size_t> order(costs.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] > costs[b]; });
        for (size_t i = 0; i < 25; ++i) std::printf("    #%zu %.3f\n", order[i], costs[order[i]]);
    }
    std::printf("  insertion alone: median %.3f ms, max %.3f ms\n", median(inserts),
                *std::max_element(inserts.begin(), inserts.end()));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tessaly::prepareApplication(app);
    tickCosts(128);
    tickCosts(1);
    return 0;
}
