#include "toolkit/resultview.h"

#include "toolkit/selectiontext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace toolkit {

namespace {

// The text engine works in 26.6 fixed point; keeping its values as integers keeps the sums exact.
qint64 toFixed(qreal value)
{
    return qRound64(value * 64);
}

qreal toReal(qint64 fixed)
{
    return qreal(fixed) / 64;
}

// A QPlainTextEdit's document margin: the text starts this far from the viewport's edges.
constexpr int margin = 4;

bool isBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

QString normalised(const QString &text)
{
    QString result = text;
    for (QChar &c : result)
        if (isBreak(c))
            c = u'\n';
    return result;
}

} // namespace

struct ResultView::Cell
{
    int start = 0; // offset in the line
    int length = 0;
    qint64 x = 0; // from the line's start in reading order, 1/64 pixel
    qint64 width = 0;
    qint64 ascent = 0;
    qint64 descent = 0;
    qint64 leading = 0;
    // Characters laid out before the cell's own text (see layoutCell), and where the cell's text begins.
    int lead = 0;
    qreal regionLeft = 0;
    std::unique_ptr<QTextLayout> layout;

    int end() const { return start + length; }
    qreal xOf(int inCell) const { return layout->lineAt(0).cursorToX(inCell + lead) - regionLeft; }
    int positionOf(qreal x) const
    {
        return qBound(0, layout->lineAt(0).xToCursor(x + regionLeft) - lead, length);
    }
    int next(int inCell) const { return qMin(layout->nextCursorPosition(inCell + lead) - lead, length); }
    int previous(int inCell) const { return qMax(layout->previousCursorPosition(inCell + lead) - lead, 0); }
};

struct ResultView::Line
{
    QString text;
    std::vector<Cell> cells;
    bool rtl = false;
    qint64 width = 0; // 1/64 pixel
    qint64 ascent = 0;
    int height = 0;
};

// ---- the screen reader's view
// -------------------------------------------------------------------------------

class ResultViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ResultViewAccessible(ResultView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    void selection(int index, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (index == 0 && view()->hasSelection()) {
            *startOffset = view()->selectionStart();
            *endOffset = view()->selectionEnd();
        }
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int index) override
    {
        if (index == 0)
            view()->setCaretPosition(view()->caretPosition());
    }
    void setSelection(int index, int startOffset, int endOffset) override
    {
        if (index == 0)
            view()->setSelection(startOffset, endOffset);
    }
    int cursorPosition() const override { return view()->caretPosition(); }
    void setCursorPosition(int position) override { view()->setCaretPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return view()->textRange(startOffset, endOffset);
    }
    int characterCount() const override { return view()->characterCount(); }
    QRect characterRect(int offset) const override
    {
        const ResultView *v = view();
        if (offset < 0 || offset >= v->characterCount())
            return {};
        const qreal x1 = v->caretX(offset);
        const qreal x2 = v->lineOf(offset) == v->lineOf(offset + 1) ? v->caretX(offset + 1) : x1 + 1;
        const QRect caret = v->caretRect(offset);
        QRect r(QPoint(int(std::floor(qMin(x1, x2))), caret.top()),
                QPoint(int(std::ceil(qMax(x1, x2))) - 1, caret.bottom()));
        r.moveTopLeft(v->viewport()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        const ResultView *v = view();
        const QPoint local = v->viewport()->mapFromGlobal(point);
        if (!v->viewport()->rect().contains(local))
            return -1;
        return v->positionAt(local);
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        ResultView *v = view();
        const int keepCaret = v->caretPosition();
        const int keepAnchor = v->anchorPosition();
        // Show the end, then the start, so the start wins when both do not fit.
        for (int position : {endIndex, startIndex}) {
            v->caret = qBound(0, position, v->characterCount());
            v->ensureCaretVisible();
        }
        v->caret = keepCaret;
        v->anchor = keepAnchor;
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    ResultView *view() const { return static_cast<ResultView *>(widget()); }
};

namespace {

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(ResultView::staticMetaObject.className()) && object->isWidgetType())
        return new ResultViewAccessible(static_cast<ResultView *>(object));
    return nullptr;
}

} // namespace

// ---- construction
// -------------------------------------------------------------------------------------------

ResultView::ResultView(QWidget *parent) : QAbstractScrollArea(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(1);
    lines.emplace_back();
    lines.back().cells.emplace_back();
    lineStarts.push_back(0);
    lineTops = {margin, margin};
    relayoutAll();
}

ResultView::~ResultView() = default;

int ResultView::lineCount() const
{
    return int(lines.size());
}

// ---- layout
// -------------------------------------------------------------------------------------------------

namespace {

bool takesNeighboursScript(char32_t c)
{
    const QChar::Script script = QChar::script(c);
    return script == QChar::Script_Common || script == QChar::Script_Inherited;
}

char32_t codePointAt(const QString &text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    return c.unicode();
}

// Within a whole line, digits, brackets and marks at a cell's start take the script of the text before the
// tab, and with it that script's font; alone they would take the default one. The character that lends its
// script.
QString scriptContext(const QString &text, int cellStart, int cellLength)
{
    if (cellLength == 0 || cellStart == 0 || !takesNeighboursScript(codePointAt(text, cellStart)))
        return {};
    for (int i = cellStart - 1; i >= 0; --i) {
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            --i;
        if (!takesNeighboursScript(codePointAt(text, i)))
            return text.mid(i, text.at(i).isHighSurrogate() ? 2 : 1);
    }
    return {};
}

} // namespace

void ResultView::layoutCell(Cell &cell, const Line &line) const
{
    const QString context = scriptContext(line.text, cell.start, cell.length);
    cell.lead = context.isEmpty() ? 0 : int(context.size()) + 1;
    const QString own = line.text.mid(cell.start, cell.length);
    cell.layout = std::make_unique<QTextLayout>(cell.lead ? context + u'\t' + own : own, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(line.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    // Spaces before a tab push the tab along; inside a whole line they are not trailing.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    cell.layout->setTextOption(option);
    cell.layout->setCacheEnabled(true);
    if (cell.lead) {
        // The lent character and its tab stay invisible: only the cell's own text is painted.
        QTextLayout::FormatRange hidden;
        hidden.start = 0;
        hidden.length = cell.lead;
        hidden.format.setForeground(Qt::transparent);
        cell.layout->setFormats({hidden});
    }
    cell.layout->beginLayout();
    QTextLine textLine = cell.layout->createLine();
    textLine.setPosition(QPointF(0, 0));
    cell.layout->endLayout();
    // The advance, not the natural width: a tab, and the next cell, start where the glyphs' advances end,
    // even when the last glyph reaches past its advance.
    const qreal natural = textLine.horizontalAdvance();
    if (cell.lead) {
        const qreal boundary = textLine.cursorToX(cell.lead);
        cell.regionLeft = line.rtl ? 0 : boundary;
        cell.width = toFixed(line.rtl ? boundary : natural - boundary);
    } else {
        cell.regionLeft = 0;
        cell.width = toFixed(natural);
    }
    cell.ascent = toFixed(textLine.ascent());
    cell.descent = toFixed(textLine.descent());
    cell.leading = toFixed(textLine.leading());
}

std::vector<ResultView::Cell> ResultView::cellsOf(const Line &line, int from, int to) const
{
    std::vector<Cell> cells;
    int start = from;
    while (true) {
        int tab = line.text.indexOf(u'\t', start);
        if (tab < 0 || tab >= to)
            tab = to;
        Cell cell;
        cell.start = start;
        cell.length = tab - start;
        layoutCell(cell, line);
        cells.push_back(std::move(cell));
        if (tab >= to)
            break;
        start = tab + 1;
    }
    return cells;
}

void ResultView::placeCells(Line &line, size_t fromCell)
{
    for (size_t i = fromCell; i < line.cells.size(); ++i)
        line.cells[i].x = i == 0 ? 0 : nextTabStop(line.cells[i - 1].x + line.cells[i - 1].width);
    const Cell &last = line.cells.back();
    line.width = last.x + last.width;
}

void ResultView::measureLine(Line &line) const
{
    // A tab takes the metrics of the font itself, as every item of a line lends its own to the line's.
    const bool tabs = line.cells.size() > 1;
    qint64 ascent = tabs ? plainAscent : 0;
    qint64 descent = tabs ? plainDescent : 0;
    qint64 leading = tabs ? plainLeading : std::numeric_limits<qint64>::min();
    for (const Cell &cell : line.cells) {
        ascent = qMax(ascent, cell.ascent);
        descent = qMax(descent, cell.descent);
        leading = qMax(leading, cell.leading);
    }
    line.ascent = ascent;
    // The text engine's line height: ascent and descent with the leading, rounded up.
    const qint64 full = ascent + descent + qMax<qint64>(0, leading);
    line.height = int((full + 63) / 64);
    if (leading < 0)
        line.height += int(std::ceil(toReal(leading)));
}

void ResultView::buildLine(Line &line, const QString &text) const
{
    line.text = text;
    line.rtl = text.isRightToLeft();
    line.cells = cellsOf(line, 0, int(text.size()));
}

void ResultView::relayoutAll()
{
    // A QPlainTextEdit with its tab stops set as toolkit::fitTabStops sets them: eight Latin x widths.
    tab64 = toFixed(QFontMetricsF(font()).horizontalAdvance(u'x') * 8);
    if (tab64 <= 0)
        tab64 = 80 * 64;
    {
        QTextLayout empty(QString(), font());
        empty.beginLayout();
        QTextLine line = empty.createLine();
        empty.endLayout();
        plainAscent = toFixed(line.ascent());
        plainDescent = toFixed(line.descent());
        plainLeading = toFixed(line.leading());
    }
    widest64 = 0;
    for (Line &line : lines) {
        for (Cell &cell : line.cells)
            layoutCell(cell, line);
        placeCells(line, 0);
        measureLine(line);
        widest64 = qMax(widest64, line.width);
    }
    restackFrom(0);
    updateScrollBars();
    viewport()->update();
}

void ResultView::restackFrom(int first)
{
    lineStarts.resize(lines.size());
    lineTops.resize(lines.size() + 1);
    if (first == 0) {
        lineStarts[0] = 0;
        lineTops[0] = margin;
    }
    for (size_t i = size_t(qMax(first, 0)); i < lines.size(); ++i) {
        if (i > 0)
            lineStarts[i] = lineStarts[i - 1] + int(lines[i - 1].text.size()) + 1;
        lineTops[i + 1] = lineTops[i] + lines[i].height;
    }
    length = lineStarts.back() + int(lines.back().text.size());
}

void ResultView::updateScrollBars()
{
    // As a QPlainTextEdit has them: vertical in lines, up to where the last lines just fit; horizontal in
    // pixels.
    const int visible = viewport()->height() - margin - 1;
    int fromBottom = 0;
    int y = 0;
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        y += lines[size_t(i)].height;
        if (y > visible)
            break;
        ++fromBottom;
    }
    QScrollBar *vbar = verticalScrollBar();
    const int vmax = qMax(0, int(lines.size()) - fromBottom);
    if (vbar->maximum() != vmax || vbar->pageStep() != fromBottom) {
        vbar->setRange(0, vmax);
        vbar->setPageStep(qMax(1, fromBottom));
    }
    QScrollBar *hbar = horizontalScrollBar();
    // The range grows a viewport's width at a time: a range change repaints the whole scroll bar, which in
    // some styles costs more than the rest of a tick together, and a draw in one group widens its line on
    // every tick. So the bar may reach up to one viewport's width past the end of the widest line.
    const int documentWidth = int(toReal(widest64) + 2 * margin);
    const int width = qMax(1, viewport()->width());
    const int overflow = documentWidth - width;
    const int hmax = overflow <= 0 ? 0 : (overflow + width - 1) / width * width;
    if (hbar->maximum() != hmax || hbar->pageStep() != width) {
        hbar->setRange(0, hmax);
        hbar->setPageStep(width);
    }
}

// ---- positions
// ----------------------------------------------------------------------------------------------

int ResultView::lineOf(int position) const
{
    const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), position);
    return qMax(0, int(it - lineStarts.begin()) - 1);
}

int ResultView::cellOf(const Line &line, int offset) const
{
    const auto it = std::upper_bound(line.cells.begin(), line.cells.end(), offset,
                                     [](int o, const Cell &cell) { return o < cell.start; });
    return qMax(0, int(it - line.cells.begin()) - 1);
}

qreal ResultView::cellLeft(const Line &line, const Cell &cell) const
{
    const qint64 x = line.rtl ? line.width - cell.x - cell.width : cell.x;
    return margin + toReal(x);
}

int ResultView::offsetYFor(int topLine) const
{
    // The first line keeps the top margin above it; a line scrolled to the top sits at the very edge.
    return topLine <= 0 ? 0 : lineTops[size_t(qMin(topLine, int(lines.size()) - 1))];
}

QPoint ResultView::contentOffset() const
{
    return QPoint(-horizontalScrollBar()->value(), -shownOffsetY);
}

int ResultView::lineAtY(int contentY) const
{
    const auto it = std::upper_bound(lineTops.begin(), lineTops.end() - 1, contentY);
    return qBound(0, int(it - lineTops.begin()) - 1, int(lines.size()) - 1);
}

qreal ResultView::caretX(int position) const
{
    position = qBound(0, position, length);
    const int l = lineOf(position);
    const Line &line = lines[size_t(l)];
    const int offset = position - lineStarts[size_t(l)];
    const size_t index = size_t(cellOf(line, offset));
    const Cell &cell = line.cells[index];
    const qreal left = cellLeft(line, cell);
    const int inCell = offset - cell.start;
    // Beside a tab the whole line's caret stands at the tab's edge, whatever way the cell's text runs.
    if (inCell == 0 && index > 0)
        return line.rtl ? left + toReal(cell.width) : left;
    if (inCell == cell.length && index + 1 < line.cells.size())
        return line.rtl ? left : left + toReal(cell.width);
    return left + cell.xOf(inCell);
}

QRect ResultView::caretRect(int position) const
{
    position = qBound(0, position, length);
    const int l = lineOf(position);
    const QPoint offset = contentOffset();
    const qreal x = caretX(position) + offset.x();
    const int top = topOf(l) + offset.y();
    return QRect(int(std::floor(x)), top, qMax(1, caretPixels), lines[size_t(l)].height);
}

QRect ResultView::lineRect(int l) const
{
    const QPoint offset = contentOffset();
    const Line &line = lines[size_t(l)];
    return QRect(margin + offset.x(), topOf(l) + offset.y(), int(std::ceil(toReal(line.width))) + 1,
                 line.height);
}

int ResultView::positionAt(const QPoint &viewportPoint) const
{
    const QPoint content = viewportPoint - contentOffset();
    const int l = lineAtY(content.y());
    const Line &line = lines[size_t(l)];
    const qreal x = content.x();
    const int start = lineStarts[size_t(l)];
    // The cell under x, or the nearer edge of the tab gap x falls into.
    int best = 0;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (size_t i = 0; i < line.cells.size(); ++i) {
        const Cell &cell = line.cells[i];
        const qreal left = cellLeft(line, cell);
        const qreal right = left + toReal(cell.width);
        if (x >= left && x <= right) {
            const int inCell = cell.positionOf(x - left);
            return start + cell.start + inCell;
        }
        // Each edge of a cell is the caret position at its reading-order start or end.
        const bool leftIsStart = !line.rtl;
        for (const auto &[edge, atStart] : {std::pair{left, leftIsStart}, std::pair{right, !leftIsStart}}) {
            const qreal distance = std::abs(x - edge);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = atStart ? cell.start : cell.end();
            }
        }
    }
    return start + best;
}

// ---- text in and out
// ----------------------------------------------------------------------------------------

QString ResultView::toPlainText() const
{
    return textRange(0, length);
}

QString ResultView::textRange(int from, int to) const
{
    from = qBound(0, from, length);
    to = qBound(from, to, length);
    QString text;
    text.reserve(to - from);
    for (int l = lineOf(from); l < int(lines.size()) && lineStarts[size_t(l)] <= to; ++l) {
        const int start = lineStarts[size_t(l)];
        const QString &lineText = lines[size_t(l)].text;
        const int a = qMax(from - start, 0);
        const int b = qMin(to - start, int(lineText.size()));
        if (b > a)
            text += QStringView(lineText).sliced(a, b - a);
        if (to > start + lineText.size() && l + 1 < int(lines.size()))
            text += u'\n';
    }
    return text;
}

QString ResultView::selectedText() const
{
    return textRange(selectionStart(), selectionEnd());
}

void ResultView::setPlainText(const QString &text)
{
    const int oldLength = length;
    const bool hadSelection = hasSelection();
    lines.clear();
    const QString plain = normalised(text);
    for (QStringView piece : QStringView(plain).split(u'\n')) {
        lines.emplace_back();
        lines.back().text = piece.toString();
        lines.back().rtl = lines.back().text.isRightToLeft();
        lines.back().cells = cellsOf(lines.back(), 0, int(piece.size()));
    }
    caret = anchor = 0;
    rememberedX = -1;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    relayoutAll();
    if (QAccessible::isActive()) {
        if (oldLength > 0) {
            QAccessibleTextRemoveEvent removed(this, 0, QString(oldLength, u' '));
            QAccessible::updateAccessibility(&removed);
        }
        if (length > 0)
            notifyInsert(0, toPlainText());
        notifyCaret();
    }
    if (hadSelection)
        emit selectionChanged();
    emit caretPositionChanged();
}

void ResultView::clear()
{
    setPlainText(QString());
}

void ResultView::insertText(const QString &text)
{
    const int from = selectionStart();
    const int to = selectionEnd();
    const bool hadSelection = from != to;
    const QString plain = normalised(text);
    if (hadSelection && QAccessible::isActive()) {
        QAccessibleTextRemoveEvent removed(this, from, textRange(from, to));
        QAccessible::updateAccessibility(&removed);
    }
    replaceRange(from, to, plain);
    caret = anchor = from + int(plain.size());
    rememberedX = -1;
    if (!plain.isEmpty()) {
        notifyInsert(from, plain);
        emit textInserted(from, plain);
    }
    ensureCaretVisible();
    notifyCaret();
    if (hadSelection) {
        notifySelection();
        emit selectionChanged();
    }
    emit caretPositionChanged();
}

void ResultView::replaceRange(int from, int to, const QString &text)
{
    const int l1 = lineOf(from);
    const int l2 = lineOf(to);
    const int o1 = from - lineStarts[size_t(l1)];
    const int o2 = to - lineStarts[size_t(l2)];
    const QList<QStringView> pieces = QStringView(text).split(u'\n');
    const int oldLines = int(lines.size());
    const int oldHeight = lines[size_t(l1)].height;
    bool widestShrank = false;
    for (int l = l1; l <= l2; ++l)
        widestShrank = widestShrank || lines[size_t(l)].width == widest64;

    // Cells wholly before the change, tab included, and wholly after it keep their layouts.
    Line &first = lines[size_t(l1)];
    size_t headKeep = 0;
    while (headKeep < first.cells.size() && first.cells[headKeep].end() < o1)
        ++headKeep;
    Line &last = lines[size_t(l2)];
    size_t tailFrom = last.cells.size();
    while (tailFrom > 0 && last.cells[tailFrom - 1].start > o2)
        --tailFrom;
    std::vector<Cell> tail;
    for (size_t i = tailFrom; i < last.cells.size(); ++i)
        tail.push_back(std::move(last.cells[i]));
    const QString suffix = last.text.mid(o2);
    const bool tailWasRtl = last.rtl;

    auto finish = [this](Line &line, size_t firstChanged, std::vector<Cell> &&keptTail, int tailShift,
                         bool keptRtl, bool hasHead) {
        const bool rtl = line.text.isRightToLeft();
        const int middleFrom = firstChanged == 0 ? 0 : line.cells[firstChanged - 1].end() + 1;
        const int middleTo =
            keptTail.empty() ? int(line.text.size()) : keptTail.front().start + tailShift - 1;
        line.cells.resize(firstChanged);
        const bool headStale = hasHead && line.rtl != rtl;
        line.rtl = rtl;
        std::vector<Cell> middle = cellsOf(line, middleFrom, middleTo);
        for (Cell &cell : middle)
            line.cells.push_back(std::move(cell));
        for (Cell &cell : keptTail) {
            cell.start += tailShift;
            if (keptRtl != rtl)
                layoutCell(cell, line);
            line.cells.push_back(std::move(cell));
        }
        if (headStale)
            for (size_t i = 0; i < firstChanged; ++i)
                layoutCell(line.cells[i], line);
        placeCells(line, headStale ? 0 : firstChanged);
        measureLine(line);
    };

    size_t changedCell = headKeep;
    if (pieces.size() == 1 && l1 == l2) {
        const bool wasRtl = first.rtl;
        first.text.replace(o1, o2 - o1, pieces.front().toString());
        const int shift = int(pieces.front().size()) - (o2 - o1);
        finish(first, headKeep, std::move(tail), shift, wasRtl, headKeep > 0);
    } else {
        std::vector<Line> fresh(size_t(pieces.size()));
        // The first line keeps its head, the last one the old last line's tail.
        Line &head = fresh.front();
        head.text = first.text.left(o1) + pieces.front().toString();
        head.rtl = first.rtl;
        head.cells.reserve(headKeep);
        for (size_t i = 0; i < headKeep; ++i)
            head.cells.push_back(std::move(first.cells[i]));
        for (qsizetype p = 1; p + 1 < pieces.size(); ++p)
            buildLine(fresh[size_t(p)], pieces[p].toString());
        Line &end = fresh.back();
        const int endLength = int(pieces.back().size());
        if (fresh.size() > 1) {
            end.text = pieces.back().toString() + suffix;
            finish(head, headKeep, {}, 0, head.rtl, headKeep > 0);
            end.rtl = tailWasRtl;
            finish(end, 0, std::move(tail), endLength - o2, tailWasRtl, false);
            changedCell = headKeep;
        } else {
            head.text += suffix;
            finish(head, headKeep, std::move(tail), int(head.text.size() - suffix.size()) - o2, head.rtl,
                   headKeep > 0);
        }
        lines.erase(lines.begin() + l1, lines.begin() + l2 + 1);
        lines.insert(lines.begin() + l1, std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
    }
    restackFrom(l1);

    const int newLast = l1 + int(pieces.size()) - 1;
    qint64 newWidest = widest64;
    for (int l = l1; l <= newLast; ++l)
        newWidest = qMax(newWidest, lines[size_t(l)].width);
    if (widestShrank && newWidest == widest64) {
        newWidest = 0;
        for (const Line &line : lines)
            newWidest = qMax(newWidest, line.width);
    }
    widest64 = newWidest;
    updateScrollBars();

    // Only the changed strip is painted again: the rest of the line, or everything below when lines moved.
    const Line &changed = lines[size_t(l1)];
    if (int(lines.size()) == oldLines && changed.height == oldHeight && newLast == l1) {
        QRect strip = lineRect(l1);
        if (!changed.rtl && changedCell < changed.cells.size()) {
            const int left =
                int(std::floor(cellLeft(changed, changed.cells[changedCell]))) + contentOffset().x() - 1;
            strip.setLeft(qMax(strip.left(), left));
        } else {
            strip.setLeft(0);
        }
        strip.setRight(viewport()->width());
        viewport()->update(strip);
    } else {
        viewport()->update(
            QRect(0, topOf(l1) + contentOffset().y(), viewport()->width(), viewport()->height()));
    }
}

// ---- caret and selection
// ------------------------------------------------------------------------------------

void ResultView::setCaretPosition(int position, bool keepAnchor)
{
    moveCaret(position, keepAnchor);
}

void ResultView::setSelection(int newAnchor, int newCaret)
{
    newAnchor = qBound(0, newAnchor, length);
    const int oldStart = selectionStart();
    const int oldEnd = selectionEnd();
    const bool had = hasSelection();
    anchor = newAnchor;
    caret = newAnchor;
    moveCaret(newCaret, true);
    if (!hasSelection() && had)
        repaintSelectionChange(oldStart, oldEnd);
}

void ResultView::selectAll()
{
    setSelection(0, length);
}

void ResultView::moveCaret(int position, bool keepAnchor, bool remember)
{
    position = qBound(0, position, length);
    const int oldStart = selectionStart();
    const int oldEnd = selectionEnd();
    const int oldCaret = caret;
    const bool oldHas = hasSelection();
    caret = position;
    if (!keepAnchor)
        anchor = position;
    if (remember)
        rememberedX = -1;
    const bool selectionMoved =
        oldHas != hasSelection() ||
        (hasSelection() && (oldStart != selectionStart() || oldEnd != selectionEnd()));
    if (selectionMoved)
        repaintSelectionChange(oldStart, oldEnd);
    if (caretPixels > 0 && oldCaret != caret) {
        viewport()->update(caretRect(oldCaret).adjusted(-1, 0, 1, 0));
        viewport()->update(caretRect(caret).adjusted(-1, 0, 1, 0));
    }
    ensureCaretVisible();
    if (oldCaret != caret)
        notifyCaret();
    if (selectionMoved) {
        notifySelection();
        emit selectionChanged();
    }
    if (oldCaret != caret)
        emit caretPositionChanged();
}

void ResultView::repaintSelectionChange(int oldStart, int oldEnd)
{
    // The lines whose highlight changed: the old and new selections' lines.
    int first = lineOf(qMin(oldStart, selectionStart()));
    int last = lineOf(qMax(oldEnd, selectionEnd()));
    if (oldStart == oldEnd) {
        first = lineOf(selectionStart());
        last = lineOf(selectionEnd());
    } else if (!hasSelection()) {
        first = lineOf(oldStart);
        last = lineOf(oldEnd);
    }
    repaintLines(first, last);
}

void ResultView::repaintLines(int first, int last)
{
    const QPoint offset = contentOffset();
    const int top = topOf(first) + offset.y();
    const int bottom = lineTops[size_t(last) + 1] + offset.y();
    if (bottom < 0 || top > viewport()->height())
        return;
    viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
}

void ResultView::setCursorWidth(int width)
{
    caretPixels = qMax(0, width);
    viewport()->update(caretRect(caret).adjusted(-2, 0, 2, 0));
}

void ResultView::ensureCaretVisible()
{
    // The least scroll that brings the caret in, never a re-centring.
    const int l = lineOf(caret);
    QScrollBar *vbar = verticalScrollBar();
    const int height = viewport()->height();
    if (l < vbar->value()) {
        vbar->setValue(l);
    } else if (lineTops[size_t(l) + 1] - offsetYFor(vbar->value()) > height) {
        int top = l;
        int used = lines[size_t(l)].height;
        while (top > 0 && used + lines[size_t(top) - 1].height <= height - (top - 1 == 0 ? margin : 0)) {
            --top;
            used += lines[size_t(top)].height;
        }
        vbar->setValue(qMax(top, vbar->value()));
    }
    QScrollBar *hbar = horizontalScrollBar();
    const int x = int(std::floor(caretX(caret)));
    const int width = viewport()->width();
    const int caretW = qMax(1, caretPixels);
    if (x - margin < hbar->value())
        hbar->setValue(qMax(0, x - margin));
    else if (x + caretW + margin > hbar->value() + width)
        hbar->setValue(x + caretW + margin - width);
}

void ResultView::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setMimeData(selectionMime());
}

QMimeData *ResultView::selectionMime() const
{
    return mimeDataFromText(selectedText());
}

// ---- painting
// -----------------------------------------------------------------------------------------------

void ResultView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QPoint offset = contentOffset();
    const QPalette &pal = palette();
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor textColor = pal.color(QPalette::Active, QPalette::Text);
    const QColor highlight = pal.color(group, QPalette::Highlight);
    const QColor highlightText = pal.color(group, QPalette::HighlightedText);
    painter.setPen(textColor);
    const int selStart = selectionStart();
    const int selEnd = selectionEnd();
    const qreal spaceWidth = QFontMetricsF(font()).horizontalAdvance(u' ');

    QTextCharFormat selectedFormat;
    selectedFormat.setForeground(highlightText);
    const int firstLine = lineAtY(exposed.top() - offset.y());
    for (int l = firstLine; l < int(lines.size()); ++l) {
        const int top = topOf(l) + offset.y();
        if (top > exposed.bottom())
            break;
        const Line &line = lines[size_t(l)];
        const int start = lineStarts[size_t(l)];
        const qreal visibleLeft = exposed.left() - offset.x() - 1;
        const qreal visibleRight = exposed.right() - offset.x() + 1;
        const bool lineSelected = selStart < start + line.text.size() + 1 && selEnd > start;

        // Cells in reading order sit left to right on a left-to-right line, so the first one to draw is found
        // by search; a right-to-left line is walked whole.
        size_t from = 0;
        if (!line.rtl) {
            const qint64 leftFixed = toFixed(visibleLeft - margin);
            const auto it = std::upper_bound(line.cells.begin(), line.cells.end(), leftFixed,
                                             [](qint64 x, const Cell &cell) { return x < cell.x; });
            from = size_t(qMax<qint64>(0, (it - line.cells.begin()) - 1));
        }
        for (size_t i = from; i < line.cells.size(); ++i) {
            const Cell &cell = line.cells[i];
            const qreal left = cellLeft(line, cell);
            const qreal right = left + toReal(cell.width);
            if (left > visibleRight) {
                if (!line.rtl)
                    break;
                continue;
            }
            // The tab after the cell spans the gap to the next cell, on the side the line reads towards.
            qreal gapLeft = right;
            qreal gapRight = right;
            if (i + 1 < line.cells.size()) {
                const Cell &next = line.cells[i + 1];
                const qreal nextLeft = cellLeft(line, next);
                gapLeft = line.rtl ? nextLeft + toReal(next.width) : right;
                gapRight = line.rtl ? left : nextLeft;
            }
            if (qMax(right, gapRight) < visibleLeft)
                continue;
            const QPointF at(left - cell.regionLeft + offset.x(), top + toReal(line.ascent - cell.ascent));
            QList<QTextLayout::FormatRange> selections;
            if (lineSelected) {
                const int a = qMax(selStart - start - cell.start, 0);
                const int b = qMin(selEnd - start - cell.start, cell.length);
                if (b > a) {
                    if (a == 0 && b == cell.length) {
                        painter.fillRect(QRectF(left + offset.x(), top, right - left, line.height),
                                         highlight);
                    } else {
                        for (int p = a; p < b;) {
                            const int next = qMax(cell.next(p), p + 1);
                            const qreal x1 = cell.xOf(p);
                            const qreal x2 = cell.xOf(next);
                            painter.fillRect(
                                QRectF(left + offset.x() + qMin(x1, x2), top, std::abs(x2 - x1), line.height),
                                highlight);
                            p = next;
                        }
                    }
                    selections.append({a + cell.lead, b - a, selectedFormat});
                }
                const int tab = start + cell.end();
                if (i + 1 < line.cells.size() && tab >= selStart && tab < selEnd)
                    painter.fillRect(QRectF(gapLeft + offset.x(), top, gapRight - gapLeft, line.height),
                                     highlight);
                else if (i + 1 == line.cells.size() && tab >= selStart && tab < selEnd &&
                         l + 1 < int(lines.size()))
                    painter.fillRect(
                        QRectF(margin + toReal(line.width) + offset.x(), top, spaceWidth, line.height),
                        highlight);
            }
            cell.layout->draw(&painter, at, selections);
        }
    }

    if (caretPixels > 0 && hasFocus()) {
        const QRect r = caretRect(caret);
        painter.fillRect(QRect(r.left(), r.top(), caretPixels, r.height()), textColor);
    }
}

void ResultView::scrollContentsBy(int dx, int)
{
    // The vertical bar counts lines; the pixels it moves are the heights of the lines it passes.
    const int newOffset = offsetYFor(verticalScrollBar()->value());
    const int dy = shownOffsetY - newOffset;
    shownOffsetY = newOffset;
    viewport()->scroll(dx, dy);
}

void ResultView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ResultView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        relayoutAll();
        shownOffsetY = offsetYFor(verticalScrollBar()->value());
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ActivationChange) {
        viewport()->update();
    }
}

// ---- keyboard
// -----------------------------------------------------------------------------------------------

int ResultView::nextPosition(int position, bool word) const
{
    if (position >= length)
        return length;
    const int l = lineOf(position);
    const Line &line = lines[size_t(l)];
    const int start = lineStarts[size_t(l)];
    const int offset = position - start;
    if (offset >= line.text.size())
        return position + 1;
    if (word) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, line.text);
        finder.setPosition(offset);
        // Stop at the start of the next word, as a text edit does.
        int next = int(finder.toNextBoundary());
        while (next > 0 && next < line.text.size() &&
               !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            next = int(finder.toNextBoundary());
        return start + (next < 0 ? int(line.text.size()) : next);
    }
    const Cell &cell = line.cells[size_t(cellOf(line, offset))];
    if (offset >= cell.end())
        return position + 1;
    return start + cell.start + cell.next(offset - cell.start);
}

int ResultView::previousPosition(int position, bool word) const
{
    if (position <= 0)
        return 0;
    const int l = lineOf(position);
    const Line &line = lines[size_t(l)];
    const int start = lineStarts[size_t(l)];
    const int offset = position - start;
    if (offset == 0)
        return position - 1;
    if (word) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Word, line.text);
        finder.setPosition(offset);
        int previous = int(finder.toPreviousBoundary());
        while (previous > 0 && !(finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem))
            previous = int(finder.toPreviousBoundary());
        return start + qMax(previous, 0);
    }
    const Cell &cell = line.cells[size_t(cellOf(line, offset))];
    if (offset <= cell.start)
        return position - 1;
    return start + cell.start + cell.previous(offset - cell.start);
}

int ResultView::verticalMove(int position, int count) const
{
    const int l = qBound(0, lineOf(position) + count, int(lines.size()) - 1);
    const qreal x = rememberedX >= 0 ? rememberedX : caretX(position);
    const QPoint offset = contentOffset();
    return positionAt(QPoint(int(std::round(x)) + offset.x(), topOf(l) + offset.y()));
}

void ResultView::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    struct Move
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int kind;
    };
    enum
    {
        Next,
        Previous,
        NextWord,
        PreviousWord,
        LineStart,
        LineEnd,
        DocStart,
        DocEnd,
        Down,
        Up,
        PageDown,
        PageUp
    };
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Next},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Previous},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PreviousWord},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, DocStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, DocEnd},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
    };
    for (const Move &m : moves) {
        const bool select = event->matches(m.select);
        if (!select && !event->matches(m.move))
            continue;
        // Left and Right go the way the line reads when it reads right to left.
        const bool rtl = lines[size_t(lineOf(caret))].rtl;
        int kind = m.kind;
        if (rtl && (kind == Next || kind == Previous || kind == NextWord || kind == PreviousWord))
            kind ^= 1;
        int target = caret;
        bool keepX = false;
        const int l = lineOf(caret);
        switch (kind) {
        case Next:
            target = nextPosition(caret, false);
            break;
        case Previous:
            target = previousPosition(caret, false);
            break;
        case NextWord:
            target = nextPosition(caret, true);
            break;
        case PreviousWord:
            target = previousPosition(caret, true);
            break;
        case LineStart:
            target = lineStarts[size_t(l)];
            break;
        case LineEnd:
            target = lineStarts[size_t(l)] + int(lines[size_t(l)].text.size());
            break;
        case DocStart:
            target = 0;
            break;
        case DocEnd:
            target = length;
            break;
        case Down:
        case Up:
        case PageDown:
        case PageUp: {
            const int page = qMax(1, verticalScrollBar()->pageStep());
            const int count = kind == Down ? 1 : kind == Up ? -1 : kind == PageDown ? page : -page;
            const qreal x = rememberedX >= 0 ? rememberedX : caretX(caret);
            target = verticalMove(caret, count);
            if (kind == PageDown || kind == PageUp)
                verticalScrollBar()->setValue(verticalScrollBar()->value() + count);
            moveCaret(target, select, false);
            rememberedX = x;
            keepX = true;
            break;
        }
        default:
            break;
        }
        if (!keepX)
            moveCaret(target, select);
        event->accept();
        return;
    }
    // Read-only: typed text, Backspace, Delete and the rest change nothing.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool ResultView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The view's own copy and select-all keys come before any window shortcut, as a text box's do.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ResultView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (hasSelection())
        repaintLines(lineOf(selectionStart()), lineOf(selectionEnd()));
    if (caretPixels > 0)
        viewport()->update(caretRect(caret).adjusted(-1, 0, 1, 0));
}

void ResultView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (hasSelection())
        repaintLines(lineOf(selectionStart()), lineOf(selectionEnd()));
    if (caretPixels > 0)
        viewport()->update(caretRect(caret).adjusted(-1, 0, 1, 0));
}

// ---- mouse
// --------------------------------------------------------------------------------------------------

void ResultView::selectWordAt(int position)
{
    const int l = lineOf(position);
    const Line &line = lines[size_t(l)];
    const int start = lineStarts[size_t(l)];
    const int offset = position - start;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, line.text);
    finder.setPosition(offset);
    int wordStart = offset;
    int wordEnd = offset;
    if (!finder.isAtBoundary() || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        if (!finder.isAtBoundary())
            wordStart = int(finder.toPreviousBoundary());
        finder.setPosition(offset);
        wordEnd = int(finder.toNextBoundary());
    } else if (offset > 0) {
        wordEnd = offset;
        wordStart = int(finder.toPreviousBoundary());
    }
    if (wordStart < 0)
        wordStart = 0;
    if (wordEnd < 0)
        wordEnd = int(line.text.size());
    dragOriginStart = start + wordStart;
    dragOriginEnd = start + wordEnd;
    setSelection(dragOriginStart, dragOriginEnd);
}

void ResultView::selectLineAt(int position)
{
    const int l = lineOf(position);
    dragOriginStart = lineStarts[size_t(l)];
    dragOriginEnd = l + 1 < int(lines.size()) ? lineStarts[size_t(l) + 1] : length;
    setSelection(dragOriginStart, dragOriginEnd);
}

void ResultView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const int position = positionAt(point);
    pressPoint = point;
    const bool triple = lastDoubleClick >= 0 &&
                        QDateTime::currentMSecsSinceEpoch() - lastDoubleClick <
                            QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                        (point - doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    lastDoubleClick = -1;
    if (triple) {
        selectLineAt(position);
        dragMode = Drag::Lines;
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        moveCaret(position, true);
        dragMode = Drag::Select;
        return;
    }
    if (hasSelection() && position >= selectionStart() && position < selectionEnd()) {
        // A press inside the selection may start dragging it out; a click without moving places the caret.
        dragMode = Drag::Pending;
        return;
    }
    moveCaret(position, false);
    dragMode = Drag::Select;
}

void ResultView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (dragMode == Drag::Pending) {
        if ((point - pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            dragMode = Drag::None;
            startDrag();
        }
        return;
    }
    const int position = positionAt(point);
    // Held past the edge, the selection keeps growing as the view scrolls, as a text box's does.
    dragPoint = point;
    if (viewport()->rect().contains(point))
        autoScroll.stop();
    else if (!autoScroll.isActive())
        autoScroll.start(50, this);
    switch (dragMode) {
    case Drag::Select:
        moveCaret(position, true);
        break;
    case Drag::Words:
    case Drag::Lines: {
        // Extend by whole words or lines, keeping the one first chosen.
        const int keepStart = dragOriginStart;
        const int keepEnd = dragOriginEnd;
        if (dragMode == Drag::Words)
            selectWordAt(position);
        else
            selectLineAt(position);
        const int s = dragOriginStart;
        const int e = dragOriginEnd;
        dragOriginStart = keepStart;
        dragOriginEnd = keepEnd;
        if (s < keepStart)
            setSelection(keepEnd, s);
        else
            setSelection(keepStart, qMax(e, keepEnd));
        break;
    }
    default:
        break;
    }
}

void ResultView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (dragMode == Drag::Pending)
        moveCaret(positionAt(event->position().toPoint()), false);
    dragMode = Drag::None;
    autoScroll.stop();
}

void ResultView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    const QRect area = viewport()->rect();
    if (dragMode == Drag::None || area.contains(dragPoint)) {
        autoScroll.stop();
        return;
    }
    if (dragPoint.y() < area.top())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dragPoint.y() > area.bottom())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dragPoint.x() < area.left())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (dragPoint.x() > area.right())
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    if (dragMode == Drag::Select)
        moveCaret(positionAt(dragPoint), true);
}

void ResultView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    selectWordAt(positionAt(point));
    dragMode = Drag::Words;
    lastDoubleClick = QDateTime::currentMSecsSinceEpoch();
    doubleClickPoint = point;
}

void ResultView::startDrag()
{
    auto *drag = new QDrag(this);
    drag->setMimeData(selectionMime());
    drag->exec(Qt::CopyAction);
}

void ResultView::contextMenuEvent(QContextMenuEvent *event)
{
    // Enabled as the Edit menu enables them for the result: the view has the focus, so Select All always is.
    auto *menu = new QMenu(this);
    menu->setObjectName(u"resultContextMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyItem = menu->addAction(u"コピー(&C)"_s, this, &ResultView::copy);
    copyItem->setEnabled(hasSelection());
    menu->addAction(u"すべて選択(&A)"_s, this, &ResultView::selectAll);
    menu->popup(event->globalPos());
}

// ---- accessibility
// ------------------------------------------------------------------------------------------

void ResultView::notifyInsert(int position, const QString &text)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextInsertEvent inserted(this, position, text);
    QAccessible::updateAccessibility(&inserted);
}

void ResultView::notifyCaret()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent moved(this, caret);
    QAccessible::updateAccessibility(&moved);
}

void ResultView::notifySelection()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextSelectionEvent selected(this, selectionStart(), selectionEnd());
    selected.setCursorPosition(caret);
    QAccessible::updateAccessibility(&selected);
}

} // namespace toolkit
