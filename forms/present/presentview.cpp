#include "forms/present/presentview.h"

#include "toolkit/appinfo.h"
#include "toolkit/screensaver.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

constexpr int pointerIdleMs = 2000;
constexpr int keyHintMs = 5000;
constexpr int fadeFrameMs = 33;

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Read as the result box is read: the groups one per line, the names separated by tabs.
class PresentAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PresentAccessible(PresentView *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    PresentView *view() const { return static_cast<PresentView *>(widget()); }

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
        s.editable = false;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->text();
        return QAccessibleWidget::text(t);
    }

    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return int(view()->text().size()); }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return view()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(view()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const int entry = entryContaining(offset);
        if (entry < 0)
            return {};
        const QRect local = view()->entryRect(entry).toAlignedRect();
        return QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const int entry = view()->entryAt(view()->mapFromGlobal(point));
        return entry < 0 ? -1 : view()->textOffsetOf(entry);
    }

    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    int entryContaining(int offset) const
    {
        int lo = 0;
        int hi = view()->namesShown() - 1;
        int found = -1;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (view()->textOffsetOf(mid) <= offset) {
                found = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return found;
    }
};

QAccessibleInterface *presentAccessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<PresentView *>(object))
        return new PresentAccessible(view);
    return nullptr;
}

} // namespace

PresentView::PresentView(QWidget *parent) : QWidget(parent, Qt::Window)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(presentAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(u"presentView"_s);
    setWindowTitle(toolkit::productName());
    setAccessibleName(u"結果"_s);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setLook(font(), palette().color(QPalette::Text), palette().color(QPalette::Base));

    keyHint = new QLabel(u"Space・Enter: 生成/中止　　Esc: 中止/閉じる　　F11: 閉じる"_s, this);
    keyHint->setObjectName(u"keyHint"_s);
    keyHint->setAlignment(Qt::AlignCenter);
    keyHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    keyHint->hide();

    fadeTimer.setInterval(fadeFrameMs);
    connect(&fadeTimer, &QTimer::timeout, this, &PresentView::fadeStep);
    pointerTimer.setSingleShot(true);
    pointerTimer.setInterval(pointerIdleMs);
    connect(&pointerTimer, &QTimer::timeout, this, [this] { setCursor(Qt::BlankCursor); });
    hintTimer.setSingleShot(true);
    hintTimer.setInterval(keyHintMs);
    connect(&hintTimer, &QTimer::timeout, keyHint, &QWidget::hide);
    screenSaver = new toolkit::ScreenSaverHold(this);
}

PresentView::~PresentView() = default;

void PresentView::setLook(const QFont &newFace, const QColor &text, const QColor &background)
{
    face = newFace;
    textColour = text;
    backgroundColour = background;
    cardColour = mix(background, text, 0.06);
    frameColour = mix(background, text, 0.25);
    accentColour = palette().color(QPalette::Highlight);
    update();
}

void PresentView::startDraw(const QList<int> &groupSizes, const QString &widestName, int intervalMs)
{
    plan = groupSizes;
    widest = widestName;
    entries.clear();
    entries.reserve(std::accumulate(plan.begin(), plan.end(), 0));
    accessibleText.clear();
    drawing = true;
    fadeMs = intervalMs * 4 / 5;
    fadeTimer.stop();
    keyHint->hide();
    refit();
    update();
}

void PresentView::addName(const QString &name)
{
    if (!drawing || fillingGroup() < 0)
        return;
    const int previous = int(entries.size()) - 1;
    const int before = fillingGroup();
    const int offset = int(accessibleText.size());
    place(name);
    sinceNewest.start();
    if (fadeMs > 0 && !fadeTimer.isActive())
        fadeTimer.start();
    const int last = int(entries.size()) - 1;
    if (previous >= 0)
        update(highlightRect(previous));
    update(highlightRect(last));
    if (before != fillingGroup()) {
        updateCardFrame(before);
        if (fillingGroup() >= 0)
            updateCardFrame(fillingGroup());
    }
    if (QAccessible::isActive()) {
        QAccessibleTextInsertEvent inserted(this, offset, accessibleText.mid(offset));
        QAccessible::updateAccessibility(&inserted);
    }
}

void PresentView::endDraw()
{
    if (!drawing)
        return;
    const int marked = fillingGroup();
    drawing = false;
    if (marked >= 0)
        updateCardFrame(marked);
}

void PresentView::showResult(const QList<int> &groupSizes, const QString &widestName,
                             const QStringList &drawn)
{
    plan = groupSizes;
    widest = widestName;
    drawing = false;
    fadeMs = 0;
    fadeTimer.stop();
    entries.clear();
    accessibleText.clear();
    refit();
    const qsizetype places = std::accumulate(plan.begin(), plan.end(), qsizetype(0));
    for (const QString &name : drawn.first(std::min(drawn.size(), places)))
        place(name);
    update();
}

void PresentView::clearDraw()
{
    showResult({}, {}, {});
}

QString PresentView::nameAt(int group, int index) const
{
    const int entry = groupStarts.value(group, -1) + index;
    if (group < 0 || group >= plan.size() || index < 0 || index >= plan.at(group) || entry >= entries.size())
        return {};
    return entries.at(entry).name;
}

int PresentView::fillingGroup() const
{
    if (!drawing)
        return -1;
    const int group = nextSlot().first;
    return group < plan.size() ? group : -1;
}

int PresentView::highlightedName() const
{
    return highlightStrength() > 0 ? int(entries.size()) - 1 : -1;
}

bool PresentView::keyHintVisible() const
{
    return keyHint->isVisible();
}

int PresentView::entryAt(const QPointF &point) const
{
    for (int group : fitted.cardsMeeting(QRectF(point, QSizeF(1, 1))))
        for (const auto &[begin, end] : fitted.namesMeeting(group, QRectF(point, QSizeF(0.5, 0.5)))) {
            const int entry = groupStarts.value(group) + begin;
            if (begin + 1 == end && entry < entries.size() && fitted.nameRect(group, begin).contains(point))
                return entry;
        }
    return -1;
}

QRectF PresentView::entryRect(int entry) const
{
    const Entry &e = entries.at(entry);
    return fitted.nameRect(e.group, e.index);
}

void PresentView::refit()
{
    fitted.fit(QSizeF(size()), plan, face, widest);
    groupStarts.clear();
    int start = 0;
    for (int groupSize : plan) {
        groupStarts.append(start);
        start += groupSize;
    }
    // The font's box centred in the line.
    textTop = (fitted.lineHeight() - QFontMetricsF(fitted.nameFont()).height()) / 2;
    for (Entry &entry : entries)
        prepare(entry);
}

void PresentView::prepare(Entry &entry) const
{
    entry.shown.setText(fitted.shownName(entry.name));
    entry.shown.setTextFormat(Qt::PlainText);
    entry.shown.prepare(QTransform(), fitted.nameFont());
}

void PresentView::place(const QString &name)
{
    const auto [group, index] = nextSlot();
    Entry entry;
    entry.name = name;
    entry.group = group;
    entry.index = index;
    if (index == 0 && fitted.hasHeaders())
        accessibleText += PresentLayout::headerText(group) + u'\t';
    entry.offset = int(accessibleText.size());
    accessibleText += name;
    accessibleText += index + 1 == plan.at(group) ? u'\n' : u'\t';
    prepare(entry);
    entries.append(std::move(entry));
}

std::pair<int, int> PresentView::nextSlot() const
{
    if (entries.isEmpty())
        return {0, 0};
    const Entry &last = entries.constLast();
    if (last.index + 1 < plan.at(last.group))
        return {last.group, last.index + 1};
    return {last.group + 1, 0};
}

qreal PresentView::highlightStrength() const
{
    if (entries.isEmpty() || fadeMs <= 0 || !sinceNewest.isValid())
        return 0;
    const qreal t = qreal(sinceNewest.elapsed()) / fadeMs;
    return t >= 1 ? 0 : (1 - t) * (1 - t);
}

QRect PresentView::highlightRect(int entry) const
{
    const qreal grow = fitted.pixelSize() * 0.12;
    return entryRect(entry).adjusted(-grow, 0, grow, 0).toAlignedRect();
}

void PresentView::fadeStep()
{
    if (!entries.isEmpty())
        update(highlightRect(int(entries.size()) - 1));
    if (highlightStrength() <= 0)
        fadeTimer.stop();
}

void PresentView::updateCardFrame(int group)
{
    if (group < 0 || group >= plan.size())
        return;
    const QRectF card = fitted.cardRect(group);
    const qreal edge = 2 * fitted.borderWidth() + 2;
    QRegion frame(card.toAlignedRect());
    frame -= QRegion(card.adjusted(edge, edge, -edge, -edge).toAlignedRect());
    if (fitted.hasHeaders())
        frame += fitted.headerRect(group).toAlignedRect();
    update(frame);
}

void PresentView::paintEvent(QPaintEvent *event)
{
    // The painter is clipped to the region already; each card is drawn once however many of its strips
    // changed.
    QPainter painter(this);
    QList<int> cards;
    for (const QRect &area : event->region()) {
        painter.fillRect(area, backgroundColour);
        for (int group : fitted.cardsMeeting(QRectF(area)))
            if (!cards.contains(group))
                cards.append(group);
    }
    for (int group : std::as_const(cards))
        paintCard(painter, group, event->region());
}

void PresentView::paintCard(QPainter &painter, int group, const QRegion &region)
{
    const QRectF card = fitted.cardRect(group);
    const bool marked = group == fillingGroup();
    const qreal line = fitted.borderWidth() * (marked ? 3 : 1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(marked ? accentColour : frameColour, line));
    painter.setBrush(cardColour);
    const qreal radius = fitted.pixelSize() * 0.3;
    painter.drawRoundedRect(card.adjusted(line / 2, line / 2, -line / 2, -line / 2), radius, radius);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (fitted.hasHeaders() && region.intersects(fitted.headerRect(group).toAlignedRect())) {
        painter.setFont(fitted.headerFont());
        painter.setPen(marked ? accentColour : textColour);
        painter.drawText(fitted.headerRect(group), Qt::AlignLeft | Qt::AlignVCenter,
                         fitted.shownHeader(group));
    }

    const int start = groupStarts.value(group);
    const int newest = int(entries.size()) - 1;
    const qreal strength = highlightStrength();
    painter.setPen(textColour);
    painter.setFont(fitted.nameFont());
    // Names in two changed strips at once are drawn once; a single rectangle needs no such check.
    const bool several = region.rectCount() > 1;
    QList<int> drawn;
    for (const QRect &area : region) {
        for (const auto &[begin, end] : fitted.namesMeeting(group, QRectF(area))) {
            for (int index = begin; index < end && start + index < entries.size(); ++index) {
                if (several) {
                    if (drawn.contains(index))
                        continue;
                    drawn.append(index);
                }
                const QRectF box = fitted.nameRect(group, index);
                if (start + index == newest && strength > 0) {
                    QColor glow = accentColour;
                    glow.setAlphaF(0.45 * strength);
                    painter.fillRect(QRectF(highlightRect(newest)), glow);
                }
                painter.drawStaticText(QPointF(box.left(), box.top() + textTop),
                                       entries.at(start + index).shown);
            }
        }
    }
}

void PresentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refit();
    QFont hintFont = font();
    hintFont.setPixelSize(std::max(14, height() / 45));
    keyHint->setFont(hintFont);
    keyHint->setStyleSheet(u"QLabel { color: white; background: rgba(0, 0, 0, 170); padding: %1px %2px; "
                           u"border-radius: %1px; }"_s.arg(hintFont.pixelSize() / 2)
                               .arg(hintFont.pixelSize()));
    keyHint->adjustSize();
    keyHint->move((width() - keyHint->width()) / 2, height() - keyHint->height() - hintFont.pixelSize());
    update();
}

void PresentView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!event->isAutoRepeat())
            emit generateOrStopPressed();
        return;
    case Qt::Key_Escape:
        if (!event->isAutoRepeat())
            emit escapePressed();
        return;
    case Qt::Key_F11:
        if (!event->isAutoRepeat())
            emit leavePressed();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PresentView::mouseMoveEvent(QMouseEvent *event)
{
    unsetCursor();
    pointerTimer.start();
    QWidget::mouseMoveEvent(event);
}

void PresentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    keyHint->show();
    keyHint->raise();
    hintTimer.start();
    pointerTimer.start();
    screenSaver->hold(u"発表用の全画面表示"_s);
}

void PresentView::hideEvent(QHideEvent *event)
{
    screenSaver->release();
    pointerTimer.stop();
    hintTimer.stop();
    unsetCursor();
    QWidget::hideEvent(event);
}

void PresentView::closeEvent(QCloseEvent *event)
{
    // The window's owner decides how leaving goes, whether by F11, Esc or the window manager.
    event->ignore();
    emit leavePressed();
}

void PresentView::setIdleTimes(int pointerIdleMs, int keyHintMs)
{
    pointerTimer.setInterval(pointerIdleMs);
    hintTimer.setInterval(keyHintMs);
}

bool PresentView::isScreenSaverHeld() const
{
    return screenSaver->isHeld();
}
