// Presentation view benchmark: the cost of each arriving name, with the painting it causes, through a long
// draw.
#include "forms/present/presentview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double meanOf(const std::vector<double> &values, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += values[i];
    return sum / double(to - from);
}

// Four full-width characters, the widest names the fit rule is held to at 2048 members.
QStringList names(int count)
{
    static const QString pool = u"佐藤鈴木高橋田中伊藤渡辺山本中村小林加藤吉田山田佐々木山口松本井上"_s;
    QStringList list;
    for (int i = 0; i < count; ++i) {
        QString name;
        for (int c = 0; c < 4; ++c)
            name += pool.at((i * 7 + c * 13 + i / pool.size()) % pool.size());
        list.append(name);
    }
    return list;
}

QList<int> groupSizes(int members, int groups)
{
    QList<int> sizes;
    const int size = (members + groups - 1) / groups;
    const int shortGroups = groups * size - members;
    for (int g = 0; g < groups; ++g)
        sizes.append(g < shortGroups ? size - 1 : size);
    return sizes;
}

// wholeRepaint: the baseline, a view that repaints the whole screen for every name.
void draw(int groups, bool wholeRepaint)
{
    constexpr int members = 2048;
    PresentView view;
    view.setLook(QFont(u"MS UI Gothic"_s, 12), Qt::black, Qt::white);
    view.setGeometry(0, 0, 1920, 1080);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return;
    const QStringList list = names(members);
    const QList<int> sizes = groupSizes(members, groups);
    view.startDraw(sizes, PresentLayout::widestName(list, QFont(u"MS UI Gothic"_s)), 100);
    QCoreApplication::processEvents();

    std::vector<double> costs;
    costs.reserve(members);
    QElapsedTimer clock;
    for (const QString &name : list) {
        clock.start();
        view.addName(name);
        if (wholeRepaint)
            view.update();
        // The painting the name posted counts too.
        QCoreApplication::processEvents();
        costs.push_back(clock.nsecsElapsed() / 1e6);
    }
    if (qEnvironmentVariableIsSet("TESSALY_BENCH_SLOWEST")) {
        std::vector<size_t> order(costs.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] > costs[b]; });
        for (size_t i = 0; i < 12; ++i)
            std::printf("    name %zu: %.3f ms\n", order[i], costs[order[i]]);
    }
    const size_t quarter = costs.size() / 4;
    std::vector<double> sorted = costs;
    std::sort(sorted.begin(), sorted.end());
    std::printf("  %-13s %3d group(s), %2d px: median %.3f ms, p99 %.3f ms, max %.3f ms; "
                "first quarter mean %.3f ms, last quarter mean %.3f ms\n",
                wholeRepaint ? "whole repaint" : "view", groups, view.layout().pixelSize(), median(costs),
                sorted[sorted.size() * 99 / 100], sorted.back(), meanOf(costs, 0, quarter),
                meanOf(costs, costs.size() - quarter, costs.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QFont::insertSubstitutions(u"MS UI Gothic"_s, {u"Noto Sans CJK JP"_s});
    std::printf("names of a 2048-member draw arriving in the presentation view, 1920 x 1080, scale %.0f\n",
                app.devicePixelRatio());
    for (int groups : {1, 16, 128}) {
        draw(groups, false);
        draw(groups, true);
    }
    return 0;
}
