// Window benchmarks: start-up against a bare Qt window, and the cost of each tick through a long draw.
//   window_bench            runs everything and prints the comparison
//   window_bench tessaly    (internal) one start-up of the main window, prints "ms rss_kb"
//   window_bench bare       (internal) the same for a bare window with a menu bar and two text boxes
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
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#include <vector>

using namespace Qt::StringLiterals;

namespace {

long peakRssKb()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0; // peak memory is measured on Unix only
#endif
}

int startOnce(int argc, char **argv, bool tessaly)
{
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::unique_ptr<QMainWindow> window;
    if (tessaly) {
        tessaly::prepareApplication(app);
        toolkit::setAppLocationForTesting(dir.path(), u"Tessaly"_s);
        window = std::make_unique<MainWindow>();
    } else {
        window = std::make_unique<QMainWindow>();
        // Japanese captions, as any window of a Japanese program has: the CJK face loads in both runs.
        window->menuBar()->addMenu(u"ファイル(&F)"_s)->addAction(u"終了(&X)"_s);
        auto *client = new QWidget(window.get());
        new QPlainTextEdit(client);
        (new QPlainTextEdit(client))->move(150, 0);
        window->setCentralWidget(client);
        window->resize(480, 360);
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return 1;
    std::printf("%.3f %ld\n", clock.nsecsElapsed() / 1e6, peakRssKb());
    std::fflush(stdout);
    return 0;
}

struct Sample
{
    double ms;
    long rssKb;
};

std::vector<Sample> runStarts(const QString &self, const QString &mode, int count)
{
    std::vector<Sample> samples;
    for (int i = 0; i < count; ++i) {
        // Timed from outside, so loading the program and its libraries counts too.
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(self, {mode});
        process.waitForReadyRead(30000);
        const double ms = clock.nsecsElapsed() / 1e6;
        process.waitForFinished(30000);
        const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
        if (parts.size() == 2)
            samples.push_back({ms, parts[1].toLong()});
    }
    return samples;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void startupComparison(const QString &self)
{
    constexpr int runs = 21;
    // Alternating keeps disk caches and CPU state fair to both.
    std::vector<Sample> bare, ours;
    for (int i = 0; i < runs; ++i) {
        auto b = runStarts(self, u"bare"_s, 1);
        auto t = runStarts(self, u"tessaly"_s, 1);
        bare.insert(bare.end(), b.begin(), b.end());
        ours.insert(ours.end(), t.begin(), t.end());
    }
    auto times = [](const std::vector<Sample> &s) {
        std::vector<double> v;
        for (const Sample &x : s)
            v.push_back(x.ms);
        return median(v);
    };
    auto rss = [](const std::vector<Sample> &s) {
        std::vector<double> v;
        for (const Sample &x : s)
            v.push_back(double(x.rssKb));
        return median(v);
    };
    std::printf("start-up to window shown (median of %d)\n", runs);
    std::printf("  bare window : %8.1f ms %8.0f KiB peak\n", times(bare), rss(bare));
    std::printf("  Tessaly     : %8.1f ms %8.0f KiB peak\n", times(ours), rss(ours));
    std::printf("  ratio       : %8.2f    %8.2f      (target <= 1.30)\n", times(ours) / times(bare),
                rss(ours) / rss(bare));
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
    if (argc > 1 && (qstrcmp(argv[1], "tessaly") == 0 || qstrcmp(argv[1], "bare") == 0))
        return startOnce(argc, argv, qstrcmp(argv[1], "tessaly") == 0);

    QApplication app(argc, argv);
    tessaly::prepareApplication(app);
    if (!qEnvironmentVariableIsSet("TESSALY_BENCH_TICKS_ONLY"))
        startupComparison(QCoreApplication::applicationFilePath());
    tickCosts(128);
    tickCosts(1);
    return 0;
}
