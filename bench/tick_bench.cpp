// Cost of one tick of the draw in the result box: the result view against a stock QPlainTextEdit set up as the
// result box was, both fed the writer's chunks in one run, each insertion followed by the painting it posts.
//   tick_bench                      per-name cost at 256, 1024 and 2048 names, for 1, 16 and 128 groups
//   TESSALY_BENCH_RUNS=n tick_bench  runs per figure (default 5; the median is printed)
#include "engine/divisionplan.h"
#include "engine/memberlist.h"
#include "engine/resultwriter.h"
#include "toolkit/appinfo.h"
#include "toolkit/editbox.h"
#include "toolkit/resultview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int memberCount = 2048;
constexpr int fills[] = {256, 1024, 2048};
constexpr int window = 16; // ticks averaged at each fill

// The result box's size in the window at its default size (5040 by 4215 twips at 96 dpi).
const QSize boxSize(336, 281);

QFont resultFont()
{
    QFont font(toolkit::defaultFaceName(), 12);
    font.setWeight(QFont::Normal);
    return font;
}

std::vector<QString> chunksFor(int groups)
{
    QString members;
    for (int i = 1; i <= memberCount; ++i)
        members += u"メンバー%1\r\n"_s.arg(i);
    engine::MemberList list;
    engine::parseMembers(members, list);
    const engine::PlanResult result = engine::makePlan(list.memberCount, 0, qint16(groups));
    engine::ResultWriter writer;
    writer.start(*result.plan);
    std::vector<QString> chunks;
    for (bool ended = false; !ended;) {
        engine::TickResult tick = writer.tick(list, *result.plan);
        ended = tick.ended;
        chunks.push_back(tick.chunk);
    }
    return chunks;
}

struct Box
{
    std::unique_ptr<QWidget> widget;
    std::function<void(const QString &)> insert;
};

// The result box as the window had it before the view: no wrapping, both scroll bars, read-only, no undo,
// caret hidden, tab stops of eight Latin x.
Box stockBox()
{
    auto *box = new QPlainTextEdit;
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    box->setReadOnly(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setUndoRedoEnabled(false);
    box->setFont(resultFont());
    toolkit::fitTabStops(box);
    toolkit::hideCaret(box);
    return {std::unique_ptr<QWidget>(box), [box](const QString &chunk) { toolkit::replaceSelection(box, chunk); }};
}

Box resultView()
{
    auto *view = new toolkit::ResultView;
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setFont(resultFont());
    view->setCursorWidth(0);
    return {std::unique_ptr<QWidget>(view), [view](const QString &chunk) {
                QString text = chunk;
                text.replace(u"\r\n"_s, u"\n"_s);
                view->insertText(text);
            }};
}

// One whole draw; the cost of each tick in milliseconds, insertion and painting.
std::vector<double> drawInto(Box box, const std::vector<QString> &chunks)
{
    box.widget->resize(boxSize);
    box.widget->show();
    if (!QTest::qWaitForWindowExposed(box.widget.get()))
        return {};
    QCoreApplication::processEvents();
    std::vector<double> costs;
    costs.reserve(chunks.size());
    QElapsedTimer clock;
    for (const QString &chunk : chunks) {
        clock.start();
        box.insert(chunk);
        QCoreApplication::processEvents();
        costs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return costs;
}

double meanBefore(const std::vector<double> &costs, int fill)
{
    double sum = 0;
    for (int i = fill - window; i < fill; ++i)
        sum += costs[size_t(i)];
    return sum / window;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int asked = qEnvironmentVariableIntValue("TESSALY_BENCH_RUNS");
    const int runs = asked > 0 ? asked : 5;
    std::printf("per-name cost of a tick, insertion and painting: mean of the %d ticks before each fill, median of "
                "%d runs (ms)\n",
                window, runs);
    std::printf("%-7s %-6s %10s %10s %10s %12s\n", "groups", "box", "256", "1024", "2048", "2048/256");
    for (int groups : {1, 16, 128}) {
        const std::vector<QString> chunks = chunksFor(groups);
        std::vector<double> stock[3], view[3];
        for (int run = 0; run < runs; ++run) {
            // Alternating keeps caches and clock states fair to both.
            const std::vector<double> s = drawInto(stockBox(), chunks);
            const std::vector<double> v = drawInto(resultView(), chunks);
            if (s.empty() || v.empty())
                return 1;
            for (int f = 0; f < 3; ++f) {
                stock[f].push_back(meanBefore(s, fills[f]));
                view[f].push_back(meanBefore(v, fills[f]));
            }
        }
        double stockFigures[3], viewFigures[3];
        for (int f = 0; f < 3; ++f) {
            stockFigures[f] = median(stock[f]);
            viewFigures[f] = median(view[f]);
        }
        std::printf("%-7d %-6s %10.3f %10.3f %10.3f %12.2f\n", groups, "stock", stockFigures[0], stockFigures[1],
                    stockFigures[2], stockFigures[2] / stockFigures[0]);
        std::printf("%-7d %-6s %10.3f %10.3f %10.3f %12.2f\n", groups, "view", viewFigures[0], viewFigures[1],
                    viewFigures[2], viewFigures[2] / viewFigures[0]);
        std::printf("%-7d %-6s %10.1f %10.1f %10.1f\n", groups, "ratio", stockFigures[0] / viewFigures[0],
                    stockFigures[1] / viewFigures[1], stockFigures[2] / viewFigures[2]);
        std::fflush(stdout);
    }
    return 0;
}
