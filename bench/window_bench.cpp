// Window benchmarks: start-up against a bare Qt window (the ticks of a draw are measured by tick_bench).
//   window_bench            runs everything and prints the comparison
//   window_bench tessaly    (internal) one start-up of the main window, prints "ms rss_kb"
//   window_bench bare       (internal) the same for a bare window with a menu bar and two text boxes
#include "engine/random.h"
#include "forms/main/application.h"
#include "forms/main/mainwindow.h"
#include "toolkit/appinfo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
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


} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && (qstrcmp(argv[1], "tessaly") == 0 || qstrcmp(argv[1], "bare") == 0))
        return startOnce(argc, argv, qstrcmp(argv[1], "tessaly") == 0);

    QApplication app(argc, argv);
    tessaly::prepareApplication(app);
    startupComparison(QCoreApplication::applicationFilePath());
    return 0;
}
